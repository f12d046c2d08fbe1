#include "posix/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "console/painter.h"

namespace quorvadel::posix {

namespace {

constexpr std::string_view kResetColors = "\x1b[0m";
constexpr std::string_view kTerminalsCursorColor = "\x1b]112\x1b\\";
constexpr std::string_view kSetCursorColor = "\x1b]12;";
constexpr std::string_view kStringEnd = "\x1b\\";
constexpr std::string_view kLeaveModes = "\x1b[?25h\x1b[?7h\x1b[25H\r\n\x1b[?1049l";

CrashRestore g_restore;
// Read by the handler before it trusts g_restore, so it never sees one half written.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Apart from g_restore, so that they can change while the restore stays armed: two copies,
// and which one is in force.
std::array<LeaveScreenBytes, 2> g_leave;
std::atomic<unsigned> g_leave_in_force{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void append(LeaveScreenBytes& out, std::string_view text) {
  for (const char c : text) {
    if (out.size < out.bytes.size()) out.bytes[out.size++] = c;
  }
}

}  // namespace

LeaveScreenBytes leave_screen_bytes(std::string_view color, std::optional<std::uint8_t> style,
                                    bool synchronized_output) {
  LeaveScreenBytes out;
  if (synchronized_output) append(out, console::kEndSynchronizedOutput);
  append(out, kResetColors);
  if (color.empty()) {
    append(out, kTerminalsCursorColor);
  } else {
    append(out, kSetCursorColor);
    append(out, color.substr(0, console::kMaxCursorColor));
    append(out, kStringEnd);
  }
  if (style) {
    const char digit[] = {static_cast<char>('0' + *style), ' ', 'q'};
    append(out, "\x1b[");
    append(out, std::string_view(digit, sizeof digit));
  }
  append(out, kLeaveModes);
  return out;
}

void arm_crash_restore(const CrashRestore& restore) {
  g_armed.store(false);
  g_restore = restore;
  g_leave[0] = restore.leave;
  g_leave_in_force.store(0);
  g_armed.store(true);
}

void update_crash_leave_screen(const LeaveScreenBytes& leave) {
  const unsigned spare = 1 - g_leave_in_force.load();
  g_leave[spare] = leave;
  g_leave_in_force.store(spare);
}

void disarm_crash_restore() { g_armed.store(false); }

extern "C" void restore_after_crash(int signal) {
  if (g_armed.exchange(false)) {
    if (g_restore.screen_fd >= 0) {
      const LeaveScreenBytes& leave = g_leave[g_leave_in_force.load()];
      [[maybe_unused]] const auto ignored =
          ::write(g_restore.screen_fd, leave.bytes.data(), leave.size);
    }
    if (g_restore.modes_fd >= 0) ::tcsetattr(g_restore.modes_fd, TCSANOW, &g_restore.modes);
    if (g_restore.input_fd >= 0) ::tcflush(g_restore.input_fd, TCIFLUSH);
  }
  ::raise(signal);
}

}  // namespace quorvadel::posix

#include "posix/crash_restore.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace quorvadel::posix {

namespace {

CrashRestore g_restore;
// Read by the handler before it trusts g_restore, so it never sees one half written.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Apart from g_restore, so that it can change while the restore stays armed.
std::atomic<std::uint8_t> g_cursor_style{0};
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

}  // namespace

void arm_crash_restore(const CrashRestore& restore) {
  g_armed.store(false);
  g_restore = restore;
  g_cursor_style.store(restore.cursor_style);
  g_armed.store(true);
}

void update_crash_cursor_style(std::uint8_t style) { g_cursor_style.store(style); }

void disarm_crash_restore() { g_armed.store(false); }

extern "C" void restore_after_crash(int signal) {
  if (g_armed.exchange(false)) {
    if (g_restore.screen_fd >= 0) {
      // Built on the handler's own stack from the one byte of the style.
      const LeaveScreenBytes bytes = leave_screen_bytes(g_cursor_style.load());
      [[maybe_unused]] const auto ignored =
          ::write(g_restore.screen_fd, bytes.data(), bytes.size());
    }
    if (g_restore.modes_fd >= 0) ::tcsetattr(g_restore.modes_fd, TCSANOW, &g_restore.modes);
    if (g_restore.input_fd >= 0) ::tcflush(g_restore.input_fd, TCIFLUSH);
  }
  ::raise(signal);
}

}  // namespace quorvadel::posix

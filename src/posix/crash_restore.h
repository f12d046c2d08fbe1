#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvadel::posix {

// What gives the terminal back as the user had it: colours reset, the terminal's own cursor
// colour (OSC 112), the user's cursor style, cursor shown, autowrap on, the cursor on a fresh
// line below the program's 25 rows (where a terminal without an alternate screen still shows
// them), the alternate screen left. The style is the one digit after "\x1b[".
inline constexpr std::string_view kLeaveScreen =
    "\x1b[0m\x1b]112\x1b\\\x1b[0 q\x1b[?25h\x1b[?7h\x1b[25H\r\n\x1b[?1049l";
inline constexpr std::size_t kLeaveScreenStyleDigit = kLeaveScreen.find("[0 q") + 1;

using LeaveScreenBytes = std::array<char, kLeaveScreen.size()>;

// kLeaveScreen with the cursor style `style` (DECSCUSR, 0 to 6; 0 the terminal's default).
// Pure, so a crash signal's handler may build it too.
constexpr LeaveScreenBytes leave_screen_bytes(std::uint8_t style) {
  LeaveScreenBytes bytes{};
  for (std::size_t i = 0; i < kLeaveScreen.size(); ++i) bytes[i] = kLeaveScreen[i];
  bytes[kLeaveScreenStyleDigit] = static_cast<char>('0' + style);
  return bytes;
}

// What the handler of a crash signal needs to give the terminal back. It may make only
// async-signal-safe calls (write, tcsetattr, tcflush) on state prepared before: this and the
// cursor style kept beside it, the only process-wide state besides the self-pipe's descriptor.
struct CrashRestore {
  int screen_fd = -1;             // gets kLeaveScreen; -1 while the program's screen is not shown
  std::uint8_t cursor_style = 0;  // the user's cursor style, put back by kLeaveScreen
  int modes_fd = -1;              // gets `modes` back; -1 while its modes are the user's
  termios modes{};
  int input_fd = -1;  // a terminal whose unread keys are discarded; -1 for none
};

// From now on a crash gives the terminal back as `restore` says; until disarmed.
void arm_crash_restore(const CrashRestore& restore);
void disarm_crash_restore();
// The user's cursor style has become known while armed. One atomic byte, which the handler
// reads whole: it puts back either the old style or the new one, never a torn state, and the
// restore stays armed throughout.
void update_crash_cursor_style(std::uint8_t style);

// The handler of the crash signals, installed with SA_RESETHAND and SA_NODEFER: it gives the
// terminal back and raises the signal again, which then takes its default action.
extern "C" void restore_after_crash(int signal);

}  // namespace quorvadel::posix

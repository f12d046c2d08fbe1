#pragma once

#include <termios.h>

#include <string_view>

namespace quorvadel::posix {

// What gives the terminal back as the user had it: colours reset, the user's cursor shape,
// cursor shown, autowrap on, the cursor on a fresh line below the program's 25 rows (where a
// terminal without an alternate screen still shows them), the alternate screen left.
inline constexpr std::string_view kLeaveScreen =
    "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[25H\r\n\x1b[?1049l";

// What the handler of a crash signal needs to give the terminal back. It may make only
// async-signal-safe calls (write, tcsetattr, tcflush) on state prepared before: this, the
// one piece of process-wide state besides the self-pipe's descriptor.
struct CrashRestore {
  int screen_fd = -1;  // gets kLeaveScreen; -1 while the program's screen is not shown
  int modes_fd = -1;   // gets `modes` back; -1 while its modes are the user's
  termios modes{};
  int input_fd = -1;  // a terminal whose unread keys are discarded; -1 for none
};

// From now on a crash gives the terminal back as `restore` says; until disarmed.
void arm_crash_restore(const CrashRestore& restore);
void disarm_crash_restore();

// The handler of the crash signals, installed with SA_RESETHAND and SA_NODEFER: it gives the
// terminal back and raises the signal again, which then takes its default action.
extern "C" void restore_after_crash(int signal);

}  // namespace quorvadel::posix

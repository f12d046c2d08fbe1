#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/terminal_answers.h"

namespace quorvadel::posix {

// What gives the terminal back as the user had it, built before it is needed so that a crash
// signal's handler can write it as it is.
struct LeaveScreenBytes {
  static constexpr std::size_t kCapacity = 72 + console::kMaxCursorColor;
  std::array<char, kCapacity> bytes{};
  std::size_t size = 0;

  std::string_view view() const { return {bytes.data(), size}; }
};

// An update of the screen that a crash cut short ended (where the terminal synchronizes
// output, so it does not hold back the rest for its time-out); colours reset; the cursor colour the
// terminal reported (OSC 12), or without a report its own (OSC 112); the cursor style it reported
// (DECSCUSR), none without a report, so the shape is left as it is; cursor shown, autowrap on, the
// cursor on a fresh line below the program's 25 rows (where a terminal without an alternate screen
// still shows them), the alternate screen left. `color` is at most kMaxCursorColor long, as
// console::cursor_color_from_report gives it.
LeaveScreenBytes leave_screen_bytes(std::string_view color, std::optional<std::uint8_t> style,
                                    bool synchronized_output);

// What the handler of a crash signal needs to give the terminal back. It may make only
// async-signal-safe calls (write, tcsetattr, tcflush) on state prepared before: this, and the
// bytes that leave the screen kept beside it, the only process-wide state besides the
// self-pipe's descriptor.
struct CrashRestore {
  int screen_fd = -1;  // gets `leave`; -1 while the program's screen is not shown
  LeaveScreenBytes leave;
  int modes_fd = -1;  // gets `modes` back; -1 while its modes are the user's
  termios modes{};
  int input_fd = -1;  // a terminal whose unread keys are discarded; -1 for none
};

// From now on a crash gives the terminal back as `restore` says; until disarmed.
void arm_crash_restore(const CrashRestore& restore);
void disarm_crash_restore();
// The terminal's answers have changed what leaves the screen while armed. The bytes go into
// the copy the handler does not use and one atomic index switches to them, so the handler
// writes either the old bytes or the new ones, never a torn mix, and the restore stays armed.
void update_crash_leave_screen(const LeaveScreenBytes& leave);

// The handler of the crash signals, installed with SA_RESETHAND and SA_NODEFER: it gives the
// terminal back and raises the signal again, which then takes its default action.
extern "C" void restore_after_crash(int signal);

}  // namespace quorvadel::posix

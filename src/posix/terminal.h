#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/bottom_line.h"
#include "console/break_notice.h"
#include "console/key_decoder.h"
#include "console/painter.h"
#include "console/terminal_device.h"
#include "posix/crash_restore.h"
#include "posix/signals.h"
#include "posix/waiter.h"

namespace quorvadel::posix {

// The one owner of the user's terminal: raw mode, the alternate screen, painting the cell
// model, reading keys, and every wait of the program (so signals are serviced wherever it
// blocks). Keys come from `in_fd` and the screen goes to `out_fd`; either may be a pipe.
class TerminalSession : public console::TerminalDevice, public console::BottomLine, public Waiter {
 public:
  struct Settings {
    console::TerminalCaps caps;
    std::chrono::milliseconds escape_delay = console::KeyDecoder::kDefaultEscapeDelay;
    // The printer as the user named it, its control bytes escaped, for the notice that the
    // program waits for it.
    std::string printer_name;
    // How long a printer byte may wait, which that notice names.
    std::chrono::duration<double> printer_timeout{20.0};
  };

  // How long a printer byte waits before the bottom row says so.
  static constexpr std::chrono::seconds kPrinterNoticeDelay{1};
  // How long the printer item in flight may take to go out whole once a termination has
  // arrived (never longer than the printer's time-out): enough for a printer that is merely
  // slow, not so long that a stuck one holds the program.
  static constexpr std::chrono::seconds kTerminationGrace{2};

  TerminalSession(int in_fd, int out_fd, const console::Screen& screen, SignalHandlers& signals,
                  console::BreakNotice& break_notice, const Settings& settings);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Raw mode and the alternate screen, the cursor hidden and light grey (on a terminal whose
  // default cursor is black it would vanish on the black screen). With the same write, the
  // terminal is asked for its cursor colour and style, so that the way out can put them back,
  // and whether it knows synchronized output; the answers come among the keys whenever they
  // come, and nothing waits for them.
  void start() override;
  // Puts the terminal back as the user had it at the end: colours reset, the cursor colour and
  // style the terminal reported (without a report its own colour, and the shape untouched),
  // the cursor shown, autowrap on, the cursor on a fresh line, alternate screen left, termios
  // restored; keys typed for the program and not read are discarded, so the shell never gets
  // them.
  void restore() override;
  // Sends what is due on the screen, in one write.
  void flush();
  // A line over the terminal's last row, outside the cell model (see Painter); empty for
  // none. Shown from the next flush on; while a printer byte is slow, the notice that says so
  // stands in its place, since it tells why nothing moves.
  void set_bottom_line(std::string text) override;

  // A poll() that fails for another reason than a signal throws std::system_error.
  std::optional<std::uint8_t> wait_key() override;
  bool wait(int fd, short events, Clock::time_point deadline) override;
  void begin_item() override;
  void byte_waits(Clock::time_point since) override;
  void byte_done() override;
  std::optional<int> held_termination() const override { return pending_termination_; }

  // The settings of the environment the program runs in (TERM and the terminal's
  // description, COLORTERM, NO_COLOR, the locale, ESCDELAY).
  static Settings settings_from_environment();

 private:
  enum class Woken { nothing, fd_ready, signal, timeout };  // nothing: look again
  Woken block(int fd, short events, std::optional<Clock::time_point> deadline);
  // Acts on the signals that arrived; true when a break was among them.
  bool service_signals();
  void terminate(int signal);
  void read_input();
  void take_answers();
  void enter_raw_mode();
  void enter_screen();
  // The next frame forgets what the terminal shows and paints all of it.
  void repaint_all();
  // What switches to the program's screen, sent with the first frame after enter_screen().
  std::string enter_screen_bytes();
  void leave_screen();
  LeaveScreenBytes leave_bytes() const;
  // The same for a crash, which may cut a frame short.
  LeaveScreenBytes crash_leave_bytes() const;
  // Gives the terminal back, at the end or for a stop.
  void give_back();
  void arm_crash_restore() const;
  void show_bottom_line();
  void suspend();
  void resume();
  // When the bottom row is due to say that the printer is slow; none when it is not due.
  std::optional<Clock::time_point> printer_notice_due() const;
  console::TerminalSize size() const;
  void write_all(std::string_view bytes);

  int in_fd_;
  int out_fd_;
  int tty_fd_ = -1;  // the terminal whose modes are changed, if any
  const console::Screen& screen_;
  SignalHandlers& signals_;
  console::BreakNotice& break_notice_;
  console::Painter painter_;
  console::KeyDecoder decoder_;
  std::optional<termios> saved_termios_;
  // The user's cursor colour and style, once the terminal has said.
  std::string cursor_color_;
  std::optional<std::uint8_t> cursor_style_;
  bool asked_ = false;  // the terminal was asked for them, and whether it synchronizes
  bool on_screen_ = false;
  bool enter_pending_ = false;  // the alternate screen is due with the next frame
  bool input_ended_ = false;
  std::uint64_t painted_revision_ = 0;
  bool repaint_due_ = true;
  Clock::time_point last_byte_{};
  std::string printer_name_;
  std::string printer_timeout_;  // "20 s"
  std::string bottom_line_;
  std::optional<Clock::time_point> byte_waits_since_;
  bool printer_notice_shown_ = false;
  bool sending_item_ = false;  // a printer item is going out: a termination waits for its end
  std::optional<int> pending_termination_;
  std::optional<Clock::time_point> grace_ends_;  // for the item in flight, once one has come
  Clock::duration termination_grace_;
};

}  // namespace quorvadel::posix

#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/break_notice.h"
#include "console/key_decoder.h"
#include "console/painter.h"
#include "console/terminal_device.h"
#include "posix/signals.h"
#include "posix/waiter.h"

namespace quorvadel::posix {

// The one owner of the user's terminal: raw mode, the alternate screen, painting the cell
// model, reading keys, and every wait of the program (so signals are serviced wherever it
// blocks). Keys come from `in_fd` and the screen goes to `out_fd`; either may be a pipe.
class TerminalSession : public console::TerminalDevice, public Waiter {
 public:
  struct Settings {
    console::TerminalCaps caps;
    std::chrono::milliseconds escape_delay = console::KeyDecoder::kDefaultEscapeDelay;
  };

  TerminalSession(int in_fd, int out_fd, const console::Screen& screen, SignalHandlers& signals,
                  console::BreakNotice& break_notice, Settings settings);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Raw mode and the alternate screen, the cursor hidden.
  void start() override;
  // Puts the terminal back as the user had it: colours reset, cursor shown in its normal
  // shape, autowrap on, alternate screen left, termios restored.
  void restore() override;
  // Sends what is due on the screen, in one write.
  void flush();

  std::optional<std::uint8_t> wait_key() override;
  bool wait(int fd, short events, Clock::time_point deadline) override;

  // The settings of the environment the program runs in (TERM, COLORTERM, NO_COLOR, the
  // locale, ESCDELAY).
  static Settings settings_from_environment();

 private:
  enum class Woken { nothing, fd_ready, signal, timeout };  // nothing: look again
  Woken block(int fd, short events, std::optional<Clock::time_point> deadline);
  // Acts on the signals that arrived; true when a break was among them.
  bool service_signals();
  void read_input();
  void enter_raw_mode();
  void enter_screen();
  void leave_screen();
  void suspend();
  void resume();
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
  bool on_screen_ = false;
  bool input_ended_ = false;
  std::uint64_t painted_revision_ = 0;
  bool repaint_due_ = true;
  Clock::time_point last_byte_{};
};

}  // namespace quorvadel::posix

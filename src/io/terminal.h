#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>

#include "io/console.h"
#include "io/key_decoder.h"
#include "io/painter.h"
#include "io/signals.h"
#include "io/waiter.h"

namespace quorvadel::io {

// The one owner of the user's terminal: raw mode, the alternate screen, painting the cell
// model, reading keys, and every wait of the program (so signals are serviced wherever it
// blocks). Keys come from `in_fd` and the screen goes to `out_fd`; either may be a pipe.
class TerminalSession : public KeySource, public Waiter {
 public:
  struct Settings {
    TerminalCaps caps;
    std::chrono::milliseconds escape_delay = KeyDecoder::kDefaultEscapeDelay;
  };

  TerminalSession(int in_fd, int out_fd, const Screen& screen, SignalHandlers& signals,
                  Settings settings);
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Raw mode and the alternate screen, the cursor hidden.
  void start();
  // Puts the terminal back as the user had it: colours reset, cursor shown in its normal
  // shape, autowrap on, alternate screen left, termios restored. Safe to call twice.
  void restore();
  // Sends what is due on the screen, in one write.
  void flush();
  // Writes text on the terminal as it is (used after restore()).
  void write_plain(std::string_view text);

  std::optional<std::uint8_t> wait_key() override;
  bool wait(int fd, short events, Clock::time_point deadline) override;

  // The settings of the environment the program runs in (TERM, COLORTERM, NO_COLOR, the
  // locale, ESCDELAY).
  static Settings settings_from_environment();

 private:
  enum class Woken { nothing, fd_ready, signal, timeout };  // nothing: look again
  Woken block(int fd, short events, std::optional<Clock::time_point> deadline);
  // Handles the signals that arrived; true when a break was among them.
  bool service_signals();
  void read_input();
  void enter_raw_mode();
  void enter_screen();
  void leave_screen();
  void suspend();
  void resume();
  TerminalSize size() const;
  void write_all(std::string_view bytes);

  int in_fd_;
  int out_fd_;
  int tty_fd_ = -1;  // the terminal whose modes are changed, if any
  const Screen& screen_;
  SignalHandlers& signals_;
  Painter painter_;
  KeyDecoder decoder_;
  std::optional<termios> saved_termios_;
  bool on_screen_ = false;
  bool enter_pending_ = false;  // the alternate screen is due with the next frame
  bool input_ended_ = false;
  std::uint64_t painted_revision_ = 0;
  bool repaint_due_ = true;
  Clock::time_point last_byte_{};
};

}  // namespace quorvadel::io

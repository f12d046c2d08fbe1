#include "posix/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/decimal.h"
#include "console/locale.h"
#include "console/terminal_answers.h"
#include "posix/crash_restore.h"
#include "posix/poll_timeout.h"
#include "posix/terminfo.h"

namespace quorvadel::posix {

namespace {

// Alternate screen on, autowrap off (so the last column never scrolls the terminal).
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?7l";
// The cursor in the PC's light grey (OSC 12; xterm and rxvt-unicode both take this form).
constexpr std::string_view kGreyCursor = "\x1b]12;rgb:aa/aa/aa\x1b\\";
constexpr std::size_t kReadChunk = 256;
// Ctrl-L, which by the Unix convention asks for the whole screen again: whatever else wrote on
// the terminal is painted over.
constexpr std::uint8_t kRepaintKey = 12;

termios raw_from(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

std::chrono::milliseconds escape_delay_from(const char* value) {
  if (value == nullptr || *value == '\0') return console::KeyDecoder::kDefaultEscapeDelay;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return console::KeyDecoder::kDefaultEscapeDelay;
  return std::chrono::milliseconds(ms);
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd, const console::Screen& screen,
                                 SignalHandlers& signals, console::BreakNotice& break_notice,
                                 const Settings& settings)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      screen_(screen),
      signals_(signals),
      break_notice_(break_notice),
      painter_(settings.caps),
      decoder_(settings.escape_delay),
      printer_name_(settings.printer_name),
      printer_timeout_(decimal_text(settings.printer_timeout.count()) + " s"),
      termination_grace_(std::chrono::duration_cast<Clock::duration>(
          std::min<std::chrono::duration<double>>(kTerminationGrace, settings.printer_timeout))) {
  // Reading the modes is what isatty() does; one call finds the terminal and keeps its modes.
  for (const int fd : {in_fd_, out_fd_}) {
    termios mode{};
    if (tcgetattr(fd, &mode) == 0) {
      tty_fd_ = fd;
      saved_termios_ = mode;
      break;
    }
  }
}

TerminalSession::Settings TerminalSession::settings_from_environment() {
  Settings settings;
  // By the name alone: reading the locale's files would cost more than the rest of the start.
  settings.caps.utf8 =
      console::names_utf8({std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")});
  settings.caps.colors = console::color_encoding_from(std::getenv("COLORTERM"), std::getenv("TERM"),
                                                      std::getenv("NO_COLOR"));
  settings.caps.back_color_erase = terminal_has_back_color_erase(
      std::getenv("TERM"),
      {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")});
  settings.escape_delay = escape_delay_from(std::getenv("ESCDELAY"));
  return settings;
}

void TerminalSession::start() {
  enter_raw_mode();
  enter_screen();
  arm_crash_restore();
}

void TerminalSession::restore() {
  give_back();
  if (tty_fd_ == in_fd_) ::tcflush(in_fd_, TCIFLUSH);
  sending_item_ = false;
}

void TerminalSession::give_back() {
  disarm_crash_restore();
  if (on_screen_) leave_screen();
  if (saved_termios_) tcsetattr(tty_fd_, TCSADRAIN, &*saved_termios_);
}

void TerminalSession::arm_crash_restore() const {
  CrashRestore restore;
  restore.screen_fd = on_screen_ ? out_fd_ : -1;
  restore.leave = crash_leave_bytes();
  if (saved_termios_) {
    restore.modes_fd = tty_fd_;
    restore.modes = *saved_termios_;
  }
  restore.input_fd = tty_fd_ == in_fd_ ? in_fd_ : -1;
  posix::arm_crash_restore(restore);
}

void TerminalSession::enter_raw_mode() {
  if (!saved_termios_) return;
  const termios raw = raw_from(*saved_termios_);
  tcsetattr(tty_fd_, TCSANOW, &raw);
}

// The switch goes out with the first frame, in the same write.
void TerminalSession::enter_screen() {
  enter_pending_ = true;
  on_screen_ = true;
  repaint_all();
}

void TerminalSession::repaint_all() {
  painter_.invalidate();
  repaint_due_ = true;
}

// A terminal that was never sent the switch has nothing to undo.
void TerminalSession::leave_screen() {
  if (!enter_pending_) {
    write_all(leave_bytes().view());
  }
  enter_pending_ = false;
  on_screen_ = false;
}

void TerminalSession::set_bottom_line(std::string text) {
  bottom_line_ = std::move(text);
  show_bottom_line();
}

// The notice that the printer is slow stands in for the caller's line while it lasts.
void TerminalSession::show_bottom_line() {
  painter_.set_bottom_line(printer_notice_shown_
                               ? "Waiting for the printer " + printer_name_ +
                                     " to take a byte (gives up after " + printer_timeout_ + ")..."
                               : bottom_line_);
  repaint_due_ = true;
}

// A frame always ends its synchronized update, so only a crash can leave one open.
LeaveScreenBytes TerminalSession::leave_bytes() const {
  return leave_screen_bytes(cursor_color_, cursor_style_, false);
}

LeaveScreenBytes TerminalSession::crash_leave_bytes() const {
  return leave_screen_bytes(cursor_color_, cursor_style_, painter_.synchronizes_output());
}

// The questions go once, and only where the answers come back among the keys this program
// reads: from a pipe of keys they would reach the shell after the program. The colour is asked
// before the grey is set, so the answer is the terminal's own.
std::string TerminalSession::enter_screen_bytes() {
  std::string bytes(kEnterScreen);
  if (!asked_ && tty_fd_ == in_fd_) {
    bytes += console::kAskCursorColor;
    bytes += console::kAskCursorStyle;
    bytes += console::kAskSynchronizedOutput;
    asked_ = true;
  }
  bytes += kGreyCursor;
  return bytes;
}

void TerminalSession::flush() {
  if (!on_screen_ || (!repaint_due_ && screen_.revision == painted_revision_)) return;
  std::string frame = painter_.frame(screen_, size());
  painted_revision_ = screen_.revision;
  repaint_due_ = false;
  if (enter_pending_) frame.insert(0, enter_screen_bytes());
  enter_pending_ = false;
  write_all(frame);
}

std::optional<std::uint8_t> TerminalSession::wait_key() {
  sending_item_ = false;
  if (pending_termination_) throw TerminationRequest{*pending_termination_};
  for (;;) {
    if (const auto key = decoder_.next_key()) {
      if (*key == kRepaintKey) repaint_all();
      return key;
    }
    if (input_ended_) throw console::InputClosed();
    std::optional<Clock::time_point> deadline;
    if (decoder_.holding()) deadline = last_byte_ + decoder_.escape_delay();
    switch (block(in_fd_, POLLIN, deadline)) {
      case Woken::fd_ready:
        read_input();
        break;
      case Woken::signal:
        if (service_signals()) return std::nullopt;
        break;
      case Woken::timeout:
        decoder_.expire(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_byte_));
        break;
      case Woken::nothing:
        break;
    }
  }
}

// One poll until the deadline; while a printer byte waits, it wakes once on the way, when
// the bottom row is due to say so.
bool TerminalSession::wait(int fd, short events, Clock::time_point deadline) {
  if (pending_termination_ && !sending_item_) throw TerminationRequest{*pending_termination_};
  for (;;) {
    const auto notice_at = printer_notice_due();
    Clock::time_point wake_at = deadline;
    for (const auto& earlier : {notice_at, grace_ends_}) {
      if (earlier) wake_at = std::min(wake_at, *earlier);
    }
    switch (block(fd, events, wake_at)) {
      case Woken::fd_ready:
        return true;
      case Woken::timeout:
        if (grace_ends_ && Clock::now() >= *grace_ends_) {
          throw TerminationRequest{*pending_termination_};
        }
        if (Clock::now() >= deadline) return false;
        if (notice_at && Clock::now() >= *notice_at) {
          printer_notice_shown_ = true;
          show_bottom_line();
        }
        break;
      case Woken::signal:
        service_signals();  // a break is left for the next key read; the write goes on
        break;
      case Woken::nothing:
        break;
    }
  }
}

void TerminalSession::begin_item() {
  sending_item_ = false;
  if (SignalHandlers::recorded()) service_signals();
  if (pending_termination_) throw TerminationRequest{*pending_termination_};
  sending_item_ = true;
}

void TerminalSession::byte_waits(Clock::time_point since) { byte_waits_since_ = since; }

void TerminalSession::byte_done() {
  byte_waits_since_.reset();
  if (!std::exchange(printer_notice_shown_, false)) return;
  show_bottom_line();
  flush();
}

std::optional<TerminalSession::Clock::time_point> TerminalSession::printer_notice_due() const {
  if (!byte_waits_since_ || printer_notice_shown_) return std::nullopt;
  return *byte_waits_since_ + kPrinterNoticeDelay;
}

TerminalSession::Woken TerminalSession::block(int fd, short events,
                                              std::optional<Clock::time_point> deadline) {
  flush();
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {fd, events, 0}};
  const int ready = ::poll(fds, 2, poll_timeout<Clock>(deadline));
  if (ready < 0 && errno == EINTR) return Woken::nothing;
  if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
  if (fds[0].revents != 0) return Woken::signal;
  if (fds[1].revents != 0) return Woken::fd_ready;
  return ready == 0 ? Woken::timeout : Woken::nothing;
}

// The continue that ends a stop comes in after the stop was taken; the stop has resumed
// already, so that continue is passed over and the screen is painted once.
bool TerminalSession::service_signals() {
  bool break_key = false;
  bool resumed_by_stop = false;
  for (auto events = signals_.take(); !events.empty(); events = signals_.take()) {
    for (const SignalEvent& event : events) {
      switch (event.kind) {
        case SignalEvent::Kind::break_key:
          // Left for the next key read, which returns it at once.
          break_notice_.raise();
          break_key = true;
          break;
        case SignalEvent::Kind::resize:
          repaint_all();
          break;
        case SignalEvent::Kind::stop:
          suspend();
          resumed_by_stop = true;
          break;
        case SignalEvent::Kind::resume:
          if (!std::exchange(resumed_by_stop, false)) resume();
          break;
        case SignalEvent::Kind::terminate:
          terminate(event.signal);
          break;
        case SignalEvent::Kind::fatal:
          restore();
          SignalHandlers::end_by(event.signal);
      }
    }
  }
  return break_key;
}

// While an item goes out the first termination waits for its end, within the grace; otherwise,
// and at a second one, it ends the program now.
void TerminalSession::terminate(int signal) {
  if (!sending_item_ || pending_termination_) {
    throw TerminationRequest{pending_termination_.value_or(signal)};
  }
  pending_termination_ = signal;
  grace_ends_ = Clock::now() + termination_grace_;
}

void TerminalSession::read_input() {
  unsigned char buffer[kReadChunk];
  const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i]);
    last_byte_ = Clock::now();
    take_answers();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // End of file, or EIO after a hang-up: settle a held Escape and end the input.
  input_ended_ = true;
  decoder_.expire(std::chrono::hours(1));
}

// An answer that says nothing of use leaves what was known before. The way out puts back what
// the answers say, and the next frame may set the cursor's shape or synchronize.
void TerminalSession::take_answers() {
  bool answered = false;
  bool synchronizes = false;
  while (const auto report = decoder_.take_report()) {
    if (const auto style = console::cursor_style_from_report(*report)) {
      cursor_style_ = *style;
      painter_.allow_cursor_shape();
      answered = true;
    } else if (auto color = console::cursor_color_from_report(*report)) {
      cursor_color_ = std::move(*color);
      answered = true;
    } else if (console::synchronized_output_from_report(*report) == true) {
      painter_.use_synchronized_output();
      synchronizes = true;
    }
  }
  if (answered || synchronizes) update_crash_leave_screen(crash_leave_bytes());
  if (answered) repaint_due_ = true;
}

// A stop that the system drops (a process group without job control) comes straight back.
void TerminalSession::suspend() {
  give_back();
  SignalHandlers::stop_self();
  resume();
}

void TerminalSession::resume() {
  enter_raw_mode();
  enter_screen();
  arm_crash_restore();
}

console::TerminalSize TerminalSession::size() const {
  for (const int fd : {out_fd_, in_fd_}) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      return {ws.ws_row, ws.ws_col};
    }
  }
  return {};
}

void TerminalSession::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // cppcheck-suppress invalidLifetime ; the caller's string outlives this call
    const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{out_fd_, POLLOUT, 0};
      if (::poll(&out, 1, -1) < 0 && errno != EINTR) return;
    } else if (n < 0 && errno != EINTR) {
      return;  // the terminal is gone; a hang-up signal ends the program
    }
  }
}

}  // namespace quorvadel::posix

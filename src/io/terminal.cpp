#include "io/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/locale.h"

namespace quorvadel::io {

namespace {

// Alternate screen on, autowrap off (so the last column never scrolls the terminal).
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?7l";
// Colours reset, the user's cursor shape, cursor shown, autowrap on, alternate screen left.
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr std::size_t kReadChunk = 256;

termios raw_from(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                         ICRNL | IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

int poll_timeout(std::optional<Waiter::Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - Waiter::Clock::now();
  if (left <= Waiter::Clock::duration::zero()) return 0;
  // Round up so a wait never wakes just before its deadline and spins.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::chrono::milliseconds escape_delay_from(const char* value) {
  if (value == nullptr || *value == '\0') return KeyDecoder::kDefaultEscapeDelay;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return KeyDecoder::kDefaultEscapeDelay;
  return std::chrono::milliseconds(ms);
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd, const Screen& screen,
                                 SignalHandlers& signals, Settings settings)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      screen_(screen),
      signals_(signals),
      painter_(settings.caps),
      decoder_(settings.escape_delay) {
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

TerminalSession::~TerminalSession() { restore(); }

TerminalSession::Settings TerminalSession::settings_from_environment() {
  Settings settings;
  // By the name alone: reading the locale's files would cost more than the rest of the start.
  settings.caps.utf8 =
      console::names_utf8({std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")});
  settings.caps.colors =
      color_encoding_from(std::getenv("COLORTERM"), std::getenv("TERM"), std::getenv("NO_COLOR"));
  settings.escape_delay = escape_delay_from(std::getenv("ESCDELAY"));
  return settings;
}

void TerminalSession::start() {
  enter_raw_mode();
  enter_screen();
}

void TerminalSession::restore() {
  if (on_screen_) leave_screen();
  if (saved_termios_) tcsetattr(tty_fd_, TCSADRAIN, &*saved_termios_);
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
  painter_.invalidate();
  repaint_due_ = true;
}

// A terminal that was never sent the switch has nothing to undo.
void TerminalSession::leave_screen() {
  if (!enter_pending_) write_all(kLeaveScreen);
  enter_pending_ = false;
  on_screen_ = false;
}

void TerminalSession::flush() {
  if (!on_screen_ || (!repaint_due_ && screen_.revision == painted_revision_)) return;
  std::string frame = painter_.frame(screen_, size());
  painted_revision_ = screen_.revision;
  repaint_due_ = false;
  if (enter_pending_) frame.insert(0, kEnterScreen);
  enter_pending_ = false;
  write_all(frame);
}

void TerminalSession::write_plain(std::string_view text) { write_all(text); }

std::optional<std::uint8_t> TerminalSession::wait_key() {
  for (;;) {
    if (const auto key = decoder_.next_key()) return key;
    if (input_ended_) throw InputClosed();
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

bool TerminalSession::wait(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    switch (block(fd, events, deadline)) {
      case Woken::fd_ready:
        return true;
      case Woken::timeout:
        return false;
      case Woken::signal:
        service_signals();  // a break is left for the next key read; the write goes on
        break;
      case Woken::nothing:
        break;
    }
  }
}

TerminalSession::Woken TerminalSession::block(int fd, short events,
                                              std::optional<Clock::time_point> deadline) {
  flush();
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {fd, events, 0}};
  const int ready = ::poll(fds, 2, poll_timeout(deadline));
  if (ready < 0) return Woken::nothing;  // EINTR
  if (fds[0].revents != 0) return Woken::signal;
  if (fds[1].revents != 0) return Woken::fd_ready;
  return ready == 0 ? Woken::timeout : Woken::nothing;
}

bool TerminalSession::service_signals() {
  bool break_key = false;
  for (const int signal : signals_.take()) {
    switch (signal) {
      case SIGINT:
        break_key = true;
        break;
      case SIGWINCH:
        painter_.invalidate();
        repaint_due_ = true;
        break;
      case SIGTSTP:
        suspend();
        break;
      case SIGCONT:
        resume();
        break;
      case SIGTERM:
      case SIGHUP:
        throw TerminationRequest{signal};
      default:
        break;
    }
  }
  return break_key;
}

void TerminalSession::read_input() {
  unsigned char buffer[kReadChunk];
  const ssize_t n = ::read(in_fd_, buffer, sizeof buffer);
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buffer[i]);
    last_byte_ = Clock::now();
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // End of file, or EIO after a hang-up: settle a held Escape and end the input.
  input_ended_ = true;
  decoder_.expire(std::chrono::hours(1));
}

void TerminalSession::suspend() {
  restore();
  SignalHandlers::stop_self();
  resume();
}

void TerminalSession::resume() {
  enter_raw_mode();
  enter_screen();
}

TerminalSize TerminalSession::size() const {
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
      ::poll(&out, 1, -1);
    } else if (n < 0 && errno != EINTR) {
      return;  // the terminal is gone; a hang-up signal ends the program
    }
  }
}

}  // namespace quorvadel::io

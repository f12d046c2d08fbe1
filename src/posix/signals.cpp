#include "posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace quorvadel::posix {

namespace {

constexpr std::array kWatched{SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

// What the handler may touch: set once before the handlers go in, cleared after they go out.
console::BreakNotice* g_break_notice = nullptr;
volatile sig_atomic_t g_write_fd = -1;
std::array<struct sigaction, kWatched.size()> g_previous{};
struct sigaction g_previous_pipe {};

extern "C" void record_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGINT && g_break_notice != nullptr) g_break_notice->raise();
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe loses only a repeat of a signal already waiting to be taken.
  [[maybe_unused]] const auto ignored = ::write(g_write_fd, &byte, 1);
  errno = saved_errno;
}

void install(int signal, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = record_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, previous);
}

}  // namespace

SignalHandlers::SignalHandlers(console::BreakNotice& break_notice) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  read_fd_ = fds[0];
  g_write_fd = fds[1];
  g_break_notice = &break_notice;
  for (std::size_t i = 0; i < kWatched.size(); ++i) install(kWatched[i], &g_previous[i]);
  // A printer or spooler that goes away must give EPIPE, not end the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &g_previous_pipe);
}

SignalHandlers::~SignalHandlers() {
  for (std::size_t i = 0; i < kWatched.size(); ++i) sigaction(kWatched[i], &g_previous[i], nullptr);
  sigaction(SIGPIPE, &g_previous_pipe, nullptr);
  ::close(g_write_fd);
  g_write_fd = -1;
  g_break_notice = nullptr;
  ::close(read_fd_);
}

std::vector<int> SignalHandlers::take() {
  std::vector<int> signals;
  unsigned char buffer[64];
  ssize_t n;
  while ((n = ::read(read_fd_, buffer, sizeof buffer)) > 0) {
    signals.insert(signals.end(), buffer, buffer + n);
  }
  return signals;
}

void SignalHandlers::stop_self() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &default_action, &ours);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace quorvadel::posix

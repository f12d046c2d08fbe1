#include "posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvadel::posix {

namespace {

// The one thing the handler needs: where to record. Set before the handlers go in, cleared
// after they go out.
volatile sig_atomic_t g_record_fd = -1;

extern "C" void record_signal(int signal) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe loses only a repeat of a signal already waiting to be taken.
  [[maybe_unused]] const auto ignored = ::write(g_record_fd, &byte, 1);
  errno = saved_errno;
}

void install(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, previous);
}

}  // namespace

SignalHandlers::SignalHandlers() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  read_fd_ = fds[0];
  g_record_fd = fds[1];
  for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
    install(kWatchedSignals[i].signal, record_signal, &previous_[i]);
  }
  // A printer or spooler that goes away must give EPIPE, not end the program.
  install(SIGPIPE, SIG_IGN, &previous_pipe_);
}

SignalHandlers::~SignalHandlers() {
  for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
    sigaction(kWatchedSignals[i].signal, &previous_[i], nullptr);
  }
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  ::close(g_record_fd);
  g_record_fd = -1;
  ::close(read_fd_);
}

std::vector<SignalEvent> SignalHandlers::take() {
  std::vector<SignalEvent> events;
  unsigned char buffer[64];
  ssize_t n;
  while ((n = ::read(read_fd_, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const auto* const watched =
          std::ranges::find(kWatchedSignals, int{buffer[i]}, &SignalEvent::signal);
      if (watched != kWatchedSignals.end()) events.push_back(*watched);
    }
  }
  return events;
}

void SignalHandlers::stop_self() {
  struct sigaction ours {};
  install(SIGTSTP, SIG_DFL, &ours);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace quorvadel::posix

#include "posix/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "posix/crash_restore.h"

namespace quorvadel::posix {

namespace {

// The one thing the handler needs: where to record. Set before the handlers go in, cleared
// after they go out.
volatile sig_atomic_t g_record_fd = -1;
// Set by the handler after it has recorded, so that a look between two waits costs nothing.
std::atomic<bool> g_recorded{false};

extern "C" void record_signal(int signal) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe loses only a repeat of a signal already waiting to be taken.
  [[maybe_unused]] const auto ignored = ::write(g_record_fd, &byte, 1);
  g_recorded.store(true);
  errno = saved_errno;
}

void install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, previous);
}

// A signal that ends the program, but that it was started with ignored, stays ignored. It is
// put back at once: one call for each signal in the usual case, where none is ignored.
void install_fatal(int signal, struct sigaction* previous) {
  install(signal, record_signal, SA_RESTART, previous);
  if (previous->sa_handler == SIG_IGN) sigaction(signal, previous, nullptr);
}

SignalEvent event_of(int signal) {
  const auto* const watched = std::ranges::find(kWatchedSignals, signal, &SignalEvent::signal);
  if (watched != kWatchedSignals.end()) return *watched;
  return {SignalEvent::Kind::fatal, signal};  // a real-time signal
}

}  // namespace

SignalHandlers::SignalHandlers() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  read_fd_.reset(fds[0]);
  g_record_fd = fds[1];
  for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
    const SignalEvent& watched = kWatchedSignals[i];
    if (watched.kind == SignalEvent::Kind::fatal) {
      install_fatal(watched.signal, &previous_[i]);
    } else {
      install(watched.signal, record_signal, SA_RESTART, &previous_[i]);
    }
  }
  previous_realtime_.resize(static_cast<std::size_t>(SIGRTMAX - SIGRTMIN + 1));
  for (std::size_t i = 0; i < previous_realtime_.size(); ++i) {
    install_fatal(SIGRTMIN + static_cast<int>(i), &previous_realtime_[i]);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    install(kCrashSignals[i], restore_after_crash, SA_RESETHAND | SA_NODEFER,
            &previous_[kWatchedSignals.size() + i]);
  }
  // A printer or spooler that goes away must give EPIPE, not end the program.
  install(SIGPIPE, SIG_IGN, 0, &previous_pipe_);
}

SignalHandlers::~SignalHandlers() {
  for (std::size_t i = 0; i < kWatchedSignals.size(); ++i) {
    sigaction(kWatchedSignals[i].signal, &previous_[i], nullptr);
  }
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &previous_[kWatchedSignals.size() + i], nullptr);
  }
  for (std::size_t i = 0; i < previous_realtime_.size(); ++i) {
    sigaction(SIGRTMIN + static_cast<int>(i), &previous_realtime_[i], nullptr);
  }
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  ::close(g_record_fd);
  g_record_fd = -1;
}

bool SignalHandlers::recorded() { return g_recorded.load(); }

std::vector<SignalEvent> SignalHandlers::take() {
  g_recorded.store(false);
  std::vector<SignalEvent> events;
  unsigned char buffer[64];
  ssize_t n;
  while ((n = ::read(read_fd_.get(), buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) events.push_back(event_of(buffer[i]));
  }
  return events;
}

void SignalHandlers::stop_self() {
  struct sigaction ours {};
  install(SIGTSTP, SIG_DFL, 0, &ours);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
}

void SignalHandlers::end_by(int signal) {
  install(signal, SIG_DFL, 0, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);  // not reached: the default action of every fatal signal ends it
}

}  // namespace quorvadel::posix

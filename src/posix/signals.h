#pragma once

#include <signal.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quorvadel::posix {

// What a signal asks of the program.
struct SignalEvent {
  enum class Kind : std::uint8_t { break_key, resize, stop, resume, terminate };
  Kind kind;
  int signal;
};

// The signals the program answers, and what each asks.
inline constexpr std::array kWatchedSignals{
    SignalEvent{SignalEvent::Kind::break_key, SIGINT},
    SignalEvent{SignalEvent::Kind::terminate, SIGTERM},
    SignalEvent{SignalEvent::Kind::terminate, SIGHUP},
    SignalEvent{SignalEvent::Kind::stop, SIGTSTP},
    SignalEvent{SignalEvent::Kind::resume, SIGCONT},
    SignalEvent{SignalEvent::Kind::resize, SIGWINCH},
};

// The program's signal handlers, installed for as long as the object lives. A handler only
// records: the signal's number goes down a self-pipe that the waits watch, and take() turns
// the records into events, so nothing is drawn or freed inside a handler.
class SignalHandlers {
 public:
  SignalHandlers();
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // Readable while signals are waiting to be taken.
  int fd() const { return read_fd_; }
  // The events of the signals that arrived since the last call, oldest first.
  std::vector<SignalEvent> take();
  // Stops the process as the terminal's suspend key would, and returns once it is continued.
  static void stop_self();

 private:
  int read_fd_ = -1;
  std::array<struct sigaction, kWatchedSignals.size()> previous_{};
  struct sigaction previous_pipe_ {};
};

}  // namespace quorvadel::posix

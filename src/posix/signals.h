#pragma once

#include <signal.h>

#include <array>
#include <cstdint>
#include <vector>

#include "posix/unique_fd.h"

namespace quorvadel::posix {

// What a signal asks of the program.
struct SignalEvent {
  // fatal: the terminal given back, then the signal's default action (see end_by).
  enum class Kind : std::uint8_t { break_key, resize, stop, resume, terminate, fatal };
  Kind kind;
  int signal;
};

// The signals the program answers through the self-pipe, and what each asks; the real-time
// signals (SIGRTMIN to SIGRTMAX, not constants) are fatal too. A fatal signal that the program
// was started with ignored stays ignored.
inline constexpr std::array kWatchedSignals{
    SignalEvent{SignalEvent::Kind::break_key, SIGINT},
    SignalEvent{SignalEvent::Kind::terminate, SIGTERM},
    SignalEvent{SignalEvent::Kind::terminate, SIGHUP},
    SignalEvent{SignalEvent::Kind::stop, SIGTSTP},
    SignalEvent{SignalEvent::Kind::resume, SIGCONT},
    SignalEvent{SignalEvent::Kind::resize, SIGWINCH},
    SignalEvent{SignalEvent::Kind::fatal, SIGQUIT},
    SignalEvent{SignalEvent::Kind::fatal, SIGUSR1},
    SignalEvent{SignalEvent::Kind::fatal, SIGUSR2},
    SignalEvent{SignalEvent::Kind::fatal, SIGALRM},
    SignalEvent{SignalEvent::Kind::fatal, SIGVTALRM},
    SignalEvent{SignalEvent::Kind::fatal, SIGPROF},
    SignalEvent{SignalEvent::Kind::fatal, SIGXCPU},
    SignalEvent{SignalEvent::Kind::fatal, SIGXFSZ},
    SignalEvent{SignalEvent::Kind::fatal, SIGIO},
    SignalEvent{SignalEvent::Kind::fatal, SIGPWR},
    SignalEvent{SignalEvent::Kind::fatal, SIGSTKFLT},
};

// The signals of a fault in the program itself. Nothing may be trusted once one arrives, so
// their handler gives the terminal back then and there (crash_restore.h), and the signal
// goes on to its default action: the exit status and the core dump are the system's.
inline constexpr std::array kCrashSignals{SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                          SIGABRT, SIGTRAP, SIGSYS};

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
  int fd() const { return read_fd_.get(); }
  // Whether a signal may have been recorded since the last take(), without a system call.
  static bool recorded();
  // The events of the signals that arrived since the last call, oldest first.
  std::vector<SignalEvent> take();
  // Stops the process as the terminal's suspend key would, and returns once it is continued.
  static void stop_self();
  // Ends the process by `signal` with its default action, as if the program had never
  // handled it.
  [[noreturn]] static void end_by(int signal);

 private:
  UniqueFd read_fd_;
  std::array<struct sigaction, kWatchedSignals.size() + kCrashSignals.size()> previous_{};
  std::vector<struct sigaction> previous_realtime_;  // from SIGRTMIN on
  struct sigaction previous_pipe_ {};
};

}  // namespace quorvadel::posix

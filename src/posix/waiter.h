#pragma once

#include <chrono>

namespace quorvadel::posix {

// The one way the program blocks. Before it blocks, what is due on the screen is flushed;
// while it blocks, signals are serviced (a resize repaints, a stop request suspends, a
// termination request ends the program by throwing TerminationRequest).
class Waiter {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Waiter() = default;
  // Blocks until `fd` is ready for `events` (poll() flags) or `deadline` passes; false at the
  // deadline. With fd -1 it only sleeps until the deadline.
  virtual bool wait(int fd, short events, Clock::time_point deadline) = 0;
};

// A termination signal (SIGTERM, SIGHUP) arrived: the program ends with 128 + signal.
struct TerminationRequest {
  int signal = 0;
};

}  // namespace quorvadel::posix

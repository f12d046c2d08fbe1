#pragma once

#include <chrono>

namespace quorvadel::posix {

// The one way the program blocks. Before it blocks, what is due on the screen is flushed;
// while it blocks, signals are serviced (a resize repaints, a stop request suspends, a
// termination request ends the program by throwing TerminationRequest, while a printer item
// is going out only after a grace: see begin_item).
class Waiter {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Waiter() = default;
  // Blocks until `fd` is ready for `events` (poll() flags) or `deadline` passes; false at the
  // deadline. With fd -1 it only sleeps until the deadline.
  virtual bool wait(int fd, short events, Clock::time_point deadline) = 0;

  // A printer item (one command or text) is about to go out. Throws TerminationRequest when a
  // termination has arrived; from here on until the next key wait, one that arrives while a
  // byte waits is held back for a short grace, so the item goes out whole if the printer
  // takes it; a second one, or the end of the grace, ends the program at once.
  virtual void begin_item() {}
  // One printer byte has waited since `since`, and waits on until byte_done(): once it has
  // waited about a second, the screen says so.
  virtual void byte_waits(Clock::time_point /*since*/) {}
  virtual void byte_done() {}
};

// A termination signal (SIGTERM, SIGHUP) arrived: the program ends with 128 + signal.
struct TerminationRequest {
  int signal = 0;
};

}  // namespace quorvadel::posix

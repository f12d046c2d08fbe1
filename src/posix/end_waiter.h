#pragma once

#include "posix/signals.h"
#include "posix/waiter.h"

namespace quorvadel::posix {

// The waits after the terminal has been given back (a print command's exit, a print server's
// close): nothing is painted, a termination signal or the break (SIGINT) ends the program at
// once by throwing TerminationRequest, a stop request stops it as it would any program.
class EndWaiter : public Waiter {
 public:
  explicit EndWaiter(SignalHandlers& signals) : signals_(signals) {}

  bool wait(int fd, short events, Clock::time_point deadline) override;

 private:
  void act_on_signals();

  SignalHandlers& signals_;
};

}  // namespace quorvadel::posix

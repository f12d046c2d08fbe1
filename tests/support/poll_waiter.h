#pragma once

#include "posix/waiter.h"

namespace quorvadel::test {

// A plain Waiter over poll(): no screen to flush, no signals to service.
class PollWaiter : public posix::Waiter {
 public:
  bool wait(int fd, short events, Clock::time_point deadline) override;
};

}  // namespace quorvadel::test

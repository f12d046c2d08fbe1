#include "poll_waiter.h"

#include <poll.h>

#include <cerrno>

#include "posix/poll_timeout.h"

namespace quorvadel::test {

bool PollWaiter::wait(int fd, short events, Clock::time_point deadline) {
  pollfd watched{fd, events, 0};
  for (;;) {
    if (Clock::now() >= deadline) return false;
    const int ready =
        ::poll(fd < 0 ? nullptr : &watched, fd < 0 ? 0 : 1, posix::poll_timeout<Clock>(deadline));
    if (ready > 0) return true;
    // Any other poll failure is left for the caller's next system call to report.
    if (ready < 0 && errno != EINTR) return true;
  }
}

}  // namespace quorvadel::test

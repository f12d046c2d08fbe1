#include "poll_waiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quorvadel::test {

bool PollWaiter::wait(int fd, short events, Clock::time_point deadline) {
  pollfd watched{fd, events, 0};
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // Rounded up, so that a wait never ends before its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int ready = ::poll(fd < 0 ? nullptr : &watched, fd < 0 ? 0 : 1,
                             static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready > 0) return true;
    // Any other poll failure is left for the caller's next system call to report.
    if (ready < 0 && errno != EINTR) return true;
  }
}

}  // namespace quorvadel::test

#include "posix/end_waiter.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

#include "posix/poll_timeout.h"

namespace quorvadel::posix {

bool EndWaiter::wait(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {fd, events, 0}};
    const int ready = ::poll(fds, 2, poll_timeout<Clock>(deadline));
    if (ready < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");
    if (fds[0].revents != 0) act_on_signals();
    if (fd >= 0 && fds[1].revents != 0) return true;
    if (ready == 0 && Clock::now() >= deadline) return false;
  }
}

void EndWaiter::act_on_signals() {
  for (const SignalEvent& event : signals_.take()) {
    if (event.kind == SignalEvent::Kind::terminate || event.kind == SignalEvent::Kind::break_key) {
      throw TerminationRequest{event.signal};
    }
    if (event.kind == SignalEvent::Kind::stop) SignalHandlers::stop_self();
    // The terminal is already given back: nothing is left to do before the default action.
    if (event.kind == SignalEvent::Kind::fatal) SignalHandlers::end_by(event.signal);
  }
}

}  // namespace quorvadel::posix

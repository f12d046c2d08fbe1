#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

namespace quorvadel::posix {

// The time-out that poll() takes for a wait until `deadline` (none: -1, for ever). Rounded up,
// so a wait never wakes just before its deadline and spins; capped at what an int holds, so a
// far deadline only wakes the wait early, never at once.
template <typename Clock>
int poll_timeout(std::optional<typename Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(milliseconds)>(milliseconds, INT_MAX));
}

}  // namespace quorvadel::posix

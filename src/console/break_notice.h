#pragma once

#include <atomic>
#include <cstdint>

namespace quorvadel::console {

// The pending-break flag: set (255) by the break key's signal handler, tested and cleared by
// the key reader. It is the only data a signal handler shares with the program.
class BreakNotice {
 public:
  void raise() { flag_.store(255, std::memory_order_relaxed); }
  // Clears the flag and tells whether it was set.
  bool take() { return flag_.exchange(0, std::memory_order_relaxed) != 0; }
  bool pending() const { return flag_.load(std::memory_order_relaxed) != 0; }

 private:
  static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
  std::atomic<std::uint8_t> flag_{0};
};

}  // namespace quorvadel::console

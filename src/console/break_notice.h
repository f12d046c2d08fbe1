#pragma once

#include <utility>

namespace quorvadel::console {

// The pending break: raised when the break signal has been taken, tested and cleared by the
// key reader, which then reads it as the key of Ctrl-C.
class BreakNotice {
 public:
  void raise() { pending_ = true; }
  // Clears the notice and tells whether it was raised.
  bool take() { return std::exchange(pending_, false); }
  bool pending() const { return pending_; }

 private:
  bool pending_ = false;
};

}  // namespace quorvadel::console

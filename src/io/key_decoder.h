#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace quorvadel::io {

// Turns the bytes a terminal sends into key presses of one byte each: the character code,
// 0 for a key without one (cursor, editing and function keys, Alt with a key), 27 for
// Escape alone. It does no I/O: the caller feeds bytes as they arrive and tells it how long
// no byte has come.
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kDefaultEscapeDelay{50};

  explicit KeyDecoder(std::chrono::milliseconds escape_delay = kDefaultEscapeDelay);

  void feed(std::uint8_t byte);
  // No byte has come for `idle` since the last one fed: an incomplete sequence that has
  // waited long enough is settled (Escape alone becomes 27).
  void expire(std::chrono::milliseconds idle);

  // True while an incomplete sequence is held, so the reader must wait with a time-out.
  bool holding() const;
  std::chrono::milliseconds escape_delay() const { return escape_delay_; }

  // The oldest decoded key not yet taken.
  std::optional<std::uint8_t> next_key();

 private:
  // Helper-defined decoding state goes here.
  std::chrono::milliseconds escape_delay_;
  std::deque<std::uint8_t> keys_;
};

}  // namespace quorvadel::io

#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace quorvadel::console {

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
  // What the bytes held so far have started; ground holds nothing.
  enum class State : std::uint8_t {
    ground,
    escape,      // ESC, or ESC ESC: Alt with a key, or the start of a sequence
    csi_start,   // ESC [ : the Linux console's F-keys and the X10 mouse differ here
    csi,         // parameters and intermediates until the final byte
    linux_fkey,  // ESC [ [ : one letter follows
    mouse,       // ESC [ M : three raw bytes follow
    ss3,         // ESC O
    utf8,        // the continuation bytes of a character
  };

  void start(std::uint8_t byte);
  void step(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void after_csi_start(std::uint8_t byte);
  void in_csi(std::uint8_t byte);
  void in_ss3(std::uint8_t byte);
  void in_utf8(std::uint8_t byte);
  bool begin_utf8(std::uint8_t lead);
  void count_down();
  // The held sequence is one key; back to ground.
  void finish(std::uint8_t key);
  // The held sequence broke off at `byte`: it gives 0, and `byte` starts afresh.
  void break_off(std::uint8_t byte);

  std::chrono::milliseconds escape_delay_;
  std::deque<std::uint8_t> keys_;
  State state_ = State::ground;
  std::uint8_t length_ = 0;     // bytes held, for the length cap
  std::uint8_t escapes_ = 0;    // leading ESC bytes: 1, or 2 for ESC ESC
  std::uint8_t remaining_ = 0;  // continuation bytes or mouse bytes still due
  char32_t code_point_ = 0;
  char32_t min_code_point_ = 0;  // below it the character is an overlong form
};

}  // namespace quorvadel::console

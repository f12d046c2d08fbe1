#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace quorvadel::console {

// Turns the bytes a terminal sends into key presses of one byte each: the character code,
// 0 for a key without one (cursor, editing and function keys, Alt with a key), 27 for
// Escape alone. A control string (OSC, DCS, APC, PM, SOS: a terminal's report, never a key)
// is swallowed whole and gives no key, and so is a mode report (DECRPM). It does no I/O: the
// caller feeds bytes as they arrive and tells it how long no byte has come.
class KeyDecoder {
 public:
  static constexpr std::chrono::milliseconds kDefaultEscapeDelay{50};
  // The most of a control string kept; the rest of a longer one is swallowed unkept.
  static constexpr std::size_t kMaxKeptString = 4096;
  // The most answers kept until taken; later ones are dropped.
  static constexpr std::size_t kMaxReports = 8;

  explicit KeyDecoder(std::chrono::milliseconds escape_delay = kDefaultEscapeDelay);

  void feed(std::uint8_t byte);
  // No byte has come for `idle` since the last one fed: an incomplete sequence that has
  // waited long enough is settled (Escape alone becomes 27).
  void expire(std::chrono::milliseconds idle);

  // True while an incomplete key sequence is held that a time-out settles, so the reader must
  // wait with one.
  bool holding() const;
  // True inside a control string. Time never ends one, only its terminator (BEL or ST) or an
  // ESC that starts something else, so the reader waits for bytes alone.
  bool in_control_string() const { return state_ == State::control_string; }
  std::chrono::milliseconds escape_delay() const { return escape_delay_; }

  // The oldest decoded key not yet taken.
  std::optional<std::uint8_t> next_key();
  // The oldest answer of the terminal to a question the program may have asked, not yet
  // taken, from the byte after ESC to its terminator or final byte (exclusive and inclusive):
  // a DCS string ("P1$r2 q"), an OSC string ("]12;rgb:ffff/0000/0000") or a mode report
  // ("[?2026;2$y").
  std::optional<std::string> take_report();

 private:
  // What the bytes held so far have started; ground holds nothing.
  enum class State : std::uint8_t {
    ground,
    escape,          // ESC, or ESC ESC: Alt with a key, or the start of a sequence
    csi_start,       // ESC [ : the Linux console's F-keys and the X10 mouse differ here
    csi,             // parameters and intermediates until the final byte
    linux_fkey,      // ESC [ [ : one letter follows
    mouse,           // ESC [ M : three raw bytes follow
    ss3,             // ESC O
    utf8,            // the continuation bytes of a character
    control_string,  // ESC P, ESC ], ESC _, ESC ^ or ESC X: the body up to its terminator
    string_escape,   // ESC in a control string: ESC \ ends it, anything else cuts it off
  };

  void start(std::uint8_t byte);
  void step(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void after_csi_start(std::uint8_t byte);
  void in_csi(std::uint8_t byte);
  void keep_report(std::string report);
  void in_ss3(std::uint8_t byte);
  void in_utf8(std::uint8_t byte);
  void begin_string(std::uint8_t introducer);
  void in_string(std::uint8_t byte);
  void after_string_escape(std::uint8_t byte);
  void end_string();
  bool begin_utf8(std::uint8_t lead);
  void count_down();
  // The held sequence is one key; back to ground.
  void finish(std::uint8_t key);
  // The held bytes give no key; back to ground.
  void settle();
  // The held sequence broke off at `byte`: it gives 0, and `byte` starts afresh.
  void break_off(std::uint8_t byte);

  std::chrono::milliseconds escape_delay_;
  std::deque<std::uint8_t> keys_;
  State state_ = State::ground;
  std::uint8_t length_ = 0;     // bytes held, for the length cap
  std::uint8_t escapes_ = 0;    // leading ESC bytes: 1, or 2 for ESC ESC
  std::uint8_t remaining_ = 0;  // continuation bytes or mouse bytes still due
  // The control string being read: its introducer, then its body as far as it is kept; or
  // the parameters and intermediates of a CSI sequence.
  std::string string_;
  std::deque<std::string> reports_;
  char32_t code_point_ = 0;
  char32_t min_code_point_ = 0;  // below it the character is an overlong form
};

}  // namespace quorvadel::console

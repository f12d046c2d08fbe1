#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "console/cp437.h"

namespace quorvadel::console {

namespace {

constexpr std::uint8_t kBel = 7;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kEightBitSt = 0x9C;
constexpr std::uint8_t kDel = 127;
constexpr std::uint8_t kBackspace = 8;  // what the PC's Backspace key gives
constexpr std::uint8_t kNoCode = 0;
// A terminal's longest key or mouse report is well below this; anything longer is noise.
constexpr std::uint8_t kMaxSequence = 64;
constexpr std::uint8_t kX10MouseBytes = 3;
// After ESC these start a control string: DCS, SOS, OSC, PM, APC.
constexpr std::string_view kStringIntroducers = "PX]^_";
constexpr char kDcsIntroducer = 'P';
constexpr char kOscIntroducer = ']';
// DECRPM, the answer to a mode question: CSI ? Pd ; Ps $ y. No key has that form.
constexpr char kModeReportMarker = '?';
constexpr char kModeReportIntermediate = '$';
constexpr char kModeReportFinal = 'y';

constexpr bool in_range(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}
constexpr bool is_parameter_or_intermediate(std::uint8_t byte) {
  return in_range(byte, 0x20, 0x3F);
}
constexpr bool is_final(std::uint8_t byte) { return in_range(byte, 0x40, 0x7E); }
constexpr bool is_continuation(std::uint8_t byte) { return in_range(byte, 0x80, 0xBF); }

// Lead bytes of well-formed UTF-8; C0, C1 and F5 to FF never start a character.
struct Utf8Lead {
  std::uint8_t first, last;
  std::uint8_t continuations;
  std::uint8_t payload_mask;
  char32_t min_code_point;
};
constexpr std::array<Utf8Lead, 3> kUtf8Leads{{
    {0xC2, 0xDF, 1, 0x1F, 0x80},
    {0xE0, 0xEF, 2, 0x0F, 0x800},
    {0xF0, 0xF4, 3, 0x07, 0x10000},
}};

const Utf8Lead* utf8_lead(std::uint8_t byte) {
  const auto* const form = std::ranges::find_if(
      kUtf8Leads, [byte](const Utf8Lead& f) { return in_range(byte, f.first, f.last); });
  return form == kUtf8Leads.end() ? nullptr : form;
}

}  // namespace

KeyDecoder::KeyDecoder(std::chrono::milliseconds escape_delay) : escape_delay_(escape_delay) {}

void KeyDecoder::feed(std::uint8_t byte) {
  if (state_ == State::ground) return start(byte);
  if (holding()) ++length_;  // a control string has no cap: it is swallowed to its end
  step(byte);
  if (holding() && length_ >= kMaxSequence) finish(kNoCode);
}

void KeyDecoder::expire(std::chrono::milliseconds idle) {
  if (!holding() || idle < escape_delay_) return;
  const bool lone_escape =
      (state_ == State::escape && escapes_ == 1) || state_ == State::string_escape;
  finish(lone_escape ? kEsc : kNoCode);
}

bool KeyDecoder::holding() const {
  return state_ != State::ground && state_ != State::control_string;
}

std::optional<std::string> KeyDecoder::take_report() {
  if (reports_.empty()) return std::nullopt;
  std::string report = std::move(reports_.front());
  reports_.pop_front();
  return report;
}

void KeyDecoder::keep_report(std::string report) {
  if (reports_.size() < kMaxReports) reports_.push_back(std::move(report));
}

std::optional<std::uint8_t> KeyDecoder::next_key() {
  if (keys_.empty()) return std::nullopt;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::start(std::uint8_t byte) {
  length_ = 1;
  if (byte == kEsc) {
    state_ = State::escape;
    escapes_ = 1;
  } else if (byte < 0x80) {
    keys_.push_back(byte == kDel ? kBackspace : byte);
  } else if (!begin_utf8(byte)) {
    keys_.push_back(kNoCode);
  }
}

void KeyDecoder::step(std::uint8_t byte) {
  switch (state_) {
    case State::ground:
      return start(byte);
    case State::escape:
      return after_escape(byte);
    case State::csi_start:
      return after_csi_start(byte);
    case State::csi:
      return in_csi(byte);
    case State::linux_fkey:
      return is_final(byte) ? finish(kNoCode) : break_off(byte);
    case State::mouse:
      return count_down();
    case State::ss3:
      return in_ss3(byte);
    case State::utf8:
      return in_utf8(byte);
    case State::control_string:
      return in_string(byte);
    case State::string_escape:
      return after_string_escape(byte);
  }
}

void KeyDecoder::after_escape(std::uint8_t byte) {
  if (byte == kEsc) {
    // ESC ESC: Alt with Escape, or Alt with a key that sends a sequence. A third ESC
    // starts a key of its own.
    if (escapes_ == 1) {
      escapes_ = 2;
      return;
    }
    return break_off(byte);
  }
  if (kStringIntroducers.find(static_cast<char>(byte)) != std::string_view::npos) {
    // A terminal's report, never Alt with a key; an ESC before it was Escape alone.
    if (escapes_ == 2) keys_.push_back(kEsc);
    return begin_string(byte);
  }
  if (byte == '[') {
    state_ = State::csi_start;
  } else if (byte == 'O') {
    state_ = State::ss3;
  } else if (!begin_utf8(byte)) {
    finish(kNoCode);  // Alt with a one-byte key
  }
}

void KeyDecoder::after_csi_start(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::linux_fkey;
  } else if (byte == 'M') {
    state_ = State::mouse;
    remaining_ = kX10MouseBytes;
  } else {
    state_ = State::csi;
    in_csi(byte);
  }
}

void KeyDecoder::in_csi(std::uint8_t byte) {
  if (is_final(byte)) {
    if (byte != kModeReportFinal || !string_.starts_with(kModeReportMarker) ||
        !string_.ends_with(kModeReportIntermediate)) {
      return finish(kNoCode);
    }
    keep_report("[" + string_ + static_cast<char>(byte));
    return settle();
  }
  if (!is_parameter_or_intermediate(byte)) return break_off(byte);
  string_.push_back(static_cast<char>(byte));  // the sequence's length is capped
}

// SS3 takes one final byte; some terminals put modifier digits before it (ESC O 2 P).
void KeyDecoder::in_ss3(std::uint8_t byte) {
  if (is_final(byte)) return finish(kNoCode);
  if (!in_range(byte, 0x30, 0x3F)) break_off(byte);
}

bool KeyDecoder::begin_utf8(std::uint8_t lead) {
  const Utf8Lead* const form = utf8_lead(lead);
  if (form == nullptr) return false;
  state_ = State::utf8;
  remaining_ = form->continuations;
  code_point_ = lead & form->payload_mask;
  min_code_point_ = form->min_code_point;
  return true;
}

void KeyDecoder::in_utf8(std::uint8_t byte) {
  if (!is_continuation(byte)) return break_off(byte);
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--remaining_ > 0) return;
  // Alt with a character has no code; an overlong form is malformed.
  if (escapes_ > 0 || code_point_ < min_code_point_) return finish(kNoCode);
  finish(cp437_from_unicode(code_point_).value_or(kNoCode));
}

void KeyDecoder::begin_string(std::uint8_t introducer) {
  state_ = State::control_string;
  escapes_ = 0;
  remaining_ = 0;
  string_.assign(1, static_cast<char>(introducer));
}

// The body ends at BEL, at ESC, or at the 8-bit ST where it is no continuation byte of a
// UTF-8 character in the body (U+045C is D1 9C). Other control bytes are part of it.
void KeyDecoder::in_string(std::uint8_t byte) {
  if (byte == kBel || (byte == kEightBitSt && remaining_ == 0)) return end_string();
  if (byte == kEsc) {
    state_ = State::string_escape;
    length_ = 1;
    return;
  }
  if (!is_continuation(byte)) {
    const Utf8Lead* const form = utf8_lead(byte);
    remaining_ = form == nullptr ? 0 : form->continuations;
  } else if (remaining_ > 0) {
    --remaining_;
  }
  if (string_.size() < kMaxKeptString) string_.push_back(static_cast<char>(byte));
}

// ESC \ is ST. Any other ESC cuts the string off, which is dropped, and begins a key or a
// sequence of its own.
void KeyDecoder::after_string_escape(std::uint8_t byte) {
  if (byte == '\\') return end_string();
  string_.clear();
  state_ = State::escape;
  escapes_ = 1;
  after_escape(byte);
}

// A string ended by its terminator. The program asks the terminal questions by DCS and OSC
// only, so only those are kept as answers; the others go no further.
void KeyDecoder::end_string() {
  if (string_.starts_with(kDcsIntroducer) || string_.starts_with(kOscIntroducer)) {
    keep_report(std::move(string_));
  }
  settle();
}

void KeyDecoder::count_down() {
  if (--remaining_ == 0) finish(kNoCode);
}

void KeyDecoder::finish(std::uint8_t key) {
  keys_.push_back(key);
  settle();
}

void KeyDecoder::settle() {
  string_.clear();
  state_ = State::ground;
  escapes_ = 0;
  length_ = 0;
}

void KeyDecoder::break_off(std::uint8_t byte) {
  finish(kNoCode);
  start(byte);
}

}  // namespace quorvadel::console

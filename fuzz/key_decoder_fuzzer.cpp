// Any byte stream, split into reads at any points, with any time-outs between reads: every
// key is one byte, no key comes from nothing, no key sequence is held without bound, a
// time-out of the Escape delay settles whatever key sequence is held, and a shorter one
// changes nothing. A control string gives no key until it has ended, and no time-out ends it.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "check.h"
#include "console/key_decoder.h"

namespace {

using quorvadel::console::KeyDecoder;
using std::chrono::milliseconds;

constexpr std::uint8_t kEsc = 27;
// The decoder settles a key sequence once it holds this many bytes.
constexpr std::size_t kMaxHeld = 64;
constexpr std::size_t kMaxRead = 100;

std::size_t take_keys(KeyDecoder& decoder, std::vector<std::uint8_t>& keys) {
  std::size_t taken = 0;
  while (const auto key = decoder.next_key()) {
    keys.push_back(*key);
    ++taken;
  }
  return taken;
}

struct Run {
  explicit Run(milliseconds delay) : decoder(delay), reference(delay) {}

  // A plain ASCII byte fed while nothing is held is its own key at once (DEL is Backspace);
  // a byte of a control string is none.
  void feed(std::uint8_t byte) {
    const bool was_holding = decoder.holding();
    const bool was_in_string = decoder.in_control_string();
    decoder.feed(byte);
    reference.feed(byte);
    ++fed;
    const std::size_t taken = take_keys(decoder, keys);
    FUZZ_CHECK(keys.size() <= fed);
    if (was_in_string) FUZZ_CHECK(taken == 0);
    if (!was_holding && !was_in_string && byte != kEsc && byte < 0x80) {
      FUZZ_CHECK(taken == 1 && keys.back() == (byte == 0x7F ? 8 : byte));
    }
    // ESC when no key sequence is held, inside a control string too, waits as Escape alone.
    lone_escape = !was_holding && byte == kEsc;
    if (lone_escape) FUZZ_CHECK(taken == 0 && decoder.holding());
    held = (taken > 0 || !decoder.holding()) ? 0 : held + 1;
    FUZZ_CHECK(held <= kMaxHeld);
  }

  void expire(milliseconds idle) {
    const bool was_holding = decoder.holding();
    const bool was_in_string = decoder.in_control_string();
    decoder.expire(idle);
    const std::size_t taken = take_keys(decoder, keys);
    FUZZ_CHECK(decoder.in_control_string() == was_in_string);
    if (idle < decoder.escape_delay()) {
      FUZZ_CHECK(taken == 0 && decoder.holding() == was_holding);
      return;  // the reference never sees a time-out that is too short to settle anything
    }
    reference.expire(idle);
    FUZZ_CHECK(!decoder.holding());
    FUZZ_CHECK(taken == (was_holding ? 1U : 0U));
    if (lone_escape) FUZZ_CHECK(keys.back() == kEsc);
    lone_escape = false;
    held = 0;
  }

  KeyDecoder decoder;
  KeyDecoder reference;  // the same bytes in one stream, only the settling time-outs
  std::vector<std::uint8_t> keys;
  std::size_t fed = 0;
  std::size_t held = 0;  // bytes fed since the last key while something is held
  bool lone_escape = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const milliseconds delay = input.ConsumeBool()
                                 ? KeyDecoder::kDefaultEscapeDelay
                                 : milliseconds(input.ConsumeIntegralInRange(0, 10000));
  Run run(delay);
  while (input.remaining_bytes() > 0) {
    const auto read =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(1, kMaxRead));
    for (const std::uint8_t byte : read) run.feed(byte);
    if (input.ConsumeBool()) {
      run.expire(milliseconds(
          input.ConsumeIntegralInRange<int>(0, 2 * static_cast<int>(delay.count()) + 1)));
    }
  }
  // The end of the input settles whatever is held, as the terminal does at end of file.
  run.expire(std::chrono::hours(1));
  std::vector<std::uint8_t> reference_keys;
  take_keys(run.reference, reference_keys);
  FUZZ_CHECK(!run.reference.holding());
  FUZZ_CHECK(reference_keys == run.keys);
  return 0;
}

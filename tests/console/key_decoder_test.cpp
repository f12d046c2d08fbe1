#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::console {
namespace {

using namespace std::string_view_literals;
using std::chrono::milliseconds;

constexpr milliseconds kDelay = KeyDecoder::kDefaultEscapeDelay;
constexpr milliseconds kJustUnderDelay = kDelay - milliseconds(1);

void feed(KeyDecoder& decoder, std::string_view bytes) {
  for (const char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
}

std::vector<int> take_keys(KeyDecoder& decoder) {
  std::vector<int> keys;
  while (const auto key = decoder.next_key()) keys.push_back(*key);
  return keys;
}

struct DecodeCase {
  std::string_view name;
  std::string_view bytes;
  std::vector<int> keys;
};

const DecodeCase kDecodeCases[] = {
    {"plain keys", "a\r\t\x03\x1a", {'a', 13, 9, 3, 26}},
    {"DEL is Backspace", "\x7f", {8}},
    {"Ctrl-Space", "\0"sv, {0}},
    {"CSI arrow then typed-ahead keys", "\x1b[Aab", {0, 'a', 'b'}},
    {"CSI with modifiers", "\x1b[1;5Cx", {0, 'x'}},
    {"CSI tilde keys", "\x1b[3~\x1b[15;2~", {0, 0}},
    {"SS3", "\x1bOPq", {0, 'q'}},
    {"SS3 with a modifier", "\x1bO2Pq", {0, 'q'}},
    {"Linux console F1 and F5", "\x1b[[A\x1b[[Ex", {0, 0, 'x'}},
    {"X10 mouse swallows its raw bytes", "\x1b[M !~c", {0, 'c'}},
    {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5mq", {0, 0, 'q'}},
    {"Alt with a key", "\x1bxy", {0, 'y'}},
    {"Alt with a UTF-8 character", "\x1b\xc3\xa9x", {0, 'x'}},
    {"ESC ESC with a sequence", "\x1b\x1b[Ax", {0, 'x'}},
    {"ESC ESC alone", "\x1b\x1b", {0}},
    {"three ESC", "\x1b\x1b\x1b", {0, 27}},
    {"Escape at the end", "a\x1b", {'a', 27}},
    {"Alt with backslash", "\x1b\\x", {0, 'x'}},
    {"UTF-8 with CP437 forms", "\xc3\xa9\xe2\x95\x91", {130, 186}},
    {"UTF-8 without a CP437 form", "\xe2\x82\xac\xf0\x9f\x98\x80", {0, 0}},
    {"UTF-8 cut short keeps the next key", "\xc3x\xe2\x95y", {0, 'x', 0, 'y'}},
    {"UTF-8 cut short by a sequence", "\xc3\x1b[Ax", {0, 0, 'x'}},
    {"stray and invalid bytes", "\x80\xc0\xffx", {0, 0, 0, 'x'}},
    {"overlong UTF-8 is not its character", "\xe0\x83\xa9", {0}},
    {"CSI cut short keeps the next key", "\x1b[1\ra", {0, 13, 'a'}},
    // Control strings are a terminal's reports: swallowed whole, no key, the next key kept.
    {"OSC colour reply ended by BEL", "\x1b]11;rgb:ffff/ffff/ffff\ac", {'c'}},
    {"OSC colour reply ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\c", {'c'}},
    {"DCS ended by ST", "\x1bP1$r2 q\x1b\\c", {'c'}},
    {"APC ended by BEL", "\x1b_Gi=31;OK\ac", {'c'}},
    {"PM ended by ST", "\x1b^note\x1b\\c", {'c'}},
    {"SOS ended by ST", "\x1bXtext\x1b\\c", {'c'}},
    {"8-bit ST",
     "\x1b]0;title\x9c"
     "c",
     {'c'}},
    {"0x9C inside a UTF-8 character is text",
     "\x1b]2;\xd1\x9c\x9c"
     "c",
     {'c'}},
    {"control bytes inside a string", "\x1bPa\r\x03\x18\x1a\x7f\x9b\ab", {'b'}},
    {"two strings back to back", "\x1b]10;?\a\x1b]11;?\x1b\\c", {'c'}},
    {"Escape, then a string at once", "\x1b\x1b]11;x\ac", {27, 'c'}},
    {"a string cut off by a cursor key", "\x1b]11;rgb:ff\x1b[Ac", {0, 'c'}},
    {"a string cut off by Escape", "\x1b]11;rgb:ff\x1b", {27}},
    {"a string cut off by another", "\x1b]11;rgb:ff\x1bP1$r\x1b\\c", {'c'}},
};

// Bytes that arrive together and bytes that trickle in, each within the Escape delay,
// give the same keys.
TEST(KeyDecoderTest, DecodesAllAtOnceAndSplitAlike) {
  for (const DecodeCase& c : kDecodeCases) {
    KeyDecoder joined;
    feed(joined, c.bytes);
    joined.expire(kDelay);
    EXPECT_EQ(take_keys(joined), c.keys) << c.name << ", all at once";

    KeyDecoder split;
    std::vector<int> keys;
    for (const char byte : c.bytes) {
      split.feed(static_cast<std::uint8_t>(byte));
      split.expire(kJustUnderDelay);
      for (const int key : take_keys(split)) keys.push_back(key);
    }
    split.expire(kDelay);
    for (const int key : take_keys(split)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.name << ", one byte at a time";
    EXPECT_FALSE(split.holding()) << c.name;
  }
}

struct EscapeTimingCase {
  milliseconds delay;
  milliseconds idle;
  bool settled;
};

TEST(KeyDecoderTest, EscapeAloneBecomesEscapeOnlyOnceTheDelayHasPassed) {
  const EscapeTimingCase cases[] = {
      {kDelay, milliseconds(0), false},
      {kDelay, milliseconds(49), false},
      {kDelay, milliseconds(50), true},
      {milliseconds(200), milliseconds(199), false},
      {milliseconds(200), milliseconds(200), true},
      {milliseconds(0), milliseconds(0), true},
  };
  for (const EscapeTimingCase& c : cases) {
    KeyDecoder decoder(c.delay);
    decoder.feed(27);
    EXPECT_TRUE(decoder.holding());
    decoder.expire(c.idle);
    EXPECT_EQ(decoder.holding(), !c.settled) << c.idle.count() << " ms of " << c.delay.count();
    EXPECT_EQ(take_keys(decoder), c.settled ? std::vector<int>{27} : std::vector<int>{});
  }
}

TEST(KeyDecoderTest, KeyAfterTheDelayIsNotAltWithIt) {
  KeyDecoder decoder;
  decoder.feed(27);
  decoder.expire(kDelay);
  decoder.feed('a');
  EXPECT_EQ(take_keys(decoder), (std::vector<int>{27, 'a'}));
}

// A split that never completes settles into one key; its tail never comes out as keys.
TEST(KeyDecoderTest, IncompleteSequenceSettlesIntoOneKeyOnTimeOut) {
  const std::string_view prefixes[] = {
      "\x1b[",     "\x1b[1;5", "\x1bO",    "\x1b[[",   "\x1b[M#",
      "\x1b[<0;1", "\x1b\x1b", "\xe2\x95", "\x1b\xe2",
  };
  for (const std::string_view prefix : prefixes) {
    KeyDecoder decoder;
    feed(decoder, prefix);
    EXPECT_TRUE(decoder.holding()) << testing::PrintToString(prefix);
    decoder.expire(kJustUnderDelay);
    EXPECT_TRUE(decoder.holding()) << testing::PrintToString(prefix);
    decoder.expire(kDelay);
    EXPECT_FALSE(decoder.holding()) << testing::PrintToString(prefix);
    decoder.feed('a');
    EXPECT_EQ(take_keys(decoder), (std::vector<int>{0, 'a'})) << testing::PrintToString(prefix);
  }
}

// ESC and ']' typed slowly are two keys; arriving together they start a string.
TEST(KeyDecoderTest, EscapeThenASlowBracketIsEscapeAndTheBracket) {
  KeyDecoder decoder;
  decoder.feed(27);
  decoder.expire(kDelay);
  feed(decoder, "]11;c");
  EXPECT_EQ(take_keys(decoder), (std::vector<int>{27, ']', '1', '1', ';', 'c'}));
  EXPECT_FALSE(decoder.in_control_string());
}

// A string waits for its end however long that takes, so the reader waits without a
// time-out, and keys typed meanwhile are part of it. Past the kept length it is still
// swallowed up to its end.
TEST(KeyDecoderTest, StringHoldsUntilItsEndWithoutATimeOut) {
  const std::string body(2 * KeyDecoder::kMaxKeptString, 'f');
  for (const std::string_view end : {"\a"sv, "\x1b\\"sv}) {
    KeyDecoder decoder;
    feed(decoder, "\x1b]11;rgb:");
    for (const milliseconds idle : {kDelay, milliseconds(3'600'000)}) {
      EXPECT_TRUE(decoder.in_control_string());
      EXPECT_FALSE(decoder.holding());
      decoder.expire(idle);
    }
    feed(decoder, body);
    EXPECT_TRUE(decoder.in_control_string());
    EXPECT_FALSE(decoder.next_key());
    feed(decoder, end);
    feed(decoder, "ab");
    EXPECT_EQ(take_keys(decoder), (std::vector<int>{'a', 'b'}));
    EXPECT_FALSE(decoder.holding() || decoder.in_control_string());
  }
}

// A terminal's answers (DCS and OSC strings, mode reports) are handed on whole and in order,
// never as keys; other strings, a string cut off before its end and other CSI sequences are
// not kept.
TEST(KeyDecoderTest, ATerminalsAnswersAreHandedOnAndGiveNoKey) {
  const struct {
    std::string_view bytes;
    std::vector<std::string> reports;
    int keys;  // besides 'a' and 'b'
  } cases[] = {
      {"a\x1bP1$r2 q\x1b\\b", {"P1$r2 q"}, 0},
      {"a\x1bP1$r4 q\ab", {"P1$r4 q"}, 0},  // ended by BEL
      {"a\x1bP0$r\x1b\\\x1bP1$r6 q\x1b\\b", {"P0$r", "P1$r6 q"}, 0},
      {"a\x1b]12;rgb:ffff/0000/0000\x1b\\b", {"]12;rgb:ffff/0000/0000"}, 0},
      {"a\x1b[?2026;2$yb", {"[?2026;2$y"}, 0},
      {"a\x1b]12;rgb:aa/aa/aa\a\x1bP1$r2 q\x1b\\\x1b[?2026;0$yb",
       {"]12;rgb:aa/aa/aa", "P1$r2 q", "[?2026;0$y"},
       0},
      {"a\x1b_app\x1b\\\x1b^pm\x1b\\b", {}, 0},  // APC and PM: no answers of ours
      {"a\x1b[2$yb", {}, 1},                     // no mode report: a key without a code
      {"a\x1b[?2026$pb", {}, 1},                 // the question, not the answer
      {"a\x1bP1$r2 q\x1b"
       "b",
       {},
       0},  // cut off: Alt-b follows
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    feed(decoder, c.bytes);
    const std::vector<int> keys = take_keys(decoder);
    EXPECT_EQ(keys.front(), 'a') << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys.size(), 2U + static_cast<std::size_t>(c.keys))
        << testing::PrintToString(c.bytes);
    std::vector<std::string> reports;
    while (const auto report = decoder.take_report()) reports.push_back(*report);
    EXPECT_EQ(reports, c.reports) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoderTest, AtMostEightAnswersWaitToBeTaken) {
  KeyDecoder decoder;
  for (int i = 0; i < 10; ++i) feed(decoder, "\x1b]12;rgb:0" + std::to_string(i) + "\a");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(decoder.take_report(), "]12;rgb:0" + std::to_string(i));
  EXPECT_EQ(decoder.take_report(), std::nullopt);
  EXPECT_EQ(take_keys(decoder), std::vector<int>{});
}

TEST(KeyDecoderTest, OverlongSequenceIsCutAt64Bytes) {
  const std::string csi = "\x1b[" + std::string(62, '1');
  const std::string intermediates = "\x1b[" + std::string(62, ' ');
  for (const std::string& sequence : {csi, intermediates}) {
    KeyDecoder decoder;
    feed(decoder, std::string_view(sequence).substr(0, 63));
    EXPECT_TRUE(decoder.holding());
    EXPECT_FALSE(decoder.next_key());
    decoder.feed(static_cast<std::uint8_t>(sequence.back()));
    EXPECT_FALSE(decoder.holding());
    decoder.feed('a');
    EXPECT_EQ(take_keys(decoder), (std::vector<int>{0, 'a'})) << sequence.substr(0, 2);
  }
}

}  // namespace
}  // namespace quorvadel::console

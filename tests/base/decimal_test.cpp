#include "base/decimal.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace quorvadel {
namespace {

// The standard library's reading and writing, which these must match.
std::optional<double> from_chars_reads(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string to_chars_writes(double value) {
  std::array<char, 400> text{};
  return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

TEST(DecimalTest, ReadsWhatFromCharsReadsInDecimalNotation) {
  for (const std::string_view text : {"20",
                                      "0.2",
                                      ".5",
                                      "5.",
                                      "1e1",
                                      "2E-3",
                                      "1e+2",
                                      "-1",
                                      "-0",
                                      "0",
                                      "007",
                                      "1e400",
                                      "1e-400",
                                      "4e-320",
                                      "0.1000000000000000055511151231257827",
                                      "123456789012345678901234567890",
                                      "1.5.2",
                                      "1e",
                                      "1e+",
                                      "e5",
                                      ".",
                                      "-",
                                      "--1",
                                      "1-",
                                      "1 ",
                                      "",
                                      "abc",
                                      "1s"}) {
    EXPECT_EQ(read_decimal(text), from_chars_reads(text)) << '"' << text << '"';
  }
}

TEST(DecimalTest, RefusesWhatIsNotDecimalNotation) {
  for (const std::string_view text : {" 1", "+1", "0x10", "0x1p3", "inf", "nan", "infinity"}) {
    EXPECT_EQ(read_decimal(text), std::nullopt) << '"' << text << '"';
  }
}

TEST(DecimalTest, WritesWhatToCharsWrites) {
  for (const double value :
       {20.0, 0.2, 0.0, -0.0, 1.0, 10000.0, 100000.0, 0.0001, 0.001, 120.0, 1e-7, 1e20, 1.5e20,
        1e21, 1.2345678901234567e20, 0.1 + 0.2, 1e-320, 1.7976931348623157e308, -2.5}) {
    EXPECT_EQ(decimal_text(value), to_chars_writes(value)) << value;
  }
}

TEST(DecimalTest, RandomDoublesAreWrittenAsToCharsDoesAndReadBack) {
  std::mt19937_64 random(13);
  for (int i = 0; i < 5000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(decimal_text(value), to_chars_writes(value)) << "bits " << bits;
    ASSERT_EQ(read_decimal(decimal_text(value)), value) << "bits " << bits;
  }
}

}  // namespace
}  // namespace quorvadel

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

// The standard library's reading, which read_decimal must match.
std::optional<double> from_chars_reads(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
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

// Written out from 1e-6 up to below 1e21, scientific beyond.
TEST(DecimalTest, WritesNumbersAsPeopleWriteThem) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {20.0, "20"},
      {0.2, "0.2"},
      {0.0, "0"},
      {-0.0, "-0"},
      {3000000.0, "3000000"},
      {1.5e6, "1500000"},
      {100000.0, "100000"},
      {0.0001, "0.0001"},
      {1e-6, "0.000001"},
      {9.5e-7, "9.5e-07"},
      {1e-7, "1e-07"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-320, "1e-320"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-2.5, "-2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_text(c.value), c.text) << c.value;
}

std::string to_chars_writes(double value, std::chars_format format) {
  std::array<char, 400> text{};
  return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value, format).ptr};
}

TEST(DecimalTest, RandomDoublesAreWrittenAsToCharsDoesAndReadBack) {
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> exponent(-9, 23);
  for (int i = 0; i < 10000; ++i) {
    double value = 0;
    if (i % 2 == 0) {
      const std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof value);
    } else {
      value = std::pow(10.0, exponent(random));  // mostly near the bounds of the fixed range
    }
    if (!std::isfinite(value)) continue;
    const double magnitude = std::fabs(value);
    const auto format = magnitude >= 1e-6 && magnitude < 1e21 ? std::chars_format::fixed
                                                              : std::chars_format::scientific;
    ASSERT_EQ(decimal_text(value), to_chars_writes(value, format)) << "bits of " << value;
    ASSERT_EQ(read_decimal(decimal_text(value)), value) << value;
  }
}

}  // namespace
}  // namespace quorvadel

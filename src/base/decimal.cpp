#include "base/decimal.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvadel {

namespace {

constexpr int kMostDigits = 17;  // enough for any double to read back
constexpr double kLeastWrittenOut = 1e-6;
constexpr double kMostWrittenOut = 1e21;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strtod reads more than decimal notation; only its decimal part may pass.
bool decimal_characters_only(std::string_view text) {
  const std::string_view body = text.starts_with('-') ? text.substr(1) : text;
  if (body.empty() || !(is_digit(body.front()) || body.front() == '.')) return false;
  return body.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
}

struct Scientific {
  std::string digits;  // significant digits, no point
  int exponent = 0;    // of the first digit
};

// The fewest significant digits that read back as `value`; printf rounds them correctly.
Scientific shortest_digits(double value) {
  std::array<char, 32> text{};
  for (int count = 1;; ++count) {
    std::snprintf(text.data(), text.size(), "%.*e", count - 1, value);
    if (count == kMostDigits || std::strtod(text.data(), nullptr) == value) break;
  }
  const std::string_view written(text.data());
  const std::size_t e = written.find('e');
  Scientific result;
  for (const char c : written.substr(0, e)) {
    if (is_digit(c)) result.digits += c;
  }
  result.exponent = static_cast<int>(std::strtol(written.data() + e + 1, nullptr, 10));
  return result;
}

// A whole number is written out exactly, every digit of the double, as to_chars does.
std::string fixed_form(double value, const Scientific& number) {
  const auto count = static_cast<int>(number.digits.size());
  if (number.exponent >= count - 1) {
    std::array<char, 320> text{};  // DBL_MAX has 309 digits
    std::snprintf(text.data(), text.size(), "%.0f", value);
    return text.data();
  }
  if (number.exponent >= 0) {
    std::string text = number.digits;
    text.insert(static_cast<std::size_t>(number.exponent) + 1, 1, '.');
    return text;
  }
  std::string text = "0.";
  text.append(static_cast<std::size_t>(-number.exponent - 1), '0');
  return text.append(number.digits);
}

std::string scientific_form(const Scientific& number) {
  std::string text(1, number.digits.front());
  if (number.digits.size() > 1) text.append(1, '.').append(number.digits, 1);
  std::array<char, 8> exponent{};
  std::snprintf(exponent.data(), exponent.size(), "e%+03d", number.exponent);
  return text + exponent.data();
}

// Zero and the magnitudes whose every digit people write out.
bool written_out(double value) {
  const double magnitude = std::fabs(value);
  return magnitude == 0 || (magnitude >= kLeastWrittenOut && magnitude < kMostWrittenOut);
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
  if (!decimal_characters_only(text)) return std::nullopt;
  const std::string terminated(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(terminated.c_str(), &end);
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  if (errno == ERANGE && (std::isinf(value) || value == 0)) return std::nullopt;
  return value;
}

std::string decimal_text(double value) {
  const bool negative = std::signbit(value);
  const Scientific number = shortest_digits(std::fabs(value));
  std::string text =
      written_out(value) ? fixed_form(std::fabs(value), number) : scientific_form(number);
  return negative ? text.insert(0, 1, '-') : text;
}

}  // namespace quorvadel

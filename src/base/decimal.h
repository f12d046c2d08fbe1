#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvadel {

// Decimal numbers read and written as std::from_chars and std::to_chars do. libstdc++'s
// floating-point versions of those call fegetround, which would load libm at every start for
// this alone. These use strtod and snprintf, which read and write '.' in the C locale: the
// program sets no locale, so it never leaves it.

// The number that is the whole text, in decimal notation: [-]digits[.digits][e[+-]digits].
// Nothing for any other text (a '+', spaces, hexadecimal, "inf", "nan") and on overflow.
std::optional<double> read_decimal(std::string_view text);

// The shortest text that reads back as `value` (finite), fixed unless the scientific form is
// shorter: 20 -> "20", 0.2 -> "0.2", 1e-07 -> "1e-07".
std::string decimal_text(double value);

}  // namespace quorvadel

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvadel {

// Decimal numbers read as std::from_chars does, and written as std::to_chars does in the
// format chosen below. libstdc++'s
// floating-point versions of those call fegetround, which would load libm at every start for
// this alone. These use strtod and snprintf, which read and write '.' in the C locale: the
// program sets no locale, so it never leaves it.

// The number that is the whole text, in decimal notation: [-]digits[.digits][e[+-]digits].
// Nothing for any other text (a '+', spaces, hexadecimal, "inf", "nan") and on overflow.
std::optional<double> read_decimal(std::string_view text);

// The fewest digits that read back as `value` (finite), written as people write numbers:
// fixed from 1e-06 up to below 1e+21 (the range JavaScript writes out too), scientific
// beyond it: 20 -> "20", 0.2 -> "0.2", 3e6 -> "3000000", 1e-07 -> "1e-07", 1e21 -> "1e+21".
// Each form is what std::to_chars writes in that format.
std::string decimal_text(double value);

}  // namespace quorvadel

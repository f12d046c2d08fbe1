#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvadel::console {

// The terminal's answer to the question for its cursor style (DECRQSS for DECSCUSR), given as
// the body of its DCS string: "1$r2 q" is style 2. Only the styles DECSCUSR knows (0 to 6) are
// taken; "0$r" (the terminal does not know the question) and anything else are none.
std::optional<std::uint8_t> cursor_style_from_report(std::string_view dcs_body);

}  // namespace quorvadel::console

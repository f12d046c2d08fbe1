#include "console/cursor_style.h"

namespace quorvadel::console {

namespace {

constexpr std::string_view kValidAnswer = "1$r";
constexpr std::string_view kCursorStyleFinal = " q";
constexpr char kHighestStyle = '6';

}  // namespace

std::optional<std::uint8_t> cursor_style_from_report(std::string_view dcs_body) {
  if (!dcs_body.starts_with(kValidAnswer) || !dcs_body.ends_with(kCursorStyleFinal)) return {};
  const std::string_view style = dcs_body.substr(
      kValidAnswer.size(), dcs_body.size() - kValidAnswer.size() - kCursorStyleFinal.size());
  if (style.size() != 1 || style[0] < '0' || style[0] > kHighestStyle) return {};
  return static_cast<std::uint8_t>(style[0] - '0');
}

}  // namespace quorvadel::console

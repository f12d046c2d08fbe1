#include "console/terminal_answers.h"

#include <algorithm>

namespace quorvadel::console {

namespace {

constexpr std::string_view kValidStyleAnswer = "P1$r";
constexpr std::string_view kCursorStyleFinal = " q";
constexpr char kHighestStyle = '6';
constexpr std::string_view kCursorColorAnswer = "]12;";
constexpr std::string_view kSynchronizedOutputAnswer = "[?2026;";
constexpr std::string_view kModeReportEnd = "$y";

constexpr bool fits_a_color(char c) { return c > ' ' && c < 0x7F && c != ';' && c != '?'; }

}  // namespace

std::optional<std::uint8_t> cursor_style_from_report(std::string_view report) {
  if (!report.starts_with(kValidStyleAnswer) || !report.ends_with(kCursorStyleFinal)) return {};
  const std::string_view style =
      report.substr(kValidStyleAnswer.size(),
                    report.size() - kValidStyleAnswer.size() - kCursorStyleFinal.size());
  if (style.size() != 1 || style[0] < '0' || style[0] > kHighestStyle) return {};
  return static_cast<std::uint8_t>(style[0] - '0');
}

std::optional<std::string> cursor_color_from_report(std::string_view report) {
  if (!report.starts_with(kCursorColorAnswer)) return {};
  const std::string_view color = report.substr(kCursorColorAnswer.size());
  if (color.empty() || color.size() > kMaxCursorColor ||
      !std::ranges::all_of(color, fits_a_color)) {
    return {};
  }
  return std::string(color);
}

std::optional<bool> synchronized_output_from_report(std::string_view report) {
  if (!report.starts_with(kSynchronizedOutputAnswer) || !report.ends_with(kModeReportEnd)) {
    return {};
  }
  const std::string_view state =
      report.substr(kSynchronizedOutputAnswer.size(),
                    report.size() - kSynchronizedOutputAnswer.size() - kModeReportEnd.size());
  if (state.size() != 1 || state[0] < '0' || state[0] > '4') return {};
  return state == "1" || state == "2";
}

}  // namespace quorvadel::console

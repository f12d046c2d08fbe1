#pragma once

#include <cstdint>

#include "base/run_time_error.h"

namespace quorvadel::app {

// Every place that calls an operation which can fail has its own fixed location, so a
// report names the statement. The ranges below never overlap.
namespace location {

inline constexpr ErrorLocation kRestartReset = statement_at(0x0100);
inline constexpr ErrorLocation kPromptLabelColor = statement_at(0x0110);
inline constexpr ErrorLocation kPromptKeyColor = statement_at(0x0111);
// The banner's colour changes, 0x0120 + their order; the preamble's closing colour after them.
constexpr ErrorLocation banner_color(std::uint16_t index) {
  return statement_at(static_cast<std::uint16_t>(0x0120 + index));
}
inline constexpr ErrorLocation kPreambleColor = statement_at(0x0130);
// The exit screen's colour changes, 0x0140 + their order.
constexpr ErrorLocation exit_screen_color(std::uint16_t index) {
  return statement_at(static_cast<std::uint16_t>(0x0140 + index));
}
// The frame's last printer operation: the target confirms the job at the normal end.
inline constexpr ErrorLocation kEndOfJob = statement_at(0x0150);
// Style menu m (0-6), option k (0-15), command c (0-15) of its sequence.
constexpr ErrorLocation style_command(unsigned menu, unsigned option, unsigned command) {
  return statement_at(static_cast<std::uint16_t>(0x1000 + menu * 0x100 + option * 0x10 + command));
}
// Sample-sheet step s, counted from 1.
constexpr ErrorLocation sheet_step(unsigned step) {
  return statement_at(static_cast<std::uint16_t>(0x2000 + step));
}

}  // namespace location

}  // namespace quorvadel::app

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "console/console.h"

namespace quorvadel::app {

// One console operation of a screen's fixed series of print statements.
struct ScreenOp {
  enum class Kind : std::uint8_t { tab, write, color, end_line };
  Kind kind;
  std::int16_t value = 0;  // the column of a tab, the colour of a colour change
  std::string_view text{};
};

constexpr ScreenOp tab(std::int16_t column) { return {ScreenOp::Kind::tab, column}; }
constexpr ScreenOp text(std::string_view s) { return {ScreenOp::Kind::write, 0, s}; }
constexpr ScreenOp color(std::int16_t c) { return {ScreenOp::Kind::color, c}; }
constexpr ScreenOp end_line() { return {ScreenOp::Kind::end_line}; }

// Carries out a script; its n-th colour change is located at location_of(n).
template <typename LocationOf>
void draw(console::Console& console, std::span<const ScreenOp> script, LocationOf location_of) {
  std::uint16_t colors = 0;
  for (const ScreenOp& op : script) {
    switch (op.kind) {
      case ScreenOp::Kind::tab:
        console.tab(op.value);
        break;
      case ScreenOp::Kind::write:
        console.write(op.text);
        break;
      case ScreenOp::Kind::color:
        console.set_color(op.value, location_of(colors++));
        break;
      case ScreenOp::Kind::end_line:
        console.end_line();
        break;
    }
  }
}

// Empty print statements: each ends the current row, or leaves a blank one.
inline void blank_lines(console::Console& console, int count) {
  for (int i = 0; i < count; ++i) console.end_line();
}

}  // namespace quorvadel::app

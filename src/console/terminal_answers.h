#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvadel::console {

// The terminal's answers to the questions the program asks at start, as the key decoder hands
// them on (from the byte after ESC on, without the terminator). Each is checked; anything else
// gives none.

// The questions, in the order they are asked: the cursor colour (OSC 12), the cursor style
// (DECRQSS for DECSCUSR) and synchronized output (DECRQM for mode 2026).
inline constexpr std::string_view kAskCursorColor = "\x1b]12;?\x1b\\";
inline constexpr std::string_view kAskCursorStyle = "\x1bP$q q\x1b\\";
inline constexpr std::string_view kAskSynchronizedOutput = "\x1b[?2026$p";

// The most of a cursor colour that is kept, to be put back at the end.
inline constexpr std::size_t kMaxCursorColor = 64;

// DCS 1 $ r Ps SP q: "P1$r2 q" is style 2. Only the styles DECSCUSR knows (0 to 6) are taken;
// "P0$r" (the terminal does not know the question) and anything else are none.
std::optional<std::uint8_t> cursor_style_from_report(std::string_view report);

// OSC 12 ; colour: "]12;rgb:ffff/0000/0000" is "rgb:ffff/0000/0000", which OSC 12 takes back
// as it is. Printable ASCII only, without ';' or '?', at most kMaxCursorColor of it.
std::optional<std::string> cursor_color_from_report(std::string_view report);

// DECRPM for mode 2026: "[?2026;1$y" (set) or "[?2026;2$y" (reset) say that the terminal
// knows synchronized output; any other state (0 unknown, 3 and 4 permanent) that it is no use.
std::optional<bool> synchronized_output_from_report(std::string_view report);

}  // namespace quorvadel::console

#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/run_time_error.h"
#include "console/break_notice.h"
#include "console/screen.h"

namespace quorvadel::console {

// Where key presses come from: the terminal, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key press (its one byte) or a break (nullopt). Throws InputClosed when the
  // keyboard input has ended.
  virtual std::optional<std::uint8_t> wait_key() = 0;
};

class InputClosed : public std::runtime_error {
 public:
  InputClosed() : std::runtime_error("end of keyboard input") {}
};

// What the key reader returns for a break: the character code of Ctrl-C.
inline constexpr std::uint8_t kBreakKey = 3;

// PC display modes that matter here.
inline constexpr std::uint8_t kColorTextMode = 3;   // what a terminal counts as at start
inline constexpr std::uint8_t kSystemTextMode = 2;  // what every screen selects (80 columns)

// The text console: a teletype-like writer over the cell model, and the key reader. Every
// character reaches the screen through put().
class Console {
 public:
  Console(Screen& screen, KeySource& keys, BreakNotice& break_notice,
          std::uint8_t mode = kColorTextMode);

  void enter_text_mode();
  void clear();
  void set_color(std::int16_t foreground, ErrorLocation where);
  void tab(std::int16_t column);
  void write(std::string_view text);
  void end_line() { put('\r'); }
  std::uint8_t read_key();

  void put(std::uint8_t byte);
  // A display mode switch: every row blank in attribute 7, colour 7, cursor home, and the
  // standard underline cursor shown.
  void set_mode(std::uint8_t mode);
  void hide_cursor();

  std::uint8_t mode() const { return mode_; }
  std::uint8_t attribute() const { return attribute_; }
  int foreground() const { return foreground_; }
  const Screen& screen() const { return screen_; }

 private:
  void line_end();
  void put_glyph(std::uint8_t glyph);
  void put_tab_stop();
  void cursor_right();
  void cursor_left();
  void fill_rows(int first, int last, Cell blank);
  void touch() { ++screen_.revision; }

  Screen& screen_;
  KeySource& keys_;
  BreakNotice& break_notice_;
  std::uint8_t mode_;
  int foreground_ = 7;
  std::uint8_t attribute_ = kDefaultAttribute;
};

}  // namespace quorvadel::console

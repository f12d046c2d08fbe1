#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvadel::test {

// A reference model of the whole menu program, kept apart from the program's own tables: given
// the keys read and the breaks raised, the printer bytes it must send and the screen it must
// wait at. Tests compare the real program with it over long random key streams.
class KeyModel {
 public:
  enum class Place : std::uint8_t { main_menu, style_menu, exit_screen, ended };

  // The start: the Reset of the restart step, then the main menu.
  KeyModel();

  // One read of the key reader with `key` next in the queue. A pending break reads as 3 and
  // leaves the key queued; returns whether `key` was taken.
  bool read(std::uint8_t key);
  // Reads every key in turn, as typed ahead.
  void type(std::string_view keys);
  // The break key: pending until the next read; a second one before it changes nothing.
  void raise_break() { break_pending_ = true; }

  bool break_pending() const { return break_pending_; }
  Place place() const { return place_; }
  int style_menu() const { return style_menu_; }  // 0-6 while at a style menu
  const std::string& printed() const { return printed_; }
  int column() const { return column_; }

  // What tells the waiting screen apart: row 8 as text, trailing blanks cut, and the prompt's
  // row (its cursor waits at column 58). Main menu and style menus only.
  std::string row8() const;
  int prompt_row() const;

 private:
  void act(std::uint8_t key);
  void at_main_menu(std::uint8_t key);
  void at_style_menu(std::uint8_t key);
  void restart();
  void print_sheet();
  void send(std::string_view sequence);
  // The printer channel's rules: the fit rule, the width rule and CR always with LF.
  void write(std::string_view item);
  void end_line();
  void put(std::uint8_t byte);

  Place place_ = Place::main_menu;
  int style_menu_ = 0;
  bool break_pending_ = false;
  std::string printed_;
  int column_ = 0;
};

}  // namespace quorvadel::test

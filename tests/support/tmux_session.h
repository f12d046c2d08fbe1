#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvadel::test {

// How long a wait for the program may take: generous, since sanitizer builds start slowly.
inline constexpr std::chrono::milliseconds kPatience{10000};

// Polls `done` with short sleeps until it holds or `patience` has passed; true if it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// A private directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// `text` as one word for /bin/sh, whatever characters it holds.
std::string shell_quote(std::string_view text);

// What an external command wrote to stdout, and its exit status (-1 if it did not exit).
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run_command(const std::vector<std::string>& argv);

// Rows and columns counted from 1, as on the PC screen.
struct Position {
  int row = 0;
  int column = 0;
  bool operator==(const Position&) const = default;
};

using Rows = std::vector<std::string>;  // one UTF-8 string per row, trailing blanks cut

// The 256-colour entries the program uses for the PC colours 0 to 15 under a 256-colour TERM.
inline constexpr std::array<int, 16> kTerminalColors{16,  19, 34, 37, 124, 127, 130, 248,
                                                     240, 63, 83, 87, 203, 207, 227, 231};
inline constexpr int kDefaultColor = -1;

struct Cell {
  std::string glyph = " ";
  int foreground = kDefaultColor;  // a 256-colour index, or kDefaultColor
  int background = kDefaultColor;
  bool operator==(const Cell&) const = default;
};

// A pane captured with its attributes (capture-pane -e), replayed into cells.
class StyledScreen {
 public:
  explicit StyledScreen(std::string_view capture);

  const Cell& at(Position where) const;
  // `text` stands from `where` on, its visible characters in PC colour `pc_color` on black.
  // Blanks carry no visible colour, so their attributes are not checked.
  ::testing::AssertionResult shows(Position where, std::string_view text, int pc_color) const;
  bool operator==(const StyledScreen&) const = default;

 private:
  std::vector<std::vector<Cell>> rows_;
};

// `text` from column `column` on, as a captured row reads it.
std::string at_column(int column, std::string_view text);

// The screens every test meets: the title banner on rows 1 to 5 of an otherwise blank screen,
// and the main menu (the banner, the ten entries, the prompt on row 21).
Rows banner_screen();
Rows main_menu_screen();
inline constexpr Position kMainMenuCursor{21, 58};
// The banner's frame in blue, title brown, credit green, version cyan.
::testing::AssertionResult shows_banner(const StyledScreen& screen);

// The program under test in a private tmux server with an 80x25 pane, run from a small sh
// wrapper that records its pid, its exit status and the tty's `stty -g` before and after.
// The pane stays open after the program ends, so its last screen and modes can be read.
class TmuxSession {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Runs the shell line `command` (quote its paths) with TERM=tmux-256color, LANG=C.UTF-8 and
  // no COLORTERM, NO_COLOR or ESCDELAY; the wrapper's files go into `dir`.
  TmuxSession(const TempDir& dir, std::string_view command);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "c", "Up", "Escape", "F1", "C-c".
  void send_keys(std::initializer_list<std::string_view> keys);
  void send_literal(std::string_view text);

  Rows screen() const;
  StyledScreen styled_screen() const;
  Position cursor() const;
  // A tmux format expanded for the pane, e.g. "#{alternate_on}".
  std::string display(std::string_view format) const;

  // Waits until the whole screen reads `expected` (kRows rows); on failure shows the last one.
  ::testing::AssertionResult wait_for_screen(const Rows& expected) const;
  bool wait_for_text(std::string_view text) const;
  bool wait_for_cursor(Position where) const;
  // The program's exit status once the wrapper has recorded it.
  std::optional<int> wait_for_exit() const;

  // The program's own pid (the wrapper execs it), for signals.
  pid_t program_pid() const;
  // `stty -g` of the pane's tty before the program started and after it ended.
  std::string terminal_settings_before() const;
  std::string terminal_settings_after() const;

  void kill_server();

 private:
  CommandResult tmux(std::vector<std::string> arguments) const;

  std::string socket_;
  std::string socket_path_;
  std::string status_file_;
  std::string pid_file_;
  std::string stty_before_file_;
  std::string stty_after_file_;
  bool running_ = false;
};

}  // namespace quorvadel::test

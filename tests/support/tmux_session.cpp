#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorvadel::test {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

void write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The file holds one number and a newline, once the wrapper has published it.
std::optional<long> read_number(const std::string& path) {
  const std::string text = read_file(path);
  if (text.empty() || text.back() != '\n') return std::nullopt;
  return std::strtol(text.c_str(), nullptr, 10);
}

Rows split_rows(std::string_view text) {
  Rows rows;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      rows.emplace_back(text.substr(start));
      break;
    }
    rows.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  rows.resize(TmuxSession::kRows);
  return rows;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xf0) return 4;
  if (lead >= 0xe0) return 3;
  if (lead >= 0xc0) return 2;
  return 1;
}

std::vector<int> sgr_parameters(std::string_view text) {
  std::vector<int> parameters;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(";:", start);
    parameters.push_back(std::atoi(std::string(text.substr(start, end - start)).c_str()));
    if (end == std::string_view::npos) return parameters;
    start = end + 1;
  }
}

// Applies one SGR sequence; only the colour attributes matter to the tests.
void apply_sgr(std::string_view text, Cell& pen) {
  const std::vector<int> p = sgr_parameters(text);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int code = p[i];
    if (code == 0) {
      pen = Cell{};
    } else if (code == 38 || code == 48) {
      int& target = code == 38 ? pen.foreground : pen.background;
      if (i + 2 < p.size() && p[i + 1] == 5) {
        target = p[i + 2];
        i += 2;
      } else if (i + 4 < p.size() && p[i + 1] == 2) {
        target = 0x1000000 | p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];  // outside 0-255
        i += 4;
      }
    } else if (code >= 30 && code <= 37) {
      pen.foreground = code - 30;
    } else if (code >= 90 && code <= 97) {
      pen.foreground = code - 90 + 8;
    } else if (code >= 40 && code <= 47) {
      pen.background = code - 40;
    } else if (code >= 100 && code <= 107) {
      pen.background = code - 100 + 8;
    } else if (code == 39) {
      pen.foreground = kDefaultColor;
    } else if (code == 49) {
      pen.background = kDefaultColor;
    }
  }
}

// A shell line that writes `value` into `path` whole: a reader never sees half of it.
std::string publish(std::string_view value, const std::string& path) {
  const std::string part = shell_quote(path + ".part");
  return "echo " + std::string(value) + " > " + part + " && mv " + part + " " + shell_quote(path);
}

std::string script(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvadel-e2e-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

CommandResult run_command(const std::vector<std::string>& argv) {
  // Close-on-exec, so the tmux server that a command may start holds no end of it.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  CommandResult result;
  if (failed == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  ::close(out[0]);
  return result;
}

StyledScreen::StyledScreen(std::string_view capture)
    : rows_(TmuxSession::kRows, std::vector<Cell>(TmuxSession::kColumns)) {
  Cell pen;  // tmux carries attributes from one row to the next
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < capture.size() && row < rows_.size();) {
    const char c = capture[i];
    if (c == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;  // parameters and intermediates run up to the final byte
      while (end < capture.size() && capture[end] >= 0x20 && capture[end] <= 0x3f) ++end;
      if (end == capture.size()) break;
      if (capture[end] == 'm') apply_sgr(capture.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else {
      const std::size_t length = utf8_length(static_cast<unsigned char>(c));
      if (column < rows_[row].size()) {
        Cell& cell = rows_[row][column++];
        cell = pen;
        cell.glyph = std::string(capture.substr(i, length));
      }
      i += length;
    }
  }
}

const Cell& StyledScreen::at(Position where) const {
  return rows_.at(static_cast<std::size_t>(where.row - 1))
      .at(static_cast<std::size_t>(where.column - 1));
}

::testing::AssertionResult StyledScreen::shows(Position where, std::string_view text,
                                               int pc_color) const {
  const int wanted = kTerminalColors.at(static_cast<std::size_t>(pc_color));
  Position at_cell = where;
  for (std::size_t i = 0; i < text.size(); ++at_cell.column) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(text[i]));
    const std::string glyph(text.substr(i, length));
    i += length;
    if (at_cell.column > TmuxSession::kColumns) {
      return ::testing::AssertionFailure() << "\"" << text << "\" runs past the row";
    }
    const Cell& cell = at(at_cell);
    if (cell.glyph != glyph) {
      return ::testing::AssertionFailure()
             << "row " << at_cell.row << " column " << at_cell.column << " holds \"" << cell.glyph
             << "\", not \"" << glyph << "\"";
    }
    if (glyph != " " && (cell.foreground != wanted || cell.background != kTerminalColors[0])) {
      return ::testing::AssertionFailure()
             << "row " << at_cell.row << " column " << at_cell.column << " \"" << glyph
             << "\" is colour " << cell.foreground << " on " << cell.background << ", not "
             << wanted << " on " << kTerminalColors[0];
    }
  }
  return ::testing::AssertionSuccess();
}

std::string at_column(int column, std::string_view text) {
  return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
}

namespace {

std::string frame_row(std::string_view left, std::string_view right) {
  std::string row(left);
  for (int i = 0; i < 29; ++i) row += "═";
  return row + std::string(right);
}

constexpr std::array<std::string_view, 10> kMainMenuEntries{
    "(A)  Condensed Writing Menu",  "(B)  Elite Writing Menu",
    "(C)  Emphasized Writing Menu", "(D)  Enlarged Wrinting Menu",
    "(E)  Italic Writing Menu",     "(F)  NLQ Writing Menu",
    "(G)  Pica Writing Menu",       "(H)  Print all printing options",
    "(I)  Reset the printer",       "(X)  Save options and exit"};

}  // namespace

Rows banner_screen() {
  Rows rows(TmuxSession::kRows);
  rows[0] = at_column(26, frame_row("╔", "╗"));
  rows[1] = at_column(26, "║  Quorvadel Printer Control  ║");
  rows[2] = at_column(26, "║        by Brindlecot        ║");
  rows[3] = at_column(26, "║         version 2.0         ║");
  rows[4] = at_column(26, frame_row("╚", "╝"));
  return rows;
}

Rows main_menu_screen() {
  Rows rows = banner_screen();
  for (std::size_t i = 0; i < kMainMenuEntries.size(); ++i) {
    rows[7 + i] = at_column(27, kMainMenuEntries[i]);
  }
  rows[20] = at_column(25, "Press the number of menu wanted:");  // its blank is cut
  return rows;
}

::testing::AssertionResult shows_banner(const StyledScreen& screen) {
  struct Span {
    Position where;
    std::string text;
    int color;
  };
  const Span spans[] = {{{1, 26}, frame_row("╔", "╗"), 1},
                        {{2, 26}, "║", 1},
                        {{2, 27}, "  Quorvadel Printer Control", 6},
                        {{2, 54}, "  ║", 1},
                        {{3, 26}, "║", 1},
                        {{3, 27}, "        by Brindlecot    ", 2},
                        {{3, 52}, "    ║", 1},
                        {{4, 26}, "║", 1},
                        {{4, 27}, "         version 2.0     ", 3},
                        {{4, 52}, "    ║", 1},
                        {{5, 26}, frame_row("╚", "╝"), 1}};
  for (const Span& span : spans) {
    if (auto shown = screen.shows(span.where, span.text, span.color); !shown) return shown;
  }
  return ::testing::AssertionSuccess();
}

TmuxSession::TmuxSession(const TempDir& dir, std::string_view command)
    : socket_(std::filesystem::path(dir.path()).filename().string()),
      status_file_(dir.file("status")),
      pid_file_(dir.file("pid")),
      stty_before_file_(dir.file("stty.before")),
      stty_after_file_(dir.file("stty.after")) {
  const std::string program_script = dir.file("program.sh");
  const std::string run_script = dir.file("run.sh");
  // The pid is written before the exec, so it is the program's.
  write_file(program_script,
             script({"unset COLORTERM NO_COLOR ESCDELAY LC_ALL LC_CTYPE", "export LANG=C.UTF-8",
                     publish("$$", pid_file_), "exec " + std::string(command)}));
  // Afterwards cat holds the pane open, so tmux still reports the terminal as the program
  // left it; it ends with the server.
  write_file(run_script, script({"stty -g > " + shell_quote(stty_before_file_),
                                 "sh " + shell_quote(program_script), "status=$?",
                                 "stty -g > " + shell_quote(stty_after_file_),
                                 publish("$status", status_file_), "exec cat > /dev/null"}));
  const std::string columns = std::to_string(kColumns);
  const std::string rows = std::to_string(kRows);
  // TERM is fixed, so the program always picks its 256-colour encoding.
  const std::vector<std::string> start{
      "start-server",  ";",       "set-option",  "-g", "status",
      "off",           ";",       "set-option",  "-g", "default-terminal",
      "tmux-256color", ";",       "new-session", "-d", "-s",
      "e2e",           "-x",      columns,       "-y", rows,
      "/bin/sh",       run_script};
  if (tmux(start).status != 0) throw std::runtime_error("tmux did not start a session");
  running_ = true;
  socket_path_ = display("#{socket_path}");
}

TmuxSession::~TmuxSession() { kill_server(); }

void TmuxSession::kill_server() {
  if (!running_) return;
  tmux({"kill-server"});
  running_ = false;
  // tmux leaves its socket behind.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

CommandResult TmuxSession::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  return run_command(arguments);
}

void TmuxSession::send_keys(std::initializer_list<std::string_view> keys) {
  std::vector<std::string> arguments{"send-keys", "-t", "e2e"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::send_literal(std::string_view text) {
  tmux({"send-keys", "-t", "e2e", "-l", "--", std::string(text)});
}

Rows TmuxSession::screen() const {
  return split_rows(tmux({"capture-pane", "-p", "-t", "e2e"}).output);
}

StyledScreen TmuxSession::styled_screen() const {
  return StyledScreen(tmux({"capture-pane", "-p", "-e", "-t", "e2e"}).output);
}

std::string TmuxSession::display(std::string_view format) const {
  std::string output = tmux({"display-message", "-p", "-t", "e2e", std::string(format)}).output;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

Position TmuxSession::cursor() const {
  const std::string xy = display("#{cursor_x},#{cursor_y}");
  const std::size_t comma = xy.find(',');
  if (comma == std::string::npos) return {};
  return {std::atoi(xy.c_str() + comma + 1) + 1, std::atoi(xy.c_str()) + 1};
}

::testing::AssertionResult TmuxSession::wait_for_screen(const Rows& expected) const {
  Rows shown;
  if (wait_until([&] {
        shown = screen();
        return shown == expected;
      })) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure() << "the screen never showed what was expected:";
  for (std::size_t row = 0; row < expected.size() || row < shown.size(); ++row) {
    const std::string want = row < expected.size() ? expected[row] : "";
    const std::string got = row < shown.size() ? shown[row] : "";
    if (want != got) {
      failure << "\n  row " << row + 1 << ": \"" << got << "\"\n    wanted \"" << want << "\"";
    }
  }
  return failure;
}

bool TmuxSession::wait_for_text(std::string_view text) const {
  return wait_until([&] {
    for (const std::string& row : screen()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

bool TmuxSession::wait_for_cursor(Position where) const {
  return wait_until([&] { return cursor() == where; });
}

std::optional<int> TmuxSession::wait_for_exit() const {
  std::optional<long> status;
  if (!wait_until([&] { return (status = read_number(status_file_)).has_value(); })) {
    return std::nullopt;
  }
  return static_cast<int>(*status);
}

pid_t TmuxSession::program_pid() const {
  std::optional<long> pid;
  // Never a pid of 0 or -1: kill() would take those as a whole process group.
  if (!wait_until([&] { return (pid = read_number(pid_file_)).has_value(); }) || *pid <= 1) {
    throw std::runtime_error("the program's pid was never recorded");
  }
  return static_cast<pid_t>(*pid);
}

std::string TmuxSession::terminal_settings_before() const { return read_file(stty_before_file_); }

std::string TmuxSession::terminal_settings_after() const { return read_file(stty_after_file_); }

}  // namespace quorvadel::test

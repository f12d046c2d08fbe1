// Measures what a user of the program feels and what it costs a slow link, beside a shell menu
// made with whiptail or dialog and beside the least the terminal needs. Every program runs on an
// 80x25 pseudo-terminal made here; its output is fed into a VT model, which says when a frame is
// complete. Prints one table.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "least_bytes.h"
#include "pty_child.h"
#include "start_trace.h"
#include "support/vt_screen.h"

namespace quorvadel::bench {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPrompt = "Press the number of menu wanted: ";
constexpr int kPromptColumn = 25;
constexpr int kMainPromptRow = 21;
constexpr int kMainLabelColumn = 27;
constexpr int kStyleLabelColumn = 28;
constexpr int kFirstLabelRow = 8;

constexpr std::array<std::string_view, 10> kMainLabels{
    "(A)  Condensed Writing Menu",  "(B)  Elite Writing Menu",
    "(C)  Emphasized Writing Menu", "(D)  Enlarged Wrinting Menu",
    "(E)  Italic Writing Menu",     "(F)  NLQ Writing Menu",
    "(G)  Pica Writing Menu",       "(H)  Print all printing options",
    "(I)  Reset the printer",       "(X)  Save options and exit"};

struct StyleMenu {
  char key;
  std::string_view name;
  int prompt_row;
};
constexpr std::array<StyleMenu, 7> kStyleMenus{{{'a', "Condensed", 17},
                                                {'b', "Elite", 21},
                                                {'c', "Emphasized", 24},
                                                {'d', "Enlarged", 22},
                                                {'e', "Italic", 22},
                                                {'f', "NLQ", 20},
                                                {'g', "Pica", 22}}};

constexpr auto kFrameLimit = 5s;
constexpr auto kQuiet = 200ms;        // no output for this long: the program has drawn it all
constexpr auto kCursesQuiet = 150ms;  // the same, between start-up runs of whiptail and dialog
constexpr auto kIdleSpan = 2s;
constexpr auto kSheetLimit = 120s;
constexpr auto kSheetSettled = 500ms;  // printer output unchanged this long: the sheet is done
constexpr int kStartRuns = 101;
constexpr int kTracedStartRuns = 31;
constexpr int kMenuRoundTrips = 112;  // 224 keys
constexpr int kEchoKeys = 200;
constexpr int kSheetPresses = 5;

struct Paths {
  std::string quorvadel, stripped, frame_writer, dynamic_floor, whiptail, dialog, strace, work;
};

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error(what);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile95(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[(values.size() * 95 + 99) / 100 - 1];
}

std::string fixed(double value, int decimals) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(decimals);
  text << value;
  return text.str();
}

long long file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// --- Screens ---------------------------------------------------------------------------------

bool prompt_waits_on(const test::VtScreen& screen, int row) {
  return screen.shows(row, kPromptColumn, kPrompt) && screen.cursor_row == row &&
         screen.cursor_column == kPromptColumn + static_cast<int>(kPrompt.size());
}

bool main_menu_shown(const test::VtScreen& screen) {
  return prompt_waits_on(screen, kMainPromptRow) &&
         screen.shows(kFirstLabelRow, kMainLabelColumn, kMainLabels.front()) &&
         screen.shows(kFirstLabelRow + 9, kMainLabelColumn, kMainLabels.back());
}

bool style_menu_shown(const test::VtScreen& screen, const StyleMenu& menu) {
  return prompt_waits_on(screen, menu.prompt_row) &&
         screen.shows(kFirstLabelRow, kStyleLabelColumn, "(A)  ") &&
         screen.shows(menu.prompt_row - 4, kStyleLabelColumn, "(X)  Exit this menu");
}

bool exit_screen_shown(const test::VtScreen& screen) {
  return screen.shows(10, 18, "Thank you.  For using Quorvadel Printer Control") &&
         screen.shows(19, 23, "            Brindlecot") && screen.cursor_row == 24 &&
         screen.cursor_column == 1;
}

// The same characters everywhere and the cursor in the same place.
bool same_text(const test::VtScreen& a, const test::VtScreen& b) {
  if (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column) return false;
  for (int row = 1; row <= a.rows(); ++row) {
    for (int column = 1; column <= a.columns(); ++column) {
      if (a.at(row, column).glyph != b.at(row, column).glyph) return false;
    }
  }
  return true;
}

std::vector<std::string> quorvadel_command(const Paths& paths, const std::string& printer) {
  return {paths.quorvadel, "--printer", printer};
}

// A ten-entry menu of the same labels, as a shell script would ask for it, each program sizing
// its box to fit (the fewest bytes they can do it in).
std::vector<std::string> curses_menu_command(const std::string& binary, bool is_dialog) {
  std::vector<std::string> argv{binary,
                                "--title",
                                "Quorvadel Printer Control",
                                is_dialog ? "--no-tags" : "--notags",
                                "--menu",
                                std::string(kPrompt),
                                "0",
                                "0",
                                "0"};
  for (const std::string_view label : kMainLabels) {
    argv.emplace_back(1, label[1]);  // the tag: the letter in "(A)"
    argv.emplace_back(label);
  }
  return argv;
}

bool curses_menu_shown(const test::VtScreen& screen) {
  return screen.contains("Save options and exit");
}

// --- The table -------------------------------------------------------------------------------

struct Row {
  std::string measure, ours, reference, whiptail, dialog, goal, verdict;
  bool heading = false;
};

class Table {
 public:
  void section(std::string title) {
    rows_.push_back({std::move(title), "", "", "", "", "", "", true});
  }
  void add(Row row) { rows_.push_back(std::move(row)); }
  void note(std::string text) { notes_.push_back(std::move(text)); }

  void print() const {
    const Row header{"measure", "quorvadel", "least/floor", "whiptail", "dialog", "goal", ""};
    print_row(header);
    std::cout << std::string(kWidth, '-') << '\n';
    for (const Row& row : rows_) {
      if (row.heading) {
        std::cout << row.measure << '\n';
      } else {
        print_row(row);
      }
    }
    for (const std::string& text : notes_) std::cout << "  " << text << '\n';
  }

 private:
  static constexpr std::array<int, 7> kColumns{40, 12, 12, 10, 10, 16, 6};
  static constexpr int kWidth = 40 + 12 + 12 + 10 + 10 + 16 + 6;

  static void print_row(const Row& row) {
    const std::array<const std::string*, 7> cells{&row.measure,  &row.ours,   &row.reference,
                                                  &row.whiptail, &row.dialog, &row.goal,
                                                  &row.verdict};
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string cell = *cells[i];
      const std::size_t width = static_cast<std::size_t>(kColumns[i]);
      if (cell.size() < width) cell.insert(i == 0 ? cell.size() : 0, width - 1 - cell.size(), ' ');
      line += cell + ' ';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << '\n';
  }

  std::vector<Row> rows_;
  std::vector<std::string> notes_;
};

std::string verdict(bool met) { return met ? "ok" : "MISSED"; }

// --- 1. Bytes --------------------------------------------------------------------------------

struct Frame {
  std::size_t bytes = 0;
  std::size_t least = 0;  // from the screen shown before (a blank one for the first)
};

const test::VtScreen& blank_screen() {
  static const test::VtScreen blank(kPtyRows, kPtyColumns);
  return blank;
}

// The least counts the cursor hidden while the frame paints, as the program must, and the
// synchronized output of a terminal that knows it.
Frame frame_after(PtyChild& child, const test::VtScreen& before, bool from_blank,
                  bool synchronized = false) {
  child.read_until_quiet(kQuiet, kFrameLimit);
  Frame frame;
  frame.bytes = child.output().size();
  frame.least =
      least_bytes({before, !from_blank, from_blank ? std::nullopt : std::optional(before.pen()),
                   true, synchronized},
                  child.screen());
  return frame;
}

Frame press(PtyChild& child, std::string_view key, const std::function<bool()>& shown,
            const std::string& what, bool synchronized = false) {
  const test::VtScreen before = child.screen();
  child.take_output();
  child.send(key);
  require(child.read_until(shown, kFrameLimit).has_value(), what + " did not appear");
  return frame_after(child, before, false, synchronized);
}

struct Screens {
  test::VtScreen main{kPtyRows, kPtyColumns};
  std::vector<test::VtScreen> styles;
  std::string first_paint;  // the bytes of the main menu's first paint
};

std::string ratio_text(std::size_t bytes, std::size_t least) {
  return least == 0 ? "-" : fixed(static_cast<double>(bytes) / static_cast<double>(least), 2) + "x";
}

Row frame_row(const std::string& measure, const Frame& frame) {
  const bool met = frame.bytes * 100 <= frame.least * 115;
  return {measure,
          std::to_string(frame.bytes),
          std::to_string(frame.least) + " " + ratio_text(frame.bytes, frame.least),
          "",
          "",
          "<= 1.15x least",
          verdict(met)};
}

std::size_t curses_menu_bytes(const std::string& binary, bool is_dialog,
                              const PtyOptions& options = {}) {
  PtyChild child(curses_menu_command(binary, is_dialog), options);
  require(
      child.read_until([&] { return curses_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      binary + " did not draw its menu");
  child.read_until_quiet(kQuiet, kFrameLimit);
  return child.output().size();
}

Row redraw_row(const std::string& measure, const Frame& frame) {
  return {measure, std::to_string(frame.bytes), "0", "", "", "<= 32", verdict(frame.bytes <= 32)};
}

// Each style menu from the main menu and back; keeps the screens for timing keys later.
void measure_style_menus(PtyChild& child, Screens& screens, Table& table) {
  const auto main_shown = [&] { return same_text(child.screen(), screens.main); };
  Frame back_total;
  for (const StyleMenu& menu : kStyleMenus) {
    const Frame frame = press(
        child, std::string(1, menu.key), [&] { return style_menu_shown(child.screen(), menu); },
        std::string(menu.name) + " menu");
    screens.styles.push_back(child.screen());
    table.add(
        frame_row("first paint, " + std::string(menu.name) + " menu (" + menu.key + ")", frame));
    if (screens.styles.size() == 1) {
      const Frame again = press(
          child, "1", [&] { return same_text(child.screen(), screens.styles[0]); },
          std::string(menu.name) + " menu");
      table.add(redraw_row("redraw after \"1\" in the " + std::string(menu.name) + " menu", again));
    }
    const Frame back = press(child, "x", main_shown, "the main menu");
    back_total.bytes += back.bytes;
    back_total.least += back.least;
  }
  table.add(
      frame_row("back to the main menu (x), mean of 7",
                {back_total.bytes / kStyleMenus.size(), back_total.least / kStyleMenus.size()}));
}

// The main menu where TERM announces only 16 colours (SGR 3x instead of 38;5;N), and where its
// description also lacks back-colour erase (blank cells written as spaces, not erased).
void add_other_terminal(const Paths& paths, const std::string& term, const std::string& measure,
                        Table& table) {
  const PtyOptions options{.term = term};
  PtyChild child(quorvadel_command(paths, paths.work + "/menus.prn"), options);
  require(
      child.read_until([&] { return main_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      "the main menu did not appear");
  Row row = frame_row(measure, frame_after(child, blank_screen(), true));
  if (term == "screen") {  // every cell written: the least, which erases, does not apply
    row.reference = row.goal = row.verdict = "";
  }
  row.whiptail = std::to_string(curses_menu_bytes(paths.whiptail, false, options));
  row.dialog = std::to_string(curses_menu_bytes(paths.dialog, true, options));
  table.add(row);
}

// The bytes of the first paint that ask the terminal for its cursor colour and whether it
// synchronizes, and that hide the cursor while the frame paints.
std::size_t added_to_first_paint(const std::string& first_paint) {
  std::size_t added = 0;
  for (const std::string_view sequence :
       {std::string_view("\x1b]12;?\x1b\\"), std::string_view("\x1b[?2026$p"),
        std::string_view("\x1b[?25l")}) {
    for (std::size_t at = first_paint.find(sequence); at != std::string::npos;
         at = first_paint.find(sequence, at + 1)) {
      added += sequence.size();
    }
  }
  return added;
}

// A terminal that answers the questions (a steady block cursor, synchronized output): the
// frame the answers bring (the cursor's underline shape), then a menu's frame, synchronized.
void add_answering_terminal(const Paths& paths, Table& table) {
  PtyChild child(quorvadel_command(paths, paths.work + "/menus.prn"));
  require(
      child.read_until([&] { return main_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      "the main menu did not appear");
  child.read_until_quiet(kQuiet, kFrameLimit);
  child.take_output();
  child.send("\x1bP1$r2 q\x1b\\\x1b]12;rgb:ffff/ffff/ffff\x1b\\\x1b[?2026;2$y");
  child.read_until_quiet(kQuiet, kFrameLimit);
  table.add({"  the answers' frame (the cursor's shape)", std::to_string(child.output().size()), "",
             "", "", "", ""});
  const StyleMenu& menu = kStyleMenus.front();
  table.add(frame_row(
      "  then the " + std::string(menu.name) + " menu, synchronized",
      press(
          child, std::string(1, menu.key), [&] { return style_menu_shown(child.screen(), menu); },
          std::string(menu.name) + " menu", true)));
}

Screens measure_bytes(const Paths& paths, Table& table) {
  table.section("1. Bytes sent to the terminal (least: from the screen shown before)");
  Screens screens;
  PtyChild child(quorvadel_command(paths, paths.work + "/menus.prn"));
  require(
      child.read_until([&] { return main_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      "the main menu did not appear");
  const Frame first = frame_after(child, blank_screen(), true);
  screens.main = child.screen();
  screens.first_paint = child.output();
  const std::size_t whiptail = curses_menu_bytes(paths.whiptail, false);
  const bool under_third = first.bytes * 3 < whiptail;
  Row row = frame_row("first paint, main menu", first);
  row.whiptail = std::to_string(whiptail);
  row.dialog = std::to_string(curses_menu_bytes(paths.dialog, true));
  table.add(row);
  table.add({"  the same against whiptail", std::to_string(first.bytes), "",
             std::to_string(whiptail), "", "< whiptail/3", verdict(under_third)});
  table.add({"  of it: questions (OSC 12, DECRQM), cursor hidden",
             std::to_string(added_to_first_paint(screens.first_paint)), "", "", "", "", ""});
  add_other_terminal(paths, "xterm", "  the same with TERM=xterm (16 colours)", table);
  add_other_terminal(paths, "screen", "  TERM=screen (16 colours, no bce)", table);
  add_answering_terminal(paths, table);

  const Frame redraw = press(
      child, "1", [&] { return same_text(child.screen(), screens.main); }, "the main menu");
  table.add(redraw_row("redraw after \"1\" (changes nothing)", redraw));
  measure_style_menus(child, screens, table);

  const Frame exit = press(
      child, "X", [&] { return exit_screen_shown(child.screen()); }, "the exit screen");
  table.add(frame_row("first paint, exit screen (X)", exit));
  child.take_output();
  child.send(" ");
  child.read_until_quiet(kQuiet, kFrameLimit);
  table.add({"the end (a key at the exit screen)", std::to_string(child.output().size()), "", "",
             "", "", ""});
  return screens;
}

// --- 2. Start-up -----------------------------------------------------------------------------

struct TimedStart {
  pid_t pid = -1;
  Clock::time_point started, painted;
};

TimedStart start_until(const std::vector<std::string>& argv,
                       const std::function<bool(const test::VtScreen&)>& done) {
  PtyChild child(argv);
  const auto painted = child.read_until([&] { return done(child.screen()); }, kFrameLimit);
  require(painted.has_value(), argv[0] + " did not paint its first screen");
  return {child.pid(), child.started(), *painted};
}

double startup_until(const std::vector<std::string>& argv,
                     const std::function<bool(const test::VtScreen&)>& done) {
  const TimedStart start = start_until(argv, done);
  return ms(start.painted - start.started);
}

double startup_curses(const std::string& binary, bool is_dialog) {
  PtyChild child(curses_menu_command(binary, is_dialog));
  require(
      child.read_until([&] { return curses_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      binary + " did not draw its menu");
  child.read_until_quiet(kCursesQuiet, kFrameLimit);
  return ms(child.last_byte() - child.started());
}

// The medians of a start's parts, from traced starts (the tracing slows them a little).
struct StartParts {
  std::vector<double> to_exec, to_main, to_write, paint;
};

void add_parts(StartParts& parts, const TimedStart& start,
               const std::map<pid_t, StartTrace::Points>& points) {
  const auto found = points.find(start.pid);
  if (found == points.end()) return;
  const StartTrace::Points& at = found->second;
  parts.to_exec.push_back(ms(at.exec - start.started));
  parts.to_main.push_back(ms(at.main - at.exec));
  parts.to_write.push_back(ms(at.first_write - at.main));
  parts.paint.push_back(ms(start.painted - at.first_write));
}

void add_split(const Paths& paths, const std::string& frame_file, Table& table) {
  StartTrace trace({paths.quorvadel, paths.dynamic_floor});
  if (!trace.available()) {
    table.add({"  where the time goes", "n/a", "", "", "", "", ""});
    table.note("start-up split: " + trace.problem());
    return;
  }
  std::vector<TimedStart> ours, floor;
  for (int run = 0; run < kTracedStartRuns; ++run) {
    const auto start_ours = [&] {
      ours.push_back(
          start_until(quorvadel_command(paths, paths.work + "/startup.prn"), main_menu_shown));
    };
    const auto start_floor = [&] {
      floor.push_back(start_until({paths.dynamic_floor, frame_file}, main_menu_shown));
    };
    if (run % 2 == 0) {
      start_ours();
      start_floor();
    } else {
      start_floor();
      start_ours();
    }
  }
  const auto points = trace.collect();
  StartParts our_parts, floor_parts;
  for (const TimedStart& start : ours) add_parts(our_parts, start, points);
  for (const TimedStart& start : floor) add_parts(floor_parts, start, points);
  if (our_parts.to_exec.empty() || floor_parts.to_exec.empty()) {
    table.add({"  where the time goes", "n/a", "", "", "", "", ""});
    table.note("start-up split: the trace held none of the starts");
    return;
  }
  const auto row = [&](const std::string& name, const std::vector<double>& a,
                       const std::vector<double>& b) {
    table.add({"    " + name, fixed(median(a), 3), fixed(median(b), 3), "", "", "", ""});
  };
  table.add(
      {"  where it goes, median of " + std::to_string(our_parts.to_exec.size()) + " traced starts",
       "", "", "", "", "", ""});
  row("fork, exec until the binary is loaded", our_parts.to_exec, floor_parts.to_exec);
  row("exec to main (loader, libc, init)", our_parts.to_main, floor_parts.to_main);
  row("main to the first write", our_parts.to_write, floor_parts.to_write);
  row("the paint: first write to complete frame", our_parts.paint, floor_parts.paint);
}

void measure_startup(const Paths& paths, const Screens& screens, Table& table) {
  table.section("2. Start-up: exec to the complete first paint, median of " +
                std::to_string(kStartRuns) + " runs, ms");
  const std::string frame_file = paths.work + "/first_paint.bin";
  std::ofstream(frame_file, std::ios::binary) << screens.first_paint;
  std::vector<double> ours, floor, static_floor, cat, whiptail, dialog;
  const std::array<std::function<void()>, 6> starts{
      [&] {
        ours.push_back(
            startup_until(quorvadel_command(paths, paths.work + "/startup.prn"), main_menu_shown));
      },
      [&] {
        floor.push_back(startup_until({paths.dynamic_floor, frame_file}, main_menu_shown));
      },
      [&] {
        static_floor.push_back(startup_until({paths.frame_writer, frame_file}, main_menu_shown));
      },
      [&] {
        cat.push_back(startup_until({"/bin/cat", frame_file}, main_menu_shown));
      },
      [&] { whiptail.push_back(startup_curses(paths.whiptail, false)); },
      [&] { dialog.push_back(startup_curses(paths.dialog, true)); }};
  // Interleaved, so background load hits all alike, and each round begins with the next one,
  // so that none always follows the same program (dialog leaves the caches cold, a program
  // that ran just before leaves libc warm).
  for (int run = 0; run < kStartRuns; ++run) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      starts[(static_cast<std::size_t>(run) + i) % starts.size()]();
    }
  }
  const double q = median(ours), f = median(floor), w = median(whiptail), d = median(dialog);
  table.add({"start-up", fixed(q, 3), fixed(f, 3), fixed(w, 3), fixed(d, 3), "", ""});
  table.add({"  ratio to the dynamic floor", fixed(q / f, 3), "1", fixed(w / f, 3), fixed(d / f, 3),
             "<= 1.15", verdict(q <= f * 1.15)});
  table.add({"  ratio to theirs (floor: the floor's)", "", fixed(f / w, 3), fixed(q / w, 3),
             fixed(q / d, 3), "<= 0.30 whiptail", verdict(q <= w * 0.30)});
  table.add({"  above the dynamic floor", fixed(q - f, 3), "0", fixed(w - f, 3), fixed(d - f, 3),
             "", ""});
  add_split(paths, frame_file, table);
  table.add({"  a static floor (no loader)", "", fixed(median(static_floor), 3), "", "", "", ""});
  table.add({"  the same bytes written by /bin/cat", "", fixed(median(cat), 3), "", "", "", ""});
  table.note("start-up floor: a C program, linked dynamically against libc alone and built with");
  table.note("the program's flags, that reads the main menu's first-paint bytes from a file and");
  table.note("writes them in one write");
}

// --- 3. Key to screen, 4. Idle ---------------------------------------------------------------

struct KeyTimes {
  std::vector<double> to_menu, to_main;
};

KeyTimes time_keys(PtyChild& child, const Screens& screens) {
  KeyTimes times;
  for (int trip = 0; trip < kMenuRoundTrips; ++trip) {
    const std::size_t m = static_cast<std::size_t>(trip) % kStyleMenus.size();
    const auto menu_sent = child.send(std::string(1, kStyleMenus[m].key));
    const auto menu_done =
        child.read_until([&] { return same_text(child.screen(), screens.styles[m]); }, kFrameLimit);
    require(menu_done.has_value(), "a style menu did not appear");
    times.to_menu.push_back(ms(*menu_done - menu_sent) * 1000);
    const auto main_sent = child.send("x");
    const auto main_done =
        child.read_until([&] { return same_text(child.screen(), screens.main); }, kFrameLimit);
    require(main_done.has_value(), "the main menu did not come back");
    times.to_main.push_back(ms(*main_done - main_sent) * 1000);
  }
  return times;
}

std::vector<double> time_echo() {
  PtyChild child({"/bin/cat"}, {.raw = true});
  std::vector<double> times;
  for (int key = 0; key < kEchoKeys; ++key) {
    const std::size_t seen = child.output().size();
    const auto sent = child.send("a");
    const auto echoed = child.read_until([&] { return child.output().size() > seen; }, kFrameLimit);
    require(echoed.has_value(), "cat did not echo");
    times.push_back(ms(*echoed - sent) * 1000);
  }
  return times;
}

struct Idle {
  double cpu_ms = 0;
  std::uint64_t wakeups = 0;
  std::size_t bytes = 0;
  bool blocked = false;
};

Idle measure_idle(PtyChild& child) {
  child.read_until_quiet(kQuiet, kFrameLimit);
  child.take_output();
  Idle idle;
  idle.blocked = waiting_without_limit(child.pid());
  const CpuUse before = cpu_use(child.pid());
  std::this_thread::sleep_for(kIdleSpan);
  const CpuUse after = cpu_use(child.pid());
  child.read_pending();
  idle.cpu_ms = static_cast<double>(after.nanoseconds - before.nanoseconds) / 1e6;
  idle.wakeups = after.wakeups - before.wakeups;
  idle.bytes = child.output().size();
  return idle;
}

Idle curses_idle(const std::string& binary, bool is_dialog, long& peak_kb) {
  PtyChild child(curses_menu_command(binary, is_dialog));
  require(
      child.read_until([&] { return curses_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      binary + " did not draw its menu");
  const Idle idle = measure_idle(child);
  peak_kb = peak_resident_kb(child.pid());
  return idle;
}

struct Peaks {
  long ours = 0, whiptail = 0, dialog = 0;
};

void add_key_rows(const KeyTimes& times, const std::vector<double>& echo, Table& table) {
  std::vector<double> all = times.to_menu;
  all.insert(all.end(), times.to_main.begin(), times.to_main.end());
  table.section("3. Key to screen: key written to the complete next frame, " +
                std::to_string(all.size()) + " keys, microseconds");
  const double m = median(all);
  table.add({"median", fixed(m, 1), fixed(median(echo), 1), "", "", "< 1000", verdict(m < 1000)});
  table.add({"95th percentile", fixed(percentile95(all), 1), fixed(percentile95(echo), 1), "", "",
             "", ""});
  table.add(
      {"  main menu to a style menu, median", fixed(median(times.to_menu), 1), "", "", "", "", ""});
  table.add({"  style menu to the main menu, median", fixed(median(times.to_main), 1), "", "", "",
             "", ""});
  table.note("key floor: a key echoed by cat on a raw pseudo-terminal (the pty's own round trip)");
}

void add_idle_rows(const Idle& ours, const Idle& whiptail, const Idle& dialog, Table& table) {
  table.section("4. Idle at the main menu for 2 s");
  table.add({"CPU time, ms", fixed(ours.cpu_ms, 3), "0", fixed(whiptail.cpu_ms, 3),
             fixed(dialog.cpu_ms, 3), "< 1", verdict(ours.cpu_ms < 1)});
  table.add({"wake-ups (times scheduled)", std::to_string(ours.wakeups), "0",
             std::to_string(whiptail.wakeups), std::to_string(dialog.wakeups), "", ""});
  table.add({"bytes sent meanwhile", std::to_string(ours.bytes), "0",
             std::to_string(whiptail.bytes), std::to_string(dialog.bytes), "", ""});
  table.add({"blocked in poll() without a time limit", ours.blocked ? "yes" : "no", "", "", "",
             "yes", verdict(ours.blocked)});
}

void measure_keys_and_idle(const Paths& paths, const Screens& screens, Table& table, Peaks& peaks) {
  PtyChild child(quorvadel_command(paths, paths.work + "/keys.prn"));
  require(
      child.read_until([&] { return main_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      "the main menu did not appear");
  const KeyTimes times = time_keys(child, screens);
  add_key_rows(times, time_echo(), table);
  const Idle ours = measure_idle(child);
  peaks.ours = std::max(peaks.ours, peak_resident_kb(child.pid()));
  const Idle whiptail = curses_idle(paths.whiptail, false, peaks.whiptail);
  const Idle dialog = curses_idle(paths.dialog, true, peaks.dialog);
  add_idle_rows(ours, whiptail, dialog, table);
}

// --- 5. Printer ------------------------------------------------------------------------------

struct SyscallCount {
  std::uint64_t total = 0, writes = 0;
};

struct PrinterRun {
  long long bytes = 0;  // printer bytes per "h", the Reset that follows the sheet included
  double wall_ms = 0;
  std::optional<SyscallCount> calls;
};

// Waits until the program has printed `expected` more bytes into `watched` and waits for a key.
bool sheet_done(PtyChild& child, const std::string& watched, long long expected,
                Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    child.read_pending();
    if (file_size(watched) >= expected && waiting_without_limit(child.pid())) return true;
    std::this_thread::sleep_for(20us);
  }
  return false;
}

// The first sheet: how many bytes it has, found by waiting until the output settles.
std::optional<long long> calibrate_sheet(PtyChild& child, const std::string& watched) {
  child.read_until_quiet(kQuiet, kFrameLimit);  // the start's Reset has passed through a FIFO
  const long long before = file_size(watched);
  child.send("h");
  const auto deadline = Clock::now() + kSheetLimit;
  long long size = before;
  auto changed = Clock::now();
  while (Clock::now() < deadline) {
    child.read_pending();
    const long long now_size = file_size(watched);
    if (now_size != size) {
      size = now_size;
      changed = Clock::now();
    }
    const bool settled = Clock::now() - changed > kSheetSettled;
    if (settled && size == before) return std::nullopt;  // "h" prints nothing in this build
    if (settled && waiting_without_limit(child.pid())) return size - before;
    std::this_thread::sleep_for(1ms);
  }
  throw std::runtime_error("the sample sheet did not finish");
}

SyscallCount parse_strace_summary(const std::string& path) {
  std::ifstream file(path);
  SyscallCount count;
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.size() < 5 || words.back() == "total" || !std::isdigit(words[0][0])) continue;
    const std::uint64_t calls = std::stoull(words[3]);
    count.total += calls;
    if (words.back() == "write") count.writes += calls;
  }
  return count;
}

// One "h" under `strace -c`, attached to the running program.
SyscallCount traced_sheet(PtyChild& child, const Paths& paths, const std::string& watched,
                          long long bytes) {
  const std::string summary = paths.work + "/strace.txt";
  int messages[2];
  require(pipe(messages) == 0, "pipe failed");
  const pid_t tracer = fork();
  if (tracer == 0) {
    dup2(messages[1], STDERR_FILENO);
    close(messages[0]);
    const std::string pid = std::to_string(child.pid());
    execl(paths.strace.c_str(), "strace", "-f", "-c", "-o", summary.c_str(), "-p", pid.c_str(),
          nullptr);
    _exit(127);
  }
  close(messages[1]);
  std::string said;
  char buffer[256];
  while (said.find("attached") == std::string::npos) {
    const ssize_t n = read(messages[0], buffer, sizeof buffer);
    require(n > 0, "strace did not attach: " + said);
    said.append(buffer, static_cast<std::size_t>(n));
  }
  const long long expected = file_size(watched) + bytes;
  child.send("h");
  const bool done = sheet_done(child, watched, expected, kSheetLimit);
  kill(tracer, SIGINT);
  waitpid(tracer, nullptr, 0);
  close(messages[0]);
  require(done, "the traced sample sheet did not finish");
  return parse_strace_summary(summary);
}

std::optional<PrinterRun> measure_sheet(const Paths& paths, const std::string& target,
                                        const std::string& watched, Peaks& peaks) {
  PtyChild child(quorvadel_command(paths, target));
  require(
      child.read_until([&] { return main_menu_shown(child.screen()); }, kFrameLimit).has_value(),
      "the main menu did not appear");
  const auto bytes = calibrate_sheet(child, watched);
  if (!bytes) return std::nullopt;
  PrinterRun run;
  run.bytes = *bytes;
  std::vector<double> walls;
  for (int press = 0; press < kSheetPresses; ++press) {
    const long long expected = file_size(watched) + run.bytes;
    const auto sent = child.send("h");
    require(sheet_done(child, watched, expected, kSheetLimit), "the sample sheet did not finish");
    walls.push_back(ms(Clock::now() - sent));
  }
  run.wall_ms = median(walls);
  peaks.ours = std::max(peaks.ours, peak_resident_kb(child.pid()));
  if (!paths.strace.empty()) run.calls = traced_sheet(child, paths, watched, run.bytes);
  return run;
}

// A FIFO with cat draining it into a file, for as long as this object lives.
class DrainedFifo {
 public:
  DrainedFifo(const std::string& fifo, const std::string& drained) {
    unlink(fifo.c_str());
    unlink(drained.c_str());
    require(mkfifo(fifo.c_str(), 0600) == 0, "mkfifo failed");
    cat_ = fork();
    if (cat_ == 0) {
      const int out = open(drained.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      execl("/bin/cat", "cat", fifo.c_str(), nullptr);
      _exit(127);
    }
    // cat counts as the FIFO's reader once it waits in open(); give it that moment.
    std::this_thread::sleep_for(50ms);
  }
  ~DrainedFifo() {
    kill(cat_, SIGTERM);
    waitpid(cat_, nullptr, 0);
  }
  DrainedFifo(const DrainedFifo&) = delete;
  DrainedFifo& operator=(const DrainedFifo&) = delete;

 private:
  pid_t cat_ = -1;
};

void add_sheet(Table& table, const std::string& target, const std::optional<PrinterRun>& run) {
  if (!run) {
    table.add({"sample sheet to " + target, "no sheet", "", "", "", "", ""});
    return;
  }
  const auto per_byte = [&](std::uint64_t calls) {
    return fixed(static_cast<double>(calls) / static_cast<double>(run->bytes), 3);
  };
  table.add(
      {"sample sheet to " + target + ", bytes", std::to_string(run->bytes), "", "", "", "", ""});
  table.add({"  wall time, ms (median of " + std::to_string(kSheetPresses) + ")",
             fixed(run->wall_ms, 2), "", "", "", "", ""});
  if (run->calls) {
    table.add({"  system calls per printer byte", per_byte(run->calls->total), "", "", "", "", ""});
    table.add(
        {"  write() calls per printer byte", per_byte(run->calls->writes), "", "", "", "", ""});
  }
}

void measure_printer(const Paths& paths, Table& table, Peaks& peaks) {
  table.section("5. Printer: \"h\" prints the sample sheet, then the Reset");
  const std::string file = paths.work + "/sheet.prn";
  unlink(file.c_str());
  add_sheet(table, "a file", measure_sheet(paths, file, file, peaks));
  const std::string fifo = paths.work + "/printer.fifo";
  const std::string drained = paths.work + "/drained.prn";
  const DrainedFifo drain(fifo, drained);
  add_sheet(table, "a FIFO (cat)", measure_sheet(paths, fifo, drained, peaks));
  if (paths.strace.empty()) table.note("strace not found: no system call counts");
}

// --- 6. Memory and size ----------------------------------------------------------------------

// The libraries a binary loads beyond the C library itself (libc, libm, the loader).
std::vector<std::string> own_libraries(const std::string& binary) {
  std::vector<std::string> libraries;
  FILE* ldd = popen(("ldd " + binary + " 2>/dev/null").c_str(), "r");
  if (ldd == nullptr) return libraries;
  char line[512];
  while (std::fgets(line, sizeof line, ldd) != nullptr) {
    std::istringstream fields(line);
    std::string name, arrow, path;
    fields >> name >> arrow >> path;
    if (arrow != "=>" || path.empty() || path[0] != '/') continue;
    if (name.rfind("libc.so", 0) == 0 || name.rfind("libm.so", 0) == 0) continue;
    libraries.push_back(path);
  }
  pclose(ldd);
  return libraries;
}

std::string kilobytes(long long bytes) { return fixed(static_cast<double>(bytes) / 1024.0, 1); }

long long with_libraries(const std::string& binary) {
  long long total = file_size(binary);
  for (const std::string& library : own_libraries(binary)) total += file_size(library);
  return total;
}

void measure_memory(const Paths& paths, const Peaks& peaks, Table& table) {
  table.section("6. Memory and size, KiB");
  table.add({"peak resident memory (VmHWM)", std::to_string(peaks.ours), "",
             std::to_string(peaks.whiptail), std::to_string(peaks.dialog), "< whiptail",
             verdict(peaks.ours < peaks.whiptail)});
  table.add({"stripped binary", kilobytes(file_size(paths.stripped)), "",
             kilobytes(file_size(paths.whiptail)), kilobytes(file_size(paths.dialog)), "", ""});
  table.add({"  with the libraries it loads",
             kilobytes(with_libraries(paths.quorvadel) - file_size(paths.quorvadel) +
                       file_size(paths.stripped)),
             "", kilobytes(with_libraries(paths.whiptail)), kilobytes(with_libraries(paths.dialog)),
             "", ""});
  table.note("libraries: all but libc, libm and the loader (quorvadel: libstdc++, libgcc_s;");
  table.note("whiptail: libnewt, libslang, libpopt; dialog: libncursesw, libtinfo)");
}

Paths parse_arguments(int argc, char** argv) {
  Paths paths;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    std::string* slot = name == "--quorvadel"       ? &paths.quorvadel
                        : name == "--stripped"      ? &paths.stripped
                        : name == "--frame-writer"  ? &paths.frame_writer
                        : name == "--dynamic-floor" ? &paths.dynamic_floor
                        : name == "--whiptail"      ? &paths.whiptail
                        : name == "--dialog"        ? &paths.dialog
                        : name == "--strace"        ? &paths.strace
                        : name == "--work"          ? &paths.work
                                                    : nullptr;
    require(slot != nullptr, "unknown option " + std::string(name));
    *slot = argv[i + 1];
  }
  require(!paths.quorvadel.empty() && !paths.frame_writer.empty() && !paths.dynamic_floor.empty() &&
              !paths.whiptail.empty() && !paths.dialog.empty() && !paths.work.empty(),
          "usage: pty_bench --quorvadel BIN --frame-writer BIN --dynamic-floor BIN "
          "--whiptail BIN --dialog BIN --work DIR [--stripped BIN] [--strace BIN]");
  if (paths.stripped.empty()) paths.stripped = paths.quorvadel;
  return paths;
}

}  // namespace

int run(int argc, char** argv) {
  const Paths paths = parse_arguments(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  Table table;
  Peaks peaks;
  const Screens screens = measure_bytes(paths, table);
  measure_startup(paths, screens, table);
  measure_keys_and_idle(paths, screens, table, peaks);
  measure_printer(paths, table, peaks);
  measure_memory(paths, peaks, table);
  std::cout << "80x25 pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8, "
            << std::thread::hardware_concurrency() << " CPUs\n\n";
  table.print();
  return 0;
}

}  // namespace quorvadel::bench

int main(int argc, char** argv) {
  try {
    return quorvadel::bench::run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "pty_bench: " << e.what() << '\n';
    return 1;
  }
}

// What the terminal layer sends of its own, on a pseudo-terminal's raw output: the questions
// at start, the cursor light grey while the program runs and the colour and style the terminal
// reported put back on every way out, hidden-cursor and synchronized frames, the whole screen
// after Ctrl-L, blank cells without back-colour erase, and no progress line for a fast target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "printer/commands.h"
#include "soak/pty_program.h"
#include "support/printer_standins.h"
#include "support/terminfo_entry.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kGreyCursor = "\x1b]12;rgb:aa/aa/aa\x1b\\";
constexpr std::string_view kAskCursorColor = "\x1b]12;?\x1b\\";
constexpr std::string_view kAskCursorStyle = "\x1bP$q q\x1b\\";
constexpr std::string_view kAskSynchronizedOutput = "\x1b[?2026$p";
constexpr std::string_view kFirstFrame = "\x1b[2J";
const std::string kReset(printer::command::kReset.bytes());

bool waits_at_main_menu(const VtScreen& screen) {
  return screen.cursor_row == kMainMenuCursor.row &&
         screen.cursor_column == kMainMenuCursor.column &&
         screen.row_text(8) == main_menu_screen()[7];
}

bool has_any_cursor_style(const std::string& output) {
  return std::regex_search(output, std::regex("\x1b\\[[0-9]* q"));
}

// The colour is asked before the grey is set, so the answer is the terminal's own.
TEST(CursorTest, TheFirstOutputAsksItsQuestionsOnceAndMakesTheCursorGrey) {
  const TempDir dir;
  PtyProgram program({program_path(), "--printer", dir.file("printer.prn")});
  ASSERT_TRUE(program.settle(waits_at_main_menu));
  const std::string output = program.output();
  const std::size_t first_frame = output.find(kFirstFrame);
  ASSERT_NE(first_frame, std::string::npos);
  EXPECT_LT(output.find(kAskCursorColor), output.find(kGreyCursor));
  EXPECT_LT(output.find(kGreyCursor), first_frame);
  for (const std::string_view question :
       {kAskCursorColor, kAskCursorStyle, kAskSynchronizedOutput}) {
    EXPECT_LT(output.find(question), first_frame) << testing::PrintToString(question);
    EXPECT_EQ(output.find(question, first_frame), std::string::npos) << "asked once";
  }
  EXPECT_FALSE(has_any_cursor_style(output)) << "no shape before the terminal told its own";
  program.type("x ");
  EXPECT_EQ(program.wait_exit(), 0);
}

struct Answer {
  std::string_view name;
  std::string_view bytes;    // what the terminal answers, typed among the keys
  std::optional<int> style;  // the style the way out puts back; none: no shape ever sent
  std::string_view color;    // the colour put back; empty: the terminal's own (OSC 112)
};

constexpr Answer kAnswers[] = {
    {"SteadyBlockRedCursor", "\x1bP1$r2 q\x1b\\\x1b]12;rgb:ffff/0000/0000\x1b\\", 2,
     "rgb:ffff/0000/0000"},
    {"RedCursor", "\x1b]12;rgb:ffff/0000/0000\a", {}, "rgb:ffff/0000/0000"},
    {"SteadyBlock", "\x1bP1$r2 q\x1b\\", 2, ""},
    {"NoAnswer", "", {}, ""},
    {"NotKnown", "\x1bP0$r\x1b\\", {}, ""},
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.name; }

// The colour (OSC 12 or OSC 112), then the style (DECSCUSR) where the terminal told it.
std::string cursor_given_back(const Answer& answer) {
  std::string bytes = answer.color.empty() ? std::string("\x1b]112\x1b\\")
                                           : "\x1b]12;" + std::string(answer.color) + "\x1b\\";
  if (answer.style) bytes += "\x1b[" + std::to_string(*answer.style) + " q";
  return bytes;
}

enum class Way { normal_end, error_end, sigterm, sigtstp, sigsegv };

struct WayOut {
  std::string_view name;
  Way way;
};

constexpr WayOut kWaysOut[] = {
    {"NormalEnd", Way::normal_end}, {"ErrorEnd", Way::error_end}, {"Sigterm", Way::sigterm},
    {"Sigtstp", Way::sigtstp},      {"Sigsegv", Way::sigsegv},
};

void PrintTo(const WayOut& way_out, std::ostream* out) { *out << way_out.name; }

class WayOutTest : public ::testing::TestWithParam<std::tuple<Answer, WayOut>> {
 protected:
  static void SetUpTestSuite() {  // no core file from SIGSEGV
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
};

// The answers come before a key that leaves the main menu, so they have been read once that
// menu has gone; they reach neither the printer nor the menus as keys. Where the terminal told
// its style, the cursor takes the PC's underline shape (as before); where it did not, no shape
// is ever sent.
TEST_P(WayOutTest, PutsBackTheCursorTheTerminalReported) {
  // Named, not a structured binding: clang 14 lets no lambda capture one.
  const Answer& answer = std::get<0>(GetParam());
  const WayOut& way_out = std::get<1>(GetParam());
  const TempDir dir;
  const std::string fifo = dir.file("printer.fifo");
  make_fifo(fifo);
  FifoReader printer(fifo);
  PtyProgram program({program_path(), "--printer", fifo});
  ASSERT_TRUE(program.settle(waits_at_main_menu));
  program.type(std::string(answer.bytes) + "c");
  ASSERT_TRUE(program.settle([](const VtScreen& screen) { return !waits_at_main_menu(screen); }));
  program.type("x");
  ASSERT_TRUE(program.settle(waits_at_main_menu));

  const std::size_t before = program.output_bytes();
  const std::string given_back = cursor_given_back(answer);
  switch (way_out.way) {
    case Way::normal_end:
      program.type("x ");
      EXPECT_EQ(program.wait_exit(), 0);
      break;
    case Way::error_end:
      printer.close();
      program.type("i");
      EXPECT_EQ(program.wait_exit(), 25);
      break;
    case Way::sigterm:
      ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
      EXPECT_EQ(program.wait_exit(), 128 + SIGTERM);
      break;
    case Way::sigtstp: {
      // Without job control the stop comes straight back, as after a continue: the cursor
      // is grey again and the cursor is put back once more at the end.
      ASSERT_EQ(::kill(program.pid(), SIGTSTP), 0);
      ASSERT_TRUE(wait_until(
          [&] { return program.output(before).find(kGreyCursor) != std::string::npos; }));
      const std::string stop = program.output(before);
      EXPECT_LT(stop.find(given_back), stop.find(kGreyCursor));
      program.type("x ");
      EXPECT_EQ(program.wait_exit(), 0);
      break;
    }
    case Way::sigsegv: {
      ASSERT_EQ(::kill(program.pid(), SIGSEGV), 0);
      const auto status = program.wait_status();
      EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV);
      break;
    }
  }
  // The terminal may still be reading what the program wrote last.
  EXPECT_TRUE(program.settle([&](const VtScreen& screen) {
    return !screen.alternate_screen && screen.cursor_shape == answer.style.value_or(0) &&
           screen.cursor_color == answer.color;
  }));
  const std::string after = program.output(before);
  EXPECT_NE(after.rfind(given_back), std::string::npos) << testing::PrintToString(after);
  if (answer.style) {
    EXPECT_NE(program.output().find("\x1b[3 q"), std::string::npos) << "the PC's underline";
  } else {
    EXPECT_FALSE(has_any_cursor_style(program.output()));
  }
  if (way_out.way != Way::error_end) {
    EXPECT_EQ(printer.wait_for_bytes(kReset.size() + 1, 2s), kReset);
  }
}

INSTANTIATE_TEST_SUITE_P(Cursor, WayOutTest,
                         ::testing::Combine(::testing::ValuesIn(kAnswers),
                                            ::testing::ValuesIn(kWaysOut)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::string(std::get<1>(info.param).name);
                         });

std::vector<VtCell> cells_of(const VtScreen& screen) {
  std::vector<VtCell> cells;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int column = 1; column <= screen.columns(); ++column) {
      cells.push_back(screen.at(row, column));
    }
  }
  return cells;
}

// /proc/PID/status: how often the process has gone to sleep by itself.
long sleeps_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
  }
  return -1;
}

// /proc/PID/syscall: "7 fds nfds timeout ..." while in poll(); -1 is a wait for a key.
bool waits_for_a_key(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, timeout;
  file >> number >> fds >> count >> timeout;
  return number == "7" && timeout == "0xffffffff";
}

// Types `keys` and waits until the program has woken for them and waits for the next key.
bool type_and_wait_for_the_next_key(PtyProgram& program, std::string_view keys) {
  const long before = sleeps_of(program.pid());
  program.type(keys);
  return wait_until(
      [&] { return sleeps_of(program.pid()) > before && waits_for_a_key(program.pid()); });
}

// What another writer put on the terminal (a wall message, a background job's output) stays
// through a redraw key, which sends only what changed (nothing); Ctrl-L paints over all of it.
TEST(RepaintTest, CtrlLPaintsOverWhatElseWroteOnTheTerminal) {
  const TempDir dir;
  PtyProgram program({program_path(), "--printer", dir.file("printer.prn")});
  ASSERT_TRUE(program.settle(waits_at_main_menu));
  std::vector<VtCell> painted;
  program.inspect([&](VtScreen& screen) {
    painted = cells_of(screen);
    screen.feed(
        "\x1b[0m\x1b[3;1HBroadcast message from root\x1b[7m\x1b[12;20Hjob 1 done\x1b[2;70H");
  });

  const std::size_t before = program.output_bytes();
  ASSERT_TRUE(type_and_wait_for_the_next_key(program, "1"));
  EXPECT_EQ(program.output_bytes(), before);
  program.inspect([&](VtScreen& screen) { EXPECT_NE(cells_of(screen), painted); });

  program.type("\x0c");
  EXPECT_TRUE(program.settle([&](const VtScreen& screen) {
    return cells_of(screen) == painted && waits_at_main_menu(screen);
  }));
  program.type("x ");
  EXPECT_EQ(program.wait_exit(), 0);
}

// The bytes up to the main menu, on a terminal that TERMINFO describes as xterm-256color with
// or without back-colour erase, or by the system's own description.
std::string first_paint(std::optional<bool> bce) {
  const TempDir dir;
  std::vector<std::string> environment;
  if (bce) {
    ::mkdir(dir.file("x").c_str(), 0700);
    std::ofstream(dir.file("x/xterm-256color"), std::ios::binary)
        << terminfo_entry(kTerminfoLegacy, 37, *bce);
    environment.push_back("TERMINFO=" + dir.path());
  }
  PtyProgram program({program_path(), "--printer", dir.file("printer.prn")}, {}, environment);
  EXPECT_TRUE(program.settle(waits_at_main_menu));
  std::string output = program.output();
  program.type("x ");
  EXPECT_EQ(program.wait_exit(), 0);
  return output;
}

// On a terminal whose erase paints its own background (white here), nothing is erased and
// every cell is black; with back-colour erase the bytes are those of the system's xterm.
TEST(BackColorEraseTest, WithoutItEveryCellIsWrittenBlack) {
  const std::string without = first_paint(false);
  EXPECT_FALSE(std::regex_search(without, std::regex("\x1b\\[[0-9;]*[JKX]")));
  VtScreen screen(25, 80);
  screen.back_color_erase = false;
  screen.feed(without);
  ASSERT_TRUE(waits_at_main_menu(screen));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.at(row, column).background, (VtColor{VtColor::Kind::indexed, 16}))
          << row << "," << column;
    }
  }
  EXPECT_EQ(first_paint(true), first_paint(std::nullopt));
}

// Every frame that paints has the cursor hidden while it paints; where the terminal has said
// it knows synchronized output (mode 2026 set or reset), and only there, the frame is wrapped
// in it as well, so the terminal shows it whole.
TEST(SynchronizedOutputTest, FramesAreWrappedOnlyAfterAPositiveAnswer) {
  const struct {
    std::string_view answer;
    bool wrapped;
  } cases[] = {{"\x1b[?2026;2$y", true}, {"\x1b[?2026;0$y", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    const TempDir dir;
    PtyProgram program({program_path(), "--printer", dir.file("printer.prn")});
    ASSERT_TRUE(program.settle(waits_at_main_menu));
    EXPECT_EQ(program.output().find("\x1b[?2026h"), std::string::npos);
    const std::size_t before = program.output_bytes();
    program.type(std::string(c.answer) + "c");
    ASSERT_TRUE(program.settle([](const VtScreen& screen) { return !waits_at_main_menu(screen); }));
    const std::string frame = program.output(before);
    const std::string begin = c.wrapped ? "\x1b[?2026h\x1b[?25l" : "\x1b[?25l";
    const std::string end = c.wrapped ? "\x1b[?25h\x1b[?2026l" : "\x1b[?25h";
    EXPECT_TRUE(frame.starts_with(begin)) << testing::PrintToString(frame);
    EXPECT_TRUE(frame.ends_with(end)) << testing::PrintToString(frame);
    if (!c.wrapped) {
      EXPECT_EQ(frame.find("2026"), std::string::npos);
    }
    program.type("x");
    ASSERT_TRUE(program.settle(waits_at_main_menu));
    program.type("x ");
    EXPECT_EQ(program.wait_exit(), 0);
  }
}

// A target that takes the sheet at once never shows how far it has come.
TEST(ProgressLineTest, AFastTargetNeverShowsTheProgress) {
  for (const std::string_view target : {"printer.prn", "|cat >/dev/null"}) {
    const TempDir dir;
    const std::string printer =
        target.starts_with('|') ? std::string(target) : dir.file(std::string(target));
    PtyProgram program({program_path(), "--printer", printer});
    ASSERT_TRUE(program.settle(waits_at_main_menu));
    program.type("h");
    ASSERT_TRUE(program.settle(waits_at_main_menu));
    program.type("x ");
    EXPECT_EQ(program.wait_exit(), 0) << target;
    EXPECT_EQ(program.output().find("Printing the sample sheet"), std::string::npos) << target;
  }
}

}  // namespace
}  // namespace quorvadel::test

// Signals that end the program, or stop and continue it, on a pseudo-terminal: what reaches
// the printer when a termination cuts a sheet short, the terminal after a signal's default
// action, and the one repaint after a stop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>

#include "app/sample_sheet.h"
#include "console/console.h"
#include "printer/commands.h"
#include "printer/printer_channel.h"
#include "soak/pty_program.h"
#include "support/fakes.h"
#include "support/key_model.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

bool waits_at_main_menu(const VtScreen& screen) {
  return screen.cursor_row == kMainMenuCursor.row &&
         screen.cursor_column == kMainMenuCursor.column &&
         screen.row_text(8) == main_menu_screen()[7];
}

// A port that keeps every byte and where each printer item began.
class ItemRecorder : public printer::PrinterPort {
 public:
  printer::Delivery open() override { return printer::delivered(); }
  printer::Delivery deliver(std::uint8_t byte) override {
    bytes.push_back(static_cast<char>(byte));
    return printer::delivered();
  }
  void close() override {}
  void before_item() override { item_starts.insert(bytes.size()); }

  std::string bytes;
  std::set<std::size_t> item_starts;
};

// What the printer gets from the Reset at start and `sheets` sample sheets, each with the
// Reset after it, through the same channel rules as the program's.
ItemRecorder sheets_between_resets(int sheets) {
  ItemRecorder port;
  printer::PrinterChannel channel(port);
  channel.open();
  channel.write(printer::command::kReset.bytes(), {});
  console::Screen screen;
  ScriptedKeys keys;
  console::BreakNotice break_notice;
  console::Console console(screen, keys, break_notice);
  RecordedProgress progress;
  for (int sheet = 0; sheet < sheets; ++sheet) {
    app::print_sample_sheet(console, channel, progress);
    channel.write(printer::command::kReset.bytes(), {});
  }
  port.item_starts.insert(port.bytes.size());
  return port;
}

// A FIFO printer of one page, read slowly after a page of filler bytes (255, which the
// program never sends). The pipe takes bytes again only once the reader has emptied the page,
// so the program's bytes go out a page at a time, each page ending wherever it ends, and in
// between the program waits for its next byte.
class SlowFifo {
 public:
  static constexpr char kFiller = '\xff';
  static constexpr std::size_t kSip = 64;  // about 64 KB/s

  explicit SlowFifo(const std::string& path) : path_(path) {
    make_fifo(path);
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) fail("open fifo");
  }
  ~SlowFifo() { ::close(reader_); }
  SlowFifo(const SlowFifo&) = delete;
  SlowFifo& operator=(const SlowFifo&) = delete;

  // Once the program holds the FIFO open, so that the pipe lives on.
  void fill() {
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) fail("open fifo writer");
    if (::fcntl(writer, F_SETPIPE_SZ, 4096) < 0) fail("F_SETPIPE_SZ");
    while (::write(writer, &kFiller, 1) == 1) {
    }
    ::close(writer);
  }
  // Pauses, then takes at most one sip of what has come; false once the program has closed
  // the FIFO.
  bool sip(std::chrono::milliseconds pause) {
    ::poll(nullptr, 0, static_cast<int>(pause.count()));
    char buffer[kSip];
    const ssize_t n = ::read(reader_, buffer, sizeof buffer);
    if (n == 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != kFiller) received_.push_back(buffer[i]);
    }
    return true;
  }
  const std::string& received() const { return received_; }

 private:
  std::string path_;
  int reader_ = -1;
  std::string received_;
};

// A termination is acted on between printer items: the item in flight goes out whole, even
// while its bytes wait, and nothing is sent after it.
TEST(TerminationTest, ASheetCutShortAtRandomEndsAtTheEndOfAPrinterItem) {
  constexpr int kSheets = 8;  // about 15 KB: a few pages, 300 ms
  const ItemRecorder whole = sheets_between_resets(kSheets);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> kill_after_ms(0, 300);
  constexpr int kRuns = 6;
  for (int run = 0; run < kRuns; ++run) {
    const TempDir dir;
    const std::string printer = dir.file("printer.fifo");
    SlowFifo fifo(printer);
    PtyProgram program({program_path(), "--printer", printer, "--timeout", "30"});
    ASSERT_TRUE(program.settle(waits_at_main_menu));
    fifo.fill();
    program.type(std::string(kSheets, 'h'));

    const auto kill_at =
        PtyProgram::Clock::now() + std::chrono::milliseconds(kill_after_ms(random));
    const auto give_up = PtyProgram::Clock::now() + 60s;
    bool killed = false;
    while (fifo.sip(1ms) && PtyProgram::Clock::now() < give_up) {
      if (!killed && PtyProgram::Clock::now() >= kill_at)
        killed = ::kill(program.pid(), SIGTERM) == 0;
    }
    SCOPED_TRACE("run " + std::to_string(run) + ": " + std::to_string(fifo.received().size()) +
                 " bytes");
    EXPECT_TRUE(killed);
    EXPECT_EQ(program.wait_exit(), 128 + SIGTERM);
    EXPECT_TRUE(whole.bytes.starts_with(fifo.received()));
    EXPECT_TRUE(whole.item_starts.contains(fifo.received().size()));
  }
}

// The wait status says the signal ended it, with the terminal as it was before.
class DefaultActionTest : public ::testing::TestWithParam<int> {
 protected:
  // No core files from the signals that dump one.
  static void SetUpTestSuite() {
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
};

TEST_P(DefaultActionTest, EndsByTheSignalWithTheTerminalGivenBack) {
  const TempDir dir;
  PtyProgram program({program_path(), "--printer", dir.file("printer.prn")});
  ASSERT_TRUE(program.settle(waits_at_main_menu));

  ASSERT_EQ(::kill(program.pid(), GetParam()), 0);

  const auto status = program.wait_status();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << *status;
  const termios modes = program.modes();
  EXPECT_TRUE((modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && (modes.c_oflag & OPOST));
  // The terminal may still be reading what the program wrote last.
  EXPECT_TRUE(program.settle([](const VtScreen& screen) {
    return !screen.alternate_screen && screen.cursor_visible && screen.autowrap &&
           screen.cursor_shape == 0;
  }));
}

INSTANTIATE_TEST_SUITE_P(Signals, DefaultActionTest,
                         ::testing::Values(SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN, SIGSEGV, SIGABRT),
                         [](const auto& info) {
                           const char* name = sigabbrev_np(info.param);
                           return std::string(name != nullptr ? name : "RealTime");
                         });

// Under a shell with job control, so the stop takes effect: the shell goes on once the
// program has stopped and continues it with "fg". Back from the stop the screen is painted
// once: about the bytes of one full repaint, as a resize gives.
TEST(ResumeTest, ContinuingAfterAStopRepaintsTheScreenOnce) {
  const TempDir dir;
  const std::string pid_file = dir.file("program.pid");
  const std::string stopped_file = dir.file("stopped");
  const std::string script = dir.file("job.sh");
  std::ofstream(script) << "set -m\n"
                        << "sh -c 'echo $$ > " << pid_file << "; exec \"$0\" --printer \"$1\"' "
                        << shell_quote(program_path()) << " " << shell_quote(dir.file("p.prn"))
                        << "\n: > " << shell_quote(stopped_file) << "\nfg >/dev/null\n";
  PtyProgram shell({"/bin/sh", script});
  ASSERT_TRUE(shell.settle(waits_at_main_menu));
  ASSERT_TRUE(wait_until([&] { return read_file(pid_file).ends_with("\n"); }));
  const pid_t program = std::stoi(read_file(pid_file));

  const std::size_t before_resize = shell.output_bytes();
  ASSERT_EQ(::kill(program, SIGWINCH), 0);
  ASSERT_TRUE(wait_until([&] { return shell.output_bytes() > before_resize; }));
  ASSERT_TRUE(shell.settle(waits_at_main_menu, 30s, 200ms));
  const std::size_t repaint = shell.output_bytes() - before_resize;

  const std::size_t before_stop = shell.output_bytes();
  ASSERT_EQ(::kill(program, SIGTSTP), 0);
  ASSERT_TRUE(wait_until([&] { return ::access(stopped_file.c_str(), F_OK) == 0; }));
  ASSERT_TRUE(shell.settle(waits_at_main_menu, 30s, 200ms));
  const std::size_t resumed = shell.output_bytes() - before_stop;

  EXPECT_GE(resumed, repaint);
  EXPECT_LT(resumed, repaint + repaint / 2) << "a repaint of " << repaint << " bytes";
  shell.type("xa");
  EXPECT_EQ(shell.wait_exit(), 0);
}

}  // namespace
}  // namespace quorvadel::test

// Signal storms at the real program: a thousand breaks (SIGINT) and a thousand resizes
// (SIGWINCH) while the sample sheet prints and while a menu waits for its key.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <system_error>
#include <thread>

#include "soak/pty_program.h"
#include "support/key_model.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;

constexpr int kStormSignals = 1000;
constexpr auto kStormPace = 200us;  // between one break-and-resize and the next
// The sizes the storm cycles through: larger, too small for the screen, the classic 80x24.
constexpr std::array<PtySize, 4> kStormSizes{{{30, 100}, {20, 60}, {24, 80}, {25, 80}}};
constexpr PtySize kFinalSize{25, 80};
constexpr int kMenuColumn = 58;  // where the cursor waits at every prompt
constexpr int kSheets = 16;      // about 30 KB of printer bytes
constexpr int kPagesDuringStorm = 4;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A FIFO printer whose pipe holds a single page. The program writes into it until it is full
// and then waits; each page the test takes lets it go on for at most about a page more. The
// test fills the pipe first with filler bytes of its own (255, which the program never sends),
// so the program waits from its first byte on.
class PagedFifo {
 public:
  static constexpr char kFiller = '\xff';

  explicit PagedFifo(const std::string& path) {
    make_fifo(path);
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0 || writer_ < 0) fail("open fifo");
    ::fcntl(writer_, F_SETPIPE_SZ, 4096);
    capacity_ = static_cast<std::size_t>(::fcntl(writer_, F_GETPIPE_SZ));
  }
  ~PagedFifo() {
    ::close(reader_);
    ::close(writer_);
  }
  PagedFifo(const PagedFifo&) = delete;
  PagedFifo& operator=(const PagedFifo&) = delete;

  // Fills the pipe, which must be empty, so that the program's next byte has to wait.
  void hold() {
    const std::string filler(capacity_, kFiller);
    if (::write(writer_, filler.data(), filler.size()) != static_cast<ssize_t>(capacity_)) {
      fail("fill fifo");
    }
  }
  // Takes at most one pipeful, so the program may go on by about that much.
  void take_page() { take(capacity_); }
  // Lets the program write freely until `count` of its bytes have come; false at the deadline.
  bool drain_until(std::size_t count, std::chrono::milliseconds deadline = 30s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (take(capacity_), received_.size() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd in{reader_, POLLIN, 0};
      ::poll(&in, 1, 10);
    }
    return true;
  }
  // The program's bytes taken so far, and those it has written beyond them.
  const std::string& received() const { return received_; }
  std::size_t queued() const {
    int queued = 0;
    ::ioctl(reader_, FIONREAD, &queued);
    return static_cast<std::size_t>(queued);
  }
  std::size_t capacity() const { return capacity_; }

 private:
  void take(std::size_t most) {
    std::string buffer(most, '\0');
    const ssize_t n = ::read(reader_, buffer.data(), buffer.size());
    for (const char c : std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0)) {
      if (c != kFiller) received_.push_back(c);
    }
  }

  int reader_ = -1;
  int writer_ = -1;
  std::size_t capacity_ = 0;
  std::string received_;
};

bool waits_at(const VtScreen& screen, const KeyModel& model) {
  return screen.cursor_row == model.prompt_row() && screen.cursor_column == kMenuColumn &&
         screen.row_text(8) == model.row8();
}

void expect_main_menu(const VtScreen& screen) {
  const Rows want = main_menu_screen();
  for (int row = 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(screen.row_text(row), want[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row, kMainMenuCursor.row);
  EXPECT_EQ(screen.cursor_column, kMainMenuCursor.column);
}

// One break and one resize (the kernel sends SIGWINCH with each change of size).
void storm_step(PtyProgram& program, int step) {
  ::kill(program.pid(), SIGINT);
  program.resize(kStormSizes[static_cast<std::size_t>(step) % kStormSizes.size()]);
}

// Ends the storm at the screen's own size and waits for the program to repaint.
void end_storm(PtyProgram& program) {
  program.resize({kFinalSize.rows + 1, kFinalSize.columns});
  program.resize(kFinalSize);
}

TEST(StormTest, WhileSheetsPrintTheirBytesStayIntactAndTheMainMenuComesBack) {
  const TempDir dir;
  const std::string printer = dir.file("printer.fifo");
  PagedFifo fifo(printer);
  PtyProgram program({program_path(), "--printer", printer, "--timeout", "300"});
  KeyModel model;
  ASSERT_TRUE(fifo.drain_until(model.printed().size())) << "the Reset at start";
  ASSERT_TRUE(program.settle([&](const VtScreen& s) { return waits_at(s, model); }));

  // Sheets typed ahead, many pipefuls long, so that the storm ends while they still print.
  const std::string sheets(kSheets, 'h');
  fifo.hold();
  program.type(sheets);
  model.type(sheets);
  ASSERT_TRUE(program.settle([](const VtScreen& s) {
    return s.row_text(13).find("I am now printing all the printing options") != std::string::npos;
  })) << "the notice shows while the printer holds the first sheet back";

  for (int step = 0; step < kStormSignals; ++step) {
    storm_step(program, step);
    if ((step + 1) % (kStormSignals / (kPagesDuringStorm + 1)) == 0) fifo.take_page();
    std::this_thread::sleep_for(kStormPace);
  }
  ASSERT_GT(fifo.received().size(), fifo.capacity()) << "the sheets printed during the storm";
  ASSERT_LT(fifo.received().size() + fifo.queued(), model.printed().size())
      << "the sheets were still printing when the storm ended";

  end_storm(program);
  ASSERT_TRUE(fifo.drain_until(model.printed().size()));
  // The pending break reads as 3 at the main menu, which draws it again.
  ASSERT_TRUE(program.settle([&](const VtScreen& s) { return waits_at(s, model); }));
  EXPECT_TRUE(fifo.received() == model.printed()) << "each sheet's bytes, then its Reset";
  program.inspect(expect_main_menu);
  ASSERT_TRUE(program.running());

  program.type("cb");
  model.type("cb");
  ASSERT_TRUE(fifo.drain_until(model.printed().size()));
  EXPECT_TRUE(fifo.received() == model.printed()) << "Emphasized NLQ after the storm";
  ASSERT_TRUE(program.settle([&](const VtScreen& s) { return waits_at(s, model); }));
  program.type("xa");
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(StormTest, WhileAStyleMenuWaitsItStaysOnThatMenuAndSendsNothing) {
  const TempDir dir;
  const std::string printer = dir.file("printer.prn");
  PtyProgram program({program_path(), "--printer", printer});
  KeyModel model;
  const auto settled = [&] {
    return program.settle([&](const VtScreen& s) { return waits_at(s, model); });
  };
  ASSERT_TRUE(settled());
  program.type("c");
  model.type("c");
  ASSERT_TRUE(settled()) << "the Emphasized menu";

  for (int step = 0; step < kStormSignals; ++step) {
    storm_step(program, step);
    std::this_thread::sleep_for(kStormPace);
  }
  end_storm(program);
  // Each break reads as 3, which draws the same style menu again.
  ASSERT_TRUE(settled()) << "the Emphasized menu after the storm";
  ASSERT_TRUE(program.running());

  program.type("b");
  model.type("b");
  ASSERT_TRUE(settled()) << "the main menu after Emphasized NLQ";
  program.type("xa");
  EXPECT_EQ(program.wait_exit(), 0);
  EXPECT_TRUE(read_file(printer) == model.printed())
      << "the Reset at start and Emphasized NLQ, nothing more";
}

}  // namespace
}  // namespace quorvadel::test

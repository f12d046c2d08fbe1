// The sample sheet as a user meets it: the notice stays while the printer is busy, and the
// printer receives the whole sheet between two Resets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/sample_sheet.h"
#include "printer/commands.h"
#include "printer/printer_channel.h"
#include "support/fakes.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kReset(printer::command::kReset.bytes());

// What the printer receives from start to the main menu after "h": the start-up Reset, the
// script through the channel's line rules, and the restart's Reset.
std::string reset_sheet_reset() {
  ScriptedPort port;
  printer::PrinterChannel channel(port);
  const ErrorLocation here = statement_at(0);
  channel.open();
  channel.write(kReset, here);
  for (const app::SheetStep& step : app::kSampleSheet) {
    if (step.kind == app::SheetStep::Kind::send_command) channel.write(step.command->bytes(), here);
    if (step.kind == app::SheetStep::Kind::text_line) channel.write(step.text, here);
    if (step.kind != app::SheetStep::Kind::send_command) channel.end_line(here);
  }
  channel.write(kReset, here);
  return port.received;
}

Rows notice_screen() {
  Rows rows = banner_screen();
  rows[12] = at_column(20, "I am now printing all the printing options");
  return rows;
}

std::string program_line(const std::string& printer) {
  return shell_quote(QUORVADEL_BINARY) + " --printer " + shell_quote(printer);
}

TEST(SheetTest, PrinterGetsTheWholeSheetBetweenTwoResets) {
  TempDir dir;
  const std::string printer = dir.file("printer.prn");
  TmuxSession session(dir, program_line(printer));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));

  session.send_keys({"h"});

  // The menu comes back only after the restart's Reset has been sent.
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  EXPECT_TRUE(session.wait_for_cursor(kMainMenuCursor));
  const std::string printed = read_file(printer);
  EXPECT_EQ(printed, reset_sheet_reset());
  EXPECT_TRUE(printed.ends_with("Pica Italic NLQ\r\n" + kReset));
}

// A FIFO as the printer, read by the test; its reader is open before the program starts, as a
// printer has to be there. Only the test holds it: the tmux server must not inherit it.
class PrinterFifo {
 public:
  explicit PrinterFifo(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category());
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) throw std::system_error(errno, std::generic_category());
  }
  ~PrinterFifo() { ::close(reader_); }
  PrinterFifo(const PrinterFifo&) = delete;
  PrinterFifo& operator=(const PrinterFifo&) = delete;

  const std::string& path() const { return path_; }

  // Fills the pipe to the last byte, so the program's next byte has to wait; returns the count.
  std::size_t fill() {
    const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) throw std::system_error(errno, std::generic_category());
    const std::string chunk(4096, '#');
    std::size_t filled = 0;
    for (std::size_t size = chunk.size(); size > 0; size /= 2) {
      ssize_t n;
      while ((n = ::write(writer, chunk.data(), size)) > 0) filled += static_cast<std::size_t>(n);
    }
    ::close(writer);
    return filled;
  }

  // Everything read so far, once it holds `size` bytes or the deadline has passed.
  const std::string& read(std::size_t size) {
    wait_until([&] {
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
      }
      return received_.size() >= size;
    });
    return received_;
  }

 private:
  std::string path_;
  int reader_ = -1;
  std::string received_;
};

TEST(SheetTest, NoticeStaysWhileThePrinterIsBusy) {
  TempDir dir;
  PrinterFifo fifo(dir.file("printer.fifo"));
  TmuxSession session(dir, program_line(fifo.path()));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  ASSERT_EQ(fifo.read(kReset.size()), kReset);
  const std::size_t filled = fifo.fill();

  session.send_keys({"h"});

  ASSERT_TRUE(session.wait_for_screen(notice_screen()));
  EXPECT_TRUE(session.wait_for_cursor({19, 1}));
  const StyledScreen screen = session.styled_screen();
  EXPECT_TRUE(shows_banner(screen));
  EXPECT_TRUE(screen.shows({13, 20}, "I am now printing all the printing options", 14));

  // Draining the pipe lets the sheet go on; the bytes that waited are neither lost nor doubled.
  const std::string expected = reset_sheet_reset();
  const std::string& received = fifo.read(filled + expected.size());
  EXPECT_EQ(received.substr(0, kReset.size()), kReset);
  EXPECT_EQ(received.find_first_not_of('#', kReset.size()), kReset.size() + filled);
  EXPECT_EQ(received.substr(kReset.size() + filled), expected.substr(kReset.size()));
  EXPECT_TRUE(session.wait_for_screen(main_menu_screen()));
}

}  // namespace
}  // namespace quorvadel::test

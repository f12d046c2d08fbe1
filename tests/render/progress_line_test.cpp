// The progress line of a long render: on a terminal, from about a second on, and gone at the
// end; never in a pipe. The input is a FIFO fed a sheet at a time, so the render lasts as long
// as the test wants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "page/printed_sheet.h"
#include "support/pty_process.h"

namespace quorvadel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kSheet = "A sheet\r\n\f";

// Everything the terminal has received so far, waiting up to `wait` for more.
void drain(int master, std::string& seen, std::chrono::milliseconds wait) {
  pollfd ready{master, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(master, buffer, sizeof buffer)) > 0) seen.append(buffer, got);
}

// The renderer's input, written by the test; the renderer opens it, then the test does.
class FeedingFifo {
 public:
  explicit FeedingFifo(const std::string& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  ~FeedingFifo() { close(); }
  FeedingFifo(const FeedingFifo&) = delete;
  FeedingFifo& operator=(const FeedingFifo&) = delete;

  void open() { fd_ = ::open(path_.c_str(), O_WRONLY); }
  void feed(std::string_view bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

int reap_within(PtyProcess& process, std::string& seen) {
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    if (const auto status = process.reap(WNOHANG)) {
      drain(process.master(), seen, 0ms);
      return *status;
    }
    drain(process.master(), seen, 20ms);
  }
  return -1;
}

// Feeds the renderer a sheet at a time until its progress line shows, for 20 s at most.
void feed_until_the_line_shows(const FeedingFifo& input, int master, std::string& seen) {
  const auto deadline = Clock::now() + 20s;
  while (seen.find("page ") == std::string::npos && Clock::now() < deadline) {
    input.feed(kSheet);
    drain(master, seen, 50ms);
  }
}

// The last thing on the terminal takes the line away: spaces over the last line shown, the
// cursor back.
bool ends_taking_the_line_away(const std::string& seen) {
  const auto last_line = seen.rfind("\rpage ");
  const std::string shown =
      seen.substr(last_line + 1, seen.find('\r', last_line + 1) - last_line - 1);
  return seen.ends_with("\r" + std::string(shown.size(), ' ') + "\r");
}

TEST(RenderProgressLineTest, OnATerminalFromAboutASecondAndGoneAtTheEnd) {
  const TempFolder folder;
  FeedingFifo input(folder.file("in.prn"));
  PtyProcess render({RENDER_BINARY, folder.file("in.prn"), "-o", folder.file("out.pdf")});
  input.open();
  std::string seen;
  feed_until_the_line_shows(input, render.master(), seen);
  ASSERT_NE(seen.find("\rpage "), std::string::npos) << seen;
  // A FIFO has no size to take a share of.
  EXPECT_NE(seen.find(" MB read"), std::string::npos) << seen;
  input.close();
  const int status = reap_within(render, seen);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << seen;
  EXPECT_TRUE(ends_taking_the_line_away(seen)) << seen;
}

// Ended by a signal while the line shows, the renderer takes it away first.
TEST(RenderProgressLineTest, ASignalTakesTheLineAwayToo) {
  const TempFolder folder;
  FeedingFifo input(folder.file("in.prn"));
  PtyProcess render({RENDER_BINARY, folder.file("in.prn"), "-o", folder.file("out.pdf")});
  input.open();
  std::string seen;
  feed_until_the_line_shows(input, render.master(), seen);
  ASSERT_NE(seen.find("\rpage "), std::string::npos) << seen;
  ::kill(render.pid(), SIGINT);
  const int status = reap_within(render, seen);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(ends_taking_the_line_away(seen)) << seen;
}

TEST(RenderProgressLineTest, NeverInAPipe) {
  const TempFolder folder;
  FeedingFifo input(folder.file("in.prn"));
  // The terminal is standard input and output; standard error is a file.
  PtyProcess render({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>\"$3\"", RENDER_BINARY,
                     folder.file("in.prn"), folder.file("out.pdf"), folder.file("err")});
  input.open();
  std::string seen;
  const auto start = Clock::now();
  while (Clock::now() < start + 1500ms) {  // longer than the line waits on a terminal
    input.feed(kSheet);
    drain(render.master(), seen, 50ms);
  }
  input.close();
  const int status = reap_within(render, seen);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_bytes(folder.file("err")), "");
  EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace quorvadel::test

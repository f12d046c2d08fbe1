// The end of a job: a print command's exit status decides it, its output is shown on stderr
// after the terminal is back, the wait for it is bounded and can be cut short, and it gets no
// descriptor of the program's but its standard three; a print server must close its side.
// Also the stderr lines the program writes on its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/pane_lines.h"
#include "support/fakes.h"
#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kReset = bytes({27, 64});
constexpr std::string_view kExitScreenText = "Thank you.  For using Quorvadel Printer Control";

// The field after the command name in /proc/PID/stat, counted from 1 (3: state, 5: group).
std::string stat_field(pid_t pid, int field) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t at = stat.rfind(") ");
  if (at == std::string::npos) return "";
  at += 2;
  for (int i = 3; i < field; ++i) at = stat.find(' ', at) + 1;
  return stat.substr(at, stat.find(' ', at) - at);
}

// The program's one child, the shell that runs the command; none once it has been reaped, or
// while the pid is still the wrapper's, before its exec of the program.
std::optional<pid_t> command_of(pid_t program) {
  const std::string process = "/proc/" + std::to_string(program);
  if (read_file(process + "/comm") != "quorvadel\n") return std::nullopt;
  const std::string children =
      read_file(process + "/task/" + std::to_string(program) + "/children");
  if (children.empty()) return std::nullopt;
  return static_cast<pid_t>(std::stol(children));
}

// Whether any process is still in the process group `group`.
bool group_alive(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (stat_field(static_cast<pid_t>(std::stol(name)), 5) == std::to_string(group)) return true;
  }
  return false;
}

enum class Ending {
  at_the_normal_end,  // "x" and a key: the end waits for the command
  after_it_ended,     // once the command has ended unread, "i" sends the Reset into the pipe
};

struct CommandCase {
  std::string_view name;
  std::string command;  // the target, "|..."
  std::string_view timeout;
  Ending ending;
  int status;
  std::string_view report;  // the line left on the screen; empty for a normal end
  std::string err;          // the whole of stderr
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

const std::string kSpooled = "spooled.prn";
const std::string kFails =
    "|cat >/dev/null; echo 'request id is Q-1'; echo 'lp: The printer or class does not exist.' "
    ">&2; exit 1";
const std::string kSleeps = "|cat >/dev/null; sleep 5";

const CommandCase kCommandCases[] = {
    {"CatIntoAFile", "|cat > " + kSpooled, "", Ending::at_the_normal_end, 0, "", ""},
    {"False", "|false", "", Ending::after_it_ended, 25, "Device Fault at address 1A2F:0100",
     "quorvadel: |false: it stopped reading its input, exit status 1\n"},
    {"ExitThree", "|exit 3", "", Ending::after_it_ended, 25, "Device Fault at address 1A2F:0100",
     "quorvadel: |exit 3: it stopped reading its input, exit status 3\n"},
    {"NotFound", "|/nonexistent/cmd", "", Ending::after_it_ended, 68,
     "Device Unavailable at address 1A2F:0100",
     "sh: 1: /nonexistent/cmd: not found\nquorvadel: |/nonexistent/cmd: it stopped reading its "
     "input, exit status 127: sh: 1: /nonexistent/cmd: not found\n"},
    {"ReadsNothingAndSucceeds", "|exit 0", "", Ending::after_it_ended, 25,
     "Device Fault at address 1A2F:0100",
     "quorvadel: |exit 0: it stopped reading its input, exit status 0\n"},
    {"SaysWhyItFails", kFails, "", Ending::at_the_normal_end, 25,
     "Device Fault at address 1A2F:0150",
     "request id is Q-1\nlp: The printer or class does not exist.\nquorvadel: " + kFails +
         ": exit status 1: lp: The printer or class does not exist.\n"},
    {"OutlastsTheTimeOut", kSleeps, "0.5", Ending::at_the_normal_end, 24,
     "Device Timeout at address 1A2F:0150",
     "quorvadel: " + kSleeps + ": it did not finish in 0.5 s\n"},
};

class CommandTargetTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandTargetTest, ItsOutcomeDecidesTheEnd) {
  const CommandCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> arguments{"--printer", c.command};
  if (!c.timeout.empty()) arguments.insert(arguments.end(), {"--timeout", std::string(c.timeout)});
  // In `dir`, where the spooled file goes; env passes its pid on to the program.
  TmuxSession session(dir, "env -C " + shell_quote(dir.path()) + " " + pane_line(dir, arguments));
  const pid_t program = session.program_pid();
  const auto ended = [&] { return !read_file(dir.file("status")).empty(); };
  // A command that ends at once may be reaped, and the program ended, before it is seen.
  std::optional<pid_t> command;
  ASSERT_TRUE(wait_until([&] { return (command = command_of(program)).has_value() || ended(); }));

  if (c.ending == Ending::at_the_normal_end) {
    ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
    session.send_keys({"x"});
    ASSERT_TRUE(session.wait_for_text(kExitScreenText));
    session.send_keys({"Space"});
  } else {
    // Whichever comes first: the Reset at start meets the closed pipe, or "i" at the main
    // menu does, the Reset at start having gone into the pipe.
    bool at_menu = false;
    ASSERT_TRUE(wait_until([&] {
      at_menu = session.screen() == main_menu_screen() && stat_field(*command, 3) == "Z";
      return at_menu || ended();
    }));
    if (at_menu) session.send_keys({"i"});
  }

  EXPECT_EQ(session.wait_for_exit(), c.status);
  const std::vector<std::string> left =
      c.report.empty() ? std::vector<std::string>{} : std::vector{std::string(c.report)};
  EXPECT_EQ(rows_written(session), left);
  EXPECT_EQ(read_file(dir.file("stderr")), c.err);
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  if (command) {
    EXPECT_TRUE(wait_until([&] { return !group_alive(*command); })) << "the command is left behind";
  }
  if (c.name == "CatIntoAFile") {
    EXPECT_EQ(read_file(dir.file(kSpooled)), kReset);
  }
}

INSTANTIATE_TEST_SUITE_P(PrintCommands, CommandTargetTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait of more than a second is announced; a termination signal or the break during it ends
// the program at once, and the command with it.
class EndingSignalDuringTheWaitTest : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalDuringTheWaitTest, EndsAtOnce) {
  TempDir dir;
  const std::string command = "|cat >/dev/null; sleep 30";
  TmuxSession session(dir, pane_line(dir, {"--printer", command, "--timeout", "30"}));
  const pid_t program = session.program_pid();
  std::optional<pid_t> shell;
  ASSERT_TRUE(wait_until([&] { return (shell = command_of(program)).has_value(); }));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text(kExitScreenText));
  session.send_keys({"Space"});
  const std::string notice = "quorvadel: waiting up to 30 s for the print command to finish\n";
  ASSERT_TRUE(wait_until([&] { return read_file(dir.file("stderr")) == notice; }));
  // The terminal is back before the wait begins.
  EXPECT_EQ(session.display("#{alternate_on}"), "0");

  ASSERT_EQ(::kill(program, GetParam()), 0);

  EXPECT_EQ(session.wait_for_exit(), 128 + GetParam());
  EXPECT_EQ(read_file(dir.file("stderr")), notice);
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  EXPECT_TRUE(wait_until([&] { return !group_alive(*shell); })) << "the command is left behind";
}

INSTANTIATE_TEST_SUITE_P(CommandTarget, EndingSignalDuringTheWaitTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A signal whose default action ends the process, during the wait: the terminal is already
// back, so the signal takes its default action at once.
TEST(CommandTargetWaitTest, AFatalSignalDuringTheWaitTakesItsDefaultAction) {
  TempDir dir;
  TmuxSession session(
      dir, pane_line(dir, {"--printer", "|cat >/dev/null; sleep 30", "--timeout", "30"}));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text(kExitScreenText));
  session.send_keys({"Space"});
  ASSERT_TRUE(wait_until([&] { return !read_file(dir.file("stderr")).empty(); }));
  ASSERT_EQ(::kill(session.program_pid(), SIGUSR1), 0);
  EXPECT_EQ(session.wait_for_exit(), 128 + SIGUSR1);
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
}

// Nothing of the program's reaches the command but its standard input, output and error: not
// its own descriptors, nor one it was started with.
TEST(CommandTargetWaitTest, TheCommandGetsOnlyItsThreeStandardDescriptors) {
  TempDir dir;
  TmuxSession session(
      dir, pane_line(dir, {"--printer", "|ls /proc/$$/fd; cat >/dev/null"}) + " 7</dev/null");
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text(kExitScreenText));
  session.send_keys({"Space"});

  EXPECT_EQ(session.wait_for_exit(), 0);
  EXPECT_EQ(read_file(dir.file("stderr")), "0\n1\n2\n");
}

// Outside text on stderr cannot act on the user's terminal: a path's escape byte is shown as
// an octal escape.
TEST(StderrLineTest, AnEscapeByteInAPathComesOutEscaped) {
  TempDir dir;
  TmuxSession session(dir, pane_line(dir, {"--printer", "/dev/quorvadel-\x1b[31m-lp"}));
  EXPECT_EQ(session.wait_for_exit(), 68);
  EXPECT_EQ(read_file(dir.file("stderr")),
            "quorvadel: /dev/quorvadel-\\033[31m-lp: No such file or directory\n");
}

// A loopback listener on a free port; the kernel takes connections and bytes for it whether or
// not anyone accepts or reads.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (fd_ < 0 || ::bind(fd_, generic, length) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, generic, &length) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    target_ = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::string& target() const { return target_; }
  int fd() const { return fd_; }
  // Takes one connection, reads it to its end, then closes it.
  std::string read_one_job() const {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string job;
    char buffer[256];
    for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) {
      job.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(connection);
    return job;
  }

 private:
  int fd_;
  std::string target_;
};

// A print server as slow as a printer: a receive buffer as small as the kernel allows, so the
// program's kernel holds the rest of the job, and one byte read per millisecond. Up to `most`
// bytes are read; after the end of the job the connection is closed, after `most` bytes it is
// left open and unread until the server goes.
class SlowServer {
 public:
  explicit SlowServer(std::size_t most) : most_(most) {
    const int smallest = 1;  // the kernel raises it to its least
    ::setsockopt(listener_.fd(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    serving_ = std::thread([this] { serve(); });
  }
  ~SlowServer() {
    stop_ = true;
    serving_.join();
  }
  SlowServer(const SlowServer&) = delete;
  SlowServer& operator=(const SlowServer&) = delete;

  const std::string& target() const { return listener_.target(); }
  // Once the server has stopped reading: what it read, and when it read the last byte.
  const std::string& job() const { return job_; }
  std::chrono::steady_clock::time_point last_read() const { return last_read_; }
  bool done() const { return done_; }

 private:
  void serve() {
    const int connection = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    char byte = 0;
    while (job_.size() < most_ && ::read(connection, &byte, 1) == 1) {
      job_.push_back(byte);
      last_read_ = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done_ = true;
    while (job_.size() >= most_ && !stop_)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(connection);
  }

  Listener listener_;
  std::size_t most_;
  std::string job_;
  std::chrono::steady_clock::time_point last_read_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

void leave_at_the_exit_screen(TmuxSession& session) {
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text(kExitScreenText));
  session.send_keys({"Space"});
}

TEST(PrintServerTest, AServerThatReadsAllAndClosesConfirmsTheJob) {
  TempDir dir;
  const Listener server;
  std::string job;
  std::thread serving([&] { job = server.read_one_job(); });
  TmuxSession session(dir, pane_line(dir, {"--printer", server.target(), "--timeout", "5"}));
  leave_at_the_exit_screen(session);
  EXPECT_EQ(session.wait_for_exit(), 0);
  serving.join();
  EXPECT_EQ(job, kReset);
  EXPECT_EQ(read_file(dir.file("stderr")), "");
}

TEST(PrintServerTest, AServerThatNeverReadsIsADeviceTimeout) {
  TempDir dir;
  const Listener server;
  TmuxSession session(dir, pane_line(dir, {"--printer", server.target(), "--timeout", "0.5"}));
  leave_at_the_exit_screen(session);
  EXPECT_EQ(session.wait_for_exit(), 24);
  EXPECT_EQ(rows_written(session), std::vector<std::string>{"Device Timeout at address 1A2F:0150"});
  EXPECT_EQ(read_file(dir.file("stderr")),
            "quorvadel: " + server.target() +
                ": the print server did not confirm the end of the job in 0.5 s\n");
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
}

// What the program sends for `count` sample sheets, from a run with a file for the printer.
std::string sheets(const TempDir& dir, int count) {
  const std::string file = dir.file("sheets.prn");
  const std::string keys = std::string(static_cast<std::size_t>(count), 'h') + "x ";
  run_command({"/bin/sh", "-c", "printf '" + keys + "' | " + program_with({"--printer", file})});
  return read_file(file);
}

// Three sample sheets to a server that reads slowly, with a time-out of 3 s: at the end the
// program's kernel still holds more than that of the job (the server reads no faster than a
// byte a millisecond), and while the server takes it the time-out counts from the last
// progress, not from the end of the job. The program sees the server take bytes only as its
// receive window opens, some 500 bytes at a time, and not at all for the last buffer full
// (about 1150 bytes): both stay well within the time-out.
constexpr int kSheets = 3;
constexpr std::string_view kSlowTimeout = "3";
TEST(PrintServerTest, ASlowServerGetsTheWholeJobAndConfirmsIt) {
  TempDir dir;
  const SlowServer server(std::numeric_limits<std::size_t>::max());
  TmuxSession session(
      dir, pane_line(dir, {"--printer", server.target(), "--timeout", std::string(kSlowTimeout)}));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"h", "h", "h"});  // read one after the other, as the menu comes back
  leave_at_the_exit_screen(session);

  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));
  ASSERT_TRUE(wait_until([&] { return server.done(); }));
  EXPECT_EQ(server.job(), sheets(dir, kSheets));
}

// The same for a print command that reads its input slowly: while the pipe still holds bytes
// and the command takes more, it is at work.
TEST(CommandTargetWaitTest, ASlowCommandGetsTheWholeJob) {
  TempDir dir;
  const std::string spooled = dir.file("spooled.prn");
  const std::string slow_reader = "|while [ \"$(dd bs=32 count=1 status=none | tee -a " +
                                  shell_quote(spooled) + " | wc -c)\" -gt 0 ]; do sleep 0.02; done";
  TmuxSession session(dir, pane_line(dir, {"--printer", slow_reader, "--timeout", "1"}));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"h", "h"});
  leave_at_the_exit_screen(session);

  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));
  EXPECT_EQ(read_file(spooled), sheets(dir, 2));
}

// A server that stops reading: the end is a Device Timeout within the time-out of the last
// byte it took, however long it took bytes after the end of the job.
TEST(PrintServerTest, AServerThatStopsReadingTimesOutAfterItsLastByte) {
  TempDir dir;
  const SlowServer server(5000);  // of about 5670
  TmuxSession session(
      dir, pane_line(dir, {"--printer", server.target(), "--timeout", std::string(kSlowTimeout)}));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"h", "h", "h"});
  leave_at_the_exit_screen(session);
  const auto job_end = std::chrono::steady_clock::now();

  EXPECT_EQ(session.wait_for_exit(), 24);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.done());
  EXPECT_GT(server.last_read() - job_end, std::chrono::seconds(3));
  EXPECT_LT(ended - server.last_read(), std::chrono::milliseconds(3800));
  EXPECT_EQ(rows_written(session), std::vector<std::string>{"Device Timeout at address 1A2F:0150"});
}

// With no printer named and neither default device there, the reason says how to name one.
TEST(StderrLineTest, NoPrinterFoundSaysHowToNameOne) {
  if (std::filesystem::exists("/dev/usb/lp0") || std::filesystem::exists("/dev/lp0")) {
    GTEST_SKIP() << "this machine has a printer device";
  }
  TempDir dir;
  TmuxSession session(dir, pane_line(dir, {}));
  EXPECT_EQ(session.wait_for_exit(), 68);
  EXPECT_EQ(read_file(dir.file("stderr")),
            "quorvadel: /dev/lp0: No such file or directory\n"
            "quorvadel: no printer found; name one with --printer (see --help)\n");
}

}  // namespace
}  // namespace quorvadel::test

#include "posix/printer_targets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/run_time_error.h"
#include "posix/fd_port.h"
#include "printer/printer_channel.h"
#include "support/fakes.h"
#include "support/poll_waiter.h"

namespace quorvadel::posix {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kOutOfPaperStatus = printer::kStatusOutOfPaper | printer::kStatusIoError;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything a descriptor delivers until end of input, waiting at most a generous deadline.
std::string read_to_end(int fd) {
  const auto deadline = Waiter::Clock::now() + 10s;
  std::string text;
  char buffer[256];
  for (;;) {
    pollfd watched{fd, POLLIN, 0};
    if (Waiter::Clock::now() >= deadline || ::poll(&watched, 1, 100) < 0) break;
    if (watched.revents == 0) continue;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Writes until the descriptor takes no more, so that the next byte has to wait. A terminal
// frees room a little later as its line discipline catches up, so fill again until it stays
// full.
void fill(int fd) {
  const std::string block(4096, 'x');
  pollfd watched{fd, POLLOUT, 0};
  do {
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
  } while (::poll(&watched, 1, 100) > 0);
}

class PrinterTargetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { old_pipe_handler_ = ::signal(SIGPIPE, SIG_IGN); }
  static void TearDownTestSuite() { ::signal(SIGPIPE, old_pipe_handler_); }

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "printer-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<printer::PrinterPort> port(const std::string& target, double seconds = 20) {
    return make_printer_port(target, std::chrono::duration<double>(seconds), waiter_, waiter_);
  }
  // Delivers every byte of `text`, each of which must be taken.
  static void deliver_all(printer::PrinterPort& port, std::string_view text) {
    for (const char c : text)
      ASSERT_EQ(port.deliver(static_cast<std::uint8_t>(c)), printer::delivered()) << c;
  }

  std::filesystem::path dir_;
  test::PollWaiter waiter_;

 private:
  static inline sighandler_t old_pipe_handler_ = SIG_DFL;
};

TEST_F(PrinterTargetTest, FileIsCreatedThenAppendedToNeverTruncated) {
  const auto file = dir_ / "out.prn";
  for (const auto* text : {"first run\r\n", "second\r\n"}) {
    const auto printer = port(file.string());
    ASSERT_EQ(printer->open(), printer::delivered());
    deliver_all(*printer, text);
    printer->close();
  }
  EXPECT_EQ(read_file(file), "first run\r\nsecond\r\n");
}

TEST_F(PrinterTargetTest, FullDeviceIsOutOfPaper) {
  const auto printer = port("/dev/full");
  ASSERT_EQ(printer->open(), printer::delivered());
  EXPECT_EQ(printer->deliver('A'), printer::failure(kOutOfPaperStatus, ENOSPC));
}

// A failed write's errno, as the descriptor ports answer it and as the channel reports it.
TEST(WriteFailureTest, AnErrnoIsOneStatusAndTheSystemsWordsAtTheChannel) {
  struct Case {
    int error;
    std::uint8_t status;
    std::uint8_t error_number;
  };
  const Case cases[] = {
      {ENOSPC, kOutOfPaperStatus, kOutOfPaper},     {EDQUOT, kOutOfPaperStatus, kOutOfPaper},
      {EFBIG, kOutOfPaperStatus, kOutOfPaper},      {EPIPE, printer::kStatusIoError, kDeviceFault},
      {EIO, printer::kStatusIoError, kDeviceFault}, {ENXIO, printer::kStatusIoError, kDeviceFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error));
    const printer::Delivery answer = write_failure(c.error);
    EXPECT_EQ(answer, printer::failure(c.status, c.error));
    test::ScriptedPort port;
    port.fail_at = 0;
    port.status = answer.status;
    port.error_number = answer.error_number;
    printer::PrinterChannel channel(port);
    channel.open();
    try {
      channel.write("a", statement_at(1));
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), c.error_number);
      EXPECT_EQ(e.reason(), std::strerror(c.error));
    }
  }
}

// A printer device's status register, as the parallel and the USB printer drivers read it, and
// the error the channel raises for it (0: the byte went out).
TEST(DeviceStatusTest, TheRegisterIsOnePcStatusAndOneError) {
  struct Case {
    const char* name;
    Driver driver;
    int raw;
    std::uint8_t status;
    std::uint8_t error_number;
  };
  const Case cases[] = {
      {"parallel, ready", Driver::kParallel, 0xD8, 0x90, 0},
      {"parallel, ready, low bits floating", Driver::kParallel, 0xDF, 0x90, 0},
      {"parallel, out of paper", Driver::kParallel, 0xF0, 0xB8, kOutOfPaper},
      {"parallel, offline or faulty", Driver::kParallel, 0xC0, 0x88, kDeviceFault},
      {"USB, ready", Driver::kUsb, 0x18, 0x10, 0},
      {"USB, out of paper", Driver::kUsb, 0x30, 0x38, kOutOfPaper},
      {"USB, faulty", Driver::kUsb, 0x10, 0x18, kDeviceFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc_status(c.driver, c.raw), c.status);
    test::ScriptedPort port;
    port.fail_at = 0;
    port.status = pc_status(c.driver, c.raw);
    printer::PrinterChannel channel(port);
    channel.open();
    try {
      channel.write("a", statement_at(1));
      EXPECT_EQ(c.error_number, 0);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), c.error_number);
    }
  }
}

TEST_F(PrinterTargetTest, MissingDevicePathIsAbsentAndNeverCreated) {
  const std::string missing = "/dev/quorvadel-no-such-printer";
  const auto printer = port(missing);
  EXPECT_EQ(printer->open(), printer::no_port(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// Whether a new path is a device is decided where it leads, links followed all the way, a
// dangling one too: a file is made outside /dev/ and in /dev/shm, a tmpfs; inside /dev/
// nothing is ever created.
TEST_F(PrinterTargetTest, ANewPathIsAFileUnlessItLeadsIntoDev) {
  const std::string missing_device = "/dev/qpc-test-nonexistent";
  std::filesystem::create_directory_symlink("/dev", dir_ / "devices");
  std::filesystem::create_symlink(missing_device, dir_ / "unplugged");
  std::filesystem::create_symlink("unplugged", dir_ / "printer");
  std::filesystem::create_symlink("devices/../dev/shm/../qpc-test-nonexistent", dir_ / "up-down");
  std::filesystem::create_symlink("loop-b", dir_ / "loop-a");
  std::filesystem::create_symlink("loop-a", dir_ / "loop-b");
  std::filesystem::create_symlink("new/../later.prn", dir_ / "to-later");
  std::filesystem::create_directory(dir_ / "new");
  const std::string shm = "/dev/shm/quorvadel-test-" + std::to_string(::getpid()) + ".prn";
  std::filesystem::create_symlink(shm, dir_ / "to-shm");
  struct Case {
    std::string target;
    std::filesystem::path created;  // empty: the port is absent and nothing is made
  };
  const Case cases[] = {
      {"/dev/.." + (dir_ / "up.prn").string(), dir_ / "up.prn"},
      {shm, shm},
      {(dir_ / "to-shm").string(), shm},
      {(dir_ / "to-later").string(), dir_ / "later.prn"},
      {(dir_ / "devices" / "qpc-test-nonexistent").string(), {}},
      {"/dev/./qpc-test-nonexistent", {}},
      {(dir_ / "unplugged").string(), {}},
      {(dir_ / "printer").string(), {}},
      {(dir_ / "up-down").string(), {}},
      {(dir_ / "loop-a").string(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto printer = port(c.target);
    if (c.created.empty()) {
      EXPECT_TRUE(printer->open().vanished);
      EXPECT_FALSE(std::filesystem::exists(missing_device));
      continue;
    }
    ASSERT_EQ(printer->open(), printer::delivered());
    deliver_all(*printer, "ok");
    printer->close();
    EXPECT_EQ(read_file(c.created), "ok");
    std::filesystem::remove(c.created);
  }
}

// Only a character device is taken where a device is expected: a file left in its place (as
// a program that "printed" into a missing /dev/lp0 leaves one) is no printer.
TEST_F(PrinterTargetTest, AFileInADevicesPlaceIsNoDevice) {
  const auto file = dir_ / "lp0";
  std::ofstream(file) << "old";
  test::PollWaiter end_waiter;
  const auto printer =
      make_device_port(file.string(), {std::chrono::duration<double>(1), waiter_, end_waiter});
  EXPECT_EQ(printer->open(), printer::no_port(ENODEV));
  EXPECT_EQ(read_file(file), "old");
}

class FifoTargetTest : public PrinterTargetTest {
 protected:
  void SetUp() override {
    PrinterTargetTest::SetUp();
    fifo_ = (dir_ / "printer.fifo").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    PrinterTargetTest::TearDown();
  }
  void open_reader() {
    reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }

  std::string fifo_;
  int reader_ = -1;
};

TEST_F(FifoTargetTest, NoReaderIsAbsent) {
  const auto printer = port(fifo_);
  EXPECT_EQ(printer->open(), printer::no_port(ENXIO));
}

TEST_F(FifoTargetTest, ALinkToAFifoOrAFileLeadsToIt) {
  open_reader();
  const auto file = dir_ / "out.prn";
  std::ofstream(file) << "old ";
  std::filesystem::create_symlink(fifo_, dir_ / "to-fifo");
  std::filesystem::create_symlink("out.prn", dir_ / "to-file");
  std::filesystem::create_symlink("to-file", dir_ / "to-link");
  for (const char* link : {"to-fifo", "to-file", "to-link"}) {
    SCOPED_TRACE(link);
    const auto printer = port((dir_ / link).string());
    ASSERT_EQ(printer->open(), printer::delivered());
    deliver_all(*printer, link);
    printer->close();
  }
  char got[16] = {};
  EXPECT_EQ(::read(reader_, got, sizeof got), 7);
  EXPECT_EQ(std::string_view(got, 7), "to-fifo");
  EXPECT_EQ(read_file(file), "old to-fileto-link");
}

TEST_F(FifoTargetTest, ReaderGoneIsIoError) {
  open_reader();
  const auto printer = port(fifo_);
  ASSERT_EQ(printer->open(), printer::delivered());
  deliver_all(*printer, "a");
  ::close(reader_);
  reader_ = -1;
  EXPECT_EQ(printer->deliver('b'), printer::failure(printer::kStatusIoError, EPIPE));
}

TEST_F(FifoTargetTest, ByteNotTakenByTheDeadlineTimesOut) {
  open_reader();
  const auto printer = port(fifo_, 0.2);
  ASSERT_EQ(printer->open(), printer::delivered());
  const int other_writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other_writer, 0);
  fill(other_writer);
  EXPECT_EQ(printer->deliver('a'),
            printer::failure(printer::kStatusTimeout, "no byte taken in 0.2 s"));
  ::close(other_writer);
}

// A listener on the loopback address of `family`; -1 where the family is not configured.
int listen_on(int family, bool accepting, int& tcp_port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    size = sizeof v6;
  }
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if (::bind(fd, raw, size) != 0 || (accepting && ::listen(fd, 4) != 0) ||
      ::getsockname(fd, raw, &size) != 0) {
    ::close(fd);
    return -1;
  }
  tcp_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                     : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return fd;
}

class SocketTargetTest : public PrinterTargetTest, public ::testing::WithParamInterface<int> {
 protected:
  std::string target(int tcp_port) const {
    const std::string host = GetParam() == AF_INET ? "127.0.0.1" : "[::1]";
    return "socket://" + host + ":" + std::to_string(tcp_port);
  }
};

TEST_P(SocketTargetTest, ListenerReceivesTheBytes) {
  int tcp_port = 0;
  const int listener = listen_on(GetParam(), true, tcp_port);
  if (listener < 0) GTEST_SKIP() << "no loopback address of this family";
  const auto printer = port(target(tcp_port));
  ASSERT_EQ(printer->open(), printer::delivered());
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  deliver_all(*printer, std::string("\x1b@ok\r\n\0", 7));
  printer->close();
  EXPECT_EQ(read_to_end(connection), std::string("\x1b@ok\r\n\0", 7));
  ::close(connection);
  ::close(listener);
}

TEST_P(SocketTargetTest, RefusedConnectionIsAbsent) {
  int tcp_port = 0;
  const int bound = listen_on(GetParam(), false, tcp_port);  // holds the port, never listens
  if (bound < 0) GTEST_SKIP() << "no loopback address of this family";
  const auto printer = port(target(tcp_port));
  EXPECT_EQ(printer->open(), printer::no_port(ECONNREFUSED));
  ::close(bound);
}

INSTANTIATE_TEST_SUITE_P(Loopback, SocketTargetTest, ::testing::Values(AF_INET, AF_INET6));

// At the normal end the server must confirm the job by closing its side once it has read
// everything; a server that keeps the bytes unread never does.
TEST_F(PrinterTargetTest, APrintServerConfirmsTheEndByClosing) {
  enum class Server { reads_all_and_closes, never_reads, resets };
  struct Case {
    const char* name;
    Server server;
    std::uint8_t status;
    const char* detail;  // nullptr: an errno instead
  };
  const Case cases[] = {
      {"reads all and closes", Server::reads_all_and_closes, 0, ""},
      {"never reads", Server::never_reads, printer::kStatusTimeout,
       "the print server did not confirm the end of the job in 0.3 s"},
      {"resets", Server::resets, printer::kStatusIoError, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int tcp_port = 0;
    const int listener = listen_on(AF_INET, true, tcp_port);
    ASSERT_GE(listener, 0);
    const auto printer = port("socket://127.0.0.1:" + std::to_string(tcp_port), 0.3);
    ASSERT_EQ(printer->open(), printer::delivered());
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    deliver_all(*printer, "\x1b@job");
    std::string received;
    std::thread server([&] {
      if (c.server == Server::reads_all_and_closes) {
        received = read_to_end(connection);
        ::shutdown(connection, SHUT_RDWR);
      } else if (c.server == Server::resets) {
        const linger abort_at_close{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
        ::shutdown(connection, SHUT_RD);
        ::close(connection);
      }
    });
    const auto started = Waiter::Clock::now();
    const printer::Delivery answer = printer->finish();
    EXPECT_EQ(answer.status, c.status);
    EXPECT_FALSE(answer.vanished);
    if (c.detail) {
      EXPECT_EQ(answer.detail, c.detail);
    } else {
      EXPECT_NE(answer.error_number, 0);
    }
    EXPECT_LT(Waiter::Clock::now() - started, 2s);
    server.join();
    if (c.server == Server::reads_all_and_closes) {
      EXPECT_EQ(received, "\x1b@job");
    }
    if (c.server != Server::resets) ::close(connection);
    ::close(listener);
  }
}

TEST_F(PrinterTargetTest, CommandReadsTheBytesAndFinishWaitsForIt) {
  const auto file = dir_ / "spooled";
  const auto printer = port("|cat > " + file.string());
  ASSERT_EQ(printer->open(), printer::delivered());
  deliver_all(*printer, "job\r\n");
  EXPECT_EQ(printer->finish(), printer::delivered());
  EXPECT_EQ(read_file(file), "job\r\n");
}

// The end of a print command is its exit status: a shell that cannot run it is no printer.
TEST_F(PrinterTargetTest, ACommandsExitStatusIsTheAnswerAtTheEnd) {
  const std::pair<std::string, printer::Delivery> cases[] = {
      {"cat >/dev/null", printer::delivered()},
      {"cat >/dev/null; exit 3", printer::failure(printer::kStatusIoError, "exit status 3")},
      {"cat >/dev/null; echo 'lp: no queue' >&2; exit 1",
       printer::failure(printer::kStatusIoError, "exit status 1: lp: no queue")},
      {"cat >/dev/null; kill -9 $$",
       printer::failure(printer::kStatusIoError, "killed by signal 9 (Killed)")},
      {"cat >/dev/null; exit 126", printer::no_port("exit status 126")},
      {"cat >/dev/null; quorvadel-no-such-command 2>/dev/null",
       printer::no_port("exit status 127")},
  };
  for (const auto& [command, answer] : cases) {
    SCOPED_TRACE(command);
    const auto printer = port("|" + command);
    ASSERT_EQ(printer->open(), printer::delivered());
    deliver_all(*printer, "job");
    EXPECT_EQ(printer->finish(), answer);
  }
}

// A command that writes much before it reads is drained while it is fed, so it never blocks on
// its output; of each stream the first 4 KiB are kept and the cut is said.
TEST_F(PrinterTargetTest, ACommandsOutputIsDrainedWhileItIsFedAndKeptInPart) {
  const auto file = dir_ / "spooled";
  const auto printer = port("|head -c 200000 /dev/zero | tr '\\0' e >&2; echo done; cat > " +
                            file.string() + "; exit 4");
  ASSERT_EQ(printer->open(), printer::delivered());
  const std::string job(100000, 'j');
  deliver_all(*printer, job);
  EXPECT_EQ(printer->finish(),
            printer::failure(printer::kStatusIoError, "exit status 4: " + std::string(4096, 'e')));
  EXPECT_EQ(read_file(file), job);
  EXPECT_EQ(printer->output(), "done\n" + std::string(4096, 'e') +
                                   "\nquorvadel: the print command's standard error was cut "
                                   "after 4096 bytes\n");
}

// A pseudo-terminal standing in for a serial printer.
class TerminalTargetTest : public PrinterTargetTest {
 protected:
  void SetUp() override {
    PrinterTargetTest::SetUp();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    name_ = ::ptsname(master_);
    terminal_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(terminal_, 0);
  }
  void TearDown() override {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
    PrinterTargetTest::TearDown();
  }
  termios settings() const {
    termios now{};
    EXPECT_EQ(::tcgetattr(terminal_, &now), 0);
    return now;
  }

  int master_ = -1;
  int terminal_ = -1;
  std::string name_;
};

TEST_F(TerminalTargetTest, BytesPassUntranslatedAndTheSettingsComeBack) {
  const termios before = settings();
  ASSERT_TRUE(before.c_oflag & ONLCR);
  const auto printer = port(name_);
  ASSERT_EQ(printer->open(), printer::delivered());
  deliver_all(*printer, "\n");
  char got[4] = {};
  EXPECT_EQ(::read(master_, got, sizeof got), 1);
  EXPECT_EQ(got[0], '\n');
  printer->close();
  const termios after = settings();
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(TerminalTargetTest, ByteNotTakenByTheDeadlineTimesOut) {
  const auto printer = port(name_, 0.05);
  ASSERT_EQ(printer->open(), printer::delivered());
  fill(terminal_);
  EXPECT_EQ(printer->deliver('a'),
            printer::failure(printer::kStatusTimeout, "no byte taken in 0.05 s"));
}

}  // namespace
}  // namespace quorvadel::posix

// The CUPS and IPP targets against a real scheduler of the test's own: the bytes reach the
// printer behind the queue unchanged, every failure gets its report, no job is left open,
// and --list-printers shows what the scheduler holds.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cups/scratch_cups.h"
#include "posix/unique_fd.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

const std::string kBinary = QUORVADEL_BINARY;
const std::string kBackend = QUORVADEL_PDF_BACKEND;
const std::string kRenderer = QUORVADEL_RENDERER;
const std::string kQueue = "Q";

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// The program with `arguments`, `keys` piped in, stdout and stderr kept; `environment`
// ("NAME=value ...") before it. Killed at the deadline, which shows as status 137.
ProgramRun run_piped(const TempDir& dir, const std::vector<std::string>& arguments,
                     std::string_view keys, std::string_view environment = "") {
  std::string line = "printf %s " + shell_quote(keys) + " | " + std::string(environment) +
                     " exec " + shell_quote(kBinary);
  for (const std::string& argument : arguments) line += " " + shell_quote(argument);
  line += " >" + shell_quote(dir.file("stdout")) + " 2>" + shell_quote(dir.file("stderr"));
  const std::string seconds = std::to_string(kPatience.count() / 1000);
  const int status = run_command({"timeout", "-s", "KILL", seconds, "/bin/sh", "-c", line}).status;
  return {status, read_file(dir.file("stdout")), read_file(dir.file("stderr"))};
}

// What a printer file receives for the same keys: the bytes the queue must pass on.
std::string bytes_for(std::string_view keys) {
  TempDir dir;
  const ProgramRun run = run_piped(dir, {"--printer", dir.file("reference.prn")}, keys);
  EXPECT_EQ(run.status, 0) << run.err;
  return read_file(dir.file("reference.prn"));
}

// The ways of naming a queue of the scratch scheduler: on the command line, or through the
// server that libcups takes from CUPS_SERVER.
struct TargetForm {
  std::string_view name;
  std::string (*target)(const std::string& server, const std::string& queue);
  bool server_from_environment = false;
};

std::string cups_target(const std::string& server, const std::string& queue) {
  return "cups:" + queue + "@" + server;
}
std::string ipp_target(const std::string& server, const std::string& queue) {
  return "ipp://" + server + "/printers/" + queue;
}
std::string default_server_target(const std::string& /*server*/, const std::string& queue) {
  return "cups:" + queue;
}

void PrintTo(const TargetForm& form, std::ostream* out) { *out << form.name; }

constexpr TargetForm kForms[] = {{"Cups", cups_target},
                                 {"Ipp", ipp_target},
                                 {"CupsServerVariable", default_server_target, true}};

class CupsTargetTest : public ::testing::TestWithParam<TargetForm> {
 protected:
  void SetUp() override { scheduler.add_raw_queue(kQueue, printer.device_uri()); }

  // The program is pointed at the fixture's scheduler unless a test names another server.
  void point_at(const std::string& other_server) { server = other_server; }
  std::string target(const std::string& queue = kQueue) const {
    return GetParam().target(server, queue);
  }
  std::string environment() const {
    return GetParam().server_from_environment ? "CUPS_SERVER=" + server : "";
  }
  ProgramRun run_program(const std::vector<std::string>& arguments, std::string_view keys) const {
    return run_piped(dir, arguments, keys, environment());
  }
  // The command of the tmux pane, which execs it.
  std::string pane_line() const {
    const std::string env = environment().empty() ? "" : "env " + environment() + " ";
    return env + shell_quote(kBinary) + " --printer " + shell_quote(target()) + " 2>" +
           shell_quote(dir.file("stderr"));
  }

  // Once the scheduler has dealt with it, no job of the run may be pending or held.
  ::testing::AssertionResult no_job_left_open() const {
    std::string jobs;
    if (wait_until([&] { return (jobs = scheduler.unfinished_jobs()).empty(); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "jobs still open:\n" << jobs;
  }

  TempDir dir;
  RecordingPrinter printer;  // listening before the queue exists, as its backend needs
  ScratchScheduler scheduler;
  std::string server = scheduler.server();
};

TEST_P(CupsTargetTest, AStyleSelectionReachesThePrinterByteForByteAsOneRawJob) {
  TmuxSession session(dir, pane_line());
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_text("(B)"));
  session.send_keys({"b"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  session.send_keys({"Space"});
  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));

  EXPECT_EQ(printer.next_job(), bytes_for("cbx "));
  EXPECT_TRUE(no_job_left_open());
  EXPECT_NE(scheduler.page_log().find("Quorvadel Printer Control"), std::string::npos)
      << scheduler.page_log();
}

// The sheet is more than a chunk holds, so chunks go out both full and at key waits.
TEST_P(CupsTargetTest, TheWholeSampleSheetReachesThePrinterByteForByte) {
  const ProgramRun run = run_program({"--printer", target()}, "hx ");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string expected = bytes_for("hx ");
  ASSERT_GT(expected.size(), 1024u);
  EXPECT_EQ(printer.next_job(), expected);
  EXPECT_TRUE(no_job_left_open());
}

// SIGTERM at the main menu: the job holds what was sent and is printed, not left open.
TEST_P(CupsTargetTest, ATerminationFinishesTheJobWithWhatWasSent) {
  TmuxSession session(dir, pane_line());
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_text("(B)"));
  session.send_keys({"b"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  ::kill(session.program_pid(), SIGTERM);
  EXPECT_EQ(session.wait_for_exit(), 128 + SIGTERM);

  EXPECT_EQ(printer.next_job(), bytes_for("cb"));
  EXPECT_TRUE(no_job_left_open());
}

TEST_P(CupsTargetTest, ADisabledQueueIsADeviceFaultAndGetsNoJob) {
  ASSERT_EQ(scheduler.run("cupsdisable", {"-r", "paper jam", kQueue}).status, 0);
  const ProgramRun run = run_program({"--printer", target()}, "");
  EXPECT_EQ(run.status, 25);
  EXPECT_NE(run.out.find("Device Fault at address 1A2F:0100"), std::string::npos);
  EXPECT_EQ(run.err, "quorvadel: " + target() + ": the printer is stopped (paper jam)\n");
  EXPECT_TRUE(no_job_left_open());
}

// The printer reported media-empty while printing an earlier job and the queue went on (its
// policy aborts the job): the reason stays on an idle queue that lp prints to, and so does the
// program, which names the reason once after the end.
TEST_P(CupsTargetTest, AStaleMediaEmptyReasonStopsNoJobAndIsShownAfterTheEnd) {
  scheduler.add_raw_queue("Empty", "paperout:/");
  ASSERT_EQ(
      scheduler.run("lpadmin", {"-p", "Empty", "-o", "printer-error-policy=abort-job"}).status, 0);
  scheduler.print_to("Empty");
  ASSERT_TRUE(wait_until([&] {
    return scheduler.error_log().find("Backend returned status 1") != std::string::npos;
  })) << scheduler.error_log();
  ASSERT_EQ(scheduler.run("lpadmin", {"-p", "Empty", "-v", printer.device_uri()}).status, 0);
  const ProgramRun run = run_program({"--printer", target("Empty")}, "cbx ");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "quorvadel: " + target("Empty") +
                         ": the printer reports media-empty-error (out of paper)\n");
  EXPECT_EQ(printer.next_job(), bytes_for("cbx "));
  EXPECT_TRUE(no_job_left_open());
}

// Each of these ends at once, long before its 30 s time-out: the run's deadline is 10 s.
TEST_P(CupsTargetTest, AQueueThatIsUnknownOrRejectsJobsIsUnavailable) {
  const ProgramRun unknown = run_program({"--printer", target("Nope"), "--timeout", "30"}, "");
  EXPECT_EQ(unknown.status, 68);
  EXPECT_NE(unknown.out.find("Device Unavailable at address 1A2F:0100"), std::string::npos);
  EXPECT_EQ(unknown.err,
            "quorvadel: " + target("Nope") + ": The printer or class does not exist.\n");

  ASSERT_EQ(scheduler.run("cupsreject", {kQueue}).status, 0);
  const ProgramRun rejecting = run_program({"--printer", target(), "--timeout", "30"}, "");
  EXPECT_EQ(rejecting.status, 68);
  EXPECT_TRUE(
      rejecting.err.starts_with("quorvadel: " + target() + ": the printer is not accepting jobs"))
      << rejecting.err;
  EXPECT_TRUE(no_job_left_open());
}

TEST_P(CupsTargetTest, AStoppedSchedulerIsUnavailable) {
  scheduler.stop();
  const ProgramRun run = run_program({"--printer", target(), "--timeout", "30"}, "");
  EXPECT_EQ(run.status, 68);
  EXPECT_NE(run.out.find("Device Unavailable at address 1A2F:0100"), std::string::npos);
  EXPECT_EQ(run.err, "quorvadel: " + target() + ": cannot connect to " + scheduler.server() +
                         ": connection refused (no server listening there)\n");
}

// The scheduler goes away while the program waits at its menu: the next flush fails.
TEST_P(CupsTargetTest, ASchedulerGoneDuringTheRunIsADeviceFault) {
  TmuxSession session(dir, pane_line());
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  scheduler.stop();
  session.send_keys({"i"});
  EXPECT_EQ(session.wait_for_exit(), 25);
  EXPECT_TRUE(session.wait_for_text("Device Fault at address 1A2F:0100"));
}

// The scheduler goes away while the closing screen waits: the job cannot be finished, so the
// normal end is a Device Fault at the end of the job, never a success.
TEST_P(CupsTargetTest, AJobTheServerCannotFinishMakesTheEndADeviceFault) {
  TmuxSession session(dir, pane_line());
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  scheduler.stop();
  session.send_keys({"Space"});
  EXPECT_EQ(session.wait_for_exit(), 25);
  EXPECT_TRUE(session.wait_for_text("Device Fault at address 1A2F:0150"));
  EXPECT_NE(read_file(dir.file("stderr")).find("the server did not take the job"),
            std::string::npos)
      << read_file(dir.file("stderr"));
}

// CUPS drops a request idle for its Timeout (here 1 s), document and all: the job is made
// again with every byte, and the user never learns of it.
TEST_P(CupsTargetTest, ADocumentTheServerDroppedWhileIdleIsSentAgain) {
  RecordingPrinter idle_printer;
  ScratchScheduler impatient("Timeout 1\n");
  impatient.add_raw_queue(kQueue, idle_printer.device_uri());
  point_at(impatient.server());
  TmuxSession session(dir, pane_line());
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_text("(B)"));
  session.send_keys({"b"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  ASSERT_TRUE(wait_until([&] { return impatient.has_dropped_a_client(); }));
  // A key that only redraws: the job is made again at its wait, then more is printed.
  session.send_keys({"1"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"i"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  session.send_keys({"Space"});
  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));

  EXPECT_EQ(idle_printer.next_job(), bytes_for("cb1ix "));
  std::string jobs;
  EXPECT_TRUE(wait_until([&] { return (jobs = impatient.unfinished_jobs()).empty(); })) << jobs;
}

// A server that takes the connection and never answers: the time-out, not a hang.
TEST_P(CupsTargetTest, AServerThatNeverAnswersTimesOut) {
  const LoopbackListener silent;
  point_at("127.0.0.1:" + std::to_string(silent.port()));
  const ProgramRun run = run_program({"--printer", target(), "--timeout", "0.2"}, "");
  EXPECT_EQ(run.status, 24);
  EXPECT_NE(run.out.find("Device Timeout at address 1A2F:0100"), std::string::npos);
  EXPECT_EQ(run.err, "quorvadel: " + target() + ": no answer in 0.2 s\n");
}

// The user's client.conf asks for encryption: ipp:// begins with the upgrade to TLS, as lp
// would, instead of a plain request.
TEST(EncryptionTest, IppFollowsTheUsersEncryptionSetting) {
  for (const bool required : {false, true}) {
    SCOPED_TRACE(required);
    TempDir dir;
    RecordingPrinter server;
    std::filesystem::create_directory(dir.file(".cups"));
    { std::ofstream(dir.file(".cups/client.conf")) << (required ? "Encryption Required\n" : ""); }
    const std::string target =
        "ipp://" + server.device_uri().substr(std::string("socket://").size()) + "/printers/Q";
    const ProgramRun run = run_piped(dir, {"--printer", target, "--timeout", "0.5"}, "",
                                     "HOME=" + shell_quote(dir.path()));
    EXPECT_EQ(run.status, 24) << run.err;
    const std::string request = server.next_job();
    EXPECT_EQ(request.starts_with("OPTIONS * HTTP/1.1"), required) << request;
    EXPECT_EQ(request.find("Upgrade: TLS") != std::string::npos, required) << request;
  }
}

// libcups would give a TLS handshake ten seconds whatever the time-out.
TEST(IppsTest, APeerThatSpeaksNoTlsTimesOutWithinTheTimeout) {
  TempDir dir;
  const LoopbackListener plain;
  const std::string target = "ipps://127.0.0.1:" + std::to_string(plain.port()) + "/printers/Q";
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = run_piped(dir, {"--printer", target, "--timeout", "1"}, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(run.status, 24);
  EXPECT_EQ(run.err, "quorvadel: " + target + ": 127.0.0.1:" + std::to_string(plain.port()) +
                         ": no TLS handshake in 1 s\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, CupsTargetTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A shared library that this process has loaded, found in /proc/self/maps.
std::string loaded_library(std::string_view name) {
  const std::string maps = read_file("/proc/self/maps");
  const auto at = maps.find(std::string("/") + std::string(name) + "\n");
  if (at == std::string::npos) return {};
  const auto start = maps.rfind(' ', at) + 1;
  return maps.substr(start, at + name.size() + 1 - start);
}

// Some other library under the name libcups.so.2, found first through LD_LIBRARY_PATH: libcups
// as good as missing. The CUPS targets say so; the other targets never load it.
TEST(WithoutLibcupsTest, TheCupsTargetsAreUnavailableAndTheOthersWork) {
  TempDir dir;
  const std::string stand_in = loaded_library("libm.so.6");
  ASSERT_FALSE(stand_in.empty());
  std::filesystem::copy_file(stand_in, dir.file("libcups.so.2"));
  const std::string environment = "LD_LIBRARY_PATH=" + shell_quote(dir.path());

  const ProgramRun cups = run_piped(dir, {"--printer", "cups:Q@127.0.0.1:631"}, "", environment);
  EXPECT_EQ(cups.status, 68);
  EXPECT_NE(cups.out.find("Device Unavailable at address 1A2F:0100"), std::string::npos);
  EXPECT_EQ(cups.err,
            "quorvadel: cups:Q@127.0.0.1:631: libcups is not available (libcups.so.2 has no "
            "httpConnect2)\n");

  const ProgramRun list = run_piped(dir, {"--list-printers"}, "", environment);
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("cups\t-\tlibcups not available\tlibcups.so.2 has no httpConnect2\n"),
            std::string::npos)
      << list.out;

  const ProgramRun file = run_piped(dir, {"--printer", dir.file("out.prn")}, "cbx ", environment);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(read_file(dir.file("out.prn")), bytes_for("cbx "));
}

// Without --printer, the destination of LPDEST, else of PRINTER, as lp takes it (an instance
// named after a slash changes nothing for a raw job).
TEST(DefaultPrinterTest, LpdestThenPrinterNameTheQueueUsedWithoutPrinter) {
  TempDir dir;
  RecordingPrinter printer;
  ScratchScheduler scheduler;
  scheduler.add_raw_queue(kQueue, printer.device_uri());
  const std::string server = "CUPS_SERVER=" + scheduler.server();
  for (const std::string variables : {"LPDEST=Q PRINTER=Nope", "PRINTER=Q/draft"}) {
    SCOPED_TRACE(variables);
    const ProgramRun run = run_piped(dir, {}, "cbx ", server + " " + variables);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(printer.next_job(), bytes_for("cbx "));
  }
  const ProgramRun list = run_piped(dir, {"--list-printers"}, "", server + " LPDEST=Q");
  EXPECT_TRUE(list.out.ends_with("default\tcups:Q\tused without --printer\tnamed by LPDEST\n"))
      << list.out;
}

// The CUPS default destination is never used by itself (it may be a laser printer), but the
// line about the missing printer names it.
TEST(DefaultPrinterTest, WithoutAPrinterDeviceTheHintNamesTheCupsDefault) {
  if (::access("/dev/usb/lp0", F_OK) == 0 || ::access("/dev/lp0", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a printer device";
  }
  TempDir dir;
  RecordingPrinter printer;
  ScratchScheduler scheduler;
  scheduler.add_raw_queue("office", printer.device_uri());
  ASSERT_EQ(scheduler.run("lpadmin", {"-d", "office"}).status, 0);
  const ProgramRun run = run_piped(dir, {}, "", "CUPS_SERVER=" + scheduler.server());
  EXPECT_EQ(run.status, 68);
  EXPECT_TRUE(run.err.ends_with(
      "quorvadel: no printer found; name one with --printer (the CUPS default is cups:office)\n"))
      << run.err;
  EXPECT_EQ(printer.next_job(std::chrono::milliseconds(200)), "");
}

// For each of `signals`, the program that `command` starts (with a long time-out) waits on a
// server that takes the connection and never answers; the signal ends it at once, by itself.
void each_signal_ends_it_at_once(const LoopbackListener& silent, const std::string& command,
                                 std::initializer_list<int> signals) {
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    TempDir dir;
    TmuxSession session(dir, command + " --timeout 30 2>" + shell_quote(dir.file("stderr")));
    pollfd waiting{silent.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, static_cast<int>(kPatience.count())), 1);
    const posix::UniqueFd connection(::accept(silent.fd(), nullptr, nullptr));
    const auto start = std::chrono::steady_clock::now();
    ::kill(session.program_pid(), signal);
    EXPECT_EQ(session.wait_for_exit(), 128 + signal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

// Looking for the CUPS default after the report, the terminal given back, the program ends at
// once on a termination or the break, as at the other waits of the end: here the server takes
// the connection and never answers.
TEST(DefaultPrinterTest, ASignalWhileTheHintWaitsForTheServerEndsTheProgramAtOnce) {
  if (::access("/dev/usb/lp0", F_OK) == 0 || ::access("/dev/lp0", F_OK) == 0) {
    GTEST_SKIP() << "this machine has a printer device";
  }
  const LoopbackListener silent;
  each_signal_ends_it_at_once(silent,
                              "env -u LPDEST -u PRINTER CUPS_SERVER=127.0.0.1:" +
                                  std::to_string(silent.port()) + " " + shell_quote(kBinary),
                              {SIGINT, SIGTERM});
}

// A termination or the break while the job is being made at start, before the screen is taken,
// ends the program at once, however long the time-out: here the server takes the connection
// and never answers.
TEST(CupsSignalTest, ASignalWhileTheJobIsMadeAtStartEndsTheProgramAtOnce) {
  const LoopbackListener silent;
  each_signal_ends_it_at_once(
      silent, shell_quote(kBinary) + " --printer cups:q@127.0.0.1:" + std::to_string(silent.port()),
      {SIGINT, SIGTERM, SIGHUP});
}

// The same at the end, once the terminal is given back, while the server does not confirm the
// job (the scheduler stopped, as a hung one).
TEST(CupsSignalTest, ASignalWhileTheServerDoesNotConfirmTheJobEndsTheProgramAtOnce) {
  TempDir dir;
  RecordingPrinter printer;
  ScratchScheduler scheduler;
  scheduler.add_raw_queue(kQueue, printer.device_uri());
  TmuxSession session(dir, shell_quote(kBinary) + " --printer " +
                               shell_quote(cups_target(scheduler.server(), kQueue)) +
                               " --timeout 30 2>" + shell_quote(dir.file("stderr")));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  ::kill(scheduler.pid(), SIGSTOP);
  session.send_keys({"Space"});
  const bool screen_given_back =
      wait_until([&] { return session.display("#{alternate_on}") == "0"; });
  const auto start = std::chrono::steady_clock::now();
  ::kill(session.program_pid(), SIGTERM);
  const std::optional<int> status = session.wait_for_exit();
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(scheduler.pid(), SIGCONT);
  ASSERT_TRUE(screen_given_back);
  EXPECT_EQ(status, 128 + SIGTERM) << read_file(dir.file("stderr"));
  EXPECT_LT(took, std::chrono::seconds(3));
}

// Whether the program's main thread waits on one descriptor alone (a wait of libcups for the
// server), not on two (the terminal and the signals, as at a key wait).
bool waits_on_one_descriptor(pid_t pid) {
  std::ifstream calls("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string descriptors;
  std::string count;
  calls >> number >> descriptors >> count;
  return (number == SYS_poll || number == SYS_ppoll) && count == "0x1";
}

// And during the run, while the job is made again (the server dropped it while idle) and the
// server has stopped answering: the program ends by the signal, not by the time-out.
TEST(CupsSignalTest, ASignalWhileTheRunWaitsForAHungServerEndsTheProgram) {
  TempDir dir;
  RecordingPrinter printer;
  ScratchScheduler impatient("Timeout 1\n");
  impatient.add_raw_queue(kQueue, printer.device_uri());
  TmuxSession session(dir, shell_quote(kBinary) + " --printer " +
                               shell_quote(cups_target(impatient.server(), kQueue)) +
                               " --timeout 30 2>" + shell_quote(dir.file("stderr")));
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_text("(B)"));
  session.send_keys({"b"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  ASSERT_TRUE(wait_until([&] { return impatient.has_dropped_a_client(); }));
  ::kill(impatient.pid(), SIGSTOP);
  session.send_keys({"1"});  // redraws; the job is made again at the key wait after it
  const bool waiting = wait_until([&] { return waits_on_one_descriptor(session.program_pid()); });
  const auto start = std::chrono::steady_clock::now();
  ::kill(session.program_pid(), SIGTERM);
  const std::optional<int> status = session.wait_for_exit();
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(impatient.pid(), SIGCONT);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(status, 128 + SIGTERM) << read_file(dir.file("stderr"));
  EXPECT_LT(took, std::chrono::seconds(4));  // the grace of 2 s at most
}

// A queue whose backend is quorvadel-pdf, writing into a spool directory of the test's own. The
// renderer it runs is a script that runs the real one, which a test may replace.
class PdfBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPdfQueue = "escp-pdf";
  // A job runs the renderer over a whole sample sheet, slow under the sanitizers and load.
  static constexpr std::chrono::milliseconds kRenderingPatience = 3 * kPatience;

  void SetUp() override {
    scheduler.add_backend("quorvadel-pdf", kBackend);
    scheduler.add_raw_queue(kPdfQueue, "quorvadel-pdf:" + spool());
    use_renderer("exec " + shell_quote(kRenderer) + " \"$@\"");
  }
  // The renderer runs as the job's user, who must reach the script.
  static std::string open_dir(const TempDir& dir) {
    ::chmod(dir.path().c_str(), 0755);
    return dir.file("render");
  }
  void use_renderer(const std::string& script) const {
    { std::ofstream(renderer) << "#!/bin/sh\n" << script << "\n"; }
    ::chmod(renderer.c_str(), 0755);
  }
  std::string spool() const { return dir.file("spool"); }
  // The names in the spool directory once the jobs are done and no hidden part is left, sorted.
  std::vector<std::string> spool_files(std::size_t count) const {
    std::vector<std::string> names;
    wait_until(
        [&] {
          names.clear();
          std::error_code error;
          for (const auto& entry : std::filesystem::directory_iterator(spool(), error)) {
            names.push_back(entry.path().filename().string());
          }
          const bool writing = std::ranges::any_of(
              names, [](const std::string& name) { return name.starts_with('.'); });
          return names.size() >= count && !writing && scheduler.unfinished_jobs().empty();
        },
        kRenderingPatience);
    std::ranges::sort(names);
    return names;
  }
  std::string pdf_text(const std::string& name) const {
    const std::string text = dir.file("text.txt");
    EXPECT_EQ(run_command({"pdftotext", dir.file("spool/" + name), text}).status, 0);
    return read_file(text);
  }
  void expect_users_own(const std::string& name) const {
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("spool/" + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, 65534u) << name;  // nobody
    EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
  }
  void print_sheet(const std::string& title) const {
    const std::string sheet = dir.file("sheet.prn");
    { std::ofstream(sheet, std::ios::binary) << bytes_for("hx "); }
    ASSERT_EQ(
        scheduler.run("lp", {"-U", "nobody", "-d", kPdfQueue, "-o", "raw", "-t", title, sheet})
            .status,
        0);
  }

  TempDir dir;
  std::string renderer = open_dir(dir);
  ScratchScheduler scheduler{"", "SetEnv QUORVADEL_RENDER " + renderer + "\n"};
};

// The sample sheet through lp, then the program itself as the printer's user: each a PDF of the
// sheet, named after its job, the user's alone.
TEST_F(PdfBackendTest, ARawJobBecomesAPdfOfItsTextOwnedByTheJobsUser) {
  print_sheet("Sample sheet");
  const std::vector<std::string> first = spool_files(1);
  ASSERT_EQ(first, std::vector<std::string>{"1-nobody-Sample_sheet.pdf"});
  expect_users_own(first[0]);
  EXPECT_NE(pdf_text(first[0]).find("Enlarged Elite NLQ"), std::string::npos);

  const ProgramRun run =
      run_piped(dir, {"--printer", std::string("cups:") + kPdfQueue + "@" + scheduler.server()},
                "hx ", "CUPS_USER=nobody");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> both = spool_files(2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], "2-nobody-Quorvadel_Printer_Control.pdf");
  expect_users_own(both[1]);
  EXPECT_NE(pdf_text(both[1]).find("Enlarged Elite NLQ"), std::string::npos);
}

// The job's media is the renderer's paper and the device URI's ?model= its print head; lpinfo
// finds the backend's device.
TEST_F(PdfBackendTest, MediaAndTheModelOptionReachTheRendererAndLpinfoListsTheDevice) {
  ASSERT_EQ(
      scheduler
          .run("lpadmin", {"-p", "Nine", "-E", "-v", "quorvadel-pdf:" + spool() + "?model=9pin"})
          .status,
      0);
  // The renderer runs as the job's user, who may write only there.
  const std::string arguments = dir.file("arguments");
  { std::ofstream(arguments) << ""; }
  ::chmod(arguments.c_str(), 0666);
  use_renderer("echo \"$@\" >" + shell_quote(arguments) + "; exec " + shell_quote(kRenderer) +
               " \"$@\"");
  const std::string sheet = dir.file("sheet.prn");
  { std::ofstream(sheet, std::ios::binary) << bytes_for("hx "); }
  ASSERT_EQ(
      scheduler.run("lp", {"-U", "nobody", "-d", "Nine", "-o", "raw", "-o", "media=a4", sheet})
          .status,
      0);
  ASSERT_EQ(spool_files(1).size(), 1u);
  EXPECT_EQ(read_file(arguments), "--paper=a4 --model=9pin - -o -\n");

  const std::string devices =
      scheduler.run("lpinfo", {"--include-schemes", "quorvadel-pdf", "-v"}).output;
  EXPECT_EQ(devices, "direct quorvadel-pdf:/var/spool/quorvadel-pdf\n");
}

// A job the renderer refuses after writing much of the PDF, one that would print more sheets
// than it allows: the job is cancelled with the renderer's reason in the job's log (CUPS clears
// a finished job's message), the queue goes on, and no file is left, not even a part.
TEST_F(PdfBackendTest, ARefusedJobEndsWithTheRenderersReasonAndLeavesNoFile) {
  const std::string runaway = dir.file("runaway.prn");
  {
    std::ofstream out(runaway, std::ios::binary);
    for (int sheet = 0; sheet <= 10000; ++sheet) out << "x\f";
  }
  ASSERT_EQ(scheduler.run("lp", {"-U", "nobody", "-d", kPdfQueue, "-o", "raw", runaway}).status, 0);
  std::string completed;
  ASSERT_TRUE(wait_until(
      [&] {
        completed = scheduler.run("lpstat", {"-W", "completed", "-o", kPdfQueue}).output;
        return completed.find(kPdfQueue) != std::string::npos;
      },
      kRenderingPatience))
      << scheduler.error_log();
  EXPECT_EQ(spool_files(0), std::vector<std::string>{});
  EXPECT_NE(scheduler.error_log().find("[Job 1] quorvadel-render: the job would print more than "
                                       "10000 sheets"),
            std::string::npos)
      << scheduler.error_log();
  EXPECT_EQ(scheduler.run("lpstat", {"-p", kPdfQueue}).output.find("disabled"), std::string::npos);
}

// The backend run by hand as CUPS runs it (as root, umask 077): a job it cannot render names
// why, a job's user name cannot add lines of its own to what CUPS reads from the backend, and
// the spool directory it makes lets the users reach their PDFs.
TEST(PdfBackendByHandTest, ItsMessagesNameTheCauseOneLineEachAndItsDirectoryLetsUsersIn) {
  TempDir dir;
  const auto backend = [&](const std::string& user, const std::string& file) {
    return run_command({"/usr/bin/env", "DEVICE_URI=quorvadel-pdf:" + dir.file("spool"),
                        "QUORVADEL_RENDER=" + kRenderer, "/bin/sh", "-c",
                        "umask 077; exec \"$@\" 2>&1", "sh", kBackend, "7", user, "title", "1", "",
                        file});
  };
  const std::string missing = dir.file("missing.prn");
  const CommandResult unreadable = backend("nobody", missing);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(
      unreadable.output.find("ERROR: cannot read " + missing + ": No such file or directory\n"),
      std::string::npos)
      << unreadable.output;

  const CommandResult stranger = backend("ghost\nSTATE: +media-jam-error", missing);
  EXPECT_EQ(stranger.status, 5);  // CUPS_BACKEND_CANCEL
  EXPECT_EQ(stranger.output.find("\nSTATE: +media-jam-error"), std::string::npos)
      << stranger.output;
  EXPECT_NE(stranger.output.find("ERROR: no user ghost\\012STATE: +media-jam-error on this"),
            std::string::npos)
      << stranger.output;

  // Made under CUPS's umask, the directory still lets the users reach their PDFs.
  struct stat spool {};
  ASSERT_EQ(::stat(dir.file("spool").c_str(), &spool), 0);
  EXPECT_EQ(spool.st_mode & 07777, 0755u);
}

// CUPS cancels a job by SIGTERM to the backend alone: the renderer ends with it and the job's
// hidden part file goes, so that neither outlives the job. CUPS's back and side channels (3 and
// 4) stay the backend's.
TEST(PdfBackendByHandTest, ACancelledJobTakesItsRendererAndItsPartFileWithIt) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);  // the renderer runs as nobody
  const std::string started = dir.file("started");
  { std::ofstream(started) << ""; }
  ::chmod(started.c_str(), 0666);
  const std::string renderer = dir.file("render");
  {
    std::ofstream(renderer) << "#!/bin/sh\necho $$ >" << shell_quote(started)
                            << "\nprintf %s %PDF-1.5\nexec sleep 20\n";
  }
  ::chmod(renderer.c_str(), 0755);
  const std::string script =
      "DEVICE_URI=quorvadel-pdf:" + shell_quote(dir.file("spool")) +
      " QUORVADEL_RENDER=" + shell_quote(renderer) + " " + shell_quote(kBackend) +
      " 9 nobody title 1 '' /dev/null 2>/dev/null 3</dev/null 4</dev/null & backend=$!; for i in "
      "$(seq 100); do [ -s " +
      shell_quote(started) + " ] && break; sleep 0.1; done; ls /proc/$(cat " +
      shell_quote(started) + ")/fd | grep -c '^[34]$'; kill -TERM $backend; wait $backend; echo $?";
  const CommandResult run = run_command({"/bin/sh", "-c", script});
  const pid_t renderer_pid = std::atoi(read_file(started).c_str());
  ASSERT_GT(renderer_pid, 0);
  const bool renderer_ended = ::kill(renderer_pid, 0) != 0;
  ::kill(renderer_pid, SIGKILL);      // should it have outlived the backend
  EXPECT_EQ(run.output, "0\n143\n");  // no channel in the renderer; the backend ended by it
  EXPECT_TRUE(renderer_ended);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("spool")));
}

// A queue behind Basic authentication, which the scheduler checks through PAM against an
// account of the test's own; libcups would ask on the program's raw screen, in clear text.
class PasswordTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "qvtest";
  // crypt(3) SHA-512 of "secret" (openssl passwd -6 -salt quorvade secret).
  static constexpr const char* kHash =
      "$6$quorvade$qBQd3bjHLx9KbgA2ORgiqXoWsrfAVoQAQ8LI.cPkRxxm9CY40N8OTHQnon0y5.xgOuLVRBpAJCQsLxF"
      "LDWJaO0";

  void SetUp() override {
    if (!ScratchScheduler::can_have_accounts()) {
      GTEST_SKIP() << "a password needs root and mount namespaces for the scheduler's accounts";
    }
    scheduler.emplace(more_settings() +
                          "<Location /printers/Locked>\n  AuthType Basic\n  Require user " +
                          std::string(kUser) + "\n  Order allow,deny\n  Allow all\n</Location>\n",
                      "", ScratchAccount{kUser, kHash});
    scheduler->add_raw_queue("Locked", printer.device_uri());
  }
  virtual std::string more_settings() const { return ""; }
  std::string target() const { return "cups:Locked@" + scheduler->server(); }
  // The prompt as a row reads it, the blank after it cut.
  std::string prompt() const { return std::string("Password for ") + kUser + " on 127.0.0.1:"; }
  // The program in a pane once `go` exists, so keys typed before can be waiting for it.
  std::string pane_line() const {
    const std::string program = "while [ ! -e " + shell_quote(dir.file("go")) +
                                " ]; do sleep 0.05; done; CUPS_USER=" + kUser + " exec " +
                                shell_quote(kBinary) + " --printer " + shell_quote(target()) +
                                " 2>" + shell_quote(dir.file("stderr"));
    return "sh -c " + shell_quote(program);
  }
  void go() const { std::ofstream(dir.file("go")) << ""; }
  // How often the prompt stands on the pane.
  int prompts(const TmuxSession& session) const {
    int count = 0;
    for (const std::string& row : session.screen())
      count += row.find(prompt()) != std::string::npos;
    return count;
  }

  TempDir dir;
  RecordingPrinter printer;
  std::optional<ScratchScheduler> scheduler;
};

// Keys typed ahead are not the password, the password does not show, and the job is made
// once the server has taken it.
TEST_F(PasswordTest, AskedOnTheTerminalInItsNormalModeBeforeTheScreenIsTaken) {
  TmuxSession session(dir, pane_line());
  session.send_literal("typedahead");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("typedahead"));
  go();
  ASSERT_TRUE(session.wait_for_text(prompt()));
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  session.send_literal("secret");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen())) << read_file(dir.file("stderr"));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  session.send_keys({"Space"});
  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));
  EXPECT_EQ(printer.next_job(), bytes_for("x "));
  EXPECT_EQ(prompts(session), 1);
  for (const std::string& row : session.screen()) EXPECT_EQ(row.find("secret"), std::string::npos);
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
}

TEST_F(PasswordTest, ThreeWrongPasswordsAreDeviceUnavailableWithTheServersReason) {
  TmuxSession session(dir, pane_line());
  go();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(wait_until([&] { return prompts(session) == attempt; })) << attempt;
    session.send_literal("wrong" + std::to_string(attempt));
    session.send_keys({"Enter"});
  }
  EXPECT_EQ(session.wait_for_exit(), 68);
  EXPECT_TRUE(session.wait_for_text("Device Unavailable"));
  EXPECT_EQ(read_file(dir.file("stderr")), "quorvadel: " + target() + ": Unauthorized\n");
  EXPECT_EQ(prompts(session), 3);
  EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  EXPECT_EQ(printer.next_job(std::chrono::milliseconds(200)), "");
}

// The user's and the server's names stand in the prompt escaped, so neither acts on the
// terminal.
TEST_F(PasswordTest, ThePromptShowsTheNamesEscaped) {
  const std::string program = "CUPS_USER=\"$(printf 'qv\\033[2Jx')\" exec " + shell_quote(kBinary) +
                              " --printer " + shell_quote(target()) + " 2>" +
                              shell_quote(dir.file("stderr"));
  TmuxSession session(dir, "sh -c " + shell_quote(program));
  EXPECT_TRUE(session.wait_for_text("Password for qv\\033[2Jx on 127.0.0.1:"));
}

// Ctrl-C (SIGINT in the terminal's normal mode; sent to the program alone, as the pane's
// wrapper shell would die of it too), SIGTERM and SIGHUP at the prompt end the program at once,
// the terminal as it was.
TEST_F(PasswordTest, ABreakOrATerminationAtThePromptEndsTheProgramAtOnce) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    for (const char* file : {"go", "status", "pid", "stty.before", "stty.after"}) {
      std::filesystem::remove(dir.file(file));
    }
    TmuxSession session(dir, pane_line());
    go();
    ASSERT_TRUE(session.wait_for_text(prompt()));
    ::kill(session.program_pid(), signal);
    EXPECT_EQ(session.wait_for_exit(), 128 + signal);
    EXPECT_EQ(session.terminal_settings_after(), session.terminal_settings_before());
  }
  EXPECT_EQ(printer.next_job(std::chrono::milliseconds(200)), "");
}

// The server drops the idle document (its Timeout, here 1 s), and the job is made again on a new
// connection, which asks for the password again: the one given at start answers, unasked.
class IdlePasswordTest : public PasswordTest {
  std::string more_settings() const override { return "Timeout 1\n"; }
};

TEST_F(IdlePasswordTest, ThePasswordGivenAtStartAnswersARequestLaterInTheRun) {
  TmuxSession session(dir, pane_line());
  go();
  ASSERT_TRUE(session.wait_for_text(prompt()));
  session.send_literal("secret");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen())) << read_file(dir.file("stderr"));
  session.send_keys({"c"});
  ASSERT_TRUE(session.wait_for_text("(B)"));
  session.send_keys({"b"});
  ASSERT_TRUE(session.wait_for_screen(main_menu_screen()));
  ASSERT_TRUE(wait_until([&] { return scheduler->has_dropped_a_client(); }));
  session.send_keys({"x"});
  ASSERT_TRUE(session.wait_for_text("Thank you."));
  session.send_keys({"Space"});
  EXPECT_EQ(session.wait_for_exit(), 0) << read_file(dir.file("stderr"));
  EXPECT_EQ(printer.next_job(), bytes_for("cbx "));
  EXPECT_EQ(prompts(session), 1);
}

// Keys from a pipe: no prompt, and the reason says whose password and how to name another user.
TEST_F(PasswordTest, WithoutATerminalTheServersAskingIsTheErrorAtOnce) {
  const ProgramRun run = run_piped(dir, {"--printer", target()}, "x ", "CUPS_USER=qvtest");
  EXPECT_EQ(run.status, 68);
  EXPECT_EQ(run.err, "quorvadel: " + target() +
                         ": the server wants the password of qvtest, which is asked for only at "
                         "start on a terminal (CUPS_USER names another user)\n");
}

// Every line of the list has four tab-separated fields.
void expect_four_fields(const std::string& listing) {
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  }
  EXPECT_EQ(start, listing.size()) << "the last line has no line end";
}

TEST(ListPrintersTest, ShowsTheSchedulersQueuesAndItsDefault) {
  TempDir dir;
  RecordingPrinter printer;
  ScratchScheduler scheduler;
  scheduler.add_raw_queue("Lab", printer.device_uri());
  scheduler.add_raw_queue("Office", printer.device_uri());
  ASSERT_EQ(scheduler.run("lpadmin", {"-d", "Office"}).status, 0);
  ASSERT_EQ(scheduler.run("cupsdisable", {"Lab"}).status, 0);
  const ProgramRun run =
      run_piped(dir, {"--list-printers"}, "", "CUPS_SERVER=" + scheduler.server());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("cups\tcups:Lab\t" + printer.device_uri() + "\tstopped, accepting jobs\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("cups\tcups:Office\t" + printer.device_uri() +
                         "\tidle, accepting jobs, default\n"),
            std::string::npos)
      << run.out;
  expect_four_fields(run.out);
}

TEST(ListPrintersTest, WithoutASchedulerItSaysSoAndStillEndsWell) {
  TempDir dir;
  const std::string server = "127.0.0.1:" + std::to_string(free_loopback_port());
  const ProgramRun run =
      run_piped(dir, {"--list-printers", "--timeout", "2"}, "", "CUPS_SERVER=" + server);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("cups\t-\tno CUPS server at " + server +
                         "\tconnection refused (no server listening there)\n"),
            std::string::npos)
      << run.out;
  const auto last = run.out.rfind('\n', run.out.size() - 2);
  const std::string last_line = run.out.substr(last == std::string::npos ? 0 : last + 1);
  EXPECT_TRUE(last_line.starts_with("default\t/dev/")) << last_line;
  EXPECT_NE(last_line.find("\tused without --printer\t"), std::string::npos) << last_line;
  expect_four_fields(run.out);
}

// libcups's listing asks several times, each waiting the whole time-out; the time-out bounds
// them all.
TEST(ListPrintersTest, AServerThatNeverAnswersIsOneLineWithinTheTimeout) {
  TempDir dir;
  const LoopbackListener silent;
  const std::string server = "127.0.0.1:" + std::to_string(silent.port());
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run =
      run_piped(dir, {"--list-printers", "--timeout", "1"}, "", "CUPS_SERVER=" + server);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("cups\t-\tno answer from the CUPS server at " + server +
                         "\tnothing within 1 s\n"),
            std::string::npos)
      << run.out;
  expect_four_fields(run.out);
}

TEST(ListPrintersTest, AServerWithoutQueuesSaysSo) {
  TempDir dir;
  ScratchScheduler scheduler;
  const ProgramRun run =
      run_piped(dir, {"--list-printers"}, "", "CUPS_SERVER=" + scheduler.server());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(
      run.out.find("cups\t-\tno queues on " + scheduler.server() + "\tno destinations added\n"),
      std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace quorvadel::test

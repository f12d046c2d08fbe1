#include "cups/scratch_cups.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "support/printer_standins.h"

namespace quorvadel::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The scheduler runs its backends as lp, which must reach the spool through every directory.
void open_to_all(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail("mkdir");
  if (::chmod(path.c_str(), 0777) != 0) fail("chmod");
}

std::string cupsd_conf(int port, const std::string& settings) {
  return settings + "Listen 127.0.0.1:" + std::to_string(port) +
         "\n"
         "Browsing No\n"
         "DefaultAuthType None\n"
         "LogLevel warn\n"
         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
         "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
         "</Policy>\n";
}

constexpr const char* kSystemPrograms = "/usr/lib/cups";
constexpr int kStartAttempts = 5;

// What a backend says when its printer runs out of paper, then the failure it ends with.
constexpr const char* kPaperOutBackend =
    "#!/bin/sh\n"
    "if [ $# -eq 0 ]; then echo 'direct paperout \"Unknown\" \"Out of paper\"'; exit 0; fi\n"
    "echo 'STATE: +media-empty-error' >&2\n"
    "echo 'ERROR: out of paper' >&2\n"
    "exit 1\n";

// The scheduler's programs: the system's, and one more backend. The scheduler runs only
// programs in directories that root owns and nobody else may write to, hence 0755.
void make_programs(const std::string& bin) {
  namespace fs = std::filesystem;
  for (const std::string& dir : {bin, bin + "/backend"}) {
    if (::mkdir(dir.c_str(), 0755) != 0) fail("mkdir");
  }
  for (const auto& entry : fs::directory_iterator(kSystemPrograms)) {
    if (entry.path().filename() != "backend") {
      fs::create_directory_symlink(entry.path(), bin / entry.path().filename());
    }
  }
  for (const auto& entry : fs::directory_iterator(std::string(kSystemPrograms) + "/backend")) {
    fs::create_symlink(entry.path(), bin + "/backend/" + entry.path().filename().string());
  }
  const std::string paperout = bin + "/backend/paperout";
  write_file(paperout, kPaperOutBackend);
  if (::chmod(paperout.c_str(), 0755) != 0) fail("chmod");
}

// Everything the scheduler writes lies inside `dir`; its programs are the system's, linked there.
std::string cups_files_conf(const std::string& dir) {
  constexpr std::pair<const char*, const char*> kInside[] = {
      {"ServerRoot", ""},
      {"RequestRoot", "/spool"},
      {"TempDir", "/tmp"},
      {"CacheDir", "/cache"},
      {"StateDir", "/state"},
      {"AccessLog", "/log/access_log"},
      {"ErrorLog", "/log/error_log"},
      {"PageLog", "/log/page_log"},
      {"ServerBin", "/bin"},
  };
  std::string conf = "User lp\nGroup lp\nDataDir /usr/share/cups\n";
  for (const auto& [directive, path] : kInside) {
    conf += std::string(directive) + " " + dir + path + "\n";
  }
  return conf;
}

}  // namespace

LoopbackListener::LoopbackListener()
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
  if (fd_ < 0) fail("socket");
  port_ = bind_loopback(fd_);
  if (::listen(fd_, 16) != 0) fail("listen");
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::string RecordingPrinter::next_job(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long>(ms.count(), 0));
  };
  pollfd waiting{listener_.fd(), POLLIN, 0};
  if (::poll(&waiting, 1, left()) <= 0) return {};
  const int connection = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return {};
  std::string job;
  for (;;) {
    pollfd in{connection, POLLIN, 0};
    if (::poll(&in, 1, left()) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    job.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(connection);
  return job;
}

// Below the kernel's range for ports it hands out itself (32768 and up on Linux), so that no
// listener of another test, bound to port 0, can be given it.
int unassigned_loopback_port() {
  std::random_device choose;
  std::uniform_int_distribution<int> ports(20000, 32000);
  for (;;) {
    const int port = ports(choose);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
}

int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  const int port = bind_loopback(fd);
  ::close(fd);
  return port;
}

// The system's accounts and `account`, as the files the scheduler's namespace sees.
void write_accounts(const std::string& dir, const ScratchAccount& account) {
  write_file(dir + "/passwd", read_file("/etc/passwd") + account.user +
                                  ":x:64000:64000::/nonexistent:/usr/sbin/nologin\n");
  write_file(dir + "/shadow", read_file("/etc/shadow") + account.user + ":" +
                                  account.password_hash + ":19000:0:99999:7:::\n");
  if (::chmod((dir + "/shadow").c_str(), 0600) != 0) fail("chmod");
}

bool ScratchScheduler::can_have_accounts() {
  return ::geteuid() == 0 && run_command({"unshare", "-m", "true"}).status == 0;
}

ScratchScheduler::ScratchScheduler(const std::string& settings, const std::string& file_settings,
                                   const std::optional<ScratchAccount>& account)
    : with_account_(account.has_value()) {
  const std::string& dir = dir_.path();
  if (account) write_accounts(dir, *account);
  open_to_all(dir);
  for (const char* sub : {"spool", "tmp", "cache", "state", "log"}) open_to_all(dir + "/" + sub);
  write_file(dir + "/cups-files.conf", cups_files_conf(dir) + file_settings);
  make_programs(dir + "/bin");
  // Another test may take the port between the look and cupsd's bind; cupsd then ends, and
  // a further port is tried.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    port_ = unassigned_loopback_port();
    write_file(dir + "/cupsd.conf", cupsd_conf(port_, settings));
    start();
    if (wait_until([&] { return ready() || !running(); }) && running()) return;
    stop();
  }
  throw std::runtime_error(
      "the scratch cupsd never answered: " + read_file(dir_.file("log/cupsd.out")) + error_log());
}

void ScratchScheduler::start() {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string output = dir_.file("log/cupsd.out");
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv{
      "cupsd", "-f", "-c", dir_.file("cupsd.conf"), "-s", dir_.file("cups-files.conf")};
  if (with_account_) {
    // unshare and sh exec, so the pid is cupsd's.
    argv.insert(argv.begin(), {"unshare", "-m", "sh", "-c",
                               "mount --bind \"$0\" /etc/passwd && mount --bind \"$1\" "
                               "/etc/shadow && shift && exec \"$@\"",
                               dir_.file("passwd"), dir_.file("shadow")});
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int error = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::system_error(error, std::generic_category(), "spawn cupsd");
  }
}

// lpstat alone would also be content with another program listening on the port.
bool ScratchScheduler::ready() { return running() && run_once("lpstat", {"-r"}).status == 0; }

bool ScratchScheduler::running() {
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

CommandResult ScratchScheduler::run_once(const std::string& command,
                                         const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"timeout", "-s", "KILL", "10", command, "-h", server()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv);
}

// Right after its start the scheduler may still turn a connection away now and then.
CommandResult ScratchScheduler::run(const std::string& command,
                                    const std::vector<std::string>& arguments) const {
  CommandResult result;
  wait_until([&] { return (result = run_once(command, arguments)).status == 0; });
  return result;
}

void ScratchScheduler::add_raw_queue(const std::string& name, const std::string& device_uri) {
  const CommandResult added = run("lpadmin", {"-p", name, "-E", "-v", device_uri});
  if (added.status != 0) throw std::runtime_error("lpadmin could not add " + name);
}

void ScratchScheduler::add_backend(const std::string& name, const std::string& program) {
  const std::string backend = dir_.file("bin/backend/" + name);
  std::filesystem::copy_file(program, backend);
  if (::chmod(backend.c_str(), 0700) != 0) fail("chmod");
}

void ScratchScheduler::print_to(const std::string& queue) const {
  const std::string job = dir_.file("job.txt");
  write_file(job, "x");
  if (run("lp", {"-d", queue, "-o", "raw", job}).status != 0) {
    throw std::runtime_error("lp could not print to " + queue);
  }
}

std::string ScratchScheduler::unfinished_jobs() const { return run("lpstat", {"-o"}).output; }

std::string ScratchScheduler::page_log() const { return read_file(dir_.file("log/page_log")); }

std::string ScratchScheduler::error_log() const { return read_file(dir_.file("log/error_log")); }

// /proc/net/tcp: "sl local_address rem_address st ...", addresses as HEXIP:HEXPORT; state 08
// is CLOSE_WAIT, a connection whose other end has closed.
bool ScratchScheduler::has_dropped_a_client() const {
  std::ifstream table("/proc/net/tcp");
  std::array<char, 8> port_text{};
  std::snprintf(port_text.data(), port_text.size(), "%04X", port_);
  const std::string remote = "0100007F:" + std::string(port_text.data());
  std::string slot, local, peer, state, rest;
  std::getline(table, rest);
  while (table >> slot >> local >> peer >> state && std::getline(table, rest)) {
    if (peer == remote && state == "08") return true;
  }
  return false;
}

void ScratchScheduler::stop() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5s)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

}  // namespace quorvadel::test

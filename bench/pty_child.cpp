#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "posix/poll_timeout.h"

namespace quorvadel::bench {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr auto kLingerLimit = std::chrono::milliseconds(500);

// The environment of every measured program: the same terminal, locale and colours.
std::vector<std::string> environment_for(const std::string& term) {
  constexpr std::array<std::string_view, 8> kReplaced{
      "COLORTERM=", "NO_COLOR=", "ESCDELAY=", "LC_ALL=", "LC_CTYPE=", "TMUX=", "TERM=", "LANG="};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const auto replaced = [&](std::string_view name) { return variable.starts_with(name); };
    if (std::none_of(kReplaced.begin(), kReplaced.end(), replaced)) {
      environment.emplace_back(variable);
    }
  }
  environment.push_back("TERM=" + term);
  environment.emplace_back("LANG=C.UTF-8");
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string read_proc(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// The program opens the terminal as the leader of a session of its own, which makes it its
// controlling terminal, as login_tty() would. posix_spawn() does not copy this process, so the
// clock runs from the request to start to the program's output with little of the harness in
// between: no copy of its memory, no pseudo-terminal being made.
PtyChild::PtyChild(const std::vector<std::string>& argv, const PtyOptions& options) {
  winsize size{};
  size.ws_row = kPtyRows;
  size.ws_col = kPtyColumns;
  int terminal = -1;
  if (openpty(&master_, &terminal, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  std::array<char, 64> name{};
  const bool named = ttyname_r(terminal, name.data(), name.size()) == 0;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(terminal, F_SETFD, FD_CLOEXEC);
  if (options.raw) {  // for programs that do not set raw mode themselves
    termios mode{};
    tcgetattr(terminal, &mode);
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
  }
  if (!named) {
    close(terminal);
    throw std::runtime_error("the pseudo-terminal has no name");
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, name.data(), O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environment_for(options.term);
  const std::vector<char*> argument_pointers = pointers_to(arguments);
  const std::vector<char*> environment_pointers = pointers_to(environment);
  started_ = Clock::now();
  const int error = posix_spawn(&pid_, argument_pointers[0], &actions, &attributes,
                                argument_pointers.data(), environment_pointers.data());
  // Kept open until the program has its own, so the master never reads as hung up.
  close(terminal);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  last_byte_ = started_;
}

PtyChild::~PtyChild() {
  finish();
  if (master_ >= 0) close(master_);
}

std::string PtyChild::take_output() { return std::exchange(output_, {}); }

bool PtyChild::read_once(int timeout_ms) {
  pollfd fds{master_, POLLIN, 0};
  if (poll(&fds, 1, timeout_ms) <= 0) return false;
  char buffer[kReadChunk];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return false;
    ended_ = true;  // EIO: the program has closed its side
    return false;
  }
  last_byte_ = Clock::now();
  const std::string_view bytes(buffer, static_cast<std::size_t>(n));
  output_ += bytes;
  screen_.feed(bytes);
  return true;
}

std::optional<Clock::time_point> PtyChild::read_until(const std::function<bool()>& done,
                                                      Clock::duration limit) {
  if (done()) return last_byte_;
  const auto deadline = Clock::now() + limit;
  while (!ended_ && Clock::now() < deadline) {
    if (read_once(posix::poll_timeout<Clock>(deadline)) && done()) return last_byte_;
  }
  return std::nullopt;
}

void PtyChild::read_until_quiet(Clock::duration quiet, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!ended_ && Clock::now() < deadline) {
    const auto quiet_end = std::min(Clock::now() + quiet, deadline);
    if (!read_once(posix::poll_timeout<Clock>(quiet_end))) {
      if (Clock::now() >= quiet_end) return;
    }
  }
}

void PtyChild::read_pending() {
  while (!ended_ && read_once(0)) {
  }
}

Clock::time_point PtyChild::send(std::string_view keys) {
  const auto now = Clock::now();
  while (!keys.empty()) {
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
  return now;
}

rusage PtyChild::finish() {
  rusage usage{};
  if (pid_ <= 0) return usage;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + kLingerLimit;
  int status = 0;
  while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
    read_pending();  // a program blocked on a full terminal would never see the signal
    if (Clock::now() > deadline) kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pid_ = -1;
  return usage;
}

CpuUse cpu_use(pid_t pid) {
  std::istringstream fields(read_proc(pid, "schedstat"));
  CpuUse use;
  std::uint64_t waiting = 0;
  fields >> use.nanoseconds >> waiting >> use.wakeups;
  return use;
}

long peak_resident_kb(pid_t pid) {
  std::istringstream status(read_proc(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// /proc/PID/syscall: "7 fds nfds timeout ..." while in poll(); a timeout of -1 waits forever.
bool waiting_without_limit(pid_t pid) {
  std::istringstream fields(read_proc(pid, "syscall"));
  std::string number, fds, count, timeout;
  fields >> number >> fds >> count >> timeout;
  return number == "7" && timeout == "0xffffffff";
}

}  // namespace quorvadel::bench

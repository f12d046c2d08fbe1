#include "pty_child.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "posix/poll_timeout.h"

namespace quorvadel::bench {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;
constexpr auto kLingerLimit = std::chrono::milliseconds(500);

std::string read_proc(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

test::PtyOptions on_the_tests_terminal(const PtyOptions& options) {
  test::PtyOptions fuller;
  fuller.term = options.term;
  fuller.raw = options.raw;
  return fuller;
}

}  // namespace

PtyChild::PtyChild(const std::vector<std::string>& argv, const PtyOptions& options)
    : process_(argv, on_the_tests_terminal(options)), last_byte_(process_.started()) {}

PtyChild::~PtyChild() { finish(); }

std::string PtyChild::take_output() { return std::exchange(output_, {}); }

bool PtyChild::read_once(int timeout_ms) {
  pollfd fds{process_.master(), POLLIN, 0};
  if (poll(&fds, 1, timeout_ms) <= 0) return false;
  char buffer[kReadChunk];
  const ssize_t n = read(process_.master(), buffer, sizeof buffer);
  if (n <= 0) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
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
  process_.type(keys);
  return now;
}

rusage PtyChild::finish() {
  rusage usage{};
  if (process_.reap(WNOHANG, &usage)) return usage;
  kill(process_.pid(), SIGTERM);
  const auto deadline = Clock::now() + kLingerLimit;
  while (!process_.reap(WNOHANG, &usage)) {
    read_pending();  // a program blocked on a full terminal would never see the signal
    if (Clock::now() > deadline) kill(process_.pid(), SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

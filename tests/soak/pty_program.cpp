#include "soak/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

extern char** environ;

namespace quorvadel::test {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Settings of the test's own terminal that would change how the program paints or decodes.
constexpr std::array<std::string_view, 5> kDroppedVariables{
    "LC_ALL=", "LC_CTYPE=", "COLORTERM=", "NO_COLOR=", "ESCDELAY="};

bool sets(std::string_view variable, std::string_view assignment) {
  return variable.starts_with(assignment.substr(0, assignment.find('=') + 1));
}

// The test's environment without kDroppedVariables, then the fixed terminal and locale and
// `extra` ("NAME=value"), each replacing the test's own value.
std::vector<std::string> child_environment(std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"TERM=xterm-256color", "LANG=C.UTF-8"});
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    bool dropped = false;
    for (const std::string_view name : kDroppedVariables) dropped |= sets(variable, name);
    for (const std::string& assignment : extra) dropped |= sets(variable, assignment);
    if (!dropped) environment.emplace_back(variable);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

PtyProgram::PtyProgram(std::vector<std::string> arguments, PtySize size,
                       std::vector<std::string> environment)
    : screen_(size.rows, size.columns), last_output_(Clock::now()) {
  if (::pipe2(stop_, O_CLOEXEC) != 0) fail("pipe");
  // Everything the child needs is built before the fork.
  std::vector<std::string> variables = child_environment(std::move(environment));
  const std::vector<char*> argv = pointers(arguments);
  const std::vector<char*> envp = pointers(variables);
  winsize window{};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.columns);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &window);
  if (pid_ < 0) fail("forkpty");
  if (pid_ == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  reader_ = std::thread([this] { read_output(); });
}

PtyProgram::~PtyProgram() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  [[maybe_unused]] const auto ignored = ::write(stop_[1], "x", 1);
  reader_.join();
  ::close(master_);
  ::close(stop_[0]);
  ::close(stop_[1]);
}

void PtyProgram::read_output() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      const std::lock_guard lock(mutex_);
      screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      last_output_ = Clock::now();
      output_bytes_ += static_cast<std::size_t>(n);
      output_.append(buffer, std::min(static_cast<std::size_t>(n), kKeptOutput - output_.size()));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // EIO: the program and its terminal are gone. Wait only to be stopped.
      pollfd stop{stop_[0], POLLIN, 0};
      ::poll(&stop, 1, -1);
      return;
    }
  }
}

void PtyProgram::type(std::string_view bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      if (Clock::now() > deadline) throw std::runtime_error("the program takes no more keys");
      pollfd out{master_, POLLOUT, 0};
      ::poll(&out, 1, 100);
    } else if (errno != EINTR) {
      fail("write to the terminal");
    }
  }
}

void PtyProgram::resize(PtySize size) {
  winsize window{};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.columns);
  const std::lock_guard lock(mutex_);
  if (::ioctl(master_, TIOCSWINSZ, &window) != 0) fail("TIOCSWINSZ");
  screen_.resize(size.rows, size.columns);
}

bool PtyProgram::settle(const std::function<bool(const VtScreen&)>& ready,
                        std::chrono::milliseconds deadline, std::chrono::milliseconds quiet) {
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    {
      const std::lock_guard lock(mutex_);
      if (Clock::now() - last_output_ >= quiet && ready(screen_)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void PtyProgram::inspect(const std::function<void(VtScreen&)>& look) {
  const std::lock_guard lock(mutex_);
  look(screen_);
}

std::size_t PtyProgram::output_bytes() {
  const std::lock_guard lock(mutex_);
  return output_bytes_;
}

std::string PtyProgram::output(std::size_t offset) {
  const std::lock_guard lock(mutex_);
  return output_.substr(std::min(offset, output_.size()));
}

termios PtyProgram::modes() const {
  termios modes{};
  if (::tcgetattr(master_, &modes) != 0) fail("tcgetattr");
  return modes;
}

bool PtyProgram::running() { return !reap(WNOHANG); }

bool PtyProgram::reap(int options) {
  if (wait_status_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, options) != pid_) return false;
  wait_status_ = status;
  return true;
}

std::optional<int> PtyProgram::wait_exit(std::chrono::milliseconds deadline) {
  const auto status = wait_status(deadline);
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

std::optional<int> PtyProgram::wait_status(std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!reap(WNOHANG)) {
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return wait_status_;
}

std::string program_path() { return QUORVADEL_BINARY; }

}  // namespace quorvadel::test

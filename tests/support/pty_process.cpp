#include "support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace quorvadel::test {

namespace {

constexpr auto kTypingLimit = std::chrono::seconds(60);

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Settings of the caller's own terminal that would change how the program paints or decodes.
constexpr std::array<std::string_view, 6> kDroppedVariables{
    "COLORTERM=", "NO_COLOR=", "ESCDELAY=", "LC_ALL=", "LC_CTYPE=", "TMUX="};

bool sets(std::string_view variable, std::string_view assignment) {
  return variable.starts_with(assignment.substr(0, assignment.find('=') + 1));
}

std::vector<std::string> child_environment(const PtyOptions& options) {
  std::vector<std::string> extra{"TERM=" + options.term, "LANG=C.UTF-8"};
  extra.insert(extra.end(), options.environment.begin(), options.environment.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const auto dropped = [&](std::string_view name) { return sets(variable, name); };
    if (std::ranges::none_of(kDroppedVariables, dropped) && std::ranges::none_of(extra, dropped)) {
      environment.emplace_back(variable);
    }
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

winsize window_of(PtySize size) {
  winsize window{};
  window.ws_row = static_cast<unsigned short>(size.rows);
  window.ws_col = static_cast<unsigned short>(size.columns);
  return window;
}

}  // namespace

// The program opens the terminal as the leader of a session of its own, which makes it its
// controlling terminal, as login_tty() would. posix_spawn() does not copy this process, so the
// clock runs from the request to start to the program's output with little of the harness in
// between: no copy of its memory, no pseudo-terminal being made.
PtyProcess::PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options) {
  winsize window = window_of(options.size);
  int master = -1;
  int terminal = -1;
  if (::openpty(&master, &terminal, nullptr, nullptr, &window) != 0) fail("openpty");
  master_.reset(master);
  std::array<char, 64> name{};
  const bool named = ::ttyname_r(terminal, name.data(), name.size()) == 0;
  ::fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
  ::fcntl(master_.get(), F_SETFL, ::fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  if (options.raw) {
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
  }
  if (!named) {
    ::close(terminal);
    throw std::runtime_error("the pseudo-terminal has no name");
  }
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, name.data(), O_RDWR, 0);
  ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = child_environment(options);
  const std::vector<char*> argument_pointers = pointers_to(arguments);
  const std::vector<char*> environment_pointers = pointers_to(environment);
  started_ = Clock::now();
  const int error = ::posix_spawn(&pid_, argument_pointers[0], &actions, &attributes,
                                  argument_pointers.data(), environment_pointers.data());
  // Kept open until the program has its own, so the master never reads as hung up.
  ::close(terminal);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

PtyProcess::~PtyProcess() {
  if (!reap(WNOHANG)) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
}

void PtyProcess::type(std::string_view bytes) {
  const auto deadline = Clock::now() + kTypingLimit;
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      if (Clock::now() > deadline) throw std::runtime_error("the program takes no more keys");
      pollfd out{master_.get(), POLLOUT, 0};
      ::poll(&out, 1, 100);
    } else if (errno != EINTR) {
      fail("write to the terminal");
    }
  }
}

void PtyProcess::resize(PtySize size) {
  const winsize window = window_of(size);
  if (::ioctl(master_.get(), TIOCSWINSZ, &window) != 0) fail("TIOCSWINSZ");
}

termios PtyProcess::modes() const {
  termios modes{};
  if (::tcgetattr(master_.get(), &modes) != 0) fail("tcgetattr");
  return modes;
}

std::optional<int> PtyProcess::reap(int options, rusage* usage) {
  if (wait_status_ || pid_ <= 0) return wait_status_;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::wait4(pid_, &status, options, usage);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) wait_status_ = status;
  return wait_status_;
}

}  // namespace quorvadel::test

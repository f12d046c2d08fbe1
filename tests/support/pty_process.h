#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "posix/unique_fd.h"

namespace quorvadel::test {

struct PtySize {
  int rows = 25;
  int columns = 80;
};

struct PtyOptions {
  std::string term = "xterm-256color";
  bool raw = false;  // raw mode before the program starts, for programs that do not set it
  PtySize size;
  std::vector<std::string> environment;  // "NAME=value", each replacing the caller's own
};

// A program on a pseudo-terminal of its own, the leader of its own session, for the tests and
// the benchmark alike. Its environment is the caller's without the variables that change how a
// program paints or decodes (COLORTERM, NO_COLOR, ESCDELAY, LC_ALL, LC_CTYPE, TMUX), with TERM
// from the options, LANG=C.UTF-8 and the options' own. The terminal's side here (`master()`)
// does not block; reading it is the owner's.
class PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PtyProcess(const std::vector<std::string>& argv, const PtyOptions& options = {});
  // A program still running is killed (SIGKILL) and reaped.
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_.get(); }
  // Just before the program was asked to start.
  Clock::time_point started() const { return started_; }

  // Types the bytes, waiting while the terminal's input queue is full (a minute at most).
  void type(std::string_view bytes);
  // Changes the terminal's size; the kernel sends the program SIGWINCH.
  void resize(PtySize size);
  // The terminal's modes as the program has set them.
  termios modes() const;
  // How the program ended, as waitpid() gives it, once it has; `options` as waitpid's
  // (WNOHANG: without waiting). `usage` gets its resource usage when it is reaped here.
  std::optional<int> reap(int options, rusage* usage = nullptr);

 private:
  pid_t pid_ = -1;
  posix::UniqueFd master_;
  Clock::time_point started_;
  std::optional<int> wait_status_;
};

}  // namespace quorvadel::test

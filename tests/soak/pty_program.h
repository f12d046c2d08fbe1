#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/pty_process.h"
#include "support/vt_screen.h"

namespace quorvadel::test {

// The real program on a pseudo-terminal of its own (PtyProcess: TERM=xterm-256color,
// LANG=C.UTF-8). A thread reads the terminal all the time and replays it into a VtScreen, so
// the program never blocks on its output, whatever the test is doing.
class PtyProgram {
 public:
  using Clock = std::chrono::steady_clock;

  PtyProgram(std::vector<std::string> arguments, PtySize size = {},
             std::vector<std::string> environment = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return process_.pid(); }
  // Types the bytes, waiting while the terminal's input queue is full.
  void type(std::string_view bytes) { process_.type(bytes); }
  // Changes the terminal's size; the kernel sends the program SIGWINCH.
  void resize(PtySize size);
  // Waits until no output has come for `quiet` and `ready` holds for the screen; false at
  // the deadline.
  bool settle(const std::function<bool(const VtScreen&)>& ready,
              std::chrono::milliseconds deadline = std::chrono::seconds(30),
              std::chrono::milliseconds quiet = std::chrono::milliseconds(20));
  // Runs `look` on the screen while no output is applied to it.
  void inspect(const std::function<void(VtScreen&)>& look);
  // How many bytes the program has written to its terminal so far.
  std::size_t output_bytes();
  // The bytes it has written from `offset` on, as far as they are kept (the first
  // kKeptOutput bytes).
  std::string output(std::size_t offset = 0);
  static constexpr std::size_t kKeptOutput = 1 << 20;
  // The terminal's modes as the program has set them.
  termios modes() const { return process_.modes(); }
  bool running() { return !process_.reap(WNOHANG); }
  // The exit status once the program has ended by itself; nullopt at the deadline, or when a
  // signal ended it.
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds(30));
  // How the program ended, as waitpid() gives it; nullopt at the deadline.
  std::optional<int> wait_status(std::chrono::milliseconds deadline = std::chrono::seconds(30));

 private:
  void read_output();

  PtyProcess process_;
  // A pipe that wakes the reader when it is time to stop.
  posix::UniqueFd stop_read_;
  posix::UniqueFd stop_write_;
  std::mutex mutex_;
  VtScreen screen_;
  Clock::time_point last_output_;
  std::size_t output_bytes_ = 0;
  std::string output_;
  std::thread reader_;
};

// The program under test, as the build made it.
std::string program_path();

}  // namespace quorvadel::test

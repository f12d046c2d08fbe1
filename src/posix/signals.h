#pragma once

#include <vector>

#include "console/break_notice.h"

namespace quorvadel::posix {

// The program's signal handlers, installed for the whole run. A handler only records: the
// break (SIGINT) raises the console::BreakNotice, and every signal's number goes down a self-pipe that
// the waits watch, so nothing is drawn or freed inside a handler.
class SignalHandlers {
 public:
  explicit SignalHandlers(console::BreakNotice& break_notice);
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // Readable while signals are waiting to be taken.
  int fd() const { return read_fd_; }
  // The signals that arrived since the last call, oldest first.
  std::vector<int> take();
  // Stops the process as the terminal's suspend key would, and returns once it is continued.
  static void stop_self();

 private:
  int read_fd_ = -1;
};

}  // namespace quorvadel::posix

#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pty_child.h"

namespace quorvadel::bench {

// Where a start's time goes, from the kernel's tracer (tracefs): when exec finished loading
// the binary, when main() was entered (an uprobe) and when the first write to the terminal
// began. Its clock is CLOCK_MONOTONIC, the clock of Clock, so the points line up with the
// times the benchmark takes itself. Needs root and a mounted tracefs; available() says.
class StartTrace {
 public:
  struct Points {
    Clock::time_point exec, main, first_write;
  };

  // Probes main() of each binary; they must have a symbol table.
  explicit StartTrace(const std::vector<std::string>& binaries);
  ~StartTrace();
  StartTrace(const StartTrace&) = delete;
  StartTrace& operator=(const StartTrace&) = delete;

  bool available() const { return available_; }
  // Why not, when it is not.
  const std::string& problem() const { return problem_; }
  // The points of every process started since, by process id; reading ends the tracing.
  std::map<pid_t, Points> collect();

 private:
  struct Seen {
    std::optional<Clock::time_point> exec, main, write;
  };
  std::map<pid_t, Seen> read_trace() const;
  static bool set(const std::string& file, const std::string& value, bool append = false);
  void stop();

  std::string root_;
  std::string instance_;
  std::vector<std::string> probes_;
  bool available_ = false;
  bool stopped_ = false;
  std::string problem_;
};

// The file offset of a function in an ELF binary, from its symbol table.
std::optional<unsigned long> function_offset(const std::string& binary, const std::string& name);

}  // namespace quorvadel::bench

#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_process.h"
#include "support/vt_screen.h"

namespace quorvadel::bench {

using Clock = std::chrono::steady_clock;

inline constexpr int kPtyRows = test::PtySize{}.rows;
inline constexpr int kPtyColumns = test::PtySize{}.columns;

struct PtyOptions {
  std::string term = "xterm-256color";
  bool raw = false;  // raw mode before the program starts, for programs that do not set it
};

// A program on an 80x25 pseudo-terminal of its own (the tests' PtyProcess), its output read
// as it comes, timed and fed into a VT model.
class PtyChild {
 public:
  explicit PtyChild(const std::vector<std::string>& argv, const PtyOptions& options = {});
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return process_.pid(); }
  Clock::time_point started() const { return process_.started(); }
  const test::VtScreen& screen() const { return screen_; }
  // Everything read since the last take_output().
  const std::string& output() const { return output_; }
  std::string take_output();
  Clock::time_point last_byte() const { return last_byte_; }

  // Reads until `done` holds after a read; the time of that read, or nothing after `limit`.
  std::optional<Clock::time_point> read_until(const std::function<bool()>& done,
                                              Clock::duration limit);
  // Reads until nothing has come for `quiet` (or `limit` has passed).
  void read_until_quiet(Clock::duration quiet, Clock::duration limit);
  // Reads what has already arrived, without waiting.
  void read_pending();
  // Writes keys to the terminal; the time just before the write.
  Clock::time_point send(std::string_view keys);
  // Ends the program (SIGTERM, then SIGKILL if it lingers) and returns its resource usage.
  rusage finish();

 private:
  bool read_once(int timeout_ms);

  test::PtyProcess process_;
  bool ended_ = false;
  Clock::time_point last_byte_;
  test::VtScreen screen_{kPtyRows, kPtyColumns};
  std::string output_;
};

// What /proc tells about a running process.
struct CpuUse {
  std::uint64_t nanoseconds = 0;  // time on a CPU
  std::uint64_t wakeups = 0;      // times it was scheduled to run
};
CpuUse cpu_use(pid_t pid);
long peak_resident_kb(pid_t pid);
// True while the process sleeps in poll() with no time limit: the program waiting for a key.
bool waiting_without_limit(pid_t pid);

}  // namespace quorvadel::bench

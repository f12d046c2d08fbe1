#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace quorvadel::test {

// A listening socket on 127.0.0.1 and a port the kernel chose. Nobody accepts on it unless
// asked, so on its own it is a server that takes connections and never answers.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The printer behind a queue's socket:// device: keeps what each connection brings.
class RecordingPrinter {
 public:
  std::string device_uri() const {
    return "socket://127.0.0.1:" + std::to_string(listener_.port());
  }
  // The bytes of the next job, one connection read to its end; what came when the patience
  // ran out.
  std::string next_job(std::chrono::milliseconds patience = kPatience);

 private:
  LoopbackListener listener_;
};

// A loopback port that was free a moment ago: nothing listens there.
int free_loopback_port();

// A user whom the scheduler's password check (PAM) knows, with the crypt(3) hash of the
// password. The scheduler sees passwd and shadow files of its own, bound over the system's in
// a mount namespace of its own, so the machine's accounts are never touched.
struct ScratchAccount {
  std::string user;
  std::string password_hash;
};

// A CUPS scheduler of the test's own: `cupsd -f` with its configuration, spool, state and
// logs in a temporary directory, listening on a free 127.0.0.1 port and nowhere else.
// Stopped at the end whatever happened; the system's scheduler is never touched. Besides the
// system's backends it has `paperout:`, a printer that reports it has run out of paper.
class ScratchScheduler {
 public:
  // `settings`: more lines for cupsd.conf; `file_settings`: for cups-files.conf; `account`: a
  // user the password check knows.
  explicit ScratchScheduler(const std::string& settings = "", const std::string& file_settings = "",
                            const std::optional<ScratchAccount>& account = std::nullopt);
  // Whether a scheduler can be given an account here: root, and mount namespaces allowed.
  static bool can_have_accounts();
  ~ScratchScheduler() { stop(); }
  ScratchScheduler(const ScratchScheduler&) = delete;
  ScratchScheduler& operator=(const ScratchScheduler&) = delete;

  // "127.0.0.1:PORT", as CUPS_SERVER and the -h of the CUPS commands take it.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // cupsd's pid, for a test that stops it as a hung server.
  pid_t pid() const { return pid_; }

  // A raw queue (no model, so no filter touches the bytes), enabled and accepting jobs.
  void add_raw_queue(const std::string& name, const std::string& device_uri);
  // `program` as the backend of the scheme `name`, root's alone (0700), so the scheduler runs
  // it as root.
  void add_backend(const std::string& name, const std::string& program);
  // A CUPS command run against this scheduler, `command` -h SERVER `arguments`..., again
  // until it succeeds or the patience runs out.
  CommandResult run(const std::string& command, const std::vector<std::string>& arguments) const;
  // Jobs not yet completed, cancelled or aborted, as lpstat lists them.
  std::string unfinished_jobs() const;
  std::string page_log() const;
  std::string error_log() const;
  // Sends a one-byte raw job to `queue`.
  void print_to(const std::string& queue) const;
  // A client connection that this scheduler has closed and the client still holds.
  bool has_dropped_a_client() const;
  void stop();

 private:
  void start();
  CommandResult run_once(const std::string& command,
                         const std::vector<std::string>& arguments) const;
  bool ready();
  bool running();

  TempDir dir_;
  bool with_account_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quorvadel::test

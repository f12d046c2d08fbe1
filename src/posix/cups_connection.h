#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "posix/cups_library.h"

namespace quorvadel::posix {

// Some of libcups's waits are its own, whatever the connection's time-out (ten seconds for a
// TLS handshake, a second for each answer); at the deadline this shuts the socket down under
// them, which ends such a wait at once.
class DeadlineWatch {
 public:
  DeadlineWatch(const CupsLibrary& cups, http_t* http,
                std::chrono::steady_clock::time_point deadline);
  ~DeadlineWatch() { stop(); }
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // Ends the watch; true when the deadline came first.
  bool stop();

 private:
  void watch(const CupsLibrary& cups, http_t* http, std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  bool cut_ = false;
  std::thread watcher_;
};

// "host:port", or the path of a local socket as it is.
std::string server_name(const std::string& host, int port);

// Why a connection could not be made; `timed_out` when the server did not answer in time.
struct ConnectFailure {
  std::string reason;
  bool timed_out = false;
};

// A connection to a CUPS server or an IPP printer, made within `timeout`, the TLS handshake
// of an encrypted one included: nullptr when it fails, with the reason in `failure`. Each later
// wait of libcups on it asks `keep_waiting` every `slice` seconds whether it may go on.
http_t* connect_within(const CupsLibrary& cups, const std::string& host, int port,
                       http_encryption_t encryption, std::chrono::duration<double> timeout,
                       double slice, http_timeout_cb_t keep_waiting, void* data,
                       ConnectFailure& failure);

}  // namespace quorvadel::posix

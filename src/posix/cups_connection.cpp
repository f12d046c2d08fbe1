#include "posix/cups_connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/decimal.h"
#include "printer/host_port.h"

namespace quorvadel::posix {

namespace {

using Clock = std::chrono::steady_clock;

// libcups's words for any connection that failed at once: it never asks the socket why.
constexpr std::string_view kLibcupsConnectFailure = "Host is down";

std::string seconds(std::chrono::duration<double> timeout) {
  return decimal_text(timeout.count()) + " s";
}

}  // namespace

DeadlineWatch::DeadlineWatch(const CupsLibrary& cups, http_t* http, Clock::time_point deadline)
    : watcher_([this, &cups, http, deadline] { watch(cups, http, deadline); }) {}

bool DeadlineWatch::stop() {
  {
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  woken_.notify_one();
  if (watcher_.joinable()) watcher_.join();
  return cut_;
}

void DeadlineWatch::watch(const CupsLibrary& cups, http_t* http, Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (woken_.wait_until(lock, deadline, [this] { return done_; })) return;
  // The other thread waits inside libcups, which touches the socket only there.
  if (const int fd = cups.httpGetFd(http); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  cut_ = true;
}

std::string server_name(const std::string& host, int port) {
  if (host.starts_with('/')) return host;
  // libcups keeps the brackets of an IPv6 address from CUPS_SERVER or client.conf.
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  return printer::host_port_text(
      bracketed ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host), port);
}

http_t* connect_within(const CupsLibrary& cups, const std::string& host, int port,
                       http_encryption_t encryption, std::chrono::duration<double> timeout,
                       double slice, http_timeout_cb_t keep_waiting, void* data,
                       ConnectFailure& failure) {
  // No time given: the connection is made but not yet connected, so the waits are set first.
  http_t* http =
      cups.httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, encryption, 1, 0, nullptr);
  if (http == nullptr) {
    failure = {cups.cupsLastErrorString(), false};
    return nullptr;
  }
  cups.httpSetTimeout(http, slice, keep_waiting, data);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  const auto msec = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  std::optional<DeadlineWatch> watch;
  if (encryption == HTTP_ENCRYPTION_ALWAYS) watch.emplace(cups, http, deadline);
  const bool connected =
      cups.httpReconnect2(http, static_cast<int>(std::max<long>(msec, 1)), nullptr) == 0;
  const bool cut = watch && watch->stop();
  if (connected && !cut) return http;
  const std::string_view error = cups.cupsLastErrorString();
  if (cut) {
    failure = {"no TLS handshake in " + seconds(timeout), true};
  } else if (Clock::now() >= deadline) {
    failure = {"no answer in " + seconds(timeout), true};
  } else if (error == kLibcupsConnectFailure) {
    failure = {"connection refused (no server listening there)", false};
  } else {
    failure = {std::string(error), false};
  }
  cups.httpClose(http);
  return nullptr;
}

}  // namespace quorvadel::posix

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

constexpr std::string_view kDefaultPort = "9100";  // AppSocket

struct HostPort {
  std::string host;
  std::string port;
};

// "host", "host:port", "[v6]", "[v6]:port"; an IPv6 literal without brackets is all host.
HostPort split_address(std::string_view address) {
  const auto bracket = address.find(']');
  if (address.starts_with('[') && bracket != std::string_view::npos) {
    const auto host = std::string(address.substr(1, bracket - 1));
    const auto rest = address.substr(bracket + 1);
    if (rest.empty()) return {host, std::string(kDefaultPort)};
    if (rest.starts_with(':')) return {host, std::string(rest.substr(1))};
  }
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || address.find(':', colon + 1) != std::string_view::npos) {
    return {std::string(address), std::string(kDefaultPort)};
  }
  return {std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
}

class SocketPort final : public FdPort {
 public:
  SocketPort(std::string address, PortSettings settings)
      : FdPort(settings), address_(std::move(address)) {}

  // Refused, unreachable or unknown: the port is absent.
  bool open() override {
    const auto [host, port] = split_address(address_);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
      set_absent(error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error));
      return false;
    }
    int error = ECONNREFUSED;
    for (const addrinfo* candidate = found; candidate && error; candidate = candidate->ai_next) {
      error = connect_to(*candidate);
    }
    ::freeaddrinfo(found);
    if (error != 0) set_absent(error);
    return error == 0;
  }

 private:
  // 0 when connected, else the errno; each address gets one time-out to answer.
  int connect_to(const addrinfo& address) {
    fd_ = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address.ai_protocol);
    if (fd_ < 0) return errno;
    int error = 0;
    if (::connect(fd_, address.ai_addr, address.ai_addrlen) != 0) {
      error = errno == EINPROGRESS || errno == EINTR ? finish_connect() : errno;
    }
    if (error) close();
    return error;
  }

  int finish_connect() {
    if (!waiter().wait(fd_, POLLOUT, byte_deadline())) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }

  std::string address_;
};

}  // namespace

std::unique_ptr<printer::PrinterPort> make_socket_port(std::string address, PortSettings settings) {
  return std::make_unique<SocketPort>(std::move(address), settings);
}

}  // namespace quorvadel::posix

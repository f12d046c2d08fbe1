#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "posix/fd_port.h"
#include "printer/host_port.h"

namespace quorvadel::posix {

namespace {

// A name lookup in a helper thread, so that a resolver that does not answer can be left
// behind at the deadline. Whoever lets go of it last frees it: the port once it has taken
// the answer, or the thread when the port has stopped waiting.
struct Lookup {
  Lookup() = default;
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup() {
    if (found) ::freeaddrinfo(found);
  }

  std::mutex mutex;
  addrinfo* found = nullptr;
  std::string failure;  // why nothing was found
  UniqueFd done;        // an eventfd, readable once the answer is in
};

std::shared_ptr<Lookup> start_lookup(const printer::SocketAddress& address) {
  auto lookup = std::make_shared<Lookup>();
  lookup->done.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!lookup->done.is_open()) throw std::system_error(errno, std::generic_category(), "eventfd");
  std::thread([lookup, host = address.host, service = std::to_string(address.port)] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    const std::string failure = error == 0            ? ""
                                : error == EAI_SYSTEM ? std::strerror(errno)
                                                      : ::gai_strerror(error);
    const std::lock_guard lock(lookup->mutex);
    lookup->found = found;
    lookup->failure = failure;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(lookup->done.get(), &one, sizeof one);
  }).detach();
  return lookup;
}

class SocketPort final : public FdPort {
 public:
  SocketPort(printer::SocketTarget target, PortSettings settings)
      : FdPort(settings), target_(std::move(target)) {}

  // Refused, unreachable or unknown: the port is absent. Looking the name up and connecting
  // take one time-out together.
  printer::Delivery open() override {
    if (!target_.problem.empty()) return printer::no_port(target_.problem);
    const auto deadline = byte_deadline();
    std::shared_ptr<Lookup> lookup;
    try {
      lookup = start_lookup(target_.address);
    } catch (const std::system_error& failure) {
      return printer::no_port(failure.what());
    }
    if (!waiter().wait(lookup->done.get(), POLLIN, deadline)) {
      return printer::no_port("no answer for " +
                              printer::host_port_text(target_.address.host, target_.address.port) +
                              " in " + timeout_text());
    }
    const std::lock_guard lock(lookup->mutex);
    if (!lookup->found) return printer::no_port(lookup->failure);
    int error = ECONNREFUSED;
    for (const addrinfo* candidate = lookup->found; candidate && error;
         candidate = candidate->ai_next) {
      error = connect_to(*candidate, deadline);
    }
    return error != 0 ? printer::no_port(error) : printer::delivered();
  }

  // The server confirms the job by closing its side once it has read everything, as CUPS's
  // socket backend waits for it; what it sends meanwhile is dropped. While the kernel still
  // holds bytes that the server has not taken, and it takes more, the server is at work.
  printer::Delivery finish() override {
    if (!fd_.is_open()) return printer::delivered();
    printer::Delivery answer = await_close();
    close();
    return answer;
  }

 private:
  // 0 when connected, else the errno.
  int connect_to(const addrinfo& address, Clock::time_point deadline) {
    fd_.reset(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       address.ai_protocol));
    if (!fd_.is_open()) return errno;
    int error = 0;
    if (::connect(fd_.get(), address.ai_addr, address.ai_addrlen) != 0) {
      error = errno == EINPROGRESS || errno == EINTR ? finish_connect(deadline) : errno;
    }
    if (error) close();
    return error;
  }

  int finish_connect(Clock::time_point deadline) {
    if (!waiter().wait(fd_.get(), POLLOUT, deadline)) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }

  printer::Delivery await_close() {
    if (::shutdown(fd_.get(), SHUT_WR) != 0)
      return printer::failure(printer::kStatusIoError, errno);
    EndOfJobWait wait =
        end_of_job_wait("the print server to close the connection", [this] { return unsent(); });
    std::array<char, 4096> discarded{};
    for (;;) {
      const ssize_t n = ::read(fd_.get(), discarded.data(), discarded.size());
      if (n == 0) return printer::delivered();
      if (n > 0 || errno == EINTR) continue;
      if (errno != EAGAIN) return printer::failure(printer::kStatusIoError, errno);
      if (!wait.wait(fd_.get(), POLLIN)) {
        return printer::failure(
            printer::kStatusTimeout,
            "the print server did not confirm the end of the job in " + timeout_text());
      }
    }
  }

  // The bytes the kernel still holds for the server, sent or not, that it has not acknowledged.
  long unsent() const {
    int bytes = 0;
    return ::ioctl(fd_.get(), SIOCOUTQ, &bytes) == 0 ? bytes : 0;
  }

  printer::SocketTarget target_;
};

}  // namespace

std::unique_ptr<printer::PrinterPort> make_socket_port(printer::SocketTarget target,
                                                       PortSettings settings) {
  return std::make_unique<SocketPort>(std::move(target), settings);
}

}  // namespace quorvadel::posix

#include "io/fd_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "printer/decimal.h"

namespace quorvadel::io {

namespace {

// A disk that is full counts as a printer out of paper; every other write error is an I/O
// error.
constexpr std::array kOutOfPaperErrors{ENOSPC, EDQUOT, EFBIG};
constexpr std::uint8_t kOutOfPaperStatus = kStatusOutOfPaper | kStatusIoError;

// Longer than any run; keeps the deadline arithmetic far from overflow.
constexpr std::chrono::duration<double> kLongestWait{1e9};

class PathPort final : public FdPort {
 public:
  PathPort(std::string path, int flags, PortSettings settings)
      : FdPort(settings), path_(std::move(path)), flags_(flags) {}

  bool open() override {
    fd_ = ::open(path_.c_str(), flags_, 0666);
    return fd_ >= 0 || absent(errno);
  }

 private:
  std::string path_;
  int flags_;
};

}  // namespace

FdPort::Clock::time_point FdPort::byte_deadline() const {
  const auto wait = std::min(settings_.timeout, kLongestWait);
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
}

std::uint8_t FdPort::deliver(std::uint8_t byte) {
  return offer(byte, byte_deadline());
}

std::uint8_t FdPort::offer(std::uint8_t byte, Clock::time_point deadline) {
  for (;;) {
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return status_after_write();
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return failed(errno);
    if (!wait_writable(deadline)) return timed_out();
  }
}

bool FdPort::wait_writable(Clock::time_point deadline) {
  return waiter().wait(fd_, POLLOUT, deadline);
}

void FdPort::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

bool FdPort::absent(int error) {
  return absent(std::strerror(error));
}

bool FdPort::absent(std::string reason) {
  reason_ = std::move(reason);
  return false;
}

std::uint8_t FdPort::failed(int error) {
  reason_ = std::strerror(error);
  return std::ranges::find(kOutOfPaperErrors, error) != kOutOfPaperErrors.end() ? kOutOfPaperStatus
                                                                                : kStatusIoError;
}

std::uint8_t FdPort::timed_out() {
  reason_ = "no byte taken in " + printer::decimal_text(settings_.timeout.count()) + " s";
  return kStatusTimeout;
}

std::unique_ptr<PrinterPort> make_path_port(std::string path, int flags, PortSettings settings) {
  return std::make_unique<PathPort>(std::move(path), flags, settings);
}

}  // namespace quorvadel::io

#include "posix/fd_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "base/decimal.h"

namespace quorvadel::posix {

namespace {

// A disk that is full counts as a printer out of paper; every other write error is an I/O
// error.
constexpr std::array kOutOfPaperErrors{ENOSPC, EDQUOT, EFBIG};
constexpr std::uint8_t kOutOfPaperStatus = printer::kStatusOutOfPaper | printer::kStatusIoError;

// Keeps a deadline near the clock's end clear of rounding in the conversion from seconds.
constexpr std::chrono::duration<double> kDeadlineMargin{1};
constexpr std::chrono::seconds kEndNoticeDelay{1};

class PathPort final : public FdPort {
 public:
  PathPort(std::string path, int flags, PortSettings settings)
      : FdPort(settings), path_(std::move(path)), flags_(flags) {}

  printer::Delivery open() override {
    fd_.reset(::open(path_.c_str(), flags_, 0666));
    return !fd_.is_open() ? printer::no_port(errno) : printer::delivered();
  }

 private:
  std::string path_;
  int flags_;
};

}  // namespace

EndOfJobWait::EndOfJobWait(Waiter& waiter, Waiter::Clock::time_point deadline, std::string notice)
    : waiter_(waiter),
      notice_at_(Waiter::Clock::now() + kEndNoticeDelay),
      deadline_(deadline),
      notice_(std::move(notice)) {}

bool EndOfJobWait::wait(int fd, short events) {
  if (!notice_.empty() && notice_at_ < deadline_) {
    if (waiter_.wait(fd, events, notice_at_)) return true;
    const std::string line = "quorvadel: " + notice_ + "\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
    notice_.clear();
  }
  return waiter_.wait(fd, events, deadline_);
}

FdPort::Clock::time_point FdPort::byte_deadline() const {
  const auto now = Clock::now();
  const std::chrono::duration<double> left = Clock::time_point::max() - now;
  if (settings_.timeout >= left - kDeadlineMargin) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(settings_.timeout);
}

printer::Delivery FdPort::deliver(std::uint8_t byte) { return offer(byte, byte_deadline()); }

printer::Delivery FdPort::offer(std::uint8_t byte, Clock::time_point deadline) {
  ByteWait waiting(waiter());
  for (;;) {
    const ssize_t written = ::write(fd_.get(), &byte, 1);
    if (written == 1) return status_after_write();
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return write_failure(errno);
    waiting.starts();
    if (!wait_writable(deadline)) return timed_out();
  }
}

bool FdPort::wait_writable(Clock::time_point deadline) {
  return waiter().wait(fd_.get(), POLLOUT, deadline);
}

void FdPort::close() { fd_.reset(); }

printer::Delivery write_failure(int error) {
  const bool full = std::ranges::find(kOutOfPaperErrors, error) != kOutOfPaperErrors.end();
  return printer::failure(full ? kOutOfPaperStatus : printer::kStatusIoError, error);
}

printer::Delivery FdPort::timed_out() const {
  return printer::failure(printer::kStatusTimeout, "no byte taken in " + timeout_text());
}

EndOfJobWait FdPort::end_of_job_wait(std::string_view awaited) const {
  return {settings_.end_waiter, byte_deadline(),
          "waiting up to " + timeout_text() + " for " + std::string(awaited)};
}

std::string FdPort::timeout_text() const { return decimal_text(settings_.timeout.count()) + " s"; }

std::unique_ptr<printer::PrinterPort> make_path_port(std::string path, int flags,
                                                     PortSettings settings) {
  return std::make_unique<PathPort>(std::move(path), flags, settings);
}

}  // namespace quorvadel::posix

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
// How often the end's wait looks whether a slow target has taken more bytes.
constexpr std::chrono::milliseconds kProgressLook{100};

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

// Now plus `timeout`, or the clock's end for a time-out longer than the clock can count.
Waiter::Clock::time_point deadline_after(std::chrono::duration<double> timeout) {
  const auto now = Waiter::Clock::now();
  const std::chrono::duration<double> left = Waiter::Clock::time_point::max() - now;
  if (timeout >= left - kDeadlineMargin) return Waiter::Clock::time_point::max();
  return now + std::chrono::duration_cast<Waiter::Clock::duration>(timeout);
}

}  // namespace

EndOfJobWait::EndOfJobWait(Waiter& waiter, std::chrono::duration<double> timeout,
                           std::string notice, Unsent unsent)
    : waiter_(waiter),
      timeout_(timeout),
      notice_at_(Waiter::Clock::now() + kEndNoticeDelay),
      deadline_(deadline_after(timeout)),
      notice_(std::move(notice)),
      unsent_(std::move(unsent)),
      last_unsent_(unsent_ ? unsent_() : 0) {}

bool EndOfJobWait::wait(int fd, short events) {
  for (;;) {
    auto wake_at = deadline_;
    if (!notice_.empty()) wake_at = std::min(wake_at, notice_at_);
    // Once the target holds nothing more, there is no progress to look for.
    if (unsent_ && last_unsent_ > 0) {
      wake_at = std::min(wake_at, Waiter::Clock::now() + kProgressLook);
    }
    if (waiter_.wait(fd, events, wake_at)) return true;
    const auto now = Waiter::Clock::now();
    if (!notice_.empty() && now >= notice_at_) {
      const std::string line = "quorvadel: " + notice_ + "\n";
      [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, line.data(), line.size());
      notice_.clear();
    }
    if (took_more()) {
      deadline_ = deadline_after(timeout_);
      return true;
    }
    if (now >= deadline_) return false;
  }
}

bool EndOfJobWait::took_more() {
  if (!unsent_) return false;
  const long unsent = unsent_();
  const bool progressed = unsent < last_unsent_;
  last_unsent_ = unsent;
  return progressed;
}

FdPort::Clock::time_point FdPort::byte_deadline() const {
  return deadline_after(settings_.timeout);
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

EndOfJobWait FdPort::end_of_job_wait(std::string_view awaited, EndOfJobWait::Unsent unsent) const {
  return {settings_.end_waiter, settings_.timeout,
          "waiting up to " + timeout_text() + " for " + std::string(awaited), std::move(unsent)};
}

std::string FdPort::timeout_text() const { return decimal_text(settings_.timeout.count()) + " s"; }

std::unique_ptr<printer::PrinterPort> make_path_port(std::string path, int flags,
                                                     PortSettings settings) {
  return std::make_unique<PathPort>(std::move(path), flags, settings);
}

}  // namespace quorvadel::posix

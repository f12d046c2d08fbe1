#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

constexpr unsigned kParallelMajor = 6;  // the lp driver
constexpr unsigned kUsbMajor = 180;     // the USB printer class, among other USB devices
constexpr auto kRetryPause = std::chrono::milliseconds(10);

Driver driver_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return Driver::kOther;
  const unsigned device_major = major(info.st_rdev);
  if (device_major == kParallelMajor) return Driver::kParallel;
  if (device_major == kUsbMajor) return Driver::kUsb;
  return Driver::kOther;
}

class DevicePort final : public FdPort {
 public:
  DevicePort(std::string path, PortSettings settings) : FdPort(settings), path_(std::move(path)) {}
  ~DevicePort() override { close(); }

  // A port that another program holds (EBUSY) is present; the first byte waits for it.
  printer::Delivery open() override {
    const int error = try_open();
    busy_ = error == EBUSY;
    return error == 0 || busy_ ? printer::delivered() : printer::no_port(error);
  }

  printer::Delivery deliver(std::uint8_t byte) override {
    const auto deadline = byte_deadline();
    if (busy_) {
      if (auto failure = open_by(deadline)) return std::move(*failure);
    }
    return offer(byte, deadline);
  }

  void close() override {
    if (!fd_.is_open()) return;
    if (saved_flags_) ::ioctl(fd_.get(), LPABORT, (*saved_flags_ & LP_ABORT) ? 1UL : 0UL);
    if (saved_termios_) ::tcsetattr(fd_.get(), TCSANOW, &*saved_termios_);
    saved_flags_.reset();
    saved_termios_.reset();
    FdPort::close();
  }

 protected:
  // The lp driver's poll() does not tell when the printer takes a byte, so retry after short
  // pauses instead.
  bool wait_writable(Clock::time_point deadline) override { return pause_until(deadline); }

  printer::Delivery status_after_write() override {
    if (!has_status_) return printer::delivered();
    int raw = 0;
    if (::ioctl(fd_.get(), LPGETSTATUS, &raw) == 0) return {pc_status(driver_, raw), 0, {}, false};
    return errno == ENOTTY ? printer::delivered() : write_failure(errno);
  }

 private:
  // 0 when open, else the errno of the failed open. What was found in a device's place
  // (a file left in /dev by some other program) is no device.
  int try_open() {
    do {
      fd_.reset(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    } while (!fd_.is_open() && errno == EINTR);
    if (!fd_.is_open()) return errno;
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0 || !S_ISCHR(info.st_mode)) {
      FdPort::close();
      return ENODEV;
    }
    initialise();
    return 0;
  }

  // Nothing once the port is open, else the failure.
  std::optional<printer::Delivery> open_by(Clock::time_point deadline) {
    ByteWait waiting(waiter());
    for (;;) {
      const int error = try_open();
      if (error == 0) break;
      if (error != EBUSY) return write_failure(error);
      waiting.starts();
      if (!pause_until(deadline)) return timed_out();
    }
    busy_ = false;
    return std::nullopt;
  }

  // False once the deadline has passed.
  bool pause_until(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    waiter().wait(-1, 0, std::min(deadline, now + kRetryPause));
    return true;
  }

  void initialise() {
    driver_ = driver_of(fd_.get());
    if (driver_ == Driver::kParallel) initialise_parallel();
    int raw = 0;
    has_status_ = driver_ != Driver::kOther &&
                  (::ioctl(fd_.get(), LPGETSTATUS, &raw) == 0 || errno != ENOTTY);
    if (::isatty(fd_.get())) make_raw();
  }

  // Errors are returned instead of retried for ever; the flags outlive the open file, so the
  // old ones go back at close. LPRESET sends the printer its INIT pulse.
  void initialise_parallel() {
    int flags = 0;
    if (::ioctl(fd_.get(), LPGETFLAGS, &flags) == 0) {
      saved_flags_ = flags;
      ::ioctl(fd_.get(), LPABORT, 1UL);
    }
    ::ioctl(fd_.get(), LPRESET);
  }

  // A serial printer must get the bytes untranslated.
  void make_raw() {
    termios settings{};
    if (::tcgetattr(fd_.get(), &settings) != 0) return;
    saved_termios_ = settings;
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_.get(), TCSANOW, &settings);
  }

  std::string path_;
  bool busy_ = false;
  Driver driver_ = Driver::kOther;
  bool has_status_ = false;
  std::optional<int> saved_flags_;
  std::optional<termios> saved_termios_;
};

}  // namespace

// The status register reads inverted against the PC's status byte in bits 3 and 6. On the
// parallel port bits 0 to 2 are no signal lines (they often float high) and bit 0 is the
// time-out, which only the deadline sets; USB reports just error, selected and paper.
std::uint8_t pc_status(Driver driver, int raw) {
  const int status = raw ^ 0x48;
  return static_cast<std::uint8_t>(status & (driver == Driver::kUsb ? 0x38 : 0xF8));
}

std::unique_ptr<printer::PrinterPort> make_device_port(std::string path, PortSettings settings) {
  return std::make_unique<DevicePort>(std::move(path), settings);
}

}  // namespace quorvadel::posix

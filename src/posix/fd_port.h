#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "posix/unique_fd.h"
#include "posix/waiter.h"
#include "printer/printer_port.h"
#include "printer/socket_address.h"

namespace quorvadel::posix {

struct PortSettings {
  std::chrono::duration<double> timeout;
  Waiter& waiter;      // while the program runs
  Waiter& end_waiter;  // once the terminal has been given back
};

// The wait for a target's confirmation at the normal end, within the time-out. A target that
// still has bytes to take tells how many (`unsent`, looked at a few times a second): while
// that count goes down the target is at work, and the time-out counts from the last drop, so
// a slow printer is not taken for a dead one. Once the wait has lasted about a second, one
// line on stderr says what it waits for.
class EndOfJobWait {
 public:
  using Unsent = std::function<long()>;

  EndOfJobWait(Waiter& waiter, std::chrono::duration<double> timeout, std::string notice,
               Unsent unsent = {});
  // Blocks until `fd` is ready for `events` or the target has taken more; false once the
  // deadline has passed.
  bool wait(int fd, short events);

 private:
  // Whether the target has taken bytes since the last look.
  bool took_more();

  Waiter& waiter_;
  std::chrono::duration<double> timeout_;
  Waiter::Clock::time_point notice_at_;
  Waiter::Clock::time_point deadline_;
  std::string notice_;
  Unsent unsent_;
  long last_unsent_ = 0;
};

// A printer port over one non-blocking file descriptor: offers each byte once with one
// write(), waits for it until the byte's deadline, and maps errno onto the PC status bits.
class FdPort : public printer::PrinterPort {
 public:
  explicit FdPort(PortSettings settings) : settings_(settings) {}
  FdPort(const FdPort&) = delete;
  FdPort& operator=(const FdPort&) = delete;
  ~FdPort() override { FdPort::close(); }

  printer::Delivery deliver(std::uint8_t byte) override;
  void close() override;
  void before_item() override { waiter().begin_item(); }

 protected:
  using Clock = Waiter::Clock;

  // Now plus the time-out, or the clock's end for a time-out longer than the clock can count.
  Clock::time_point byte_deadline() const;
  // The end's wait for `awaited` ("the print command to finish"), with what the target has
  // still to take, if it tells.
  EndOfJobWait end_of_job_wait(std::string_view awaited, EndOfJobWait::Unsent unsent = {}) const;
  // The time-out as it is shown: "20 s".
  std::string timeout_text() const;
  printer::Delivery offer(std::uint8_t byte, Clock::time_point deadline);
  // Blocks until the descriptor may take a byte; false once the deadline has passed.
  virtual bool wait_writable(Clock::time_point deadline);
  // The answer for a byte the descriptor has taken.
  virtual printer::Delivery status_after_write() { return printer::delivered(); }

  printer::Delivery timed_out() const;

  Waiter& waiter() const { return settings_.waiter; }

  // Tells the waiter when the byte being offered starts to wait and when it is done.
  class ByteWait {
   public:
    explicit ByteWait(Waiter& waiter) : waiter_(waiter) {}
    ~ByteWait() {
      if (waiting_) waiter_.byte_done();
    }
    ByteWait(const ByteWait&) = delete;
    ByteWait& operator=(const ByteWait&) = delete;
    void starts() {
      if (!waiting_) waiter_.byte_waits(Clock::now());
      waiting_ = true;
    }

   private:
    Waiter& waiter_;
    bool waiting_ = false;
  };

  UniqueFd fd_;

 private:
  PortSettings settings_;
};

// The answer for a byte whose write failed with `error`: a full disk is a printer out of
// paper, every other error an I/O error.
printer::Delivery write_failure(int error);

// A path opened with `flags`; absent when it cannot be opened. Serves files and FIFOs.
std::unique_ptr<printer::PrinterPort> make_path_port(std::string path, int flags,
                                                     PortSettings settings);
// The printer drivers whose devices report the printer's status (LPGETSTATUS).
enum class Driver { kOther, kParallel, kUsb };
// The PC status byte of a status register as that driver reads it.
std::uint8_t pc_status(Driver driver, int raw);

// A character device (printer port, tty, /dev/full ...), or a /dev/ path that may not exist.
std::unique_ptr<printer::PrinterPort> make_device_port(std::string path, PortSettings settings);
// Raw TCP to a socket:// target; absent when the target is not a good one.
std::unique_ptr<printer::PrinterPort> make_socket_port(printer::SocketTarget target,
                                                       PortSettings settings);
// The standard input of /bin/sh -c `command`.
std::unique_ptr<printer::PrinterPort> make_command_port(std::string command, PortSettings settings);

}  // namespace quorvadel::posix

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "posix/waiter.h"
#include "printer/printer_port.h"

namespace quorvadel::posix {

struct PortSettings {
  std::chrono::duration<double> timeout;
  Waiter& waiter;
};

// A printer port over one non-blocking file descriptor: offers each byte once with one
// write(), waits for it until the byte's deadline, and maps errno onto the PC status bits.
class FdPort : public printer::PrinterPort {
 public:
  explicit FdPort(PortSettings settings) : settings_(settings) {}
  FdPort(const FdPort&) = delete;
  FdPort& operator=(const FdPort&) = delete;
  ~FdPort() override { FdPort::close(); }

  std::uint8_t deliver(std::uint8_t byte) override;
  void close() override;
  std::string failure_reason() const override { return reason_; }

 protected:
  using Clock = Waiter::Clock;

  Clock::time_point byte_deadline() const;
  std::uint8_t offer(std::uint8_t byte, Clock::time_point deadline);
  // Blocks until the descriptor may take a byte; false once the deadline has passed.
  virtual bool wait_writable(Clock::time_point deadline);
  // The status of a byte the descriptor has taken.
  virtual std::uint8_t status_after_write() { return 0; }

  // Record why the port is absent (open() then answers false) or why the byte failed.
  void set_absent(int error);
  void set_absent(std::string reason);
  std::uint8_t failed(int error);
  std::uint8_t timed_out();

  Waiter& waiter() const { return settings_.waiter; }

  int fd_ = -1;

 private:
  PortSettings settings_;
  std::string reason_;
};

// A path opened with `flags`; absent when it cannot be opened. Serves files and FIFOs.
std::unique_ptr<printer::PrinterPort> make_path_port(std::string path, int flags,
                                                     PortSettings settings);
// A character device (printer port, tty, /dev/full ...), or a /dev/ path that may not exist.
std::unique_ptr<printer::PrinterPort> make_device_port(std::string path, PortSettings settings);
// Raw TCP to "HOST[:PORT]", port 9100 by default; IPv6 literals in brackets.
std::unique_ptr<printer::PrinterPort> make_socket_port(std::string address, PortSettings settings);
// The standard input of /bin/sh -c `command`.
std::unique_ptr<printer::PrinterPort> make_command_port(std::string command, PortSettings settings);

}  // namespace quorvadel::posix

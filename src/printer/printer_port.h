#pragma once

#include <cstdint>
#include <string>

namespace quorvadel::printer {

// PC printer status bits as the printer service returns them.
inline constexpr std::uint8_t kStatusTimeout = 0x01;
inline constexpr std::uint8_t kStatusIoError = 0x08;
inline constexpr std::uint8_t kStatusOutOfPaper = 0x20;

// The stand-in for LPT1: takes one byte at a time and answers with the PC status byte.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Initialises the port; false when there is no such port.
  virtual bool open() = 0;
  // Offers one byte once and answers with its status; 0 when it was taken.
  virtual std::uint8_t deliver(std::uint8_t byte) = 0;
  // Releases the port without sending anything.
  virtual void close() = 0;
  // Why the last open or delivery failed, in the system's words ("Permission denied").
  virtual std::string failure_reason() const = 0;
  // The errno behind that failure; 0 when no system call failed.
  virtual int failure_errno() const { return 0; }
  // Called before each item (one command or one text) goes out, never inside one: the place
  // where the program may be stopped without cutting a command in half. It throws to stop.
  virtual void before_item() {}
};

}  // namespace quorvadel::printer

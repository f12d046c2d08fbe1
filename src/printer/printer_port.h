#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quorvadel::printer {

// PC printer status bits as the printer service returns them.
inline constexpr std::uint8_t kStatusTimeout = 0x01;
inline constexpr std::uint8_t kStatusIoError = 0x08;
inline constexpr std::uint8_t kStatusOutOfPaper = 0x20;

// The port's one answer to an open, a byte, a flush or the end of the job. A failure names its
// cause once: the errno of the system call that failed, else the port's own words.
struct Delivery {
  std::uint8_t status = 0;  // the PC status byte; 0: done
  int error_number = 0;     // 0 when no system call failed
  std::string detail;       // for a failure that no errno names ("no byte taken in 20 s")
  // The target has turned out to be no printer at all (nothing to open, a print command that
  // cannot be run), which counts as no port from then on.
  bool vanished = false;

  bool failed() const { return status != 0 || vanished; }
  friend bool operator==(const Delivery&, const Delivery&) = default;
};

// A byte taken, a flush or an end that went well.
inline Delivery delivered() { return {}; }
// A failure with that status, from a system call's errno or in the port's own words.
inline Delivery failure(std::uint8_t status, int error_number) {
  return {status, error_number, {}, false};
}
inline Delivery failure(std::uint8_t status, std::string detail) {
  return {status, 0, std::move(detail), false};
}
// No port: the target is not there, or no printer.
inline Delivery no_port(int error_number) { return {kStatusIoError, error_number, {}, true}; }
inline Delivery no_port(std::string detail) { return {kStatusIoError, 0, std::move(detail), true}; }

// The stand-in for LPT1: takes one byte at a time and answers with the PC status byte.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Called once before the terminal is taken, while it is in its normal mode: where a port
  // may ask the user something (a print server's password). It throws to stop. open() follows.
  virtual void prepare() {}
  // Initialises the port; vanished when there is no such port.
  virtual Delivery open() = 0;
  // Offers one byte once; a status of 0 when it was taken.
  virtual Delivery deliver(std::uint8_t byte) = 0;
  // Sends what the port has taken but holds back. Ports that pass each byte on at once hold
  // nothing.
  virtual Delivery flush() { return delivered(); }
  // Releases the port at once, without sending anything (after an error, or a signal).
  virtual void close() = 0;
  // Releases the port at the normal end and waits, within the time-out, for the target to
  // confirm the job (a print command's exit, a print server's close).
  virtual Delivery finish() {
    close();
    return delivered();
  }
  // What the target itself said (a print command's output), for the user after the end.
  virtual std::string output() const { return {}; }
  // Called before each item (one command or one text) goes out, never inside one: the place
  // where the program may be stopped without cutting a command in half. It throws to stop.
  virtual void before_item() {}
};

}  // namespace quorvadel::printer

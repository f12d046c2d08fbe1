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
  // Sends what the port has taken but holds back; answers with a status as deliver does.
  // Ports that pass each byte on at once hold nothing.
  virtual std::uint8_t flush() { return 0; }
  // Releases the port at once, without sending anything (after an error, or a signal).
  virtual void close() = 0;
  // Releases the port at the normal end and waits, within the time-out, for the target to
  // confirm the job (a print command's exit, a print server's close): 0 when it has, else the
  // error number, with the reason in failure_reason().
  virtual std::uint8_t finish() {
    close();
    return 0;
  }
  // After a failed delivery: the target has turned out to be no printer at all (a print
  // command that cannot be run), which counts as no port.
  virtual bool vanished() const { return false; }
  // Why the last open, delivery or finish failed, in the system's words ("Permission denied").
  virtual std::string failure_reason() const = 0;
  // What the target itself said (a print command's output), for the user after the end.
  virtual std::string output() const { return {}; }
  // The errno behind that failure; 0 when no system call failed.
  virtual int failure_errno() const { return 0; }
  // Called before each item (one command or one text) goes out, never inside one: the place
  // where the program may be stopped without cutting a command in half. It throws to stop.
  virtual void before_item() {}
};

}  // namespace quorvadel::printer

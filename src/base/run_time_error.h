#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvadel {

// Where a failing operation was called: a fixed pair for each calling place, shown in the
// report as SSSS:OOOO. The segment is the same for all of the program's statements.
struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  friend constexpr bool operator==(ErrorLocation, ErrorLocation) = default;
};

inline constexpr std::uint16_t kStatementSegment = 0x1A2F;

constexpr ErrorLocation statement_at(std::uint16_t offset) { return {kStatementSegment, offset}; }

// The error numbers the program can raise; the number selects the message.
enum ErrorNumber : std::uint8_t {
  kIllegalFunctionCall = 5,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kDeviceUnavailable = 68,
};

// Raised by the console and the printer channel; only the program's frame catches it,
// reports it and ends the program.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(std::uint8_t number, ErrorLocation where, const std::string& reason = {})
      : std::runtime_error(reason), number_(number), where_(where) {}

  std::uint8_t number() const { return number_; }
  ErrorLocation where() const { return where_; }
  // The system's reason behind a printer error ("Permission denied"); empty otherwise.
  std::string reason() const { return what(); }

 private:
  std::uint8_t number_;
  ErrorLocation where_;
};

}  // namespace quorvadel

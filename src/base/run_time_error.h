#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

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

namespace detail {

struct ErrorMessage {
  std::uint8_t number;
  const char* text;
};

inline constexpr std::array kErrorMessages{
    ErrorMessage{kIllegalFunctionCall, "Illegal function call"},
    ErrorMessage{kDeviceTimeout, "Device Timeout"},
    ErrorMessage{kDeviceFault, "Device Fault"},
    ErrorMessage{kOutOfPaper, "Out of Paper"},
    ErrorMessage{kDeviceUnavailable, "Device Unavailable"},
};

}  // namespace detail

// The message of an error number; "Unprintable error" for a number without one.
constexpr const char* error_message_of(std::uint8_t number) {
  for (const detail::ErrorMessage& message : detail::kErrorMessages) {
    if (message.number == number) return message.text;
  }
  return "Unprintable error";
}

// Raised by the console and the printer channel; only the program's frame catches it,
// reports it and ends the program. It keeps the cause as it was found (the saved errno, or a
// detail that no errno names) and words it only when asked, where it is shown.
class RunTimeError : public std::exception {
 public:
  RunTimeError(std::uint8_t number, ErrorLocation where, std::string detail = {},
               int saved_errno = 0)
      : number_(number), where_(where), saved_errno_(saved_errno), detail_(std::move(detail)) {}

  std::uint8_t number() const { return number_; }
  ErrorLocation where() const { return where_; }
  // The errno of the system call that failed; 0 when none did.
  int saved_errno() const { return saved_errno_; }
  // The reason behind a printer error ("Permission denied", "no byte taken in 20 s"): the
  // detail, else the system's message for the saved errno; empty when there is neither.
  std::string reason() const {
    if (!detail_.empty()) return detail_;
    return saved_errno_ != 0 ? std::strerror(saved_errno_) : std::string();
  }
  // The message of the number ("Device Fault"), never empty.
  const char* what() const noexcept override { return error_message_of(number_); }

 private:
  std::uint8_t number_;
  ErrorLocation where_;
  int saved_errno_;
  std::string detail_;
};

}  // namespace quorvadel

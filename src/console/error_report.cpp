#include "console/error_report.h"

#include <array>
#include <cstdio>

namespace quorvadel::console {

namespace {

struct ErrorMessage {
  std::uint8_t number;
  std::string_view text;
};

constexpr std::array kErrorMessages{
    ErrorMessage{kIllegalFunctionCall, "Illegal function call"},
    ErrorMessage{kDeviceTimeout, "Device Timeout"},
    ErrorMessage{kDeviceFault, "Device Fault"},
    ErrorMessage{kOutOfPaper, "Out of Paper"},
    ErrorMessage{kDeviceUnavailable, "Device Unavailable"},
};

}  // namespace

std::string_view error_message(std::uint8_t number) {
  for (const ErrorMessage& message : kErrorMessages) {
    if (message.number == number) return message.text;
  }
  return "Unprintable error";
}

std::string report_line(const RunTimeError& error) {
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", error.where().segment,
                error.where().offset);
  std::string line(error_message(error.number()));
  line += " at address ";
  line += location;
  return line;
}

void write_report(Console& console, const RunTimeError& error) {
  console.end_line();
  for (const char c : report_line(error)) console.put(static_cast<std::uint8_t>(c));
  console.end_line();
  console.end_line();
}

}  // namespace quorvadel::console

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/run_time_error.h"
#include "console/console.h"

namespace quorvadel::console {

// The message of an error number; "Unprintable error" for a number without one.
std::string_view error_message(std::uint8_t number);

// "Device Fault at address 1A2F:2041": the message and where the failing operation was called.
std::string report_line(const RunTimeError& error);

// Writes the report at the cursor in the colours in force: a line end (so a blank row is left
// when the cursor stood at column 1), the report line, and two line ends.
void write_report(Console& console, const RunTimeError& error);

}  // namespace quorvadel::console

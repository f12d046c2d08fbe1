#include "console/error_report.h"

#include <cstdio>

namespace quorvadel::console {

std::string_view error_message(std::uint8_t number) { return error_message_of(number); }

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

#include "printer/printer_listing.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quorvadel::printer {

namespace {

constexpr std::array kMakerKeys{"MFG", "MANUFACTURER"};
constexpr std::array kModelKeys{"MDL", "MODEL"};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool same_key(std::string_view key, std::string_view wanted) {
  return std::ranges::equal(
      key, wanted, [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
}

template <typename Keys>
bool is_one_of(std::string_view key, const Keys& keys) {
  return std::ranges::any_of(keys,
                             [key](std::string_view wanted) { return same_key(key, wanted); });
}

// A field may not break the line or its columns, nor act on the terminal that shows it (a
// name from a printer or a print server is outside text): every control byte is a space.
std::string field(std::string_view text) {
  std::string clean(trimmed(text));
  std::ranges::replace_if(
      clean, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, ' ');
  return clean.empty() ? "-" : clean;
}

std::string line(std::initializer_list<std::string_view> fields) {
  std::string text;
  for (const std::string_view f : fields) {
    if (!text.empty()) text += '\t';
    text += field(f);
  }
  return text + '\n';
}

std::string access_state(std::string_view denied) {
  return denied.empty() ? "writable" : "not writable: " + std::string(denied);
}

std::string_view state_name(int state) {
  switch (state) {
    case kPrinterIdle:
      return "idle";
    case kPrinterProcessing:
      return "printing";
    case kPrinterStopped:
      return "stopped";
    default:
      return "state unknown";
  }
}

}  // namespace

DeviceId parse_device_id(std::string_view id) {
  DeviceId found;
  while (!id.empty()) {
    const auto end = id.find(';');
    const std::string_view pair = id.substr(0, end);
    id = end == std::string_view::npos ? std::string_view{} : id.substr(end + 1);
    const auto colon = pair.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trimmed(pair.substr(0, colon));
    const std::string value(trimmed(pair.substr(colon + 1)));
    if (found.maker.empty() && is_one_of(key, kMakerKeys)) found.maker = value;
    if (found.model.empty() && is_one_of(key, kModelKeys)) found.model = value;
  }
  return found;
}

std::string device_line(std::string_view path, const DeviceId& id, std::string_view denied) {
  const std::string name = id.maker + " " + id.model;
  return line({"device", path, name, access_state(denied)});
}

std::string cups_line(const CupsDestination& destination) {
  std::string state(state_name(destination.state));
  state += destination.accepting ? ", accepting jobs" : ", rejecting jobs";
  if (destination.is_default) state += ", default";
  return line({"cups", "cups:" + destination.name, destination.device_uri, state});
}

std::string cups_absent_line(std::string_view what, std::string_view reason) {
  return line({"cups", "", what, reason});
}

std::string default_target_line(std::string_view target, std::string_view denied) {
  return line({"default", target, "used without --printer", access_state(denied)});
}

std::string default_destination_line(std::string_view target, std::string_view variable) {
  return line({"default", target, "used without --printer", "named by " + std::string(variable)});
}

}  // namespace quorvadel::printer

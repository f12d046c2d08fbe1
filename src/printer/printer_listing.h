#pragma once

#include <string>
#include <string_view>

namespace quorvadel::printer {

// What an IEEE 1284 device ID ("MFG:EPSON;MDL:LX-350;CMD:ESCP;") says about the printer.
struct DeviceId {
  std::string maker;  // MFG or MANUFACTURER
  std::string model;  // MDL or MODEL
  bool operator==(const DeviceId&) const = default;
};
DeviceId parse_device_id(std::string_view id);

// The lines of `quorvadel --list-printers`, one printer a line, four tab-separated fields:
// kind, the target to give --printer, what it is, its state. An empty field reads "-".

// A printer device; `denied` is why this user may not write to it, empty when it may.
std::string device_line(std::string_view path, const DeviceId& id, std::string_view denied);

// IPP printer states as CUPS reports them.
inline constexpr int kPrinterIdle = 3;
inline constexpr int kPrinterProcessing = 4;
inline constexpr int kPrinterStopped = 5;

struct CupsDestination {
  std::string name;
  std::string device_uri;
  int state = kPrinterIdle;
  bool accepting = true;
  bool is_default = false;
};
std::string cups_line(const CupsDestination& destination);

// No CUPS server answered at `server`, or libcups could not be loaded; not an error.
std::string cups_absent_line(std::string_view what, std::string_view reason);

// The target used without --printer, with `denied` as for a device.
std::string default_target_line(std::string_view target, std::string_view denied);
// The CUPS destination used without --printer, which `variable` (LPDEST, PRINTER) names.
std::string default_destination_line(std::string_view target, std::string_view variable);

}  // namespace quorvadel::printer

#include "posix/printer_targets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include "posix/cups_port.h"
#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

constexpr const char* kUsbPrinter = "/dev/usb/lp0";
constexpr const char* kParallelPrinter = "/dev/lp0";
constexpr std::string_view kSocketScheme = "socket://";
constexpr std::string_view kDeviceDirectory = "/dev/";

constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr int kFifoFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

// A path that does not exist: outside /dev/ a new file; inside, a device that is not there,
// whose name must never be created.
std::unique_ptr<printer::PrinterPort> make_missing_path_port(const std::string& path,
                                                             PortSettings settings) {
  if (path.starts_with(kDeviceDirectory)) return make_device_port(path, settings);
  return make_path_port(path, kFileFlags, settings);
}

std::unique_ptr<printer::PrinterPort> make_existing_path_port(const std::string& path, mode_t mode,
                                                              PortSettings settings) {
  if (S_ISCHR(mode)) return make_device_port(path, settings);
  if (S_ISFIFO(mode)) return make_path_port(path, kFifoFlags, settings);
  return make_path_port(path, kFileFlags, settings);
}

}  // namespace

std::string default_printer_target() {
  struct stat info {};
  return ::stat(kUsbPrinter, &info) == 0 ? kUsbPrinter : kParallelPrinter;
}

std::unique_ptr<printer::PrinterPort> make_printer_port(const std::string& target,
                                                        std::chrono::duration<double> timeout,
                                                        Waiter& waiter) {
  const PortSettings settings{timeout, waiter};
  const std::string path = target.empty() ? default_printer_target() : target;
  if (path.starts_with(kSocketScheme)) {
    return make_socket_port(path.substr(kSocketScheme.size()), settings);
  }
  if (path.starts_with('|')) return make_command_port(path.substr(1), settings);
  if (is_cups_target(path)) return make_cups_port(path, settings);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return make_missing_path_port(path, settings);
  return make_existing_path_port(path, info.st_mode, settings);
}

}  // namespace quorvadel::posix

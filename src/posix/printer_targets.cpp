#include "posix/printer_targets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "posix/cups_port.h"
#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

constexpr const char* kUsbPrinter = "/dev/usb/lp0";
constexpr const char* kParallelPrinter = "/dev/lp0";
constexpr std::string_view kDeviceDirectory = "/dev/";
// A tmpfs for shared memory, where files are files.
constexpr std::string_view kSharedMemoryDirectory = "/dev/shm/";

constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr int kFifoFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

// Where a path leads, its links and dot-dots resolved as far as it exists.
std::string resolved(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const auto canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

// A path that does not exist: a device that is not there when it resolves into /dev/ (its name
// must never be created), else a new file.
std::unique_ptr<printer::PrinterPort> make_missing_path_port(const std::string& path,
                                                             PortSettings settings) {
  const std::string place = resolved(path);
  if (place.starts_with(kDeviceDirectory) && !place.starts_with(kSharedMemoryDirectory)) {
    return make_device_port(path, settings);
  }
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
                                                        Waiter& waiter, Waiter& end_waiter) {
  const PortSettings settings{timeout, waiter, end_waiter};
  const std::string path = target.empty() ? default_printer_target() : target;
  if (path.starts_with(printer::kSocketScheme)) {
    return make_socket_port(printer::parse_socket_target(path), settings);
  }
  if (path.starts_with('|')) return make_command_port(path.substr(1), settings);
  if (is_cups_target(path)) return make_cups_port(path, settings);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return make_missing_path_port(path, settings);
  return make_existing_path_port(path, info.st_mode, settings);
}

}  // namespace quorvadel::posix

#include "posix/printer_targets.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "posix/cups_port.h"
#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

constexpr const char* kUsbPrinter = "/dev/usb/lp0";
constexpr const char* kParallelPrinter = "/dev/lp0";
// The variables that name lp's destination, the first one set winning.
constexpr std::array kDestinationVariables{"LPDEST", "PRINTER"};
constexpr std::string_view kCupsScheme = "cups:";
constexpr std::string_view kDeviceDirectory = "/dev/";
// A tmpfs for shared memory, where files are files.
constexpr std::string_view kSharedMemoryDirectory = "/dev/shm/";

constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr int kFifoFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;

// Where a path leads: its longest part that exists with links and dot-dots resolved, then the
// rest with its dot-dots taken by name.
// What std::filesystem::weakly_canonical does, written out: <filesystem> takes the locale
// machinery into the binary, which costs every start.
std::string resolved(const std::string& path) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string place(real);
    std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    return place;
  }
  const auto slash = path.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (parent.empty()) return "/" + name;
  if (parent == path) return path;
  std::string place = resolved(parent);
  if (name == "..") {
    const auto up = place.find_last_of('/');
    return up == 0 || up == std::string::npos ? "/" : place.substr(0, up);
  }
  if (name.empty() || name == ".") return place;
  return place == "/" ? place + name : place + "/" + name;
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

DefaultTarget default_printer_target() {
  for (const char* variable : kDestinationVariables) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    // lp's "QUEUE/INSTANCE": an instance differs only in its options, which a raw job ignores.
    const std::string_view name(value);
    return {std::string(kCupsScheme) + std::string(name.substr(0, name.find('/'))), variable};
  }
  struct stat info {};
  return {::stat(kUsbPrinter, &info) == 0 ? kUsbPrinter : kParallelPrinter};
}

std::unique_ptr<printer::PrinterPort> make_printer_port(const std::string& target,
                                                        std::chrono::duration<double> timeout,
                                                        Waiter& waiter, Waiter& end_waiter) {
  const PortSettings settings{timeout, waiter, end_waiter};
  std::string path = target;
  if (path.empty()) path = default_printer_target().target;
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

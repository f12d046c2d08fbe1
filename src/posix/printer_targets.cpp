#include "posix/printer_targets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "base/concat.h"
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

// A file that exists is appended to; a new one is created only where the path was found to
// lead, and not through a link that appears there meanwhile.
constexpr int kFileFlags = O_WRONLY | O_APPEND | O_CLOEXEC;
constexpr int kNewFileFlags = kFileFlags | O_CREAT | O_NOFOLLOW;
constexpr int kFifoFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
// The kernel gives up on a path after this many links (MAXSYMLINKS).
constexpr int kMostLinks = 40;

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// A place is written without its last slash, so the root is "".
std::string parent_of(const std::string& place) { return place.substr(0, place.find_last_of('/')); }

// The working directory as a place (the root is ""); none when it cannot be found.
std::optional<std::string> working_directory() {
  std::array<char, PATH_MAX> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return std::nullopt;
  const std::string_view place(buffer.data());
  return place == "/" ? std::string() : std::string(place);
}

// Where `path` leads, as the kernel would follow it: each link read and followed, a dangling
// one as well, and ".." taken from where the walk has got to. A part that does not exist is
// taken by name. Nothing when the links go on beyond the kernel's bound, or a relative path
// has no working directory to start from. Written out, not std::filesystem::weakly_canonical:
// that one stops at a dangling link, and <filesystem> takes the locale machinery into the
// binary, which costs every start.
std::optional<std::string> resolved(const std::string& path) {
  std::vector<std::string> pending = components(path);
  std::reverse(pending.begin(), pending.end());
  const auto start = path.starts_with('/') ? std::string() : working_directory();
  if (!start) return std::nullopt;
  std::string place = *start;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      place = parent_of(place);
      continue;
    }
    const std::string next = concat({place, "/", part});
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length <= 0) {
      place = next;
      continue;
    }
    if (++links > kMostLinks) return std::nullopt;
    const std::string_view link(target.data(), static_cast<std::size_t>(length));
    if (link.starts_with('/')) place.clear();
    std::vector<std::string> link_parts = components(link);
    pending.insert(pending.end(), std::make_move_iterator(link_parts.rbegin()),
                   std::make_move_iterator(link_parts.rend()));
  }
  return place.empty() ? std::string(1, '/') : place;
}

bool is_device_place(std::string_view place) {
  return place.starts_with(kDeviceDirectory) && !place.starts_with(kSharedMemoryDirectory);
}

// A path that does not exist: a device that is not there when it leads into /dev/ (its name
// must never be created), else a new file, made where the path leads.
std::unique_ptr<printer::PrinterPort> make_missing_path_port(const std::string& path,
                                                             PortSettings settings) {
  const auto place = resolved(path);
  if (!place || is_device_place(*place)) return make_device_port(path, settings);
  return make_path_port(*place, kNewFileFlags, settings);
}

std::unique_ptr<printer::PrinterPort> make_existing_path_port(const std::string& path, mode_t mode,
                                                              PortSettings settings) {
  if (S_ISCHR(mode)) return make_device_port(path, settings);
  if (S_ISFIFO(mode)) return make_path_port(path, kFifoFlags, settings);
  return make_path_port(path, kFileFlags, settings);
}

}  // namespace

bool is_character_device(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

DefaultTarget default_printer_target() {
  for (const char* variable : kDestinationVariables) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    // lp's "QUEUE/INSTANCE": an instance differs only in its options, which a raw job ignores.
    const std::string_view name(value);
    return {std::string(kCupsScheme) + std::string(name.substr(0, name.find('/'))), variable};
  }
  return {is_character_device(kUsbPrinter) ? kUsbPrinter : kParallelPrinter};
}

std::unique_ptr<printer::PrinterPort> make_printer_port(const std::string& target,
                                                        std::chrono::duration<double> timeout,
                                                        Waiter& waiter, Waiter& end_waiter) {
  const PortSettings settings{timeout, waiter, end_waiter};
  if (target.empty()) {
    DefaultTarget chosen = default_printer_target();
    // Only a character device counts as the default printer device, never a file in its place.
    if (!chosen.variable) return make_device_port(chosen.target, settings);
    return make_printer_port(chosen.target, timeout, waiter, end_waiter);
  }
  const std::string& path = target;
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

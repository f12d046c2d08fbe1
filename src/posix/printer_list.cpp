#include "posix/printer_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "posix/cups_connection.h"
#include "posix/cups_library.h"
#include "posix/printer_targets.h"
#include "posix/unique_fd.h"
#include "printer/printer_listing.h"

namespace quorvadel::posix {

namespace {

constexpr std::array kDeviceDirectories{"/dev/usb", "/dev"};
constexpr std::string_view kPrinterPrefix = "lp";
constexpr std::string_view kUsbDirectory = "/dev/usb";
constexpr std::size_t kLongestDeviceId = 1024;
// Far longer than anyone waits for a list; keeps the milliseconds within an int.
constexpr std::chrono::duration<double> kLongestWait{3600};
// How often libcups asks whether the listing may wait on.
constexpr double kWaitSlice = 0.1;

// The usblp driver's "give me the IEEE 1284 ID" request, which no kernel header exports:
// the answer is a two-byte big-endian length, the length included, then the ID.
constexpr unsigned long device_id_request(std::size_t length) {
  return _IOC(_IOC_READ, 'P', 1, length);
}

// /dev/usb/lp0 and /dev/lp0 alike: "lp" and a number.
bool is_printer_name(std::string_view name) {
  return name.starts_with(kPrinterPrefix) && name.size() > kPrinterPrefix.size() &&
         std::all_of(name.begin() + kPrinterPrefix.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> printer_devices() {
  std::vector<std::string> found;
  for (const char* directory : kDeviceDirectories) {
    std::vector<std::string> here;
    DIR* listing = ::opendir(directory);
    if (listing == nullptr) continue;
    while (const dirent* entry = ::readdir(listing)) {
      if (is_printer_name(entry->d_name))
        here.push_back(std::string(directory) + "/" + entry->d_name);
    }
    ::closedir(listing);
    std::ranges::sort(here);
    found.insert(found.end(), here.begin(), here.end());
  }
  return found;
}

std::string sysfs_device_id(const std::string& name) {
  const std::string path = "/sys/class/usbmisc/" + name + "/device/ieee1284_id";
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return {};
  std::array<char, kLongestDeviceId> text{};
  const ssize_t length = ::read(fd.get(), text.data(), text.size());
  return length > 0 ? std::string(text.data(), static_cast<std::size_t>(length)) : std::string();
}

std::string ioctl_device_id(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return {};
  std::array<unsigned char, kLongestDeviceId> answer{};
  std::string id;
  if (::ioctl(fd.get(), device_id_request(answer.size()), answer.data()) == 0) {
    const std::size_t length = std::min<std::size_t>(answer[0] << 8 | answer[1], answer.size());
    if (length > 2) id.assign(answer.begin() + 2, answer.begin() + static_cast<long>(length));
  }
  return id;
}

// The kernel keeps a USB printer's ID in sysfs; the driver's ioctl asks the printer itself.
printer::DeviceId device_id(const std::string& path) {
  if (!path.starts_with(kUsbDirectory)) return {};
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::string id = sysfs_device_id(name);
  if (id.empty()) id = ioctl_device_id(path);
  return printer::parse_device_id(id);
}

std::string write_denied(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
}

std::string device_lines() {
  std::string lines;
  for (const std::string& path : printer_devices()) {
    lines += printer::device_line(path, device_id(path), write_denied(path));
  }
  return lines;
}

printer::CupsDestination destination_from(const CupsLibrary& cups, const cups_dest_t& dest) {
  auto option = [&](const char* name) {
    const char* value = cups.cupsGetOption(name, dest.num_options, dest.options);
    return std::string(value == nullptr ? "" : value);
  };
  printer::CupsDestination destination;
  destination.name = dest.name;
  destination.device_uri = option("device-uri");
  const std::string state = option("printer-state");
  if (!state.empty()) destination.state = state[0] - '0';
  destination.accepting = option("printer-is-accepting-jobs") != "false";
  destination.is_default = dest.is_default != 0;
  return destination;
}

// The whole listing waits no longer than the time-out: libcups asks every slice. With a
// waiter, a termination or the break it sees ends the listing too.
struct ListingDeadline {
  std::chrono::steady_clock::time_point at;
  Waiter* end_waiter = nullptr;
  bool passed = false;
  std::optional<TerminationRequest> ended;

  static int keep_waiting(http_t* /*http*/, void* data) {
    auto* deadline = static_cast<ListingDeadline*>(data);
    if (deadline->end_waiter != nullptr && !deadline->ended) {
      try {
        deadline->end_waiter->wait(-1, 0, Waiter::Clock::now());
      } catch (const TerminationRequest& request) {
        deadline->ended = request;
      }
    }
    deadline->passed = std::chrono::steady_clock::now() >= deadline->at || deadline->ended;
    return deadline->passed ? 0 : 1;
  }
};

// Whether the server answers at all before the deadline: libcups's own listing asks more than
// once, and waits at least a second for each answer.
bool answers_in_time(const CupsLibrary& cups, http_t* http, ListingDeadline& deadline) {
  DeadlineWatch watch(cups, http, deadline.at);
  const IppMessage answer(
      cups, cups.cupsDoRequest(http, cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
  const bool cut = watch.stop();
  deadline.passed = deadline.passed || cut;
  return !deadline.passed;
}

// The destinations of the server that libcups chooses; `absent` says why there are none.
struct CupsListing {
  std::vector<printer::CupsDestination> destinations;
  std::string absent;
  std::optional<TerminationRequest> ended;  // by a signal that `end_waiter` saw
};

CupsListing cups_listing(std::chrono::duration<double> timeout, Waiter* end_waiter = nullptr) {
  std::string why;
  const auto cups = CupsLibrary::load(why);
  if (!cups) return {{}, printer::cups_absent_line("libcups not available", why), {}};
  const std::string host = cups->cupsServer();
  const std::string server = server_name(host, cups->ippPort());
  const auto wait = std::min(timeout, kLongestWait);
  ListingDeadline deadline{
      std::chrono::steady_clock::now() +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait),
      end_waiter,
      false,
      {}};
  ConnectFailure failure;
  http_t* http = connect_within(*cups, host, cups->ippPort(), cups->cupsEncryption(), wait,
                                std::min(kWaitSlice, wait.count()), ListingDeadline::keep_waiting,
                                &deadline, failure);
  if (http == nullptr) {
    return {{},
            printer::cups_absent_line("no CUPS server at " + server, failure.reason),
            deadline.ended};
  }
  cups_dest_t* dests = nullptr;
  const int count = answers_in_time(*cups, http, deadline) ? cups->cupsGetDests2(http, &dests) : 0;
  CupsListing listing;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance == nullptr)
      listing.destinations.push_back(destination_from(*cups, dests[i]));
  }
  if (count == 0 && deadline.passed) {
    listing.absent =
        printer::cups_absent_line("no answer from the CUPS server at " + server,
                                  "nothing within " + decimal_text(wait.count()) + " s");
  } else if (count == 0 && cups->cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
             cups->cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
    listing.absent = printer::cups_absent_line("no answer from the CUPS server at " + server,
                                               cups->cupsLastErrorString());
  } else if (count == 0) {
    listing.absent = printer::cups_absent_line("no queues on " + server, "no destinations added");
  }
  cups->cupsFreeDests(count, dests);
  cups->httpClose(http);
  listing.ended = deadline.ended;
  return listing;
}

}  // namespace

std::string cups_default_destination(std::chrono::duration<double> timeout, Waiter& end_waiter) {
  const CupsListing listing = cups_listing(timeout, &end_waiter);
  if (listing.ended) throw TerminationRequest{listing.ended->signal};
  for (const printer::CupsDestination& destination : listing.destinations) {
    if (destination.is_default) return "cups:" + destination.name;
  }
  return {};
}

namespace {

std::string cups_lines(std::chrono::duration<double> timeout) {
  const CupsListing listing = cups_listing(timeout);
  std::string lines = listing.absent;
  for (const printer::CupsDestination& destination : listing.destinations) {
    lines += printer::cups_line(destination);
  }
  return lines;
}

}  // namespace

std::string printer_listing(std::chrono::duration<double> timeout) {
  const DefaultTarget chosen = default_printer_target();
  const std::string default_line =
      chosen.variable != nullptr
          ? printer::default_destination_line(chosen.target, chosen.variable)
          : printer::default_target_line(chosen.target, write_denied(chosen.target));
  return device_lines() + cups_lines(timeout) + default_line;
}

}  // namespace quorvadel::posix

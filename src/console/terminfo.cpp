#include "console/terminfo.h"

#include <array>
#include <cstdint>

namespace quorvadel::console {

namespace {

constexpr std::uint16_t kLegacyMagic = 0432;
constexpr std::uint16_t kExtendedNumberMagic = 01036;
constexpr std::size_t kHeaderBytes = 12;     // six 16-bit numbers
constexpr std::size_t kBackColorErase = 28;  // the place of `bce` among the booleans
constexpr std::string_view kSystemDirectory = "/usr/share/terminfo";
constexpr std::array<std::string_view, 3> kBuiltInDirectories{"/etc/terminfo", "/lib/terminfo",
                                                              kSystemDirectory};

// The header's numbers are little-endian, whatever the machine.
std::uint16_t header_number(std::string_view entry, std::size_t index) {
  const auto low = static_cast<std::uint8_t>(entry[2 * index]);
  const auto high = static_cast<std::uint8_t>(entry[2 * index + 1]);
  return static_cast<std::uint16_t>(low | high << 8);
}

std::string entry_path(std::string_view directory, std::string_view letter, std::string_view term) {
  std::string path;
  path.reserve(directory.size() + letter.size() + term.size() + 2);
  path.append(directory).append("/").append(letter).append("/").append(term);
  return path;
}

void add_directory(std::vector<std::string>& paths, std::string_view directory,
                   std::string_view term) {
  constexpr std::string_view kHex = "0123456789abcdef";
  const auto first = static_cast<std::uint8_t>(term.front());
  const std::array<char, 2> hex{kHex[first >> 4], kHex[first & 15]};
  paths.push_back(entry_path(directory, term.substr(0, 1), term));
  paths.push_back(entry_path(directory, std::string_view(hex.data(), hex.size()), term));
}

}  // namespace

std::optional<bool> back_color_erase_in(std::string_view entry) {
  if (entry.size() < kHeaderBytes) return std::nullopt;
  const std::uint16_t magic = header_number(entry, 0);
  if (magic != kLegacyMagic && magic != kExtendedNumberMagic) return std::nullopt;
  const std::size_t names = header_number(entry, 1);
  const std::size_t booleans = header_number(entry, 2);
  if (booleans <= kBackColorErase) return false;
  const std::size_t at = kHeaderBytes + names + kBackColorErase;
  if (at >= entry.size()) return std::nullopt;
  return entry[at] == 1;
}

std::vector<std::string> terminfo_paths(const TerminfoPlaces& places, std::string_view term) {
  std::vector<std::string> paths;
  if (term.empty() || term.find('/') != std::string_view::npos || term.starts_with('.')) {
    return paths;
  }
  if (places.terminfo && *places.terminfo) add_directory(paths, places.terminfo, term);
  if (places.home && *places.home) {
    std::string home(places.home);
    home.append("/.terminfo");
    add_directory(paths, home, term);
  }
  if (places.terminfo_dirs && *places.terminfo_dirs) {
    std::string_view dirs = places.terminfo_dirs;
    for (;;) {
      const std::size_t colon = dirs.find(':');
      const std::string_view dir = dirs.substr(0, colon);
      add_directory(paths, dir.empty() ? kSystemDirectory : dir, term);
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  for (const std::string_view dir : kBuiltInDirectories) add_directory(paths, dir, term);
  return paths;
}

}  // namespace quorvadel::console

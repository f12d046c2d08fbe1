#include "posix/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace quorvadel::posix {

namespace {

// The header, the names and the booleans of any real entry fit well within this.
constexpr std::size_t kEntryHead = 4096;

}  // namespace

// Non-blocking, so that a FIFO in the way cannot hold the start up.
bool terminal_has_back_color_erase(const char* term, const console::TerminfoPlaces& places) {
  if (term == nullptr) return false;
  for (const std::string& path : console::terminfo_paths(places, term)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    std::array<char, kEntryHead> head{};
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (n < 0) return false;
    return console::back_color_erase_in(std::string_view(head.data(), static_cast<std::size_t>(n)))
        .value_or(false);
  }
  return false;
}

}  // namespace quorvadel::posix

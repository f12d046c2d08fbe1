#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvadel::posix {

// Files that must not outlive the program when SIGINT, SIGTERM or SIGHUP ends it (a file half
// written): the handler removes each, then the signal ends the process with its default
// action, so the shell sees 128+N. A signal the program was started with ignored stays
// ignored. The handlers are in place while the object lives. A file joins the list as it is
// created and leaves it as it is renamed or removed, each with the signals held off, so no
// signal falls between the two and a handler never sees the list half changed.
class RemovedOnSignal {
 public:
  RemovedOnSignal();
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

  // A new file for writing (never an existing one), or null with errno set.
  static std::FILE* create(const std::string& path);
  // rename(2): 0, or -1 with errno set.
  static int rename(const std::string& from, const std::string& to);
  static void remove(const std::string& path);
  // What the handler writes to standard error first (a progress line's eraser), or nothing.
  static void set_last_words(std::string_view text);
};

}  // namespace quorvadel::posix

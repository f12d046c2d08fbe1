#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "posix/unique_fd.h"

namespace quorvadel::posix {

// The renderer's input: a file, or standard input ("-"), read as the bytes come, so a pipe's
// job is drawn while its producer still writes.
class InputFile {
 public:
  explicit InputFile(const std::string& path);  // throws std::system_error naming the file
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // What is there, up to the buffer's size, waiting for at least a byte; 0 at the end.
  std::size_t read_some(std::span<std::uint8_t> buffer);
  // "standard input", or the path.
  const std::string& name() const { return name_; }
  // The size of a regular file, for telling how far the reading is.
  std::optional<std::uint64_t> size() const { return size_; }

 private:
  UniqueFd opened_;  // none for standard input, which is not the program's to close
  int fd_ = -1;
  std::string name_;
  std::optional<std::uint64_t> size_;
};

}  // namespace quorvadel::posix

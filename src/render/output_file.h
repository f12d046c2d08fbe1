#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace quorvadel::render {

// A file written under a temporary name in the folder of its final name, and renamed to it
// only when complete; if it never is, it is removed, so no partial output is left behind.
// The name "-" is standard output, written as it comes (a pipe cannot take anything back).
class OutputFile {
 public:
  explicit OutputFile(std::string final_path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // For cairo's write callbacks, which must not throw: false when the write failed.
  bool put(std::string_view bytes) noexcept;
  // Closes the file; a failed write or close before now is reported here.
  void close();
  // Closes the file and gives it its final name.
  void commit();
  void set_final_path(std::string final_path) { final_path_ = std::move(final_path); }
  // Takes no more bytes: an output that will not be complete must not end as if it were.
  void abandon() {
    if (write_error_ == 0) write_error_ = ECANCELED;
  }

 private:
  [[noreturn]] void fail(int error) const;
  bool to_standard_output() const { return temporary_path_.empty(); }

  std::string final_path_;
  std::string temporary_path_;
  std::FILE* stream_ = nullptr;
  int write_error_ = 0;
  bool committed_ = false;
};

}  // namespace quorvadel::render

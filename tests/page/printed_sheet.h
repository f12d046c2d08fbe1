#pragma once

// What the real program prints, for the tests of the page model and of the renderer: the
// sample sheet as a printer file, made by typing "h", "x" and a key into the program.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quorvadel::test {

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvadel-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line; its exit status, or -1 when it did not exit.
inline int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every byte the program sends when it starts, prints the sample sheet and exits.
inline std::string printed_sample_sheet() {
  const TempFolder folder;
  const std::string printer = folder.file("printer.prn");
  const int status = run_shell("printf 'hx ' | timeout 30 " + quoted(QUORVADEL_BINARY) +
                               " --printer " + quoted(printer) + " >/dev/null 2>&1");
  if (status != 0)
    throw std::runtime_error("the program ended with status " + std::to_string(status));
  return read_bytes(printer);
}

}  // namespace quorvadel::test

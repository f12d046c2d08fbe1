#include "render/output_file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "posix/removed_on_signal.h"
#include "render/options.h"
#include "render/render_error.h"

namespace quorvadel::render {

namespace {

constexpr int kNameAttempts = 100;

// ".NAME.XXXXXX.part" in the folder of NAME.
std::string temporary_name(const std::string& path, std::mt19937& random) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix.push_back(kLetters[random() % kLetters.size()]);
  return folder + "." + name + "." + suffix + ".part";
}

}  // namespace

OutputFile::OutputFile(std::string final_path) : final_path_(std::move(final_path)) {
  if (final_path_ == kStandardOutput) {
    stream_ = stdout;
    return;
  }
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < kNameAttempts && !stream_; ++attempt) {
    temporary_path_ = temporary_name(final_path_, random);
    stream_ = posix::RemovedOnSignal::create(temporary_path_);
    if (!stream_ && errno != EEXIST) fail(errno);
  }
  if (!stream_) fail(EEXIST);
}

OutputFile::~OutputFile() {
  if (to_standard_output()) return;
  if (stream_) std::fclose(stream_);
  if (!committed_) posix::RemovedOnSignal::remove(temporary_path_);
}

void OutputFile::fail(int error) const {
  throw RenderError((to_standard_output() ? std::string("standard output") : final_path_) + ": " +
                    std::strerror(error));
}

bool OutputFile::put(std::string_view bytes) noexcept {
  if (write_error_ == 0 && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    write_error_ = errno;
  }
  return write_error_ == 0;
}

void OutputFile::close() {
  if (!stream_) return;
  std::FILE* stream = std::exchange(stream_, nullptr);
  const int closed = to_standard_output() ? std::fflush(stream) : std::fclose(stream);
  if (closed != 0 && write_error_ == 0) write_error_ = errno;
  if (write_error_ != 0) fail(write_error_);
}

void OutputFile::commit() {
  close();
  if (to_standard_output()) return;
  if (posix::RemovedOnSignal::rename(temporary_path_, final_path_) != 0) fail(errno);
  committed_ = true;
}

}  // namespace quorvadel::render

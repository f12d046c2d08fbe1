#include "soak/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvadel::test {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

PtyOptions sized(PtySize size, std::vector<std::string> environment) {
  PtyOptions options;
  options.size = size;
  options.environment = std::move(environment);
  return options;
}

}  // namespace

PtyProgram::PtyProgram(std::vector<std::string> arguments, PtySize size,
                       std::vector<std::string> environment)
    : process_(arguments, sized(size, std::move(environment))),
      screen_(size.rows, size.columns),
      last_output_(Clock::now()) {
  int stop[2] = {-1, -1};
  if (::pipe2(stop, O_CLOEXEC) != 0) fail("pipe");
  stop_read_.reset(stop[0]);
  stop_write_.reset(stop[1]);
  reader_ = std::thread([this] { read_output(); });
}

PtyProgram::~PtyProgram() {
  [[maybe_unused]] const auto ignored = ::write(stop_write_.get(), "x", 1);
  reader_.join();
}

void PtyProgram::read_output() {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{process_.master(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents != 0) return;
    const ssize_t n = ::read(process_.master(), buffer, sizeof buffer);
    if (n > 0) {
      const std::lock_guard lock(mutex_);
      screen_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
      last_output_ = Clock::now();
      output_bytes_ += static_cast<std::size_t>(n);
      output_.append(buffer, std::min(static_cast<std::size_t>(n), kKeptOutput - output_.size()));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // EIO: the program and its terminal are gone. Wait only to be stopped.
      pollfd stop{stop_read_.get(), POLLIN, 0};
      ::poll(&stop, 1, -1);
      return;
    }
  }
}

void PtyProgram::resize(PtySize size) {
  const std::lock_guard lock(mutex_);
  process_.resize(size);
  screen_.resize(size.rows, size.columns);
}

bool PtyProgram::settle(const std::function<bool(const VtScreen&)>& ready,
                        std::chrono::milliseconds deadline, std::chrono::milliseconds quiet) {
  const auto until = Clock::now() + deadline;
  while (Clock::now() < until) {
    {
      const std::lock_guard lock(mutex_);
      if (Clock::now() - last_output_ >= quiet && ready(screen_)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void PtyProgram::inspect(const std::function<void(VtScreen&)>& look) {
  const std::lock_guard lock(mutex_);
  look(screen_);
}

std::size_t PtyProgram::output_bytes() {
  const std::lock_guard lock(mutex_);
  return output_bytes_;
}

std::string PtyProgram::output(std::size_t offset) {
  const std::lock_guard lock(mutex_);
  return output_.substr(std::min(offset, output_.size()));
}

std::optional<int> PtyProgram::wait_exit(std::chrono::milliseconds deadline) {
  const auto status = wait_status(deadline);
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

std::optional<int> PtyProgram::wait_status(std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!process_.reap(WNOHANG)) {
    if (Clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return process_.reap(WNOHANG);
}

std::string program_path() { return QUORVADEL_BINARY; }

}  // namespace quorvadel::test

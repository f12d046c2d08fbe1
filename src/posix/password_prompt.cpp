#include "posix/password_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quorvadel::posix {

namespace {

// A person types for as long as it takes: the wait has no deadline of its own.
constexpr std::chrono::hours kTypingTime{24};
// Longer than any password; a longer line is cut there.
constexpr std::size_t kLongestPassword = 1024;

// Echo off while it lives; the modes before it put back after, the line's end shown.
class EchoOff {
 public:
  EchoOff(int in, int out) : in_(in), out_(out) {
    ::tcgetattr(in_, &saved_);
    termios silent = saved_;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH: what was typed before the prompt never becomes the password.
    ::tcsetattr(in_, TCSAFLUSH, &silent);
  }
  ~EchoOff() {
    ::tcsetattr(in_, TCSANOW, &saved_);
    write_all(out_, "\n");
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  static void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int in_;
  int out_;
  termios saved_{};
};

}  // namespace

std::optional<std::string> ask_password(int in, int out, const std::string& prompt,
                                        Waiter& waiter) {
  const EchoOff echo_off(in, out);
  EchoOff::write_all(out, prompt);
  std::string password;
  for (;;) {
    waiter.wait(in, POLLIN, Waiter::Clock::now() + kTypingTime);
    char byte = 0;
    const ssize_t n = ::read(in, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return std::nullopt;
    if (byte == '\n' || byte == '\r') return password;
    if (password.size() < kLongestPassword) password.push_back(byte);
  }
}

}  // namespace quorvadel::posix

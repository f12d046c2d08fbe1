#include "support/printer_standins.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace quorvadel::test {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Writes until the pipe takes no more: page-sized writes first, then single bytes for the
// room left in the last page, so even a one-byte write gets EAGAIN afterwards.
// Returns how many bytes it wrote.
std::size_t fill_pipe(int fd) {
  const std::string page(4096, 'x');
  std::size_t written = 0;
  ssize_t n;
  while ((n = ::write(fd, page.data(), page.size())) > 0) written += static_cast<std::size_t>(n);
  while (::write(fd, page.data(), 1) > 0) ++written;
  if (errno != EAGAIN) fail("fill pipe");
  return written;
}

constexpr char kFiller = '\xff';
constexpr std::size_t kPage = 4096;

}  // namespace

DrippingFifo::DrippingFifo(const std::string& path) {
  make_fifo(path);
  reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0 || writer_ < 0) fail("open fifo");
  if (::fcntl(writer_, F_SETPIPE_SZ, static_cast<int>(kPage)) < 0) fail("F_SETPIPE_SZ");
}

DrippingFifo::~DrippingFifo() {
  ::close(writer_);
  ::close(reader_);
}

// The program, woken by the read that frees the page, starts on a new one; a moment later the
// rest of that page is filled up, in halves down to one byte, before it gets far.
void DrippingFifo::drip() {
  constexpr std::size_t kAimed = 20;
  constexpr std::chrono::microseconds kStep{10};
  // One read, of the one page: a second would take what the program sends meanwhile.
  char buffer[kPage];
  const ssize_t n = ::read(reader_, buffer, sizeof buffer);
  const std::size_t before = received_.size();
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] != kFiller) received_.push_back(buffer[i]);
  }
  const std::size_t taken = received_.size() - before;
  if (taken < kAimed / 2) moment_ += kStep;
  if (taken > kAimed * 3 / 2 && moment_ > kStep) moment_ -= kStep;
  const auto until = std::chrono::steady_clock::now() + moment_;
  while (std::chrono::steady_clock::now() < until) {
  }
  const std::string filler(kPage, kFiller);
  for (std::size_t chunk = kPage; chunk > 0; chunk /= 2) {
    while (::write(writer_, filler.data(), chunk) > 0) {
    }
  }
}

TightFifo::TightFifo(const std::string& path, std::size_t room) {
  make_fifo(path);
  reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0 || filler < 0) fail("open fifo");
  const int size = ::fcntl(filler, F_SETPIPE_SZ, static_cast<int>(kPage));
  if (size < 0) fail("F_SETPIPE_SZ");
  capacity_ = static_cast<std::size_t>(size);
  // One write, so the filler lies in one page, which the program's bytes then fill up.
  const std::string bytes(capacity_ - room, kFiller);
  if (::write(filler, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    fail("fill fifo");
  }
  ::close(filler);
}

TightFifo::~TightFifo() { ::close(reader_); }

bool TightFifo::full() const {
  int held = 0;
  if (::ioctl(reader_, FIONREAD, &held) != 0) fail("FIONREAD");
  return static_cast<std::size_t>(held) >= capacity_;
}

const std::string& TightFifo::read_all() {
  char buffer[kPage];
  ssize_t n;
  while ((n = ::read(reader_, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != kFiller) received_.push_back(buffer[i]);
    }
  }
  return received_;
}

PinnedApart::PinnedApart(pid_t pid) {
  if (::sched_getaffinity(0, sizeof own_, &own_) != 0 || CPU_COUNT(&own_) < 2) return;
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &own_)) cpus.push_back(cpu);
  }
  cpu_set_t program{};
  CPU_SET(cpus[0], &program);
  cpu_set_t self{};
  CPU_SET(cpus[1], &self);
  ::sched_setaffinity(pid, sizeof program, &program);
  ::sched_setaffinity(0, sizeof self, &self);
}

PinnedApart::~PinnedApart() {
  if (CPU_COUNT(&own_) >= 2) ::sched_setaffinity(0, sizeof own_, &own_);
}

void make_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) fail("mkfifo");
}

FifoReader::FifoReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) fail("open fifo reader");
}

const std::string& FifoReader::wait_for_bytes(std::size_t count,
                                              std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (fd_ >= 0 && received_.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      break;  // the writer has gone; nothing more can come
    }
  }
  return received_;
}

void FifoReader::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

StuckFifo::StuckFifo(const std::string& path) : reader_(path) {
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) fail("open fifo writer");
  held_ = fill_pipe(writer);
  // The filled bytes stay in the pipe while the reader keeps it open.
  ::close(writer);
}

int bind_loopback(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(fd, generic, length) != 0 || ::getsockname(fd, generic, &length) != 0) {
    ::close(fd);
    fail("bind loopback");
  }
  return ntohs(address.sin_port);
}

std::string refused_socket_target() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  const int port = bind_loopback(fd);
  ::close(fd);
  return "socket://127.0.0.1:" + std::to_string(port);
}

CommandResult tmux_at(const TmuxSession& session, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {"tmux", "-S", session.display("#{socket_path}"), "-f", "/dev/null"});
  return run_command(arguments);
}

}  // namespace quorvadel::test

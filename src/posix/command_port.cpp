#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

// Of each output stream of the command, this much is kept for the user; the rest is read and
// dropped, so the command never blocks on a full pipe.
constexpr std::size_t kKeptOutput = 4096;
// The shell's statuses for a command that cannot be run and one that is not found.
constexpr int kCannotRun = 126;
constexpr int kNotFound = 127;

// One of the command's output pipes, read whenever it has something.
struct Capture {
  explicit Capture(const char* stream_name) : name(stream_name) {}

  const char* name;
  UniqueFd fd;
  std::string kept;
  bool cut = false;

  // Reads what is there; at the end of the stream the pipe is closed.
  void drain() {
    std::array<char, 4096> buffer{};
    while (fd.is_open()) {
      const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) return fd.reset();
      const auto got = static_cast<std::size_t>(n);
      const std::size_t room = kKeptOutput - kept.size();
      kept.append(buffer.data(), std::min(got, room));
      cut = cut || got > room;
    }
  }

  std::string first_line() const { return kept.substr(0, kept.find('\n')); }

  std::string shown() const {
    std::string text = kept;
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    if (cut) {
      text += "quorvadel: the print command's " + std::string(name) + " was cut after " +
              std::to_string(kKeptOutput) + " bytes\n";
    }
    return text;
  }
};

// "exit status 1", "killed by signal 9 (Killed)".
std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  return "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

// A shell that could not run the command or did not find it: no printer at all.
bool cannot_run(int status) {
  return WIFEXITED(status) &&
         (WEXITSTATUS(status) == kCannotRun || WEXITSTATUS(status) == kNotFound);
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Output pipes are read without blocking; the command's own ends stay blocking. Nothing, with
// errno set, when there is none.
std::optional<Pipe> make_pipe(bool read_end_nonblocking) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  if (read_end_nonblocking) ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The standard input of /bin/sh -c COMMAND; its standard output and error come back through
// pipes of the port's own. All of the port's descriptors are waited on through one epoll set,
// so each wait goes through the program's one Waiter.
class CommandPort final : public FdPort {
 public:
  CommandPort(std::string command, PortSettings settings)
      : FdPort(settings), command_(std::move(command)) {}
  ~CommandPort() override { close(); }
  CommandPort(const CommandPort&) = delete;
  CommandPort& operator=(const CommandPort&) = delete;

  printer::Delivery open() override {
    if (const int error = start()) {
      close();
      return printer::no_port(error);
    }
    return printer::delivered();
  }

  // A write error means the command has closed its input, mostly by ending: its status says
  // why, and one that could not be run is no printer at all.
  printer::Delivery deliver(std::uint8_t byte) override {
    printer::Delivery answer = FdPort::deliver(byte);
    if (!(answer.status & printer::kStatusIoError)) return answer;
    const bool ended = exit_status_ || await_exit([&, deadline = byte_deadline()] {
                         return waiter().wait(epoll_.get(), POLLIN, deadline);
                       });
    answer.error_number = 0;
    answer.detail = "it stopped reading its input";
    if (ended) {
      answer.detail += ", " + outcome_text();
      answer.vanished = cannot_run(*exit_status_);
    }
    return answer;
  }

  // At once: a command still running gets SIGTERM, with everything it started.
  void close() override {
    const bool running = child_ > 0 && !exit_status_;
    if (running) ::kill(-child_, SIGTERM);
    FdPort::close();
    if (running) {
      reap(WNOHANG);
      if (!exit_status_) child_ = -1;  // left to end by itself
    }
    for (Capture* capture : {&out_, &err_}) {
      capture->drain();
      capture->fd.reset();
    }
    pidfd_.reset();
    epoll_.reset();
  }

  // The end of its input tells a spooler to submit the job; then its exit status counts. The
  // input is closed once the command has read all of it (it sees the end no sooner anyway):
  // until then, what is left in the pipe shows whether a slow command is still at work.
  printer::Delivery finish() override {
    if (child_ < 0) {
      close();
      return printer::delivered();
    }
    EndOfJobWait wait =
        end_of_job_wait("the print command to finish", [this] { return unread_input(); });
    if (!exit_status_ && unread_input() > 0) {
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd_.get(), nullptr);  // room is of no interest now
      while (!exit_status_ && unread_input() > 0) {
        if (!wait.wait(epoll_.get(), POLLIN)) return did_not_finish();
        service();
      }
    }
    FdPort::close();
    if (!exit_status_ && !await_exit([&] { return wait.wait(epoll_.get(), POLLIN); })) {
      return did_not_finish();
    }
    printer::Delivery answer = outcome();
    close();
    return answer;
  }

  std::string output() const override { return out_.shown() + err_.shown(); }

 protected:
  // Waits for room in the command's input; its output is read meanwhile.
  bool wait_writable(Clock::time_point deadline) override {
    for (;;) {
      if (!waiter().wait(epoll_.get(), POLLIN, deadline)) return false;
      if (service() == Ready::input) return true;
    }
  }

 private:
  enum class Ready { other, input };

  // 0 once the command runs, else the errno.
  int start() {
    std::optional<Pipe> input = make_pipe(false);
    std::optional<Pipe> output = input ? make_pipe(true) : std::nullopt;
    std::optional<Pipe> errors = output ? make_pipe(true) : std::nullopt;
    if (!errors) return errno;
    const int error =
        spawn(input->read_end.get(), output->write_end.get(), errors->write_end.get());
    if (error) return error;
    fd_ = std::move(input->write_end);
    out_.fd = std::move(output->read_end);
    err_.fd = std::move(errors->read_end);
    ::fcntl(fd_.get(), F_SETFL, O_NONBLOCK);
    // glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child_, 0)));
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!pidfd_.is_open() || !epoll_.is_open()) return errno;
    for (const auto& [fd, events] :
         {std::pair{fd_.get(), EPOLLOUT}, std::pair{out_.fd.get(), EPOLLIN},
          std::pair{err_.fd.get(), EPOLLIN}, std::pair{pidfd_.get(), EPOLLIN}}) {
      epoll_event event{};
      event.events = static_cast<std::uint32_t>(events);
      event.data.fd = fd;
      if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return errno;
    }
    return 0;
  }

  // The command gets exactly its three standard descriptors, SIGPIPE back at its default (an
  // ignored signal would stay ignored across exec), and a process group of its own, so that
  // SIGTERM reaches everything it started.
  int spawn(int input, int output, int errors) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t pipe_signal;
    ::sigemptyset(&none);
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char shell[] = "sh";
    char run[] = "-c";
    char* argv[] = {shell, run, command_.data(), nullptr};
    const int error = ::posix_spawn(&child_, "/bin/sh", &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error) child_ = -1;
    return error;
  }

  printer::Delivery did_not_finish() {
    close();
    return printer::failure(printer::kStatusTimeout, "it did not finish in " + timeout_text());
  }

  // The bytes of its input that the command has not read yet; none once the input is closed.
  long unread_input() const {
    int bytes = 0;
    return fd_.is_open() && ::ioctl(fd_.get(), FIONREAD, &bytes) == 0 ? bytes : 0;
  }

  // Reads the output that is there and reaps the command once it has ended.
  Ready service() {
    std::array<epoll_event, 4> events{};
    const int count = ::epoll_wait(epoll_.get(), events.data(), events.size(), 0);
    Ready ready = Ready::other;
    for (int i = 0; i < count; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      if (fd == out_.fd.get()) out_.drain();
      if (fd == err_.fd.get()) err_.drain();
      if (fd == pidfd_.get()) reap(0);
      if (fd == fd_.get()) ready = Ready::input;
    }
    return ready;
  }

  // Waits with `wait_once` (false at its deadline) until the command has ended, then takes
  // the output that is left without waiting for the pipes to close, which something the
  // command started may hold open.
  template <typename Wait>
  bool await_exit(Wait wait_once) {
    while (!exit_status_) {
      if (!wait_once()) return false;
      service();
    }
    out_.drain();
    err_.drain();
    return true;
  }

  void reap(int options) {
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(child_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got != child_) return;
    exit_status_ = status;
    if (pidfd_.is_open()) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, pidfd_.get(), nullptr);
    pidfd_.reset();
  }

  // The end of a command that has ended: a Device Fault unless it succeeded.
  printer::Delivery outcome() const {
    if (succeeded(*exit_status_)) return printer::delivered();
    if (cannot_run(*exit_status_)) return printer::no_port(outcome_text());
    return printer::failure(printer::kStatusIoError, outcome_text());
  }

  // "exit status 1: lp: The printer or class does not exist."
  std::string outcome_text() const {
    const std::string line = err_.first_line();
    return status_text(*exit_status_) + (line.empty() ? "" : ": " + line);
  }

  std::string command_;
  pid_t child_ = -1;
  UniqueFd pidfd_;
  UniqueFd epoll_;
  Capture out_{"standard output"};
  Capture err_{"standard error"};
  std::optional<int> exit_status_;
};

}  // namespace

std::unique_ptr<printer::PrinterPort> make_command_port(std::string command,
                                                        PortSettings settings) {
  return std::make_unique<CommandPort>(std::move(command), settings);
}

}  // namespace quorvadel::posix

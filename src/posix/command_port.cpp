#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "posix/fd_port.h"

namespace quorvadel::posix {

namespace {

class CommandPort final : public FdPort {
 public:
  CommandPort(std::string command, PortSettings settings)
      : FdPort(settings), command_(std::move(command)) {}
  ~CommandPort() override { close(); }

  bool open() override {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      set_absent(errno);
      return false;
    }
    const int error = spawn(ends[0]);
    ::close(ends[0]);
    if (error) {
      ::close(ends[1]);
      set_absent(error);
      return false;
    }
    fd_ = ends[1];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // A spooler submits the job when its input ends, so the pipe closes first and then the
  // command is waited for.
  void close() override {
    FdPort::close();
    if (child_ < 0) return;
    while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }

 private:
  // The command gets the pipe as its standard input, and SIGPIPE back at its default, since
  // an ignored signal would stay ignored across exec. Its own output ("request id is ...")
  // would land in the middle of the full-screen display, so it goes to /dev/null.
  int spawn(int input) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t pipe_signal;
    ::sigemptyset(&none);
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char shell[] = "sh";
    char run[] = "-c";
    char* argv[] = {shell, run, command_.data(), nullptr};
    const int error = ::posix_spawn(&child_, "/bin/sh", &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error) child_ = -1;
    return error;
  }

  std::string command_;
  pid_t child_ = -1;
};

}  // namespace

std::unique_ptr<printer::PrinterPort> make_command_port(std::string command,
                                                        PortSettings settings) {
  return std::make_unique<CommandPort>(std::move(command), settings);
}

}  // namespace quorvadel::posix

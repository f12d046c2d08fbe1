// quorvadel-pdf: a CUPS backend that turns each raw ESC/P job into a PDF with quorvadel-render,
// so that any program that prints raw ESC/P gets a PDF. CUPS runs it as root (mode 0700), so it
// can hand each file to the job's user; the renderer itself runs as that user.
#include <cups/backend.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend/job.h"
#include "base/escaped.h"

namespace {

using namespace quorvadel::backend;
using quorvadel::escaped;

#ifndef QUORVADEL_RENDER_PATH
#define QUORVADEL_RENDER_PATH "/usr/bin/quorvadel-render"
#endif

// What `lpinfo -v` lists: class, URI, make and model, description.
constexpr const char* kDiscoveryLine =
    "direct quorvadel-pdf:/var/spool/quorvadel-pdf \"Quorvadel ESC/P to PDF\" "
    "\"Quorvadel virtual ESC/P printer (PDF)\"\n";
constexpr const char* kUsage =
    "Usage: quorvadel-pdf JOB-ID USER TITLE COPIES OPTIONS [FILE]\n"
    "(a CUPS backend: a queue with the device URI quorvadel-pdf:/DIRECTORY[?model=9pin])\n";
// quorvadel-render's exit statuses for a job it will not draw: bad bytes, too many sheets.
constexpr int kRendererBadInput = 2;
constexpr int kRendererRunawayJob = 3;
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// The job as CUPS hands it over.
struct Job {
  std::string id;
  std::string user;
  std::string title;
  std::string options;
  const char* file = nullptr;  // nullptr: the job comes on standard input
};

// A message for CUPS on stderr, which shows it as the job's and the printer's state.
void tell(const char* kind, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
}

int fail(int status, const std::string& text) {
  tell("ERROR", text);
  return status;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The spool directory, made if missing, and used only while root alone may write to it, so no
// other user can put a link where a PDF is about to appear. -1 when it cannot be used.
int open_spool(const std::string& path, std::string& why) {
  const bool made = ::mkdir(path.c_str(), kDirectoryMode) == 0;
  if (!made && errno != EEXIST) {
    why = system_error("cannot make " + path);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  // CUPS runs backends under umask 077, which would keep the users out of their own PDFs.
  if (fd < 0 || (made && ::fchmod(fd, kDirectoryMode) != 0) || ::fstat(fd, &info) != 0) {
    why = system_error("cannot open " + path);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & kWritableByOthers) != 0) {
    why = path + " may be written by others than " +
          (::geteuid() == 0 ? "root" : "the backend's user");
    ::close(fd);
    return -1;
  }
  return fd;
}

// The child's last word, which becomes the job's reason, when it cannot run the renderer.
[[noreturn]] void give_up(const char* what, const std::string& whom) {
  const char* why = std::strerror(errno);
  std::fprintf(stderr, "%s %s: %s\n", what, escaped(whom).c_str(), why);
  ::_exit(127);
}

// The renderer as the job's user: the job on its standard input, the PDF to `output`, its
// messages to `messages`. Never returns.
[[noreturn]] void run_renderer(const Job& job, const Device& device, const passwd& user, int output,
                               int messages) {
  if (::dup2(messages, STDERR_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0) ::_exit(127);
  if (job.file != nullptr) {
    const int input = ::open(job.file, O_RDONLY | O_CLOEXEC);
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) give_up("cannot read", job.file);
  }
  if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) {
    give_up("cannot render as", job.user);
  }
  ::close_range(3, ~0U, 0);  // CUPS's back and side channels are the backend's, not the job's
  const char* renderer = std::getenv("QUORVADEL_RENDER");
  if (renderer == nullptr || *renderer == '\0') renderer = QUORVADEL_RENDER_PATH;
  std::vector<std::string> arguments{renderer};
  if (const std::string paper = paper_for(job.options); !paper.empty()) {
    arguments.push_back("--paper=" + paper);
  }
  if (!device.model.empty()) arguments.push_back("--model=" + device.model);
  for (const char* rest : {"-", "-o", "-"}) arguments.emplace_back(rest);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  ::execv(renderer, argv.data());
  give_up("cannot run", renderer);
}

// CUPS cancels a job with SIGTERM to the backend alone: the renderer is stopped with it, so
// that neither it nor the job's hidden part file outlives the job.
volatile sig_atomic_t cancelled = 0;
volatile sig_atomic_t renderer_pid = 0;

void cancel(int /*signal*/) {
  cancelled = 1;
  if (renderer_pid > 0) ::kill(renderer_pid, SIGTERM);
}

void stop_the_renderer_on_cancel() {
  struct sigaction action {};
  action.sa_handler = cancel;
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
}

// The end a cancelled backend had without the renderer to stop: by the signal.
void end_if_cancelled() {
  if (cancelled == 0) return;
  ::signal(SIGTERM, SIG_DFL);
  ::raise(SIGTERM);
}

// What the renderer said, each line passed on to CUPS; the last one is its reason.
std::string relay_messages(int messages) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(messages, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::string last;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    last = text.substr(start, end - start);
    tell("INFO", last);
    start = end + 1;
  }
  return last;
}

// 0, or the renderer's exit status (128 + N after signal N); -1 when it could not be started.
int render(const Job& job, const Device& device, const passwd& user, int output,
           std::string& reason) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    reason = system_error("pipe");
    return -1;
  }
  // SIGTERM held back until the renderer's pid is known, so a cancel never misses it.
  sigset_t terminate;
  sigset_t before;
  ::sigemptyset(&terminate);
  ::sigaddset(&terminate, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &terminate, &before);
  const pid_t child = cancelled != 0 ? -1 : ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    run_renderer(job, device, user, output, pipe_fds[1]);
  }
  renderer_pid = child;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    reason = cancelled != 0 ? "cancelled" : system_error("fork");
    return -1;
  }
  reason = relay_messages(pipe_fds[0]);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The PDF under a hidden name, owned by the user, then renamed once complete: nobody ever sees
// half a file under the job's name.
int write_pdf(const Job& job, const Device& device, const passwd& user, int spool) {
  const std::string name = pdf_name(job.id, job.user, job.title);
  const std::string part = "." + name + ".part";
  ::unlinkat(spool, part.c_str(), 0);  // left by a run that was killed
  const int output = ::openat(spool, part.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (output < 0) return fail(CUPS_BACKEND_FAILED, system_error("cannot create " + part));
  if (::fchown(output, user.pw_uid, user.pw_gid) != 0) {
    ::close(output);
    ::unlinkat(spool, part.c_str(), 0);
    return fail(CUPS_BACKEND_FAILED, system_error("cannot give " + part + " to " + job.user));
  }
  std::string reason;
  const int status = render(job, device, user, output, reason);
  const bool written = status == 0 && ::fsync(output) == 0;
  ::close(output);
  if (!written || ::renameat(spool, part.c_str(), spool, name.c_str()) != 0) {
    ::unlinkat(spool, part.c_str(), 0);
    if (status == 0) return fail(CUPS_BACKEND_FAILED, system_error("cannot write " + name));
    // The renderer refuses only what is wrong with the job itself: the queue goes on.
    const bool jobs_fault = status == kRendererBadInput || status == kRendererRunawayJob;
    const int verdict = jobs_fault ? CUPS_BACKEND_CANCEL : CUPS_BACKEND_FAILED;
    return fail(verdict, reason.empty() ? "quorvadel-render failed" : reason);
  }
  tell("INFO", "wrote " + device.directory + "/" + name);
  return CUPS_BACKEND_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::fputs(kDiscoveryLine, stdout);
    return CUPS_BACKEND_OK;
  }
  if (argc < 6 || argc > 7) {
    std::fputs(kUsage, stderr);
    return CUPS_BACKEND_FAILED;
  }
  stop_the_renderer_on_cancel();
  const Job job{argv[1], argv[2], argv[3], argv[5], argc == 7 ? argv[6] : nullptr};
  const char* uri = std::getenv("DEVICE_URI");
  const auto device = parse_device_uri(uri != nullptr ? uri : argv[0]);
  if (!device) {
    return fail(CUPS_BACKEND_STOP,
                "the device URI must be quorvadel-pdf:/DIRECTORY[?model=9pin|24pin]");
  }
  const passwd* user = ::getpwnam(job.user.c_str());
  if (user == nullptr)
    return fail(CUPS_BACKEND_CANCEL, "no user " + escaped(job.user) + " on this machine");
  std::string why;
  const int spool = open_spool(device->directory, why);
  if (spool < 0) {
    tell("STATE", "+other-error");
    return fail(CUPS_BACKEND_STOP, why);
  }
  tell("STATE", "-other-error");
  const int status = write_pdf(job, *device, *user, spool);
  ::close(spool);
  end_if_cancelled();
  return status;
}

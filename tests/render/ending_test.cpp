// The renderer ended by a signal in the middle of a job: no hidden part file stays beside the
// output, the output of an earlier run is untouched, and the status is the signal's.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "page/printed_sheet.h"

namespace quorvadel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool has_part_file(const fs::path& folder) {
  for (const std::string& name : names_in(folder)) {
    if (name.starts_with(".") && name.ends_with(".part")) return true;
  }
  return false;
}

template <typename Condition>
bool wait_until(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The renderer reading a pipe this test holds open, so it is mid-job until signalled.
class JobInProgress {
 public:
  JobInProgress(const fs::path& folder, const std::string& output) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string out = (folder / output).string();
    std::vector<std::string> words{RENDER_BINARY, "-", "-o", out};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, RENDER_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    write_fd_ = fds[1];
    if (spawned != 0) throw std::runtime_error("cannot start the renderer");
  }
  ~JobInProgress() {
    if (write_fd_ >= 0) ::close(write_fd_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  JobInProgress(const JobInProgress&) = delete;
  JobInProgress& operator=(const JobInProgress&) = delete;

  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(write_fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The wait status once the renderer has ended.
  int end_by(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int write_fd_ = -1;
  bool reaped_ = false;
};

TEST(RenderEndingTest, ASignalRemovesThePartFileAndLeavesTheOldOutput) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const std::string output : {"job.pdf", "job.png"}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + ", " + output);
      const TempFolder folder;
      const std::string old_name = output == "job.pdf" ? "job.pdf" : "job-1.png";
      std::ofstream(folder.file(old_name)) << "the earlier run";
      if (output == "job.png") std::ofstream(folder.file("job-2.png")) << "the earlier run";
      JobInProgress job(folder.path(), output);
      job.send("A sheet and a half\r\n\f" + std::string(500, 'x'));
      // A PDF's file is there from the start, a PNG's once a sheet is out.
      ASSERT_TRUE(wait_until([&] { return has_part_file(folder.path()); }));
      const int status = job.end_by(signal);
      // Ended by the signal itself: the shell's 128+N, 143 for SIGTERM.
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_FALSE(has_part_file(folder.path()));
      EXPECT_EQ(read_bytes(folder.file(old_name)), "the earlier run");
      const std::vector<std::string> expected =
          output == "job.pdf" ? std::vector<std::string>{"job.pdf"}
                              : std::vector<std::string>{"job-1.png", "job-2.png"};
      EXPECT_EQ(names_in(folder.path()), expected);
    }
  }
}

}  // namespace
}  // namespace quorvadel::test

#include "posix/removed_on_signal.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace quorvadel::posix {

namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// Only changed with the ending signals blocked, so the handler reads it whole.
std::vector<std::string>& paths() {
  static auto* const list = new std::vector<std::string>;  // never freed: a handler reads it
  return *list;
}

std::array<struct sigaction, kEndingSignals.size()> g_previous{};
std::array<char, 256> g_last_words{};
std::size_t g_last_words_length = 0;

extern "C" void remove_and_end(int signal) {
  [[maybe_unused]] const auto written =
      ::write(STDERR_FILENO, g_last_words.data(), g_last_words_length);
  for (const std::string& path : paths()) ::unlink(path.c_str());
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  ::raise(signal);  // delivered when the handler returns, as the signal is blocked in it
}

// The ending signals held off while the list changes.
class Held {
 public:
  Held() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : kEndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before_);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t before_{};
};

void drop(const std::string& path) {
  auto& list = paths();
  const auto found = std::find(list.rbegin(), list.rend(), path);
  if (found != list.rend()) list.erase(std::next(found).base());
}

}  // namespace

RemovedOnSignal::RemovedOnSignal() {
  paths();  // made before any handler can want it
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    sigaction(kEndingSignals[i], &action, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
}

std::FILE* RemovedOnSignal::create(const std::string& path) {
  const Held held;
  std::FILE* file = std::fopen(path.c_str(), "wbxe");  // x: never an existing file; e: cloexec
  if (file) paths().push_back(path);
  return file;
}

int RemovedOnSignal::rename(const std::string& from, const std::string& to) {
  const Held held;
  const int renamed = std::rename(from.c_str(), to.c_str());
  if (renamed == 0) drop(from);
  return renamed;
}

void RemovedOnSignal::set_last_words(std::string_view text) {
  const Held held;
  g_last_words_length = std::min(text.size(), g_last_words.size());
  std::copy_n(text.begin(), g_last_words_length, g_last_words.begin());
}

void RemovedOnSignal::remove(const std::string& path) {
  const Held held;
  ::unlink(path.c_str());
  drop(path);
}

}  // namespace quorvadel::posix

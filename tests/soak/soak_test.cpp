// A long run of the real program on a pseudo-terminal with a file as the printer: random keys
// in batches, sample sheets and resets among them. It must keep running, hold its memory and
// descriptors steady, and print exactly what the keys asked for.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "soak/pty_program.h"
#include "support/key_model.h"
#include "support/tmux_session.h"

namespace quorvadel::test {
namespace {

constexpr int kDefaultKeys = 100'000;
constexpr int kBatchKeys = 1000;
constexpr long kRssNoiseKiB = 256;

// QUORVADEL_SOAK_KEYS scales the run down for slow builds (sanitizers).
int soak_keys() {
  const char* value = std::getenv("QUORVADEL_SOAK_KEYS");
  if (value == nullptr) return kDefaultKeys;
  const int keys = std::atoi(value);
  return keys > 0 ? keys : kDefaultKeys;
}

struct Usage {
  long rss_kib = -1;
  int descriptors = 0;
};

Usage usage_of(pid_t pid) {
  Usage usage;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) usage.rss_kib = std::atol(line.c_str() + 6);
  }
  DIR* fds = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (fds == nullptr) return usage;
  while (const dirent* entry = ::readdir(fds)) usage.descriptors += entry->d_name[0] != '.';
  ::closedir(fds);
  return usage;
}

std::size_t file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

// Cursor and function keys in several encodings: each is one key that reads as 0.
constexpr std::array<std::string_view, 4> kNoCodeKeys{"\x1b[A", "\x1bOP", "\x1b[15~", "\x1b[3~"};
// Reports a terminal may send unasked (colour and cursor-style answers): no key at all.
constexpr std::array<std::string_view, 2> kReports{"\x1b]11;rgb:ffff/ffff/ffff\x07",
                                                   "\x1bP1$r2 q\x1b\\"};
constexpr std::string_view kCharacterKeys =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Random keys as the terminal sends them, read into the model as the program must read them.
// Escape alone is left out: nothing on the screen shows when its delay has run out, so the
// next batch could turn it into Alt with a key; the in-process model test covers it.
class KeyStream {
 public:
  explicit KeyStream(unsigned seed) : rng_(seed) {}

  std::string batch(int count) {
    std::string sent;
    for (int i = 0; i < count; ++i) sent += next_key();
    return sent;
  }
  // Leaves any style menu, then "(X)  Save options and exit" and a key.
  std::string exit_keys() {
    std::string sent;
    while (model.place() == KeyModel::Place::style_menu) press('x', "x", sent);
    press('X', "X", sent);
    press('a', "a", sent);
    return sent;
  }

  KeyModel model;

 private:
  std::string next_key() {
    std::string sent;
    const unsigned pick = rng_() % (kCharacterKeys.size() + 10);
    if (pick < kCharacterKeys.size()) {
      const char key = kCharacterKeys[pick];
      // "X" at the main menu would end the run long before the stream does.
      if ((key == 'X' || key == 'x') && model.place() == KeyModel::Place::main_menu) return {};
      press(static_cast<std::uint8_t>(key), std::string_view(&key, 1), sent);
    } else if (pick < kCharacterKeys.size() + 2) {
      press(3, "\x03", sent);  // Ctrl-C: a key in raw mode
    } else if (pick < kCharacterKeys.size() + 4) {
      press(0, std::string_view("\0", 1), sent);
    } else if (pick < kCharacterKeys.size() + 8) {
      press(0, kNoCodeKeys[pick % kNoCodeKeys.size()], sent);
    } else {
      sent += kReports[pick % kReports.size()];
    }
    return sent;
  }

  void press(std::uint8_t key, std::string_view bytes, std::string& sent) {
    model.type(std::string(1, static_cast<char>(key)));
    sent += bytes;
  }

  std::mt19937 rng_;
};

TEST(SoakTest, ManyKeysKeepTheProgramSteadyAndPrintExactlyWhatTheyAskFor) {
  const TempDir dir;
  const std::string printer = dir.file("printer.prn");
  // A long escape delay keeps a sequence split between two reads one key. Freed memory is
  // reused at once under AddressSanitizer, so its quarantine does not read as growth.
  PtyProgram program(
      {program_path(), "--printer", printer}, {},
      {"ESCDELAY=1000", "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  KeyStream keys(20240607);
  const KeyModel& model = keys.model;
  const auto at_rest = [&](const VtScreen& screen) {
    return screen.cursor_row == model.prompt_row() && screen.cursor_column == 58 &&
           screen.row_text(8) == model.row8() && file_size(printer) == model.printed().size();
  };
  ASSERT_TRUE(program.settle(at_rest)) << "the first main menu";

  const int total = soak_keys();
  std::optional<Usage> early;
  for (int typed = 0; typed < total;) {
    const int count = std::min(kBatchKeys, total - typed);
    program.type(keys.batch(count));
    typed += count;
    ASSERT_TRUE(program.settle(at_rest)) << "after " << typed << " keys";
    ASSERT_TRUE(program.running()) << "after " << typed << " keys";
    if (!early && typed >= total / 10) early = usage_of(program.pid());
  }
  const Usage late = usage_of(program.pid());
  ASSERT_TRUE(early.has_value());
  EXPECT_GT(early->rss_kib, 0);
  EXPECT_LE(late.rss_kib, early->rss_kib + kRssNoiseKiB) << "resident memory grew";
  EXPECT_EQ(late.descriptors, early->descriptors) << "descriptors leaked";

  program.type(keys.exit_keys());
  EXPECT_EQ(program.wait_exit(), 0);
  const std::string printed = read_file(printer);
  EXPECT_EQ(printed.size(), model.printed().size());
  EXPECT_TRUE(printed == model.printed()) << "the printer file differs from the model's bytes";
  RecordProperty("keys", total);
  RecordProperty("printer_bytes", static_cast<int>(printed.size()));
}

}  // namespace
}  // namespace quorvadel::test

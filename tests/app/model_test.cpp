// The whole menu program against an independent model of it, over long seeded random key
// streams with breaks raised while it waits and while it prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "app/menu_program.h"
#include "console/console.h"
#include "printer/printer_channel.h"
#include "support/fakes.h"
#include "support/key_model.h"
#include "support/screen_text.h"

namespace quorvadel::app {
namespace {

using namespace std::string_view_literals;
using test::KeyModel;

// Where two byte streams first part, with a little of each around it.
std::string first_difference(std::string_view got, std::string_view want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  if (at == got.size() && at == want.size()) return {};
  const auto around = [at](std::string_view s) {
    std::string shown;
    for (std::size_t i = at > 8 ? at - 8 : 0; i < std::min(s.size(), at + 8); ++i) {
      shown += std::to_string(static_cast<unsigned char>(s[i])) + ' ';
    }
    return shown;
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (model " +
         std::to_string(want.size()) + "): got " + around(got) + "/ model " + around(want);
}

TEST(KeyModelTest, AgreesWithTheDocumentedBytes) {
  const std::string esc = "\x1b";
  const std::string reset = esc + "@";
  const struct {
    std::string_view keys;
    std::string printed;
  } cases[] = {
      {"", reset},
      {"cb", reset + esc + "E" + esc + "x\x01"},              // Emphasized NLQ
      {"aa", reset + "\x0f"},                                 // Condensed: SI alone
      {"ed", reset + esc + "4" + esc + "M" + esc + "x\x01"},  // Italic Elite NLQ
      {"bBfC", reset + esc + "o" + esc + "o"},                // the elite NLQ entries: ESC "o"
      {"CK", reset + esc + "P"},                              // Emphasized Pica: no ESC "E"
      {"gg", reset + esc + "P" + esc + "W\x01" + esc + "4"},  // Pica Enlarged Italic, in order
      {"aF1\x03\0x\x1bZ9i"sv, reset + reset},                 // unlisted keys, "X": nothing
  };
  for (const auto& c : cases) {
    KeyModel model;
    model.type(c.keys);
    EXPECT_EQ(model.printed(), c.printed) << "keys " << c.keys;
    EXPECT_EQ(model.place(), KeyModel::Place::main_menu) << "keys " << c.keys;
  }
}

TEST(KeyModelTest, KeepsThePrinterLineWithinEightyColumns) {
  KeyModel model;
  model.type(std::string(78, 'i'));  // 79 Resets in all: column 79
  EXPECT_EQ(model.column(), 79);
  EXPECT_EQ(model.printed().find('\r'), std::string::npos);
  model.type("i");
  EXPECT_EQ(model.printed().substr(model.printed().size() - 4), "\r\n\x1b@");
  EXPECT_EQ(model.column(), 1);
}

TEST(KeyModelTest, PendingBreaksReadAsOneKeyThree) {
  KeyModel model;
  model.type("c");
  model.raise_break();
  model.raise_break();
  EXPECT_FALSE(model.read('a'));
  EXPECT_EQ(model.place(), KeyModel::Place::style_menu) << "3 redraws the same style menu";
  EXPECT_TRUE(model.read('a'));
  EXPECT_EQ(model.printed(), "\x1b@\x1b\x45");  // Reset, Emphasized Writing
  model.type("x");
  model.raise_break();
  EXPECT_FALSE(model.read('a'));
  EXPECT_EQ(model.place(), KeyModel::Place::ended) << "the break is the exit screen's key";
}

// Keys typed ahead. At kBreak the break key goes off while the reader waits.
class BreakingKeys : public console::KeySource {
 public:
  static constexpr int kBreak = -1;

  explicit BreakingKeys(console::BreakNotice& notice) : notice_(notice) {}
  std::optional<std::uint8_t> wait_key() override {
    if (script.empty()) throw console::InputClosed();
    const int next = script.front();
    script.pop_front();
    if (next != kBreak) return static_cast<std::uint8_t>(next);
    notice_.raise();
    return std::nullopt;
  }

  std::deque<int> script;

 private:
  console::BreakNotice& notice_;
};

// A printer that takes every byte, and sets off the break key while it takes the chosen ones.
class BreakingPort : public printer::PrinterPort {
 public:
  explicit BreakingPort(console::BreakNotice& notice) : notice_(notice) {}
  printer::Delivery open() override { return printer::delivered(); }
  printer::Delivery deliver(std::uint8_t byte) override {
    if (break_at.contains(received.size())) notice_.raise();
    received.push_back(static_cast<char>(byte));
    return printer::delivered();
  }
  void close() override {}

  std::string received;
  std::set<std::size_t> break_at;  // indices into `received`

 private:
  console::BreakNotice& notice_;
};

// Letters of both cases, digits, a key without a code (0), Ctrl-C (3) and Escape.
constexpr std::string_view kKeys =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\0\x03\x1b"sv;

// Builds the program's key script and the printer's break bytes from a seed, following the
// model as it goes, so that the model has seen exactly what the program will.
class StreamBuilder {
 public:
  StreamBuilder(unsigned seed, BreakingKeys& keys, BreakingPort& port)
      : rng_(seed), keys_(keys), port_(port) {}

  void random_keys(int count) {
    for (int i = 0; i < count; ++i) press(random_key());
  }
  // Leaves any style menu, chooses "(X)  Save options and exit" and ends it with a key or
  // with the break key.
  void exit_program() {
    while (model.place() == KeyModel::Place::style_menu) press('x');
    press('X');
    if (chance(2)) {
      break_while_waiting();
      model.read('a');
    } else {
      press('a');
    }
  }

  KeyModel model;
  int breaks = 0;

 private:
  bool chance(unsigned one_in) { return rng_() % one_in == 0; }

  // "X" at the main menu would end the run long before the stream does.
  std::uint8_t random_key() {
    for (;;) {
      const auto key = static_cast<std::uint8_t>(kKeys[rng_() % kKeys.size()]);
      if (model.place() != KeyModel::Place::main_menu || (key != 'X' && key != 'x')) return key;
    }
  }

  void press(std::uint8_t key) {
    if (chance(40)) break_while_waiting();
    keys_.script.push_back(key);
    const std::size_t before = model.printed().size();
    while (!model.read(key)) {
    }
    const std::size_t after = model.printed().size();
    if (after > before && chance(4)) break_while_printing(before, after);
  }

  // The reader takes a break that is already pending before it waits again.
  void break_while_waiting() {
    if (model.break_pending()) model.read(0);
    keys_.script.push_back(BreakingKeys::kBreak);
    model.raise_break();
    ++breaks;
  }

  // One or two breaks among the bytes of one action's output: they leave one pending break.
  void break_while_printing(std::size_t first, std::size_t end) {
    for (unsigned n = chance(3) ? 2 : 1; n > 0; --n) {
      port_.break_at.insert(first + rng_() % (end - first));
    }
    model.raise_break();
    ++breaks;
  }

  std::mt19937 rng_;
  BreakingKeys& keys_;
  BreakingPort& port_;
};

struct Stream {
  unsigned seed;
  bool ends_by_exit_screen;
};

void PrintTo(const Stream& stream, std::ostream* out) {
  *out << "seed " << stream.seed << (stream.ends_by_exit_screen ? ", ends by X" : "");
}

class ModelTest : public ::testing::TestWithParam<Stream> {
 protected:
  ModelTest() {
    console.set_mode(console::kColorTextMode);
    console.hide_cursor();
    console.clear();
  }

  // True when the program ended by the exit screen, false when the keys ran out.
  bool run() {
    channel.open();
    try {
      MenuProgram(console, channel, progress).run();
      return true;
    } catch (const console::InputClosed&) {
      return false;
    }
  }

  console::Screen screen;
  console::BreakNotice notice;
  BreakingKeys keys{notice};
  console::Console console{screen, keys, notice, console::kColorTextMode};
  BreakingPort port{notice};
  printer::PrinterChannel channel{port};
  test::RecordedProgress progress;
};

TEST_P(ModelTest, EveryPrinterByteAndTheFinalScreenAreTheModels) {
  StreamBuilder stream(GetParam().seed, keys, port);
  stream.random_keys(20'000);
  if (GetParam().ends_by_exit_screen) stream.exit_program();
  const KeyModel& model = stream.model;
  ASSERT_GT(stream.breaks, 500) << "the stream must exercise the break key";
  ASSERT_GT(std::count(model.printed().begin(), model.printed().end(), '\n'), 1000)
      << "the stream must print sample sheets";

  const bool ended = run();

  EXPECT_EQ(first_difference(port.received, model.printed()), "");
  EXPECT_TRUE(keys.script.empty()) << "every key was read";
  EXPECT_FALSE(notice.pending());
  ASSERT_EQ(ended, model.place() == KeyModel::Place::ended);
  if (ended) return;
  EXPECT_EQ(test::row_text(screen, 8), model.row8());
  EXPECT_EQ(test::row_text(screen, model.prompt_row()),
            std::string(24, ' ') + "Press the number of menu wanted:");
  EXPECT_EQ(screen.cursor_row, model.prompt_row());
  EXPECT_EQ(screen.cursor_column, 58);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest,
                         ::testing::Values(Stream{1, false}, Stream{2, true}, Stream{3, false},
                                           Stream{4, true}, Stream{5, false}),
                         [](const auto& info) {
                           return "Seed" + std::to_string(info.param.seed) +
                                  (info.param.ends_by_exit_screen ? "EndsByExit" : "KeysRunOut");
                         });

}  // namespace
}  // namespace quorvadel::app

#include "printer/printer_channel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace quorvadel::printer {
namespace {

using test::bytes;
using test::ScriptedPort;

constexpr ErrorLocation kHere = statement_at(0x0077);
const std::string kEsc = "\x1b";

class PrinterChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { channel.open(); }
  // Brings the channel to `column` with printing bytes, then forgets what was sent.
  void start_at(std::uint8_t column) {
    channel.write(std::string(column, '.'), kHere);
    port.received.clear();
    port.offered = 0;
  }

  ScriptedPort port;
  PrinterChannel channel{port};
};

struct WriteCase {
  std::uint8_t from;
  std::string item;
  std::string sent;
  std::uint8_t column;
};

TEST_F(PrinterChannelTest, CountsPrintingBytesAndEndsLinesByTheFitAndWidthRules) {
  const WriteCase cases[] = {
      {0, kEsc + "E", kEsc + "E", 1},
      {0, "\x0f", "\x0f", 0},
      {0, bytes({27, 120, 1}), bytes({27, 120, 1}), 1},
      {0, "", "", 0},
      {79, "", "", 79},  // an empty item never ends the line
      {78, kEsc + "E", kEsc + "E", 79},
      {78, bytes({27, 120, 1}), "\r\n" + bytes({27, 120, 1}), 1},
      {77, bytes({27, 120, 1}), bytes({27, 120, 1}), 78},
      {0, std::string(85, 'x'), std::string(80, 'x') + "\r\n" + std::string(5, 'x'), 5},
      {0, "ab\rc", "ab\r\nc", 1},  // a CR inside an item is a line end
      {0, "a\nb", "a\nb", 2},      // a lone LF goes out as it is and counts nothing
      {10, bytes({0, 255, 127}), bytes({0, 255, 127}), 12},
      {5, std::string(75, 'y'), std::string(75, 'y') + "\r\n", 0},
      {5, std::string(76, 'y'), "\r\n" + std::string(76, 'y'), 76},
  };
  for (const WriteCase& c : cases) {
    channel.end_line(kHere);
    start_at(c.from);
    channel.write(c.item, kHere);
    EXPECT_EQ(port.received, c.sent) << "item of " << c.item.size() << " from " << int{c.from};
    EXPECT_EQ(channel.column(), c.column) << "item of " << c.item.size() << " from " << int{c.from};
  }
}

TEST_F(PrinterChannelTest, EndLineSendsCrLfAlsoAtColumn0) {
  channel.end_line(kHere);
  channel.end_line(kHere);
  EXPECT_EQ(port.received, "\r\n\r\n");
  channel.write(std::string(80, 'x'), kHere);
  channel.end_line(kHere);
  EXPECT_EQ(port.received, "\r\n\r\n" + std::string(80, 'x') + "\r\n\r\n");
  EXPECT_EQ(channel.column(), 0);
}

TEST_F(PrinterChannelTest, SeventyNineCommandsFitTheEightiethStartsANewLine) {
  for (int i = 0; i < 79; ++i) channel.write(kEsc + "E", kHere);
  EXPECT_EQ(port.received.find('\r'), std::string::npos);
  EXPECT_EQ(channel.column(), 79);
  channel.write(kEsc + "E", kHere);
  EXPECT_EQ(port.received.substr(port.received.size() - 4), "\r\n" + kEsc + "E");
  EXPECT_EQ(channel.column(), 1);
}

struct StatusCase {
  std::uint8_t status;
  std::uint8_t error;  // 0: the byte was taken
};

TEST_F(PrinterChannelTest, StatusBitsAreTestedOutOfPaperWithIoErrorFirst) {
  // clang-format off
  const StatusCase cases[] = {
      {0x20, 0},  {0x28, kOutOfPaper},    {0x08, kDeviceFault}, {0x09, kDeviceFault},
      {0x01, kDeviceTimeout}, {0x21, kDeviceTimeout}, {0x29, kOutOfPaper}, {0xD0, 0},
  };
  // clang-format on
  for (const StatusCase& c : cases) {
    ScriptedPort failing;
    failing.fail_at = 0;
    failing.status = c.status;
    PrinterChannel ch(failing);
    ch.open();
    try {
      ch.write("A", kHere);
      EXPECT_EQ(c.error, 0) << "status " << int{c.status} << " was taken";
      EXPECT_EQ(ch.column(), 1);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), c.error) << "status " << int{c.status};
      EXPECT_EQ(e.where(), kHere);
      EXPECT_EQ(ch.column(), 0);
    }
  }
}

struct FailureCase {
  std::string item;
  std::uint8_t from;
  std::size_t fail_at;  // index of the failing byte among those offered by this write
  std::string sent;     // what the printer took before the failure
  std::uint8_t column;  // the column left behind
};

TEST_F(PrinterChannelTest, AFailedByteStopsTheItemAndLeavesTheColumnAsBeforeIt) {
  const FailureCase cases[] = {
      {"abcd", 0, 2, "ab", 2},
      {"ab\rc", 0, 3, "ab\r", 2},  // the CR went out, its LF failed: no reset
      // The width rule's CR or LF failed: the column stays within the line.
      {std::string(80, 'x'), 0, 80, std::string(80, 'x'), 79},
      {std::string(80, 'x'), 0, 81, std::string(80, 'x') + "\r", 79},
      {bytes({27, 120, 1}), 78, 1, "\r", 78},  // the fit rule's LF failed
  };
  for (const FailureCase& c : cases) {
    ScriptedPort failing;
    PrinterChannel ch(failing);
    ch.open();
    ch.write(std::string(c.from, '.'), kHere);
    failing.received.clear();
    failing.fail_at = failing.offered + c.fail_at;
    failing.status = kStatusIoError;
    EXPECT_THROW(ch.write(c.item, kHere), RunTimeError);
    EXPECT_EQ(failing.received, c.sent);
    EXPECT_EQ(failing.offered, *failing.fail_at + 1) << "bytes were offered after the failure";
    EXPECT_EQ(ch.column(), c.column);
  }
}

// What a termination does through the port's hook: it stops the program before an item.
struct Stop {};

// Stops before the item numbered `stop_at` (from 0); records where each item began.
class StoppingPort : public ScriptedPort {
 public:
  std::optional<std::size_t> stop_at;
  std::vector<std::size_t> item_starts;

  void before_item() override {
    if (item_starts.size() == stop_at) throw Stop{};
    item_starts.push_back(received.size());
  }
};

// The hook comes before each item's first byte, the fit rule's line end included, and never
// inside an item: the width rule's line end and a CR within a text are the item's own.
TEST(PrinterChannelItemTest, TheProgramIsStoppedOnlyBetweenItems) {
  const auto send_items = [](PrinterChannel& channel) {
    channel.write(std::string(78, '.'), kHere);
    channel.write(bytes({27, 120, 1}), kHere);   // the fit rule ends the line first
    channel.write(std::string(85, 'x'), kHere);  // the width rule ends the line inside it
    channel.end_line(kHere);
    channel.write("ab\rc", kHere);
  };
  StoppingPort whole;
  PrinterChannel channel(whole);
  channel.open();
  send_items(channel);
  ASSERT_EQ(whole.item_starts.size(), 5u);

  for (std::size_t stop_at = 0; stop_at <= whole.item_starts.size(); ++stop_at) {
    StoppingPort port;
    port.stop_at = stop_at;
    PrinterChannel stopped(port);
    stopped.open();
    if (stop_at < whole.item_starts.size()) {
      EXPECT_THROW(send_items(stopped), Stop);
      EXPECT_EQ(port.received, whole.received.substr(0, whole.item_starts[stop_at]));
    } else {
      send_items(stopped);
      EXPECT_EQ(port.received, whole.received);
    }
  }
}

// A port whose byte `cut_at` (counted over every byte offered) is never taken: the program is
// ended while it waits.
class CuttingPort : public ScriptedPort {
 public:
  explicit CuttingPort(std::size_t cut_at) : cut_at_(cut_at) {}
  printer::Delivery deliver(std::uint8_t byte) override {
    if (offered == cut_at_) throw Stop{};
    return ScriptedPort::deliver(byte);
  }

 private:
  std::size_t cut_at_;
};

// Only a command that the printer holds in part is named, by its bytes from the command set;
// a text, a command not yet begun (the fit rule's line end going out first) or one taken whole
// is not.
TEST(PrinterChannelCutTest, TheCommandCutShortIsNamedFromTheCommandSet) {
  struct Case {
    std::string_view name;
    std::uint8_t from;  // the column the item starts at
    std::string item;
    std::size_t cut_at;         // counted from the item's first byte out; past its end: none
    std::string_view spelling;  // empty: nothing named
  };
  const Case cases[] = {
      {"NLQ on after ESC", 0, bytes({27, 120, 1}), 1, "ESC x 1"},
      {"NLQ on after ESC x", 0, bytes({27, 120, 1}), 2, "ESC x 1"},
      {"Reset after ESC", 0, bytes({27, 64}), 1, "ESC @"},
      {"Enlarged on after ESC", 0, bytes({27, 87, 1}), 1, "ESC W 1"},
      {"NLQ on not begun", 0, bytes({27, 120, 1}), 0, ""},
      {"NLQ on behind the fit rule's CR LF", 78, bytes({27, 120, 1}), 2, ""},
      {"NLQ on after the fit rule and ESC", 78, bytes({27, 120, 1}), 3, "ESC x 1"},
      {"text", 0,
       "ab\x1b"
       "x",
       2, ""},
      {"NLQ on whole", 0, bytes({27, 120, 1}), 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CuttingPort port(c.from + c.cut_at);
    PrinterChannel channel(port);
    channel.open();
    channel.write(std::string(c.from, '.'), kHere);
    try {
      channel.write(c.item, kHere);
    } catch (const Stop&) {
      // the program ended here
    }
    const PrinterCommand* cut = channel.cut_command();
    EXPECT_EQ(cut ? spelled(*cut) : "", c.spelling);
  }
}

// A port that failed in a system call: the error keeps its errno and words it when asked.
TEST(PrinterChannelErrorTest, TheErrorCarriesThePortsErrnoAndItsPlace) {
  test::ScriptedPort port;
  port.error_number = ENOSPC;
  port.fail_at = 0;
  port.status = kStatusOutOfPaper | kStatusIoError;
  PrinterChannel channel(port);
  channel.open();
  try {
    channel.write("A", kHere);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.saved_errno(), ENOSPC);
    EXPECT_EQ(e.where(), kHere);
    EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
    EXPECT_STREQ(e.what(), "Out of Paper");
  }
}

TEST(PrinterChannelAbsentTest, EveryOperationRaises68BeforeAnyByte) {
  ScriptedPort port;
  port.present = false;
  PrinterChannel channel(port);
  channel.open();
  EXPECT_FALSE(channel.available());
  for (const auto& operation : {+[](PrinterChannel& ch) { ch.write("\x1b@", kHere); },
                                +[](PrinterChannel& ch) { ch.write("", kHere); },
                                +[](PrinterChannel& ch) { ch.end_line(kHere); }}) {
    try {
      operation(channel);
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), kDeviceUnavailable);
      EXPECT_EQ(e.reason(), "scripted failure");
    }
  }
  EXPECT_EQ(port.offered, 0u);
}

// A print command that turns out not to run is no port at all, from the failed byte on.
TEST(PrinterChannelVanishedTest, ATargetThatVanishesIsDeviceUnavailableFromThenOn) {
  ScriptedPort port;
  port.fail_at = 1;
  port.status = kStatusIoError;
  port.gone = true;
  PrinterChannel channel(port);
  channel.open();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      channel.write("ab", kHere);
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), kDeviceUnavailable);
      EXPECT_EQ(e.where(), kHere);
    }
  }
  EXPECT_EQ(port.offered, 2u) << "a byte was offered to a port that is gone";
}

TEST(PrinterChannelFinishTest, TheTargetsAnswerAtTheEndIsRaisedAtItsLocation) {
  const std::pair<Delivery, std::uint8_t> cases[] = {
      {delivered(), 0},
      {failure(kStatusTimeout, "scripted failure"), kDeviceTimeout},
      {failure(kStatusIoError, "scripted failure"), kDeviceFault},
      {no_port("scripted failure"), kDeviceUnavailable},
  };
  for (const auto& [answer, error] : cases) {
    SCOPED_TRACE(int{error});
    ScriptedPort port;
    port.finish_answer = answer;
    PrinterChannel channel(port);
    channel.open();
    try {
      channel.finish(kHere);
      EXPECT_EQ(error, 0);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), error);
      EXPECT_EQ(e.where(), kHere);
      EXPECT_EQ(e.reason(), "scripted failure");
    }
    EXPECT_TRUE(port.finished);
  }
  // No port: nothing to confirm, the port is only released.
  ScriptedPort absent;
  absent.present = false;
  absent.finish_answer = failure(kStatusIoError, "scripted failure");
  PrinterChannel channel(absent);
  channel.open();
  EXPECT_NO_THROW(channel.finish(kHere));
  EXPECT_FALSE(absent.finished);
  EXPECT_TRUE(absent.closed);
}

TEST_F(PrinterChannelTest, CloseSendsNothingWhateverTheColumn) {
  channel.write(std::string(37, 'x'), kHere);
  port.received.clear();
  channel.close();
  EXPECT_TRUE(port.closed);
  EXPECT_EQ(port.received, "");
}

// A port that holds bytes back until it is flushed, as a spooler's does.
struct HoldingPort : ScriptedPort {
  std::uint8_t flush_status = 0;
  int flushes = 0;
  Delivery flush() override {
    ++flushes;
    return flush_status == 0 ? delivered() : failure(flush_status, "scripted failure");
  }
};

TEST(PrinterChannelFlushTest, AFailedFlushIsTheErrorOfTheLastWrite) {
  constexpr ErrorLocation kFirst = statement_at(0x0101);
  constexpr ErrorLocation kLast = statement_at(0x0202);
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {kStatusTimeout, kDeviceTimeout},
      {kStatusIoError, kDeviceFault},
      {kStatusOutOfPaper | kStatusIoError, kOutOfPaper},
  };
  for (const auto& [status, error] : cases) {
    HoldingPort port;
    port.flush_status = status;
    PrinterChannel channel(port);
    channel.open();
    channel.write("a", kFirst);
    channel.end_line(kLast);
    try {
      channel.flush();
      ADD_FAILURE() << "no error for status " << int{status};
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), error);
      EXPECT_EQ(e.where(), kLast);
      EXPECT_EQ(e.reason(), "scripted failure");
    }
  }
}

TEST(PrinterChannelFlushTest, AGoodFlushOrAnAbsentPortRaisesNothing) {
  HoldingPort port;
  PrinterChannel channel(port);
  channel.open();
  channel.write("a", kHere);
  EXPECT_NO_THROW(channel.flush());
  EXPECT_EQ(port.flushes, 1);

  HoldingPort absent;
  absent.present = false;
  absent.flush_status = kStatusIoError;
  PrinterChannel none(absent);
  none.open();
  EXPECT_NO_THROW(none.flush());
  EXPECT_EQ(absent.flushes, 0);
}

}  // namespace
}  // namespace quorvadel::printer

#include "cli/flushing_keys.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace quorvadel::cli {
namespace {

// Records, at each flush, how many keys had been read by then.
struct CountingPort : test::ScriptedPort {
  const test::ScriptedKeys* keys = nullptr;
  std::vector<int> flushed_after;
  std::uint8_t flush_status = 0;
  printer::Delivery flush() override {
    flushed_after.push_back(keys->waits);
    return flush_status == 0 ? printer::delivered()
                             : printer::failure(flush_status, "scripted failure");
  }
};

TEST(FlushingKeySourceTest, ThePrinterIsFlushedBeforeEveryKeyWait) {
  test::ScriptedKeys keys("ab");
  CountingPort port;
  port.keys = &keys;
  printer::PrinterChannel channel(port);
  channel.open();
  FlushingKeySource source(keys, channel);
  EXPECT_EQ(source.wait_key(), 'a');
  EXPECT_EQ(source.wait_key(), 'b');
  EXPECT_THROW(source.wait_key(), console::InputClosed);  // flushed before the end, too
  EXPECT_EQ(port.flushed_after, (std::vector<int>{0, 1, 2}));
}

TEST(FlushingKeySourceTest, AFailedFlushEndsTheWaitBeforeAnyKeyIsRead) {
  test::ScriptedKeys keys("a");
  CountingPort port;
  port.keys = &keys;
  port.flush_status = printer::kStatusIoError;
  printer::PrinterChannel channel(port);
  channel.open();
  channel.write("x", statement_at(0x0100));
  FlushingKeySource source(keys, channel);
  try {
    source.wait_key();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), kDeviceFault);
    EXPECT_EQ(e.where(), statement_at(0x0100));
  }
  EXPECT_EQ(keys.waits, 0);
}

}  // namespace
}  // namespace quorvadel::cli

#include "app/menu_program.h"

#include <gtest/gtest.h>

#include "support/program_fixture.h"

namespace quorvadel::app {
namespace {

using test::kMainMenuRow8;
using test::ProgramTest;

const std::string kReset = "\x1b@";

TEST_F(ProgramTest, TheMainMenuIsDrawnAsTabledAndWaitsAtColumn58OfRow21) {
  EXPECT_FALSE(run(""));
  EXPECT_EQ(port.received, kReset) << "the Reset goes out before anything else";
  const char* const expected[25] = {
      "                         \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
      "                         \xBA  Quorvadel Printer Control  \xBA",
      "                         \xBA        by Brindlecot        \xBA",
      "                         \xBA         version 2.0         \xBA",
      "                         \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
      "",
      "",
      "                          (A)  Condensed Writing Menu",
      "                          (B)  Elite Writing Menu",
      "                          (C)  Emphasized Writing Menu",
      "                          (D)  Enlarged Wrinting Menu",
      "                          (E)  Italic Writing Menu",
      "                          (F)  NLQ Writing Menu",
      "                          (G)  Pica Writing Menu",
      "                          (H)  Print all printing options",
      "                          (I)  Reset the printer",
      "                          (X)  Save options and exit",
      "",
      "",
      "",
      "                        Press the number of menu wanted:",
      "",
      "",
      "",
      "",
  };
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), expected[r - 1]) << "row " << r;
  EXPECT_EQ(screen.cursor_row, 21);
  EXPECT_EQ(screen.cursor_column, 58);
  EXPECT_TRUE(screen.cursor_visible);

  // Colours: the frame blue, title brown, credit green, version cyan, entries yellow, the
  // prompt blue.
  EXPECT_EQ(screen.at(1, 26).attribute, 1);
  EXPECT_EQ(screen.at(2, 26).attribute, 1);
  EXPECT_EQ(screen.at(2, 29).attribute, 6);
  EXPECT_EQ(screen.at(2, 56).attribute, 1);
  EXPECT_EQ(screen.at(3, 35).attribute, 2);
  EXPECT_EQ(screen.at(4, 36).attribute, 3);
  EXPECT_EQ(screen.at(5, 56).attribute, 1);
  for (int r = 8; r <= 17; ++r) EXPECT_EQ(screen.at(r, 27).attribute, 14) << "row " << r;
  EXPECT_EQ(screen.at(21, 25).attribute, 1);
  EXPECT_EQ(console.attribute(), 14) << "the key is read in yellow";
}

TEST_F(ProgramTest, IAndIResetAgainWhileOtherKeysRedrawAndSendNothing) {
  // Digits, punctuation, Enter, Escape, a cursor key (0) and the break key (3).
  EXPECT_FALSE(run(std::string("1!\r\x1b") + '\0' + "\x03" + "i" + "z" + "I"));
  EXPECT_EQ(port.received, kReset + kReset + kReset);
  EXPECT_EQ(row(8), kMainMenuRow8);
  EXPECT_EQ(channel.column(), 3);
}

TEST_F(ProgramTest, ABreakAtTheMainMenuRedrawsIt) {
  keys.script.push_back(test::ScriptedKeys::kBreak);
  break_notice.raise();
  EXPECT_FALSE(run(""));
  EXPECT_EQ(keys.waits, 1) << "the pending break took no key";
  EXPECT_EQ(port.received, kReset);
  EXPECT_EQ(row(8), kMainMenuRow8);
}

TEST_F(ProgramTest, ResetNeverEndsThePrinterLineUntilItNoLongerFits) {
  EXPECT_FALSE(run(std::string(79, 'i')));  // 80 Resets: the 80th no longer fits
  EXPECT_EQ(port.received.find('\r'), 2 * 79u);
  EXPECT_EQ(port.received.substr(2 * 79), "\r\n" + kReset);
}

TEST_F(ProgramTest, AFailedResetAtStartReportsOnRow2BeforeAnyMenu) {
  port.present = false;
  EXPECT_FALSE(run("a"));
  EXPECT_EQ(error, kDeviceUnavailable);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), "Device Unavailable at address 1A2F:0100");
  EXPECT_EQ(screen.at(2, 1).attribute, 7);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(keys.waits, 0) << "no menu was shown";
}

TEST_F(ProgramTest, HPrintsTheSheetThenResetsAndShowsTheMainMenu) {
  EXPECT_FALSE(run("h"));
  const std::string sheet_end = "Pica Italic NLQ\r\n";
  const std::size_t end = port.received.rfind(sheet_end);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(port.received.substr(end + sheet_end.size()), kReset);
  // clang-format off
  EXPECT_EQ(port.received.substr(0, 4), kReset + "\x1b" "a");  // no line end before the sheet
  // clang-format on
  EXPECT_EQ(channel.column(), 1);
  EXPECT_EQ(row(8), kMainMenuRow8);
}

TEST_F(ProgramTest, ABreakWhileTheSheetPrintsReadsAs3AtTheNextMainMenu) {
  struct BreakingPort : test::ScriptedPort {
    console::BreakNotice* notice = nullptr;
    printer::Delivery deliver(std::uint8_t byte) override {
      if (received.size() == 500) notice->raise();  // in mid-sheet
      return ScriptedPort::deliver(byte);
    }
  } breaking;
  breaking.notice = &break_notice;
  printer::PrinterChannel breaking_channel(breaking);
  breaking_channel.open();
  keys.type("h");
  EXPECT_THROW(MenuProgram(console, breaking_channel, progress).run(), console::InputClosed);
  EXPECT_EQ(keys.waits, 1) << "the break was read without waiting for a key";
  EXPECT_FALSE(break_notice.pending());
  EXPECT_EQ(breaking.received.substr(breaking.received.size() - 19),
            "Pica Italic NLQ\r\n" + kReset);
  EXPECT_EQ(row(8), kMainMenuRow8);
}

TEST_F(ProgramTest, APrinterFailureInMidSheetIsReportedOnRow20) {
  port.fail_at = 700;
  port.status = printer::kStatusIoError;
  EXPECT_FALSE(run("h"));
  EXPECT_EQ(error, kDeviceFault);
  EXPECT_EQ(row(13), "                   I am now printing all the printing options");
  EXPECT_EQ(row(19), "");
  EXPECT_EQ(row(20).substr(0, 26), "Device Fault at address 1A");
  EXPECT_EQ(screen.cursor_row, 22);
  test::ProgramHarness unfailing;
  unfailing.run("h");
  EXPECT_EQ(port.received, unfailing.port.received.substr(0, 700))
      << "the stream goes on after the failed byte";
}

}  // namespace
}  // namespace quorvadel::app

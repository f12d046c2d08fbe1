#include "printer/printer_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvadel::printer {
namespace {

TEST(DeviceIdTest, MakerAndModelFromEitherSpellingOfTheKeys) {
  const std::pair<std::string_view, DeviceId> cases[] = {
      {"MFG:EPSON;CMD:ESCPL2,BDC;MDL:LX-350;CLS:PRINTER;", {"EPSON", "LX-350"}},
      {"MANUFACTURER:OKI DATA CORP;COMMAND SET:ESC/P;MODEL:ML320;", {"OKI DATA CORP", "ML320"}},
      {"mfg: Star ; mdl: LC-10 ", {"Star", "LC-10"}},       // keys in any case, blanks trimmed
      {"MFG:A;MANUFACTURER:B;MDL:C;MODEL:D;", {"A", "C"}},  // the first of each counts
      {"CMD:ESCP;CLS:PRINTER;", {"", ""}},
      {"MDL:only", {"", "only"}},
      {"", {"", ""}},
      {";;MFG;:x;MFG:ok", {"ok", ""}},  // pairs without a colon or a key are skipped
  };
  for (const auto& [id, expected] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(parse_device_id(id), expected);
  }
}

TEST(PrinterListingTest, LinesHaveFourTabSeparatedFields) {
  EXPECT_EQ(device_line("/dev/usb/lp0", {"EPSON", "LX-350"}, ""),
            "device\t/dev/usb/lp0\tEPSON LX-350\twritable\n");
  EXPECT_EQ(device_line("/dev/lp0", {}, "Permission denied"),
            "device\t/dev/lp0\t-\tnot writable: Permission denied\n");
  EXPECT_EQ(device_line("/dev/usb/lp1", {"", "ML320"}, ""),
            "device\t/dev/usb/lp1\tML320\twritable\n");
  EXPECT_EQ(cups_line({"Q", "socket://10.0.0.5:9100", kPrinterIdle, true, false}),
            "cups\tcups:Q\tsocket://10.0.0.5:9100\tidle, accepting jobs\n");
  EXPECT_EQ(cups_line({"Lab", "usb://EPSON/LX-350", kPrinterStopped, false, true}),
            "cups\tcups:Lab\tusb://EPSON/LX-350\tstopped, rejecting jobs, default\n");
  EXPECT_EQ(cups_line({"R", "", kPrinterProcessing, true, false}),
            "cups\tcups:R\t-\tprinting, accepting jobs\n");
  EXPECT_EQ(cups_absent_line("no CUPS server at localhost:631", "Connection refused"),
            "cups\t-\tno CUPS server at localhost:631\tConnection refused\n");
  EXPECT_EQ(default_target_line("/dev/usb/lp0", ""),
            "default\t/dev/usb/lp0\tused without --printer\twritable\n");
  EXPECT_EQ(default_destination_line("cups:Lab", "LPDEST"),
            "default\tcups:Lab\tused without --printer\tnamed by LPDEST\n");
}

TEST(PrinterListingTest, ControlBytesInsideAFieldBecomeBlanks) {
  EXPECT_EQ(device_line("/dev/usb/lp0", {"A\tB", "C\r\nD"}, ""),
            "device\t/dev/usb/lp0\tA B C  D\twritable\n");
  EXPECT_EQ(device_line("/dev/usb/lp0", {"A\x1b[2J", "B\x7f"}, ""),
            "device\t/dev/usb/lp0\tA [2J B \twritable\n");
  EXPECT_EQ(cups_absent_line("x", "line one\nline two"), "cups\t-\tx\tline one line two\n");
}

}  // namespace
}  // namespace quorvadel::printer

// Any sequence of channel operations over a port that fails at random: every operation offers
// exactly the bytes that the line rules give, worked out here on their own, cut off right
// after a failing byte, which is never offered again; the error number follows the status;
// and `column` is 0 to 79 between operations.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "printer/printer_channel.h"

namespace {

using quorvadel::ErrorLocation;
using quorvadel::RunTimeError;
using quorvadel::printer::delivered;
using quorvadel::printer::Delivery;
using quorvadel::printer::failure;
using quorvadel::printer::no_port;
using quorvadel::printer::PrinterChannel;
using quorvadel::printer::PrinterPort;

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr int kWidth = 80;
constexpr ErrorLocation kWhere{0x1A2F, 0x0077};

// Answers each byte with a status from the input: mostly taken, with harmless bits such as out
// of paper alone, and one byte in 32 a failure: time-out, I/O error, or both with out of paper.
class FlakyPort : public PrinterPort {
 public:
  explicit FlakyPort(FuzzedDataProvider& input) : input_(input) {}

  Delivery open() override { return present ? delivered() : no_port("flaky port"); }
  Delivery deliver(std::uint8_t byte) override {
    constexpr std::array<std::uint8_t, 8> kFailures = {0x01, 0x08, 0x09, 0x21,
                                                       0x28, 0x29, 0x18, 0xC1};
    const auto roll = input_.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t status = roll >= 0xF8 ? kFailures[roll & 0x07] : roll & 0xF6;
    offered.push_back(byte);
    statuses.push_back(status);
    return status == 0 ? delivered() : failure(status, "flaky port");
  }
  void close() override { ++closes; }

  bool present = true;
  std::vector<std::uint8_t> offered;
  std::vector<std::uint8_t> statuses;
  int closes = 0;

 private:
  FuzzedDataProvider& input_;
};

// A byte the rules send, and the column the channel holds if the byte after it fails.
struct Offer {
  std::uint8_t byte;
  int column;
};

// The channel as the rules describe it, byte by byte.
class Model {
 public:
  void open(bool present) {
    column_ = 0;
    available_ = present;
  }
  bool available() const { return available_; }
  int column() const { return column_; }

  std::vector<Offer> write(const std::string& item) {
    std::vector<Offer> offers;
    int column = column_;
    if (column != 0 && static_cast<int>(item.size()) > kWidth - column) line_end(offers, column);
    for (const char c : item) put(offers, column, static_cast<std::uint8_t>(c));
    return offers;
  }
  std::vector<Offer> end_line() {
    std::vector<Offer> offers;
    int column = column_;
    line_end(offers, column);
    return offers;
  }
  void settle(int column) { column_ = column; }

  static std::uint8_t error_for(std::uint8_t status) {
    if ((status & 0x28) == 0x28) return 27;
    if (status & 0x08) return 25;
    if (status & 0x01) return 24;
    return 0;
  }

 private:
  // The CR alone resets nothing: the column is 0 only once its LF has gone out.
  static void line_end(std::vector<Offer>& offers, int& column) {
    offers.push_back({kCr, column});
    column = 0;
    offers.push_back({kLf, column});
  }
  // The 80th printing byte ends the line; should that line end fail, the column stays
  // within the line, at 79.
  static void put(std::vector<Offer>& offers, int& column, std::uint8_t byte) {
    if (byte == kCr) return line_end(offers, column);
    if (byte < 32 || column + 1 < kWidth) {
      if (byte >= 32) ++column;
      offers.push_back({byte, column});
      return;
    }
    offers.push_back({byte, column});
    line_end(offers, column);
  }

  int column_ = 0;
  bool available_ = false;
};

struct Run {
  explicit Run(FuzzedDataProvider& in) : input(in), port(in), channel(port) {}

  // Runs one operation and holds what the port saw against what the model says it must see.
  template <typename Operation>
  void check(const std::vector<Offer>& expected, Operation operation) {
    const std::size_t base = port.offered.size();
    const int start = model.column();
    std::optional<std::uint8_t> raised;
    try {
      operation();
    } catch (const RunTimeError& error) {
      FUZZ_CHECK(error.where() == kWhere);
      raised = error.number();
    }
    const std::size_t sent = port.offered.size() - base;
    for (std::size_t i = 0; i < sent && i < expected.size(); ++i) {
      FUZZ_CHECK(port.offered[base + i] == expected[i].byte);
      const std::uint8_t error = Model::error_for(port.statuses[base + i]);
      if (error == 0) continue;
      // The failing byte is the last one offered, and the column is as it was before it.
      FUZZ_CHECK(raised == error && sent == i + 1);
      return settle(i == 0 ? start : expected[i - 1].column);
    }
    FUZZ_CHECK(!raised && sent == expected.size());
    settle(expected.empty() ? start : expected.back().column);
  }

  void settle(int column) {
    FUZZ_CHECK(channel.column() == column);
    model.settle(column);
  }

  // Without a port nothing goes out and the operation raises 68.
  template <typename Operation>
  void check_unavailable(Operation operation) {
    const std::size_t before = port.offered.size();
    try {
      operation();
    } catch (const RunTimeError& error) {
      FUZZ_CHECK(error.number() == 68 && error.where() == kWhere);
      FUZZ_CHECK(port.offered.size() == before && channel.column() == model.column());
      return;
    }
    FUZZ_CHECK(false);
  }

  void write(const std::string& item) {
    if (!model.available()) return check_unavailable([&] { channel.write(item, kWhere); });
    check(model.write(item), [&] { channel.write(item, kWhere); });
  }

  void end_line() {
    if (!model.available()) return check_unavailable([&] { channel.end_line(kWhere); });
    check(model.end_line(), [&] { channel.end_line(kWhere); });
  }

  void open() {
    port.present = input.ConsumeIntegral<std::uint8_t>() != 0;
    channel.open();
    model.open(port.present);
    FUZZ_CHECK(channel.available() == port.present && channel.column() == 0);
  }

  void close() {
    const std::size_t before = port.offered.size();
    const int closes = port.closes;
    channel.close();
    FUZZ_CHECK(port.offered.size() == before && port.closes == closes + 1);
  }

  void step() {
    constexpr std::size_t kMaxItem = 120;
    constexpr int kMaxRun = 170;
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0:
        return open();
      case 1:
        return write(input.ConsumeRandomLengthString(kMaxItem));
      case 2: {  // a run of one byte, to reach the end of the line quickly
        const int length = input.ConsumeIntegralInRange(0, kMaxRun);
        return write(std::string(length, input.ConsumeIntegral<char>()));
      }
      case 3: {  // a printer command: ESC, a letter, maybe a parameter
        std::string command = {'\x1b', input.ConsumeIntegral<char>()};
        if (input.ConsumeBool()) command.push_back(input.ConsumeBool() ? 1 : 0);
        return write(command);
      }
      case 4:
        return end_line();
      default:
        return close();
    }
  }

  FuzzedDataProvider& input;
  FlakyPort port;
  PrinterChannel channel;
  Model model;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Run run(input);
  run.open();
  while (input.remaining_bytes() > 0) {
    run.step();
    FUZZ_CHECK(run.channel.column() <= 79);
  }
  return 0;
}

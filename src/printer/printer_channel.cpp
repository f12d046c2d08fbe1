#include "printer/printer_channel.h"

#include <string>
#include <utility>

namespace quorvadel::printer {

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFirstPrinting = 32;

// The order of the tests matters: out of paper counts only together with an I/O error.
std::uint8_t error_for(std::uint8_t status) {
  if ((status & kStatusOutOfPaper) && (status & kStatusIoError)) return kOutOfPaper;
  if (status & kStatusIoError) return kDeviceFault;
  if (status & kStatusTimeout) return kDeviceTimeout;
  return 0;
}

}  // namespace

void PrinterChannel::open() {
  column_ = 0;
  Delivery opened = port_.open();
  available_ = !opened.vanished;
  if (!available_) absence_ = std::move(opened);
}

void PrinterChannel::close() { port_.close(); }

void PrinterChannel::flush() {
  if (available_) check(port_.flush(), last_write_);
}

void PrinterChannel::finish(ErrorLocation where) {
  if (!available_) return close();
  check(port_.finish(), where);
}

void PrinterChannel::write(std::string_view item, ErrorLocation where) {
  start_item(where);
  if (column_ != 0 && item.size() > static_cast<std::size_t>(kWidth - column_)) {
    put(kCarriageReturn, where);
  }
  item_command_ = command_of(item);
  for (const char c : item) {
    put(static_cast<std::uint8_t>(c), where);
    ++item_sent_;
  }
  item_command_ = nullptr;
}

void PrinterChannel::end_line(ErrorLocation where) {
  start_item(where);
  put(kCarriageReturn, where);
}

void PrinterChannel::start_item(ErrorLocation where) {
  if (!available_) fail(kDeviceUnavailable, absence_, where);
  last_write_ = where;
  item_command_ = nullptr;
  item_sent_ = 0;
  port_.before_item();
}

void PrinterChannel::put(std::uint8_t byte, ErrorLocation where) {
  check(port_.deliver(byte), where);
  if (byte == kCarriageReturn) {
    check(port_.deliver(kLineFeed), where);
    column_ = 0;
    return;
  }
  if (byte < kFirstPrinting) return;
  if (column_ + 1 < kWidth) {
    ++column_;
    return;
  }
  // The 80th printing byte ends the line. Counting it only then keeps the column within the
  // line, 79, should that line end fail.
  put(kCarriageReturn, where);
}

void PrinterChannel::check(Delivery answer, ErrorLocation where) {
  if (answer.vanished) {
    available_ = false;
    absence_ = std::move(answer);
    fail(kDeviceUnavailable, absence_, where);
  }
  if (const auto error = error_for(answer.status)) fail(error, answer, where);
}

// A failed system call is kept as its errno, worded where the error is shown; the port's own
// words only for a failure that no errno names.
void PrinterChannel::fail(std::uint8_t error, const Delivery& answer, ErrorLocation where) {
  throw RunTimeError(error, where, answer.error_number != 0 ? std::string() : answer.detail,
                     answer.error_number);
}

}  // namespace quorvadel::printer

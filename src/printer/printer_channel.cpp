#include "printer/printer_channel.h"

#include <string>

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
  available_ = port_.open();
}

void PrinterChannel::close() { port_.close(); }

void PrinterChannel::flush() {
  if (!available_) return;
  if (const auto error = error_for(port_.flush())) {
    throw RunTimeError(error, last_write_, port_.failure_reason());
  }
}

void PrinterChannel::finish(ErrorLocation where) {
  if (!available_) return close();
  if (const auto error = port_.finish()) throw RunTimeError(error, where, port_.failure_reason());
}

void PrinterChannel::write(std::string_view item, ErrorLocation where) {
  start_item(where);
  if (column_ != 0 && item.size() > static_cast<std::size_t>(kWidth - column_)) {
    put(kCarriageReturn, where);
  }
  for (const char c : item) put(static_cast<std::uint8_t>(c), where);
}

void PrinterChannel::end_line(ErrorLocation where) {
  start_item(where);
  put(kCarriageReturn, where);
}

void PrinterChannel::start_item(ErrorLocation where) {
  if (!available_) fail(kDeviceUnavailable, where);
  last_write_ = where;
  port_.before_item();
}

void PrinterChannel::put(std::uint8_t byte, ErrorLocation where) {
  deliver(byte, where);
  if (byte == kCarriageReturn) {
    deliver(kLineFeed, where);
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

void PrinterChannel::deliver(std::uint8_t byte, ErrorLocation where) {
  if (const auto error = error_for(port_.deliver(byte))) {
    available_ = !port_.vanished();
    fail(available_ ? error : std::uint8_t{kDeviceUnavailable}, where);
  }
}

// A failed system call is kept as its errno, worded where the error is shown; the port's own
// words only for a failure that no errno names.
void PrinterChannel::fail(std::uint8_t error, ErrorLocation where) const {
  const int saved_errno = port_.failure_errno();
  throw RunTimeError(error, where, saved_errno != 0 ? std::string() : port_.failure_reason(),
                     saved_errno);
}

}  // namespace quorvadel::printer

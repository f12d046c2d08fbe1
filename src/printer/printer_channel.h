#pragma once

#include <cstdint>
#include <string_view>

#include "base/run_time_error.h"
#include "printer/commands.h"
#include "printer/printer_port.h"

namespace quorvadel::printer {

// The one path to the printer: passes every byte through, follows each CR with LF, keeps the
// printer line within 80 printing columns, and turns a bad status into a RunTimeError.
class PrinterChannel {
 public:
  static constexpr std::uint8_t kWidth = 80;

  explicit PrinterChannel(PrinterPort& port) : port_(port) {}

  void open();
  // Sends an item and leaves the printer line open.
  void write(std::string_view item, ErrorLocation where);
  void end_line(ErrorLocation where);
  // Has the port send what it holds back. A failure there is reported at the last write,
  // whose bytes are the ones that were held.
  void flush();
  // Releases the port at once.
  void close();
  // The normal end: releases the port and raises the error, located at `where`, when the
  // target does not confirm the job.
  void finish(ErrorLocation where);

  std::uint8_t column() const { return column_; }
  // After an item was cut short (a termination while its bytes waited): the command it was,
  // when the printer has taken some of its bytes but not all; else null.
  const PrinterCommand* cut_command() const { return item_sent_ > 0 ? item_command_ : nullptr; }
  bool available() const { return available_; }

 private:
  // An absent port fails every item; a present one may stop the program before it.
  void start_item(ErrorLocation where);
  void put(std::uint8_t byte, ErrorLocation where);
  // Raises the error a port's answer means; a port that has vanished stays unavailable.
  void check(Delivery answer, ErrorLocation where);
  [[noreturn]] static void fail(std::uint8_t error, const Delivery& answer, ErrorLocation where);

  PrinterPort& port_;
  std::uint8_t column_ = 0;
  bool available_ = false;
  ErrorLocation last_write_{};
  Delivery absence_;                              // why the port is unavailable
  const PrinterCommand* item_command_ = nullptr;  // the item going out, if it is a command
  std::size_t item_sent_ = 0;                     // of its own bytes, those taken
};

}  // namespace quorvadel::printer

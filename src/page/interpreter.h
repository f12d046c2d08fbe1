#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "page/graphics.h"
#include "page/printer.h"

namespace quorvadel::page {

// Turns the bytes a printer receives into sheets, one byte at a time, so a stream of any
// length is read in pieces. Control codes and ESC commands act on the printer; every other
// byte prints. A command the page does not show is skipped whole, by its known length, and
// counted.
class Interpreter {
 public:
  Interpreter(Settings settings, Printer::PageSink sink) : printer_(settings, std::move(sink)) {}

  void feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) feed(byte);
  }
  void feed(std::uint8_t byte);
  // The end of the input: a command cut short is dropped, the last sheet goes out.
  void finish();

  int skipped_commands() const { return skipped_; }
  // The command that the end of the input cut short, as "ESC *", or empty.
  const std::string& truncated_command() const { return truncated_; }

 private:
  void control(std::uint8_t byte);
  void start_command(std::uint8_t code);
  void run_command();

  Printer printer_;
  bool in_escape_ = false;
  int command_ = -1;  // the byte after ESC, once it has come
  std::vector<std::uint8_t> arguments_;
  int skipped_ = 0;
  std::string truncated_;
  std::optional<graphics::RunLengthScan> run_length_;  // while ESC . brings compressed rows
};

}  // namespace quorvadel::page

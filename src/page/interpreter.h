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
  Interpreter(Settings settings, Printer::PageSink sink)
      : printer_(std::move(settings), std::move(sink)) {}

  void feed(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) feed(byte);
  }
  void feed(std::uint8_t byte);
  // The end of the input: a command cut short is dropped, the last sheet goes out.
  void finish();

  // Commands skipped, unknown or not shown, and by name with their counts in the order first
  // met: "ESC ( i x1, ESC d x3".
  int skipped_commands() const;
  std::string skipped_summary() const;
  // The command that the end of the input cut short, as "ESC *", or empty.
  const std::string& truncated_command() const { return truncated_; }
  // The bytes read so far, and those of commands the printer does not know or that the input's
  // end cut short: a job mostly of those is not ESC/P.
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::uint64_t unreadable_bytes() const { return unreadable_bytes_; }
  // The ESC commands read so far, and those of them the printer does not know: a file of
  // another kind (a PDF, a compressed job) reads as text broken by unknown commands.
  std::uint64_t commands_read() const { return commands_read_; }
  std::uint64_t unknown_commands() const { return unknown_commands_; }
  // The sheets given to the sink and the open one, if anything drew on it or moved it.
  int pages_started() const;
  std::uint64_t dropped_marks() const { return printer_.dropped_marks(); }

 private:
  void start_command(std::uint8_t code);
  void run_command();
  void note_skipped(const std::string& name, std::size_t bytes, bool unknown);
  void feed_remote(std::uint8_t byte);
  bool pass_over_large_image();
  void feed_passed_over(std::uint8_t byte);

  Printer printer_;
  bool in_escape_ = false;
  int command_ = -1;  // the byte after ESC, once it has come
  std::vector<std::uint8_t> arguments_;
  std::size_t needed_ = 0;  // no use looking before the parameters are this long
  std::vector<std::pair<std::string, int>> skipped_;
  std::string truncated_;
  std::optional<graphics::RunLengthScan> run_length_;  // while ESC . brings compressed rows
  // The data of an ESC i too large to hold, passed over to its end unread: the bytes left, or
  // its run-length data followed.
  struct PassedOver {
    std::size_t left = 0;
    std::size_t read = 0;
    std::optional<graphics::RunLengthScan> runs;
  };
  std::optional<PassedOver> passed_over_;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t unreadable_bytes_ = 0;
  std::uint64_t commands_read_ = 0;
  std::uint64_t unknown_commands_ = 0;
  // ESC/P2's remote mode, from ESC ( R ... REMOTE1 to ESC NUL NUL NUL: commands of two letters,
  // nL nH and as many bytes, none of which shows on paper.
  bool remote_ = false;
  std::vector<std::uint8_t> remote_header_;
  std::size_t remote_left_ = 0;  // bytes of the remote command being passed over
};

}  // namespace quorvadel::page

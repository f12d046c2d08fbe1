#pragma once

#include <optional>

#include "console/console.h"
#include "printer/printer_channel.h"

namespace quorvadel::cli {

// The keys the console reads, with the printer's held-back bytes sent first: a key wait is
// where the program has nothing more to print for now, so what a spooled port buffers goes
// out then, and a failure shows before the user is asked for anything.
class FlushingKeySource : public console::KeySource {
 public:
  FlushingKeySource(console::KeySource& keys, printer::PrinterChannel& channel)
      : keys_(keys), channel_(channel) {}

  std::optional<std::uint8_t> wait_key() override {
    channel_.flush();
    return keys_.wait_key();
  }

 private:
  console::KeySource& keys_;
  printer::PrinterChannel& channel_;
};

}  // namespace quorvadel::cli

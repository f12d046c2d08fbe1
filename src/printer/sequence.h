#pragma once

#include "printer/commands.h"
#include "printer/printer_channel.h"

namespace quorvadel::printer {

// Sends a command sequence, one channel write per command, ending nothing. Command i is
// located at location_of(i).
template <typename LocationOf>
void send(CommandSequence sequence, printer::PrinterChannel& channel, LocationOf location_of) {
  for (unsigned i = 0; i < sequence.size(); ++i) channel.write(sequence[i].bytes(), location_of(i));
}

}  // namespace quorvadel::printer

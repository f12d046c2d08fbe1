#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "posix/fd_port.h"
#include "printer/printer_port.h"

namespace quorvadel::posix {

// A CUPS queue named as "cups:QUEUE[@HOST[:PORT]]" (after "cups:"). Without a host, the
// server is the one libcups chooses (CUPS_SERVER, client.conf); without a port, IPP's 631.
struct CupsQueue {
  std::string name;
  std::string host;  // empty: libcups's default server
  int port = 0;      // 0: the default port
  bool operator==(const CupsQueue&) const = default;
};
// What the text after "cups:" reads as: the queue, or what is wrong with the text; `problem` is
// empty when the queue is good. The server is read as every server address is
// (printer/host_port.h).
struct CupsQueueRead {
  CupsQueue queue;
  std::string problem;
};
CupsQueueRead parse_cups_queue(std::string_view target);

// "cups:...", "ipp://..." and "ipps://...": the targets printed through libcups.
bool is_cups_target(std::string_view target);
// What is wrong with such a target, for the command line: a queue or a server that is missing
// or ill-formed ("the queue name is missing"); empty when it names one.
std::string cups_target_problem(std::string_view target);

// A raw job on a CUPS queue or an IPP printer: created at open, the bytes streamed in
// chunks, finished at close.
std::unique_ptr<printer::PrinterPort> make_cups_port(std::string target, PortSettings settings);

}  // namespace quorvadel::posix

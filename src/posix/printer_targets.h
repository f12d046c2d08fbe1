#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "posix/waiter.h"
#include "printer/printer_port.h"

namespace quorvadel::posix {

// The printer device used when no target is named: /dev/usb/lp0 if it exists, else /dev/lp0.
std::string default_printer_target();

// The stand-in for LPT1 that `target` names: a device, FIFO or file path,
// "socket://HOST[:PORT][/]" or "|COMMAND"; empty for the default device. Each byte may wait
// `timeout` to be taken, and so may the target's confirmation at the end. Every wait while the
// program runs goes through `waiter`, every wait after the terminal is given back through
// `end_waiter`.
std::unique_ptr<printer::PrinterPort> make_printer_port(const std::string& target,
                                                        std::chrono::duration<double> timeout,
                                                        Waiter& waiter, Waiter& end_waiter);

}  // namespace quorvadel::posix

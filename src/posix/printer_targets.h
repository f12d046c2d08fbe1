#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "posix/waiter.h"
#include "printer/printer_port.h"

namespace quorvadel::posix {

// The printer device used when no target is named: /dev/usb/lp0 if it is a character device,
// else /dev/lp0. Only a character device there is taken for the printer.
std::string default_printer_target();
bool is_character_device(const std::string& path);

// The stand-in for LPT1 that `target` names: a device, FIFO or file path,
// "socket://HOST[:PORT][/]" or "|COMMAND"; empty for the default device. A path that does not
// exist is a new file, but where it leads into /dev/ (links followed, a dangling one too)
// an absent device: nothing is ever created there. Each byte may wait
// `timeout` to be taken, and so may the target's confirmation at the end. Every wait while the
// program runs goes through `waiter`, every wait after the terminal is given back through
// `end_waiter`.
std::unique_ptr<printer::PrinterPort> make_printer_port(const std::string& target,
                                                        std::chrono::duration<double> timeout,
                                                        Waiter& waiter, Waiter& end_waiter);

}  // namespace quorvadel::posix

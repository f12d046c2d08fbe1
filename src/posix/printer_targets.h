#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "posix/waiter.h"
#include "printer/printer_port.h"

namespace quorvadel::posix {

// The target used when none is named, as lp chooses: the CUPS destination that LPDEST names,
// else the one PRINTER names (as "cups:NAME"), else /dev/usb/lp0 if it is a character device, else
// /dev/lp0, which only a character device stands for. Never the CUPS default destination by itself:
// it may be a printer that speaks no ESC/P.
struct DefaultTarget {
  std::string target;
  const char* variable = nullptr;  // "LPDEST" or "PRINTER" when one of them named it
};
DefaultTarget default_printer_target();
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

#pragma once

#include <chrono>
#include <string>

#include "posix/waiter.h"

namespace quorvadel::posix {

// What `quorvadel --list-printers` prints: every printer device with its maker and model
// and whether this user may write to it, every CUPS destination (or why there is none), and
// the target used without --printer. Waits for the CUPS server at most `timeout` a step.
std::string printer_listing(std::chrono::duration<double> timeout);

// The CUPS default destination as a target ("cups:office"); empty when there is none or no
// server answers within `timeout`. Throws TerminationRequest when `end_waiter` sees a
// termination or the break meanwhile.
std::string cups_default_destination(std::chrono::duration<double> timeout, Waiter& end_waiter);

}  // namespace quorvadel::posix

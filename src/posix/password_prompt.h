#pragma once

#include <optional>
#include <string>

#include "posix/waiter.h"

namespace quorvadel::posix {

// Asks for a password on the terminal `in`/`out` in its normal mode, as lp does: keys typed
// before the prompt are discarded, the prompt is written, and one line is read with echo off.
// Every wait goes through `waiter`, which ends the wait by throwing TerminationRequest for a
// termination signal or the break; the terminal's modes are put back on every way out. Empty
// at the end of the input.
std::optional<std::string> ask_password(int in, int out, const std::string& prompt, Waiter& waiter);

}  // namespace quorvadel::posix

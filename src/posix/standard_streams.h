#pragma once

namespace quorvadel::posix {

// Opens /dev/null on each of standard input, output and error that the program was started
// without, so that no descriptor the program opens later (the signal pipe, the printer)
// takes one of their numbers and is read or written as if it were that stream. Call it
// before anything else opens a descriptor.
void open_missing_standard_streams();

// Whether standard error is a terminal, where a progress line can be redrawn in place.
bool standard_error_is_terminal();

}  // namespace quorvadel::posix

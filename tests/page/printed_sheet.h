#pragma once

// What the real program prints, for the tests of the page model and of the renderer: the
// sample sheet as a printer file, made by typing "h", "x" and a key into the program.
#include <stdexcept>
#include <string>

#include "support/scratch_files.h"

namespace quorvadel::test {

// Every byte the program sends when it starts, prints the sample sheet and exits.
inline std::string printed_sample_sheet() {
  const TempFolder folder;
  const std::string printer = folder.file("printer.prn");
  const int status = run_shell("printf 'hx ' | timeout 30 " + quoted(QUORVADEL_BINARY) +
                               " --printer " + quoted(printer) + " >/dev/null 2>&1");
  if (status != 0)
    throw std::runtime_error("the program ended with status " + std::to_string(status));
  return read_bytes(printer);
}

}  // namespace quorvadel::test

#pragma once

#include <string>
#include <vector>

#include "support/printer_standins.h"
#include "support/tmux_session.h"

namespace quorvadel::test {

// The program with these arguments, each quoted for the shell.
inline std::string program_with(const std::vector<std::string>& arguments) {
  std::string line = shell_quote(QUORVADEL_BINARY);
  // Appended in two steps: " " + a temporary string sets off a false -Wrestrict in GCC 12.
  for (const std::string& argument : arguments) line.append(" ").append(shell_quote(argument));
  return line;
}

// The pane's command: the program with `arguments`, its stderr kept in `dir`.
inline std::string pane_line(const TempDir& dir, const std::vector<std::string>& arguments) {
  return program_with(arguments) + " 2>" + shell_quote(dir.file("stderr"));
}

// Every row the pane's own screen has held, history included, less the blank ones and the
// note tmux adds when the pane's command has ended.
inline std::vector<std::string> rows_written(const TmuxSession& session) {
  const std::string capture = tmux_at(session, {"capture-pane", "-p", "-S", "-"}).output;
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = capture.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string row = capture.substr(start, end - start);
    if (!row.empty() && !row.starts_with("Pane is dead")) rows.push_back(row);
  }
  return rows;
}

}  // namespace quorvadel::test

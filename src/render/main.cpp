// quorvadel-render: the bytes a printer would receive, drawn as the sheets it would print.
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "base/escaped.h"
#include "page/interpreter.h"
#include "posix/input_file.h"
#include "posix/removed_on_signal.h"
#include "render/font.h"
#include "render/options.h"
#include "render/render_error.h"
#include "render/sheet_painter.h"
#include "render/sheet_writer.h"

using namespace quorvadel;

namespace {

constexpr std::size_t kChunk = 1U << 16U;

// Reads the input in pieces and draws each sheet as soon as the printer would eject it.
void render_sheets(const render::Options& options) {
  posix::InputFile input(options.input);
  render::Font font(options.font);
  render::SheetPainter painter(font, options);
  const auto writer = render::SheetWriter::create(options, painter);
  page::Interpreter interpreter({options.head, options.paper.height},
                                [&writer](const page::Page& sheet) { writer->add(sheet); });
  std::vector<std::uint8_t> buffer(kChunk);
  std::size_t got = 0;
  while ((got = input.read_some(buffer)) > 0) interpreter.feed(std::span(buffer.data(), got));
  interpreter.finish();
  writer->commit();
  if (!interpreter.truncated_command().empty()) {
    std::fprintf(stderr, "quorvadel-render: warning: the input ends inside %s, which is ignored\n",
                 interpreter.truncated_command().c_str());
  }
  if (interpreter.skipped_commands() > 0) {
    std::fprintf(stderr, "quorvadel-render: %d commands skipped: they do not show on paper\n",
                 interpreter.skipped_commands());
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration for the life of the process, by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  const render::CommandLine command_line =
      render::parse_command_line(std::span<const char* const>(argv + 1, argv + argc));
  switch (command_line.action) {
    case render::Action::show_help:
    case render::Action::show_version:
      std::fputs(command_line.message.c_str(), stdout);
      return 0;
    case render::Action::usage_error:
      std::fputs(escaped_lines(command_line.message).c_str(), stderr);
      return render::kBadInputStatus;
    case render::Action::render:
      break;
  }
  const posix::RemovedOnSignal half_written_files;
  try {
    render_sheets(command_line.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvadel-render: %s\n", escaped(e.what()).c_str());
    return render::kBadInputStatus;
  }
  return 0;
}

// quorvadel-render: the bytes a printer would receive, drawn as the sheets it would print.
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/escaped.h"
#include "page/interpreter.h"
#include "posix/input_file.h"
#include "posix/removed_on_signal.h"
#include "posix/standard_streams.h"
#include "render/font.h"
#include "render/options.h"
#include "render/progress.h"
#include "render/render_error.h"
#include "render/sheet_painter.h"
#include "render/sheet_writer.h"

using namespace quorvadel;

namespace {

constexpr std::size_t kChunk = 1U << 16U;

render::RunawayJob runaway(const render::Options& options) {
  const std::string left = options.output == render::kStandardOutput
                               ? "the PDF on standard output is left unfinished"
                               : "nothing is written";
  return render::RunawayJob("the job would print more than " + std::to_string(options.max_pages) +
                            " sheets, so it is stopped and " + left +
                            " (--max-pages raises the limit)");
}

// More than half of the bytes in commands the printer does not know or that the end cut short:
// whatever the job is, the sheets are not what it meant.
bool mostly_unreadable(const page::Interpreter& interpreter) {
  return interpreter.bytes_read() > 0 &&
         interpreter.unreadable_bytes() * 2 > interpreter.bytes_read();
}

// Most of its ESC commands unknown, and more than a stray few: a file of another kind, which
// prints as pages of text with a command here and there.
bool mostly_unknown_commands(const page::Interpreter& interpreter) {
  constexpr std::uint64_t kStrayCommands = 8;
  return interpreter.unknown_commands() > kStrayCommands &&
         interpreter.unknown_commands() * 2 > interpreter.commands_read();
}

// So many sheets of a job that does not read as ESC/P are garbage enough to stop it: a short
// job is drawn with a warning, as a few sheets may yet show what it meant.
constexpr int kSheetsBeforeJudging = 10;

bool not_escp(const page::Interpreter& interpreter) {
  return mostly_unreadable(interpreter) || mostly_unknown_commands(interpreter);
}

render::RenderError not_escp_job(const render::Options& options,
                                 const page::Interpreter& interpreter, int sheets) {
  const std::string left = options.output == render::kStandardOutput
                               ? "the PDF on standard output is left unfinished"
                               : "nothing is written";
  const std::string why =
      mostly_unreadable(interpreter)
          ? std::to_string(interpreter.unreadable_bytes() * 100 / interpreter.bytes_read()) +
                "% of its first " + std::to_string(interpreter.bytes_read()) + " bytes"
          : std::to_string(interpreter.unknown_commands()) + " of its first " +
                std::to_string(interpreter.commands_read()) + " ESC commands";
  return render::RenderError("the input is not ESC/P (" + why +
                             " are not commands the printer knows), so it is stopped after " +
                             std::to_string(sheets) + " sheets and " + left);
}

// A signal that ends the render takes the line away too.
void show_progress(std::optional<render::Progress>& progress, int page, std::uint64_t read) {
  if (!progress) return;
  progress->update(page, read);
  posix::RemovedOnSignal::set_last_words(progress->eraser());
}

void to_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Reads the input in pieces and draws each sheet as soon as the printer would eject it.
void render_sheets(const render::Options& options) {
  posix::InputFile input(options.input);
  render::Font font(options.font);
  render::SheetPainter painter(font, options);
  const auto writer = render::SheetWriter::create(options, painter);
  std::optional<render::Progress> progress;
  if (posix::standard_error_is_terminal()) progress.emplace(input.size(), to_standard_error);
  int sheets = 0;
  std::uint64_t read = 0;
  page::Settings settings = render::printer_settings(options);
  settings.proportional_width = painter.proportional_width();
  page::Interpreter interpreter(settings, [&](page::Page&& sheet) {
    if (sheets == options.max_pages) throw runaway(options);
    writer->add(std::move(sheet));
    ++sheets;
    show_progress(progress, sheets + 1, read);
  });
  std::vector<std::uint8_t> buffer(kChunk);
  std::size_t got = 0;
  while ((got = input.read_some(buffer)) > 0) {
    read += got;
    interpreter.feed(std::span(buffer.data(), got));
    if (sheets >= kSheetsBeforeJudging && not_escp(interpreter))
      throw not_escp_job(options, interpreter, sheets);
    show_progress(progress, sheets + 1, read);
  }
  interpreter.finish();
  const std::string note = writer->commit();
  if (progress) progress->clear();
  posix::RemovedOnSignal::set_last_words({});
  if (!note.empty()) std::fprintf(stderr, "quorvadel-render: %s\n", escaped(note).c_str());
  if (!interpreter.truncated_command().empty()) {
    std::fprintf(stderr, "quorvadel-render: warning: the input ends inside %s, which is ignored\n",
                 interpreter.truncated_command().c_str());
  }
  if (interpreter.skipped_commands() > 0) {
    std::fprintf(stderr, "quorvadel-render: skipped: %s\n", interpreter.skipped_summary().c_str());
  }
  if (interpreter.dropped_marks() > 0) {
    std::fprintf(stderr,
                 "quorvadel-render: warning: %llu characters or score lines are not drawn: a "
                 "sheet holds at most %zu runs of characters and score lines, and %d characters\n",
                 static_cast<unsigned long long>(interpreter.dropped_marks()), page::kMostMarks,
                 page::kMostCharacters);
  }
  if (mostly_unreadable(interpreter)) {
    std::fprintf(stderr,
                 "quorvadel-render: warning: %llu%% of the input's %llu bytes are not commands "
                 "the printer knows: is it ESC/P at all?\n",
                 static_cast<unsigned long long>(interpreter.unreadable_bytes() * 100 /
                                                 interpreter.bytes_read()),
                 static_cast<unsigned long long>(interpreter.bytes_read()));
  } else if (mostly_unknown_commands(interpreter)) {
    std::fprintf(stderr,
                 "quorvadel-render: warning: %llu of the input's %llu ESC commands are not "
                 "commands the printer knows: is it ESC/P at all?\n",
                 static_cast<unsigned long long>(interpreter.unknown_commands()),
                 static_cast<unsigned long long>(interpreter.commands_read()));
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration for the life of the process, by design.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  posix::open_missing_standard_streams();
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
  } catch (const render::RunawayJob& e) {
    std::fprintf(stderr, "quorvadel-render: %s\n", e.what());
    return render::kRunawayStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvadel-render: %s\n", escaped(e.what()).c_str());
    return render::kBadInputStatus;
  }
  return 0;
}

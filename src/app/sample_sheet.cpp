#include "app/sample_sheet.h"

#include "app/locations.h"
#include "app/screen_script.h"
#include "app/screens.h"

namespace quorvadel::app {

namespace {

using namespace printer::command;

constexpr SheetStep cmd(const printer::PrinterCommand& command) {
  return {SheetStep::Kind::send_command, &command};
}
constexpr SheetStep line(std::string_view text) {
  return {SheetStep::Kind::text_line, nullptr, text};
}
constexpr SheetStep blank() { return {SheetStep::Kind::blank_line}; }

}  // namespace

// One source line per printer line: the commands, then the text or the empty lines. The sheet
// starts on whatever line earlier output left open, with no Reset first, and ends without one:
// the main loop's restart follows it. Repeated and redundant commands are sent as they stand.
// to_array makes a missing or extra step a compile error instead of a zero-filled tail.
// clang-format off
constexpr std::array<SheetStep, 274> kSampleSheet = std::to_array<SheetStep>({
    // Condensed: steps 1 to 24, sheet lines 1 to 8.
    cmd(kCentre), cmd(kEmphasizedOn), cmd(kNlqOn), cmd(kUnderlineOn),
    line("Condensed Printer Fonts"),
    cmd(kEmphasizedOff), cmd(kUnderlineOff), cmd(kCondensed), cmd(kNlqOff),
    blank(), blank(),
    line("Condensed Writing"),
    cmd(kNlqOn), line("Condensed NLQ Writing"),
    cmd(kNlqOff), cmd(kDoubleStrikeOn), cmd(kCondensed), line("Condensed Double Strike"),
    cmd(kDoubleStrikeOff), cmd(kItalicOn), line("Condensed Italic"),
    cmd(kNlqOn), line("Condensed Italic NLQ"),
    cmd(kReset),
    // Elite: steps 25 to 61, sheet lines 9 to 23.
    // Only here do the blank lines before the heading follow its commands.
    cmd(kCentre), cmd(kEmphasizedOn), cmd(kNlqOn), cmd(kUnderlineOn),
    blank(), blank(), blank(),
    line("Elite Printer Fonts"),
    cmd(kEmphasizedOff), cmd(kUnderlineOff), cmd(kNlqOff),
    blank(), blank(),
    cmd(kElite), line("Elite Writing"),
    cmd(kNlqOn), line("Elite NLQ Writing"),
    cmd(kNlqOff), cmd(kDoubleStrikeOn), line("Elite Double Strike"),
    cmd(kDoubleStrikeOff), cmd(kEmphasizedOn), line("Elite Emphasized"),
    cmd(kNlqOn), line("Elite Emphasized NLQ"),
    cmd(kNlqOff), cmd(kEmphasizedOff), cmd(kEnlargedOn), line("Elite Enlarged"),
    cmd(kNlqOn), line("Elite Enlarged NLQ"),
    cmd(kNlqOff), cmd(kItalicOn), line("Elite Enlarged Italic"),
    cmd(kNlqOn), line("Elite Enlarged Italic NLQ"),
    cmd(kReset),
    // Emphasized: steps 62 to 107, sheet lines 24 to 41.
    blank(), blank(), blank(),
    cmd(kCentre), cmd(kEmphasizedOn), cmd(kNlqOn), cmd(kUnderlineOn),
    line("Emphasized Printer Fonts"),
    cmd(kUnderlineOff), cmd(kNlqOff), cmd(kEmphasizedOff),
    blank(), blank(),
    cmd(kEmphasizedOn), line("Emphasized Writing"),
    cmd(kNlqOn), line("Emphasized NLQ Writing"),
    cmd(kNlqOff), cmd(kElite), line("Emphasized Elite"),
    cmd(kNlqOn), line("Emphasized Elite NLQ"),
    cmd(kReset), cmd(kCentre), cmd(kEmphasizedOn), cmd(kEnlargedOn), line("Emphasized Enlarged"),
    cmd(kNlqOn), line("Emphasized Enlarged NLQ"),
    cmd(kNlqOff), cmd(kItalicOn), line("Emphasized Enlarged Italic"),
    cmd(kNlqOn), line("Emphasized Enlarged Italic NLQ"),
    cmd(kEnlargedOff), cmd(kNlqOff), line("Emphasized Italic"),
    cmd(kNlqOn), line("Emphasized Italic NLQ"),
    cmd(kItalicOff), cmd(kNlqOff), cmd(kPica), line("Emphasized Pica"),
    cmd(kNlqOn), line("Emphasized Pica NLQ"),
    cmd(kReset),
    // Enlarged: steps 108 to 148, sheet lines 42 to 57.
    blank(), blank(), blank(),
    cmd(kCentre), cmd(kUnderlineOn), cmd(kEmphasizedOn), cmd(kNlqOn),
    line("Enlarged Printer Fonts"),
    cmd(kEmphasizedOff), cmd(kUnderlineOff), cmd(kNlqOff), cmd(kEnlargedOn),
    blank(), blank(),
    line("Enlarged Writing"),
    cmd(kNlqOn), line("Enlarged NLQ Writing"),
    // No Elite command: the elite samples print as the two before them.
    cmd(kNlqOff), line("Enlarged Elite"),
    cmd(kNlqOn), line("Enlarged Elite NLQ"),
    cmd(kReset), cmd(kCentre), cmd(kEnlargedOn), cmd(kEmphasizedOn), line("Enlarged Emphasized"),
    cmd(kNlqOn), line("Enlarged Emphasized NLQ"),
    cmd(kEmphasizedOff), cmd(kNlqOff), cmd(kItalicOn), line("Enlarged Italic"),
    cmd(kNlqOn), line("Enlarged Italic NLQ"),
    cmd(kNlqOff), cmd(kItalicOff), cmd(kPica), line("Enlarged Pica"),
    cmd(kNlqOn), line("Enlarged Pica NLQ"),
    cmd(kReset),
    // Italic: steps 149 to 197, sheet lines 58 to 80; ten blank lines part it from Enlarged.
    blank(), blank(), blank(), blank(), blank(), blank(), blank(), blank(), blank(), blank(),
    cmd(kCentre), cmd(kNlqOn), cmd(kEmphasizedOn), cmd(kUnderlineOn), line("Italic Printer Fonts"),
    blank(), blank(),
    cmd(kUnderlineOff), cmd(kNlqOff), cmd(kEmphasizedOff), cmd(kItalicOn), line("Italic Writing"),
    cmd(kNlqOn), line("Italic NLQ Writing"),
    // Emphasized off while already off, and again no Elite command.
    cmd(kNlqOff), cmd(kEmphasizedOff), line("Italic Elite"),
    cmd(kNlqOn), line("Italic Elite NLQ"),
    cmd(kReset), cmd(kCentre), cmd(kItalicOn), cmd(kEmphasizedOn), line("Italic Emphasized"),
    cmd(kNlqOn), line("Italic Emphasized NLQ"),
    cmd(kNlqOff), cmd(kEmphasizedOff), cmd(kEnlargedOn), line("Italic Enlarged"),
    cmd(kNlqOn), line("Italic Enlarged NLQ"),
    cmd(kNlqOff), cmd(kEnlargedOff), cmd(kPica), line("Italic Pica"),
    cmd(kNlqOn), line("Italic Pica NLQ"),
    cmd(kReset),
    // NLQ: steps 198 to 236, sheet lines 81 to 94.
    blank(), blank(), blank(),
    cmd(kCentre), cmd(kEmphasizedOn), cmd(kNlqOn), cmd(kUnderlineOn), line("NLQ Printer Fonts"),
    blank(), blank(),
    cmd(kUnderlineOff), cmd(kEmphasizedOff), line("NLQ Writing"),
    cmd(kCondensed), line("NLQ Condensed"),
    cmd(kReset), cmd(kCentre), cmd(kElite), cmd(kNlqOn), line("NLQ Elite"),
    cmd(kReset), cmd(kCentre), cmd(kNlqOn), cmd(kEmphasizedOn), line("NLQ Emphasized"),
    cmd(kEmphasizedOff), cmd(kEnlargedOn), line("NLQ Enlarged"),
    cmd(kItalicOn), line("NLQ Enlarged Italic"),
    cmd(kEnlargedOff), line("NLQ Italic"),
    // NLQ and Centre are already on and Pica goes twice; italic is still on from above.
    cmd(kNlqOn), cmd(kPica), cmd(kCentre), cmd(kPica), cmd(kNlqOn), line("NLQ Pica"),
    cmd(kReset),
    // Pica: steps 237 to 274, sheet lines 95 to 110.
    blank(), blank(), blank(),
    cmd(kCentre), cmd(kEmphasizedOn), cmd(kNlqOn), cmd(kUnderlineOn), line("Pica Printer Fonts"),
    cmd(kEmphasizedOff), cmd(kNlqOff), cmd(kUnderlineOff),
    blank(), blank(),
    cmd(kPica), line("Pica Writing"),
    cmd(kNlqOn), line("Pica NLQ Writing"),
    cmd(kNlqOff), cmd(kEmphasizedOn), line("Pica Emphasized"),
    cmd(kNlqOn), line("Pica Emphasized NLQ"),
    cmd(kEmphasizedOff), cmd(kNlqOff), cmd(kEnlargedOn), line("Pica Enlarged"),
    cmd(kNlqOn), line("Pica Enlarged NLQ"),
    cmd(kNlqOff), cmd(kItalicOn), line("Pica Enlarged Italic"),
    cmd(kNlqOn), line("Pica Enlarged Italic NLQ"),
    cmd(kNlqOff), cmd(kEnlargedOff), line("Pica Italic"),
    cmd(kNlqOn), line("Pica Italic NLQ"),
});
// clang-format on

namespace {

constexpr int kNoticeColumn = 20;

void draw_notice(console::Console& console) {
  draw_preamble(console);
  blank_lines(console, 7);
  console.tab(kNoticeColumn);
  console.write("I am now printing all the printing options");
  console.end_line();
  blank_lines(console, 5);
}

void carry_out(const SheetStep& step, printer::PrinterChannel& channel, ErrorLocation where) {
  switch (step.kind) {
    case SheetStep::Kind::send_command:
      channel.write(step.command->bytes(), where);
      break;
    case SheetStep::Kind::text_line:
      channel.write(step.text, where);
      channel.end_line(where);
      break;
    case SheetStep::Kind::blank_line:
      channel.end_line(where);
      break;
  }
}

// Tells the sink that the sheet has ended, on every way out of it.
class SheetEnd {
 public:
  explicit SheetEnd(SheetProgress& progress) : progress_(progress) {}
  ~SheetEnd() { progress_.done(); }
  SheetEnd(const SheetEnd&) = delete;
  SheetEnd& operator=(const SheetEnd&) = delete;

 private:
  SheetProgress& progress_;
};

}  // namespace

void print_sample_sheet(console::Console& console, printer::PrinterChannel& channel,
                        SheetProgress& progress) {
  draw_notice(console);
  const SheetEnd end(progress);
  constexpr unsigned kSteps = kSampleSheet.size();
  for (unsigned s = 1; s <= kSteps; ++s) {
    progress.step(s - 1, kSteps);
    carry_out(kSampleSheet[s - 1], channel, location::sheet_step(s));
  }
}

}  // namespace quorvadel::app

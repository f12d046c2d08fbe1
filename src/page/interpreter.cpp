#include "page/interpreter.h"

#include <array>
#include <cstddef>

namespace quorvadel::page {

namespace {

using Arguments = std::span<const std::uint8_t>;
using Action = void (*)(Printer&, Arguments);

constexpr std::uint8_t kEsc = 27;

// How a command's parameters end: a fixed count, a count the first bytes give, or a NUL.
enum class Length : std::uint8_t {
  fixed,
  page_length,     // ESC C n, or ESC C 0 n
  image,           // nL nH, then one byte per column
  image_select,    // m nL nH, then the columns of mode m
  nine_dot_image,  // m nL nH, then two bytes per column
  block,           // c nL nH, then nL + 256 nH bytes
  until_nul,       // at most `count` bytes, the last one NUL
  channel_until_nul,
};

struct EscCommand {
  std::uint8_t code = 0;
  Length length = Length::fixed;
  std::uint8_t count = 0;
  Action action = nullptr;  // none: a command the page does not show
};

constexpr EscCommand op(char code, std::uint8_t count, Action action) {
  return {static_cast<std::uint8_t>(code), Length::fixed, count, action};
}
constexpr EscCommand skip(char code, std::uint8_t count) {
  return {static_cast<std::uint8_t>(code), Length::fixed, count, nullptr};
}
constexpr EscCommand sized(char code, Length length, std::uint8_t count, Action action) {
  return {static_cast<std::uint8_t>(code), length, count, action};
}

// Most switches take 0 or 1 and the characters "0" or "1" alike.
constexpr bool on(Arguments a) { return (a[0] & 1U) != 0; }
constexpr int word(std::uint8_t low, std::uint8_t high) { return low + 256 * high; }
constexpr int signed_word(std::uint8_t low, std::uint8_t high) {
  const int value = word(low, high);
  return value >= 32768 ? value - 65536 : value;
}

int nine_pin_or(const Printer& p, int nine_pin, int twenty_four_pin) {
  return p.head() == PrintHead::nine_pin ? nine_pin : twenty_four_pin;
}

struct ImageMode {
  std::uint8_t m;
  BitImageMode mode;
};

// The densities of ESC * m: 8-dot modes 0 to 7, 24-dot modes 32 and up.
constexpr std::array<ImageMode, 13> kImageModes{{
    {0, {kUnitsPerInch / 60, 1}},
    {1, {kUnitsPerInch / 120, 1}},
    {2, {kUnitsPerInch / 120, 1}},
    {3, {kUnitsPerInch / 240, 1}},
    {4, {kUnitsPerInch / 80, 1}},
    {5, {kUnitsPerInch / 72, 1}},
    {6, {kUnitsPerInch / 90, 1}},
    {7, {kUnitsPerInch / 144, 1}},
    {32, {kUnitsPerInch / 60, 3}},
    {33, {kUnitsPerInch / 120, 3}},
    {38, {kUnitsPerInch / 90, 3}},
    {39, {kUnitsPerInch / 180, 3}},
    {40, {kUnitsPerInch / 360, 3}},
}};

// An unknown density has no step, but its columns still have a size to skip.
constexpr BitImageMode image_mode(std::uint8_t m) {
  for (const ImageMode& known : kImageModes) {
    if (known.m == m) return known.mode;
  }
  return {0, m >= 32 ? 3 : 1};
}

void print_image(Printer& p, std::uint8_t m, Arguments data) {
  const BitImageMode mode = image_mode(m);
  if (mode.column_step > 0) p.bit_image(mode, data);
}

void set_pitch(Printer& p, bool elite) {
  p.modes.elite = elite;
  p.modes.fifteen_cpi = false;
}

// ESC ! n: pitch, condensed, emphasized, double strike, enlarged, italic and underline at once.
void master_select(Printer& p, Arguments a) {
  const unsigned n = a[0];
  set_pitch(p, (n & 0x01U) != 0);
  p.modes.condensed = (n & 0x04U) != 0;
  p.modes.emphasized = (n & 0x08U) != 0;
  p.modes.double_strike = (n & 0x10U) != 0;
  p.modes.enlarged = (n & 0x20U) != 0;
  p.modes.italic = (n & 0x40U) != 0;
  p.modes.underline = (n & 0x80U) != 0;
}

void page_length(Printer& p, Arguments a) {
  if (a[0] != 0) return p.set_page_length(a[0] * p.modes.line_spacing);
  if (a[1] >= 1 && a[1] <= 22) p.set_page_length(a[1] * kUnitsPerInch);
}

Justification justification(std::uint8_t n) {
  switch (n & 3U) {
    case 1:
      return Justification::centre;
    case 2:
      return Justification::right;
    default:
      return Justification::left;  // full justification prints flush left
  }
}

// clang-format off
constexpr std::array kEscCommands{
    op('@', 0, [](Printer& p, Arguments) { p.reset(); }),
    op('x', 1, [](Printer& p, Arguments a) { p.modes.nlq = on(a); }),
    op('G', 0, [](Printer& p, Arguments) { p.modes.double_strike = true; }),
    op('H', 0, [](Printer& p, Arguments) { p.modes.double_strike = false; }),
    op('E', 0, [](Printer& p, Arguments) { p.modes.emphasized = true; }),
    op('F', 0, [](Printer& p, Arguments) { p.modes.emphasized = false; }),
    op('4', 0, [](Printer& p, Arguments) { p.modes.italic = true; }),
    op('5', 0, [](Printer& p, Arguments) { p.modes.italic = false; }),
    op('M', 0, [](Printer& p, Arguments) { set_pitch(p, true); }),
    op('P', 0, [](Printer& p, Arguments) { set_pitch(p, false); }),
    op('g', 0, [](Printer& p, Arguments) { p.modes.fifteen_cpi = true; }),
    op('W', 1, [](Printer& p, Arguments a) { p.modes.enlarged = on(a); p.modes.enlarged_line = false; }),
    op('-', 1, [](Printer& p, Arguments a) { p.modes.underline = (a[0] & 3U) != 0; }),
    op('a', 1, [](Printer& p, Arguments a) { p.modes.justification = justification(a[0]); }),
    op('o', 0, [](Printer&, Arguments) {}),
    op('!', 1, master_select),
    op(14, 0, [](Printer& p, Arguments) { p.modes.enlarged_line = true; }),
    op(15, 0, [](Printer& p, Arguments) { p.modes.condensed = true; }),
    op('0', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kUnitsPerInch / 8; }),
    op('1', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kUnitsPerInch * 7 / 72; }),
    op('2', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kDefaultLineSpacing; }),
    op('3', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * nine_pin_or(p, 10, 12); }),
    op('A', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * nine_pin_or(p, 30, 36); }),
    op('+', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * (kUnitsPerInch / 360); }),
    op('J', 1, [](Printer& p, Arguments a) { p.feed_paper(a[0] * nine_pin_or(p, 10, 12)); }),
    op('$', 2, [](Printer& p, Arguments a) { p.move_to(word(a[0], a[1]) * (kUnitsPerInch / 60)); }),
    op('\\', 2, [](Printer& p, Arguments a) {
      p.move_by(signed_word(a[0], a[1]) * (p.modes.nlq ? kUnitsPerInch / 180 : kUnitsPerInch / 120));
    }),
    op('S', 1, [](Printer& p, Arguments a) {
      p.modes.script = on(a) ? Script::subscript : Script::superscript;
    }),
    op('T', 0, [](Printer& p, Arguments) { p.modes.script = Script::normal; }),
    op('l', 1, [](Printer& p, Arguments a) { p.set_left_margin(a[0]); }),
    op('Q', 1, [](Printer& p, Arguments a) { p.set_right_margin(a[0]); }),
    sized('C', Length::page_length, 0, page_length),
    sized('*', Length::image_select, 0, [](Printer& p, Arguments a) { print_image(p, a[0], a.subspan(3)); }),
    sized('K', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, 0, a.subspan(2)); }),
    sized('L', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, 1, a.subspan(2)); }),
    sized('Y', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, 2, a.subspan(2)); }),
    sized('Z', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, 3, a.subspan(2)); }),
    // Known commands that change nothing the page shows.
    skip('#', 0), skip('=', 0), skip('>', 0), skip('<', 0), skip('6', 0), skip('7', 0),
    skip('8', 0), skip('9', 0), skip('O', 0), skip('N', 1), skip('R', 1), skip('t', 1),
    skip('k', 1), skip('p', 1), skip('s', 1), skip('U', 1), skip('I', 1), skip('m', 1),
    skip('r', 1), skip('q', 1), skip('w', 1), skip('h', 1), skip('j', 1), skip('i', 1),
    skip(' ', 1), skip('%', 1), skip('/', 1), skip(25, 1), skip('e', 2), skip('f', 2),
    skip('c', 2), skip('?', 2), skip('X', 3), skip(':', 3), skip('&', 3),
    sized('B', Length::until_nul, 17, nullptr),
    sized('D', Length::until_nul, 33, nullptr),
    sized('b', Length::channel_until_nul, 18, nullptr),
    sized('(', Length::block, 0, nullptr),
    sized('^', Length::nine_dot_image, 0, nullptr),
};
// clang-format on

constexpr std::uint8_t kNotACommand = 0xFF;

constexpr std::array<std::uint8_t, 256> command_index() {
  std::array<std::uint8_t, 256> index{};
  index.fill(kNotACommand);
  for (std::size_t i = 0; i < kEscCommands.size(); ++i) {
    index[kEscCommands[i].code] = static_cast<std::uint8_t>(i);
  }
  return index;
}
constexpr std::array<std::uint8_t, 256> kCommandIndex = command_index();
static_assert(kEscCommands.size() < kNotACommand);

const EscCommand* find_command(int code) {
  const std::uint8_t i = kCommandIndex[static_cast<std::size_t>(code)];
  return i == kNotACommand ? nullptr : &kEscCommands[i];
}

// Whether the parameters collected so far are the whole command.
bool complete(const EscCommand& command, Arguments a) {
  const std::size_t n = a.size();
  switch (command.length) {
    case Length::fixed:
      return n == command.count;
    case Length::page_length:
      return n == (n >= 1 && a[0] == 0 ? 2U : 1U);
    case Length::image:
      return n >= 2 && n == 2U + word(a[0], a[1]);
    case Length::image_select:
      return n >= 3 && n == 3U + static_cast<std::size_t>(word(a[1], a[2])) *
                                     static_cast<std::size_t>(image_mode(a[0]).bytes_per_column);
    case Length::nine_dot_image:
      return n >= 3 && n == 3U + 2U * word(a[1], a[2]);
    case Length::block:
      return n >= 3 && n == 3U + word(a[1], a[2]);
    case Length::until_nul:
      return n >= 1 && (a.back() == 0 || n == command.count);
    case Length::channel_until_nul:
      return n >= 2 && (a.back() == 0 || n == command.count);
  }
  return true;
}

// The control codes below 32; those with no entry print as glyphs, and NUL, BEL, DC1 and DC3
// do nothing on paper.
constexpr std::array<Action, 32> control_table() {
  std::array<Action, 32> table{};
  constexpr Action nothing = [](Printer&, Arguments) {};
  table[0] = table[7] = table[17] = table[19] = nothing;
  table[8] = [](Printer& p, Arguments) { p.backspace(); };
  table[9] = [](Printer& p, Arguments) { p.tab(); };
  table[10] = table[11] = [](Printer& p, Arguments) { p.line_feed(); };
  table[12] = [](Printer& p, Arguments) { p.form_feed(); };
  table[13] = [](Printer& p, Arguments) { p.carriage_return(); };
  table[14] = [](Printer& p, Arguments) { p.modes.enlarged_line = true; };
  table[15] = [](Printer& p, Arguments) { p.modes.condensed = true; };
  table[18] = [](Printer& p, Arguments) { p.modes.condensed = false; };
  table[20] = [](Printer& p, Arguments) { p.modes.enlarged_line = false; };
  table[24] = [](Printer& p, Arguments) { p.cancel_line(); };
  return table;
}
constexpr std::array<Action, 32> kControls = control_table();

std::string command_name(int code) {
  if (code < 0) return "ESC";
  if (code > 32 && code < 127) return std::string("ESC ") + static_cast<char>(code);
  return "ESC " + std::to_string(code);
}

}  // namespace

void Interpreter::feed(std::uint8_t byte) {
  if (in_escape_) {
    if (command_ < 0) return start_command(byte);
    arguments_.push_back(byte);
    if (complete(*find_command(command_), arguments_)) run_command();
    return;
  }
  if (byte == kEsc) {
    in_escape_ = true;
    return;
  }
  if (byte < kControls.size() && kControls[byte]) return kControls[byte](printer_, {});
  printer_.print(byte);
}

void Interpreter::start_command(std::uint8_t code) {
  command_ = code;
  arguments_.clear();
  const EscCommand* command = find_command(code);
  if (!command) {
    ++skipped_;
    in_escape_ = false;
    command_ = -1;
    return;
  }
  if (complete(*command, arguments_)) run_command();
}

void Interpreter::run_command() {
  const EscCommand& command = *find_command(command_);
  if (command.action) {
    command.action(printer_, arguments_);
  } else {
    ++skipped_;
  }
  // An image of a density the printer lacks is skipped as well.
  if ((command.code == '*') && image_mode(arguments_[0]).column_step == 0) ++skipped_;
  in_escape_ = false;
  command_ = -1;
  arguments_.clear();
}

void Interpreter::finish() {
  if (in_escape_) truncated_ = command_name(command_);
  in_escape_ = false;
  command_ = -1;
  arguments_.clear();
  printer_.finish();
}

}  // namespace quorvadel::page

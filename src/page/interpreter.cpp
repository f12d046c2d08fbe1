#include "page/interpreter.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "page/graphics.h"

namespace quorvadel::page {

namespace {

using Arguments = std::span<const std::uint8_t>;
using Action = void (*)(Printer&, Arguments);

constexpr std::uint8_t kEsc = 27;

// How a command's parameters end: a fixed count, a count the first bytes give, or a NUL.
enum class Length : std::uint8_t {
  fixed,
  page_length,     // ESC C n, or ESC C 0 n
  image,           // nL nH, then the columns of the density ESC ? gave the command
  image_select,    // m nL nH, then the columns of density m
  nine_dot_image,  // m nL nH, then two bytes per column
  raster,          // c v h m nL nH, then m rows of nL + 256 nH dots, maybe compressed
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

// ESC K, L, Y and Z in the order of their densities in the modes.
constexpr std::array<std::uint8_t, 4> kImageCommands{'K', 'L', 'Y', 'Z'};

std::uint8_t density_of(const Modes& modes, int code) {
  const auto* const command = std::find(kImageCommands.begin(), kImageCommands.end(), code);
  return modes.image_densities[static_cast<std::size_t>(command - kImageCommands.begin())];
}

void print_image(Printer& p, std::uint8_t density, Arguments columns) {
  if (const auto mode = graphics::bit_image_mode(density, p.head())) p.bit_image(*mode, columns);
}

// ESC ? n m: ESC K, L, Y or Z prints in density m from now on.
void reassign_image(Printer& p, Arguments a) {
  const auto* const command = std::find(kImageCommands.begin(), kImageCommands.end(), a[0]);
  if (command == kImageCommands.end() || !graphics::bit_image_mode(a[1], p.head())) return;
  p.modes.image_densities[static_cast<std::size_t>(command - kImageCommands.begin())] = a[1];
}

void print_nine_dot_image(Printer& p, Arguments a) {
  if (const auto mode = graphics::nine_dot_mode(a[0], p.head())) p.bit_image(*mode, a.subspan(3));
}

graphics::RasterHeader raster_header(Arguments a) {
  return graphics::RasterHeader::of(a.first<6>());
}

void print_raster(Printer& p, Arguments a) {
  const graphics::RasterHeader header = raster_header(a);
  const auto image = header.image();
  if (!image) return;
  const Arguments data = a.subspan(6);
  if (header.compression == 0) return p.raster_image(*image, data);
  p.raster_image(*image, graphics::expand_run_length(data, header.size()));
}

// ESC ( G 1 0 m: graphics mode starts as the printer does after power on, the carriage back.
void graphics_mode(Printer& p, Arguments a) {
  if (word(a[1], a[2]) != 1 || (a[3] != 1 && a[3] != '1')) return;
  p.carriage_return();
  p.reset();
}

struct ParenCommand {
  std::uint8_t code;
  Action action;
};

// ESC ( c nL nH ...: the commands of the block form the page shows; the others are skipped.
constexpr std::array<ParenCommand, 1> kParenCommands{{{'G', graphics_mode}}};

Action paren_action(std::uint8_t code) {
  for (const ParenCommand& command : kParenCommands) {
    if (command.code == code) return command.action;
  }
  return nullptr;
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
    sized('K', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'K'), a.subspan(2)); }),
    sized('L', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'L'), a.subspan(2)); }),
    sized('Y', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'Y'), a.subspan(2)); }),
    sized('Z', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'Z'), a.subspan(2)); }),
    sized('^', Length::nine_dot_image, 0, print_nine_dot_image),
    op('?', 2, reassign_image),
    sized('.', Length::raster, 0, print_raster),
    // Known commands that change nothing the page shows.
    skip('#', 0), skip('=', 0), skip('>', 0), skip('<', 0), skip('6', 0), skip('7', 0),
    skip('8', 0), skip('9', 0), skip('O', 0), skip('N', 1), skip('R', 1), skip('t', 1),
    skip('k', 1), skip('p', 1), skip('s', 1), skip('U', 1), skip('I', 1), skip('m', 1),
    skip('r', 1), skip('q', 1), skip('w', 1), skip('h', 1), skip('j', 1), skip('i', 1),
    skip(' ', 1), skip('%', 1), skip('/', 1), skip(25, 1), skip('e', 2), skip('f', 2),
    skip('c', 2), skip('X', 3), skip(':', 3), skip('&', 3),
    sized('B', Length::until_nul, 17, nullptr),
    sized('D', Length::until_nul, 33, nullptr),
    sized('b', Length::channel_until_nul, 18, nullptr),
    sized('(', Length::block, 0, nullptr),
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

// ESC .: the header, then its rows as they are, or run-length data followed to its end. Data of
// another compression is taken as the size of its rows says.
bool raster_complete(Arguments a, std::optional<graphics::RunLengthScan>& scan) {
  if (a.size() < 6) return false;
  const graphics::RasterHeader header = raster_header(a);
  if (a.size() == 6) {
    if (header.compression == 1) scan.emplace(header.size());
    return header.size() == 0;
  }
  if (header.compression == 1) return scan->complete(a.subspan(6));
  return a.size() == 6 + header.size();
}

const EscCommand* find_command(int code) {
  const std::uint8_t i = kCommandIndex[static_cast<std::size_t>(code)];
  return i == kNotACommand ? nullptr : &kEscCommands[i];
}

// Whether the parameters collected so far are the whole command.
bool complete(const EscCommand& command, Arguments a, const Modes& modes,
              std::optional<graphics::RunLengthScan>& scan) {
  const std::size_t n = a.size();
  const auto columns = [&](std::size_t count, int bytes_per_column) {
    return count * static_cast<std::size_t>(bytes_per_column);
  };
  switch (command.length) {
    case Length::fixed:
      return n == command.count;
    case Length::page_length:
      return n == (n >= 1 && a[0] == 0 ? 2U : 1U);
    case Length::image:
      return n >= 2 && n == 2U + columns(word(a[0], a[1]), graphics::bytes_per_column(
                                                               density_of(modes, command.code)));
    case Length::image_select:
      return n >= 3 && n == 3U + columns(word(a[1], a[2]), graphics::bytes_per_column(a[0]));
    case Length::nine_dot_image:
      return n >= 3 && n == 3U + 2U * word(a[1], a[2]);
    case Length::raster:
      return raster_complete(a, scan);
    case Length::block:
      return n >= 3 && n == 3U + word(a[1], a[2]);
    case Length::until_nul:
      return n >= 1 && (a.back() == 0 || n == command.count);
    case Length::channel_until_nul:
      return n >= 2 && (a.back() == 0 || n == command.count);
  }
  return true;
}

// An image in a density or a form the printer lacks is skipped whole.
bool printable(const EscCommand& command, Arguments a, PrintHead head) {
  switch (command.code) {
    case '*':
      return graphics::bit_image_mode(a[0], head).has_value();
    case '^':
      return graphics::nine_dot_mode(a[0], head).has_value();
    case '.':
      return raster_header(a).image().has_value();
    default:
      return true;
  }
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
    if (complete(*find_command(command_), arguments_, printer_.modes, run_length_)) run_command();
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
  if (complete(*command, arguments_, printer_.modes, run_length_)) run_command();
}

void Interpreter::run_command() {
  const EscCommand& command = *find_command(command_);
  const Action action = command.code == '(' ? paren_action(arguments_[0]) : command.action;
  if (action && printable(command, arguments_, printer_.head())) {
    action(printer_, arguments_);
  } else {
    ++skipped_;
  }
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

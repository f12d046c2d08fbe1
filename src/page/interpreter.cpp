#include "page/interpreter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "page/graphics.h"

namespace quorvadel::page {

namespace {

using Arguments = std::span<const std::uint8_t>;
using Action = void (*)(Printer&, Arguments);

constexpr std::uint8_t kEsc = 27;

// How a command's parameters end: a fixed count, a count the first bytes give, or a NUL.
enum class Length : std::uint8_t {
  fixed,
  page_length,         // ESC C n, or ESC C 0 n
  image,               // nL nH, then the columns of the density ESC ? gave the command
  image_select,        // m nL nH, then the columns of density m
  nine_dot_image,      // m nL nH, then two bytes per column
  raster,              // c v h m nL nH, then m rows of nL + 256 nH dots, maybe compressed
  ink_raster,          // in graphics mode c k b nL nH mL mH, then m rows of n bytes; else one byte
  block,               // c nL nH, then nL + 256 nH bytes
  tab_stops,           // at most `count` ascending stops, ended by NUL or a stop not above the last
  channel_tab_stops,   // a channel, then the same
  defined_characters,  // 0 n m, then the characters n to m as the head defines them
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
constexpr EscCommand ignore(char code, std::uint8_t count) {
  return {static_cast<std::uint8_t>(code), Length::fixed, count, [](Printer&, Arguments) {}};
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

graphics::InkRasterHeader ink_raster_header(Arguments a) {
  return graphics::InkRasterHeader::of(a.first<7>());
}

// The steps of ESC i: those of ESC ( D, or else the vertical and horizontal units of ESC ( U.
Modes::RasterUnit ink_raster_unit(const Modes& modes) {
  if (modes.raster_unit) return *modes.raster_unit;
  const Unit across = modes.position_unit.value_or(modes.vertical_unit);
  const auto inch_of = [](const Unit& unit) {
    const long long per_inch = static_cast<long long>(unit.denominator) * kUnitsPerInch;
    const long long common = std::gcd(per_inch, static_cast<long long>(unit.numerator));
    return std::pair{unit.numerator / common, per_inch / common};
  };
  const auto [down, down_per_inch] = inch_of(modes.vertical_unit);
  const auto [right, right_per_inch] = inch_of(across);
  const long long per_inch = std::lcm(down_per_inch, right_per_inch);
  if (per_inch > std::numeric_limits<int>::max()) return {};
  return {static_cast<int>(per_inch), static_cast<int>(down * (per_inch / down_per_inch)),
          static_cast<int>(right * (per_inch / right_per_inch))};
}

// ESC i in graphics mode: rows in the ink the command names, which stays the ink of ESC ( r.
void print_ink_raster(Printer& p, Arguments a) {
  if (!p.modes.graphics) return;
  const graphics::InkRasterHeader header = ink_raster_header(a);
  const auto image = header.image(ink_raster_unit(p.modes));
  if (!image) return;
  const Colour ink = p.modes.face.colour;
  p.modes.face.colour = *header.ink();
  const Arguments data = a.subspan(7);
  if (header.compression == 0) {
    p.raster_image(*image, data);
  } else {
    p.raster_image(*image, graphics::expand_run_length(data, header.size()));
  }
  p.modes.face.colour = ink;
}

// A pitch command, like any that sets the width, ends a motion index and a pitch of ESC X.
void set_pitch(Printer& p, bool elite) {
  p.modes.elite = elite;
  p.modes.fifteen_cpi = false;
  p.modes.fixed_pitch = 0;
  p.modes.motion_index = 0;
  p.modes.half_points = 21;
}

constexpr std::int64_t long_word(Arguments a) {
  return a[0] + 256 * (a[1] + 256 * (a[2] + 256 * static_cast<std::int64_t>(a[3])));
}
constexpr std::int64_t signed_long_word(Arguments a) {
  const std::int64_t value = long_word(a);
  return value >= (std::int64_t{1} << 31U) ? value - (std::int64_t{1} << 32U) : value;
}

// The value of an ESC ( command's parameters: two bytes, or four where its length says so.
std::optional<std::int64_t> block_value(Arguments a, bool is_signed = false) {
  if (a.size() == 2) return is_signed ? signed_word(a[0], a[1]) : word(a[0], a[1]);
  if (a.size() == 4) return is_signed ? signed_long_word(a) : long_word(a);
  return std::nullopt;
}

constexpr bool either(std::uint8_t n, std::uint8_t digit) { return n == digit || n == '0' + digit; }

constexpr std::array<std::uint8_t, 7> kUnitsOf3600ths{5, 10, 20, 30, 40, 50, 60};

// ESC ( U 1 0 m: m/3600 inch; ESC ( U 5 0 P V H mL mH: the page's unit P, the vertical V and
// the horizontal H over the base mL mH.
void define_unit(Printer& p, Arguments a) {
  if (a.size() == 1) {
    if (std::find(kUnitsOf3600ths.begin(), kUnitsOf3600ths.end(), a[0]) == kUnitsOf3600ths.end())
      return;
    const Unit unit{a[0] * kUnitsPerInch, 3600};
    p.modes.page_unit = p.modes.vertical_unit = p.modes.position_unit.emplace(unit);
    return;
  }
  if (a.size() != 5 || word(a[3], a[4]) == 0) return;
  const int base = word(a[3], a[4]);
  if (a[0] == 0 || a[1] == 0 || a[2] == 0) return;
  p.modes.page_unit = Unit{a[0] * kUnitsPerInch, base};
  p.modes.vertical_unit = Unit{a[1] * kUnitsPerInch, base};
  p.modes.position_unit = Unit{a[2] * kUnitsPerInch, base};
}

void page_length_in_units(Printer& p, Arguments a) {
  if (const auto length = block_value(a)) p.set_page_length(p.modes.page_unit.of(*length));
}

void page_format(Printer& p, Arguments a) {
  if (a.size() != 4 && a.size() != 8) return;
  const std::size_t half = a.size() / 2;
  const auto top = block_value(a.first(half));
  const auto bottom = block_value(a.subspan(half));
  p.set_page_format(p.modes.page_unit.of(*top), p.modes.page_unit.of(*bottom));
}

void absolute_vertical(Printer& p, Arguments a) {
  if (const auto m = block_value(a)) p.move_down_to(p.modes.vertical_unit.of(*m));
}

void relative_vertical(Printer& p, Arguments a) {
  if (const auto m = block_value(a, true)) p.move_down_by(p.modes.vertical_unit.of(*m));
}

constexpr Unit kSixtieth{kUnitsPerInch / 60, 1};

void absolute_horizontal(Printer& p, Arguments a) {
  if (a.size() != 4) return;
  p.move_to(p.modes.position_unit.value_or(kSixtieth).of(long_word(a)));
}

// ESC ( / 4 0 m1 m2 m3 m4: right (or left, below 0) in the horizontal unit.
void relative_horizontal(Printer& p, Arguments a) {
  p.move_by(p.modes.position_unit.value_or(kSixtieth).of(signed_long_word(a)));
}

// ESC ( \ 4 0 dL dH mL mH: right (or left, below 0) m/d inch.
void relative_horizontal_in_own_unit(Printer& p, Arguments a) {
  const int per_inch = word(a[0], a[1]);
  if (per_inch > 0) p.move_by(Unit{kUnitsPerInch, per_inch}.of(signed_word(a[2], a[3])));
}

// ESC ( r 2 0 d c: the ink of the raster images, c 0 black, 1 magenta, 2 cyan, 4 yellow, in
// density d 0, or d 1 the light magenta and light cyan of photo printers.
void select_ink(Printer& p, Arguments a) {
  struct Ink {
    std::uint8_t density;
    std::uint8_t colour;
    Colour ink;
  };
  constexpr std::array<Ink, 6> kInks{{{0, 0, Colour::black},
                                      {0, 1, Colour::magenta},
                                      {0, 2, Colour::cyan},
                                      {0, 4, Colour::yellow},
                                      {1, 1, Colour::light_magenta},
                                      {1, 2, Colour::light_cyan}}};
  for (const Ink& ink : kInks) {
    if (ink.density == a[0] && ink.colour == a[1]) p.modes.face.colour = ink.ink;
  }
}

// Dot size, microweave, monochrome printing, head speed: how the printer prints, not where.
void no_change_on_paper(Printer& /*printer*/, Arguments /*parameters*/) {}

// ESC ( t 3 0 d1 d2 d3: table d1 becomes the registered table d2 d3.
void assign_table(Printer& p, Arguments a) {
  if (a.size() != 3 || !(a[0] <= 3 || (a[0] >= '0' && a[0] <= '3'))) return;
  p.modes.tables[a[0] & 3U] = static_cast<std::uint16_t>(a[1] * 256 + a[2]);
}

// ESC ( - 3 0 1 d1 d2: score line d1 printed as d2 says.
void score_line(Printer& p, Arguments a) {
  if (a.size() != 3 || a[0] != 1 || a[1] < 1 || a[1] > 3) return;
  constexpr std::array<std::uint8_t, 5> kKnown{score::kOff, score::kSingle, score::kDouble,
                                               score::kSingleBroken, score::kDoubleBroken};
  if (std::find(kKnown.begin(), kKnown.end(), a[2]) == kKnown.end()) return;
  p.modes.scores[a[1] - 1U] = a[2];
}

// ESC ( ^: the bytes print as characters, control codes too.
void print_as_characters(Printer& p, Arguments a) {
  for (const std::uint8_t byte : a) p.print(byte);
}

// ESC ( G 1 0 m: graphics mode starts as the printer does after power on, the carriage back.
void graphics_mode(Printer& p, Arguments a) {
  if (a.size() != 1 || !either(a[0], 1)) return;
  p.carriage_return();
  p.reset();
  p.modes.graphics = true;
}

// ESC ( D 4 0 rL rH v h: the rows of ESC i v/r inch apart, their dots h/r inch.
void raster_unit(Printer& p, Arguments a) {
  const int per_inch = word(a[0], a[1]);
  if (per_inch == 0 || a[2] == 0 || a[3] == 0) return;
  p.modes.raster_unit = Modes::RasterUnit{per_inch, a[2], a[3]};
}

struct BlockCommand {
  std::uint8_t code;
  Action action;  // with the parameters after nL nH
  // The lengths of parameters it takes (nL nH); none: any.
  std::array<std::uint8_t, 2> lengths{};

  bool takes(std::size_t length) const {
    return lengths[0] == 0 || length == lengths[0] || length == lengths[1];
  }
};

// clang-format off
constexpr std::array kBlockCommands{
    BlockCommand{'G', graphics_mode, {1, 1}},
    BlockCommand{'U', define_unit, {1, 5}},
    BlockCommand{'C', page_length_in_units, {2, 4}},
    BlockCommand{'c', page_format, {4, 8}},
    BlockCommand{'V', absolute_vertical, {2, 4}},
    BlockCommand{'v', relative_vertical, {2, 4}},
    BlockCommand{'$', absolute_horizontal, {4, 4}},
    BlockCommand{'/', relative_horizontal, {4, 4}},
    BlockCommand{'\\', relative_horizontal_in_own_unit, {4, 4}},
    BlockCommand{'r', select_ink, {2, 2}},
    BlockCommand{'D', raster_unit, {4, 4}},
    BlockCommand{'e', no_change_on_paper, {2, 2}},
    BlockCommand{'i', no_change_on_paper, {1, 1}},
    BlockCommand{'K', no_change_on_paper, {2, 2}},
    BlockCommand{'s', no_change_on_paper, {1, 1}},
    BlockCommand{'t', assign_table, {3, 3}},
    BlockCommand{'-', score_line, {3, 3}},
    BlockCommand{'^', print_as_characters},
};
// clang-format on

// None for a letter it does not know or parameters of a length the command does not take.
Action block_action(std::uint8_t code, std::size_t length) {
  for (const BlockCommand& command : kBlockCommands) {
    if (command.code == code) return command.takes(length) ? command.action : nullptr;
  }
  return nullptr;
}

// The stops of ESC D, B and b: those before the NUL or the stop that is not above the last.
std::vector<int> tab_stops(Arguments a, std::size_t most) {
  std::vector<int> stops;
  for (const std::uint8_t n : a.first(std::min(a.size(), most))) {
    if (n == 0 || (!stops.empty() && n <= stops.back())) break;
    stops.push_back(n);
  }
  return stops;
}

// ESC e m n: a stop every n columns (m 0) or lines (m 1).
void fixed_tabs(Printer& p, Arguments a) {
  if (a[1] == 0) return;
  std::vector<int> stops;
  const int count = a[0] == 0 ? 32 : 16;
  for (int i = 1; i <= count && i * a[1] <= 255; ++i) stops.push_back(i * a[1]);
  if (a[0] == 0) p.set_tabs(stops);
  if (a[0] == 1) p.set_vertical_tabs(p.modes.tab_channel, stops);
}

// ESC f m n: n columns to the right (m 0) or n lines down (m 1).
void skip_space(Printer& p, Arguments a) {
  if (a[1] > 127) return;
  if (a[0] == 0) p.move_by(a[1] * p.pitch() * (p.modes.enlarged ? 2 : 1));
  if (a[0] != 1) return;
  for (int line = 0; line < a[1]; ++line) p.line_feed();
}

// ESC X m nL nH: m 1 proportional, m 5 to 127 a pitch of 360/m cpi; the type size in
// half points (10.5, or 8 to 32 in steps of 2); 0 changes nothing.
void select_pitch_and_point(Printer& p, Arguments a) {
  p.modes.motion_index = 0;
  if (a[0] == 1) p.modes.proportional = true;
  if (a[0] >= 5 && a[0] <= 127) {
    p.modes.proportional = false;
    p.modes.fixed_pitch = a[0] * (kUnitsPerInch / 360);
  }
  const int half_points = word(a[1], a[2]);
  if (half_points == 21 || (half_points % 4 == 0 && half_points >= 16 && half_points <= 64)) {
    p.modes.half_points = half_points;
  }
}

constexpr std::array<std::uint8_t, 14> kTypefaces{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30, 31};
constexpr std::array<std::uint8_t, 15> kNationalSets{0, 1, 2,  3,  4,  5,  6, 7,
                                                     8, 9, 10, 11, 12, 13, 64};

template <std::size_t N>
constexpr bool among(const std::array<std::uint8_t, N>& values, std::uint8_t n) {
  return std::find(values.begin(), values.end(), n) != values.end();
}

// The bytes of one defined character after the header ESC & 0 n m: the 24-pin head gives its
// left space, width and right space in columns, then three bytes a column (two in super- or
// subscript); the 9-pin head an attribute byte and 11 columns.
struct DefinedShape {
  std::size_t header;
  std::size_t bytes_per_column;
};

DefinedShape defined_shape(const Printer& p) {
  if (p.head() == PrintHead::nine_pin) return {1, 1};
  return {3, p.modes.script == Script::normal ? 3U : 2U};
}

// How many bytes ESC & needs, as far as the parameters so far tell.
std::size_t defined_characters_length(Arguments a, const Printer& p) {
  if (a.size() < 3) return 3;
  const DefinedShape shape = defined_shape(p);
  std::size_t at = 3;
  for (int code = a[1]; code <= a[2]; ++code) {
    if (p.head() == PrintHead::nine_pin) {
      at += 12;
      continue;
    }
    if (a.size() < at + shape.header) return at + shape.header;
    at += shape.header + a[at + 1] * shape.bytes_per_column;
  }
  return at;
}

void define_characters(Printer& p, Arguments a) {
  const DefinedShape shape = defined_shape(p);
  const bool nine_pin = p.head() == PrintHead::nine_pin;
  const int column_step = nine_pin || !p.modes.nlq ? kUnitsPerInch / 120 : kUnitsPerInch / 360;
  std::size_t at = 3;
  for (int code = a[1]; code <= a[2]; ++code) {
    UserGlyph glyph;
    glyph.column_step = column_step;
    glyph.pin_step = pin_spacing(p.head());
    glyph.bytes_per_column = static_cast<int>(shape.bytes_per_column);
    int cell = 0;
    if (nine_pin) {
      // The attribute: the top bit clear drops the character one pin; then the proportional
      // start and end columns.
      const std::uint8_t attribute = a[at];
      glyph.top = (attribute & 0x80U) ? 0 : glyph.pin_step;
      const int start = static_cast<int>((attribute >> 4U) & 7U);
      const int end = static_cast<int>(attribute & 15U);
      glyph.left_space = -start * column_step;
      cell = std::max(1, end - start + 1) * column_step;
      glyph.columns.assign(a.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           a.begin() + static_cast<std::ptrdiff_t>(at + 12));
      at += 12;
    } else {
      const std::size_t data = a[at + 1] * shape.bytes_per_column;
      glyph.left_space = a[at] * column_step;
      cell = (a[at] + a[at + 1] + a[at + 2]) * column_step;
      glyph.columns.assign(a.begin() + static_cast<std::ptrdiff_t>(at + 3),
                           a.begin() + static_cast<std::ptrdiff_t>(at + 3 + data));
      at += 3 + data;
    }
    p.define_character(static_cast<std::uint8_t>(code), std::move(glyph), cell);
  }
}

// ESC ! n: pitch, condensed, emphasized, double strike, enlarged, italic and underline at once.
void master_select(Printer& p, Arguments a) {
  const unsigned n = a[0];
  set_pitch(p, (n & 0x01U) != 0);
  p.modes.proportional = (n & 0x02U) != 0;
  p.modes.condensed = (n & 0x04U) != 0;
  p.modes.emphasized = (n & 0x08U) != 0;
  p.modes.double_strike = (n & 0x10U) != 0;
  p.modes.enlarged = (n & 0x20U) != 0;
  p.modes.italic = (n & 0x40U) != 0;
  p.modes.scores[0] = (n & 0x80U) != 0 ? score::kSingle : score::kOff;
}

void set_underline(Printer& p, Arguments a) {
  if (either(a[0], 0)) p.modes.scores[0] = score::kOff;
  if (either(a[0], 1)) p.modes.scores[0] = score::kSingle;
}

void set_enlarged(Printer& p, bool enlarged) {
  p.modes.enlarged = enlarged;
  p.modes.enlarged_line = false;
  p.modes.motion_index = 0;
}

int draft_or_letter_dot(const Printer& p) {
  return p.head() == PrintHead::twenty_four_pin && p.modes.nlq ? kUnitsPerInch / 180
                                                               : kUnitsPerInch / 120;
}

// ESC C n in lines of the line spacing, ESC C 0 n in inches.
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
    op('g', 0, [](Printer& p, Arguments) { set_pitch(p, false); p.modes.fifteen_cpi = true; }),
    op('W', 1, [](Printer& p, Arguments a) { set_enlarged(p, on(a)); }),
    op('w', 1, [](Printer& p, Arguments a) { p.modes.double_height = on(a); p.modes.motion_index = 0; }),
    op('-', 1, set_underline),
    op('a', 1, [](Printer& p, Arguments a) { p.modes.justification = justification(a[0]); }),
    op('o', 0, [](Printer&, Arguments) {}),
    op('!', 1, master_select),
    op(14, 0, [](Printer& p, Arguments) { p.modes.enlarged_line = true; p.modes.motion_index = 0; }),
    op(15, 0, [](Printer& p, Arguments) { p.modes.condensed = true; p.modes.motion_index = 0; }),
    op('p', 1, [](Printer& p, Arguments a) { p.modes.proportional = on(a); p.modes.motion_index = 0; }),
    op(' ', 1, [](Printer& p, Arguments a) {
      if (a[0] <= 127) p.modes.intercharacter_space = a[0];
      p.modes.motion_index = 0;
    }),
    op('c', 2, [](Printer& p, Arguments a) {
      const int index = word(a[0], a[1]);
      if (index > 0 && index <= 1080) p.modes.motion_index = index * (kUnitsPerInch / 360);
    }),
    op('X', 3, select_pitch_and_point),
    op('q', 1, [](Printer& p, Arguments a) {
      if (a[0] <= 3) p.modes.character_style = static_cast<std::uint16_t>(((a[0] & 1U) ? style::kOutline : 0) | ((a[0] & 2U) ? style::kShadow : 0));
    }),
    op('k', 1, [](Printer& p, Arguments a) { if (among(kTypefaces, a[0])) p.modes.face.typeface = a[0]; }),
    op('t', 1, [](Printer& p, Arguments a) { if (a[0] <= 3 || (a[0] >= '0' && a[0] <= '3')) p.modes.table = a[0] & 3U; }),
    op('R', 1, [](Printer& p, Arguments a) { if (among(kNationalSets, a[0])) p.modes.face.national = a[0]; }),
    op('r', 1, [](Printer& p, Arguments a) { if (a[0] <= 6) p.modes.face.colour = static_cast<Colour>(a[0]); }),
    op('%', 1, [](Printer& p, Arguments a) { p.modes.user_defined = on(a); }),
    op(':', 3, [](Printer& p, Arguments) { p.clear_defined_characters(); }),
    sized('&', Length::defined_characters, 0, define_characters),
    op('0', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kUnitsPerInch / 8; }),
    op('1', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kUnitsPerInch * 7 / 72; }),
    op('2', 0, [](Printer& p, Arguments) { p.modes.line_spacing = kDefaultLineSpacing; }),
    op('3', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * nine_pin_or(p, 10, 12); }),
    op('A', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * nine_pin_or(p, 30, 36); }),
    op('+', 1, [](Printer& p, Arguments a) { p.modes.line_spacing = a[0] * (kUnitsPerInch / 360); }),
    op('J', 1, [](Printer& p, Arguments a) { p.feed_paper(a[0] * nine_pin_or(p, 10, 12)); }),
    op('j', 1, [](Printer& p, Arguments a) { p.reverse_feed(a[0] * nine_pin_or(p, 10, 12)); }),
    op('$', 2, [](Printer& p, Arguments a) {
      p.move_to(p.modes.position_unit.value_or(Unit{kUnitsPerInch / 60, 1}).of(word(a[0], a[1])));
    }),
    op('\\', 2, [](Printer& p, Arguments a) {
      p.move_by(p.modes.position_unit.value_or(Unit{draft_or_letter_dot(p), 1}).of(signed_word(a[0], a[1])));
    }),
    op('S', 1, [](Printer& p, Arguments a) {
      p.modes.script = on(a) ? Script::subscript : Script::superscript;
    }),
    op('T', 0, [](Printer& p, Arguments) { p.modes.script = Script::normal; }),
    op('l', 1, [](Printer& p, Arguments a) { p.set_left_margin(a[0]); }),
    op('Q', 1, [](Printer& p, Arguments a) { p.set_right_margin(a[0]); }),
    op('N', 1, [](Printer& p, Arguments a) { p.set_bottom_margin(a[0]); }),
    op('O', 0, [](Printer& p, Arguments) { p.cancel_bottom_margin(); }),
    op('/', 1, [](Printer& p, Arguments a) { if (a[0] <= 7) p.modes.tab_channel = a[0]; }),
    op('e', 2, fixed_tabs),
    op('f', 2, skip_space),
    sized('D', Length::tab_stops, 32, [](Printer& p, Arguments a) { p.set_tabs(tab_stops(a, 32)); }),
    sized('B', Length::tab_stops, 16, [](Printer& p, Arguments a) { p.set_vertical_tabs(0, tab_stops(a, 16)); }),
    sized('b', Length::channel_tab_stops, 16, [](Printer& p, Arguments a) { p.set_vertical_tabs(a[0], tab_stops(a.subspan(1), 16)); }),
    sized('C', Length::page_length, 0, page_length),
    sized('*', Length::image_select, 0, [](Printer& p, Arguments a) { print_image(p, a[0], a.subspan(3)); }),
    sized('K', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'K'), a.subspan(2)); }),
    sized('L', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'L'), a.subspan(2)); }),
    sized('Y', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'Y'), a.subspan(2)); }),
    sized('Z', Length::image, 0, [](Printer& p, Arguments a) { print_image(p, density_of(p.modes, 'Z'), a.subspan(2)); }),
    sized('^', Length::nine_dot_image, 0, print_nine_dot_image),
    op('?', 2, reassign_image),
    sized('.', Length::raster, 0, print_raster),
    sized('i', Length::ink_raster, 0, print_ink_raster),
    sized('(', Length::block, 0, nullptr),  // each by its letter, in kBlockCommands
    // Known commands that change nothing on paper.
    ignore('#', 0), ignore('=', 0), ignore('>', 0), ignore('<', 0), ignore('6', 0), ignore('7', 0),
    ignore('8', 0), ignore('9', 0), ignore('s', 1), ignore('U', 1), ignore('I', 1), ignore('m', 1),
    ignore(25, 1),
    // Known commands the page does not show.
    skip('h', 1),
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

// ESC i: the same, after a header of seven bytes.
bool ink_raster_complete(Arguments a, std::optional<graphics::RunLengthScan>& scan) {
  if (a.size() < 7) return false;
  const graphics::InkRasterHeader header = ink_raster_header(a);
  if (a.size() == 7) {
    if (header.compression == 1) scan.emplace(header.size());
    return header.size() == 0;
  }
  if (header.compression == 1) return scan->complete(a.subspan(7));
  return a.size() == 7 + header.size();
}

const EscCommand* find_command(int code) {
  const std::uint8_t i = kCommandIndex[static_cast<std::size_t>(code)];
  return i == kNotACommand ? nullptr : &kEscCommands[i];
}

// Stops end with NUL, with a stop not above the one before, or at the most there can be.
bool stops_complete(Arguments stops, std::size_t most) {
  const std::size_t n = stops.size();
  return n >= 1 && (stops.back() == 0 || (n >= 2 && stops[n - 1] <= stops[n - 2]) || n == most + 1);
}

// Whether the parameters collected so far are the whole command.
bool complete(const EscCommand& command, Arguments a, const Printer& printer,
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
      return n >= 2 && n == 2U + columns(word(a[0], a[1]), graphics::bytes_per_column(density_of(
                                                               printer.modes, command.code)));
    case Length::image_select:
      return n >= 3 && n == 3U + columns(word(a[1], a[2]), graphics::bytes_per_column(a[0]));
    case Length::nine_dot_image:
      return n >= 3 && n == 3U + 2U * word(a[1], a[2]);
    case Length::raster:
      return raster_complete(a, scan);
    case Length::ink_raster:
      return printer.modes.graphics ? ink_raster_complete(a, scan) : n == 1;
    case Length::block:
      return n >= 3 && n == 3U + word(a[1], a[2]);
    case Length::tab_stops:
      return stops_complete(a, command.count);
    case Length::channel_tab_stops:
      return n >= 1 && stops_complete(a.subspan(1), command.count);
    case Length::defined_characters:
      return n == defined_characters_length(a, printer);
  }
  return true;
}

// An image in a density or a form the printer lacks is skipped whole.
bool printable(const EscCommand& command, Arguments a, const Printer& printer) {
  switch (command.code) {
    case '*':
      return graphics::bit_image_mode(a[0], printer.head()).has_value();
    case '^':
      return graphics::nine_dot_mode(a[0], printer.head()).has_value();
    case '.':
      return raster_header(a).image().has_value();
    case 'i':
      return !printer.modes.graphics ||
             ink_raster_header(a).image(ink_raster_unit(printer.modes)).has_value();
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
  table[10] = [](Printer& p, Arguments) { p.line_feed(); };
  table[11] = [](Printer& p, Arguments) { p.vertical_tab(); };
  table[12] = [](Printer& p, Arguments) { p.form_feed(); };
  table[13] = [](Printer& p, Arguments) { p.carriage_return(); };
  table[14] = [](Printer& p, Arguments) {
    p.modes.enlarged_line = true;
    p.modes.motion_index = 0;
  };
  table[15] = [](Printer& p, Arguments) {
    p.modes.condensed = true;
    p.modes.motion_index = 0;
  };
  table[18] = [](Printer& p, Arguments) {
    p.modes.condensed = false;
    p.modes.motion_index = 0;
  };
  table[20] = [](Printer& p, Arguments) {
    p.modes.enlarged_line = false;
    p.modes.motion_index = 0;
  };
  table[24] = [](Printer& p, Arguments) { p.cancel_line(); };
  return table;
}
constexpr std::array<Action, 32> kControls = control_table();

// The names of the codes below 33, as the command references write them.
constexpr std::array<const char*, 33> kControlNames{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

std::string code_name(int code) {
  if (code < static_cast<int>(kControlNames.size()))
    return kControlNames[static_cast<std::size_t>(code)];
  if (code < 127) return std::string(1, static_cast<char>(code));
  return std::to_string(code);
}

std::string command_name(int code) { return code < 0 ? "ESC" : "ESC " + code_name(code); }

// ESC ( R nL nH NUL "REMOTE1" enters the remote mode; ESC NUL NUL NUL leaves it.
constexpr std::array<std::uint8_t, 8> kRemoteMode{0, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
constexpr std::array<std::uint8_t, 4> kRemoteEnd{kEsc, 0, 0, 0};

}  // namespace

void Interpreter::feed(std::uint8_t byte) {
  ++bytes_read_;
  if (remote_) return feed_remote(byte);
  if (passed_over_) return feed_passed_over(byte);
  if (in_escape_) {
    if (command_ < 0) return start_command(byte);
    arguments_.push_back(byte);
    if (arguments_.size() < needed_ || pass_over_large_image()) return;
    const EscCommand& command = *find_command(command_);
    if (complete(command, arguments_, printer_, run_length_)) return run_command();
    if (command.length == Length::defined_characters) {
      needed_ = defined_characters_length(arguments_, printer_);
    }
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
  needed_ = 0;
  ++commands_read_;
  const EscCommand* command = find_command(code);
  if (!command) {
    ++unknown_commands_;
    note_skipped(command_name(code), 2, true);
    in_escape_ = false;
    command_ = -1;
    return;
  }
  if (complete(*command, arguments_, printer_, run_length_)) run_command();
}

// A block command is known by its letter and the length of its parameters; an image of a
// density the printer lacks is skipped.
void Interpreter::run_command() {
  const EscCommand& command = *find_command(command_);
  const bool block = command.code == '(';
  const Arguments parameters = block ? Arguments(arguments_).subspan(3) : Arguments(arguments_);
  const Action action = block ? block_action(arguments_[0], parameters.size()) : command.action;
  const std::size_t length = 2 + arguments_.size();
  if (block && arguments_[0] == 'R') {
    remote_ = std::ranges::equal(parameters, kRemoteMode);
  } else if (action && printable(command, arguments_, printer_)) {
    action(printer_, parameters);
  } else {
    // Appended, not joined with +, which GCC 12 at -O3 takes for an overlapping copy.
    std::string name = command_name(command.code);
    if (block) name.append(" ").append(code_name(arguments_[0]));
    note_skipped(name, length, false);
  }
  in_escape_ = false;
  command_ = -1;
  arguments_.clear();
}

// The rows of ESC i are as long as its header says (up to 4 GB): beyond what any printer's
// pass holds, the data is passed over without being kept, and the command named as skipped.
bool Interpreter::pass_over_large_image() {
  constexpr std::size_t kMostImageBytes = 16U << 20U;
  if (command_ != 'i' || arguments_.size() != 7 || !printer_.modes.graphics) return false;
  const graphics::InkRasterHeader header = ink_raster_header(arguments_);
  if (header.size() <= kMostImageBytes) return false;
  passed_over_.emplace(PassedOver{header.size(), 0, std::nullopt});
  if (header.compression == 1) passed_over_->runs.emplace(header.size());
  return true;
}

void Interpreter::feed_passed_over(std::uint8_t byte) {
  PassedOver& data = *passed_over_;
  ++data.read;
  const bool whole = data.runs ? data.runs->complete(data.read, byte) : data.read == data.left;
  if (!whole) return;
  note_skipped("ESC i", 9 + data.read, false);
  passed_over_.reset();
  in_escape_ = false;
  command_ = -1;
  arguments_.clear();
}

void Interpreter::feed_remote(std::uint8_t byte) {
  if (remote_left_ > 0) {
    --remote_left_;
    return;
  }
  remote_header_.push_back(byte);
  if (remote_header_.size() < kRemoteEnd.size()) return;
  if (std::ranges::equal(remote_header_, kRemoteEnd)) {
    remote_ = false;
  } else {
    remote_left_ = static_cast<std::size_t>(word(remote_header_[2], remote_header_[3]));
  }
  remote_header_.clear();
}

void Interpreter::note_skipped(const std::string& name, std::size_t bytes, bool unknown) {
  if (unknown) unreadable_bytes_ += bytes;
  const auto known = std::find_if(skipped_.begin(), skipped_.end(),
                                  [&](const auto& entry) { return entry.first == name; });
  if (known != skipped_.end()) {
    ++known->second;
  } else {
    skipped_.emplace_back(name, 1);
  }
}

int Interpreter::skipped_commands() const {
  int count = 0;
  for (const auto& entry : skipped_) count += entry.second;
  return count;
}

std::string Interpreter::skipped_summary() const {
  std::string summary;
  for (const auto& [name, count] : skipped_) {
    if (!summary.empty()) summary += ", ";
    summary += name + " x" + std::to_string(count);
  }
  return summary;
}

int Interpreter::pages_started() const {
  return printer_.pages_out() + (printer_.page_started() ? 1 : 0);
}

void Interpreter::finish() {
  if (passed_over_) unreadable_bytes_ += passed_over_->read;
  passed_over_.reset();
  if (in_escape_) truncated_ = command_name(command_);
  if (in_escape_) unreadable_bytes_ += 1 + (command_ >= 0 ? 1 + arguments_.size() : 0);
  in_escape_ = false;
  command_ = -1;
  arguments_.clear();
  printer_.finish();
}

}  // namespace quorvadel::page

#include "console/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include "console/cp437.h"
#include "support/vt_screen.h"

namespace quorvadel::console {
namespace {

using test::VtColor;
using test::VtScreen;
using Kind = VtColor::Kind;

constexpr TerminalSize kClassic{24, 80};

// The colours each encoding is meant to give the sixteen PC colours.
VtColor expected_foreground(ColorEncoding encoding, int pc_color) {
  static constexpr std::array<std::uint32_t, 16> kVga{
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  static constexpr std::array<std::uint32_t, 16> kCube{16,  19, 34, 37, 124, 127, 130, 248,
                                                       240, 63, 83, 87, 203, 207, 227, 231};
  // ANSI numbers (30 + n): the PC counts blue, green, cyan, red; ANSI red, green, yellow, blue.
  static constexpr std::array<std::uint32_t, 16> kAnsi{0, 4,  2,  6,  1, 5,  3,  7,
                                                       8, 12, 10, 14, 9, 13, 11, 15};
  const auto i = static_cast<std::size_t>(pc_color);
  switch (encoding) {
    case ColorEncoding::truecolor:
      return {Kind::rgb, kVga[i]};
    case ColorEncoding::palette256:
      return {Kind::indexed, kCube[i]};
    case ColorEncoding::sixteen:
      return {Kind::ansi, kAnsi[i]};
    case ColorEncoding::none:
      break;
  }
  return {};
}

VtColor expected_background(ColorEncoding encoding) {
  switch (encoding) {
    case ColorEncoding::truecolor:
      return {Kind::rgb, 0};
    case ColorEncoding::palette256:
      return {Kind::indexed, 16};
    case ColorEncoding::sixteen:
      return {Kind::ansi, 0};
    case ColorEncoding::none:
      break;
  }
  return {};
}

bool blank(std::uint8_t glyph) { return glyph == ' ' || glyph == 0; }

std::string shown_glyph(TerminalCaps caps, std::uint8_t glyph) {
  if (blank(glyph)) return " ";
  return caps.utf8 ? std::string(cp437_utf8(glyph)) : std::string(1, cp437_ascii(glyph));
}

// A terminal as the program sets it up (autowrap off) with a painter in front of it, the
// terminal's cursor shape known (so the painter sets the model's).
struct Terminal {
  explicit Terminal(TerminalCaps caps, TerminalSize size = kClassic)
      : caps(caps), size(size), painter(caps), vt(size.rows, size.columns) {
    vt.back_color_erase = caps.back_color_erase;
    vt.feed("\x1b[?7l");
    painter.allow_cursor_shape();
  }

  std::string paint(const Screen& screen) {
    std::string bytes = painter.frame(screen, size);
    vt.feed(bytes);
    return bytes;
  }
  void resize(TerminalSize to) {
    size = to;
    vt.resize(to.rows, to.columns);
  }

  TerminalCaps caps;
  TerminalSize size;
  Painter painter;
  VtScreen vt;
};

// Where the terminal differs from the model, empty when it shows it. Cells outside the 25x80
// screen and row 25 of a 24-row terminal are expected blank, on black like the rest.
std::string differences(const Terminal& t, const Screen& screen) {
  std::ostringstream out;
  for (const auto& u : t.vt.unknown) out << "unknown: " << u << "\n";
  if (!t.caps.back_color_erase && t.vt.erases > 0) out << "erased without bce\n";
  const ColorEncoding encoding = t.caps.colors;
  for (int row = 1; row <= t.vt.rows(); ++row) {
    for (int column = 1; column <= t.vt.columns(); ++column) {
      const bool on_screen = row <= kScreenRows && column <= kScreenColumns;
      const Cell cell = on_screen ? screen.at(row, column) : Cell{};
      const test::VtCell& shown = t.vt.at(row, column);
      std::string problem;
      if (shown.text() != shown_glyph(t.caps, cell.glyph)) problem = "text '" + shown.text() + "'";
      if (!blank(cell.glyph) &&
          shown.foreground != expected_foreground(encoding, cell.attribute & 15)) {
        problem += " foreground";
      }
      if (!blank(cell.glyph) && shown.blink != ((cell.attribute & kBlinkBit) != 0)) {
        problem += " blink";
      }
      if (shown.background != expected_background(encoding)) problem += " background";
      if (!problem.empty()) out << "cell " << row << "," << column << ":" << problem << "\n";
    }
  }
  if (t.vt.cursor_visible != screen.cursor_visible) out << "cursor visibility\n";
  if (screen.cursor_visible &&
      (t.vt.cursor_row != screen.cursor_row || t.vt.cursor_column != screen.cursor_column)) {
    out << "cursor at " << t.vt.cursor_row << "," << t.vt.cursor_column << "\n";
  }
  if (screen.cursor_visible && screen.underline_cursor && t.vt.cursor_shape != 3) {
    out << "cursor shape " << t.vt.cursor_shape << "\n";
  }
  return out.str();
}

void write(Screen& screen, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    screen.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
  ++screen.revision;
}

// Something like the main menu: a framed banner in four colours, ten entries, a prompt.
Screen menu_screen() {
  Screen screen;
  const std::string border(29, '\xCD');
  write(screen, 1, 26, "\xC9" + border + "\xBB", 1);
  write(screen, 2, 26, "\xBA", 1);
  write(screen, 2, 27, "  Quorvadel Printer Control", 6);
  write(screen, 2, 54, "  \xBA", 1);
  write(screen, 3, 26, "\xBA", 1);
  write(screen, 3, 27, "        by Brindlecot    ", 2);
  write(screen, 3, 52, "    \xBA", 1);
  write(screen, 4, 26, "\xBA", 1);
  write(screen, 4, 27, "         version 2.0     ", 3);
  write(screen, 4, 52, "    \xBA", 1);
  write(screen, 5, 26, "\xC8" + border + "\xBC", 1);
  for (int row = 8; row <= 17; ++row) write(screen, row, 27, "(A)  Some Writing Menu", 14);
  write(screen, 21, 25, "Press the number of menu wanted: ", 1);
  screen.cursor_row = 21;
  screen.cursor_column = 58;
  screen.cursor_visible = true;
  screen.underline_cursor = true;
  return screen;
}

struct CapsCase {
  const char* name;
  TerminalCaps caps;
};

const CapsCase kCapsCases[] = {
    {"truecolor", {ColorEncoding::truecolor, true}},
    {"palette256", {ColorEncoding::palette256, true}},
    {"sixteen", {ColorEncoding::sixteen, true}},
    {"none", {ColorEncoding::none, true}},
    {"sixteen_ascii", {ColorEncoding::sixteen, false}},
    {"none_ascii", {ColorEncoding::none, false}},
    {"palette256_no_bce", {ColorEncoding::palette256, true, false}},
    {"sixteen_ascii_no_bce", {ColorEncoding::sixteen, false, false}},
};

void PrintTo(const CapsCase& c, std::ostream* out) { *out << c.name; }

class PainterCapsTest : public ::testing::TestWithParam<CapsCase> {};

INSTANTIATE_TEST_SUITE_P(Encodings, PainterCapsTest, ::testing::ValuesIn(kCapsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PainterCapsTest, FirstFrameShowsEveryGlyphInEveryColourOnALitteredTerminal) {
  Screen screen;
  for (int byte = 0; byte < 256; ++byte) {
    const auto attribute = static_cast<std::uint8_t>((byte % 16) | (byte % 3 == 0 ? kBlinkBit : 0));
    screen.at(byte / 16 + 1, byte % 16 * 5 + 1) = Cell{static_cast<std::uint8_t>(byte), attribute};
  }
  screen.at(24, 80) = Cell{'Z', 15};
  ++screen.revision;

  Terminal terminal(GetParam().caps, {30, 100});
  terminal.vt.feed("\x1b[31;44mleft over\x1b[28;90Hmore\x1b[5m");
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

// The painter's moves and colour changes are checked by replaying many random frames.
TEST_P(PainterCapsTest, LaterFramesFollowEveryChange) {
  constexpr std::uint8_t kGlyphs[] = {' ', 0, 'A', 'z', 0xCD, 0xBA, 1, 0xFF, 0xB0, '.'};
  std::mt19937 random(437);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  Screen screen = menu_screen();
  Terminal terminal(GetParam().caps, {25, 80});
  terminal.paint(screen);
  for (int frame = 0; frame < 300; ++frame) {
    const int changes = 1 + pick(frame % 10 == 0 ? 400 : 12);
    for (int i = 0; i < changes; ++i) {
      // Runs of neighbours on one row make short gaps, the case with the most ways to move.
      const int row = 1 + pick(kScreenRows), column = 1 + pick(kScreenColumns);
      const int run = std::min(1 + pick(4), kScreenColumns - column + 1);
      for (int c = column; c < column + run; ++c) {
        screen.at(row, c) =
            Cell{kGlyphs[pick(std::size(kGlyphs))], static_cast<std::uint8_t>(pick(256))};
      }
    }
    screen.cursor_row = 1 + pick(kOutputRows);
    screen.cursor_column = 1 + pick(kScreenColumns);
    screen.cursor_visible = pick(4) != 0;
    ++screen.revision;
    terminal.paint(screen);
    const std::string problems = differences(terminal, screen);
    ASSERT_EQ(problems, "") << "frame " << frame;
  }
}

TEST(PainterTest, FramesWithNothingToShowSendNothing) {
  Screen screen = menu_screen();
  screen.at(12, 5) = Cell{' ', 14};
  Terminal terminal({ColorEncoding::truecolor, true});
  EXPECT_NE(terminal.paint(screen), "");
  EXPECT_EQ(terminal.paint(screen), "");

  ++screen.revision;
  EXPECT_EQ(terminal.paint(screen), "");

  // Blank cells look alike whatever their colour or blink.
  screen.at(12, 5) = Cell{0, kBlinkBit | 3};
  screen.at(23, 1) = Cell{' ', 12};
  ++screen.revision;
  EXPECT_EQ(terminal.paint(screen), "");
}

TEST(PainterTest, SmallChangesSendFewBytes) {
  Screen screen = menu_screen();
  screen.cursor_visible = false;
  Terminal terminal({ColorEncoding::sixteen, true});
  terminal.paint(screen);

  screen.at(12, 28) = Cell{'Z', 14};  // a letter of an entry, in another colour than the last
  ++screen.revision;
  EXPECT_LT(terminal.paint(screen).size(), 20u);

  screen.at(12, 29) = Cell{'Y', 14};
  screen.at(12, 33) = Cell{'X', 14};  // a short gap on the same row
  ++screen.revision;
  EXPECT_LT(terminal.paint(screen).size(), 20u);

  screen.cursor_visible = true;
  ++screen.revision;
  EXPECT_LT(terminal.paint(screen).size(), 20u);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, AShorterRowIsErasedRatherThanOverwrittenWithSpaces) {
  Screen screen = menu_screen();
  screen.cursor_visible = false;
  Terminal terminal({ColorEncoding::sixteen, true});
  terminal.paint(screen);

  write(screen, 21, 1, std::string(80, ' '), 7);   // the prompt row goes blank
  write(screen, 8, 37, std::string(20, ' '), 14);  // an entry keeps only its first ten cells
  ++screen.revision;
  EXPECT_LT(terminal.paint(screen).size(), 24u);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, TheLastColumnNeitherScrollsNorMisplacesTheCursor) {
  Screen screen = menu_screen();
  write(screen, 24, 71, "0123456789", 7);
  screen.cursor_row = 24;
  screen.cursor_column = 75;
  Terminal terminal({ColorEncoding::sixteen, true});
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");

  write(screen, 24, 80, "!", 7);
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, CursorShapeAndVisibilityFollowTheModel) {
  Screen screen;
  screen.cursor_visible = true;
  screen.underline_cursor = true;
  screen.cursor_row = 6;
  screen.cursor_column = 9;
  ++screen.revision;
  Terminal terminal({ColorEncoding::sixteen, true});
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");

  screen.cursor_visible = false;
  ++screen.revision;
  terminal.paint(screen);
  EXPECT_FALSE(terminal.vt.cursor_visible);

  // A terminal handed back by a suspend has the user's shape again.
  terminal.vt.feed("\x1b[0 q\x1b[?25h");
  screen.cursor_visible = true;
  ++screen.revision;
  terminal.painter.invalidate();
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

// Until the terminal has reported its own shape, which the way out can put back, the shape is
// never touched; once it has, the next frame sets the model's though nothing else changed.
TEST(PainterTest, TheCursorShapeIsSetOnlyOnceTheTerminalsOwnIsKnown) {
  Screen screen = menu_screen();
  Painter painter({ColorEncoding::sixteen, true});
  const std::string first = painter.frame(screen, kClassic);
  EXPECT_EQ(first.find(" q"), std::string::npos);
  ++screen.revision;
  EXPECT_EQ(painter.frame(screen, kClassic), "");

  painter.allow_cursor_shape();
  EXPECT_EQ(painter.frame(screen, kClassic), "\x1b[3 q");
  EXPECT_EQ(painter.frame(screen, kClassic), "");
}

// A frame that paints hides the cursor first and shows it where it belongs last; a frame that
// only moves it, or paints nothing, does not. Synchronized output wraps the frames that paint
// once the terminal has said that it knows it, and only then.
TEST(PainterTest, FramesThatPaintHideTheCursorAndAreSynchronizedWhereTheTerminalCan) {
  constexpr std::string_view kHide = "\x1b[?25l";
  constexpr std::string_view kShow = "\x1b[?25h";
  constexpr std::string_view kBegin = "\x1b[?2026h";
  constexpr std::string_view kEnd = "\x1b[?2026l";
  Screen screen = menu_screen();
  Terminal terminal({ColorEncoding::palette256, true});
  std::string bytes = terminal.paint(screen);
  EXPECT_TRUE(bytes.starts_with(kHide)) << testing::PrintToString(bytes);
  EXPECT_TRUE(bytes.ends_with(kShow)) << testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find("2026"), std::string::npos);

  write(screen, 8, 27, "(Z)", 12);
  bytes = terminal.paint(screen);
  EXPECT_TRUE(bytes.starts_with(kHide) && bytes.ends_with(kShow)) << testing::PrintToString(bytes);

  screen.cursor_column = 10;
  ++screen.revision;
  bytes = terminal.paint(screen);
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(kHide), std::string::npos) << testing::PrintToString(bytes);

  terminal.painter.use_synchronized_output();
  screen.pending_bells = 1;
  ++screen.revision;
  EXPECT_EQ(terminal.paint(screen), "\a");
  write(screen, 9, 27, "(Y)", 12);
  bytes = terminal.paint(screen);
  EXPECT_TRUE(bytes.starts_with(std::string(kBegin) + std::string(kHide)))
      << testing::PrintToString(bytes);
  EXPECT_TRUE(bytes.ends_with(std::string(kShow) + std::string(kEnd)))
      << testing::PrintToString(bytes);

  screen.cursor_visible = false;
  write(screen, 10, 27, "(W)", 12);
  bytes = terminal.paint(screen);
  EXPECT_TRUE(bytes.starts_with(std::string(kBegin) + std::string(kHide)))
      << testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find(kShow), std::string::npos);
  write(screen, 11, 27, "(V)", 12);
  bytes = terminal.paint(screen);
  EXPECT_EQ(bytes.find(kHide), std::string::npos) << "hidden already";
  EXPECT_FALSE(terminal.vt.synchronized_output);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, EachBeepRingsOnce) {
  Screen screen;
  Terminal terminal({ColorEncoding::sixteen, true});
  screen.pending_bells = 2;
  ++screen.revision;
  terminal.paint(screen);
  EXPECT_EQ(terminal.vt.bells, 2);

  screen.at(1, 1) = Cell{'a', 7};
  ++screen.revision;
  terminal.paint(screen);
  EXPECT_EQ(terminal.vt.bells, 2);

  terminal.resize({10, 40});
  screen.pending_bells = 3;
  ++screen.revision;
  terminal.paint(screen);
  EXPECT_EQ(terminal.vt.bells, 3);
}

TEST(PainterTest, InvalidateRepaintsAScribbledTerminal) {
  const Screen screen = menu_screen();
  Terminal terminal({ColorEncoding::palette256, true});
  terminal.paint(screen);
  terminal.vt.feed("\x1b[0;33mscribble\x1b[10;30Hmore\x1b[?25l");
  terminal.painter.invalidate();
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, RowTwentyFiveIsPaintedOnlyWhereTheTerminalHasIt) {
  Screen screen = menu_screen();
  write(screen, 25, 1, "bottom row", 7);
  write(screen, 25, 71, "last cells", 7);

  Terminal short_terminal({ColorEncoding::sixteen, true}, {24, 80});
  short_terminal.paint(screen);
  EXPECT_EQ(differences(short_terminal, screen), "");  // includes: nothing addressed past row 24

  Terminal tall_terminal({ColorEncoding::sixteen, true}, {25, 80});
  tall_terminal.paint(screen);
  EXPECT_EQ(differences(tall_terminal, screen), "");
  EXPECT_EQ(tall_terminal.vt.row_text(25), "bottom row" + std::string(60, ' ') + "last cells");
}

TEST(PainterTest, ResizingRepaints) {
  const Screen screen = menu_screen();
  Terminal terminal({ColorEncoding::truecolor, true}, {24, 80});
  terminal.paint(screen);
  for (const TerminalSize size : {TerminalSize{30, 120}, TerminalSize{25, 80}, kClassic}) {
    terminal.resize(size);
    terminal.vt.feed("\x1b[2;2Hshifted");  // what a terminal may do to its contents
    terminal.paint(screen);
    EXPECT_EQ(differences(terminal, screen), "") << size.rows << "x" << size.columns;
  }
}

// The bottom line stands on the terminal's last row over whatever the model has there, the
// rest of the screen as the model says, and the model's changes go on being painted beneath
// it; once it is taken down the terminal shows the model again, the covered row included.
TEST(PainterTest, TheBottomLineStandsOverTheLastRowUntilItIsTakenDown) {
  for (const TerminalSize size : {kClassic, TerminalSize{25, 80}, TerminalSize{30, 100}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Screen screen = menu_screen();
    write(screen, 24, 1, "row twenty-four", 2);
    Terminal terminal({ColorEncoding::palette256, true}, size);
    terminal.paint(screen);

    terminal.painter.set_bottom_line("Waiting for the printer /tmp/x.fifo to take a byte...");
    terminal.paint(screen);
    write(screen, 24, 20, "changed", 4);
    write(screen, 3, 5, "changed", 4);
    terminal.paint(screen);
    EXPECT_EQ(terminal.vt.row_text(size.rows),
              "Waiting for the printer /tmp/x.fifo to take a byte...");
    EXPECT_EQ(terminal.vt.row_text(3).substr(4, 7), "changed");

    terminal.painter.set_bottom_line({});
    terminal.paint(screen);
    EXPECT_EQ(differences(terminal, screen), "");
  }
}

TEST(PainterTest, TheBottomLineShowsNoControlByteAndFitsTheRow) {
  const struct {
    TerminalCaps caps;
    std::string text;
    std::string shown;
  } cases[] = {
      {{ColorEncoding::sixteen, true}, "a\x1b[2Jb\x7f", "a?[2Jb?"},
      {{ColorEncoding::sixteen, true}, "caf\xc3\xa9", "caf\xc3\xa9"},
      {{ColorEncoding::sixteen, false}, "caf\xc3\xa9", "caf?"},
      {{ColorEncoding::none, true}, std::string(90, 'x'), std::string(80, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const Screen screen = menu_screen();
    Terminal terminal(c.caps);
    terminal.painter.set_bottom_line(c.text);
    terminal.paint(screen);
    EXPECT_EQ(terminal.vt.row_text(kClassic.rows), c.shown);
    EXPECT_EQ(terminal.vt.unknown, std::vector<std::string>{});
  }
}

struct SmallCase {
  TerminalSize size;
  std::string notice;
};

TEST(PainterTest, TooSmallATerminalShowsANoticeUntilItGrows) {
  const SmallCase cases[] = {
      {{20, 70}, "Quorvadel needs 80x24; this terminal is 70x20."},
      {{24, 79}, "Quorvadel needs 80x24; this terminal is 79x24."},
      {{23, 200}, "Quorvadel needs 80x24; this terminal is 200x23."},
      {{3, 30}, "Quorvadel needs 80x24; this te"},
  };
  Screen screen = menu_screen();
  Terminal terminal({ColorEncoding::sixteen, true});
  terminal.paint(screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    terminal.resize(c.size);
    terminal.paint(screen);
    EXPECT_EQ(terminal.vt.row_text(1), c.notice);
    for (int row = 2; row <= c.size.rows; ++row) EXPECT_EQ(terminal.vt.row_text(row), "");
    EXPECT_FALSE(terminal.vt.cursor_visible);
    EXPECT_EQ(terminal.vt.unknown, std::vector<std::string>{});

    write(screen, 10, 10, "changed", 3);  // keys still work; the model goes on changing
    EXPECT_EQ(terminal.paint(screen), "");
  }
  terminal.resize(kClassic);
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

// Where erasing paints the terminal's own background (a white one here), nothing is erased:
// through the bottom line, the notice of a small terminal and back, every cell is black.
TEST(PainterTest, WithoutBackColorEraseEveryBlankIsWrittenAsABlackSpace) {
  const TerminalCaps caps{ColorEncoding::palette256, true, false};
  Screen screen = menu_screen();
  Terminal terminal(caps, {30, 100});
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");

  terminal.painter.set_bottom_line("Waiting for the printer /tmp/x.fifo to take a byte...");
  write(screen, 8, 27, "(A)  Short", 14);
  terminal.paint(screen);
  terminal.painter.set_bottom_line({});
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");

  terminal.resize({20, 70});
  terminal.paint(screen);
  EXPECT_EQ(terminal.vt.row_text(1), "Quorvadel needs 80x24; this terminal is 70x20.");
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 70; ++column) {
      ASSERT_EQ(terminal.vt.at(row, column).background, expected_background(caps.colors))
          << row << "," << column;
    }
  }
  EXPECT_EQ(terminal.vt.erases, 0);

  terminal.resize(kClassic);
  terminal.vt.feed("\x1b[0m\x1b[2;2Hshifted");
  terminal.painter.invalidate();
  terminal.paint(screen);
  EXPECT_EQ(differences(terminal, screen), "");
}

TEST(PainterTest, ColourEncodingComesFromTheEnvironment) {
  const struct {
    const char* colorterm;
    const char* term;
    const char* no_color;
    ColorEncoding encoding;
  } cases[] = {
      {nullptr, nullptr, nullptr, ColorEncoding::sixteen},
      {nullptr, "xterm", nullptr, ColorEncoding::sixteen},
      {"truecolor", "xterm", nullptr, ColorEncoding::truecolor},
      {"24bit", nullptr, nullptr, ColorEncoding::truecolor},
      {"yes", "xterm-256color", nullptr, ColorEncoding::palette256},
      {nullptr, "tmux-256color", "", ColorEncoding::palette256},
      {"truecolor", "xterm-256color", "1", ColorEncoding::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_encoding_from(c.colorterm, c.term, c.no_color), c.encoding)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-") << " "
        << (c.no_color ? c.no_color : "-");
  }
}

}  // namespace
}  // namespace quorvadel::console

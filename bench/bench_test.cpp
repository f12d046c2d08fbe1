// Checks of the two models the figures rest on: the VT model must follow what curses programs
// send, and the least-bytes count must find the cheap moves, or every ratio is off.

#include <gtest/gtest.h>

#include "least_bytes.h"
#include "support/vt_screen.h"

namespace quorvadel::bench {
namespace {

constexpr std::string_view kBlue = "\x1b[0;38;5;19;48;5;16m";

struct VtCase {
  const char* name;
  std::string_view bytes;
  int row;
  std::string text;
};

TEST(VtScreen, FollowsWhatCursesSends) {
  const VtCase cases[] = {
      {"DEC line drawing, then ASCII again", "\x1b(0lqk\x1b(Bx", 1, "┌─┐x"},
      {"UTF-8 glyphs", "\xe2\x95\x94\xe2\x95\x90", 1, "╔═"},
      {"erase to the end of the line", "abcdef\r\x1b[3C\x1b[K", 1, "abc"},
      {"erase characters", "abcdef\r\x1b[2X", 1, "  cdef"},
      {"repeat the last glyph", "a\x1b[3b", 1, "aaaa"},
      {"line feed scrolls only the region", "1\r\n2\r\n3\x1b[2;3r\x1b[3;1H\n", 2, "3"},
      {"rows outside the region stay", "1\r\n2\r\n3\x1b[2;3r\x1b[3;1H\n", 1, "1"},
      {"no autowrap: the last column is written again", "\x1b[?7l\x1b[1;79Habc", 1,
       std::string(78, ' ') + "ac"},
      {"erase the screen", "abc\x1b[2J", 1, ""},
      {"private and intermediate sequences are skipped", "\x1b[?1049h\x1b[3 q\x1b]0;t\x07ok", 1,
       "ok"},
  };
  for (const VtCase& c : cases) {
    test::VtScreen vt(25, 80);
    vt.feed(c.bytes);
    EXPECT_EQ(vt.row_text(c.row), c.text) << c.name;
  }
}

TEST(VtScreen, KeepsColoursAsTheyWereSpelled) {
  test::VtScreen vt(25, 80);
  vt.feed(std::string(kBlue) + "A\x1b[38;2;1;2;3mB\x1b[94mC");
  EXPECT_EQ(sgr_parameter(vt.at(1, 1).foreground, true), "38;5;19");
  EXPECT_EQ(sgr_parameter(vt.at(1, 1).background, false), "48;5;16");
  EXPECT_EQ(sgr_parameter(vt.at(1, 2).foreground, true), "38;2;1;2;3");
  EXPECT_EQ(sgr_parameter(vt.at(1, 3).foreground, true), "94");
}

struct LeastCase {
  const char* name;
  std::string_view shown;   // fed onto a blank screen; empty: paint onto a blank screen
  std::string_view wanted;  // fed after `shown`
  std::size_t least;
};

TEST(LeastBytes, FindsTheCheapestWay) {
  const LeastCase cases[] = {
      // ESC[;26H, ESC[38;5;19;48;5;16m, AB
      {"onto a blank screen", "", "\x1b[1;26HAB", 6 + 18 + 2},
      {"nothing changed", "\x1b[1;26HAB", "", 0},
      // two backspaces, two spaces (the cursor ends where it was left)
      {"two cells blanked", "\x1b[1;26HAB", "\x1b[1;26H  ", 2 + 2},
      // the cursor is on the first of them: ESC[K
      {"a run blanked to the end of the line", "\x1b[5;10H0123456789\x1b[5;10H",
       "\x1b[5;10H          \x1b[5;10H", 3},
      // LF, X, then ESC[A and a backspace back to where the cursor was
      {"one row down and back", "\x1b[5;10H0\x1b[5;10H", "\x1b[6;10HX\x1b[5;10H", 1 + 1 + 3 + 1},
      // CR LF, then Y
      {"the start of the next row", "\x1b[3;40H", "\x1b[4;1HY", 2 + 1},
      // ESC[38;5;227m and the glyph
      {"a change of colour", "\x1b[2;2H", "\x1b[38;5;227mZ", 11 + 1},
      // two spaces written again are cheaper than ESC[2C
      {"a short gap", "\x1b[1;1H", "A  B", 1 + 2 + 1},
  };
  for (const LeastCase& c : cases) {
    test::VtScreen shown(25, 80);
    shown.feed(kBlue);
    shown.feed(c.shown);
    test::VtScreen wanted = shown;
    wanted.feed(c.wanted);
    const bool onto_blank = c.shown.empty();
    const FrameStart start{shown, !onto_blank,
                           onto_blank ? std::nullopt : std::optional(shown.pen())};
    EXPECT_EQ(least_bytes(start, wanted), c.least) << c.name;
  }
}

// A frame that changes cells pays for hiding and showing the cursor, and for synchronizing
// where the terminal does; one that only moves the cursor pays for neither.
TEST(LeastBytes, CountsTheFrameRules) {
  test::VtScreen shown(25, 80);
  shown.feed(kBlue);
  shown.feed("\x1b[1;1HAB");
  test::VtScreen wanted = shown;
  wanted.feed("\x1b[1;1HXY");
  FrameStart start{shown, true, shown.pen(), true, false};
  EXPECT_EQ(least_bytes(start, wanted), 1 + 2 + 6 + 6);  // CR, XY, hide and show
  start.synchronized = true;
  EXPECT_EQ(least_bytes(start, wanted), 1 + 2 + 6 + 6 + 16);
  test::VtScreen moved = shown;
  moved.feed("\r");
  EXPECT_EQ(least_bytes(start, moved), 1U);
}

}  // namespace
}  // namespace quorvadel::bench

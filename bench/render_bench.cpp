// The renderer's cost, each figure a run of the program: 50 pages of text and the sample sheet
// drawn to PDF and to PNG at 180 dpi beside cairo alone drawing the same dotted glyphs through
// a user font (bench/cairo_text, the floor), time and peak memory; how long poppler takes over
// each PDF; the memory of 1 MB of one character overprinted; and the peak memory for 10 and
// for 1,000 sheets, which stays flat because each sheet is drawn and dropped as it comes out; and
// the peak memory of jobs whose every character is in a style of its own, single and double
// wide, and of one of the glyphs of the most dots, each unlike the others (to PDF with the time,
// since a PDF's fonts hold only so much and the glyphs past it are drawn in their pages); and
// the time and memory of SVG for a page of condensed text, the sample sheet, the job of styles
// all unlike and 20 sheets of text each in a size of its own.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "child_runs.h"

namespace {

using namespace quorvadel;
using bench::fixed;
using bench::row;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 5;

struct Run {
  double ms = 0;
  double peak_mb = 0;
};

// One run of a program to its end: its wall time and its peak resident memory.
Run run_once(const std::vector<std::string>& command) {
  const auto start = Clock::now();
  const rusage usage = bench::run_to_end(command);
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The median time of several runs, and the largest peak memory among them.
Run measure(const std::vector<std::string>& command) {
  std::vector<double> times;
  double peak = 0;
  for (int i = 0; i < kRepeats; ++i) {
    const Run run = run_once(command);
    times.push_back(run.ms);
    peak = std::max(peak, run.peak_mb);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], peak};
}

// 50 sheets of 60 lines of words, a line each in draft, emphasized, italic, double strike,
// condensed and enlarged, so every sheet uses the same few dozen glyphs of each style.
std::string text_pages(int count) {
  constexpr std::array<std::string_view, 12> kWords{"the",     "quick",  "brown",  "fox",
                                                    "jumps",   "over",   "lazy",   "dog",
                                                    "printer", "ribbon", "column", "sheet"};
  struct Style {
    std::string_view on;
    std::string_view off;
    std::size_t length;
  };
  constexpr std::array<Style, 6> kStyles{
      {{"", "", 78},
       {"\x1b"
        "E",
        "\x1b"
        "F",
        78},
       {"\x1b"
        "4",
        "\x1b"
        "5",
        78},
       {"\x1bG", "\x1bH", 78},
       {"\x0f", "\x12", 130},
       {std::string_view("\x1bW\x01", 3), std::string_view("\x1bW\x00", 3), 38}}};
  std::string bytes;
  std::size_t word = 0;
  for (int sheet = 0; sheet < count; ++sheet) {
    bytes += "\x1b@";
    for (int line = 0; line < 60; ++line) {
      const Style& style = kStyles[static_cast<std::size_t>(line) % kStyles.size()];
      std::string text;
      while (text.size() < style.length) {
        text += kWords[(word++ * 7) % kWords.size()];
        text += ' ';
      }
      text.resize(style.length);
      bytes += std::string(style.on) + text + std::string(style.off) + "\r\n";
    }
    bytes += '\f';
  }
  return bytes;
}

// `count` sheets of a few styled lines each, ending in form feeds.
std::string many_sheets(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes +=
        "\x1b@\x1b"
        "a\x01\x1b-\x01\x1bx\x01Sheet " +
        std::to_string(i) + "\r\n";
    bytes += std::string("\x1b-\x00\x1bx\x00", 6);
    bytes +=
        "\x1b"
        "EEmphasized\r\n\x1bW\x01"
        "Enlarged\r\n\x1bW\x00\x0f"
        "Condensed " +
        std::string(60, 'x') + "\r\n\x0c";
  }
  return bytes;
}

// `count` sheets of 1,600 characters, each in a style of its own: every pitch and type size of
// ESC X, emphasized and double strike, on a few dense letters and blocks, so no glyph repeats and
// each carries many dots; the most glyph drawings a job can make a renderer keep. Double wide,
// each has twice the dots. Each style may print `prints` characters side by side, which makes
// a glyph that a PDF's full fonts draw in its page print again there.
std::string every_style_sheets(int count, bool wide, int prints = 1) {
  constexpr std::array<unsigned char, 16> kDense{0xdb, 0xb2, 0xb1, 0xb0, 0xdc, 0xdf, 0xdd, 0xde,
                                                 'M',  'W',  '#',  '@',  '&',  '%',  'B',  'E'};
  constexpr std::array<unsigned char, 9> kHalfPoints{16, 20, 21, 24, 28, 32, 40, 48, 64};
  std::string bytes = wide ? "\x1b@\x1b!\x38" : "\x1b@\x1b!\x18";
  std::size_t style = 0;
  for (int sheet = 0; sheet < count; ++sheet) {
    for (int i = 0; i < 1600 / prints; ++i, ++style) {
      const unsigned char pitch = static_cast<unsigned char>(5 + style / 144 % 123);
      const unsigned char size = kHalfPoints[style / kDense.size() % kHalfPoints.size()];
      bytes += "\x1bX";
      bytes += {static_cast<char>(pitch), static_cast<char>(size), '\0'};
      bytes += std::string(static_cast<std::size_t>(prints),
                           static_cast<char>(kDense[style % kDense.size()]));
      if (i % (40 / prints) == 40 / prints - 1) bytes += "\r\n";
    }
    bytes += '\f';
  }
  return bytes;
}

// A full page of condensed text, 66 lines of 137 characters, each line the printable ASCII
// letters from a place of its own: the most characters a page of one style holds. `style` goes
// before the text, after the reset.
std::string condensed_page(std::string_view style) {
  std::string bytes = "\x1b@" + std::string(style) + "\x0f";
  for (int line = 0; line < 66; ++line) {
    for (int i = 0; i < 137; ++i) bytes += static_cast<char>(33 + (line * 7 + i) % 94);
    bytes += "\r\n";
  }
  return bytes + '\f';
}

// `count` sheets of 1,600 of the glyphs of the most dots, none like another: the full and the
// dark shaded blocks, double wide, emphasized and double strike, in every pitch and size of
// ESC X, upright and italic, single and double high (20,664 unlike, 12 sheets' worth).
std::string largest_glyph_sheets(int count) {
  constexpr std::array<unsigned char, 3> kBlocks{0xdb, 0xb2, 0xb1};
  constexpr std::array<unsigned char, 14> kHalfPoints{21, 16, 20, 24, 28, 32, 36,
                                                      40, 44, 48, 52, 56, 60, 64};
  constexpr std::size_t kPitches = 123;
  constexpr std::size_t kUpright = kBlocks.size() * kHalfPoints.size() * kPitches;
  std::string bytes = "\x1b@\x1b!\x38";
  std::size_t style = 0;
  for (int sheet = 0; sheet < count; ++sheet) {
    for (int i = 0; i < 1600; ++i, ++style) {
      if (style % kUpright == 0) {
        bytes += style / kUpright % 2 ? "\x1b\x34" : "\x1b\x35";  // ESC 4, ESC 5: italic or not
        bytes += {'\x1b', 'w', static_cast<char>(style / (2 * kUpright) % 2)};
      }
      const auto pitch = static_cast<unsigned char>(5 + style / kBlocks.size() % kPitches);
      const unsigned char size =
          kHalfPoints[style / (kBlocks.size() * kPitches) % kHalfPoints.size()];
      bytes += "\x1bX";
      bytes += {static_cast<char>(pitch), static_cast<char>(size), '\0',
                static_cast<char>(kBlocks[style % kBlocks.size()])};
      if (i % 40 == 39) bytes += "\r\n";
    }
    bytes += '\f';
  }
  return bytes;
}

// `count` sheets of 8 lines of the printable ASCII letters, each sheet in a pitch and type size
// of its own (ESC X), emphasized and double-struck: every sheet's glyphs new, each used often.
std::string sized_text_sheets(int count) {
  constexpr std::array<unsigned char, 9> kHalfPoints{16, 20, 21, 24, 28, 32, 40, 48, 64};
  std::string bytes = "\x1b@\x1b!\x18";
  for (int sheet = 0; sheet < count; ++sheet) {
    bytes += "\x1bX";
    bytes += {static_cast<char>(10 + sheet * 5),
              static_cast<char>(kHalfPoints[static_cast<std::size_t>(sheet) % kHalfPoints.size()]),
              '\0'};
    for (int line = 0; line < 8; ++line) {
      for (int i = 0; i < 94; ++i) bytes += static_cast<char>(33 + (line * 7 + i) % 94);
      bytes += "\r\n";
    }
    bytes += '\f';
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sheet_path;
  std::string renderer;
  std::string cairo_alone;
  std::string work;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--sheet") sheet_path = argv[i + 1];
    if (name == "--renderer") renderer = argv[i + 1];
    if (name == "--cairo-text") cairo_alone = argv[i + 1];
    if (name == "--work") work = argv[i + 1];
  }
  if (sheet_path.empty() || renderer.empty() || cairo_alone.empty() || work.empty()) {
    std::cerr << "usage: render_bench --sheet FILE --renderer BINARY --cairo-text BINARY "
                 "--work DIR\n";
    return 2;
  }
  try {
    const std::string text = work + "/text-50.prn";
    std::ofstream(text, std::ios::binary) << text_pages(50);
    std::printf(
        "\nquorvadel-render beside cairo alone drawing the same dotted glyphs through a "
        "user font\n(bench/cairo_text); times are medians of %d runs, memory the peak\n",
        kRepeats);
    row("measure", "renderer", "cairo alone", "ratio");
    std::printf("%s\n", std::string(79, '-').c_str());
    const auto compare = [&](const std::string& what, const std::string& input,
                             const std::string& output, const std::string& dpi) {
      const Run ours = measure({renderer, "--dpi", dpi, input, "-o", work + "/ours-" + output});
      const Run least = measure({cairo_alone, input, work + "/cairo-" + output, dpi});
      row(what + " (time)", fixed(ours.ms, 1) + " ms", fixed(least.ms, 1) + " ms",
          fixed(ours.ms / least.ms, 2) + "x");
      row(what + " (memory)", fixed(ours.peak_mb, 1) + " MB", fixed(least.peak_mb, 1) + " MB",
          fixed(ours.peak_mb / least.peak_mb, 2) + "x");
    };
    compare("50 pages of text to PDF", text, "text.pdf", "180");
    compare("50 pages of text to PNG, 180 dpi", text, "text.png", "180");
    compare("the sample sheet to PDF", sheet_path, "sheet.pdf", "180");
    compare("the sample sheet to PNG, 180 dpi", sheet_path, "sheet.png", "180");

    // How long poppler takes over each PDF: its first 10 pages at 72 dpi, once (it is slow).
    const auto poppler = [&](const std::string& pdf) {
      return run_once({"/usr/bin/pdftoppm", "-r", "72", "-l", "10", "-png", pdf, work + "/poppler"})
          .ms;
    };
    const double ours = poppler(work + "/ours-text.pdf");
    const double cairo_own = poppler(work + "/cairo-text.pdf");
    row("pdftoppm over 10 of the 50 pages", fixed(ours, 1) + " ms", fixed(cairo_own, 1) + " ms",
        fixed(ours / cairo_own, 2) + "x");

    const std::string overprinted = work + "/overprinted.prn";
    std::string again;
    for (int i = 0; i < 500'000; ++i) again += "A\r";
    std::ofstream(overprinted, std::ios::binary) << again;
    const Run overprint = run_once({renderer, overprinted, "-o", work + "/overprinted.pdf"});
    row("1 MB of 'A' CR to PDF (time, memory)", fixed(overprint.ms, 1) + " ms",
        fixed(overprint.peak_mb, 1) + " MB", "");

    const std::string few = work + "/10-sheets.prn";
    const std::string lots = work + "/1000-sheets.prn";
    std::ofstream(few, std::ios::binary) << many_sheets(10);
    std::ofstream(lots, std::ios::binary) << many_sheets(1000);
    const double few_mb = run_once({renderer, few, "-o", work + "/few.pdf"}).peak_mb;
    const double lots_mb = run_once({renderer, lots, "-o", work + "/lots.pdf"}).peak_mb;
    row("peak memory to PDF, 10 / 1,000 sheets", fixed(few_mb, 1) + " MB",
        fixed(lots_mb, 1) + " MB", fixed(lots_mb / few_mb, 2) + "x");
    std::printf("  (the last row: 10 sheets, then 1,000 sheets, and their ratio; flat is 1x)\n");

    // The most glyphs a job can make the renderer keep: sheets of characters all unlike.
    const std::string styles = work + "/every-style.prn";
    const std::string wide_styles = work + "/every-style-wide.prn";
    const std::string largest = work + "/largest.prn";
    const std::string twice = work + "/every-style-twice.prn";
    std::ofstream(styles, std::ios::binary) << every_style_sheets(20, false);
    std::ofstream(twice, std::ios::binary) << every_style_sheets(40, false, 2);
    std::ofstream(wide_styles, std::ios::binary) << every_style_sheets(20, true);
    std::ofstream(largest, std::ios::binary) << largest_glyph_sheets(12);
    const auto peak = [&](const std::string& dpi, const std::string& output) {
      return run_once({renderer, "--dpi", dpi, styles, "-o", work + "/" + output}).peak_mb;
    };
    const auto to_pdf = [&](const std::string& what, const std::string& input) {
      const Run run = run_once({renderer, input, "-o", work + "/glyphs.pdf"});
      row(what, fixed(run.ms / 1000, 1) + " s", fixed(run.peak_mb, 1) + " MB", "");
    };
    row("peak memory, 20 sheets all in styles unlike", "", "", "");
    to_pdf("  to PDF (time, memory)", styles);
    to_pdf("  double wide, to PDF (time, memory)", wide_styles);
    to_pdf("  40 sheets, each style twice, to PDF", twice);
    row("  to PNG, 180 dpi", fixed(peak("180", "styles.png"), 1) + " MB", "", "");
    row("  to PNG, 360 dpi (in strips; whole, the image is 48 MB)",
        fixed(peak("360", "styles360.png"), 1) + " MB", "", "");
    to_pdf("12 sheets of the largest glyphs unlike, to PDF", largest);

    // SVG, whose drawing cairo holds until the sheet ends: the time and the peak memory.
    const std::string condensed = work + "/condensed.prn";
    const std::string letters = work + "/condensed-nlq.prn";
    std::ofstream(condensed, std::ios::binary) << condensed_page("");
    std::ofstream(letters, std::ios::binary) << condensed_page(
        "\x1bx\x01\x1b"
        "E\x1bG");
    row("to SVG (time, memory)", "", "", "");
    const auto svg = [&](const std::string& what, const Run& run) {
      row("  " + what, fixed(run.ms, 1) + " ms", fixed(run.peak_mb, 1) + " MB", "");
    };
    svg("a page of condensed text", measure({renderer, condensed, "-o", work + "/condensed.svg"}));
    svg("it in NLQ, emphasized, double strike",
        measure({renderer, letters, "-o", work + "/condensed-nlq.svg"}));
    svg("the sample sheet", measure({renderer, sheet_path, "-o", work + "/sheet.svg"}));
    svg("20 sheets all in styles unlike (one run)",
        run_once({renderer, styles, "-o", work + "/styles.svg"}));
    const std::string sized = work + "/sized-text.prn";
    std::ofstream(sized, std::ios::binary) << sized_text_sheets(20);
    svg("20 sheets of text, each in a size of its own",
        measure({renderer, sized, "-o", work + "/sized.svg"}));
  } catch (const std::exception& e) {
    std::cerr << "render_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

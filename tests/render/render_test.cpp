// The renderer run as a program on the sample sheet the real program prints, and on bad input.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "page/page.h"
#include "page/printed_sheet.h"
#include "render/font.h"
#include "render/glyph_font.h"
#include "render/picture_compare.h"
#include "render/sheet_painter.h"
#include "render/typefaces.h"

namespace quorvadel::test {
namespace {

namespace fs = std::filesystem;

const std::array<std::string, 7> kHeadings{"Condensed Printer Fonts",  "Elite Printer Fonts",
                                           "Emphasized Printer Fonts", "Enlarged Printer Fonts",
                                           "Italic Printer Fonts",     "NLQ Printer Fonts",
                                           "Pica Printer Fonts"};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The renderer with `arguments` (already shell words), in `folder`.
Outcome render(const TempFolder& folder, const std::string& arguments,
               const std::string& input_pipe = "") {
  const std::string out =
      folder.path().parent_path() / (folder.path().filename().string() + ".out");
  const std::string err =
      folder.path().parent_path() / (folder.path().filename().string() + ".err");
  const std::string command = "cd " + quoted(folder.path().string()) + " && " + input_pipe +
                              quoted(RENDER_BINARY) + " " + arguments + " >" + quoted(out) + " 2>" +
                              quoted(err);
  Outcome run{run_shell(command), read_bytes(out), read_bytes(err)};
  fs::remove(out);
  fs::remove(err);
  return run;
}

std::vector<std::string> files_in(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How many nodes of the SVG `name` in `folder` the XPath finds.
std::string xpath_count(const TempFolder& folder, const std::string& name,
                        const std::string& xpath) {
  const std::string out = folder.file(name + ".count");
  run_shell("xmllint --xpath " + quoted("count(" + xpath + ")") + " " + quoted(folder.file(name)) +
            " >" + quoted(out));
  std::string count = read_bytes(out);
  fs::remove(out);
  while (!count.empty() && std::isspace(static_cast<unsigned char>(count.back()))) count.pop_back();
  return count;
}

class SheetFolder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bytes_ = new std::string(printed_sample_sheet()); }
  static void TearDownTestSuite() { delete bytes_; }
  void SetUp() override { std::ofstream(folder_.file("sheet.prn"), std::ios::binary) << *bytes_; }

  static std::string* bytes_;
  TempFolder folder_;
};
std::string* SheetFolder::bytes_ = nullptr;

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// The sheet at 100 dpi is letter paper, 850 by 1100 pixels, and its dark pixels stand within
// the 8-inch printable band; the sheet's 110 lines take two sheets.
TEST_F(SheetFolder, PngIsThePaperAtTheDpiWithInkOnlyInThePrintableBand) {
  const Outcome run = render(folder_, "--dpi 100 sheet.prn -o sheet.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(files_in(folder_),
            (std::vector<std::string>{"sheet-1.png", "sheet-2.png", "sheet.prn"}));
  for (const std::string name : {"sheet-1.png", "sheet-2.png"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<cairo_surface_t, SurfaceRelease> png(
        cairo_image_surface_create_from_png(folder_.file(name).c_str()));
    ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(png.get());
    const int height = cairo_image_surface_get_height(png.get());
    EXPECT_EQ(width, 850);
    EXPECT_EQ(height, 1100);
    const unsigned char* data = cairo_image_surface_get_data(png.get());
    const int stride = cairo_image_surface_get_stride(png.get());
    int inked = 0;
    int outside = 0;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = row[x];
        const unsigned green = (pixel >> 8U) & 0xFFU;
        if (green >= 128) continue;
        ++inked;
        // The band runs from a quarter inch to 8.25 inches; a dot may reach a pixel past it.
        if (x < 25 - 1 || x > 825 + 1) ++outside;
      }
    }
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(outside, 0);
  }
}

// The first inked pixel of one character: where the paper's top and the head's first column
// were said to be.
TEST(RenderPaperTest, TopOfFormAndLeftMarginPlaceTheFirstCharacter) {
  struct Case {
    std::string options;
    int left;  // pixels at 100 dpi
    int top;
  };
  const std::vector<Case> cases{{"", 25, 17},  // a sixth of an inch down, the band centred
                                {"--top-of-form 1in --left-margin 2in", 200, 100},
                                {"--top-of-form=0mm --left-margin=0mm", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const TempFolder folder;
    const Outcome run = render(folder, c.options + " --dpi 100 - -o x.png", "printf 'H' | ");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::unique_ptr<cairo_surface_t, SurfaceRelease> png(
        cairo_image_surface_create_from_png(folder.file("x.png").c_str()));
    const unsigned char* data = cairo_image_surface_get_data(png.get());
    const int stride = cairo_image_surface_get_stride(png.get());
    int left = 10'000;
    int top = 10'000;
    for (int y = 0; y < 300; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < 300; ++x) {
        if (((row[x] >> 8U) & 0xFFU) >= 128) continue;
        left = std::min(left, x);
        top = std::min(top, y);
      }
    }
    // The H's stems stand a little inside its cell; its top a pin or two below the top pin.
    EXPECT_NEAR(left, c.left + 2, 2);
    EXPECT_NEAR(top, c.top + 2, 2);
  }
}

// A bit image in red, a line feed, then ESC @ and the same image: red where the first one's dots
// are, black where the second's are, white beside them.
TEST(RenderColourTest, ABitImagePrintsInTheRibbonColour) {
  std::string image = "\x1b*'" + std::string{'\xb4', '\0'};  // 180 columns: an inch at 180 dpi
  image.append(180 * 3, '\xff');
  const TempFolder folder;
  std::ofstream(folder.file("job.prn"), std::ios::binary)
      << "\x1br\x05" << image << "\r\n\x1b@" << image;
  const Outcome run =
      render(folder, "--top-of-form 0in --left-margin 0in --dpi 100 job.prn -o job.png");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::unique_ptr<cairo_surface_t, SurfaceRelease> png(
      cairo_image_surface_create_from_png(folder.file("job.png").c_str()));
  ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
  const auto rgb = [&](int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(png.get()) + y * cairo_image_surface_get_stride(png.get());
    const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    return std::array<unsigned, 3>{(pixel >> 16U) & 0xFFU, (pixel >> 8U) & 0xFFU, pixel & 0xFFU};
  };
  // The images are 24/180 inch high, the second 1/6 inch below the first: at 100 dpi, rows 0
  // to 13 and 17 to 30, columns 0 to 100.
  for (const int x : {10, 50, 90}) {
    SCOPED_TRACE(x);
    const auto red = rgb(x, 6);
    EXPECT_GT(red[0], 160U);
    EXPECT_LT(red[1], 100U);
    EXPECT_LT(red[2], 100U);
    for (const unsigned channel : rgb(x, 24)) EXPECT_LT(channel, 100U);
    for (const unsigned channel : rgb(x + 110, 6)) EXPECT_EQ(channel, 255U);
  }
}

TEST_F(SheetFolder, PngSizeFollowsPaperAndDpi) {
  struct Case {
    std::string options;
    int width;
    int height;
  };
  const std::vector<Case> cases{{"--paper a4 --dpi=100", 827, 1169},
                                {"--paper=fanfold --dpi 72", 684, 792},
                                {"--dpi=180 --model 9pin", 1530, 1980}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = render(folder_, c.options + " sheet.prn -o out.png");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::unique_ptr<cairo_surface_t, SurfaceRelease> png(
        cairo_image_surface_create_from_png(folder_.file("out-1.png").c_str()));
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(png.get()), c.height);
  }
}

// At 360 dpi a letter sheet's image (48 MB) is drawn and written in strips: read back, it is
// the picture poppler draws of the same job's PDF at that resolution, with nothing missing,
// doubled or moved where one strip meets the next (dots, text and a score line cross them).
TEST(RenderPngTest, AnImageDrawnInStripsIsTheWholeSheet) {
  const TempFolder folder;
  std::string job = "\x1b@Strips: text, \x1b-\x01a score line\x1b-\x00 and dots\r\n";
  std::string band = std::string("\x1b*\x27\x60\x00", 5);
  for (int column = 0; column < 96; ++column) band += "\xff\x0f\xf0";
  for (int line = 0; line < 40; ++line) job += band + "\r\n";
  job += "\x1bx\x01Letter quality below the strips\r\n\f";
  std::ofstream(folder.file("job.prn"), std::ios::binary) << job;
  for (const std::string output : {"job.png", "job.pdf"}) {
    const Outcome run = render(folder, "--dpi 360 job.prn -o " + output);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  ASSERT_EQ(run_shell("pdftoppm -r 360 -png " + quoted(folder.file("job.pdf")) + " " +
                      quoted(folder.file("poppler"))),
            0);
  const GreyPicture strips = read_grey_png(folder.file("job.png"));
  const GreyPicture poppler = read_grey_png(folder.file("poppler-1.png"));
  ASSERT_EQ(strips.width, 3060);
  ASSERT_EQ(strips.height, 3960);
  ASSERT_EQ(poppler.height, strips.height);
  const PictureDifference difference = compare_pictures(strips, poppler, 2);
  EXPECT_LT(difference.mismatch, 0.02) << difference;
  EXPECT_NEAR(difference.ours.top, difference.reference.top, 2) << difference;
  EXPECT_NEAR(difference.ours.bottom, difference.reference.bottom, 2) << difference;
  EXPECT_NEAR(difference.ours.left, difference.reference.left, 2) << difference;
  EXPECT_NEAR(difference.ours.right, difference.reference.right, 2) << difference;
}

TEST_F(SheetFolder, PdfOpensAndItsTextLayerHoldsTheHeadings) {
  const Outcome run = render(folder_, "sheet.prn -o sheet.pdf");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(files_in(folder_), (std::vector<std::string>{"sheet.pdf", "sheet.prn"}));
  const std::string pdf = quoted(folder_.file("sheet.pdf"));
  ASSERT_EQ(run_shell("pdftoppm -r 20 -png " + pdf + " " + quoted(folder_.file("page"))), 0);
  EXPECT_TRUE(fs::exists(folder_.file("page-1.png")));
  EXPECT_TRUE(fs::exists(folder_.file("page-2.png")));
  EXPECT_FALSE(fs::exists(folder_.file("page-3.png")));
  ASSERT_EQ(run_shell("pdftotext " + pdf + " " + quoted(folder_.file("sheet.txt"))), 0);
  const std::string text = read_bytes(folder_.file("sheet.txt"));
  // The headings in the sheet's order, and the widest lines whole, each a line of its own.
  std::size_t last = 0;
  for (const std::string& heading : kHeadings) {
    const std::size_t at = text.find(heading + "\n");
    EXPECT_NE(at, std::string::npos) << heading;
    EXPECT_GE(at, last) << heading;
    if (at != std::string::npos) last = at;
  }
  for (const std::string line : {"Enlarged Elite NLQ", "Emphasized Enlarged Italic NLQ",
                                 "Enlarged Emphasized NLQ", "Pica Enlarged Italic NLQ"}) {
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
  }
}

// The text layer comes after all that is drawn, so a reader that selects it finds the text on
// top of its ink, in draft (glyphs used as symbols) and smooth.
// A PDF's fonts hold only so much of glyph drawing: a first sheet of 160 unlike glyphs of the
// most dots (full blocks, double wide, emphasized, double strike) passes it, so the glyphs after
// are drawn in their page. The second sheet looks as it does alone, through the font, and every
// character of both keeps its text.
TEST(RenderPdfTest, GlyphsPastWhatTheFontsMayHoldKeepTheirPictureAndText) {
  const TempFolder folder;
  constexpr std::array<int, 14> kHalfPoints{21, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64};
  constexpr int kBlocks = 160;
  {
    render::Font font("DejaVu Sans Mono");
    render::DotPatterns patterns(font, page::PrintHead::twenty_four_pin);
    render::Typefaces typefaces;
    render::GlyphFont glyphs(font, patterns, 7.8, typefaces);
    render::GlyphKey block;
    block.code_point = U'\u2588';
    block.flags = page::style::kEmphasized | page::style::kDoubleStrike;
    block.width = 2;
    ASSERT_GT(kBlocks * glyphs.drawing_size(block), render::SheetPainter::kHeldGlyphDrawing);
  }
  std::string blocks = "\x1b@\x1b!\x38";
  for (int i = 0; i < kBlocks; ++i) {
    blocks += "\x1bX";
    blocks +=
        {static_cast<char>(5 + i % 123), static_cast<char>(kHalfPoints[i / 123]), '\0', '\xdb'};
    if (i % 20 == 19) blocks += "\r\n";
  }
  const std::string after =
      "\x1b@\x1b"
      "EPast the fonts: the quick brown fox 0123\r\n\x1b-\x01under {|}~ lined\r\n\f";
  std::ofstream(folder.file("both.prn"), std::ios::binary) << blocks << "\f" << after;
  std::ofstream(folder.file("alone.prn"), std::ios::binary) << after;
  for (const std::string job : {"both", "alone"}) {
    const Outcome run = render(folder, job + ".prn -o " + job + ".pdf");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run_shell("pdftoppm -r 90 -png " + quoted(folder.file(job + ".pdf")) + " " +
                        quoted(folder.file(job))),
              0);
    ASSERT_EQ(run_shell("pdftotext " + quoted(folder.file(job + ".pdf")) + " " +
                        quoted(folder.file(job + ".txt"))),
              0);
  }
  const GreyPicture past = read_grey_png(folder.file("both-2.png"));
  const GreyPicture alone = read_grey_png(folder.file("alone-1.png"));
  ASSERT_EQ(past.width, alone.width);
  ASSERT_EQ(past.height, alone.height);
  const PictureDifference difference = compare_pictures(past, alone, 1);
  EXPECT_LT(difference.mismatch, 0.01) << difference;
  EXPECT_EQ(difference.ours.left, difference.reference.left) << difference;
  EXPECT_EQ(difference.ours.right, difference.reference.right) << difference;
  EXPECT_EQ(difference.ours.bottom, difference.reference.bottom) << difference;

  const std::string both = read_bytes(folder.file("both.txt"));
  const std::string alone_text = read_bytes(folder.file("alone.txt"));
  const std::string block = "\u2588";
  std::size_t found = 0;
  for (std::size_t at = both.find(block); at != std::string::npos; at = both.find(block, at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, static_cast<std::size_t>(kBlocks));
  EXPECT_NE(alone_text.find("Past the fonts: the quick brown fox 0123"), std::string::npos);
  EXPECT_NE(both.find(alone_text.substr(0, alone_text.find('\f'))), std::string::npos) << both;
}

TEST_F(SheetFolder, SvgParsesAsXmlAndCarriesTheTextOverTheDrawing) {
  for (const std::string options : {"", "--smooth "}) {
    SCOPED_TRACE(options);
    const Outcome run = render(folder_, options + "sheet.prn -o sheet.svg");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string name : {"sheet-1.svg", "sheet-2.svg"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(run_shell("xmllint --noout " + quoted(folder_.file(name))), 0);
      const auto count = [&](const std::string& xpath) {
        return xpath_count(folder_, name, xpath);
      };
      const std::string text = "*[local-name()='text']";
      EXPECT_NE(count("/*/" + text), "0");
      EXPECT_EQ(count("/*/" + text + "[following-sibling::*[local-name()!='text']]"), "0");
    }
    const std::string svg = read_bytes(folder_.file("sheet-1.svg"));
    EXPECT_NE(svg.find(">Condensed Printer Fonts</text>"), std::string::npos);
  }
}

// The SVG, drawn by librsvg, is the PNG's picture: its symbols, the glyphs drawn in place and
// a bit image's mask stand where the PNG's characters and dots do, as large and as dark.
TEST(RenderSvgTest, TheSvgShowsThePngsPicture) {
  if (run_shell("command -v rsvg-convert >/dev/null") != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed (package librsvg2-bin)";
  }
  const TempFolder folder;
  std::string job = "\x1b@";
  for (const std::string style : {"", "\x1bx\x01",
                                  "\x1b"
                                  "E\x1bG\x0f"}) {
    for (int line = 0; line < 8; ++line) {
      job += style + "Printer ribbon " + std::to_string(line * 37) + " {|}~ the quick fox\r\n";
    }
    job += "\x1b@";
  }
  // A band of 24-pin columns, every other one inked, 120 dots wide, right of all the text.
  job += std::string(70, ' ') + std::string("\x1b*\x27\x78\x00", 5);
  for (int column = 0; column < 120; ++column) job += std::string(3, column % 2 ? '\x00' : '\xff');
  job += "\r\n";
  std::ofstream(folder.file("job.prn"), std::ios::binary) << job;
  for (const std::string output : {"job.png", "job.svg"}) {
    const Outcome run = render(folder, "--dpi 90 job.prn -o " + output);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  ASSERT_EQ(run_shell("rsvg-convert -d 90 -p 90 -o " + quoted(folder.file("svg.png")) + " " +
                      quoted(folder.file("job.svg"))),
            0);
  const GreyPicture svg = read_grey_png(folder.file("svg.png"));
  const GreyPicture png = read_grey_png(folder.file("job.png"));
  ASSERT_EQ(svg.width, png.width);
  ASSERT_EQ(svg.height, png.height);
  const PictureDifference difference = compare_pictures(svg, png, 1);
  EXPECT_LT(difference.mismatch, 0.02) << difference;
  EXPECT_NEAR(difference.ours.left, difference.reference.left, 1) << difference;
  EXPECT_NEAR(difference.ours.top, difference.reference.top, 1) << difference;
  EXPECT_NEAR(difference.ours.right, difference.reference.right, 1) << difference;
  EXPECT_NEAR(difference.ours.bottom, difference.reference.bottom, 1) << difference;
}

// A glyph printed often is defined once and used by each of its characters; one printed a
// few times is drawn where it stands, as its definition would cost more.
TEST(RenderSvgTest, AGlyphPrintedOftenIsOneSymbolUsedByEachCharacter) {
  const TempFolder folder;
  const Outcome run = render(folder, "- -o x.svg", "printf 'AAAAAAAAAAAAAAAAAAAA BB\\r\\n' | ");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto count = [&](const std::string& xpath) { return xpath_count(folder, "x.svg", xpath); };
  EXPECT_EQ(count("//*[local-name()='symbol']"), "1");
  EXPECT_EQ(count("//*[local-name()='use']"), "20");
  EXPECT_EQ(count("//*[local-name()='path'][not(ancestor::*[local-name()='symbol'])]"), "2");
}

// Bit images in two inks over each other: cairo's SVG cannot blend them, so they lie one over
// the other as their own masks, and the letters stay shapes rather than one picture of the sheet.
TEST(RenderSvgTest, InksOverEachOtherStayMasksBesideTheLetters) {
  const TempFolder folder;
  const std::string columns(48, '\xff');
  std::ofstream(folder.file("inks.prn"), std::ios::binary)
      << std::string("\x1b@Two inks\r\n\x1br\x01\x1b*\x27\x10\x00", 20) << columns
      << std::string("\r\x1br\x02\x1b*\x27\x10\x00", 9) << columns << "\r\n\f";
  const Outcome run = render(folder, "inks.prn -o inks.svg");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto count = [&](const std::string& xpath) {
    return xpath_count(folder, "inks.svg", xpath);
  };
  EXPECT_EQ(count("//*[local-name()='image']"), "2");
  EXPECT_NE(count("//*[local-name()='path' or local-name()='use']"), "0");
}

TEST_F(SheetFolder, StandardInputIsReadLive) {
  const Outcome run = render(folder_, "- -o piped.pdf", "cat sheet.prn | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists(folder_.file("piped.pdf")));
}

// A filter's shape: far more input than a pipe holds at once (1.6 MB of resets), then a
// line; the PDF on standard output, nothing on disk.
TEST(RenderInputTest, StandardInputToStandardOutput) {
  const TempFolder folder;
  const Outcome run = render(folder, "- -o -",
                             "awk 'BEGIN { for (i = 0; i < 800000; ++i) printf \"\\033@\"; printf "
                             "\"The end\\r\\n\" }' | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(files_in(folder).empty());
  ASSERT_TRUE(run.out.starts_with("%PDF-")) << run.out.substr(0, 16);
  std::ofstream(folder.file("out.pdf"), std::ios::binary) << run.out;
  ASSERT_EQ(run_shell("pdftotext " + quoted(folder.file("out.pdf")) + " " +
                      quoted(folder.file("out.txt"))),
            0);
  EXPECT_NE(read_bytes(folder.file("out.txt")).find("The end"), std::string::npos);
}

TEST(RenderInputTest, AFailedWriteToStandardOutputIsTold) {
  const TempFolder folder;
  const std::string err = folder.file("err");
  EXPECT_EQ(run_shell("printf 'A\\r\\n' | " + quoted(RENDER_BINARY) + " - -o - >/dev/full 2>" +
                      quoted(err)),
            2);
  EXPECT_EQ(read_bytes(err), "quorvadel-render: standard output: No space left on device\n");
}

// A job of more sheets than --max-pages is stopped: one line, status 3, nothing written; a job
// of exactly that many is not.
TEST(RenderInputTest, ARunawayJobIsStoppedAndLeavesNothing) {
  for (const std::string output : {"job.pdf", "job.png", "job.svg"}) {
    SCOPED_TRACE(output);
    const TempFolder folder;
    const Outcome stopped =
        render(folder, "--max-pages 3 - -o " + output, "printf 'A\\fB\\fC\\fD' | ");
    EXPECT_EQ(stopped.status, 3);
    EXPECT_EQ(stopped.err,
              "quorvadel-render: the job would print more than 3 sheets, so it is stopped and "
              "nothing is written (--max-pages raises the limit)\n");
    EXPECT_TRUE(files_in(folder).empty());
    const Outcome whole =
        render(folder, "--max-pages=3 - -o " + output, "printf 'A\\fB\\fC\\f' | ");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(files_in(folder).size(), output == "job.pdf" ? 1U : 3U);
  }
}

// A pipe cannot take back the sheets it was given, but what follows it must not get a whole PDF
// of them: the PDF does not end.
TEST(RenderInputTest, ARunawayJobLeavesAnUnfinishedPdfOnStandardOutput) {
  const TempFolder folder;
  const Outcome run = render(folder, "--max-pages 3 - -o -", "printf 'A\\fB\\fC\\fD' | ");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "quorvadel-render: the job would print more than 3 sheets, so it is stopped and the "
            "PDF on standard output is left unfinished (--max-pages raises the limit)\n");
  EXPECT_TRUE(run.out.starts_with("%PDF-")) << run.out.substr(0, 16);
  EXPECT_EQ(run.out.find("%%EOF"), std::string::npos);
}

// A second run of fewer sheets leaves the first run's later files: it names the files it wrote.
TEST(RenderInputTest, APngRunOfFewerSheetsNamesTheFilesItWrote) {
  const TempFolder folder;
  const Outcome three = render(folder, "--dpi 36 - -o x.png", "printf 'A\\fB\\fC' | ");
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_EQ(three.err, "");
  const Outcome two = render(folder, "--dpi 36 - -o x.png", "printf 'A\\fB' | ");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.err,
            "quorvadel-render: wrote x-1.png to x-2.png; x-3.png and any after it are from an "
            "earlier run\n");
  const Outcome one = render(folder, "--dpi 36 - -o x.png", "printf 'A' | ");
  EXPECT_EQ(one.err,
            "quorvadel-render: wrote x.png; x-1.png and any after it are from an earlier run\n");
  EXPECT_EQ(files_in(folder), (std::vector<std::string>{"x-1.png", "x-2.png", "x-3.png", "x.png"}));
}

TEST(RenderInputTest, EmptyInputIsOneBlankSheet) {
  const TempFolder folder;
  const Outcome run = render(folder, "- -o blank.png", ": | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"blank.png"});
}

TEST(RenderInputTest, ACommandCutShortIsIgnoredWithAWarning) {
  const TempFolder folder;
  const Outcome run = render(folder, "- -o cut.pdf", "printf 'AB\\033*' | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "quorvadel-render: warning: the input ends inside ESC *, which is ignored\n");
  EXPECT_TRUE(fs::exists(folder.file("cut.pdf")));
}

TEST(RenderInputTest, SkippedCommandsAreNamedInOneLine) {
  const TempFolder folder;
  const Outcome run =
      render(folder, "- -o skip.pdf", "printf 'Some text\\033h\\001\\033~B\\033~' | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("quorvadel-render: skipped: ESC h x1, ESC ~ x")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// A job mostly of commands the printer does not know says so, beside what it drew.
TEST(RenderInputTest, AMostlyUnreadableJobSaysSo) {
  const TempFolder folder;
  const Outcome run = render(folder, "- -o junk.pdf",
                             "awk 'BEGIN { for (i = 0; i < 100; ++i) printf \"\\033~\"; "
                             "printf \"AB\" }' | ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quorvadel-render: warning: 99% of the input's 202 bytes are not "
                         "commands the printer knows: is it ESC/P at all?\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(folder.file("junk.pdf")));
}

// A file of another kind (here bytes at random, as in a compressed job) prints as text broken by
// escapes that are mostly no commands: once it has made sheets enough to tell, it is stopped and
// nothing is written. A job of a few unknown commands among known ones is drawn without a word.
TEST(RenderInputTest, AJobOfMostlyUnknownCommandsIsStopped) {
  const TempFolder folder;
  const Outcome random = render(folder, "- -o random.pdf",
                                "LC_ALL=C awk 'BEGIN { srand(1); for (i = 0; i < 300000; ++i) "
                                "printf \"%c\", int(rand() * 256) }' | ");
  EXPECT_EQ(random.status, 2) << random.err;
  EXPECT_TRUE(random.err.starts_with("quorvadel-render: the input is not ESC/P (")) << random.err;
  EXPECT_NE(random.err.find(" ESC commands are not commands the printer knows), so it is "
                            "stopped after "),
            std::string::npos)
      << random.err;
  EXPECT_TRUE(random.err.ends_with(" sheets and nothing is written\n")) << random.err;
  EXPECT_FALSE(fs::exists(folder.file("random.pdf")));
  const Outcome half = render(folder, "- -o half.pdf",
                              "awk 'BEGIN { for (i = 0; i < 300; ++i) printf \"\\033@A\\033\\351 "
                              "some text\\r\\n\" }' | ");
  EXPECT_EQ(half.status, 0) << half.err;
  EXPECT_EQ(half.err.find("is it ESC/P"), std::string::npos) << half.err;
}

TEST(RenderOptionsTest, VersionAndHelp) {
  const TempFolder folder;
  const Outcome version = render(folder, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quorvadel-render " QUORVADEL_VERSION "\n");
  for (const std::string help : {"--help", "-h", "-h sheet.prn", "--dpi=180 --help"}) {
    SCOPED_TRACE(help);
    const Outcome run = render(folder, help);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: quorvadel-render [OPTION]... INPUT -o OUTPUT\n"));
    EXPECT_NE(run.out.find("see quorvadel-render(1)"), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(render(folder, "-V").out, version.out);
  EXPECT_TRUE(files_in(folder).empty());
}

// Every bad input: one line on stderr, status 2, and nothing left in the folder but the input.
TEST(RenderOptionsTest, BadInputGivesOneLineStatusTwoAndNoOutput) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const std::vector<Case> cases{
      {"missing.prn -o out.pdf", "quorvadel-render: missing.prn: No such file or directory\n"},
      {"in.prn -o out.jpg", "'out.jpg': unknown output format (use .pdf, .png or .svg)"},
      {"in.prn -o out", "'out': unknown output format"},
      {"--dpi 0 in.prn -o out.png", "'--dpi' wants a whole number from 36 to 1200, not '0'"},
      {"--dpi=abc in.prn -o out.png", "not 'abc'"},
      {"--paper legal in.prn -o out.pdf", "'--paper' wants letter, a4 or fanfold, not 'legal'"},
      {"--model 12pin in.prn -o out.pdf", "'--model' wants 9pin, 24pin or inkjet, not '12pin'"},
      {"--max-pages 0 in.prn -o out.pdf",
       "'--max-pages' wants a whole number from 1 to 1000000, not '0'"},
      {"--max-pages=1e3 in.prn -o out.pdf", "not '1e3'"},
      {"--colour in.prn -o out.pdf", "unrecognized option '--colour'"},
      {"--d in.prn -o out.pdf", "option '--d' is ambiguous; possibilities: '--dpi' '--dots'"},
      {"--help --bogus", "unrecognized option '--bogus'"},
      {"-x in.prn -o out.pdf", "invalid option -- 'x'"},
      {"in.prn", "no output given (-o OUTPUT)"},
      {"-o out.pdf", "no INPUT given"},
      {"in.prn other.prn -o out.pdf", "unexpected argument 'other.prn'"},
      {"in.prn -o", "option requires an argument -- 'o'"},
      {"--font 'No Such Font Qz' in.prn -o out.pdf", "no font 'No Such Font Qz' is installed"},
      {"in.prn -o missing-folder/out.pdf", "missing-folder/out.pdf: No such file or directory"},
      // A name that would retitle the terminal reaches it escaped, in every kind of message.
      {"\"$(printf 'x\\033]0;owned\\007.prn')\" -o out.pdf",
       "quorvadel-render: x\\033]0;owned\\007.prn: No such file or directory\n"},
      {"in.prn -o \"$(printf 'x\\033]0;owned\\007')\"",
       "'x\\033]0;owned\\007': unknown output format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const TempFolder folder;
    std::ofstream(folder.file("in.prn")) << "Hello\r\n";
    const Outcome run = render(folder, c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvadel-render: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files_in(folder), std::vector<std::string>{"in.prn"});
  }
}

// A failed write leaves no partial file behind: /dev/full takes nothing.
TEST(RenderOptionsTest, AnUnreadableInputLeavesNoOutput) {
  const TempFolder folder;
  fs::create_directory(folder.file("folder.prn"));
  const Outcome run = render(folder, "folder.prn -o out.pdf");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quorvadel-render: folder.prn: Is a directory\n");
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"folder.prn"});
}

}  // namespace
}  // namespace quorvadel::test

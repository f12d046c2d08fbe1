// Jobs that other programs make for dot-matrix printers, made here at test time from one
// two-sheet PostScript job, drawn by the renderer and held sheet by sheet against
// Ghostscript's own picture of the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "render/picture_compare.h"
#include "support/scratch_files.h"

namespace quorvadel::test {
namespace {

namespace fs = std::filesystem;

// Two sheets of letter paper: text, hairlines, a grey ramp (a halftone on the printer) and
// two circles; then a heading and a box.
constexpr std::string_view kJob = R"(%!PS
/Helvetica-Bold findfont 36 scalefont setfont
72 680 moveto (Producer page) show
0.5 setlinewidth
0 1 9 { 12 mul 560 add 72 exch moveto 300 0 rlineto stroke } for
0 1 63 { dup 63 div setgray 4.5 mul 72 add 400 4.6 120 rectfill } for
0 setgray 2 setlinewidth
200 250 80 0 360 arc stroke
420 250 50 0 360 arc fill
showpage
/Helvetica-Bold findfont 24 scalefont setfont
72 700 moveto (Second sheet) show
1 setlinewidth 72 520 300 140 rectstroke
showpage
)";

// Both pictures are drawn at this resolution and blurred over about a tenth of an inch.
constexpr int kDpi = 72;
constexpr int kBlurRadius = 3;
// A shape a tenth of an inch out of place makes about 4%.
constexpr double kMostMismatch = 0.02;
// The ink's box: its size within 2%, its centre within 2 pixels (a 36th of an inch).
constexpr double kMostSizeError = 0.02;
constexpr int kMostShift = 2;

struct Tool {
  std::string program;  // a path, or a name looked up on PATH
  std::string package;

  bool operator==(const Tool&) const = default;
};

const Tool kGhostscript{"gs", "ghostscript"};
const Tool kGstoraster{"/usr/lib/cups/filter/gstoraster", "cups-filters"};
const Tool kRastertoepson{"/usr/lib/cups/filter/rastertoepson", "cups"};
const Tool kPbmtoescp2{"pbmtoescp2", "netpbm"};
const std::vector<Tool> kCups{kGhostscript, kGstoraster, kRastertoepson};

struct Producer {
  std::string name;
  std::vector<Tool> tools;
  std::string job;      // shell words that write job.prn from page.ps
  std::string options;  // the renderer's, for the printer the job was made for
  // The pages held against Ghostscript's picture: its devices with margins lay out every page
  // after the first as if they had none, so it prints down and right by them (their fault).
  std::size_t pages_compared = 2;
  // Why the job does not show the page, where the producer is at fault: then only that the
  // renderer reads every command of it is held.
  std::string producer_fault{};
};

void PrintTo(const Producer& producer, std::ostream* out) { *out << producer.name; }

std::string ghostscript(const std::string& device, const std::string& output = "job.prn") {
  return "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -sDEVICE=" + device +
         " -sOutputFile=" + output + " page.ps";
}

// The raster CUPS makes for the sample driver's PPD, through that driver's filter.
std::string cups_epson(const std::string& ppd, const std::string& resolution) {
  const std::string environment = "PPD=" + quoted(std::string(PRODUCER_PPDS) + "/" + ppd) + " ";
  const std::string options = " 1 test page 1 'PageSize=Letter Resolution=" + resolution + "' ";
  return environment + kGstoraster.program + options + "page.ps >page.ras && " + environment +
         kRastertoepson.program + options + "page.ras >job.prn";
}

// The renderer's options for a printer with the paper set as the producer expects: where the
// top of form and the head's first column stand from the paper's corner, in inches.
std::string printer(const std::string& model, const std::string& top, const std::string& left) {
  return "--model " + model + " --top-of-form=" + top + "in --left-margin=" + left + "in";
}

// Ghostscript's devices draw inside their margins (the epson device's: 0.4 in at the top,
// 0.25 in at the left; eps9mid's, eps9high's and ibmpro's: 0.2 in at the left; none for the
// lq850; the ESC/P2 colour inkjet stcolor's 1/8 in at the left, its top set by the job; the
// st800's first sheet 0.69 in down and 0.24 in right); CUPS's sample drivers inside a quarter
// inch all round; netpbm from the corner. The inkjets' colour pages are held as grey.
const std::vector<Producer> kProducers{
    {"gs_epson", {kGhostscript}, ghostscript("epson"), printer("9pin", "0.4", "0.25"), 1},
    {"gs_eps9mid", {kGhostscript}, ghostscript("eps9mid"), printer("9pin", "0", "0.2"), 1},
    {"gs_eps9high", {kGhostscript}, ghostscript("eps9high"), printer("9pin", "0", "0.2"), 1},
    {"gs_ibmpro", {kGhostscript}, ghostscript("ibmpro"), printer("9pin", "0", "0.2"), 1},
    {"gs_lq850", {kGhostscript}, ghostscript("lq850"), printer("24pin", "0", "0")},
    {"cups_epson9_60x72dpi", kCups, cups_epson("epson9.ppd", "60x72dpi"),
     printer("9pin", "0.25", "0.25")},
    {"cups_epson9_120x72dpi", kCups, cups_epson("epson9.ppd", "120x72dpi"),
     printer("9pin", "0.25", "0.25")},
    {"cups_epson9_240x72dpi", kCups, cups_epson("epson9.ppd", "240x72dpi"),
     printer("9pin", "0.25", "0.25")},
    {"cups_epson24_60dpi", kCups, cups_epson("epson24.ppd", "60dpi"),
     printer("24pin", "0.25", "0.25")},
    {"cups_epson24_120x60dpi", kCups, cups_epson("epson24.ppd", "120x60dpi"),
     printer("24pin", "0.25", "0.25")},
    {"cups_epson24_180dpi", kCups, cups_epson("epson24.ppd", "180dpi"),
     printer("24pin", "0.25", "0.25")},
    {"cups_epson24_360x180dpi", kCups, cups_epson("epson24.ppd", "360x180dpi"),
     printer("24pin", "0.25", "0.25")},
    {"cups_epson24_360dpi", kCups, cups_epson("epson24.ppd", "360dpi"),
     printer("24pin", "0.25", "0.25")},
    {"gs_stcolor", {kGhostscript}, ghostscript("stcolor"), printer("inkjet", "0", "0.125"), 1},
    {"gs_photoex",
     {kGhostscript},
     ghostscript("photoex"),
     printer("24pin", "0", "0.12"),
     1,
     sizeof(long) == 8 ? "Ghostscript's photoex takes a long for a pixel of four bytes, so where a "
                         "long is eight its rows hold half the page's width of mixed-up pixels"
                       : ""},
    {"gs_st800", {kGhostscript}, ghostscript("st800"), printer("inkjet", "0.69", "0.24"), 1},
    {"netpbm_escp2_360dpi",
     {kGhostscript, kPbmtoescp2},
     "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -r360 -sDEVICE=pbmraw "
     "-sOutputFile=page-%d.pbm page.ps && "
     "for page in page-*.pbm; do pbmtoescp2 -resolution=360 -formfeed $page; done >job.prn",
     printer("24pin", "0", "0")},
};

enum class Output : std::uint8_t { png, pdf };

std::ostream& operator<<(std::ostream& out, Output output) {
  return out << (output == Output::png ? "PNG" : "PDF");
}

bool installed(const Tool& tool) {
  if (tool.program.starts_with("/")) return fs::exists(tool.program);
  return run_shell("command -v " + tool.program + " >/dev/null 2>&1") == 0;
}

class ProducerJob : public ::testing::TestWithParam<Producer> {
 protected:
  // Runs `command` in the folder; its standard error is kept for the failure message.
  int run_here(const std::string& command) const {
    return run_shell("cd " + quoted(folder_.path().string()) + " && timeout 60 sh -c " +
                     quoted(command) + " 2>" + quoted(folder_.file("stderr")));
  }
  std::string errors() const { return read_bytes(folder_.file("stderr")); }

  // The renderer's pages as PNG files in the folder, first page first: its own PNG, or its
  // PDF through poppler.
  std::vector<std::string> render(const std::string& options, Output output) const {
    const std::string renderer = quoted(RENDER_BINARY) + " " + options + " job.prn -o ";
    const std::string dpi = std::to_string(kDpi);
    const std::string command =
        output == Output::png
            ? renderer + "png.png --dpi " + dpi
            : renderer + "ours.pdf && pdftoppm -gray -png -r " + dpi + " ours.pdf pdf";
    std::vector<std::string> pages;
    if (run_here(command) != 0) return pages;
    const std::string prefix = output == Output::png ? "png" : "pdf-";
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(prefix) && name.ends_with(".png")) pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  // The job drawn as `output` has the producer's pages, each one Ghostscript's picture of it.
  void expect_the_pages_as(Output output, const std::vector<GreyPicture>& references) const {
    SCOPED_TRACE(::testing::PrintToString(output));
    const std::vector<std::string> pages = render(GetParam().options, output);
    ASSERT_EQ(pages.size(), references.size()) << errors();
    for (std::size_t page = 0; page < GetParam().pages_compared; ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const GreyPicture ours = read_grey_png(pages[page]);
      ASSERT_EQ(ours.width, references[page].width);
      ASSERT_EQ(ours.height, references[page].height);
      const PictureDifference difference = compare_pictures(ours, references[page], kBlurRadius);
      std::cout << GetParam().name << " " << output << " page " << page + 1 << ": " << difference
                << "\n";
      expect_alike(difference);
    }
  }

  static void expect_alike(const PictureDifference& difference) {
    EXPECT_LT(difference.mismatch, kMostMismatch) << difference;
    EXPECT_NEAR(difference.ours.width(), difference.reference.width(),
                kMostSizeError * difference.reference.width())
        << difference;
    EXPECT_NEAR(difference.ours.height(), difference.reference.height(),
                kMostSizeError * difference.reference.height())
        << difference;
    EXPECT_NEAR(difference.ours.centre_x2(), difference.reference.centre_x2(), 2 * kMostShift)
        << difference;
    EXPECT_NEAR(difference.ours.centre_y2(), difference.reference.centre_y2(), 2 * kMostShift)
        << difference;
  }

  TempFolder folder_;
};

TEST_P(ProducerJob, DrawsTheProducersPagesAsGhostscriptDoesInPngAndPdf) {
  const Producer& producer = GetParam();
  for (const Tool& tool : producer.tools) {
    if (!installed(tool))
      GTEST_SKIP() << tool.program << " is not installed (package " << tool.package << ")";
  }
  if (producer.tools == kCups && !fs::exists(std::string(PRODUCER_PPDS) + "/epson9.ppd")) {
    GTEST_SKIP() << "the sample drivers' PPDs were not compiled (ppdc, package cups-ppdc)";
  }

  std::ofstream(folder_.file("page.ps")) << kJob;
  ASSERT_EQ(run_here(producer.job), 0) << errors();
  if (!producer.producer_fault.empty()) {
    ASSERT_EQ(run_here(quoted(RENDER_BINARY) + " " + producer.options + " job.prn -o job.pdf"), 0);
    EXPECT_EQ(errors(), "");
    GTEST_SKIP() << producer.producer_fault;
  }
  ASSERT_EQ(run_here(ghostscript("pnggray -r" + std::to_string(kDpi), "reference-%d.png")), 0)
      << errors();
  std::vector<GreyPicture> references;
  for (const std::string page : {"1", "2"}) {
    references.push_back(read_grey_png(folder_.file("reference-" + page + ".png")));
    ASSERT_GT(references.back().width, 0) << "page " << page;
  }

  expect_the_pages_as(Output::png, references);
  expect_the_pages_as(Output::pdf, references);
}

// A colour page: ten bands from magenta through grey to green, and a red disc.
constexpr std::string_view kColourJob = R"(%!PS
0 1 9 { /i exch def i 9 div 1 i 9 div sub 0.5 setrgbcolor 72 i 50 mul 150 add 468 50 rectfill } for
1 0 0 setrgbcolor 306 400 80 0 360 arc fill
showpage
)";

// The inks of Ghostscript's colour inkjet device, each channel of the renderer's picture held
// against the same channel of Ghostscript's: where the page is red, green and blue.
TEST(ColourProducerJob, StcolorsInksShowTheColoursOfThePage) {
  if (!installed(kGhostscript)) GTEST_SKIP() << "gs is not installed (package ghostscript)";
  const TempFolder folder;
  std::ofstream(folder.file("page.ps")) << kColourJob;
  const std::string here = "cd " + quoted(folder.path().string()) + " && ";
  ASSERT_EQ(run_shell(here + ghostscript("stcolor")), 0);
  ASSERT_EQ(run_shell(here + ghostscript("png16m -r" + std::to_string(kDpi), "reference.png")), 0);
  ASSERT_EQ(run_shell(here + quoted(RENDER_BINARY) + " " + printer("inkjet", "0", "0.125") +
                      " job.prn -o ours.png --dpi " + std::to_string(kDpi)),
            0);
  for (const Channel channel : {Channel::red, Channel::green, Channel::blue}) {
    SCOPED_TRACE(static_cast<int>(channel));
    const GreyPicture ours = read_channel_png(folder.file("ours.png"), channel);
    const GreyPicture reference = read_channel_png(folder.file("reference.png"), channel);
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    const PictureDifference difference = compare_pictures(ours, reference, kBlurRadius);
    std::cout << "gs_stcolor colour channel " << static_cast<int>(channel) << ": " << difference
              << "\n";
    EXPECT_LT(difference.mismatch, kMostMismatch) << difference;
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerJob, ::testing::ValuesIn(kProducers),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvadel::test

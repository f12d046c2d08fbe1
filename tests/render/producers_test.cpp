// Jobs that other programs make for dot-matrix printers, made here at test time from one
// PostScript page, drawn by the renderer and held against Ghostscript's own picture of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "render/picture_compare.h"
#include "support/scratch_files.h"

namespace quorvadel::test {
namespace {

namespace fs = std::filesystem;

// Text, hairlines, a grey ramp (a halftone on the printer) and two circles, on letter paper.
constexpr std::string_view kPage = R"(%!PS
/Helvetica-Bold findfont 36 scalefont setfont
72 680 moveto (Producer page) show
0.5 setlinewidth
0 1 9 { 12 mul 560 add 72 exch moveto 300 0 rlineto stroke } for
0 1 63 { dup 63 div setgray 4.5 mul 72 add 400 4.6 120 rectfill } for
0 setgray 2 setlinewidth
200 250 80 0 360 arc stroke
420 250 50 0 360 arc fill
showpage
)";

// Both pictures are drawn at this resolution and blurred over about a tenth of an inch.
constexpr int kDpi = 72;
constexpr int kBlurRadius = 3;
// Halftones drawn with round dots come out darker than the grey they stand for.
constexpr double kMostMismatch = 0.05;
constexpr double kMostSizeError = 0.02;
constexpr int kMostShift = 2;

struct Tool {
  std::string program;  // a path, or a name looked up on PATH
  std::string package;
};

const Tool kGhostscript{"gs", "ghostscript"};
const Tool kGstoraster{"/usr/lib/cups/filter/gstoraster", "cups-filters"};
const Tool kRastertoepson{"/usr/lib/cups/filter/rastertoepson", "cups"};
const Tool kPbmtoescp2{"pbmtoescp2", "netpbm"};

struct Producer {
  std::string name;
  std::vector<Tool> tools;
  std::string job;      // shell words that write job.prn from page.ps
  std::string options;  // the renderer's, for the printer the job was made for
  // What the renderer still lacks to draw this job; its cases are DISABLED_ until it has it.
  std::string pending;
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

const std::vector<Producer> kProducers{
    {"gs_epson", {kGhostscript}, ghostscript("epson"), "--model 9pin", "ESC D tab stops"},
    {"gs_eps9mid", {kGhostscript}, ghostscript("eps9mid"), "--model 9pin", "ESC D tab stops"},
    {"gs_eps9high", {kGhostscript}, ghostscript("eps9high"), "--model 9pin", "ESC D tab stops"},
    {"gs_ibmpro", {kGhostscript}, ghostscript("ibmpro"), "--model 9pin", "ESC D tab stops"},
    {"gs_lq850", {kGhostscript}, ghostscript("lq850"), "--model 24pin", "ESC D tab stops"},
    {"cups_epson9_60x72dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson9.ppd", "60x72dpi"),
     "--model 9pin",
     "the page origin"},
    {"cups_epson9_120x72dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson9.ppd", "120x72dpi"),
     "--model 9pin",
     "the page origin"},
    {"cups_epson9_240x72dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson9.ppd", "240x72dpi"),
     "--model 9pin",
     "the page origin"},
    {"cups_epson24_60dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson24.ppd", "60dpi"),
     "--model 24pin",
     "the page origin"},
    {"cups_epson24_120x60dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson24.ppd", "120x60dpi"),
     "--model 24pin",
     "the page origin"},
    {"cups_epson24_180dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson24.ppd", "180dpi"),
     "--model 24pin",
     "the page origin"},
    {"cups_epson24_360x180dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson24.ppd", "360x180dpi"),
     "--model 24pin",
     "the page origin"},
    {"cups_epson24_360dpi",
     {kGhostscript, kGstoraster, kRastertoepson},
     cups_epson("epson24.ppd", "360dpi"),
     "--model 24pin",
     "ESC * 71-73"},
    {"netpbm_escp2_360dpi",
     {kGhostscript, kPbmtoescp2},
     "gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -r360 -sDEVICE=pbmraw "
     "-sOutputFile=page.pbm page.ps && pbmtoescp2 -resolution=360 -formfeed page.pbm >job.prn",
     "--model 24pin",
     "ESC/P2 raster (ESC .)"},
};

enum class Output : std::uint8_t { png, pdf };

void PrintTo(Output output, std::ostream* out) { *out << (output == Output::png ? "png" : "pdf"); }

bool installed(const Tool& tool) {
  if (tool.program.starts_with("/")) return fs::exists(tool.program);
  return run_shell("command -v " + tool.program + " >/dev/null 2>&1") == 0;
}

class ProducerJob : public ::testing::TestWithParam<std::tuple<Producer, Output>> {
 protected:
  // Runs `command` in the folder; its standard error is kept for the failure message.
  int run_here(const std::string& command) const {
    return run_shell("cd " + quoted(folder_.path().string()) + " && timeout 60 sh -c " +
                     quoted(command) + " 2>" + quoted(folder_.file("stderr")));
  }
  std::string errors() const { return read_bytes(folder_.file("stderr")); }

  // The renderer's pages as PNG files in the folder, first page first.
  std::vector<std::string> render(const std::string& options, Output output) const {
    const std::string renderer = quoted(RENDER_BINARY) + " " + options + " job.prn -o ";
    std::vector<std::string> pages;
    if (output == Output::png) {
      if (run_here(renderer + "ours.png --dpi " + std::to_string(kDpi)) != 0) return pages;
      for (int page = 1; fs::exists(folder_.file("ours-" + std::to_string(page) + ".png"));
           ++page) {
        pages.push_back(folder_.file("ours-" + std::to_string(page) + ".png"));
      }
      if (pages.empty() && fs::exists(folder_.file("ours.png")))
        pages.push_back(folder_.file("ours.png"));
      return pages;
    }
    if (run_here(renderer + "ours.pdf && pdftoppm -gray -png -r " + std::to_string(kDpi) +
                 " ours.pdf pdf") != 0) {
      return pages;
    }
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      if (entry.path().filename().string().starts_with("pdf-")) pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  TempFolder folder_;
};

TEST_P(ProducerJob, DrawsTheProducersPagesAsGhostscriptDoes) {
  const auto& [producer, output] = GetParam();
  for (const Tool& tool : producer.tools) {
    if (!installed(tool))
      GTEST_SKIP() << tool.program << " is not installed (package " << tool.package << ")";
  }
  if (producer.tools.size() > 1 && producer.tools[1].package == "cups-filters" &&
      !fs::exists(std::string(PRODUCER_PPDS) + "/epson9.ppd")) {
    GTEST_SKIP() << "the sample drivers' PPDs were not compiled (ppdc, package cups-ppdc)";
  }

  std::ofstream(folder_.file("page.ps")) << kPage;
  ASSERT_EQ(run_here(producer.job), 0) << errors();
  ASSERT_EQ(run_here(ghostscript("pnggray -r" + std::to_string(kDpi), "reference.png")), 0)
      << errors();

  const std::vector<std::string> pages = render(producer.options, output);
  ASSERT_EQ(pages.size(), 1U) << errors();
  const GreyPicture ours = read_grey_png(pages.front());
  const GreyPicture reference = read_grey_png(folder_.file("reference.png"));
  ASSERT_GT(reference.width, 0);
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);

  const PictureDifference difference = compare_pictures(ours, reference, kBlurRadius);
  std::cout << producer.name << ": " << difference << "\n";
  EXPECT_LT(difference.mismatch, kMostMismatch) << difference;
  EXPECT_NEAR(difference.ours.width(), difference.reference.width(),
              kMostSizeError * difference.reference.width())
      << difference;
  EXPECT_NEAR(difference.ours.height(), difference.reference.height(),
              kMostSizeError * difference.reference.height())
      << difference;
  EXPECT_NEAR(difference.ours.left, difference.reference.left, kMostShift) << difference;
  EXPECT_NEAR(difference.ours.top, difference.reference.top, kMostShift) << difference;
}

std::string case_name(const ::testing::TestParamInfo<ProducerJob::ParamType>& info) {
  const Producer& producer = std::get<0>(info.param);
  return (producer.pending.empty() ? "" : "DISABLED_") + producer.name +
         (std::get<1>(info.param) == Output::png ? "_png" : "_pdf");
}

INSTANTIATE_TEST_SUITE_P(Producers, ProducerJob,
                         ::testing::Combine(::testing::ValuesIn(kProducers),
                                            ::testing::Values(Output::png, Output::pdf)),
                         case_name);

}  // namespace
}  // namespace quorvadel::test

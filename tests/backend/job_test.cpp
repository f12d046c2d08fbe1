// The backend's reading of its device URI and job options, and the names of its PDFs.
#include "backend/job.h"

#include <gtest/gtest.h>

namespace quorvadel::backend {
namespace {

TEST(DeviceUriTest, NamesAnAbsoluteDirectoryAndOptionallyThePrintHead) {
  EXPECT_EQ(parse_device_uri("quorvadel-pdf:/var/spool/quorvadel-pdf"),
            (Device{"/var/spool/quorvadel-pdf", ""}));
  EXPECT_EQ(parse_device_uri("quorvadel-pdf:/srv/pdf/?model=9pin"), (Device{"/srv/pdf", "9pin"}));
  EXPECT_EQ(parse_device_uri("quorvadel-pdf:/srv/pdf?model=24pin"), (Device{"/srv/pdf", "24pin"}));
  for (const char* bad :
       {"quorvadel-pdf:spool", "quorvadel-pdf:/srv/../etc", "file:/srv/pdf",
        "quorvadel-pdf:/srv/pdf?model=48pin", "quorvadel-pdf:/srv/pdf?dpi=90", "quorvadel-pdf:"}) {
    EXPECT_EQ(parse_device_uri(bad), std::nullopt) << bad;
  }
}

TEST(PaperTest, TheJobsMediaBecomesTheRenderersPaper) {
  EXPECT_EQ(paper_for("media=a4"), "a4");
  EXPECT_EQ(paper_for("job-uuid=x media=iso_a4_210x297mm sides=one-sided"), "a4");
  EXPECT_EQ(paper_for("media=Letter"), "letter");
  EXPECT_EQ(paper_for("media='na_letter_8.5x11in'"), "letter");
  EXPECT_EQ(paper_for("media=tray1,fanfold"), "fanfold");
  EXPECT_EQ(paper_for("media=legal"), "");
  EXPECT_EQ(paper_for("nomedia=a4 copies=1"), "");
}

TEST(PdfNameTest, JobUserAndTitleWithNothingAFileNameCannotHold) {
  EXPECT_EQ(pdf_name("12", "alice", "Sample sheet"), "12-alice-Sample_sheet.pdf");
  EXPECT_EQ(pdf_name("7", "bob", "../../etc/passwd"), "7-bob-_._.._etc_passwd.pdf");
  EXPECT_EQ(pdf_name("7", "bob", ".hidden"), "7-bob-_hidden.pdf");
  EXPECT_EQ(pdf_name("7", "bob", ""), "7-bob-untitled.pdf");
  EXPECT_EQ(pdf_name("7", "a/b", "t\x1b[2Jé"), "7-a_b-t__2J__.pdf");
  EXPECT_EQ(pdf_name("7", "bob", std::string(200, 'x')), "7-bob-" + std::string(64, 'x') + ".pdf");
}

}  // namespace
}  // namespace quorvadel::backend

// The calibration of the work budget on what the templates bring, run with
// QUILLANE_WORK_REPORT=<file> (tests/support/work_report.h): the templates
// files the tests read, and the font generated from the built-in template
// of the most cells (every cell written with its letter, the pages scanned
// as the tests scan them), saved in every format and as a project loaded
// again. Every operation stays within a quarter of its budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "platform/image_codecs.h"
#include "rtl/streams.h"
#include "support/font_data_fixture.h"
#include "support/work_report.h"
#include "templates/built_in_templates.h"
#include "templates/font_templates.h"
#include "templates/support/generation_run.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

class WorkCalibration : public testing_support::FontDataTest {};

TEST_F(WorkCalibration, TemplatesAndTheLargestTemplatesFontTakeAQuarterOfTheirBudgetAtMost) {
  if (testing_support::TWorkReport::File().empty()) GTEST_SKIP() << "QUILLANE_WORK_REPORT is not set";
  // Templates files: the built-in templates saved, and the tests' fixture.
  {
    testing_support::TWorkReport work("built-in templates");
    work.Step("templates load");
    TFontTemplates templates;
    templates.AddBuiltInTemplates();
    TMemoryStream saved;
    templates.SaveToStream(saved);
    saved.SetPosition(0);
    TFontTemplates read;
    read.LoadFromStream(saved);
    EXPECT_EQ(work.OverAQuarter(), "");
  }
  {
    testing_support::TWorkReport work("wide_range_templates.dat");
    work.Step("templates load");
    TFileStream file(std::string(QUILLANE_FIXTURES_DIR) + "/templates/wide_range_templates.dat", fmOpenRead);
    TFontTemplates read;
    read.LoadFromStream(file);
    EXPECT_EQ(work.OverAQuarter(), "");
  }

  // The built-in template of the most cells, every cell written.
  std::unique_ptr<TFontTemplate> largest;
  for (int32_t i = 0; i < kBuiltInTemplateCount; ++i) {
    std::unique_ptr<TFontTemplate> candidate = CreateBuiltInTemplate(i);
    if (!largest || candidate->Characters().Count() > largest->Characters().Count()) largest = std::move(candidate);
  }
  const fs::path folder = fs::path(::testing::TempDir()) / "work-calibration-templates";
  fs::create_directories(folder);
  std::vector<std::string> pages;
  for (int32_t page = 1; page <= largest->NumPages(); ++page) {
    test_support::TTemplatePageGenerator generator(*largest, page, 300);
    const int32_t signatureRow = largest->TableRows - 1;
    for (int32_t row = 0; row < largest->TableRows; ++row)
      for (int32_t column = 0; column < largest->TableColumns; ++column) {
        const int32_t part = largest->PartOfSignature(page, column, row);
        if (part == 0) generator.AddShape(column, signatureRow, test_support::TShapeKind::Hook);
        if (part >= 0) continue;
        const int32_t codepoint = TemplateCellCodepoint(*largest, page, column, row);
        if (codepoint >= 0) generator.AddLetter(column, row, codepoint);
      }
    pages.push_back((folder / ("page-" + std::to_string(page) + ".png")).string());
    WriteFileBytes(pages.back(), EncodePng(test_support::TTemplatePageGenerator::Distort(
                                     generator.Render(), test_support::TScanDistortion::FromSeed(7 + page - 1))));
  }
  TFontContainer font;
  font.Init(false, 0);
  const test_support::TGenerationEvents events = test_support::RunGeneration(font, *largest, nullptr, pages);
  ASSERT_EQ(events.Finished, 1);
  ASSERT_TRUE(events.Errors.empty());
  testing_support::TWorkReport work(largest->Name());
  EXPECT_EQ(testing_support::SaveInEveryFormat(font, work, folder.string(), "generated"), "");
  EXPECT_EQ(work.OverAQuarter(), "");
  fs::remove_all(folder);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

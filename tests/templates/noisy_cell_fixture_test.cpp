// Pages with a cell shaded over with pencil noise: the glyphs generated from
// them, and from the same page without the noise, against the contours
// recorded from the straightforward spot removal (every point, bit for
// bit), and the progress the worker reports while it removes the spots.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "templates/built_in_templates.h"
#include "templates/support/generation_run.h"
#include "templates/support/result_fixture.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr double kPageDpi = 300;
// The written cell the noise covers.
constexpr int32_t kNoisyCodepoint = 'B';

struct TNoisyPageRun {
  std::string Name;
  double Density = 0;
  test_support::TGenerationEvents Events;
  // Contours of the noisy cell's glyph as tracing left them, and the glyphs
  // of the font then.
  int32_t TracedContours = 0;
  int32_t GlyphsAtSpotRemoval = 0;
  std::vector<std::string> Lines;
};

// The written page of "Basic Character Set" with the cell of B shaded at
// aDensity (none at 0), generated with every progress report let through.
TNoisyPageRun GenerateNoisyPage(const TFontTemplate& aTemplate, const std::string& aName, double aDensity) {
  TNoisyPageRun run;
  run.Name = aName;
  run.Density = aDensity;
  test_support::TTemplatePageGenerator generator = test_support::BasicPageGenerator(aTemplate, kPageDpi);
  int32_t column = 0;
  int32_t row = 0;
  EXPECT_TRUE(test_support::CellOfCodepoint(aTemplate, kNoisyCodepoint, column, row));
  if (aDensity > 0) generator.AddNoise(column, row, aDensity);
  TBitmap32 page = generator.Render();

  TFontContainer font;
  font.Init(false, 0);
  test_support::TSteppingClock clock(1000);
  test_support::TGenerationOptions options;
  options.AtSpotRemoval = [&] {
    run.GlyphsAtSpotRemoval = font.GlyphCount();
    const int32_t index = font.GlyphIndexByCodepoint(kNoisyCodepoint);
    if (index >= 0) run.TracedContours = font.Glyph(index)->Layers().DefaultMaster()->Outline().Elements().Count();
  };
  run.Events = test_support::RunGeneration(font, aTemplate, &page, {}, options);
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphContainer* glyph = font.Glyph(i);
    TOutlineContours contours;
    glyph->Layers().DefaultMaster()->Outline().ConvertToSimple(contours);
    test_support::TContourDigest digest;
    digest.Add(contours);
    run.Lines.push_back(aName + " glyph " + glyph->Name() + " " + std::to_string(glyph->FirstCodePoint()) + " " +
                        digest.Text());
  }
  return run;
}

// The three pages are generated once for the tests below.
class NoisyCell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) return;
    const std::unique_ptr<TFontTemplate> t = CreateBuiltInTemplate(0);
    fRuns = new std::vector<TNoisyPageRun>();
    for (const auto& [name, density] : {std::pair<const char*, double>{"clean", 0}, {"light", 0.15}, {"dense", 0.5}})
      fRuns->push_back(GenerateNoisyPage(*t, name, density));
  }
  static void TearDownTestSuite() {
    delete fRuns;
    fRuns = nullptr;
  }
  void SetUp() override {
    if (fRuns == nullptr) GTEST_FAIL() << "fonts-dejavu-core is needed";
  }
  static std::vector<TNoisyPageRun>* fRuns;
};

std::vector<TNoisyPageRun>* NoisyCell::fRuns = nullptr;

TEST_F(NoisyCell, GlyphsStayAsRecorded) {
  std::vector<std::string> lines;
  for (const TNoisyPageRun& run : *fRuns) {
    SCOPED_TRACE(run.Name);
    ASSERT_EQ(run.Events.Finished, 1);
    ASSERT_TRUE(run.Events.Errors.empty()) << run.Events.Errors.front().Message;
    // The noise is what makes the spot removal's work: hundreds of spots.
    if (run.Density > 0) {
      EXPECT_GT(run.TracedContours, 200);
    }
    lines.insert(lines.end(), run.Lines.begin(), run.Lines.end());
  }
  test_support::ExpectMatchesResultFixture("noisy_cell_glyphs.txt", lines);
}

// The step reports as it goes through the glyphs, from 46 to 47, so that
// the dialog's bar and estimate see the work of a slow page.
TEST_F(NoisyCell, SpotRemovalReportsEachGlyphFrom46To47) {
  for (const TNoisyPageRun& run : *fRuns) {
    SCOPED_TRACE(run.Name);
    const auto& progress = run.Events.Progress;
    std::vector<size_t> at;
    for (size_t i = 0; i < progress.size(); ++i)
      if (progress[i].Text == "Removing unwanted spots") at.push_back(i);
    ASSERT_GT(run.GlyphsAtSpotRemoval, 10);
    // The step's start, then one report per glyph, with nothing between.
    ASSERT_EQ(at.size(), static_cast<size_t>(run.GlyphsAtSpotRemoval) + 1);
    EXPECT_EQ(at.back() - at.front(), at.size() - 1);
    EXPECT_EQ(progress[at.front()].Current, 46);
    EXPECT_EQ(progress[at.back()].Current, 47);
    for (size_t k = 1; k < at.size(); ++k) {
      EXPECT_GE(progress[at[k]].Current, progress[at[k - 1]].Current);
      EXPECT_EQ(progress[at[k]].Total, 100);
    }
    ASSERT_GT(at.front(), 0u);
    EXPECT_LE(progress[at.front() - 1].Current, 46);
    ASSERT_LT(at.back() + 1, progress.size());
    EXPECT_GE(progress[at.back() + 1].Current, 47);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// Fonts whose cmap maps every code point of every plane from a few groups,
// as fallback fonts do (tests/fixtures/all_planes, made by the script
// there): a blank font of one format 13 group over all of Unicode onto one
// glyph, and a font whose format 12 groups repeat a set of 4,096 glyphs over
// every block of 4,096 code points. Each is imported and saved in every
// format within the bounds its groups grow, with room to spare, and shapes
// as hb-shape shapes the source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/glyph_run.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "support/work_report.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

std::string AllPlanesFixture(const char* aName) {
  return std::string(QUILLANE_FIXTURES_DIR) + "/all_planes/" + aName;
}

// hb-shape's glyphs and advances of aText in aFile.
std::string HbShaped(const std::string& aFile, const std::string& aText) {
  return RunCommandTrimmed("hb-shape --no-glyph-names --no-clusters '" + aFile + "' '" + aText + "'");
}

class AllPlanesFonts : public testing_support::FontDataTest {
 protected:
  void SetUp() override {
    fFolder = fs::path(::testing::TempDir()) / ("all_planes_" + std::to_string(::getpid()));
    fs::create_directories(fFolder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(fFolder, ignored);
  }
  fs::path fFolder;
};

// The texts of the shaping: emoji clusters (a family joined by ZWJ, a skin
// tone, a flag, a keycap, a presentation selector), combining sequences
// (composed, decomposed, stacked marks, Hangul jamo), and a code point of
// every plane, planes 3 to 13 unassigned, tags and a variation selector of
// plane 14 among them.
const char* const kAllPlanesTexts[] = {
    "\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD \U0001F1EB\U0001F1F7 1\uFE0F\u20E3 \u2764\uFE0F",
    "e\u0301 \u00E9 a\u0323\u0302 \u1100\u1161\u11A8 \u0915\u094D\u0937 \u0627\u0644\u0639",
    "\U00010000\U00020000\U00030000\U00040000\U00050000\U00060000\U00070000\U00080000\U00090000\U000A0000"
    "\U000B0000\U000C0000\U000D0000\U000E0001\U000E0100\U000F0000\U0010FFFD",
};

TEST_F(AllPlanesFonts, ImportAndSaveInEveryFormatWithinWhatTheirGroupsAdmit) {
  // The repeated font is imported and saved as .ttf (its saves in the other
  // formats take as much again; the blank font runs them all).
  const struct {
    const char* File;
    bool EveryFormat;
  } kFonts[] = {{"blank_format13.ttf", true}, {"repeated_format12.ttf", false}};
  for (const auto& f : kFonts) {
    SCOPED_TRACE(f.File);
    const std::string source = AllPlanesFixture(f.File);
    testing_support::TWorkReport report(f.File);
    report.Step("import");
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(source);
    EXPECT_EQ(font.Characters().Count(), 0x110000);
    if (f.EveryFormat) {
      EXPECT_EQ(testing_support::SaveInEveryFormat(font, report, fFolder.string(), "saved"), "");
    } else {
      report.Step(".ttf");
      TCustomTTFExportOptions options;
      TOpenTypeExporter(font, options, nullptr).ExportToFile((fFolder / "saved.ttf").string());
    }
    // Each operation within a quarter of its bounds: the groups' code
    // points admitted what the file's few bytes would not hold.
    EXPECT_EQ(report.OverAQuarter(), "");
    ASSERT_GE(report.Records().size(), 2u);
    EXPECT_GT(report.Records()[0].PeakMemory, TWorkMeter::MemoryFor(report.Records()[0].Size));
    if (!f.EveryFormat) {
      for (const char* text : kAllPlanesTexts)
        EXPECT_EQ(HbShaped((fFolder / "saved.ttf").string(), text), HbShaped(source, text)) << text;
      continue;
    }

    // What hb-shape makes of the source, it makes of every save (WOFF2
    // decoded by the reference decoder, which hb-shape needs).
    ASSERT_EQ(RunCommand("cd '" + fFolder.string() +
                         "' && cp saved.woff2 decoded.woff2 && woff2_decompress decoded.woff2 >/dev/null 2>&1 && "
                         "echo ok"),
              "ok\n");
    for (const char* text : kAllPlanesTexts) {
      SCOPED_TRACE(text);
      const std::string expected = HbShaped(source, text);
      for (const char* saved : {"saved.ttf", "saved.otf", "decoded.ttf"})
        EXPECT_EQ(HbShaped((fFolder / saved).string(), text), expected) << saved;
    }
  }
}

// Our shaping of the blank font gives hb-shape's glyphs: every cluster,
// mark, joiner, selector and plane onto the one blank glyph.
TEST_F(AllPlanesFonts, TheBlankFontShapesAsHbShapeDoes) {
  const std::string source = AllPlanesFixture("blank_format13.ttf");
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  for (const char* text : kAllPlanesTexts) {
    SCOPED_TRACE(text);
    TGlyphRun run(&font);
    run.SetTraceEnabled(false);
    run.AddText(text, nullptr, nullptr);
    run.Prepare(0);
    std::string ours;
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < run.Count(); ++s) {
      TScriptSegment& segment = run.Items(s);
      font.GetFeatureSet().ApplyToRun(segment, tags, 0, true);
      for (int32_t i = 0; i < segment.Count(); ++i)
        ours += (ours.empty() ? "" : "|") + std::to_string(segment.Items(i).Glyph()->GlyphIndex());
    }
    EXPECT_EQ("[" + ours + "]",
              RunCommandTrimmed("hb-shape --no-glyph-names --no-positions --no-clusters '" + source + "' '" +
                                std::string(text) + "'"));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

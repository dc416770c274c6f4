// Whole-text shaping in layout mode (the default stages and features) on
// real fonts, held against stored outputs: the glyph ids and positions of a
// few texts on DejaVu Sans and Amiri, and the full trace of short texts
// (every node with its internal index, and the actions each position
// refers to). The stored outputs were taken from the engine as it was
// before its shaping was made faster; any change to them is a change of
// result. A mismatch writes the new output to the system's temporary
// folder (quillane-shaping-<name>), so that the difference can be read
// with diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "font/files/import/open_type_importer.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;

constexpr const char* kFixtureDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFixtureAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

std::string ShapingFixturePath(const std::string& aName) {
  return std::string(QUILLANE_SOURCE_DIR) + "/tests/fixtures/shaping/" + aName;
}

std::string ReadShapingFixture(const std::string& aName) {
  std::ifstream in(ShapingFixturePath(aName), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShapingFixture : public ShapingTest {
 protected:
  void Load(const char* aFile) {
    TOpenTypeImporter importer(fFont);
    importer.ImportFromFile(aFile);
    fFont.UpdateUsageFlags(false);
  }
  // Every line of aText shaped in layout mode, as the preview shapes it,
  // and laid out on one line at scale 1; with or without the trace.
  std::unique_ptr<TGlyphRun> Shape(const std::string& aText, bool aTrace = true) {
    auto run = std::make_unique<TGlyphRun>(&fFont);
    run->SetTraceEnabled(aTrace);
    run->AddText(aText, nullptr, nullptr);
    run->Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < run->Count(); ++s) fFont.GetFeatureSet().ApplyToRun(run->Items(s), tags, 0, true);
    run->CalcPositions({0, 0, 1000000, 1000000}, 1, {0, 0}, true, false, wmHorizontalTB,
                       fFont.FontMasters().DefaultMaster()->Metrics(), true, true, gdmMonochrome);
    return run;
  }
  // Per segment its script, then per position: glyph id, pen position,
  // advance and the adjustments of the layout.
  static std::string Glyphs(const TGlyphRun& aRun) {
    std::string result;
    char line[200];
    for (int32_t s = 0; s < aRun.Count(); ++s) {
      const TScriptSegment& segment = aRun.Items(s);
      result += "segment " + LayoutTagText(segment.Script()) + (segment.LTR() ? " ltr\n" : " rtl\n");
      for (int32_t i = 0; i < segment.Count(); ++i) {
        const TGlyphPositioning& g = segment.Items(i);
        std::snprintf(line, sizeof line, "%d %.3f %.3f %d %d %d %d %d\n", g.Glyph()->GlyphIndex(), g.Left(), g.Base(),
                      g.AdvanceWidth(), int32_t{g.XAdvance()}, int32_t{g.YAdvance()}, g.LigatureIndex(),
                      g.ComponentIndex());
        result += line;
      }
    }
    return result;
  }
  static void Tree(const TOTLFDebugBase& aNode, int32_t aDepth, std::string& aText) {
    aText += std::string(static_cast<size_t>(aDepth) * 2, ' ') + std::to_string(aNode.InternalIndex()) + " " +
             aNode.DisplayName() + "\n";
    if (const auto* parent = dynamic_cast<const TOTLFDebugActions*>(&aNode)) {
      for (int32_t i = 0; i < parent->Actions().Count(); ++i) Tree(parent->Actions().Items(i), aDepth + 1, aText);
    }
  }
  // The trace tree, then per position the internal indices of its actions.
  static std::string Trace(const TGlyphRun& aRun) {
    std::string result;
    Tree(aRun.DebugRoot(), 0, result);
    for (int32_t s = 0; s < aRun.Count(); ++s) {
      const TScriptSegment& segment = aRun.Items(s);
      for (int32_t i = 0; i < segment.Count(); ++i) {
        result += "position " + std::to_string(s) + "." + std::to_string(i) + ":";
        for (const TOTLFDebugActionBase* action : segment.Items(i).Actions())
          result += " " + std::to_string(action->InternalIndex());
        result += "\n";
      }
    }
    return result;
  }
  static void ExpectFixture(const std::string& aName, const std::string& aActual) {
    const std::string expected = ReadShapingFixture(aName);
    if (expected == aActual) return;
    const std::string written = (std::filesystem::temp_directory_path() / ("quillane-shaping-" + aName)).string();
    std::ofstream(written, std::ios::binary) << aActual;
    ADD_FAILURE() << aName << " differs from the stored output; this output is in " << written;
  }
};

const char* const kEnglishSample =
    "Official AVATAR Wave: office flow, affluent waffle. T.V. \"Yo,\" said LT to Ty.\n"
    "Caf\u00e9 vs cafe\u0301, na\u00efve \u00e0 la carte (r\u00e9sum\u00e9) \u2014 1,234.56 \u00bd!\n"
    "Typography kerns: AV AW AY Av Aw Ay FA LT LV LW LY PA TA Te To Tr Tu Tw Ty VA Ve Vo WA We Wo YA Ye Yo.";

const char* const kArabicSample =
    "\u0628\u0650\u0633\u0652\u0645\u0650 \u0671\u0644\u0644\u0651\u064e\u0647\u0650 "
    "\u0671\u0644\u0631\u0651\u064e\u062d\u0652\u0645\u064e\u0670\u0646\u0650 "
    "\u0671\u0644\u0631\u0651\u064e\u062d\u0650\u064a\u0645\u0650\n"
    "\u0644\u0627 \u0643\u062a\u0628 \u0644\u064a\u0644\u0649 \u0628\u06c0 \u0633\u0639\u064a\u062f "
    "\u0641\u064a \u0627\u0644\u0645\u062f\u0631\u0633\u0629 (\u0661\u0662\u0663) \u0640\u0640\u0644\u0627\u0645 "
    "\u0628\u064e\u064a\u0652\u062a\u064f\u0646\u064e\u0627 \u0644\u0650\u0644\u0652\u0623\u064e\u0637\u0652"
    "\u0641\u064e\u0627\u0644\u0650.";

TEST_F(ShapingFixture, DejaVuSansGlyphsAndPositionsAsStored) {
  Load(kFixtureDejaVu);
  ExpectFixture("dejavu_glyphs.txt", Glyphs(*Shape(kEnglishSample)));
  // Without the trace the glyphs and positions are the same, and nothing
  // was recorded.
  const std::unique_ptr<TGlyphRun> untraced = Shape(kEnglishSample, false);
  ExpectFixture("dejavu_glyphs.txt", Glyphs(*untraced));
  for (int32_t s = 0; s < untraced->Count(); ++s) {
    EXPECT_EQ(untraced->Items(s).DebugData().Actions().Count(), 0);
    for (int32_t i = 0; i < untraced->Items(s).Count(); ++i) EXPECT_TRUE(untraced->Items(s).Items(i).Actions().empty());
  }
}

TEST_F(ShapingFixture, AmiriGlyphsAndPositionsAsStored) {
  Load(kFixtureAmiri);
  ExpectFixture("amiri_glyphs.txt", Glyphs(*Shape(kArabicSample)));
  ExpectFixture("amiri_glyphs.txt", Glyphs(*Shape(kArabicSample, false)));
}

// A longer run, traced and not: the same glyphs and positions.
TEST_F(ShapingFixture, ALongRunShapesTheSameWithoutTrace) {
  Load(kFixtureAmiri);
  std::string text;
  for (int i = 0; i < 8; ++i) text += std::string(i > 0 ? " " : "") + kArabicSample;
  std::replace(text.begin(), text.end(), '\n', ' ');
  EXPECT_EQ(Glyphs(*Shape(text, false)), Glyphs(*Shape(text, true)));
}

TEST_F(ShapingFixture, TracesAsStored) {
  Load(kFixtureDejaVu);
  ExpectFixture("dejavu_trace.txt", Trace(*Shape("Official AV fi e\u0301 \u05d0(\u05d1)")));
}

TEST_F(ShapingFixture, ArabicTraceAsStored) {
  Load(kFixtureAmiri);
  ExpectFixture("amiri_trace.txt", Trace(*Shape("\u0628\u0650\u0633\u0652\u0645\u0650 \u0644\u0627 \u0643\u062a\u0628")));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

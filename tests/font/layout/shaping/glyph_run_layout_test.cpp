/*
 * Checks where glyphs land when a run is laid out in a rectangle: line breaking, vertical columns,
 * right-to-left text, hit testing and equal figure widths. The fixture gives its glyphs round
 * advance widths, so expected positions can be worked out by hand. Most tests add text, lay the
 * run out and then read positions from its segments; a run can be laid out again, which replaces
 * the earlier positions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "font/glyph/glyph_layers.h"
#include "font/variation/font_masters.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;

class GlyphRunLayout : public ShapingTest {
 protected:
  GlyphRunLayout() : fMetricsInstance(fFont.FontMasters().MetricsNeeded(*fFont.FontMasters().DefaultMaster())),
                     fMetrics(fMetricsInstance->Metrics()) {
    // The space gets no width here, so no expectation may depend on how wide it is.
    Chars({'a', ' ', '1', '2', 0x0628});
    Char('a')->Layers().DefaultMaster()->Metrics().InitAW(100);
    Char('1')->Layers().DefaultMaster()->Metrics().InitAW(300);
    Char('2')->Layers().DefaultMaster()->Metrics().InitAW(500);
    Char(0x0628)->Layers().DefaultMaster()->Metrics().InitAW(100);
  }
  // The rectangle starts at 0,0 and is 10000 high, so in these tests only aWidth limits a line.
  void Lay(TGlyphRun& aRun, int32_t aWidth, bool aAutoWrap, double aScale = 1) {
    aRun.CalcPositions({0, 0, aWidth, 10000}, aScale, {0, 0}, false, aAutoWrap, wmHorizontalTB, fMetrics, false,
                       false, gdmMonochrome);
  }
  // Gives "left,base " per glyph in run order, rounded to whole units; two glyphs of width 100 on
  // the first line read "0,0 100,0 ".
  std::string Places(const TGlyphRun& aRun) {
    std::string result;
    for (int32_t s = 0; s < aRun.Count(); ++s)
      for (int32_t i = 0; i < aRun.Items(s).Count(); ++i) {
        const TGlyphPositioning& g = aRun.Items(s).Items(i);
        result += std::to_string(std::lrint(g.Left())) + "," + std::to_string(std::lrint(g.Base())) + " ";
      }
    return result;
  }
  // Must stay declared before fMetrics: members are initialized in declaration order, and fMetrics
  // refers to what this instance returns.
  std::unique_ptr<TMetricsInstance> fMetricsInstance;
  const TVariationMetrics& fMetrics;
};

TEST_F(GlyphRunLayout, EmptyRunsAndTinyLineHeights) {
  TGlyphRun empty(&fFont);
  empty.CalcPositions({0, 0, 100, 100}, 2.0, {5, 7}, false, true, wmHorizontalTB, fMetrics, true, false,
                      gdmMonochrome);
  // The scale 2.0 and origin 5,7 passed in are not kept when the run has no glyphs.
  EXPECT_EQ(empty.Scale(), 0);
  EXPECT_EQ(empty.Origin(), (TPointF{0, 0}));
  EXPECT_EQ(empty.Bottom(), 0);
  EXPECT_EQ(empty.LineCount(), 0);

  TGlyphRun run(&fFont);
  run.AddText("aa", nullptr, nullptr);
  Lay(run, 1000, false, 1e-6);
  EXPECT_EQ(run.LineCount(), 1);
  EXPECT_EQ(run.Scale(), 1e-6);
}

TEST_F(GlyphRunLayout, AutoWrapBreaksWordsAndKeepsOneWideGlyph) {
  TGlyphRun run(&fFont);
  run.AddText("aaaa", nullptr, nullptr);
  // Two glyphs of 100 fit in 250; a third would end at 300, so it starts the second line.
  Lay(run, 250, true);
  // The line height comes from the font's metrics, so it is read back rather than written as a
  // number.
  const int32_t lh = run.Items(0).Items(0).LineHeight();
  ASSERT_GT(lh, 0);
  const std::string l = std::to_string(lh);
  EXPECT_EQ(Places(run), "0,0 100,0 0," + l + " 100," + l + " ");
  EXPECT_EQ(run.LineCount(), 2);

  // At a space the line breaks before the word.
  TGlyphRun words(&fFont);
  words.AddText("a aa", nullptr, nullptr);
  // Even with a space of no width "aa" would end at 300, so the whole word moves down, not just
  // its last glyph.
  Lay(words, 250, true);
  EXPECT_EQ(Places(words), "0,0 100,0 0," + l + " 100," + l + " ");

  // One glyph wider than the rectangle stays on its line.
  TGlyphRun wide(&fFont);
  wide.AddText("aa", nullptr, nullptr);
  Lay(wide, 50, true);
  EXPECT_EQ(Places(wide), "0,0 0," + l + " ");
  Lay(wide, 50, false);
  EXPECT_EQ(Places(wide), "0,0 100,0 ");
}

TEST_F(GlyphRunLayout, VerticalColumnsAndHitTests) {
  TGlyphRun run(&fFont);
  run.AddText("aa", nullptr, nullptr);
  Lay(run, 1000, false);
  const TScriptSegment& segment = run.Items(0);
  // Glyphs without outlines are hit in their cells.
  const double y = (segment.Items(1).Top() + segment.Items(1).Bottom()) / 2;
  // The second glyph's cell spans 100 to 200, so 150 hits it, while 5000 lies beyond the text.
  EXPECT_EQ(run.GlyphAtPos(150, y, true), &segment.Items(1));
  EXPECT_EQ(run.GlyphAtPos(5000, y, true), nullptr);

  run.CalcPositions({0, 0, 1000, 10000}, 1, {0, 0}, false, false, wmVerticalRL, fMetrics, false, false,
                    gdmMonochrome);
  // The first column starts at the right edge, 1000, and is as wide as the glyph's advance, 100.
  EXPECT_DOUBLE_EQ(segment.Items(0).Right(), 1000);
  EXPECT_DOUBLE_EQ(segment.Items(0).Left(), 900);
  EXPECT_DOUBLE_EQ(segment.Items(1).Top(), segment.Items(0).Bottom());
  // Rules out cells of no height, which would also pass the check above.
  EXPECT_GT(segment.Items(1).Top(), segment.Items(0).Top());
}

TEST_F(GlyphRunLayout, RightToLeftSegmentsRunLeftwards) {
  TGlyphRun run(&fFont);
  run.AddText("\u0628\u0628", nullptr, nullptr);
  Lay(run, 1000, false);
  const TScriptSegment& segment = run.Items(0);
  EXPECT_EQ(segment.Alignment(), taRightJustify);
  // The first glyph of the text ends at the right edge and the next one stands to its left.
  EXPECT_GT(segment.Items(0).Left(), segment.Items(1).Left());
  EXPECT_DOUBLE_EQ(segment.Items(0).Right(), 1000);
}

TEST_F(GlyphRunLayout, TabularFigures) {
  TGlyphRun run(&fFont);
  run.AddText("12a", nullptr, nullptr);
  TScriptSegment& segment = run.Items(0);
  run.TabularFigures(0, 0.1);
  // The widths 300 and 500 differ, so the figures can match only in the sum of width and
  // adjustment.
  auto advance = [&](int32_t i) { return segment.Items(i).AdvanceWidth() + segment.Items(i).XAdvance(); };
  EXPECT_EQ(advance(0), advance(1));
  EXPECT_EQ(segment.Items(2).XAdvance(), 0);
  // This second call works on figures already adjusted and must bring their XAdvance back to 0,
  // not add to it.
  run.TabularFigures(2, 0);
  EXPECT_EQ(segment.Items(0).XAdvance(), 0);
  EXPECT_EQ(segment.Items(1).XAdvance(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

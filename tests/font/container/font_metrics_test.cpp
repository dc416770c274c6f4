// Font-wide values measured from the glyphs: cap height and x-height, the
// vertical metrics, the boxes over the font and the calculated properties.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/outline_test_support.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;

// A new font (Init: 2048 units per em, .notdef with its box, an empty
// space) to which glyphs with one rectangle each are added.
class TMeasuredFont {
 public:
  TMeasuredFont() {
    fFont.Init(false, 0);
    fFont.BeginUpdate();
  }
  ~TMeasuredFont() { fFont.EndUpdate(false); }
  TMeasuredFont(const TMeasuredFont&) = delete;
  TMeasuredFont& operator=(const TMeasuredFont&) = delete;

  // A glyph for the code point holding the rectangle x0..x1, y0..y1, with
  // side bearings 50 and 50.
  TGlyphContainer* Add(int32_t aCodepoint, double x0, double y0, double x1, double y1) {
    TGlyphContainer* glyph = fFont.AddCharacterEx(aCodepoint);
    TGlyphLayerMaster& layer = *glyph->Layers().DefaultMaster();
    layer.Outline().Elements().AddPath(MakeContour({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}));
    layer.Metrics().InitSB(50, 50);
    return glyph;
  }
  TFontContainer& Font() { return fFont; }
  TFontMaster* Master() { return fFont.FontMasters().DefaultMaster(); }
  TVariationMetrics& Metrics() { return Master()->Metrics(); }

 private:
  TFontContainer fFont;
};

TEST(FontMetrics, HeightsFallBackOnTheirDefaults) {
  TMeasuredFont f;
  EXPECT_EQ(f.Font().CalcCapHeightAverage(f.Master()), 1434);
  EXPECT_EQ(f.Font().SuggestedAdditionalMetricsCapHeight(f.Master()), 1434);
  EXPECT_EQ(f.Font().SuggestedAdditionalMetricsxHeight(f.Master()), 1024);
  // "b", "d" and "t" do not count; the default is the cap height's.
  f.Add('b', 0, 0, 500, 1500);
  f.Add('t', 0, 0, 300, 1300);
  EXPECT_EQ(f.Font().CalcxHeightAverage(f.Master()), 1434);

  f.Add('H', 0, 0, 600, 1400);
  f.Add('O', 0, -11, 600, 1411);
  f.Add('x', 0, 0, 500, 1000);
  f.Add('o', 0, -11, 500, 1011);
  EXPECT_EQ(f.Font().CalcCapHeightAverage(f.Master()), 1406);  // (1400 + 1411) / 2, halves to even
  EXPECT_EQ(f.Font().CalcxHeightAverage(f.Master()), 1006);    // (1000 + 1011) / 2 = 1005.5
  f.Font().PerformMetricsCapx();
  EXPECT_EQ(f.Metrics().CapHeight(), 1400);
  EXPECT_EQ(f.Metrics().xHeight(), 1000);
}

TEST(FontMetrics, HorizontalMetricsFromTheInkOfTheFont) {
  const struct {
    const char* Name;
    // The measured character "H" and a glyph outside the measured range.
    double MeasuredBottom, MeasuredTop, OtherBottom, OtherTop;
    int32_t Ascender, Descender, Gap, ClipTop, ClipBottom;
  } cases[] = {
      // The span 1800 is below the em: scaled up to exactly one em.
      {"ink from -400 to 1400", -400, 1400, -400, 1400, 1593, -455, 0, 1400, -400},
      // The measured characters alone, then the gap for the rest.
      {"taller other glyphs", -100, 1400, -600, 1800, 1912, -136, 352, 1800, -600},
      {"a gap of at most em div 5", -500, 1600, -1000, 2000, 1600, -500, 409, 2000, -1000},
      // Less than 0.1 em measured: the extremes of every glyph.
      {"only a hyphen", 500, 600, -500, 1700, 1700, -500, 0, 1700, -500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMeasuredFont f;
    f.Add('-', 0, c.MeasuredBottom, 600, c.MeasuredTop);
    f.Add(0x0410, 0, c.OtherBottom, 600, c.OtherTop);
    f.Font().PerformMetricsHorizontal();
    EXPECT_EQ(f.Metrics().TypoAscender(), c.Ascender);
    EXPECT_EQ(f.Metrics().TypoDescender(), c.Descender);
    EXPECT_EQ(f.Metrics().TypoLineGap(), c.Gap);
    EXPECT_EQ(f.Metrics().WinAscent(), c.ClipTop);
    EXPECT_EQ(f.Metrics().WinDescent(), c.ClipBottom);
    EXPECT_EQ(f.Master()->MetricsEx().Ascender(), c.ClipTop);
    EXPECT_EQ(f.Master()->MetricsEx().Descender(), c.ClipBottom);
    EXPECT_EQ(f.Master()->MetricsEx().LineGap(), 0);
  }
}

TEST(FontMetrics, AFontWithoutInkKeepsItsHorizontalMetrics) {
  TMeasuredFont f;
  f.Metrics().SetTypoAscender(1234);
  f.Metrics().SetWinAscent(1500);
  f.Font().PerformMetricsHorizontal();
  EXPECT_EQ(f.Metrics().TypoAscender(), 1234);
  EXPECT_EQ(f.Metrics().WinAscent(), 1500);
}

TEST(FontMetrics, TheMeasuredCodePointsStartAt20) {
  const struct {
    int32_t Codepoint;
    bool Counts;
  } cases[] = {{0x13, false}, {0x14, true}, {0x7F, true}, {0x80, false}, {0x9F, false}, {0xA1, true},
               {0xFF, true},  {0x100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Codepoint);
    TMeasuredFont f;
    f.Add('H', 0, 0, 600, 1400);
    f.Add(c.Codepoint, -100, -300, 600, 1600);
    const TDoubleRect box = f.Font().CalculateMetricsBoundingBox(f.Master());
    EXPECT_EQ(box.Top, c.Counts ? -300 : 0);
    EXPECT_EQ(box.Bottom, c.Counts ? 1600 : 1400);
    // Every glyph but .notdef.
    EXPECT_EQ(f.Font().CalculateMetricsBoundingBoxAll(f.Master()).Top, -300);
  }
}

TEST(FontMetrics, SafeLineHeightAndWidth) {
  TMeasuredFont f;
  TVariationMetrics& metrics = f.Metrics();
  metrics.SetWinAscent(0);
  metrics.SetWinDescent(0);
  metrics.SetVertTypoAscender(0);
  metrics.SetVertTypoDescender(0);
  EXPECT_EQ(f.Font().GetSafeLineHeight(metrics), 2048);
  EXPECT_EQ(f.Font().GetSafeLineWidth(metrics), 2458);  // 2048 * 1.2
  metrics.SetWinAscent(1800);
  metrics.SetWinDescent(-400);
  metrics.SetVertTypoAscender(1000);
  metrics.SetVertTypoDescender(-1000);
  EXPECT_EQ(f.Font().GetSafeLineHeight(metrics), 2200);
  EXPECT_EQ(f.Font().GetSafeLineWidth(metrics), 2400);
}

TEST(FontMetrics, CalculatedPropertiesTakeTheFirstGlyphReachingAnExtreme) {
  TMeasuredFont f;
  TFontContainer& font = f.Font();
  font.Glyph(0)->Layers().DefaultMaster()->Outline().Clear();
  font.Glyph(0)->DefaultMetrics()->InitAW(500);
  f.Add('A', 0, 0, 600, 1500);                                       // glyph 2: 700 wide
  f.Add('B', -20, -200, 880, 1500);                                  // glyph 3: 1000 wide, as high
  TGlyphContainer* c = f.Add('C', 0, 0, 400, 800);                   // glyph 4: 500 wide
  c->Layers().DefaultMaster()->Outline().Elements().AddPath(outline_test::Square(100, 900, 50));
  const TCalculatedProperties p = font.CalcCalculatedProperties(f.Master());
  EXPECT_EQ(p.TotalPoints, 16);
  EXPECT_EQ(p.MaxPoints, 8);
  EXPECT_EQ(p.MaxPointsIndex, 4);
  EXPECT_EQ(p.MaxContours, 2);
  EXPECT_EQ(p.MaxComponentElementsIndex, -1);  // no glyph counts any
  EXPECT_EQ(p.AdvanceWidthMax, 1000);
  EXPECT_EQ(p.AdvanceWidthMaxIndex, 3);
  EXPECT_EQ(p.MinLeftSideBearing, 50);
  EXPECT_EQ(p.MinLeftSideBearingIndex, 2);
  EXPECT_EQ(p.MaxXExtent, 950);
  // Every glyph with an advance counts for the average width, outlines or
  // not: .notdef, the space and 700 + 1000 + 500.
  ASSERT_EQ(font.Glyph(1)->DefaultMetrics()->IntValueAW(), 550);
  EXPECT_EQ(p.AvgCharWidth, (500 + 550 + 2200) / 5);
  EXPECT_EQ(font.CalculateAvgCharWidth(), p.AvgCharWidth);
  EXPECT_EQ(p.BreakChar, 0x20);
  EXPECT_EQ(p.FirstCharacter, 0x20);
  EXPECT_EQ(p.LastCharacter, 0xA0);
  EXPECT_EQ(p.BoundingBoxInfo.yMaxIndex, 2);
  EXPECT_EQ(p.BoundingBoxInfo.yMinIndex, 3);
  EXPECT_EQ(p.BoundingBoxInfo.xMaxIndex, 3);
  EXPECT_EQ(p.BoundingBoxInfo.BoundingBox.Bottom, 1500);

  // A monospaced font whose "a" is much narrower than the average.
  font.GetDefaultVarInstance()->fPanose.Proportion = 9;
  f.Add('a', 0, 0, 100, 500);  // 200 wide
  EXPECT_EQ(font.CalcCalculatedProperties(f.Master()).AvgCharWidth, 200);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

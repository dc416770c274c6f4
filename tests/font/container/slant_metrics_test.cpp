#include <gtest/gtest.h>

#include <array>

#include "container_test_support.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_metrics.h"

namespace quillane {
namespace {

using container_test::AddBox;

// Subscript sizes and offsets, superscript sizes and offsets, strikeout,
// underline.
std::array<int32_t, 12> ScriptMetrics(const TFontMaster& aMaster) {
  const TVariationMetrics& m = aMaster.Metrics();
  return {m.SubscriptXSize(),   m.SubscriptYSize(),     m.SubscriptXOffset(),   m.SubscriptYOffset(),
          m.SuperscriptXSize(), m.SuperscriptYSize(),   m.SuperscriptXOffset(), m.SuperscriptYOffset(),
          m.StrikeoutSize(),    m.StrikeoutPosition(), m.UnderlineThickness(), m.UnderlinePosition()};
}

struct TFont {
  explicit TFont(bool aIsSymbol = false, int32_t aEm = 2048) {
    Font.Init(aIsSymbol, 0);
    Font.GlobalMetrics().UnitsPerEm = aEm;
  }
  TFontMaster& Master() { return *Font.FontMasters().DefaultMaster(); }
  // A new glyph on the code point with one box.
  TGlyphContainer& Add(int32_t aCodepoint, double aLeft, double aBottom, double aRight, double aTop) {
    Font.BeginUpdate();
    TGlyphContainer& glyph = *Font.AddCharacterEx(aCodepoint);
    Font.EndUpdate(false);
    AddBox(glyph, aLeft, aBottom, aRight, aTop);
    return glyph;
  }
  TFontContainer Font;
};

TEST(SlantMetrics, DefaultsWithoutGlyphsToMeasure) {
  TFont upright(false, 1000);
  upright.Master().Metrics().SetxHeight(500);
  upright.Font.AutoCalcAdditionalMetrics();
  EXPECT_EQ(ScriptMetrics(upright.Master()),
            (std::array<int32_t, 12>{700, 650, 0, 150, 700, 650, 0, 450, 50, 250, 25, -50}));

  TFont symbol(true);
  symbol.Font.AutoCalcAdditionalMetrics();
  const auto s = ScriptMetrics(symbol.Master());
  EXPECT_EQ((std::array<int32_t, 4>{s[0], s[1], s[3], s[7]}), (std::array<int32_t, 4>{1230, 1230, 790, 790}));

  // The horizontal offsets multiply by the angle in radians.
  TFont italic;
  italic.Master().MetricsEx().SetItalicAngle(-12);
  italic.Font.AutoCalcAdditionalMetrics();
  const auto i = ScriptMetrics(italic.Master());
  EXPECT_EQ((std::array<int32_t, 4>{i[2], i[3], i[6], i[7]}), (std::array<int32_t, 4>{45, 307, 135, 922}));
}

TEST(SlantMetrics, FiguresUnderscoreAndEmDashAreMeasured) {
  // Figure 500 x 700 on the baseline; superscript 300 x 450 from 400;
  // subscript from -200.
  const auto addTriple = [](TFont& f, const std::array<int32_t, 3>& aTriple, double aShift) {
    f.Add(aTriple[0], 0, 0, 500, 700);
    f.Add(aTriple[1], 0, 400 + aShift, 300, 850 + aShift);
    f.Add(aTriple[2], 0, -200 - aShift, 300, 250 - aShift);
  };
  const std::array<int32_t, 12> second{1229, 1317, 0, 200, 1229, 1317, 0, 400, 102, 0, 51, -102};
  {
    SCOPED_TRACE("second triple alone");
    TFont f;
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master()), second);
  }
  {
    SCOPED_TRACE("the first triple wins");
    TFont f;
    addTriple(f, {0x30, 0x2070, 0x2080}, 100);
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master())[7], 500);
    EXPECT_EQ(ScriptMetrics(f.Master())[3], 300);
  }
  {
    SCOPED_TRACE("a figure on glyph 0 is not used");
    TFont f;
    f.Font.AddCharacter(0x30, 0);
    f.Add(0x2070, 0, 500, 300, 950);
    f.Add(0x2080, 0, -300, 300, 150);
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master()), second);
  }
  {
    SCOPED_TRACE("underscore and em dash");
    TFont f;
    f.Add(0x5F, 0, -300, 500, -200);
    f.Add(0x2014, 0, 300, 1000, 360);
    f.Font.AutoCalcAdditionalMetrics();
    const auto m = ScriptMetrics(f.Master());
    EXPECT_EQ((std::array<int32_t, 4>{m[8], m[9], m[10], m[11]}), (std::array<int32_t, 4>{60, 360, 100, -200}));
  }
  {
    SCOPED_TRACE("an underscore above the baseline is not used");
    TFont f;
    f.Add(0x5F, 0, -100, 500, 50);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master())[11], -102);
  }
}

TEST(SlantMetrics, OnlyTheLeadingPrimaryMastersAreWritten) {
  TFont f;
  TFontMaster& second = f.Font.FontMasters().AddMaster();
  TFontMaster& intermediate = f.Font.FontMasters().AddMaster();
  intermediate.SetLayerType(ltIntermediateMaster);
  TFontMaster& last = f.Font.FontMasters().AddMaster();
  f.Font.AutoCalcAdditionalMetrics();
  EXPECT_EQ(second.Metrics().SuperscriptYOffset(), 922);
  EXPECT_EQ(intermediate.Metrics().SuperscriptYOffset(), 0);
  EXPECT_EQ(last.Metrics().SuperscriptYOffset(), 0);
}

TEST(SlantMetrics, CaretOffsetsOfTheItalicPrimaryMasters) {
  TFont f;
  TGlyphContainer& i = f.Add(0x49, 100, 0, 300, 1400);
  TFontMaster& italic = f.Font.FontMasters().AddMaster();
  italic.MetricsEx().SetItalicAngle(-12);
  TFontMaster& intermediate = f.Font.FontMasters().AddMaster();
  intermediate.SetLayerType(ltIntermediateMaster);
  intermediate.MetricsEx().SetItalicAngle(-12);
  for (TFontMaster* master : {&italic, &intermediate}) {
    TGlyphLayerMaster& layer = *i.Layers().ForceMaster(master, false);
    layer.Outline().Elements().AddElements(i.MainOutline()->Elements());
    layer.Metrics().InitAW(i.DefaultMetrics()->ValueAW());
  }
  f.Font.CalcCaretOffsets();
  EXPECT_EQ(f.Master().Metrics().CaretOffset(), 0);
  EXPECT_EQ(intermediate.Metrics().CaretOffset(), 0);
  // An upright stem measured along slanted lines has unequal bearings.
  EXPECT_GT(italic.Metrics().CaretOffset(), 0);

  // A default master with a caret offset stops the calculation.
  italic.Metrics().SetCaretOffset(0);
  f.Master().Metrics().SetCaretOffset(5);
  f.Font.CalcCaretOffsets();
  EXPECT_EQ(italic.Metrics().CaretOffset(), 0);
}

}  // namespace
}  // namespace quillane

#include <gtest/gtest.h>

#include "font/glyph/composite_member.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_metrics.h"
#include "container_test_support.h"

namespace quillane {
namespace {

using container_test::AddNamedGlyphs;

TCompositeMember& Place(TGlyphContainer& aGlyph, TGlyphContainer& aPlaced, double aDx = 0) {
  TCompositeMember& member = aGlyph.MainOutline()->Elements().AddComponent()->Component();
  member.ConnectGlyph(&aPlaced);
  member.offsetX = aDx;
  return member;
}

std::vector<bool> Flags(TGlyphContainer& aGlyph) {
  std::vector<bool> result;
  for (const TCompositeMember* member : aGlyph.MainOutline()->Elements().OutlineComponents())
    result.push_back(member->UseMetrics);
  return result;
}

void SetAdvance(TGlyphContainer& aGlyph, double aAdvance) { aGlyph.DefaultMetrics()->InitAW(aAdvance); }

TEST(LinkedMetrics, FormulaOfTheComponentsAndClearing) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TGlyphContainer& composite = *font.Glyph(2);
  font.Glyph(0)->SetName("a");
  font.Glyph(1)->SetName("acutecomb");
  EXPECT_EQ(composite.ToFormula(), "");
  Place(composite, *font.Glyph(0));
  Place(composite, *font.Glyph(1));
  EXPECT_EQ(composite.ToFormula(), "a+acutecomb");

  font.BeginUpdate();
  composite.SetExpressionLSB(" base() ");
  composite.SetExpressionAH("x");
  composite.ClearExpressions();
  EXPECT_TRUE(composite.States().Contains(gsPropertyChanged));
  font.EndUpdate(false);
  EXPECT_EQ(composite.ExpressionLSB(), "");
  EXPECT_EQ(composite.ExpressionAH(), "");
}

TEST(LinkedMetrics, UseMyMetricsGoesToTheFirstUnchangedMemberOfTheSameAdvance) {
  struct Case {
    const char* name;
    double scaleA, dxA, dxB;
    std::vector<bool> expected;
  };
  const Case cases[] = {
      {"A scaled, B matches", 2, 0, 0, {false, true}},
      {"both match: the first", 1, 0, 0, {true, false}},
      {"B moved, A scaled: none", 2, 0, 20, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddNamedGlyphs(font, 3);
    TGlyphContainer& composite = *font.Glyph(2);
    Place(composite, *font.Glyph(0), c.dxA).xScale = c.scaleA;
    Place(composite, *font.Glyph(1), c.dxB).UseMetrics = true;
    font.UpdateUseMyMetrics();
    EXPECT_EQ(Flags(composite), c.expected);
  }

  // Another advance does not match.
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  Place(*font.Glyph(1), *font.Glyph(0));
  SetAdvance(*font.Glyph(0), 500);
  font.UpdateUseMyMetrics();
  EXPECT_EQ(Flags(*font.Glyph(1)), std::vector<bool>{false});
}

TEST(LinkedMetrics, UseMyMetricsBecomesBaseFormulas) {
  struct Case {
    const char* name;
    bool flagged;
    double scale, advance;
    bool expected;
  };
  const Case cases[] = {
      {"flagged, unchanged, same advance", true, 1, 0, true},
      {"not flagged", false, 1, 0, false},
      {"scaled", true, 2, 0, false},
      {"another advance", true, 1, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddNamedGlyphs(font, 2);
    TGlyphContainer& composite = *font.Glyph(1);
    TCompositeMember& member = Place(composite, *font.Glyph(0));
    member.UseMetrics = c.flagged;
    member.xScale = c.scale;
    if (c.advance != 0) SetAdvance(*font.Glyph(0), c.advance);
    font.SetUseMetricsExpressions();
    const TOutlineMetrics& metrics = *composite.DefaultMetrics();
    EXPECT_EQ(composite.ExpressionLSB(), c.expected ? "base()" : "");
    EXPECT_EQ(composite.ExpressionAW(), c.expected ? "base()" : "");
    EXPECT_EQ(composite.ExpressionRSB(), "");
    EXPECT_EQ(metrics.TargetLSB(), c.expected ? etGlyph : etValue);
    EXPECT_EQ(metrics.TargetAW(), c.expected ? etGlyph : etValue);
    EXPECT_FALSE(composite.States().Contains(gsPropertyChanged));
  }
}

}  // namespace
}  // namespace quillane

// Widening a generated font: case mappings, the marks of an accents font,
// and the characters derived from written punctuation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/outline_test_support.h"
#include "templates/character_extension.h"
#include "templates/font_template.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;

std::unique_ptr<TContour> Rectangle(double x0, double y0, double x1, double y1) {
  return MakeContour({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// A new font in an open update with the context of a generation run.
class TWidenedFont {
 public:
  explicit TWidenedFont(bool aSymbolTemplate = false) {
    fTemplate.IsSymbol = aSymbolTemplate;
    fFont.Init(false, 0);
    fFont.BeginUpdate();
    Context.FontContainer = &fFont;
    Context.FontTemplate = &fTemplate;
    Context.Settings.IncludePredefinedDiacriticalMarks = false;
  }
  ~TWidenedFont() { fFont.EndUpdate(false); }
  TWidenedFont(const TWidenedFont&) = delete;
  TWidenedFont& operator=(const TWidenedFont&) = delete;

  // A glyph for the code point with one rectangle.
  int32_t Add(int32_t aCodepoint, double x0, double y0, double x1, double y1) {
    Outline(fFont.AddCharacterEx(aCodepoint)).Elements().AddPath(Rectangle(x0, y0, x1, y1));
    return fFont.GlyphCount() - 1;
  }
  static TOutlineBase& Outline(TGlyphContainer* aGlyph) { return aGlyph->Layers().DefaultMaster()->Outline(); }
  TOutlineBase& OutlineOf(int32_t aCodepoint) {
    const int32_t index = fFont.GlyphIndexByCodepoint(aCodepoint);
    EXPECT_GE(index, 0) << aCodepoint;
    return Outline(fFont.Glyph(std::max(index, 0)));
  }
  TFontContainer& Font() { return fFont; }
  int32_t GlyphOf(int32_t aCodepoint) { return fFont.GlyphIndexByCodepoint(aCodepoint); }

  TFontGenerationContext Context;

 private:
  TFontContainer fFont;
  TFontTemplate fTemplate;
};

TEST(CharacterExtension, ALetterWrittenInOneCaseServesTheOther) {
  TWidenedFont f;
  const int32_t capitalA = f.Add('A', 0, 0, 500, 1400);
  const int32_t smallB = f.Add('b', 0, 0, 400, 1500);
  const int32_t capitalC = f.Add('C', 0, 0, 500, 1400);
  const int32_t smallC = f.Add('c', 0, 0, 400, 1000);
  const int32_t glyphs = f.Font().GlyphCount();
  AddMissingCaseMappings(f.Context);
  EXPECT_EQ(f.GlyphOf('a'), capitalA);
  EXPECT_EQ(f.GlyphOf('B'), smallB);
  EXPECT_EQ(f.GlyphOf('C'), capitalC);
  EXPECT_EQ(f.GlyphOf('c'), smallC);
  EXPECT_EQ(f.GlyphOf('d'), -1);
  EXPECT_EQ(f.Font().GlyphCount(), glyphs);  // no outline is copied
}

TEST(CharacterExtension, ASymbolTemplateGetsNothing) {
  TWidenedFont f(true);
  f.Context.Settings.IncludePredefinedDiacriticalMarks = true;
  f.Add('A', 0, 0, 500, 1400);
  f.Add('.', 0, 0, 100, 100);
  f.Add(0x2022, 0, 0, 100, 100);
  const int32_t entries = f.Font().Characters().Count();
  AddMissingCaseMappings(f.Context);
  AddPredefinedDiacritics(f.Context);
  EXPECT_EQ(f.Font().Characters().Count(), entries);
}

TEST(CharacterExtension, TheMarksComeFromTheAccentsFont) {
  // Ink box of the mark of a code point.
  auto ink = [](TWidenedFont& f, int32_t aCodepoint) { return f.OutlineOf(aCodepoint).BoundingBoxInk(); };
  TWidenedFont plain;
  plain.Context.Settings.IncludePredefinedDiacriticalMarks = true;
  plain.Add('H', 0, 0, 500, 1400);
  plain.Add('x', 0, 0, 400, 1000);
  const int32_t ownAcute = plain.Add(0x00B4, 100, 1500, 200, 1700);
  AddPredefinedDiacritics(plain.Context);
  EXPECT_EQ(plain.GlyphOf(0x00B4), ownAcute);
  for (const int32_t codepoint : kPredefinedDiacritics) {
    ASSERT_GE(plain.GlyphOf(codepoint), 0) << codepoint;
    EXPECT_GT(plain.OutlineOf(codepoint).NumberOfContours(), 0) << codepoint;
  }

  TWidenedFont large;
  large.Context.Settings.IncludePredefinedDiacriticalMarks = true;
  large.Context.Settings.FontGenerationScale = 150;
  large.Add('H', 0, 0, 500, 1400);
  large.Add('x', 0, 0, 400, 1000);
  AddPredefinedDiacritics(large.Context);
  for (const int32_t codepoint : {0x0060, 0x02DB, 0x00B8}) {
    SCOPED_TRACE(codepoint);
    const TDoubleRect small = ink(plain, codepoint);
    const TDoubleRect big = ink(large, codepoint);
    EXPECT_NEAR(big.Right - big.Left, 1.5 * (small.Right - small.Left), 1.0);
    EXPECT_NEAR(std::abs(big.Top - big.Bottom), 1.5 * std::abs(small.Top - small.Bottom), 1.0);
  }
  // Ogonek and cedilla hang below the baseline wherever the letters end.
  for (const int32_t codepoint : {0x02DB, 0x00B8}) EXPECT_LE(std::min(ink(plain, codepoint).Top, ink(plain, codepoint).Bottom), 0);
}

TEST(CharacterExtension, DerivedCharactersAreMappedWithoutTheMarks) {
  TWidenedFont f;
  const int32_t bullet = f.Add(0x2022, 0, 400, 200, 600);
  const int32_t apostrophe = f.Add('\'', 0, 1000, 100, 1400);
  const int32_t quote = f.Add('"', 0, 1000, 300, 1400);
  const int32_t mapped = f.Add(0x201D, 0, 1000, 300, 1400);  // written in its own cell
  AddPredefinedDiacritics(f.Context);
  EXPECT_EQ(f.GlyphOf(0x00B7), bullet);
  EXPECT_EQ(f.GlyphOf(0x2219), bullet);
  EXPECT_EQ(f.GlyphOf(0x2018), apostrophe);
  EXPECT_EQ(f.GlyphOf(0x2019), apostrophe);
  EXPECT_EQ(f.GlyphOf(0x201C), quote);
  EXPECT_EQ(f.GlyphOf(0x201D), mapped);
  EXPECT_EQ(f.GlyphOf(0x2026), -1);  // no full stop
  for (const int32_t codepoint : kPredefinedDiacritics) EXPECT_EQ(f.GlyphOf(codepoint), -1);
}

TEST(CharacterExtension, TheEllipsisRepeatsTheTurnedFullStop) {
  const struct {
    const char* Name;
    bool Tail;
    int32_t Contours;
  } cases[] = {{"a square dot", false, 3}, {"a dot with a tail", true, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWidenedFont f;
    const int32_t stop = f.Add('.', 0, 0, 100, 100);
    if (c.Tail) TWidenedFont::Outline(f.Font().Glyph(stop)).Elements().AddPath(Rectangle(40, -150, 60, -20));
    f.Font().Glyph(stop)->DefaultMetrics()->InitSB(40, 70);
    AddPredefinedDiacritics(f.Context);
    ASSERT_GE(f.GlyphOf(0x2026), 0);
    EXPECT_NE(f.GlyphOf(0x2026), stop);
    TOutlineBase& ellipsis = f.OutlineOf(0x2026);
    EXPECT_EQ(ellipsis.NumberOfContours(), c.Contours);
    const TOutlineMetrics& metrics = *f.Font().Glyph(f.GlyphOf(0x2026))->DefaultMetrics();
    EXPECT_EQ(metrics.IntValueLSB(), 40);
    EXPECT_EQ(metrics.IntValueRSB(), 70);
    if (!c.Tail) {
      // Three dots turned by 30 degrees, each 100 (cos 30 + sin 30) wide,
      // the last starting 2.8 widths after the first.
      const double w = 100 * (std::cos(std::numbers::pi / 6) + std::sin(std::numbers::pi / 6));
      const TDoubleRect ink = ellipsis.BoundingBoxInk();
      EXPECT_NEAR(ink.Right - ink.Left, 3.8 * w, 0.01);
    }
    EXPECT_EQ(f.OutlineOf('.').NumberOfContours(), c.Contours / 3);
  }
}

// A hand-made accents font: acute and grave centred at 1350, a dot above
// centred at 1230, an ogonek below the baseline.
class TAccents {
 public:
  TAccents() {
    fFont.Init(false, 0);
    fFont.BeginUpdate();
    Add(0x00B4, 200, 1200, 400, 1500);
    Add(0x0060, 100, 1300, 300, 1400);
    Add(0x02D9, 100, 1190, 200, 1270);
    Add(0x02DB, 100, -300, 250, 50);
  }
  ~TAccents() { fFont.EndUpdate(false); }
  TAccents(const TAccents&) = delete;
  TAccents& operator=(const TAccents&) = delete;
  TFontContainer& Font() { return fFont; }

 private:
  void Add(int32_t aCodepoint, double x0, double y0, double x1, double y1) {
    TGlyphLayerMaster& layer = *fFont.AddCharacterEx(aCodepoint)->Layers().DefaultMaster();
    layer.Outline().Elements().AddPath(Rectangle(x0, y0, x1, y1));
    layer.Metrics().InitSB(60, 60);
  }
  TFontContainer fFont;
};

TEST(CharacterExtension, MarksComeFromTheAccentsFontScaledAndCentredOnTheMid) {
  const struct {
    double Scale;
    // The ink box the grave, the dot above and the ogonek get.
    double GraveTop, GraveHeight, DotTop, OgonekTop;
  } cases[] = {
      // mid 1200: the grave (centre 1350) moves down 150, the dot (1230)
      // stays, the ogonek never moves.
      {1.0, 1150, 100, 1190, -300},
      // Half as large again: the grave centred on 2025 moves to 1200, the
      // dot centred on 1845 too.
      {1.5, 1125, 150, 1140, -450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Scale);
    TAccents accents;
    TWidenedFont f;
    const int32_t ownAcute = f.Add(0x00B4, 0, 1100, 300, 1300);
    AddMarksFromAccentsFont(f.Font(), accents.Font(), 1200, c.Scale);
    EXPECT_EQ(f.GlyphOf(0x00B4), ownAcute);
    EXPECT_EQ(f.OutlineOf(0x00B4).BoundingBox().Top, 1100);
    const TDoubleRect grave = f.OutlineOf(0x0060).BoundingBoxInk();
    EXPECT_NEAR(grave.Top, c.GraveTop, 0.5);
    EXPECT_NEAR(grave.Bottom - grave.Top, c.GraveHeight, 1e-6);
    EXPECT_NEAR(f.OutlineOf(0x02D9).BoundingBoxInk().Top, c.DotTop, 0.5);
    EXPECT_NEAR(f.OutlineOf(0x02DB).BoundingBoxInk().Top, c.OgonekTop, 1e-6);
    // Marks the accents font lacks are not made up.
    EXPECT_EQ(f.GlyphOf(0x02C6), -1);
    // The metrics come along with the outline.
    EXPECT_EQ(f.Font().Glyph(f.GlyphOf(0x0060))->DefaultMetrics()->IntValueAW(), 320);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

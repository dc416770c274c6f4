// Font-wide values measured from the glyphs: cap height and x-height, the
// vertical metrics with their line gap and clipping values, the boxes over
// the font and the calculated properties the font tables need.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

int32_t RoundInt(double aValue) { return static_cast<int32_t>(Round(aValue)); }
// CeilInt and FloorInt round extents outwards, so that no ink is cut off: a top of 710.2 becomes
// 711, a bottom of -203.1 becomes -204.
int32_t CeilInt(double aValue) { return static_cast<int32_t>(std::ceil(aValue)); }
int32_t FloorInt(double aValue) { return static_cast<int32_t>(std::floor(aValue)); }

// The y axis points up in font units, so Top holds the smaller y and Bottom the larger one. That
// is why the height of a glyph is read from Bottom throughout this code.
TDoubleRect Union(const TDoubleRect& a, const TDoubleRect& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// A running union that takes its first box unchanged.
struct TBoxUnion {
  TDoubleRect Box{};
  // Without this flag the zero rectangle would take part in the union: a first box from 100 to 700
  // would come out as 0 to 700. When nothing is added, Box stays all zeros.
  bool Empty = true;
  void Add(const TDoubleRect& aBox) {
    Box = Empty ? aBox : Union(Box, aBox);
    Empty = false;
  }
};

// The glyph's layer at aLayer, freed when the measurement ends.
template <class Work>
auto Measure(TGlyphContainer& aGlyph, TBaseLayer* aLayer, Work aWork) {
  const std::unique_ptr<TLayerInstance> instance = aGlyph.Layers().InstanceNeededEx(aLayer);
  // The instance lives until aWork has returned. Callers may take numbers and boxes out by value,
  // but must not keep a reference to the layer, its outline or its metrics.
  return aWork(instance->Layer());
}

// The code points whose glyphs set the line metrics of a font that is not
// a symbol font: 20 to 127 (the controls from 20 on count when they are
// mapped) and 160 to 255.
bool SetsLineMetrics(int64_t aCodepoint) {
  return (aCodepoint >= 20 && aCodepoint <= 127) || (aCodepoint >= 160 && aCodepoint <= 255);
}

}  // namespace

TDoubleRect TFontContainer::CalculateMetricsBoundingBoxAll(TBaseLayer* aLayer) {
  TBoxUnion box;
  for (TGlyphContainer* glyph : *fGlyphs) {
    // The box of .notdef must not stretch the line metrics, so it is left out here, while
    // CalculateFontBoundingBox counts it. Glyphs without outlines, such as a space, add nothing
    // either.
    if (glyph->Name() == ".notdef") continue;
    Measure(*glyph, aLayer, [&](TBaseGlyphLayer& aGlyphLayer) {
      if (aGlyphLayer.Outline().HasOutlines()) box.Add(aGlyphLayer.Outline().BoundingBoxInk());
    });
  }
  return box.Box;
}

TDoubleRect TFontContainer::CalculateMetricsBoundingBox(TBaseLayer* aLayer) {
  // The code point ranges of SetsLineMetrics do not suit a symbol font, whose characters sit
  // elsewhere (its space is looked up at 0xF020 below), so the whole font is measured instead.
  if (fIsSymbol) return CalculateMetricsBoundingBoxAll(aLayer);
  TBoxUnion box;
  fCharacters->EnsureSorted();
  for (int32_t k = 0; k < fCharacters->Count(); ++k) {
    const TCharacterContainer& entry = fCharacters->GetItem(k);
    // An entry may have no glyph. A glyph mapped at two code points is measured twice, which does
    // not change a union.
    if (!SetsLineMetrics(entry.Codepoint()) || entry.Glyph() == nullptr) continue;
    Measure(*entry.Glyph(), aLayer, [&](TBaseGlyphLayer& aGlyphLayer) {
      if (aGlyphLayer.Outline().HasOutlines()) box.Add(aGlyphLayer.Outline().BoundingBoxInk());
    });
  }
  return box.Box;
}

// Finds the box over the glyphs with outlines and, for each side, the index of the glyph that sets
// it. If no glyph has outlines, the result stays as Init left it.
TBoundingBoxInfo TFontContainer::CalculateFontBoundingBox(TBaseLayer* aLayer) {
  TBoundingBoxInfo info;
  info.Init();
  bool first = true;
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    Measure(*Glyph(i), aLayer, [&](TBaseGlyphLayer& aGlyphLayer) {
      if (!aGlyphLayer.Outline().HasOutlines()) return;
      const TDoubleRect box = aGlyphLayer.Outline().BoundingBox();
      TDoubleRect& all = info.BoundingBox;
      if (first) {
        all = box;
        // The first glyph with outlines owns all four sides, so the comparisons below have real
        // values to start from. On a tie the lower index stays: if glyphs 3 and 7 both reach -50
        // on the left, xMinIndex is 3.
        info.xMinIndex = info.xMaxIndex = info.yMinIndex = info.yMaxIndex = i;
        first = false;
        return;
      }
      // Only a glyph going strictly beyond takes an extreme over.
      if (box.Left < all.Left) {
        all.Left = box.Left;
        info.xMinIndex = i;
      }
      if (box.Right > all.Right) {
        all.Right = box.Right;
        info.xMaxIndex = i;
      }
      if (box.Top < all.Top) {
        all.Top = box.Top;
        info.yMinIndex = i;
      }
      if (box.Bottom > all.Bottom) {
        all.Bottom = box.Bottom;
        info.yMaxIndex = i;
      }
    });
  }
  return info;
}

namespace {

// The top of the glyph of aCodepoint (no test for outlines); aDefault when
// the code point is not mapped or the top is 0.
int32_t SuggestedHeight(TFontContainer& aFont, TBaseLayer* aLayer, int32_t aCodepoint, int32_t aDefault) {
  TGlyphContainer* glyph = nullptr;
  if (!aFont.GlyphByCodepoint(aCodepoint, glyph)) return aDefault;
  const int32_t top = RoundInt(glyph->BoundingBoxInk(aLayer).Bottom);
  return top != 0 ? top : aDefault;
}

// The mean top of the glyphs with outlines of the letters listed.
template <class Letters>
int32_t AverageHeight(TFontContainer& aFont, TBaseLayer* aLayer, const Letters& aLetters, int32_t aDefault) {
  double sum = 0;
  int32_t count = 0;
  for (const char letter : aLetters) {
    TGlyphContainer* glyph = nullptr;
    if (!aFont.GlyphByCodepoint(static_cast<unsigned char>(letter), glyph)) continue;
    Measure(*glyph, aLayer, [&](TBaseGlyphLayer& aGlyphLayer) {
      if (!aGlyphLayer.Outline().HasOutlines()) return;
      // Each top is rounded before it is added, and the mean is rounded again: tops of 700.4,
      // 701.4 and 712 add up to 2113, and a third of that gives 704. The sum is a double, so the
      // division keeps its fraction.
      sum += RoundInt(aGlyphLayer.Outline().BoundingBoxInk().Bottom);
      ++count;
    });
  }
  return count == 0 ? aDefault : RoundInt(sum / count);
}

}  // namespace

int32_t TFontContainer::SuggestedAdditionalMetricsCapHeight(TBaseLayer* aLayer) {
  // With 1000 units per em the fallback is 700, with 2048 it is 1434.
  return SuggestedHeight(*this, aLayer, 'H', RoundInt(fGlobalMetrics->UnitsPerEm * 0.7));
}

int32_t TFontContainer::SuggestedAdditionalMetricsxHeight(TBaseLayer* aLayer) {
  return SuggestedHeight(*this, aLayer, 'x', RoundInt(fGlobalMetrics->UnitsPerEm * 0.5));
}

int32_t TFontContainer::CalcCapHeightAverage(TBaseLayer* aLayer) {
  return AverageHeight(*this, aLayer, std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                       RoundInt(fGlobalMetrics->UnitsPerEm * 0.7));
}

int32_t TFontContainer::CalcxHeightAverage(TBaseLayer* aLayer) {
  // The lower-case letters without ascenders or dots; the default is the
  // cap height's.
  return AverageHeight(*this, aLayer, std::string_view("acegmnopqrsuvwxyz"),
                       RoundInt(fGlobalMetrics->UnitsPerEm * 0.7));
}

// Each primary master is measured on its own layer and gets its own heights, unlike in
// PerformMetricsHorizontal, where the masters share one set of values.
void TFontContainer::PerformMetricsCapx() {
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster* master = &fFontMasters->Items(m);
    if (!master->IsPrimary()) continue;
    master->Metrics().SetCapHeight(SuggestedAdditionalMetricsCapHeight(master));
    master->Metrics().SetxHeight(SuggestedAdditionalMetricsxHeight(master));
  }
}

// Derives one set of line metrics from the boxes of all masters, primary or not, and writes it to
// the primary ones. The typographic values come from the measured letters, the clipping values
// from the ink of the whole font.
void TFontContainer::PerformMetricsHorizontal() {
  TBoxUnion all, measured;
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster* master = &fFontMasters->Items(m);
    all.Add(CalculateMetricsBoundingBoxAll(master));
    measured.Add(CalculateMetricsBoundingBox(master));
  }
  const int32_t em = fGlobalMetrics->UnitsPerEm;
  const TDoubleRect& A = all.Box;
  const TDoubleRect& M = measured.Box;
  const int32_t a = CeilInt(A.Bottom);
  const int32_t b = FloorInt(A.Top);
  int32_t ascender = a;
  int32_t descender = b;
  // Letters less than a tenth of the em high, below 100 units at 1000 per em, are no basis for a
  // line: none of the code points is mapped, or only flat signs are. The box over the whole font
  // then stays in use.
  if (!(M.Bottom - M.Top < em * 0.1)) {
    ascender = CeilInt(M.Bottom);
    descender = FloorInt(M.Top);
  }
  // No ink anywhere: nothing to derive the metrics from.
  if (ascender - descender <= 0) return;
  // The height is above 0 here because of the return before. A line lower than the em is stretched
  // to it: 700 and -200 at 1000 units give a factor of 1.11, an ascender of 778 and a descender of
  // -222. The descender is derived by subtraction so that the two span exactly one em in spite of
  // the rounding.
  const double g = static_cast<double>(em) / (ascender - descender);
  if (g > 1) {
    ascender = CeilInt(ascender * g);
    descender = ascender - em;
  }
  // The gap makes up for ink beyond the typographic height, limited to 0 up to a fifth of the em.
  // With a = 900, b = -250 and a height of 1000 it is 150; an ink height of 1300 would ask for 300
  // and gets 200.
  const int32_t gap = std::min(std::max((a - b) - (ascender - descender), 0), em / 5);
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster* master = &fFontMasters->Items(m);
    if (!master->IsPrimary()) continue;
    TVariationMetrics& metrics = master->Metrics();
    metrics.SetTypoAscender(ascender);
    metrics.SetTypoDescender(descender);
    metrics.SetTypoLineGap(gap);
    metrics.SetWinAscent(a);
    // The descent is stored with its sign, negative below the baseline; GetSafeLineHeight relies
    // on this when it subtracts.
    metrics.SetWinDescent(b);
    master->MetricsEx().SetAscender(a);
    master->MetricsEx().SetDescender(b);
    master->MetricsEx().SetLineGap(0);
  }
}

int32_t TFontContainer::GetSafeLineHeight(const TVariationMetrics& aActiveMetrics) const {
  const int32_t em = fGlobalMetrics->UnitsPerEm;
  // With an ascent of 900 and a descent of -250 the height is 1150. Metrics that are unset or
  // nearly flat, below a tenth of the em, give the em instead, so a caller does not get a height
  // of 0.
  const int32_t d = aActiveMetrics.WinAscent() - aActiveMetrics.WinDescent();
  return em * 0.1 > d ? em : d;
}

int32_t TFontContainer::GetSafeLineWidth(const TVariationMetrics& aActiveMetrics) const {
  const int32_t em = fGlobalMetrics->UnitsPerEm;
  int32_t d = aActiveMetrics.VertTypoAscender() - aActiveMetrics.VertTypoDescender();
  if (em * 0.1 > d) d = em;
  // The vertical extent is widened by a fifth: 1000 units give a line width of 1200.
  return RoundInt(d * 1.2);
}

TCalculatedProperties TFontContainer::CalcCalculatedProperties(TBaseLayer* aLayer) {
  TCalculatedProperties p;
  p.Init();
  p.FirstCharacter = p.LastCharacter = 0;
  p.FirstCharacterIndex = p.LastCharacterIndex = -1;
  // 64 bits, since the sum can pass the 32-bit range: 65535 glyphs of 40000 units make 2621400000.
  int64_t widthSum = 0;
  int32_t widthCount = 0;
  // The value replaces the maximum (with its index) when strictly greater.
  const auto maximum = [](int32_t aValue, int32_t aIndex, int32_t& aMax, int32_t& aMaxIndex) {
    if (aValue > aMax) {
      aMax = aValue;
      aMaxIndex = aIndex;
    }
  };
  // The first value, or a smaller (a greater, for a maximum) one, is kept.
  const auto extreme = [](int32_t aValue, int32_t aIndex, bool aSmaller, int32_t& aCurrent, int32_t& aCurrentIndex) {
    // An index of -1 means that no value was taken yet, so the index fields must start at -1.
    // Without that test a starting value of 0 would beat every positive bearing.
    if (aCurrentIndex == -1 || (aSmaller ? aValue < aCurrent : aValue > aCurrent)) {
      aCurrent = aValue;
      aCurrentIndex = aIndex;
    }
  };
  for (int32_t i = 0; i < GlyphCount(); ++i) {
    Measure(*Glyph(i), aLayer, [&](TBaseGlyphLayer& aGlyphLayer) {
      TOutlineBase& outline = aGlyphLayer.Outline();
      const TOutlineMetrics& metrics = aGlyphLayer.Metrics();
      const int32_t points = outline.NumberOfPoints();
      p.TotalPoints += points;
      maximum(points, i, p.MaxPoints, p.MaxPointsIndex);
      maximum(outline.NumberOfContours(), i, p.MaxContours, p.MaxContoursIndex);
      maximum(outline.NumberOfCompositePoints(), i, p.MaxCompositePoints, p.MaxCompositePointsIndex);
      maximum(outline.NumberOfCompositeContours(), i, p.MaxCompositeContours, p.MaxCompositeContoursIndex);
      maximum(outline.NumberOfComponentsElements(), i, p.MaxComponentElements, p.MaxComponentElementsIndex);
      maximum(outline.NumberOfComponentDepth(), i, p.MaxComponentDepth, p.MaxComponentDepthIndex);
      maximum(outline.SizeOfInstructions(), i, p.MaxSizeOfInstructions, p.MaxSizeOfInstructionsIndex);

      const int32_t width = metrics.IntValueAW();
      // Glyphs without width, such as combining marks, do not lower the average: widths of 600, 0
      // and 500 give 550.
      if (width > 0) {
        widthSum += width;
        ++widthCount;
      }
      maximum(width, i, p.AdvanceWidthMax, p.AdvanceWidthMaxIndex);
      const TDoubleRect box = outline.BoundingBox();
      if (outline.HasOutlines()) {
        const int32_t lsb = metrics.IntValueHmxtLSB();
        extreme(lsb, i, true, p.MinLeftSideBearing, p.MinLeftSideBearingIndex);
        extreme(metrics.IntValueHmxtRSB(), i, true, p.MinRightSideBearing, p.MinRightSideBearingIndex);
        // The extent runs from the origin to the right edge of the ink: a bearing of 50 and a box
        // 400 wide give 450.
        extreme(lsb + RoundInt(box.Right - box.Left), i, false, p.MaxXExtent, p.MaxXExtentIndex);
      }
      maximum(metrics.IntValueAH(), i, p.AdvanceHeightMax, p.AdvanceHeightMaxIndex);
      const int32_t tsb = metrics.IntValueHmxtTSB();
      extreme(tsb, i, true, p.MinTopSideBearing, p.MinTopSideBearingIndex);
      extreme(metrics.IntValueHmxtBSB(), i, true, p.MinBottomSideBearing, p.MinBottomSideBearingIndex);
      extreme(tsb + RoundInt(box.Bottom - box.Top), i, false, p.MaxYExtent, p.MaxYExtentIndex);
    });
  }
  GetMinMaxIndexValues(p.FirstCharacter, p.LastCharacter, p.FirstCharacterIndex, p.LastCharacterIndex);
  // Symbol fonts map their characters into the private use area, where the space is 0xF020. If the
  // code point is not mapped, the break character is 0.
  const int32_t breakChar = fIsSymbol ? 0xF020 : 0x20;
  p.BreakChar = CharacterByCodepoint(breakChar) != nullptr ? breakChar : 0;
  p.AvgCharWidth = widthCount > 0 ? static_cast<int32_t>(widthSum / widthCount) : 0;
  // A monospaced font: the average is the width of "a" when that is
  // clearly narrower.
  TGlyphContainer* a = nullptr;
  if (GetDefaultVarInstance()->fPanose.Proportion == 9 && GlyphByCodepoint('a', a)) {
    if (const TOutlineMetrics* metrics = a->DefaultMetrics()) {
      // An average of 1000 sets the limit at 700: an "a" of 600 replaces it, one of 720 does not.
      // Many double-width glyphs can raise the average this way.
      if (p.AvgCharWidth * 0.7 > metrics->IntValueAW()) p.AvgCharWidth = metrics->IntValueAW();
    }
  }
  p.BoundingBoxInfo = CalculateFontBoundingBox(aLayer);
  return p;
}

int32_t TFontContainer::CalculateAvgCharWidth() {
  // Runs the whole calculation, which goes over the glyphs twice, for this one value; keep the
  // result rather than calling this in a loop.
  return CalcCalculatedProperties(fFontMasters->DefaultMaster()).AvgCharWidth;
}

void TFontContainer::FixLSB() {
  for (TGlyphContainer* glyph : *fGlyphs)
    if (TOutlineMetrics* metrics = glyph->DefaultMetrics()) metrics->FixLSB();
}

}  // namespace quillane

// The caret offset of italic masters and the script, strikeout and
// underline metrics the OS/2 table carries.
#include <cmath>
#include <cstdint>
#include <memory>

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

int32_t RoundSlantValue(double aValue) { return static_cast<int32_t>(Round(aValue)); }

// In degrees; a master whose angle is no further than this from zero counts as upright and gets no
// caret offset.
constexpr double kAngleTolerance = 0.0001;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The ink box of the glyph's layer at aLayer.
TDoubleRect InkBox(TGlyphContainer& aGlyph, TBaseLayer* aLayer) {
  // The instance owns the layer that is measured, so it must stay alive until the box has been
  // returned by value.
  const std::unique_ptr<TLayerInstance> instance = aGlyph.Layers().InstanceNeededEx(aLayer);
  return instance->Layer().Outline().BoundingBoxInk();
}

// Figure, superscript figure and subscript figure, tried in this order.
constexpr int32_t kFigureTriples[3][3] = {
    {0x0030, 0x2070, 0x2080},
    {0x0031, 0x00B9, 0x2081},
    {0x0032, 0x00B2, 0x2082},
};

}  // namespace

// Goes through the layers of every glyph, not just those of one master, and reports each outline
// as changed.
void TFontContainer::ItalicAngleChanged() {
  for (TGlyphContainer* glyph : *fGlyphs)
    for (TGlyphLayerMaster* layer : glyph->Layers()) layer->Outline().Changed();
}

void TFontContainer::CalcCaretOffsets() {
  TGlyphContainer* glyph = nullptr;
  if (!GlyphByCodepoint(0x0049, glyph)) return;
  const TFontMaster* defaultMaster = fFontMasters->DefaultMaster();
  // A nonzero offset in the default master is taken as already set and stops the calculation for
  // all masters, not just for that one.
  if (defaultMaster == nullptr || defaultMaster->Metrics().CaretOffset() != 0) return;
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) CalcCaretOffset(fFontMasters->Items(m), *glyph);
}

void TFontContainer::CalcCaretOffset(TFontMaster& aMaster, TGlyphContainer& aGlyph) {
  if (!aMaster.IsPrimary() || std::fabs(aMaster.MetricsEx().ItalicAngle()) <= kAngleTolerance) return;
  const std::unique_ptr<TLayerInstance> instance = aGlyph.Layers().InstanceNeededEx(&aMaster);
  const TBaseGlyphLayer& layer = instance->Layer();
  if (!layer.Outline().HasOutlines()) return;
  // Half the difference of the slanted side bearings: 30 on the left and 80 on the right give -25.
  aMaster.Metrics().SetCaretOffset(
      RoundSlantValue((layer.Metrics().ValueLSBSlanted() - layer.Metrics().ValueRSBSlanted()) / 2));
}

// Starts from fixed shares of the em and replaces them with measurements where suitable glyphs
// exist. The x-height must be set beforehand, as the default strikeout position is derived from
// it.
void TFontContainer::AutoCalcAdditionalMetrics() {
  const double em = fGlobalMetrics->UnitsPerEm;
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster& master = fFontMasters->Items(m);
    // Ends the whole loop, so primary masters are expected to come before the others in the list.
    if (!master.IsPrimary()) break;
    const double rad = master.MetricsEx().ItalicAngle() * kRadiansPerDegree;
    double xs = 0.7;
    double ys = 0.65;
    int32_t sub = RoundSlantValue(em * 0.15);
    int32_t sup = RoundSlantValue(em * 0.45);
    // Symbol fonts use fixed values and measure no figures: an em of 1000 gives sizes of 601 and
    // offsets of 386.
    if (fIsSymbol) {
      xs = ys = 0.6006;
      sub = sup = RoundSlantValue(em * 0.3857);
    } else {
      for (const auto& triple : kFigureTriples) {
        TGlyphContainer* glyphs[3] = {};
        bool complete = true;
        for (int32_t i = 0; i < 3 && complete; ++i)
          complete = GlyphByCodepoint(triple[i], glyphs[i]) && glyphs[i]->GlyphIndex() > 0;
        if (!complete) continue;
        // Top is the lowest y, Bottom the highest.
        const TDoubleRect F = InkBox(*glyphs[0], &master);
        const TDoubleRect P = InkBox(*glyphs[1], &master);
        const TDoubleRect B = InkBox(*glyphs[2], &master);
        // With an em of 1000, a superscript must start more than 150 units above the figure's
        // lower edge to replace the default; a rise of 300 is stored as 300.
        if (P.Top - F.Top > em * 0.15) sup = RoundSlantValue(P.Top - F.Top);
        // The subscript offset is the positive distance of the subscript
        // figure below the figure.
        if (B.Top - F.Top < em * -0.05) sub = RoundSlantValue(F.Top - B.Top);
        const double fWidth = F.Right - F.Left;
        const double pWidth = P.Right - P.Left;
        const double fHeight = F.Bottom - F.Top;
        const double pHeight = P.Bottom - P.Top;
        // Both widths must exceed a tenth of the em, which also keeps the division away from zero.
        // Widths of 330 and 550 give a scale of 0.6; otherwise 0.7 stays.
        if (fWidth > em * 0.1 && pWidth > em * 0.1) xs = pWidth / fWidth;
        if (fHeight > em * 0.1 && pHeight > em * 0.1) ys = pHeight / fHeight;
        // The first complete triple decides, even if some of its measurements were rejected; those
        // values keep their defaults.
        break;
      }
    }
    TVariationMetrics& metrics = master.Metrics();
    metrics.SetSubscriptXSize(RoundSlantValue(em * xs));
    metrics.SetSubscriptYSize(RoundSlantValue(em * ys));
    metrics.SetSubscriptXOffset(-RoundSlantValue(sub * rad * xs));
    metrics.SetSubscriptYOffset(sub);
    metrics.SetSuperscriptXSize(RoundSlantValue(em * xs));
    metrics.SetSuperscriptYSize(RoundSlantValue(em * ys));
    // Follows the slant at the raised height: with sup 300, an angle of -12 degrees and xs 0.6,
    // the product is about -37.7, so the offset is 38.
    metrics.SetSuperscriptXOffset(-RoundSlantValue(sup * rad * xs));
    metrics.SetSuperscriptYOffset(sup);
    metrics.SetStrikeoutSize(RoundSlantValue(em * 0.05));
    metrics.SetStrikeoutPosition(RoundSlantValue(metrics.xHeight() / 2.0));
    metrics.SetUnderlineThickness(RoundSlantValue(em * 0.025));
    metrics.SetUnderlinePosition(-RoundSlantValue(em * 0.05));
    TGlyphContainer* glyph = nullptr;
    if (GlyphByCodepoint(0x005F, glyph)) {
      const TDoubleRect box = InkBox(*glyph, &master);
      // Bottom is the upper edge, so the underscore counts only if it lies wholly below the
      // baseline. A stroke from -125 to -75 gives thickness 50 and position -75.
      if (box.Bottom < 0) {
        metrics.SetUnderlineThickness(RoundSlantValue(box.Bottom - box.Top));
        metrics.SetUnderlinePosition(RoundSlantValue(box.Bottom));
      }
    }
    // The em dash, when present, replaces both strikeout defaults: a stroke from 230 to 290 gives
    // size 60 and position 290, its upper edge.
    if (GlyphByCodepoint(0x2014, glyph)) {
      const TDoubleRect box = InkBox(*glyph, &master);
      metrics.SetStrikeoutSize(RoundSlantValue(box.Bottom - box.Top));
      metrics.SetStrikeoutPosition(RoundSlantValue(box.Bottom));
    }
  }
}

}  // namespace quillane

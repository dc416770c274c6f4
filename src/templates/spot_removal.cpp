/*
 * Deletes small isolated contours from the glyphs of a font, judging small by a stroke width
 * measured on the font's own letters, and separately smooths the outlines. The stroke is measured
 * by drawing a letter to a bitmap and eroding it until less than half of its dark pixels remain.
 * RemoveUnwantedSpots ties the steps together: it averages the measurements, sets the side
 * bearings, reads the average character width and then runs up to four deletion passes on each
 * glyph. Everything edits the default master layer in place.
 */
#include "templates/spot_removal.h"

#include <algorithm>
#include <optional>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/element_drawing.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/geometry/outline_contours.h"
#include "font/geometry/outline_optimizer.h"
#include "font/primitives/geometry.h"
#include "platform/cairo_canvas.h"

namespace quillane {

namespace {

// The stroke raster's longer side, without its margin.
constexpr int32_t kStrokeRasterSize = 400;
constexpr int32_t kStrokeRasterMargin = 5;
constexpr int32_t kDefaultLeftSideBearing = 60;
constexpr int32_t kDefaultRightSideBearing = 80;
// The letters the stroke is measured on, in this order.
constexpr int32_t kStrokeLetters[] = {'f', 'C', 'm', 'Z'};

TGlyphLayerMaster* DefaultLayer(TFontContainer& aFont, int32_t aGlyphIndex) {
  return aFont.Glyph(aGlyphIndex)->Layers().DefaultMaster();
}

// For callers that cannot go on without an outline: a missing default layer raises here, whereas
// MeasureStrokeWidth returns -1 and the loops over all glyphs skip it.
TOutlineBase& DefaultOutline(TFontContainer& aFont, int32_t aGlyphIndex) {
  TGlyphLayerMaster* layer = DefaultLayer(aFont, aGlyphIndex);
  if (layer == nullptr) RaiseFontException("The glyph has no default master layer");
  return layer->Outline();
}

}  // namespace

int32_t CountDarkPixels(const TBitmap32& aBitmap, uint32_t aValue) {
  int32_t count = 0;
  for (int32_t y = 1; y < aBitmap.Height() - 1; ++y) {
    const TColor32* row = aBitmap.ScanLine(y);
    for (int32_t x = 1; x < aBitmap.Width() - 1; ++x)
      if (RgbOfPixel(row[x]) < aValue) ++count;
  }
  return count;
}

void ErodeDarkPixels(TBitmap32& aBitmap, uint32_t aValue) {
  // Neighbours are read from this copy. Read from the bitmap being changed, a pixel just turned
  // white would whiten the next one too, and a single round could eat through a whole stroke.
  const TBitmap32 copy = aBitmap;
  for (int32_t y = 1; y < aBitmap.Height() - 1; ++y)
    for (int32_t x = 1; x < aBitmap.Width() - 1; ++x) {
      bool light = false;
      for (int32_t dy = -1; dy <= 1 && !light; ++dy)
        for (int32_t dx = -1; dx <= 1 && !light; ++dx) light = RgbOfPixel(copy.Pixel(x + dx, y + dy)) > aValue;
      if (light) aBitmap.SetPixel(x, y, 0x00FFFFFFu);
    }
}

int32_t MeasureStrokeWidth(TFontContainer& aFont, int32_t aGlyphIndex) {
  TGlyphLayerMaster* layer = DefaultLayer(aFont, aGlyphIndex);
  if (layer == nullptr) return -1;
  const TDoubleRect box = layer->Outline().BoundingBox();
  if (box.Right - box.Left <= 2) return -1;
  const int32_t w = RoundToInt(box.Right - box.Left);
  const int32_t h = RoundToInt(box.Bottom - box.Top);
  double f = 1;
  // Only larger glyphs are scaled, and only down: a box of 800 by 600 units gives f = 0.5 and a
  // raster of 410 by 310 pixels, while one of 300 by 200 keeps f = 1.
  if (w > kStrokeRasterSize || h > kStrokeRasterSize) f = static_cast<double>(kStrokeRasterSize) / std::max(w, h);
  const int32_t width = RoundToInt(w * f) + 2 * kStrokeRasterMargin;
  const int32_t height = RoundToInt(h * f) + 2 * kStrokeRasterMargin;
  TBitmap32 raster(width, height);
  raster.Clear(clWhite32);
  TOutlinePositionScaleTransformData place;
  // Puts the box just inside the margin, which keeps the ink off the outermost pixels that
  // counting and erosion leave out. With f = 0.5, Left = 40, Top = -200 and height = 310 the
  // origin is (5 - 20, 305 - 100) = (-15, 205).
  place.Origin = {static_cast<float>(kStrokeRasterMargin - RoundToInt(box.Left * f)),
                  static_cast<float>(height - kStrokeRasterMargin + RoundToInt(box.Top * f))};
  place.Scale = f;
  layer->DrawCanvas(raster, {0, 0, width, height}, InitOutlineDrawOptions(96), place);

  const int32_t m = CountDarkPixels(raster, kStrokeDarkValue);
  int32_t rounds = 0;
  if (m > 0) {
    int32_t before = m;
    // With m = 1000 and counts of 800, 620 and 480 after successive rounds, the loop ends at 480,
    // the first below 500, with rounds = 3. The round that ends the loop is counted too.
    for (;;) {
      ErodeDarkPixels(raster, kStrokeDarkValue);
      const int32_t o = CountDarkPixels(raster, kStrokeDarkValue);
      ++rounds;
      // A round that takes nothing away would never end the loop.
      if (o < 0.5 * m || o == before) break;
      before = o;
    }
  }
  // A round takes up to one pixel from each side of a stroke, hence the 2; dividing by f turns
  // pixels back into font units. 10 rounds at f = 0.5 give 40. A raster without dark pixels gives
  // 0.
  return RoundToInt(2.0 * rounds / f);
}

void RemoveSmallContours(TFontContainer& aFont, int32_t aGlyphIndex, double aSize, double aDistance) {
  TOutlineBase& outline = DefaultOutline(aFont, aGlyphIndex);
  TOutlineElements& elements = outline.Elements();
  if (outline.GlyphType() != gtSimple || elements.Count() < 2) return;
  // Made for the first small contour, before anything is deleted: its
  // indices are the outline's as the pass found it, and the pass deletes
  // from the back, so that every index still to come is unchanged.
  std::optional<TContourProximity> proximity;
  for (int32_t k = elements.Count() - 1; k >= 0; --k) {
    const TDoubleRect box = outline.ElementVisualBoundingBox(k);
    // Both sides must be strictly smaller than aSize, so a long thin contour stays however narrow
    // it is.
    if (!(aSize > box.Right - box.Left && aSize > box.Bottom - box.Top)) continue;
    if (!proximity) proximity.emplace(elements.OutlineContours(), aDistance);
    if (!proximity->FartherThanDistance(k)) continue;
    elements.Delete(k);
    // Keeps the proximity data in step with the outline, so that a deleted spot no longer counts
    // as a neighbour of the contours still to be tested.
    proximity->Remove(k);
  }
}

void SetDefaultSideBearings(TFontContainer& aFont) {
  for (TGlyphContainer* glyph : aFont.Glyphs()) {
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    if (layer != nullptr && layer->Outline().Elements().Count() > 0)
      layer->Metrics().InitSB(kDefaultLeftSideBearing, kDefaultRightSideBearing);
  }
}

void MoveGlyphOutline(TFontContainer& aFont, int32_t aGlyphIndex, double aDiffX, double aDiffY) {
  DefaultOutline(aFont, aGlyphIndex).MoveOutline(aDiffX, aDiffY);
}

void ScaleGlyphOutline(TFontContainer& aFont, int32_t aGlyphIndex, double aScaleX, double aScaleY, int32_t aMode) {
  TOutlineBase& outline = DefaultOutline(aFont, aGlyphIndex);
  TCoordinatePoint centre{0, 0};
  if (aMode == 1) {
    const TDoubleRect ink = outline.BoundingBoxInk();
    centre = {(ink.Left + ink.Right) / 2, (ink.Top + ink.Bottom) / 2};
  }
  outline.DoTransformScale(aScaleX, aScaleY, centre);
}

void RemoveUnwantedSpots(TFontGenerationContext& aContext) {
  TFontContainer& font = *aContext.FontContainer;
  int32_t sum = 0;
  int32_t count = 0;
  for (const int32_t letter : kStrokeLetters) {
    const int32_t index = font.GlyphIndexByCodepoint(letter);
    if (index < 0) continue;
    sum += MeasureStrokeWidth(font, index);  // -1 for a letter that cannot be measured
    ++count;
  }
  // Done before the early return below, so the glyphs get their bearings even when no stroke could
  // be measured and nothing is deleted.
  SetDefaultSideBearings(font);
  const double avg = font.CalculateAvgCharWidth();
  if (sum <= 0 || count <= 0) return;
  // Divided as a double to keep the fraction: 38, 42 and 41 with one letter unmapped give 121 / 3
  // = 40.33.
  const double l = static_cast<double>(sum) / count;
  const double em = font.GlobalMetrics().UnitsPerEm;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    if (TGlyphLayerMaster* layer = DefaultLayer(font, i)) {
      // The width before any pass.
      const TDoubleRect box = layer->Outline().BoundingBox();
      const double w = box.Right - box.Left;
      // The passes add up, each allowing larger spots but asking for more distance. With l = 40,
      // avg = 500 and em = 1000, a glyph 800 wide gets all four: sizes 40, 80, 120 and 200 at
      // distances 0, 250, 350 and 450. One 2000 wide misses the last, as w must stay below 4 *
      // avg.
      RemoveSmallContours(font, i, l, 0);
      if (w > avg) RemoveSmallContours(font, i, 2 * l, 0.25 * em);
      if (w > 1.25 * avg) RemoveSmallContours(font, i, 3 * l, 0.35 * em);
      if (1.5 * avg < w && w < 4 * avg) RemoveSmallContours(font, i, 5 * l, 0.45 * em);
    }
    // The step's share of the bar, from 46 to 47 as the glyphs are done;
    // every glyph reports, also one without a layer, so that the reports
    // count the glyphs.
    aContext.Progress("Removing unwanted spots", 46 + (i + 1) / font.GlyphCount());
  }
}

void SmoothGlyphOutlines(TFontGenerationContext& aContext) {
  double tolerance = 0;
  switch (aContext.Filter) {
    // Leaves before the font is touched, so the outlines stay exactly as they were.
    case stNone: return;
    case stSmooth: tolerance = 2; break;
    case stSuper: tolerance = 3; break;
    case stExtreme: tolerance = 5; break;
  }
  TFontContainer& font = *aContext.FontContainer;
  for (TGlyphContainer* glyph : font.Glyphs())
    if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster()) layer->Outline().OptimizeContours(tolerance);
}

}  // namespace quillane

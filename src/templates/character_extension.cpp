/*
 * Widens a font's character set in place, either by pointing more code points at a glyph it has or
 * by building a new glyph from an existing outline. The two entry points that take a context
 * return at once for a symbol template. AddPredefinedDiacritics imports the accents font into a
 * temporary container when the setting asks for it, hands both containers to
 * AddMarksFromAccentsFont, then derives dots, ellipsis and quotes. Each step looks a code point up
 * before adding it, so a written character wins over a derived one.
 */
#include "templates/character_extension.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/geometry.h"
#include "rtl/streams.h"
#include "templates/accents_font.h"
#include "templates/font_template.h"
#include "templates/spot_removal.h"

namespace quillane {

namespace {

constexpr int32_t kMarkTolerance = 50;
constexpr int32_t kFullStop = 0x002E;
constexpr int32_t kEllipsis = 0x2026;

// A context without a template counts as not symbol, so the character set is still extended.
bool IsSymbolTemplate(const TFontGenerationContext& aContext) {
  return aContext.FontTemplate != nullptr && aContext.FontTemplate->IsSymbol;
}

// Reads the accents font into aAccents.
void ImportAccentsFont(TFontContainer& aAccents) {
  TMemoryStream stream;
  LoadAccentsFont(stream);
  // Back to the start, so that the import does not depend on where the load left the position.
  stream.SetPosition(0);
  TOpenTypeImporter importer(aAccents);
  importer.ImportFromStream(stream, TImportContext::Normal);
}

// Each of aAdded that is unmapped goes to the glyph of aSource, when that
// is mapped.
void MapToSource(TFontContainer& aFont, int32_t aSource, std::initializer_list<int32_t> aAdded) {
  // The added code points share the source's glyph index; no outline is made for them.
  const int32_t source = aFont.GlyphIndexByCodepoint(aSource);
  if (source < 0) return;
  for (const int32_t codepoint : aAdded)
    if (aFont.GlyphIndexByCodepoint(codepoint) < 0) aFont.AddCharacter(codepoint, source);
}

// Three dots: the full stop turned by 30 degrees about its ink centre,
// then its contours repeated 1.4 and 2.8 times the turned width to the
// right, with the full stop's side bearings.
void AddEllipsis(TFontContainer& aFont) {
  const int32_t stop = aFont.GlyphIndexByCodepoint(kFullStop);
  if (stop < 0 || aFont.GlyphIndexByCodepoint(kEllipsis) >= 0) return;
  TGlyphLayerMaster* source = aFont.Glyph(stop)->Layers().DefaultMaster();
  TGlyphLayerMaster* layer = aFont.AddCharacterEx(kEllipsis)->Layers().DefaultMaster();
  if (source == nullptr || layer == nullptr) return;
  // The turning and repeating below work on this copy, so the written full stop keeps its shape.
  layer->CopyFrom(*source);
  TOutlineBase& outline = layer->Outline();
  const TDoubleRect ink = outline.BoundingBoxInk();
  outline.TransMatrix(
      RotateMatrixOf((ink.Left + ink.Right) / 2, (ink.Top + ink.Bottom) / 2, std::numbers::pi / 6));
  // Measured again because the turn changes the width. With a turned width of 100 the copies move
  // by 140 and 280, which leaves 40 between neighbouring dots.
  const TDoubleRect turned = outline.BoundingBoxInk();
  const double w = turned.Right - turned.Left;
  // Taken before the loop, which lengthens the element list: only the first dot's contours are
  // repeated, each time from their original place. A full stop of one contour ends as three.
  const int32_t n = outline.NumberOfContours();
  TOutlineElements& elements = outline.Elements();
  for (const double offset : {1.4 * w, 2.8 * w})
    for (int32_t k = 0; k < n && k < elements.Count(); ++k)
      if (TOutlineElement* copy = elements.AddElement(*elements.Element(k))) copy->MoveElement(offset, 0);
  // The turn moves the curves' extremes away from their points, so new ones are added before
  // redundant points are removed.
  outline.AddOnCurveExtremes(true);
  outline.RemoveRedundantPoints(true, true, 0, 0);
  layer->Metrics().InitSB(source->Metrics().IntValueLSB(), source->Metrics().IntValueRSB());
}

}  // namespace

void AddMissingCaseMappings(TFontGenerationContext& aContext) {
  if (IsSymbolTemplate(aContext)) return;
  TFontContainer& font = *aContext.FontContainer;
  // Both glyphs are looked up before anything is mapped. With 'A' at glyph 5 and no 'a', 'a' is
  // mapped to glyph 5 too; with neither, both stay unmapped.
  for (int32_t i = 0; i < 26; ++i) {
    const int32_t lower = 'a' + i;
    const int32_t upper = 'A' + i;
    const int32_t lowerGlyph = font.GlyphIndexByCodepoint(lower);
    const int32_t upperGlyph = font.GlyphIndexByCodepoint(upper);
    if (lowerGlyph < 0 && upperGlyph >= 0)
      font.AddCharacter(lower, upperGlyph);
    else if (upperGlyph < 0 && lowerGlyph >= 0)
      font.AddCharacter(upper, lowerGlyph);
  }
}

void AddMarksFromAccentsFont(TFontContainer& aFont, TFontContainer& aAccents, int32_t aMid, double aScale) {
  for (const int32_t codepoint : kPredefinedDiacritics) {
    if (aFont.GlyphIndexByCodepoint(codepoint) >= 0) continue;
    const int32_t mark = aAccents.GlyphIndexByCodepoint(codepoint);
    if (mark < 0) continue;
    TGlyphLayerMaster* source = aAccents.Glyph(mark)->Layers().DefaultMaster();
    TGlyphLayerMaster* layer = aFont.AddCharacterEx(codepoint)->Layers().DefaultMaster();
    if (source == nullptr || layer == nullptr) continue;
    layer->CopyFrom(*source);
    // Relies on AddCharacterEx putting the new glyph last; the scale and move helpers take an
    // index, not a layer.
    const int32_t index = aFont.GlyphCount() - 1;
    ScaleGlyphOutline(aFont, index, aScale, aScale, 0);
    // Measured after scaling, so that the centre compares with aMid in the font's own units. For
    // aMid 600, a centre at 640 stays, being within the tolerance, and one at 700 moves down by
    // 100.
    const TDoubleRect ink = layer->Outline().BoundingBoxInk();
    const int32_t cy = RoundToInt((ink.Top + ink.Bottom) / 2);
    // Marks at or below the baseline (ogonek, cedilla) stay where they are.
    if (cy > 0 && std::abs(cy - aMid) > kMarkTolerance) MoveGlyphOutline(aFont, index, 0, aMid - cy);
  }
}

void AddPredefinedDiacritics(TFontGenerationContext& aContext) {
  if (IsSymbolTemplate(aContext)) return;
  TFontContainer& font = *aContext.FontContainer;
  TFontMaster* master = font.FontMasters().DefaultMaster();
  // Halfway between the capitals' and the lower-case letters' heights.
  const int32_t mid = (font.CalcCapHeightAverage(master) + font.CalcxHeightAverage(master)) / 2;
  // The setting governs the accents font's marks alone; the derived characters below are added
  // either way. The scale is a percentage, so 100 leaves the marks at their own size.
  if (aContext.Settings.IncludePredefinedDiacriticalMarks) {
    TFontContainer accents;
    ImportAccentsFont(accents);
    AddMarksFromAccentsFont(font, accents, mid, aContext.Settings.FontGenerationScale / 100);
  }
  MapToSource(font, 0x2022, {0x00B7, 0x2219});
  AddEllipsis(font);
  MapToSource(font, 0x0027, {0x2018, 0x2019});
  MapToSource(font, 0x0022, {0x201C, 0x201D});
}

}  // namespace quillane

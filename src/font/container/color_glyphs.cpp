#include "font/container/color_glyphs.h"

#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"

namespace quillane {

TColorGlyph& TColorGlyphs::Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
  return fItems.Add(std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
}

TDoubleRect TColorGlyphs::GetBoundingBox(TBaseLayer* aLayer) const {
  TDoubleRect result;
  bool first = true;
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph == nullptr) continue;
    const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
    const TDoubleRect box = instance->Layer().Outline().BoundingBoxInk();
    result = first ? box : UnionDoubleRect(result, box);
    first = false;
  }
  return result;
}

void TColorGlyphs::DrawOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aTransform, int32_t aPaletteIndex) {
  GlyphPainter().DrawColorGlyphs(aCanvas, *this, aOutlineDrawOptions, aTransform, aPaletteIndex);
}

const std::vector<TAlphaColor>& TFontPalettes::Items(int32_t aIndex) const {
  if (!ValidIndex(aIndex)) throw EArgumentOutOfRangeException("Argument out of range");
  return fPalettes[static_cast<size_t>(aIndex)];
}

}  // namespace quillane

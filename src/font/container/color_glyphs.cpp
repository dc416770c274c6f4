#include "font/container/color_glyphs.h"

#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"

namespace quillane {

TColorGlyphs::TColorGlyphs() {
  fSelection.SetOnChange([this](TElementSelection*) {
    fStates.Include(lsSelectionChanged);
    if (fOnSelectionChange) fOnSelectionChange();
  });
}

void TColorGlyphs::DoChange() {
  if (fOnChange) fOnChange();
}

TColorGlyph& TColorGlyphs::Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
  TColorGlyph& layer = fItems.Add(std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
  DoChange();
  return layer;
}

void TColorGlyphs::Delete(int32_t aIndex) {
  fItems.Delete(aIndex);
  DoChange();
}

void TColorGlyphs::Clear() {
  fItems.Clear();
  DoChange();
}

bool TColorGlyphs::Contains(const TGlyphContainer* aGlyph) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems.Items(i).Glyph() == aGlyph) return true;
  return false;
}

void TColorGlyphs::RemoveDeletedGlyphsFromColor() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) Delete(i);
  }
}

bool TColorGlyphs::HasMemberChanges() const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph != nullptr && glyph->States().Contains(gsOutlineChanged)) return true;
  }
  return false;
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

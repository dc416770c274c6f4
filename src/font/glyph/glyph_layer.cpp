#include "font/glyph/glyph_layer.h"

#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"

namespace quillane {

// ---- TOutlineData

TOutlineData::TOutlineData(TBaseGlyphLayer* aOwner)
    : fOwner(aOwner), fOutline(std::make_unique<TOutlineBase>(aOwner)) {
  if (aOwner != nullptr) fOutline->SetOnChange([aOwner](TObjectEx* Sender) { aOwner->OutlineChanged(Sender); });
}

TOutlineData::~TOutlineData() {
  if (fOutline != nullptr) fOutline->SetOnChange(nullptr);
}

// ---- TBaseGlyphLayer

TBaseGlyphLayer::TBaseGlyphLayer(TGlyphLayers* aOwner)
    : fOwner(aOwner), fMain(std::make_unique<TOutlineData>(this)) {}

TBaseGlyphLayer::~TBaseGlyphLayer() = default;

TGlyphContainer* TBaseGlyphLayer::GetGlyph() const { return fOwner != nullptr ? fOwner->GlyphObject() : nullptr; }

TFontContainer* TBaseGlyphLayer::GetFontContainer() const {
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? glyph->FontContainer() : nullptr;
}

int32_t TBaseGlyphLayer::GlyphIndex() const {
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? glyph->GlyphIndex() : -1;
}

void TBaseGlyphLayer::OutlineChanged(TObjectEx* /*Sender*/) {
  fStates.Include(lsOutlineChanged);
  if (fOwner != nullptr) fOwner->Changed();
}

}  // namespace quillane

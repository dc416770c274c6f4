#include "font/glyph/glyph_layers.h"

#include "font/glyph/outline_base.h"

namespace quillane {

TGlyphLayers::~TGlyphLayers() { Clear(); }

void TGlyphLayers::Notify(TBaseGlyphLayer* const& aItem, TCollectionNotification aAction) {
  if (aAction == cnRemoved) delete aItem;
}

TBaseGlyphLayer* TGlyphLayers::AddLayer() {
  auto layer = std::make_unique<TBaseGlyphLayer>(this);
  Add(layer.get());
  TBaseGlyphLayer* result = layer.release();
  Changed();
  return result;
}

TBaseGlyphLayer* TGlyphLayers::DefaultMaster() const { return Empty() ? nullptr : First(); }

TOutlineBase* TGlyphLayers::MainOutline() const {
  const TBaseGlyphLayer* layer = DefaultMaster();
  return layer != nullptr ? &layer->Outline() : nullptr;
}

TBaseGlyphLayer* TGlyphLayers::FindByLayer(const TBaseLayer* aLayer) const {
  for (TBaseGlyphLayer* layer : *this) {
    if (layer->BaseLayer() == aLayer) return layer;
  }
  return nullptr;
}

std::unique_ptr<TLayerInstance> TGlyphLayers::InstanceNeededEx(TBaseLayer* aLayer) {
  if (TBaseGlyphLayer* layer = FindByLayer(aLayer)) return std::make_unique<TLayerInstance>(layer);
  return std::make_unique<TLayerInstance>(std::make_unique<TBaseGlyphLayer>(this));
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
  for (const TBaseGlyphLayer* layer : *this) {
    if (layer->Outline().UsesGlyph(aGlyphIndex)) return true;
  }
  return false;
}

TLayerStates TGlyphLayers::CalcCombinedStates() const {
  TLayerStates result = fStates;
  for (const TBaseGlyphLayer* layer : *this) result = result | layer->States();
  return result;
}

void TGlyphLayers::ResetStates() {
  fStates.Clear();
  for (TBaseGlyphLayer* layer : *this) layer->SetStates({});
}

}  // namespace quillane

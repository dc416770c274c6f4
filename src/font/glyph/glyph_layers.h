// TGlyphLayers: the drawing layers of one glyph, owned by the glyph; the
// default layer's outline is the glyph's main outline. TLayerInstance: the
// glyph's layer at a given design-space layer, either one of the set's own
// layers or an owned layer made for the occasion; whoever asks for an
// instance frees it.
//
// This holds what the outline and its components need of the set so far:
// layers belong to no font master yet, so every layer stands at the default
// place (BaseLayer nullptr), the default layer is the first one, and a layer
// asked for at a place the set has no layer for is a new empty one.
#pragma once

#include <cstdint>
#include <memory>

#include "font/glyph/glyph_layer.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TGlyphContainer;
class TOutlineBase;

class TLayerInstance {
 public:
  // A layer of the set (not owned) or a layer the instance owns.
  explicit TLayerInstance(TBaseGlyphLayer* aLayer) : fLayer(aLayer) {}
  explicit TLayerInstance(std::unique_ptr<TBaseGlyphLayer> aLayer)
      : fOwnedLayer(std::move(aLayer)), fLayer(fOwnedLayer.get()) {}
  TLayerInstance(const TLayerInstance&) = delete;
  TLayerInstance& operator=(const TLayerInstance&) = delete;

  TBaseGlyphLayer& Layer() const { return *fLayer; }
  bool OwnsLayer() const { return fOwnedLayer != nullptr; }

 private:
  std::unique_ptr<TBaseGlyphLayer> fOwnedLayer;
  TBaseGlyphLayer* fLayer = nullptr;
};

class TGlyphLayers : public TValueList<TBaseGlyphLayer*> {
 public:
  explicit TGlyphLayers(TGlyphContainer* aGlyph) : fGlyph(aGlyph) {}
  TGlyphLayers(const TGlyphLayers&) = delete;
  TGlyphLayers& operator=(const TGlyphLayers&) = delete;
  ~TGlyphLayers() override;

  TGlyphContainer* GlyphObject() const { return fGlyph; }
  // Appends a new, empty layer, then Changed.
  TBaseGlyphLayer* AddLayer();
  // The default layer: the first one; nullptr for an empty set.
  TBaseGlyphLayer* DefaultMaster() const;
  // The default layer's outline, nullptr without layers.
  TOutlineBase* MainOutline() const;
  // The first layer standing at aLayer; nullptr when none does.
  TBaseGlyphLayer* FindByLayer(const TBaseLayer* aLayer) const;
  // The set's layer at aLayer, or a new empty layer owned by the instance.
  std::unique_ptr<TLayerInstance> InstanceNeededEx(TBaseLayer* aLayer);
  // True at the first layer whose outline uses the glyph of that index.
  bool UsesGlyph(int32_t aGlyphIndex) const;

  TLayerStates States() const { return fStates; }
  // Adds lsOutlineChanged.
  void Changed() { fStates.Include(lsOutlineChanged); }
  // The set's states united with every layer's.
  TLayerStates CalcCombinedStates() const;
  void ResetStates();

 protected:
  void Notify(TBaseGlyphLayer* const& aItem, TCollectionNotification aAction) override;

 private:
  TGlyphContainer* fGlyph = nullptr;
  TLayerStates fStates;
};

}  // namespace quillane

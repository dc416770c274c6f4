// A glyph's drawing layer: the layer owns the glyph's outline at one place of
// the design space (TOutlineData) and turns the outline's change notices into
// its own state, which its layer set gathers.
//
// This holds what the outline needs of its layer so far: the way up to the
// layer set, the glyph and the font, the layer's base layer, and the outline
// change handler. A layer belongs to no font master yet (BaseLayer is
// nullptr): every layer of a glyph stands at the same, default place.
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/enum_set.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;
class TBaseLayer;
class TFontContainer;
class TGlyphContainer;
class TGlyphLayers;
class TOutlineBase;

enum TLayerState : uint8_t {
  lsSelectionChanged,
  lsOutlineChanged,
  lsUndoRedo,
  lsCustom,
  lsRemoveHinting,
  lsHasMemberRemoveHinting,
  lsInterpolating
};
using TLayerStates = TEnumSet<TLayerState>;

// An outline with its owner; the outline's change event goes to the owner's
// OutlineChanged.
class TOutlineData : public TObjectEx {
  QUILLANE_CLASS(TOutlineData, TObjectExClass)
 public:
  explicit TOutlineData(TBaseGlyphLayer* aOwner);
  ~TOutlineData() override;
  TOutlineData(const TOutlineData&) = delete;
  TOutlineData& operator=(const TOutlineData&) = delete;

  TBaseGlyphLayer* Owner() const { return fOwner; }
  TOutlineBase& Outline() const { return *fOutline; }

 private:
  TBaseGlyphLayer* fOwner = nullptr;
  std::unique_ptr<TOutlineBase> fOutline;
};

class TBaseGlyphLayer : public TObjectEx {
  QUILLANE_CLASS(TBaseGlyphLayer, TObjectExClass)
 public:
  explicit TBaseGlyphLayer(TGlyphLayers* aOwner);
  ~TBaseGlyphLayer() override;
  TBaseGlyphLayer(const TBaseGlyphLayer&) = delete;
  TBaseGlyphLayer& operator=(const TBaseGlyphLayer&) = delete;

  TGlyphLayers* Owner() const { return fOwner; }
  TOutlineBase& Outline() const { return fMain->Outline(); }
  TGlyphContainer* GetGlyph() const;
  TFontContainer* GetFontContainer() const;
  // The glyph's index, -1 without a glyph.
  int32_t GlyphIndex() const;
  TLayerStates States() const { return fStates; }
  void SetStates(TLayerStates aStates) { fStates = aStates; }
  void DoStateChange(TLayerStates aEnter, TLayerStates aLeave) { fStates = (fStates | aEnter) - aLeave; }

  // The design-space layer this glyph layer stands at; nullptr (the default
  // place) while layers belong to no master.
  virtual TBaseLayer* BaseLayer() const { return nullptr; }
  // The outlines' change handler: adds lsOutlineChanged and tells the layer
  // set.
  virtual void OutlineChanged(TObjectEx* Sender);

 private:
  TGlyphLayers* fOwner = nullptr;
  std::unique_ptr<TOutlineData> fMain;
  TLayerStates fStates;
};

}  // namespace quillane

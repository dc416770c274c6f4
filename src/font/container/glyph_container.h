// One glyph of a font container. This holds the members that the glyph
// model needs so far: the owning font, the change states, the glyph's own
// tag object over the font's tag settings, its name, its position in the
// font and its layers (whose default layer holds the main outline).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/glyph_tags.h"
#include "font/primitives/font_records.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGlyphContainer : public TObjectEx {
  QUILLANE_CLASS(TGlyphContainer, TObjectExClass)
 public:
  // A glyph of aFontContainer (not added to its list); gsNew unless aTemp.
  explicit TGlyphContainer(TFontContainer& aFontContainer, bool aTemp = false)
      : fFontContainer(&aFontContainer), fTagObject(&aFontContainer.Tags()) {
    fTagObject.SetOnChange([this](TObjectEx*) { TagPropertyChanged(); });
    if (!aTemp) fStates.Include(gsNew);
  }
  TGlyphContainer(const TGlyphContainer&) = delete;
  TGlyphContainer& operator=(const TGlyphContainer&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TGlyphContainerStates States() const { return fStates; }
  TTagObject& TagObject() { return fTagObject; }
  const TTagObject& TagObject() const { return fTagObject; }

  // States becomes (States + aEnter) - aLeave.
  void DoStateChange(TGlyphContainerStates aEnter, TGlyphContainerStates aLeave) {
    fStates = (fStates | aEnter) - aLeave;
  }
  // The tag object's change event.
  void TagPropertyChanged() { DoStateChange({gsTagChanged}, {}); }

  const std::string& Name() const { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }
  // The glyph's position in its font's glyph list, kept by the font.
  int32_t GlyphIndex() const { return fGlyphIndex; }
  void SetGlyphIndex(int32_t aGlyphIndex) { fGlyphIndex = aGlyphIndex; }

  TGlyphLayers& Layers() const { return *fLayers; }
  // The outline of the default layer, nullptr without layers.
  TOutlineBase* MainOutline() const { return fLayers->MainOutline(); }
  // The glyph is that glyph, or one of its layers places it as a component.
  bool UsesGlyph(int32_t aGlyphIndex) const { return fGlyphIndex == aGlyphIndex || fLayers->UsesGlyph(aGlyphIndex); }

 private:
  TFontContainer* fFontContainer = nullptr;
  TGlyphContainerStates fStates;
  TTagObject fTagObject;
  std::string fName;
  int32_t fGlyphIndex = 0;
  std::unique_ptr<TGlyphLayers> fLayers = std::make_unique<TGlyphLayers>(this);
};

}  // namespace quillane

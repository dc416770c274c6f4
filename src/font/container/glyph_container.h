// One glyph of a font container. This holds the members that the glyph
// model's tags need so far: the owning font, the change states and the
// glyph's own tag object over the font's tag settings.
#pragma once

#include "font/container/font_container.h"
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

 private:
  TFontContainer* fFontContainer = nullptr;
  TGlyphContainerStates fStates;
  TTagObject fTagObject;
};

}  // namespace quillane

// TOpenTypeFeatureSet: the OpenType layout model of a font, created with the
// font as its owner. This holds what the glyph model and the font need so
// far: the font it belongs to, the font's anchor classes and its anchor
// store, which the layout model owns. The model has no scripts, features,
// lookups or glyph classes yet: only anchors refer to glyphs, so emptying
// the model and dropping deleted glyphs reach the anchor store alone, and
// marking the glyphs the lookups reach marks none.
#pragma once

#include <memory>
#include <string>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;

class TOpenTypeFeatureSet : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSet, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSet(TFontContainer* aFontContainer)
      : fFontContainer(aFontContainer),
        fAnchorClasses(std::make_unique<TAnchorClassList>(true)),
        fAnchors(std::make_unique<TGlyphAnchors>(this)) {}
  TOpenTypeFeatureSet(const TOpenTypeFeatureSet&) = delete;
  TOpenTypeFeatureSet& operator=(const TOpenTypeFeatureSet&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TAnchorClassList& AnchorClasses() const { return *fAnchorClasses; }
  TGlyphAnchors& Anchors() const { return *fAnchors; }

  // Empties the model; the anchors and anchor classes only with
  // aWithAnchors.
  void Clear(bool aWithAnchors = true);
  // Glyph classes and lookups let go of the glyphs marked for deletion.
  void PrepareForGlyphDeletion();
  // Drops every reference to a glyph marked for deletion.
  void DeleteMarkedGlyphs();
  // Clears gfOTLFGPOS and gfOTLFGSUB on every glyph, runs the font's
  // InitOTTypeCalc(aRecalcOTType), then marks the glyphs the lookups in use
  // reach.
  void MarkGlyphFlags(bool aRecalcOTType);

 private:
  TFontContainer* fFontContainer = nullptr;
  // Declared before the store, whose sets point at its classes.
  std::unique_ptr<TAnchorClassList> fAnchorClasses;
  std::unique_ptr<TGlyphAnchors> fAnchors;
};

// The layout model's debug log: it records nothing.
inline void FeatureSetDebugLogFmt(const std::string& /*aFormat*/, const TConstArray& /*aArgs*/) {}

}  // namespace quillane

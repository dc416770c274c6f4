// TGlyphAnchors: every anchor of a font, grouped by glyph, owned by the
// font's layout model. This holds what the outline and the glyph need so
// far: moving a glyph's anchors with its outline and locking them while its
// components are positioned. The store keeps no anchors yet, so there is
// nothing to move or lock.
#pragma once

#include "font/primitives/font_records.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseLayer;
class TGlyphContainer;
class TOpenTypeFeatureSet;

class TGlyphAnchors : public TObjectEx {
  QUILLANE_CLASS(TGlyphAnchors, TObjectExClass)
 public:
  explicit TGlyphAnchors(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
  TGlyphAnchors(const TGlyphAnchors&) = delete;
  TGlyphAnchors& operator=(const TGlyphAnchors&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // Applies the matrix to the glyph's anchors stored for that layer (locked
  // anchors stay). A glyph without anchors is left alone.
  void TransMatrix(const TGlyphContainer* aGlyph, const TBaseLayer* aLayer, const TCM& aMatrix);
  // Locks or unlocks every anchor of the glyph. A glyph without anchors is
  // left alone.
  void LockAnchors(const TGlyphContainer* aGlyph, bool aLock);
  // Clears the internal marks of every anchor set.
  void ClearInternalFlags();
  // The glyph has mark anchors; false while the store keeps none.
  bool GlyphHasMarkAnchors(const TGlyphContainer* aGlyph) const;

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

}  // namespace quillane

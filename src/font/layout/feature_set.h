// TOpenTypeFeatureSet: the OpenType layout model of a font, created with the
// font as its owner. This holds what the glyph model needs so far: the font
// it belongs to and the font's anchor store, which the layout model owns.
#pragma once

#include <memory>
#include <string>

#include "font/glyph/glyph_anchors.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;

class TOpenTypeFeatureSet : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeFeatureSet, TObjectExClass)
 public:
  explicit TOpenTypeFeatureSet(TFontContainer* aFontContainer)
      : fFontContainer(aFontContainer), fAnchors(std::make_unique<TGlyphAnchors>(this)) {}
  TOpenTypeFeatureSet(const TOpenTypeFeatureSet&) = delete;
  TOpenTypeFeatureSet& operator=(const TOpenTypeFeatureSet&) = delete;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TGlyphAnchors& Anchors() const { return *fAnchors; }

 private:
  TFontContainer* fFontContainer = nullptr;
  std::unique_ptr<TGlyphAnchors> fAnchors;
};

// The layout model's debug log: it records nothing.
inline void FeatureSetDebugLogFmt(const std::string& /*aFormat*/, const TConstArray& /*aArgs*/) {}

}  // namespace quillane

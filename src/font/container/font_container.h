// The font held in memory. This holds the members that the glyph model's tag
// table needs so far: the font's tag settings, created with the font and
// reset when the font is cleared.
#pragma once

#include "font/glyph/glyph_tags.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer : public TObjectEx {
  QUILLANE_CLASS(TFontContainer, TObjectExClass)
 public:
  TFontContainer() = default;
  TFontContainer(const TFontContainer&) = delete;
  TFontContainer& operator=(const TFontContainer&) = delete;

  // The colour tags that glyphs and layers can carry.
  TTagSettings& Tags() { return fTags; }
  const TTagSettings& Tags() const { return fTags; }

  // Resets the tag settings to the five default tags.
  void ClearAll();

 private:
  TTagSettings fTags;
};

}  // namespace quillane

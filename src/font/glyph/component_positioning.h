// Positioning of a composite glyph's members by their anchors, one running
// position per master layer of the composite (the layer set's
// DoPositionGlyphMembers, component_positioning.cpp).
//
// Spacing members follow one another, joined by cursive exit/entry anchors
// where both exist, otherwise by their advance widths and the font's own
// kerning; marks sit on the preceding base where a mark anchor meets the
// composite's inherited base anchor of the ligature component reached.
#pragma once

#include <cstdint>

#include "font/variation/object_lists.h"

namespace quillane {

class TGlyphLayerMaster;

// The running position in one layer of the composite.
class TPositionItem {
 public:
  explicit TPositionItem(TGlyphLayerMaster* aOutlineLayer) : OutlineLayer(aOutlineLayer) {}

  // The composite's layer that the item positions (not owned).
  TGlyphLayerMaster* OutlineLayer = nullptr;
  // Offset given to the current spacing member.
  int32_t BaseOffsetX = 0;
  int32_t BaseOffsetY = 0;
  // The pen position after the last spacing member.
  int32_t BaseWidth = 0;
  // The shift of the whole layer at the end (right-to-left and cursive).
  int32_t RTLCorrection = 0;
};

class TPositionList : public TOwningObjectList<TPositionItem> {};

}  // namespace quillane

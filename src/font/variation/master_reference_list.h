// The masters that take part in one interpolation, or that a glyph uses:
// references to masters of the font's master list, never owned, kept in
// insertion order until sorted.
#pragma once

#include "font/primitives/value_lists.h"
#include "font/variation/font_masters.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TFontMasterReferenceList : public TObjectRefList<TFontMaster> {
 public:
  // Appends the master unless the same master object is there already.
  void AddUnique(TFontMaster* aMaster);
  // The first master whose tuple equals the tuple (each coordinate within
  // one 2.14 step), or nil.
  TFontMaster* FindByTuple(const TVarTuple& aTuple) const;
  // Ascending Euclidean distance of each master's tuple from the origin
  // master's (distances compared exactly; the origin itself comes first).
  // Masters at equal distance keep no defined order.
  void SortByOrigin(const TFontMaster& aOrigin);
};

}  // namespace quillane

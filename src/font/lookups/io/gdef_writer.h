// The GDEF table of a font: the glyph classes, the ligature caret list of
// the anchor class "caret", the mark glyph sets the lookups filter on, and
// the item variation store of a variable font. It is written after GSUB and
// GPOS so that the filter classes those writers entered are included; the
// index a lookup writes as its markFilteringSet is its filter class's
// position in that list. No attachment list and no mark attachment classes
// are written.
//
// The table is built in memory and appended at once, so a failed writing
// leaves the stream as it was. Writing does not change the model.
#pragma once

#include <cstdint>

#include "font/layout/model/feature_set.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGDEFOpenTypeFeatureSetWriter : public TObjectEx {
  QUILLANE_CLASS(TGDEFOpenTypeFeatureSetWriter, TObjectExClass)
 public:
  explicit TGDEFOpenTypeFeatureSetWriter(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  // Appends the table at the stream's position and leaves the stream after
  // its end. A header offset past 65,535 raises FontException.
  void SaveToStream(TStream& aStream);

 private:
  // False when no glyph has a class.
  bool WriteGlyphClassDef(TStream& aStream) const;
  void WriteLigCaretList(TStream& aStream) const;
  void WriteMarkGlyphSetsDef(TStream& aStream) const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  int64_t fStartPos = 0;
};

}  // namespace quillane

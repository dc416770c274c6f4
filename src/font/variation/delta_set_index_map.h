// The two small companions of the item variation store: the delta-set index
// map (per glyph, the row of its advance deltas, written into HVAR and VVAR)
// and the MVAR value records (a font-wide metric, named by its tag, and the
// row of its deltas).
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"

namespace quillane {

// Position i is glyph i; the records belong to whoever made them.
class TDeltaSetIndexMap : public TObjectRefList<TVarValueRecord> {
 public:
  // Drops the trailing entries equal to their predecessor (a reader repeats
  // the last entry), then writes a format 0 map with the smallest entry size.
  void SaveToStream(TStream& aStream);
};

class TMVValueRecord : public TVarValueRecord {
  QUILLANE_CLASS(TMVValueRecord, TObjectExClass)
 public:
  TTag valueTag;
};

class TMVValueRecords : public TOwningObjectList<TMVValueRecord> {
 public:
  // By tag as a big-endian number: the tags' byte order.
  void SortByTag();
};

}  // namespace quillane

// Reads a GDEF table into a font's layout model and glyphs: the glyph types
// from GlyphClassDef, ligature carets as anchors of the class "caret", the
// mark attachment classes and the mark glyph sets (as the model's attach
// and filter classes). It runs before the GSUB and GPOS readers, which refer
// to those classes. The attachment point list is not read.
#pragma once

#include <cstdint>

#include "font/layout/model/feature_set.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TGDEFOpenTypeFeatureSetReader : public TObjectEx {
  QUILLANE_CLASS(TGDEFOpenTypeFeatureSetReader, TObjectExClass)

 public:
  explicit TGDEFOpenTypeFeatureSetReader(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  // The table at the stream's position; its offsets count from there. A
  // major version other than 1 is ignored.
  void LoadFromStream(TStream& aStream);

 private:
  // The store at aOffset from the table's start.
  void ReadItemVariationStore(TStream& aStream, int64_t aTableStart, uint32_t aOffset);
  void ReadGlyphClassDef(TStream& aStream, int64_t aStart);
  void ReadLigCaretList(TStream& aStream, int64_t aStart);
  void ReadMarkAttachClassDef(TStream& aStream, int64_t aStart);
  void ReadMarkGlyphSets(TStream& aStream, int64_t aStart);

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

}  // namespace quillane

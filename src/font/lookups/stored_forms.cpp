/*
 * Stores a glyph class as its id and picks the value layer loader that fits the stored version.
 */
#include "font/lookups/stored_forms.h"

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/gpos_value.h"

namespace quillane {

TGlyphClass* ReadStoredClass(TStream& aStream, const TOpenTypeFeatureSet& aFeatureSet) {
  // A short read would give 0, which could pass for a class id.
  NeedStreamBytes(aStream, 4);
  return aFeatureSet.GlyphClasses().GetItem(ReadInt32(aStream));
}

void WriteStoredClass(TStream& aStream, const TGlyphClass* aClass) {
  WriteInt32(aStream, aClass == nullptr ? -1 : aClass->Id());
}

void LoadStoredValueLayers(TStream& aStream, TGPOSValueLayers& aLayers, int32_t aVersion) {
  if (aVersion > 10) {
    aLayers.LoadFromStreamLL14(aStream);
  } else {
    // The old form holds one value, so earlier layers go first.
    aLayers.Clear();
    aLayers.LoadFromStreamLL13(aStream);
  }
}

}  // namespace quillane

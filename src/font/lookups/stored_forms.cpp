#include "font/lookups/stored_forms.h"

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/gpos_value.h"

namespace quillane {

TGlyphClass* ReadStoredClass(TStream& aStream, const TOpenTypeFeatureSet& aFeatureSet) {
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
    aLayers.Clear();
    aLayers.LoadFromStreamLL13(aStream);
  }
}

void LoadStoredClassRefs(TStream& aStream, TGlyphClassReferenceList& aList, const TOpenTypeFeatureSet& aFeatureSet) {
  const int32_t count = ReadStreamCount(aStream, 4);
  const TGlyphClassList& classes = aFeatureSet.GlyphClasses();
  aList.Clear();
  for (int32_t i = 0; i < count; ++i) aList.Add(classes.GetItem(ReadInt32(aStream)));
}

void SaveStoredClassRefs(TStream& aStream, const TGlyphClassReferenceList& aList) {
  WriteInt32(aStream, aList.Count());
  for (int32_t i = 0; i < aList.Count(); ++i) WriteStoredClass(aStream, aList.Items(i));
}

void SaveClassRefsUndo(TStream& aStream, const TGlyphClassReferenceList& aList) {
  SaveUndoEntries(aStream, aList.Count(), [&](int32_t i) {
    const TGlyphClass* glyphClass = aList.Items(i);
    if (glyphClass == nullptr || !glyphClass->Flags().Contains(kgfMarkedForDeletion)) return false;
    WriteInt32(aStream, i);
    WriteStoredClass(aStream, glyphClass);
    return true;
  });
}

void LoadClassRefsUndo(TStream& aStream, TGlyphClassReferenceList& aList, const TOpenTypeFeatureSet& aFeatureSet) {
  const int32_t count = ReadUndoEntryCount(aStream, 8);
  const TGlyphClassList& classes = aFeatureSet.GlyphClasses();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position = ReadUndoPosition(aStream, aList.Count(), "Undo/Redo stream error: Group index out of bounds (%d)");
    const int32_t id = ReadInt32(aStream);
    if (id < -1 || id >= classes.ItemCount())
      throw Exception(Format("Undo/Redo stream error: GroupId out of bounds (%d)", {id}));
    aList.Insert(position, classes.GetItem(id));
  }
}

}  // namespace quillane

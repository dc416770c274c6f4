// TAbstractFeatureSetLookupSub: one subtable of a lookup. This holds what
// the lookups forward to their subtables: every content operation is a
// virtual that does nothing here and that each subtable kind overrides.
#pragma once

#include <cstdint>
#include <memory>

#include "font/layout/model/feature_set_object.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TAnchorClass;
class TFontMaster;
class TGlyphClass;
class TGlyphNameData;
class TLookupList;

// The class descriptor of a subtable kind, with its virtual constructor.
class TFeatureSetLookupSubClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  virtual std::unique_ptr<TAbstractFeatureSetLookupSub> Create(TAbstractFeatureSetLookup* aParent) const;
};

class TAbstractFeatureSetLookupSub : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractFeatureSetLookupSub, TFeatureSetLookupSubClass)
 public:
  // Bound to the lookup's feature set.
  explicit TAbstractFeatureSetLookupSub(TAbstractFeatureSetLookup* aParent);

  TAbstractFeatureSetLookup* Parent() const { return fParent; }

  virtual int32_t ItemCount() const { return 0; }
  // -1 for a subtable kind that has no full count.
  virtual int32_t FullItemCount() const { return -1; }
  virtual int32_t MaxContext() const { return 0; }
  // The number of glyphs newly marked.
  virtual int32_t MarkGlyphFlags() { return 0; }
  // Adds the substitutions that produce the record's glyph; true when any.
  virtual bool GetSuggestedGlyphNameInfo(TGlyphNameData& /*aNameData*/) { return false; }
  virtual void ReferenceLookups(bool /*aIncludeRev*/) {}
  virtual void ReferenceAnchors() {}
  virtual void CheckRanges() {}
  virtual void AutoClass() {}
  virtual void SortItems() {}
  virtual void PrepareForFontSave() {}
  virtual void SplitLargeSubTable() {}
  virtual void DeleteMarkedGlyphs() {}
  virtual void CalculateDeletionFlags() {}
  virtual void BreakClass(TGlyphClass* /*aClass*/) {}
  virtual void RemoveClass(TGlyphClass* /*aClass*/) {}
  virtual void RemoveAnchorClass(TAnchorClass* /*aAnchorClass*/) {}
  virtual void ReplaceAnchorClass(TAnchorClass* /*aOld*/, TAnchorClass* /*aNew*/) {}
  virtual void ReplaceLookup(TAbstractFeatureSetLookup* /*aOld*/, TAbstractFeatureSetLookup* /*aNew*/) {}
  virtual void ResolveReferences(const TLookupList* /*aLookups*/) {}

  // Per-master data of the subtable kinds that hold values per master
  // (positioning values); the other kinds hold none and do nothing.
  virtual void ForceDefault(TFontMaster* /*aMaster*/) {}
  virtual void ForceIntersections() {}
  virtual void DeleteMaster(const TFontMaster* /*aMaster*/) {}
  virtual void DeleteVarLayers() {}
  // Points the character map's code points of each input glyph at the
  // glyph it is substituted by (single substitutions); others do nothing.
  virtual void MoveCodepoints() {}

 private:
  TAbstractFeatureSetLookup* fParent = nullptr;
};

using TFeatureSetLookupSubList = TFeatureSetObjectList<TAbstractFeatureSetLookupSub>;

}  // namespace quillane

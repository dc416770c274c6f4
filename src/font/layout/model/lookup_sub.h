// TAbstractFeatureSetLookupSub: one subtable of a lookup. This holds what
// the lookups forward to their subtables: every content operation is a
// virtual that does nothing here and that each subtable kind overrides;
// BreakClass, RemoveClasses and BuildExplorer every concrete kind must
// provide.
//
// TFeatureSetLookupSubList: a lookup's owning list of subtables, with the
// passes behind the lookup's operations.
//
// A destroyed lookup hands its subtable list to the deferred-free collector,
// so subtable destructors may run on the collector's thread: they free only
// what they own and touch nothing of the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/layout/model/feature_set_object.h"
#include "font/primitives/glyph_class_types.h"
#include "font/primitives/match_hash.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TAnchorClass;
class TFontMaster;
class TGlyphClass;
class TGlyphContainer;
class TGlyphNameData;
class TOTLFExplorerGroup;
class TLookupList;
class TLookupReferenceWalk;
class TScriptSegment;
class TStream;
class TTableOptimizer;

// Internal subtable flags: bit 0 private project data follows, bit 1 a pair
// adjustment subtable written in format 1.
using TInternalLookupSubFlags = uint16_t;

// The class descriptor of a subtable kind, with its virtual constructor.
// The base kind is abstract and makes no subtable.
class TFeatureSetLookupSubClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  virtual std::unique_ptr<TAbstractFeatureSetLookupSub> Create(TAbstractFeatureSetLookup* aParent) const;
};

// The descriptor of subtable class S: its virtual constructor on top of the
// descriptor Base.
template <class S, class Base = TFeatureSetLookupSubClass>
class TFeatureSetLookupSubClassOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<TAbstractFeatureSetLookupSub> Create(TAbstractFeatureSetLookup* aParent) const override {
    return std::make_unique<S>(aParent);
  }
};

class TAbstractFeatureSetLookupSub : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractFeatureSetLookupSub, TFeatureSetLookupSubClass)
 public:
  // Bound to the lookup and its feature set.
  explicit TAbstractFeatureSetLookupSub(TAbstractFeatureSetLookup* aParent);

  TAbstractFeatureSetLookup* Parent() const { return fParent; }
  TInternalLookupSubFlags InternalFlags() const { return fInternalFlags; }
  void SetInternalFlags(TInternalLookupSubFlags aValue) { fInternalFlags = aValue; }

  // The name, with the item count (and the full count) when there is one.
  std::string DisplayName() const override;
  bool Empty() const override { return true; }

  // Project form: name, comment, from version 10 the internal flags, with
  // bit 0 a sized block of private data (skipped when read), then the
  // kind's own fields. Written subtables carry no private data.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  // Writes the subtable's private project data and sets the internal
  // flags; the base writes nothing and clears them.
  virtual void SavePrivateData(TStream& aStream);

  // The parent lookup's answer.
  bool IsGPOS() const;
  bool IsGSUB() const;

  virtual void ForceDefault(TFontMaster* /*aMaster*/) {}
  virtual void ForceIntersections() {}
  virtual void DeleteVarLayers() {}
  virtual void DeleteMaster(const TFontMaster* /*aMaster*/) {}
  virtual void Reinterpolate(TFontMaster* /*aMaster*/) {}
  // Replaces the uses of a class by the single-glyph classes of its glyphs.
  virtual void BreakClass(TGlyphClass* aClass) = 0;
  // Drops every reference to the classes (classes about to be freed), in
  // one pass over the subtable whatever their number.
  virtual void RemoveClasses(const TGlyphClassSet& aClasses) = 0;
  // The layout explorer: a node under aGroup for every rule that involves
  // aGlyph, and another for every rule that uses aGlyphClass (either may be
  // nil). Subtables without rules add nothing.
  virtual void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) = 0;
  // Shaping: applies the subtable at one run index of the segment; true
  // when it applied. Kinds that cannot apply keep false.
  virtual bool ApplyAt(TScriptSegment& /*aSegment*/, int32_t /*aRunIndex*/, int32_t /*aAlternateIndex*/) {
    return false;
  }
  // For the lookup's index of where its subtables can act, in shaping
  // without a trace: nullptr when ApplyAt may act at a position whatever
  // its glyph; else the glyphs (into aGlyphs when given) outside which
  // ApplyAt returns false and does nothing else, and a token that stays the
  // same object while they stay the same (the lookup holds it).
  virtual std::shared_ptr<const void> StartGlyphs(const TScriptSegment& /*aSegment*/,
                                                  std::vector<const TGlyphContainer*>* /*aGlyphs*/) {
    return nullptr;
  }
  virtual int32_t ContextInputCount() const { return 1; }
  virtual int32_t ItemCount() const { return 0; }
  // -1 for a subtable kind that has no full count.
  virtual int32_t FullItemCount() const { return -1; }
  virtual int32_t MaxContext() const { return 0; }
  // Adds the substitutions that produce the record's glyph; true when any.
  virtual bool GetSuggestedGlyphNameInfo(TGlyphNameData& /*aNameData*/) { return false; }
  // Whether the kind of subtable may suggest a glyph name at all (it
  // overrides GetSuggestedGlyphNameInfo): the others need not be asked.
  virtual bool SuggestsGlyphNames() const { return false; }
  // The same content as another subtable.
  virtual bool Matches(const TAbstractFeatureSetLookupSub& /*aSubTable*/) const { return false; }
  // Feeds the hash what Matches compares for equality, so that subtables
  // that match give the same hash. A kind that feeds nothing shares one
  // hash with every subtable of its lookup kind: always correct, but all of
  // them are then compared with each other.
  virtual void AddMatchHash(TMatchHash& /*aHash*/) const {}
  virtual void AutoClass() {}
  virtual void CalculateDeletionFlags() {}
  virtual void ClearValues() {}
  virtual void DeleteMarkedGlyphs() {}
  // Adds to aClass the glyphs that can stand at input position aIndex; the
  // subtable's success.
  virtual bool GetInputClass(int32_t /*aIndex*/, TGlyphClass& /*aClass*/) { return true; }
  virtual void CheckRanges() {}
  virtual void RemoveInvalidItems() {}
  virtual void ReferenceAnchors() {}
  virtual void ReferenceClasses(bool /*aIncludeSingle*/) {}
  // Tells the walk which lookups the subtable calls (TLookupReferenceWalk::Called).
  virtual void ReferenceLookups(TLookupReferenceWalk& /*aWalk*/) {}
  // Removes the items whose item index is -1.
  virtual void DeleteMarkedDuplicates() {}
  virtual void RemoveAnchorClass(TAnchorClass* /*aAnchorClass*/) {}
  virtual void ReplaceAnchorClass(TAnchorClass* /*aOld*/, TAnchorClass* /*aNew*/) {}
  // ReplaceAnchorClass of each key of aMerged by its value, in one pass.
  virtual void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& /*aMerged*/) {}
  virtual void ReplaceLookup(TAbstractFeatureSetLookup* /*aOld*/, TAbstractFeatureSetLookup* /*aNew*/) {}
  virtual void ResolveReferences(const TLookupList* /*aLookups*/) {}
  // The number of glyphs newly marked.
  virtual int32_t MarkGlyphFlags() { return 0; }
  // May add subtables of the same lookup behind this one.
  virtual void SplitLargeSubTable() {}
  virtual void PrepareForFontSave() {}
  virtual void MoveCodepoints() {}
  virtual void SortItems() {}

  // The subtable's OpenType form: read from the stream's position (the
  // subtable's first byte), written at it with the sub-structures handed to
  // the optimizer. The base reads and writes nothing.
  // Undo data of a master change; nothing for the base.
  virtual void SaveToUndoStreamMasters(TStream& /*aStream*/) {}
  virtual void LoadFromUndoStreamMasters(TStream& /*aStream*/) {}
  virtual void LoadFromFontStream(TStream& /*aStream*/) {}
  virtual void SaveToFontStream(TStream& /*aStream*/, TTableOptimizer& /*aOptimizer*/) {}

  // Breaks every class the subtable uses that is not a single-glyph class,
  // in class-list order, then sorts the items.
  void BreakReferencedClasses();

 private:
  friend class TAbstractFeatureSetLookup;

  TAbstractFeatureSetLookup* fParent = nullptr;
  TInternalLookupSubFlags fInternalFlags = 0;
};

class TFeatureSetLookupSubList : public TFeatureSetObjectList<TAbstractFeatureSetLookupSub> {
 public:
  // Owning; new subtables are made through aParent's CreateSubTable.
  TFeatureSetLookupSubList(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
      : TFeatureSetObjectList(aFeatureSet), fParent(aParent) {}

  TAbstractFeatureSetLookup* Parent() const { return fParent; }

  // Copies of aSource's subtables made through the parent.
  void Assign(const TFeatureSetLookupSubList& aSource);
  // Exact name; nil when none.
  TAbstractFeatureSetLookupSub* FindByName(const std::string& aName) const;
  // The same count and every subtable matching the one at its position.
  bool Matches(const TFeatureSetLookupSubList& aList) const;
  // Feeds the hash what Matches compares.
  void AddMatchHash(TMatchHash& aHash) const;

  int32_t ItemCount() const;
  // -1 for an empty list; else the running total up to (not including) the
  // first subtable that reports -1, and -1 when the first does.
  int32_t FullItemCount() const;
  int32_t MaxContext() const;
  int32_t MarkGlyphFlags();
  // True at the first subtable that answers true.
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData);
  // False at the first subtable that answers false.
  bool GetInputClass(int32_t aIndex, TGlyphClass& aClass);

  // First to last, re-reading the count, so that subtables a split adds are
  // visited too; the final count.
  int32_t SplitLargeSubTables();
  // Last to first.
  void PrepareForFontSave();
  // Deletes (and frees) the empty subtables, last to first.
  void RemoveEmptySubTables();

  // Forwarding passes, first to last.
  void ForceDefault(TFontMaster* aMaster);
  void ForceIntersections();
  void DeleteVarLayers();
  void DeleteMaster(const TFontMaster* aMaster);
  void Reinterpolate(TFontMaster* aMaster);
  void BreakClass(TGlyphClass* aClass);
  void RemoveClasses(const TGlyphClassSet& aClasses);
  void AutoClass();
  void CalculateDeletionFlags();
  void ClearValues();
  void DeleteMarkedGlyphs();
  void CheckRanges();
  void RemoveInvalidItems();
  void ReferenceAnchors();
  void ReferenceClasses(bool aIncludeSingle);
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveAnchorClass(TAnchorClass* aAnchorClass);
  void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
  void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged);
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
  void ResolveReferences(const TLookupList* aLookups);
  void MoveCodepoints();
  void SortItems();
  void BreakReferencedClasses();

  // Reads the count and that many subtables made through the parent.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  // Undo forms: the count and every subtable's own undo form; reading lets
  // the first subtables read theirs, then resolves the references.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);
  void SaveToUndoStreamMasters(TStream& aStream) const;
  void LoadFromUndoStreamMasters(TStream& aStream);

 private:
  TAbstractFeatureSetLookup* fParent = nullptr;
};

// Frees the items of an owning list for which aGone holds, in one pass; the
// others keep their order.
template <class List, class Gone>
void DeleteItemsWhere(List& aList, Gone aGone) {
  std::vector<int32_t> indexes;
  for (int32_t i = 0; i < aList.Count(); ++i)
    if (aGone(aList.Items(i))) indexes.push_back(i);
  aList.DeleteAscending(indexes);
}

}  // namespace quillane

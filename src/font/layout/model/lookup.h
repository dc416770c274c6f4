// Lookups and lookup lists of the layout model.
//
// TAbstractFeatureSetLookup is the base of every lookup kind: its OpenType
// lookup flags, an optional mark-filtering class and its subtables, to which
// it forwards every content operation. Class-level facts (the internal kind,
// the subtable kind, whether it runs in reverse, the virtual constructor)
// live on its descriptor, TFeatureSetLookupClass.
//
// TFeatureSetLookupList is the feature set's owning list in LookupList
// order; TFeatureSetLookupReferenceList is a feature's list of the lookups
// it uses; TLookupList is a plain list of lookups that resolves LookupList
// indexes while reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/layout/model/feature_set_object.h"
#include "font/layout/model/lookup_sub.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TFontMaster;
class TOpenTypeFeature;
class TScriptSegment;
struct TLookupStartIndex;

// The lookup flag bits of the OpenType Lookup table.
inline constexpr uint16_t kLookupFlagRightToLeft = 0x0001;
inline constexpr uint16_t kLookupFlagIgnoreBaseGlyphs = 0x0002;
inline constexpr uint16_t kLookupFlagIgnoreLigatures = 0x0004;
inline constexpr uint16_t kLookupFlagIgnoreMarks = 0x0008;
inline constexpr uint16_t kLookupFlagUseMarkFilteringSet = 0x0010;
inline constexpr uint16_t kLookupFlagMarkAttachmentType = 0xFF00;
using TOTLFLookupFlags = uint16_t;

enum TLookupType : uint8_t { ltGSUB, ltGPOS };

class TFeatureSetLookupClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  // The internal lookup kind (0 unknown, 1 to 7 positioning, 11 to 17
  // substitution, 255 extension).
  virtual int32_t LookupKind() const { return 0; }
  virtual bool RunModeIsReverse() const { return false; }
  // The descriptor of the lookup's subtables; the base has none.
  virtual const TFeatureSetLookupSubClass* SubTableClass() const { return nullptr; }
  virtual std::unique_ptr<TAbstractFeatureSetLookup> Create(TOpenTypeFeatureSet* aFeatureSet) const;
};

// The descriptor of lookup class L: its virtual constructor on top of the
// descriptor Base.
template <class L, class Base = TFeatureSetLookupClass>
class TFeatureSetLookupClassOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<TAbstractFeatureSetLookup> Create(TOpenTypeFeatureSet* aFeatureSet) const override {
    return std::make_unique<L>(aFeatureSet);
  }
};

class TAbstractFeatureSetLookup : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractFeatureSetLookup, TFeatureSetLookupClass)
 public:
  // No flags, no filter class, an empty owning subtable list.
  explicit TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet);
  // The subtable list goes to the deferred-free collector.
  ~TAbstractFeatureSetLookup() override;

  const TFeatureSetLookupClass& LookupClass() const {
    return static_cast<const TFeatureSetLookupClass&>(ClassType());
  }
  int32_t LookupKind() const { return LookupClass().LookupKind(); }
  bool RunModeIsReverse() const { return LookupClass().RunModeIsReverse(); }

  TOTLFLookupFlags Flags() const { return fFlags; }
  // Stores the value unchanged.
  void SetFlags(TOTLFLookupFlags aFlags) { fFlags = aFlags; }
  TGlyphClass* FilterClass() const { return fFilterClass; }
  // Sets or clears the mark-filtering bit with the class.
  void SetFilterClass(TGlyphClass* aClass);
  // Recomputes the mark-filtering bit from the filter class.
  void UpdateFlags();
  // A lookup that ignores marks has no filter class (the bit stays until
  // UpdateFlags).
  void NormalizeMarks();
  TFeatureSetLookupSubList& SubTables() const { return *fSubTables; }

  std::string DisplayNameEx() const override;
  bool Empty() const override { return fSubTables->Count() == 0; }
  // Flags 0, no filter class, no subtables (freed at once); name and
  // comment stay.
  void Clear() override;

  virtual int32_t ItemCount() const;
  // The subtables' full item counts up to the first that reports -1; -1
  // when the first does or there is none.
  int32_t FullItemCount() const;
  // The first subtable's; 1 without subtables.
  virtual int32_t ContextInputCount() const;
  // Imports another lookup's values of one master (value-holding kinds).
  virtual void ImportMaster(TFontMaster* /*aDstMaster*/, TAbstractFeatureSetLookup* /*aSrcLookup*/,
                            TFontMaster* /*aSrcMaster*/) {}
  virtual bool IsGPOS() const;
  virtual bool IsGSUB() const;
  bool IsChainedContext() const;
  bool IsUnknown() const { return LookupKind() == 0; }
  std::string LookupTypeDescription() const;

  // A new subtable named "Subtable %d" after the subtable count, appended.
  TAbstractFeatureSetLookupSub* AddSubTable();
  TAbstractFeatureSetLookupSub* AddSubTable(const std::string& aName);
  // A subtable of this lookup's kind, not appended. A kind without a
  // subtable class raises EAbstractError.
  std::unique_ptr<TAbstractFeatureSetLookupSub> CreateSubTable();
  // Same kind, flags, filter class and matching subtables.
  bool Matches(const TAbstractFeatureSetLookup& aLookup) const;
  // The same for any two lookups that match.
  uint64_t MatchHash() const;
  // Takes over aLookup's subtables (renamed after aLookup) behind its own.
  void MergeWith(TAbstractFeatureSetLookup& aLookup);

  // Shaping: applies the lookup over the whole segment (raises "Shaping
  // engine out of time" when the segment's time is up; does nothing once
  // the segment's shaping budget is spent).
  void ApplyToRunFull(TScriptSegment& aScriptSegment, int32_t aAlternateIndex);
  // The subtable pass at one run index (no time check, no run mode); true
  // when a subtable applied. Nested context lookups come in here. Each call
  // is one application charged to the segment's shaping budget; once it is
  // spent, nothing applies and the result is false.
  bool ApplyToRun1255(TScriptSegment& aScriptSegment, int32_t aIndex, int32_t aAlternateIndex);

  int32_t MaxContext() const;
  int32_t MarkGlyphFlags();
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData);
  // True when every subtable added the glyphs of input position aIndex.
  virtual bool GetInputClass(int32_t aIndex, TGlyphClass& aClass);
  // The lookups this one calls (context kinds).
  virtual void GetUsedLookups(TLookupList& /*aLookups*/, int32_t /*aDepth*/) {}
  // The lookups nested in this one reference themselves; its own count is
  // not touched.
  void ReferenceLookups(bool aIncludeRev);
  // The filter class, then the classes of the subtables.
  void ReferenceClasses(bool aIncludeSingle);
  void ReferenceAnchors();
  void CheckRanges();
  void AutoClass();
  void SortItems();
  void ClearValues();
  void MoveCodepoints();
  void RemoveInvalidItems();
  void Reinterpolate(TFontMaster* aMaster);
  virtual void Optimize() {}
  virtual void RemoveLookup(TAbstractFeatureSetLookup* /*aLookup*/) {}
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
  void ResolveReferences(const TLookupList* aLookups);
  virtual void BreakClass(TGlyphClass* aClass);
  void BreakReferencedClasses();
  void RemoveClasses(const TGlyphClassSet& aClasses);
  void RemoveAnchorClass(TAnchorClass* aAnchorClass);
  void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
  void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged);
  virtual void DeleteMarkedGlyphs();
  void CalculateDeletionFlags();
  virtual void PrepareForFontSave();
  void SplitLargeSubTables();
  void RemoveEmptySubTables();
  // Subtables with an empty name, or all when aForce, become "Subtable %d".
  virtual void CreatePrettySubTableNames(bool aForce);

  // Project form: name, comment, from version 3 the flags, from version 7
  // two class references (-1, then the filter class's id), then the
  // subtables. Reading starts with Clear.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  // Undo form of a glyph deletion: the class references, then the
  // subtables' undo forms.
  void SaveToUndoStream(TStream& aStream) override;
  void LoadFromUndoStream(TStream& aStream) override;
  // Undo form of a master change: the subtables' master forms.
  void SaveToUndoStreamMasters(TStream& aStream);
  void LoadFromUndoStreamMasters(TStream& aStream);
  // Becomes a copy of a lookup of the same kind (of any set): name, flags,
  // filter class and the subtables through their project form. Another
  // kind raises "Lookup type mismatch" and leaves this lookup unchanged.
  void Clone(const TAbstractFeatureSetLookup& aLookup);

 protected:
  // Name, comment, flags, the filter class of this set with the source
  // class's id, and copies of the subtables.
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;
  // Name, comment and flags.
  void DoAssignByRef(const TAbstractFeatureSetObject& aSource) override;

 private:
  // The two class references of the stored and undo forms.
  void WriteClassReferences(TStream& aStream) const;
  void ReadClassReferences(TStream& aStream);

  // Per glyph the subtables that can act at its position (see
  // TAbstractFeatureSetLookupSub::StartGlyphs), checked once per lookup
  // pass against what the subtables give.
  std::shared_ptr<const TLookupStartIndex> StartIndex(const TScriptSegment& aSegment);

  TOTLFLookupFlags fFlags = 0;
  TGlyphClass* fFilterClass = nullptr;
  std::unique_ptr<TFeatureSetLookupSubList> fSubTables;
  std::shared_ptr<TLookupStartIndex> fStartIndex;
};

// One counting pass over the lookups that features list and the lookups that
// context lookups call. The counts are those of a walk along every path: a
// feature reached from n language systems counts each of its lookups n
// times, and a lookup entered n times counts each lookup it calls n times;
// a call enters the called lookup only while its count stays below
// kCallBound, which ends cycles of lookups calling each other. The walk goes
// by batches instead of paths: every feature is expanded once with the
// number of times it was reached, every lookup once for all the entries it
// has gathered (and again only when a later call enters it), so the work
// grows with the size of the model, not with the number of paths through it.
class TLookupReferenceWalk {
 public:
  static constexpr int32_t kCallBound = 100;

  // aIncludeRev: whether reverse chaining rules count their lookups.
  explicit TLookupReferenceWalk(bool aIncludeRev) : fIncludeRev(aIncludeRev) {}

  bool IncludeRev() const { return fIncludeRev; }
  // The feature reached once more: when the walk runs, each of its lookups
  // counts once more and is entered once more.
  void ReachFeature(TOpenTypeFeature* aFeature);
  // The lookup entered aTimes more; its own count is not touched.
  void Enter(TAbstractFeatureSetLookup* aLookup, int64_t aTimes = 1);
  // A call of aTarget by the lookup being expanded (nil calls nothing):
  // counted once per entry of the caller.
  void Called(TAbstractFeatureSetLookup* aTarget);
  // Expands the reached features, then the entered lookups until none has
  // entries left.
  void Run();

 private:
  bool fIncludeRev;
  // Entries of the lookup being expanded.
  int64_t fTimes = 0;
  std::vector<TOpenTypeFeature*> fFeatures;
  std::unordered_map<TOpenTypeFeature*, int64_t> fFeatureTimes;
  std::vector<TAbstractFeatureSetLookup*> fQueue;
  std::unordered_map<TAbstractFeatureSetLookup*, int64_t> fEntries;
};

// A plain list of lookups: index i gives the lookup read at LookupList
// index i.
class TLookupList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TAbstractFeatureSetLookup* Items(int32_t aIndex) const;
  int32_t IndexOf(const TAbstractFeatureSetLookup* aLookup) const;
  void Add(TAbstractFeatureSetLookup* aLookup) { fItems.push_back(aLookup); }
  void AddUnique(TAbstractFeatureSetLookup* aLookup);
  void AddUniqueRange(const TLookupList& aRange);
  // Removes the first occurrence of every lookup of aRange.
  void RemoveRange(const TLookupList& aRange);
  // Takes the lookup out where it stands and puts it first.
  void MoveToFront(TAbstractFeatureSetLookup* aLookup);
  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }

 private:
  std::vector<TAbstractFeatureSetLookup*> fItems;
};

class TFeatureSetLookupList : public TFeatureSetObjectList<TAbstractFeatureSetLookup> {
 public:
  using TFeatureSetObjectList::TFeatureSetObjectList;

  // Exact name; nil when none.
  TAbstractFeatureSetLookup* FindByName(const std::string& aName) const;
  // False for a name empty after trimming; else no other lookup has the
  // same trimmed name (ASCII case ignored).
  bool HasUniqueName(const TAbstractFeatureSetLookup& aLookup) const;
  // Numbers the name until it is unique: the kind's name and n, or the old
  // name, "_" and n.
  void ForceUniqueName(TAbstractFeatureSetLookup& aLookup, bool aUseTypeDesc) const;
  // Unnamed lookups (all when aForce) get their kind's name and the number
  // of the lookup among those of its kind; subtables are named too.
  void CreatePrettyNames(bool aForce);
  void ForceValidNames();
  // A unique name (after the kind) and a first subtable.
  void InitForFirstUse(TAbstractFeatureSetLookup& aLookup) const;
  // A copy of every lookup of another set, each created by kind.
  void Assign(const TFeatureSetLookupList& aSource);
  void NeedIds() { RebuildIds(); }

  int32_t MaxContext() const;
  // Marks from the lookups in use, GSUB ones first; the number marked.
  int32_t MarkGlyphFlags();
  TOTLFLookupFlags UsedLookupFlags() const;
  void DeleteEmptyLookups();
  void DeleteEmptySubTables();
  // Subtable passes over every subtable of every lookup.
  void ForceDefault(TFontMaster* aMaster);
  void ForceIntersections();
  void DeleteMaster(const TFontMaster* aMaster);
  void DeleteVarLayers();
  void CheckRanges();
  void AutoClass();
  void CalculateDeletionFlags();
  void ReferenceAnchors();
  void SortItems();
  void PrepareForFontSave();
  void SplitLargeSubTables();
  void Optimize();
  void ReferenceLookups(bool aIncludeRev);
  void ReferenceClasses(bool aIncludeSingle);
  void RemoveInvalidItems();
  void BreakClass(TGlyphClass* aClass);
  void RemoveClasses(const TGlyphClassSet& aClasses);
  void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
  void RemoveAnchorClass(TAnchorClass* aAnchorClass);
  void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
  void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged);
  void ResolveReferences(const TLookupList* aLookups);
  void DeleteMarkedGlyphs();

  // Project form: the count, then per lookup its kind (Int32) and its
  // form. Reading clears first, creates each lookup by kind and resolves
  // the references at the end.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
};

class TFeatureSetLookupReferenceList : public TFeatureSetReferenceList<TAbstractFeatureSetLookup> {
 public:
  using TFeatureSetReferenceList::TFeatureSetReferenceList;

  template <class L>
  void AssignByRef(const L& aLookups) {
    Clear();
    AppendByRef(aLookups);
  }
  // The lookups of this set's lookup list at the source lookups' ids.
  void Assign(const TFeatureSetLookupReferenceList& aSource);
  bool ContainsLookupType(TLookupType aLookupType) const;
  TAbstractFeatureSetLookup* FindByName(const std::string& aName) const;
  // By each lookup's index in aLookups; one not there goes first.
  void ForceFeatureLookupOrder(const TFeatureSetLookupList& aLookups);
  // By kind, equal kinds by id.
  void SortByType();
  void ReferenceLookups(bool aIncludeRev);
  // Appends, without clearing, the set's lookups at the stored ids; an id
  // outside the lookup list raises "Lookup index out of bounds (%d)".
  void LoadFromProjectStream(TStream& aStream);
};

}  // namespace quillane

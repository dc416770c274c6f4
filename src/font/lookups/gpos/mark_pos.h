// Mark attachment (GPOS lookup types 4, 5 and 6) and the subtable base it
// shares with cursive attachment. The anchors themselves live in the glyph
// anchors of the feature set, keyed by glyph, anchor class and side (base or
// mark); a subtable only says which glyph classes take part and which anchor
// class joins each mark class to the bases.
//
// Reading makes new anchor classes for every subtable read (mark class value
// k of a subtable stands for its k-th new anchor class); writing numbers the
// anchor classes of a subtable in the order of its pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/gpos_lookup.h"
#include "font/primitives/gpos_anchor.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TAnchorClassReferenceList;
class TBaseLayer;
class TOpenTypeCoverageTable;
class TScriptSegment;
class TVarAnchorLayerInstance;

enum TMarkType : uint8_t { mtMarkToBase = 0, mtMarkToMark = 1, mtMarkToLigature = 2 };

// The lookup kind of a mark type: 3, 4 or 6; any other value raises
// "Unknown lookup type".
int32_t LookupKindOfMarkType(int32_t aMarkType);

// One mark class joined to one anchor class; neither is owned.
class TMarkBaseSetAnchorPair : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TMarkBaseSetAnchorPair, TObjectExClass)
 public:
  TMarkBaseSetAnchorPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass)
      : TAbstractFeatureSetObject(aFeatureSet), fMarkClass(aMarkClass), fAnchorClass(aAnchorClass) {}

  TGlyphClass* MarkClass() const { return fMarkClass; }
  // A change of mark class counts as an edit of the layout model (the
  // subtable's mark index is made from it).
  void SetMarkClass(TGlyphClass* aValue) {
    fMarkClass = aValue;
    CountLayoutEdit();
  }
  TAnchorClass* AnchorClass() const { return fAnchorClass; }
  void SetAnchorClass(TAnchorClass* aValue) { fAnchorClass = aValue; }
  // The very same mark class and anchor class.
  bool Matches(const TMarkBaseSetAnchorPair& aItem) const {
    return fMarkClass == aItem.fMarkClass && fAnchorClass == aItem.fAnchorClass;
  }
  void AddMatchHash(TMatchHash& aHash) const { aHash.Add(fMarkClass).Add(fAnchorClass); }

  // ---- stored forms
  // The Int32 id of the mark class, then that of the anchor class (-1 the
  // entry/exit class). Up to version 10 the anchor class was stored one
  // higher; version 2 put another Int32 first. No name or comment.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 private:
  TGlyphClass* fMarkClass = nullptr;
  TAnchorClass* fAnchorClass = nullptr;
};

class TMarkBaseSetAnchorPairList : public TOwningObjectList<TMarkBaseSetAnchorPair> {
 public:
  explicit TMarkBaseSetAnchorPairList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    CountEditsIn(LayoutGenerationOf(aFeatureSet));
  }

  // The anchor class of the first pair whose mark class holds the glyph.
  TAnchorClass* AnchorClassByGlyph(const TGlyphContainer* aGlyph) const;
  // The anchor class of the first pair of that mark class.
  TAnchorClass* FindAnchor(const TGlyphClass* aMarkClass) const;
  // Always appends a new pair.
  TMarkBaseSetAnchorPair& ForceAnchor(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
  // Deletes the first pair of that mark class; false when none.
  bool RemoveByMark(const TGlyphClass* aMarkClass, TAnchorClass*& aClass);
  bool UpdateAnchor(const TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);
  // This set's mark class of the same id and anchor class of the same name.
  void AssignLL14(const TMarkBaseSetAnchorPairList& aSource);
  void DeleteMarkedGlyphs();
  // The distinct anchor classes in the order of their first pair.
  void CollectAnchorClasses(TAnchorClassReferenceList& aList) const;

  // ---- stored forms
  // Int32 count, then the pairs; reading replaces the pairs.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // The pairs of mark classes marked for deletion with their positions;
  // reading puts them back there.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

// The base and mark glyph-class lists and the anchor reader shared by the
// mark and cursive subtables. For cursive attachment fBases are the glyphs
// with an exit anchor and fMarks those with an entry anchor.
class TGPOSXXXLookupSub : public TAbstractGPOSLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSXXXLookupSub, TFeatureSetLookupSubClass)
 public:
  // Both class lists count their edits in the layout model's generation.
  explicit TGPOSXXXLookupSub(TAbstractFeatureSetLookup* aParent);

  TGlyphClassReferenceList& Bases() { return fBases; }
  const TGlyphClassReferenceList& Bases() const { return fBases; }
  TGlyphClassReferenceList& Marks() { return fMarks; }
  const TGlyphClassReferenceList& Marks() const { return fMarks; }

  bool Empty() const override { return fBases.Count() == 0 || fMarks.Count() == 0; }
  void Clear() override {
    fBases.Clear();
    fMarks.Clear();
  }
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  int32_t ItemCount() const override { return fBases.GetTotalGlyphCount() * fMarks.GetTotalGlyphCount(); }
  int32_t MaxContext() const override { return 1; }
  void ReferenceClasses(bool aIncludeSingle) override {
    fBases.ReferenceClasses(aIncludeSingle);
    fMarks.ReferenceClasses(aIncludeSingle);
  }
  // A node per base class ("class - ...") and per mark class ("... -
  // class") that holds aGlyph, another per such class that is aGlyphClass.
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

  // ---- stored forms: the subtable's own part, then the base and the mark
  // class lists; the undo record holds both lists' undo forms
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override;
  void LoadFromUndoStream(TStream& aStream) override;

  // Reads the anchor table at the stream's position into the glyph's
  // anchor of that class, side and component: X and Y at the default
  // master for every format; in a variable font the VariationIndex tables
  // of a format 3 anchor give it a value at every master of their regions.
  // The stream's position afterwards is unspecified.
  void DoReadAnchor(TStream& aStream, TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark,
                    int32_t aComponentIndex);
  void ReadAnchor(TStream& aStream, TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass, bool aMark) {
    DoReadAnchor(aStream, aGlyph, aAnchorClass, aMark, 0);
  }
  void ReadLigatureAnchor(TStream& aStream, TGlyphContainer* aGlyph, TAnchorClass* aAnchorClass,
                          int32_t aComponentIndex) {
    DoReadAnchor(aStream, aGlyph, aAnchorClass, false, aComponentIndex);
  }

 protected:
  // The glyph of a class read from a coverage (an id the font lacks stands
  // for glyph 0), counted against the reading limit.
  TGlyphClass* ReadSingleClass(int32_t aGlyphId) const;
  // The coverage at aPosition, counted against the reading limit; the
  // stream's position stays.
  static void ReadCoverageAt(TStream& aStream, int64_t aPosition, TOpenTypeCoverageTable& aCoverage);
  // Raises "Invalid GPOS table: %s runs past the end of the table" unless
  // aSize bytes from aPosition lie within the stream.
  static void CheckWithin(TStream& aStream, int64_t aPosition, int64_t aSize, const char* aWhat);
  // Both lists: every occurrence of aClass replaced by the single-glyph
  // classes of its glyphs.
  static void BreakInList(TGlyphClassReferenceList& aList, TGlyphClass* aClass,
                          const std::function<void(TGlyphClass* aSingle)>& aAdded = {});
  static void RemoveFromList(TGlyphClassReferenceList& aList, const TGlyphClass* aClass);

  // The anchor at the index of an instance's anchors; nil when it is missing
  // or NULL.
  static const TOTGPOSAnchor* ValidAnchorOf(const TVarAnchorLayerInstance& aInstance, int32_t aIndex);
  // The first class of the list that holds the glyph; nil when none.
  static TGlyphClass* ClassHolding(const TGlyphClassReferenceList& aList, const TGlyphContainer* aGlyph);

  TGlyphClassReferenceList fBases;
  TGlyphClassReferenceList fMarks;
};

// MarkBasePos / MarkMarkPos format 1; MarkLigPos overrides the base array.
class TGPOSMarkToXXXLookupSub;
struct TGPOSMarkMatchIndex;
using TGPOSMarkToXXXLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSMarkToXXXLookupSub>;

class TGPOSMarkToXXXLookupSub : public TGPOSXXXLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSMarkToXXXLookupSub, TGPOSMarkToXXXLookupSubMeta)
 public:
  explicit TGPOSMarkToXXXLookupSub(TAbstractFeatureSetLookup* aParent);

  TMarkBaseSetAnchorPairList& Pairs() { return fPairs; }
  const TMarkBaseSetAnchorPairList& Pairs() const { return fPairs; }
  // Appends the mark class to fMarks with a pair of that anchor class.
  void AddMark(TGlyphClass* aMarkClass, TAnchorClass* aAnchorClass);

  void Clear() override {
    TGPOSXXXLookupSub::Clear();
    fPairs.Clear();
  }
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  void LoadFromFontStream(TStream& aStream) override;
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  void BreakClass(TGlyphClass* aClass) override;
  void RemoveClasses(const TGlyphClassSet& aClasses) override;
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  void AddMatchHash(TMatchHash& aHash) const override;
  // Single-glyph base classes merge into one class; single-glyph mark
  // classes merge into one class per anchor class.
  void AutoClass() override;
  void DeleteMarkedGlyphs() override;
  bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) override;
  void RemoveInvalidItems() override;
  void ReferenceAnchors() override;
  void RemoveAnchorClass(TAnchorClass* aAnchorClass) override;
  void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) override;
  void ReplaceAnchorClasses(const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged) override;
  // Mark-class glyphs become calculated marks; every glyph of both lists
  // gets gfOTLFGPOS. Returns 0.
  int32_t MarkGlyphFlags() override;
  // Attaches the mark at the run index to the glyph this kind attaches to;
  // true once a base class and a pair fit, whether or not both anchors
  // exist.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // How often shaping looked at the classes to see whether the mark index
  // is still the one they make (once, and again after an edit of the
  // layout model).
  int32_t MatchIndexChecks() const { return fMatchIndexChecks; }

  // ---- stored forms: the class lists' forms, then the pairs' (forms below
  // version 6 hold an unused block between them)
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override;
  void LoadFromUndoStream(TStream& aStream) override;

  // 2 + 2 x (glyphs of aBaseClass) x (anchor classes).
  virtual int32_t GetBaseArraySize(const TGlyphClass& aBaseClass, const TAnchorClassList& aAnchorClasses) const;
  // The BaseArray at the stream's position.
  virtual void ReadBaseArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage,
                             const TAnchorClassList& aAnchorClasses);
  // The BaseArray at the stream's position; a base glyph without an anchor
  // of a class gets a NULL offset.
  virtual void WriteBaseArray(TStream& aStream, const TGlyphClass& aBaseClass, const TAnchorClassList& aAnchorClasses,
                              TTableOptimizer& aOptimizer);

 protected:
  // The bytes the base array of aBaseCount bases needs, and its name in
  // the error when they run past the table.
  virtual int64_t BaseArrayBytes(int32_t aBaseCount, int32_t aClassCount) const;
  virtual const char* BaseArrayName() const { return "BaseArray"; }
  bool IsMarkToBase() const;
  // Merges a class built from a coverage into the class list, a new one
  // named with the base or mark prefix; the class now in use.
  TGlyphClass* ForceM2XClass(std::unique_ptr<TGlyphClass> aClass, bool aBase);
  // Adds the bases a coverage lists (one class per glyph when it lists
  // fewer than two, else one merged class); their glyphs in coverage order.
  std::vector<TGlyphContainer*> AddBasesOfCoverage(const TOpenTypeCoverageTable& aCoverage);

 private:
  void ReadMarkArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage, const TAnchorClassList& aAnchorClasses);
  // The glyphs of the base classes and per mark glyph its first pair,
  // checked against the classes once, and again only after an edit of the
  // layout model, and made again when they changed.
  const TGPOSMarkMatchIndex& MatchIndex(const TScriptSegment& aSegment);

  TMarkBaseSetAnchorPairList fPairs;
  std::shared_ptr<TGPOSMarkMatchIndex> fMatchIndex;
  int32_t fMatchIndexChecks = 0;
};

class TGPOSMarkToLigatureLookupSub;
using TGPOSMarkToLigatureLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSMarkToLigatureLookupSub>;

class TGPOSMarkToLigatureLookupSub : public TGPOSMarkToXXXLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSMarkToLigatureLookupSub, TGPOSMarkToLigatureLookupSubMeta)
 public:
  using TGPOSMarkToXXXLookupSub::TGPOSMarkToXXXLookupSub;

  // Base-side anchors of every component that can hold one.
  void ReferenceAnchors() override;
  int32_t GetBaseArraySize(const TGlyphClass& aBaseClass, const TAnchorClassList& aAnchorClasses) const override;
  // The LigatureArray at the stream's position.
  void ReadBaseArray(TStream& aStream, const TOpenTypeCoverageTable& aCoverage,
                     const TAnchorClassList& aAnchorClasses) override;
  void WriteBaseArray(TStream& aStream, const TGlyphClass& aBaseClass, const TAnchorClassList& aAnchorClasses,
                      TTableOptimizer& aOptimizer) override;

  // The components a LigatureAttach of the glyph is written with: its used
  // component count, raised to 1 + the highest component holding an anchor
  // of one of the classes.
  static int32_t ComponentCountOf(const TOpenTypeFeatureSet& aSet, const TGlyphContainer& aGlyph,
                                  const TAnchorClassList& aAnchorClasses);

 protected:
  int64_t BaseArrayBytes(int32_t aBaseCount, int32_t aClassCount) const override;
  const char* BaseArrayName() const override { return "LigatureArray"; }

 private:
  void ReadLigatureAttach(TStream& aStream, TGlyphContainer* aGlyph, const TAnchorClassList& aAnchorClasses);
};

template <int32_t Kind, class Sub>
class TGPOSMarkLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return Kind; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &Sub::Class(); }
};

class TGPOSMarkToXXXLookup;
using TGPOSMarkToXXXLookupMeta =
    TFeatureSetLookupClassOf<TGPOSMarkToXXXLookup, TGPOSMarkLookupClass<3, TGPOSMarkToXXXLookupSub>>;

// The mark-to-base lookup, and the base of the other two mark lookups.
class TGPOSMarkToXXXLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSMarkToXXXLookup, TGPOSMarkToXXXLookupMeta)
 public:
  explicit TGPOSMarkToXXXLookup(TOpenTypeFeatureSet* aFeatureSet) : TAbstractGPOSLookup(aFeatureSet) {}
  TMarkType MarkType() const { return fMarkType; }

 protected:
  TMarkType fMarkType = mtMarkToBase;
};

class TGPOSMarkToMarkLookup;
using TGPOSMarkToMarkLookupMeta =
    TFeatureSetLookupClassOf<TGPOSMarkToMarkLookup, TGPOSMarkLookupClass<4, TGPOSMarkToXXXLookupSub>>;

class TGPOSMarkToMarkLookup : public TGPOSMarkToXXXLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSMarkToMarkLookup, TGPOSMarkToMarkLookupMeta)
 public:
  explicit TGPOSMarkToMarkLookup(TOpenTypeFeatureSet* aFeatureSet) : TGPOSMarkToXXXLookup(aFeatureSet) {
    fMarkType = mtMarkToMark;
  }
};

class TGPOSMarkToLigatureLookup;
using TGPOSMarkToLigatureLookupMeta =
    TFeatureSetLookupClassOf<TGPOSMarkToLigatureLookup, TGPOSMarkLookupClass<6, TGPOSMarkToLigatureLookupSub>>;

class TGPOSMarkToLigatureLookup : public TGPOSMarkToXXXLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSMarkToLigatureLookup, TGPOSMarkToLigatureLookupMeta)
 public:
  explicit TGPOSMarkToLigatureLookup(TOpenTypeFeatureSet* aFeatureSet) : TGPOSMarkToXXXLookup(aFeatureSet) {
    fMarkType = mtMarkToLigature;
  }
};

}  // namespace quillane

// Pair adjustment (GPOS lookup type 2): a rule gives a pair of glyph classes
// one value for each of the two glyphs, per font master; plain kerning is an
// XAdvance on the first glyph. A subtable is written as PairPos format 1
// (pairs of single glyphs grouped in PairSets by first glyph) or format 2
// (a class matrix), and is split into "AutoSplit" subtables while its
// written form does not fit 16-bit offsets.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "font/layout/context/coverage_table.h"
#include "font/lookups/gpos/gpos_lookup.h"
#include "font/primitives/gpos_value.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TGlyphClass;
class TGlyphClassReferenceList;

class TGPOSPair : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSPair, TObjectExClass)
 public:
  // The rule with two empty value lists.
  TGPOSPair(TOpenTypeFeatureSet* aFeatureSet, TGlyphClass* aClassFirst, TGlyphClass* aClassSecond);

  TGlyphClass* ClassFirst() const { return fClassFirst; }
  void SetClassFirst(TGlyphClass* aValue) {
    fClassFirst = aValue;
    CountLayoutEdit();
  }
  TGlyphClass* ClassSecond() const { return fClassSecond; }
  void SetClassSecond(TGlyphClass* aValue) {
    fClassSecond = aValue;
    CountLayoutEdit();
  }
  // Scratch number used while sorting; -1 marks a duplicate.
  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
  TGPOSValueLayers& LayersFirst() { return fLayersFirst; }
  const TGPOSValueLayers& LayersFirst() const { return fLayersFirst; }
  TGPOSValueLayers& LayersSecond() { return fLayersSecond; }
  const TGPOSValueLayers& LayersSecond() const { return fLayersSecond; }

  uint16_t GetValueFormatsFirst() const;
  uint16_t GetValueFormatsSecond() const;
  // Both classes and both value lists match.
  bool Matches(const TGPOSPair& aOther) const;
  void AddMatchHash(TMatchHash& aHash) const;
  bool AllEmpty() const;
  // Plain kerning: no second value, and every first-side layer moves only
  // the advance (right to left, the placement with it).
  bool IsBasic(bool aRightToLeft) const;
  bool HasNoClass() const { return fClassFirst == nullptr || fClassSecond == nullptr; }
  // 2 when a side has only layers of masters marked for deletion, 1 when a
  // side has some, else 0.
  int32_t ContainsMasterMarkedForDeletion() const;
  // Name, comment, the classes of the same ids in this set, both values.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // ---- stored forms
  // The Int32 ids of both classes (-1 class0), then both sides' layers;
  // forms up to version 10 hold one value of the default master per side.
  // No name or comment.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 private:
  TGlyphClass* fClassFirst = nullptr;
  TGlyphClass* fClassSecond = nullptr;
  int32_t fItemIndex = 0;
  TGPOSValueLayers fLayersFirst;
  TGPOSValueLayers fLayersSecond;
};

class TGPOSPairCoverage;

class TGPOSPairList : public TOwningObjectList<TGPOSPair> {
 public:
  explicit TGPOSPairList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    CountEditsIn(LayoutGenerationOf(aFeatureSet));
  }

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // A new rule of the two classes with empty values, appended.
  TGPOSPair& AddPair(TGlyphClass* aClassFirst, TGlyphClass* aClassSecond);
  // The first rule whose classes match both.
  bool FindPair(const TGlyphClass& aClassFirst, const TGlyphClass& aClassSecond, TGPOSPair*& aRule) const;
  uint16_t GetValueFormatsLeft() const;
  uint16_t GetValueFormatsRight() const;
  // Copies of the source's rules replace the rules.
  void AssignLL14(const TGPOSPairList& aSource);
  // Class0, then the distinct first (second) classes in order of first use.
  void CollectClasses(TGlyphClassReferenceList& aFirst, TGlyphClassReferenceList& aSecond) const;
  // The first glyphs, one entry per run of rules (the rules sorted and of
  // single glyphs), with the runs' positions and lengths.
  void BuildCoverageTable(TGPOSPairCoverage& aCoverage) const;
  void RebuildIds();
  // By first, then second primary glyph; duplicates of a glyph pair marked
  // (SortRulesMarkingDuplicates).
  void SortByGlyphIndex();
  void RemoveDuplicates();
  void ReferenceClasses(bool aIncludeSingle) const;
  void DeleteMarkedGlyphs();
  void RemoveInvalidItems();

  // ---- stored forms
  // Int32 count, then the rules; reading replaces the rules.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // The rules with a class marked for deletion and their positions; reading
  // puts them back at those positions.
  void SaveToUndoStream(TStream& aStream) const;
  void LoadFromUndoStream(TStream& aStream);
  // The rules with layers of masters marked for deletion, each flagged when
  // a side loses all of them (and the rule disappears with the master).
  void SaveToUndoStreamMasters(TStream& aStream) const;
  void LoadFromUndoStreamMasters(TStream& aStream);

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

// Rules of subtables, not owned.
class TGPOSPairReferenceList : public TObjectRefList<TGPOSPair> {
 public:
  void AddUnique(TGPOSPair* aRule) {
    if (!Contains(aRule)) Add(aRule);
  }
};

struct TOverlappingClasses {
  bool IsOverlapping = false;
  std::string Info;
};

// The coverage of first glyphs of a format 1 subtable: for entry k, the
// position of the first rule of its run, the glyph's position in that rule's
// first class and the number of (rule, glyph) items in the run.
class TGPOSPairCoverage : public TOpenTypeCoverageTable {
 public:
  using TOpenTypeCoverageTable::TOpenTypeCoverageTable;
  std::unique_ptr<TOpenTypeCoverageTable> Create(TOpenTypeFeatureSet* aFeatureSet) const override {
    return std::make_unique<TGPOSPairCoverage>(aFeatureSet);
  }
  TIntegerList& IIndex() { return fIIndex; }
  TIntegerList& JIndex() { return fJIndex; }
  TIntegerList& Counts() { return fCounts; }

 private:
  TIntegerList fIIndex;
  TIntegerList fJIndex;
  TIntegerList fCounts;
};

// The rules of one PairSet (one first glyph), not owned.
class TPairSetTable : public TObjectRefList<TGPOSPair> {
 public:
  // Offset of the PairSet from the subtable start.
  int32_t Offset() const { return fOffset; }
  void SetOffset(int32_t aValue) { fOffset = aValue; }
  // An earlier table with the same content whose PairSet this one shares.
  TPairSetTable* Use() const { return fUse; }
  void SetUse(TPairSetTable* aValue) { fUse = aValue; }
  // The same second glyphs with matching values at every position.
  bool Matches(const TPairSetTable& aOther) const;

 private:
  int32_t fOffset = 0;
  TPairSetTable* fUse = nullptr;
};

class TPairSetTables : public TOwningObjectList<TPairSetTable> {
 public:
  TPairSetTable& AddTable() { return Add(std::make_unique<TPairSetTable>()); }
  // Each table's first later match shares its PairSet.
  void OptimizeDuplicates();
};

enum TPairLookupSaveFormat : uint8_t { plsfUndefined, plsfSingle, plsfClasses };

class TGPOSPairLookupSub;
struct TGPOSPairRuleIndex;
using TGPOSPairLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSPairLookupSub>;

class TGPOSPairLookupSub : public TAbstractGPOSLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSPairLookupSub, TGPOSPairLookupSubMeta)
 public:
  explicit TGPOSPairLookupSub(TAbstractFeatureSetLookup* aParent);

  TGPOSPairList& Items() { return fItems; }
  const TGPOSPairList& Items() const { return fItems; }
  TGPOSPair& AddPair(TGlyphClass* aClassFirst, TGlyphClass* aClassSecond) {
    return fItems.AddPair(aClassFirst, aClassSecond);
  }
  // Glyph pairs (format 1) whatever the classes.
  bool PairPosFormat1() const { return fPairPosFormat1; }
  void SetPairPosFormat1(bool aValue) { fPairPosFormat1 = aValue; }
  TPairLookupSaveFormat SaveFormat() const { return fSaveFormat; }
  void SetSaveFormat(TPairLookupSaveFormat aValue) { fSaveFormat = aValue; }
  // The process-wide number of the next "AutoSplit_%d" subtable.
  static int32_t AutoSplitCounter() { return fAutoSplitCounter.load(); }

  void DetermineFormat();
  // Format 2 unless the subtable keeps glyph pairs, holds no class of more
  // than one glyph, or two of its first (second) classes overlap; in the
  // last case every class is broken into glyphs.
  void DetermineSaveFormat();
  // The first-side formats; 0x0004 for a subtable before the last one of
  // its lookup whose two sides would both have format 0.
  uint16_t GetValueFormatsLeft() const;
  uint16_t GetValueFormatsRight() const { return fItems.GetValueFormatsRight(); }
  bool PairExists(const TGlyphClass& aClassFirst, const TGlyphClass& aClassSecond) const;
  // Every class rule replaced by rules of its glyph pairs where it stands:
  // what BreakItem makes of each, in one pass.
  void BreakAllItems();
  // The rule at aPosition replaced by rules of its glyph pairs there, one
  // per distinct pair of glyphs, in the classes' order.
  void BreakItem(int32_t aPosition);
  TOverlappingClasses OverlappingClasses() const;
  void RenumberAndSort();
  void RemoveDuplicatePairs();
  TGPOSPair* FindByClassNames(const std::string& aFirstName, const std::string& aSecondName) const;
  // The bytes the subtable takes when written (measured).
  int64_t MeasureSize();
  // How often shaping looked at the rules to see whether the rule index is
  // still the one they make (once, and again after an edit of the layout
  // model).
  int32_t RuleIndexChecks() const { return fRuleIndexChecks; }

  bool Empty() const override { return fItems.Count() == 0; }
  void Clear() override { fItems.Clear(); }
  int32_t ItemCount() const override { return fItems.Count(); }
  int32_t FullItemCount() const override;
  int32_t ContextInputCount() const override { return 2; }
  int32_t MaxContext() const override { return 2; }
  void ForceDefault(TFontMaster* aMaster) override;
  void ForceIntersections() override;
  void DeleteVarLayers() override;
  void DeleteMaster(const TFontMaster* aMaster) override;
  void Reinterpolate(TFontMaster* aMaster) override;
  void ClearValues() override;
  void BreakClass(TGlyphClass* aClass) override;
  void RemoveClasses(const TGlyphClassSet& aClasses) override;
  // The first rule holding the glyph and the next one not skipped stores
  // both values. In a class subtable a rule whose first class holds the
  // glyph ends the search there even when no second class holds the next
  // glyph (traced, nothing stored), as a class-based subtable of a font does.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // A node per rule whose first or second class holds aGlyph, another per
  // rule of which aGlyphClass is one of the two classes.
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  void AddMatchHash(TMatchHash& aHash) const override;
  void DeleteMarkedGlyphs() override { fItems.DeleteMarkedGlyphs(); }
  bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) override;
  void RemoveInvalidItems() override { fItems.RemoveInvalidItems(); }
  void ReferenceClasses(bool aIncludeSingle) override { fItems.ReferenceClasses(aIncludeSingle); }
  void DeleteMarkedDuplicates() override { fItems.RemoveDuplicates(); }
  void SplitLargeSubTable() override;
  void PrepareForFontSave() override;
  void SortItems() override { RenumberAndSort(); }
  // Blocks of glyph pairs of one value become class pairs.
  void AutoClass() override;
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // PairPos format 1 or 2 at the stream's position; any other format reads
  // nothing. Format 1 raises "Expecting coverage table to be the same size
  // as number of kerning pairs" when its counts disagree.
  void LoadFromFontStream(TStream& aStream) override;
  // Format 2 when the save format says classes, else format 1.
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;

  // ---- stored forms: the subtable's own part (PairPosFormat1 is its
  // internal flag 0x0002), then the rule list's forms
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SavePrivateData(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override { fItems.SaveToUndoStream(aStream); }
  void LoadFromUndoStream(TStream& aStream) override;
  void SaveToUndoStreamMasters(TStream& aStream) override { fItems.SaveToUndoStreamMasters(aStream); }
  void LoadFromUndoStreamMasters(TStream& aStream) override { fItems.LoadFromUndoStreamMasters(aStream); }

 private:
  void ReadFormat1(TStream& aStream, int64_t aStart);
  void ReadFormat2(TStream& aStream, int64_t aStart);
  void WriteFormat1(TStream& aStream, TTableOptimizer& aOptimizer);
  void WriteFormat2(TStream& aStream, TTableOptimizer& aOptimizer);
  // Distributes the rules over this subtable and three new ones by the
  // halves of the first and second classes. False when every rule ended up
  // in one subtable: the rules are then in this one and the new ones gone.
  bool SplitIntoQuadrants();
  TGPOSPairLookupSub& CreateSplitSubTable(int32_t aPosition);
  // The rules by the glyphs of their first classes, made on first use and
  // made again when the rules or their classes are no longer those it was
  // made from (checked once per lookup pass of a segment, else every time).
  const TGPOSPairRuleIndex& RuleIndex(const TScriptSegment& aSegment);

  TGPOSPairList fItems;
  std::shared_ptr<TGPOSPairRuleIndex> fRuleIndex;
  int32_t fRuleIndexChecks = 0;
  bool fPairPosFormat1 = false;
  TPairLookupSaveFormat fSaveFormat = plsfUndefined;
  static std::atomic<int32_t> fAutoSplitCounter;
};

class TGPOSPairLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 2; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &TGPOSPairLookupSub::Class(); }
};

class TGPOSPairLookup;
using TGPOSPairLookupMeta = TFeatureSetLookupClassOf<TGPOSPairLookup, TGPOSPairLookupClass>;

class TGPOSPairLookup : public TAbstractGPOSLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSPairLookup, TGPOSPairLookupMeta)
 public:
  using TAbstractGPOSLookup::TAbstractGPOSLookup;
  // Every subtable decides its format, then the subtables are prepared from
  // the last to the first.
  void PrepareForFontSave() override;
  // The first rule, subtable by subtable, with those class names.
  TGPOSPair* FindPairByNames(const std::string& aFirstName, const std::string& aSecondName) const;

  // ---- masters
  // The source lookup's values at aSrcMaster become this lookup's values of
  // aDstMaster, rule by rule matched by class names; a rule missing here is
  // added to the subtable of the same position (or the last one) when both
  // its classes resolve in this font.
  void ImportMaster(TFontMaster* aDstMaster, TAbstractFeatureSetLookup* aSrcLookup, TFontMaster* aSrcMaster) override;
};

}  // namespace quillane

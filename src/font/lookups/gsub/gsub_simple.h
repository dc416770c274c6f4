// The four simple substitution kinds (single, multiple, alternate,
// ligature) share one rule model: a subtable is a list of rules, each
// mapping an input sequence of glyph classes to an output sequence of glyph
// classes.
//
//   kind       input                    output
//   single     1 class                  1 class
//   multiple   1 class                  one class per output position
//   alternate  1 class                  one class per alternate
//   ligature   one class per component 1 class (the ligature)
//
// A rule whose classes all hold one glyph is a glyph-level rule; the others
// are class rules, broken into glyph-level rules where the written format
// needs it. Before writing, rules are sorted by their first input glyph
// (longer inputs first, then glyph by glyph); rules with the same input are
// duplicates, of which the one with the smallest item index stays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/rule_order.h"
#include "font/variation/object_lists.h"
#include "rtl/enum_set.h"

namespace quillane {

class TGlyphContainer;
class TOpenTypeCoverageTable;
class TScriptSegment;
class TStream;
class TTableOptimizer;

// Being one of these puts a lookup or subtable into the GSUB table.
class TAbstractGSUBLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGSUBLookup, TFeatureSetLookupClass)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
  bool IsGSUB() const override { return true; }
};

class TAbstractGSUBLookupSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGSUBLookupSub, TFeatureSetLookupSubClass)
 public:
  using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
};

class TAbstractGSUBSimpleLookup : public TAbstractGSUBLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGSUBSimpleLookup, TFeatureSetLookupClass)
 public:
  using TAbstractGSUBLookup::TAbstractGSUBLookup;
};

// The descriptor of a simple substitution lookup: its kind and subtable.
template <int32_t Kind, class Sub>
class TGSUBSimpleLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return Kind; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &Sub::Class(); }
};

enum TGSUBSimpleItemType : uint8_t { sitInvalid, sitSingle, sitMultiple, sitAlternate, sitLigature };
enum TGSUBSimpleItemFlag : uint8_t { sifMarkedForDeletion, sifMarkedAsAlternate };
using TGSUBSimpleItemFlags = TEnumSet<TGSUBSimpleItemFlag>;

// The type of a list holding rules of both types.
TGSUBSimpleItemType CombineItemTypes(TGSUBSimpleItemType aCurrent, TGSUBSimpleItemType aNext);

class TGSUBSimpleItem : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBSimpleItem, TObjectExClass)
 public:
  // Empty input and output, item index 0, no flags.
  explicit TGSUBSimpleItem(TOpenTypeFeatureSet* aFeatureSet) : TAbstractFeatureSetObject(aFeatureSet) {}

  TGlyphClassReferenceList& Input() { return fInput; }
  const TGlyphClassReferenceList& Input() const { return fInput; }
  TGlyphClassReferenceList& Output() { return fOutput; }
  const TGlyphClassReferenceList& Output() const { return fOutput; }
  // Scratch number used by sorting: the position before a sort, -1 for a
  // duplicate.
  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
  TGSUBSimpleItemFlags Flags() const { return fFlags; }
  void SetFlags(TGSUBSimpleItemFlags aValue) { fFlags = aValue; }
  TGSUBSimpleItemType ItemType() const;

  // Both lists match (equal length, pairwise equal classes).
  bool Matches(const TGSUBSimpleItem& aOther) const;
  void AddMatchHash(TMatchHash& aHash) const {
    fInput.AddMatchHash(aHash);
    fOutput.AddMatchHash(aHash);
  }
  bool MatchesInput(const TGSUBSimpleItem& aOther) const { return fInput.Matches(aOther.fInput); }
  bool HasNilClass() const;
  // Either list holds a glyph pending deletion.
  bool Deleting() const { return fInput.Deleting() || fOutput.Deleting(); }
  void ReferenceClasses(bool aIncludeSingle);
  // The classes of this set with the ids of aSource's classes.
  void AssignLists(const TGSUBSimpleItem& aSource);
  // Appends the single-glyph class of the glyph.
  void AddInput(TGlyphContainer* aGlyph);
  void AddOutput(TGlyphContainer* aGlyph);

  // ---- stored forms
  // Name and comment, then the input and the output class lists.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 private:
  TGlyphClassReferenceList fInput;
  TGlyphClassReferenceList fOutput;
  int32_t fItemIndex = 0;
  TGSUBSimpleItemFlags fFlags;
};

// The rules of one subtable, owned.
class TGSUBSimpleList : public TOwningObjectList<TGSUBSimpleItem> {
 public:
  explicit TGSUBSimpleList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // A new empty rule of this set, appended (or inserted at aIndex).
  TGSUBSimpleItem& AddItem();
  TGSUBSimpleItem& InsertItem(int32_t aIndex);

  // sitInvalid for an empty list; else the rules' types combined in order.
  TGSUBSimpleItemType ItemType() const;
  // The script most of the input glyphs belong to (4 without any).
  uint32_t GetBestInputScript() const;
  bool InputExists(const TGSUBSimpleItem& aItem) const;
  // Takes every rule of aItems over (behind its own); aItems ends empty.
  void AssignMove(TGSUBSimpleList& aItems);
  // Copies of aSource's rules with the classes of this set of the same ids;
  // item indexes and flags are not copied.
  void AssignItems(const TGSUBSimpleList& aSource);
  // The glyph-level rules of aItem (nothing for a rule with several
  // multi-glyph output classes, or with nothing to expand).
  void BuildFlattened(const TGSUBSimpleItem& aItem);
  // The number of rules touching a glyph pending deletion.
  int32_t Deleting() const;
  // Deletes the rules whose classes have glyphs pending deletion.
  void RemoveDeletingItems();
  // A class rule that loses glyphs stays as glyph-level rules of the others.
  void DeleteMarkedGlyphs();
  // Every rule's item index becomes its position.
  void NumberItems();
  // Rule order and duplicate marking, see the file comment.
  void SortByGlyphIndex();
  void DeleteMarkedDuplicates();
  void PrepareForFontSave();
  void RemoveInvalidItems();
  void ReferenceClasses(bool aIncludeSingle);

  // ---- stored forms
  // Int32 count, then the rules; reading replaces the rules.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;
  // Written before a glyph deletion: every rule the deletion will touch is
  // marked (sifMarkedForDeletion) and recorded with its position and the
  // number of glyph rules that will stand in its place.
  void SaveToUndoStreamGlyphsDel(TStream& aStream);
  // Replaces the stand-ins by the recorded rules, in the order written.
  void LoadFromUndoStream(TStream& aStream);

 private:
  // Whether DeleteMarkedGlyphs replaces the rule; aFlattened holds its glyph
  // rules afterwards.
  bool TouchedByDeletion(const TGSUBSimpleItem& aRule, TGSUBSimpleList& aFlattened) const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

// Rules of a subtable, not owned.
class TGSUBSimpleReferenceList : public TObjectRefList<TGSUBSimpleItem> {};

// One glyph-level pair of a single substitution being written.
struct TFlatListItem {
  TGlyphContainer* Left = nullptr;
  TGlyphContainer* Right = nullptr;
};

class TFlatItemList : public TOwningObjectList<TFlatListItem> {
 public:
  // Appends the pair unless one for aLeft is listed: the first pair wins.
  void AddUnique(TGlyphContainer* aLeft, TGlyphContainer* aRight);
  void Clear() {
    TOwningObjectList::Clear();
    fLefts.clear();
  }
  // By the glyph index of Left; equal ones keep their order.
  void SortByGlyphId();

 private:
  std::unordered_set<const TGlyphContainer*> fLefts;
};

// One coverage entry of a multiple or alternate substitution being written:
// the input glyph, the rule giving its substitutes and the glyph's position
// in the rule's input class.
struct TFlatListItemRule {
  TGlyphContainer* Left = nullptr;
  TGSUBSimpleItem* Item = nullptr;
  int32_t Index = 0;
};

class TFlatItemListRules : public TOwningObjectList<TFlatListItemRule> {
 public:
  // Appends the entry unless one for aLeft is listed: a coverage lists a
  // glyph once, and the first rule of a glyph is the one kept.
  void AddUnique(TGlyphContainer* aLeft, TGSUBSimpleItem* aItem, int32_t aIndex);
  void Clear() {
    TOwningObjectList::Clear();
    fLefts.clear();
  }
  // By the glyph index of Left; equal ones keep their order.
  void SortByGlyphId();
  // The entries' glyph indexes in entry order.
  void BuildCoverage(TOpenTypeCoverageTable& aCoverage) const;

 private:
  std::unordered_set<const TGlyphContainer*> fLefts;
};

using TFlatListItemMultiple = TFlatListItemRule;
using TFlatItemListMultiple = TFlatItemListRules;
using TFlatListItemAlternate = TFlatListItemRule;
using TFlatItemListAlternate = TFlatItemListRules;

struct TScriptCount {
  uint32_t Script = 0;
  int32_t Count = 0;
};

class TScriptCountList : public TOwningObjectList<TScriptCount> {
 public:
  TScriptCount* FindScript(uint32_t aScript) const;
  // Finds or appends the script's entry and counts one.
  TScriptCount& AddScript(uint32_t aScript);
  // The highest count, the earlier entry on equal counts; 4 when empty.
  uint32_t MostPopularScript() const;
};

// The subtable of every simple substitution kind.
class TAbstractGSUBSimpleLookupSub : public TAbstractGSUBLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGSUBSimpleLookupSub, TFeatureSetLookupSubClass)
 public:
  explicit TAbstractGSUBSimpleLookupSub(TAbstractFeatureSetLookup* aParent);

  TGSUBSimpleList& Items() { return fItems; }
  const TGSUBSimpleList& Items() const { return fItems; }

  bool Empty() const override { return fItems.Count() == 0; }
  int32_t ItemCount() const override { return fItems.Count(); }
  int32_t FullItemCount() const override { return fItems.Count(); }
  // The number of input classes of the first rule; without rules raises
  // "GetContextInputCount: No input items!".
  int32_t ContextInputCount() const override;
  int32_t MaxContext() const override { return 1; }
  // The same lookup kind and pairwise matching rules.
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  void AddMatchHash(TMatchHash& aHash) const override;
  // Name and comment, then copies of the source's rules.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  void Clear() override { fItems.Clear(); }
  bool GetInputClass(int32_t aIndex, TGlyphClass& aClass) override;
  void ReferenceClasses(bool aIncludeSingle) override { fItems.ReferenceClasses(aIncludeSingle); }
  void RemoveClasses(const TGlyphClassSet& aClasses) override;
  void RemoveInvalidItems() override { fItems.RemoveInvalidItems(); }
  void DeleteMarkedGlyphs() override { fItems.DeleteMarkedGlyphs(); }
  void DeleteMarkedDuplicates() override { fItems.DeleteMarkedDuplicates(); }
  // Breaks every rule that lists the class.
  void BreakClass(TGlyphClass* aClass) override;
  // Numbers, then sorts (duplicates are marked, not deleted).
  void SortItems() override;
  // Breaks the classes the format cannot hold, sorts and drops duplicates.
  void PrepareForFontSave() override;
  void AutoClass() override;
  // More than 65,535 glyph-level inputs (or outputs) raise "Lookup %s
  // subtable %s has too many input items (%d)".
  void CheckRanges() override;
  // Moves the rules from the first one past 65,000 estimated bytes into a
  // new subtable behind this one.
  void SplitLargeSubTable() override;
  // A node for every rule holding aGlyph in a class, and another for every
  // rule listing aGlyphClass.
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

  // Replaces the rule at aIndex by its glyph-level rules (MakeBrokenRules).
  void BreakItem(int32_t aIndex);
  // Every rule replaced by its glyph-level rules: what BreakItem makes of
  // each, in one pass.
  void BreakAllItems();
  // Replaces every rule aPick names by its glyph-level rules, in one pass
  // that makes the new list: the work grows with the rules made, not with
  // their number times the list's length. A rule that raises while broken
  // leaves the list as it was.
  void BreakItems(const std::function<bool(const TGSUBSimpleItem&)>& aPick);
  virtual void BuildAutoClasses() {}

  // ---- stored forms: the subtable's own part, then the rule list; the undo
  // record of a glyph deletion is the rule list's alone
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override { fItems.SaveToUndoStreamGlyphsDel(aStream); }
  void LoadFromUndoStream(TStream& aStream) override;

 protected:
  // The glyph-level rules that take aRule's place, in their order there;
  // false, and nothing made, for a rule that stays as it is. Here: one rule
  // per glyph of the one class with several glyphs (of the input's and the
  // output's, the shorter), its last glyph first; one rule of the first
  // glyphs when several classes have several. Of the entries of one input
  // only the first is made: shaping applies that one, and the rule of a
  // later entry could never apply (a damaged class may list one glyph tens
  // of thousands of times). The single-glyph classes of the entries not
  // made are made all the same, in the same order. A later entry with
  // another result is reported to the warning collector.
  virtual bool MakeBrokenRules(const TGSUBSimpleItem& aRule, std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade);
  // The warning for a class rule that lists aInput (glyph names) again with
  // another result than its first entry's.
  void WarnEntryNotApplied(const std::string& aInput) const;

  // Shaping: the glyph at the run index when a substitution may replace it
  // there (not at the break point, a position of the segment, open to
  // substitution); else nil.
  static TGlyphContainer* SubstitutableGlyphAt(const TScriptSegment& aSegment, int32_t aRunIndex);
  // The glyph's position in the rule's first input class; -1 when absent or
  // the rule has no first input class.
  static int32_t FirstInputPosition(const TGSUBSimpleItem& aRule, const TGlyphContainer* aGlyph);
  // The first glyph of the rule's output class at aPosition; nil when there
  // is no such class or it is empty.
  static TGlyphContainer* FirstOutputGlyph(const TGSUBSimpleItem& aRule, int32_t aPosition);

  // The single-glyph class of a glyph.
  TGlyphClass* SingleOf(TGlyphContainer* aGlyph) const;
  // While reading: the single-glyph class of the font's glyph at aGlyphId
  // (glyph 0 for an id the font does not hold), counted against the
  // table's reading limit.
  TGlyphClass* ReadGlyphClass(int32_t aGlyphId) const;
  bool ValidGlyphId(int32_t aGlyphId) const;

  // The start of a format 1 subtable of offsets: substFormat (aFormatMessage
  // unless 1), coverageOffset, a count and that many offsets (into
  // aOffsets), then the coverage at its offset (aSizeMessage when it holds
  // another number of glyphs). The stream's position is the subtable start.
  void ReadOffsetSubTable(TStream& aStream, const char* aFormatMessage, const char* aSizeMessage,
                          TOpenTypeCoverageTable& aCoverage, std::vector<uint16_t>& aOffsets) const;
  // substFormat 1, the coverage through the optimizer, its glyph count and
  // one offset field per entry, filled by aStore (given the field's position
  // and the entry's index; returns the placeholder).
  static void WriteOffsetSubTable(TStream& aStream, TTableOptimizer& aOptimizer, const TOpenTypeCoverageTable& aCoverage,
                                  const std::function<int64_t(int64_t aPosition, int32_t aEntry)>& aStore);
  // aCount big-endian words from the stream's position; a stream that ends
  // first raises EOTLFTableReaderException before anything is allocated.
  static std::vector<uint16_t> ReadWordArray(TStream& aStream, int64_t aCount);
  // The coverage at aPosition, its entries counted against the reading
  // limit; the stream's position stays.
  static void ReadCoverageAt(TStream& aStream, int64_t aPosition, TOpenTypeCoverageTable& aCoverage);

  TGSUBSimpleList fItems;
};

// A lookup of a type this system does not read: no rules, no subtables read.
class TGSUBUnknownLookupSub;
using TGSUBUnknownLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBUnknownLookupSub>;

class TGSUBUnknownLookupSub : public TAbstractGSUBSimpleLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBUnknownLookupSub, TGSUBUnknownLookupSubMeta)
 public:
  using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;
};

class TGSUBUnknownLookup;
using TGSUBUnknownLookupMeta =
    TFeatureSetLookupClassOf<TGSUBUnknownLookup, TGSUBSimpleLookupClass<0, TGSUBUnknownLookupSub>>;

class TGSUBUnknownLookup : public TAbstractGSUBSimpleLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBUnknownLookup, TGSUBUnknownLookupMeta)
 public:
  using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
};

}  // namespace quillane

// Context rules: the rule form of every context, chained-context and
// reverse chaining subtable, whatever format it was read from. A rule holds
// backtrack, input and lookahead glyph classes (backtrack and lookahead from
// the nearest glyph outwards) and the nested-lookup records applied at
// positions of the matched input. A list position may hold the feature
// set's class0: it matches a glyph in none of the other classes of that list
// of the rule and none of the subtable's excluded classes for the list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/layout/model/feature_set_object.h"
#include "font/layout/model/glyph_class.h"
#include "font/variation/object_lists.h"
#include "rtl/enum_set.h"

namespace quillane {

class TAbstractContextBaseLookupSub;
class TAbstractFeatureSetLookup;
class TLookupList;
class TLookupReferenceWalk;
class TOTLFDebugData;
class TScriptSegment;

// Nesting of context lookups stops at this depth.
constexpr int32_t kMaxContextDepth = 100;

// One more level of context nesting for the scope's life, on every path.
class TContextDepthScope {
 public:
  explicit TContextDepthScope(TScriptSegment& aSegment);
  ~TContextDepthScope();
  TContextDepthScope(const TContextDepthScope&) = delete;
  TContextDepthScope& operator=(const TContextDepthScope&) = delete;
  // The depth counting this scope.
  int32_t Depth() const;

 private:
  TScriptSegment& fSegment;
};

// A rule node of the trace that is closed again on every path.
class TContextRuleTraceScope {
 public:
  // aReverse: a reverse chaining rule (aRule unused).
  TContextRuleTraceScope(TOTLFDebugData& aTrace, TAbstractFeatureSetObject* aRule, bool aReverse);
  ~TContextRuleTraceScope();
  TContextRuleTraceScope(const TContextRuleTraceScope&) = delete;
  TContextRuleTraceScope& operator=(const TContextRuleTraceScope&) = delete;

 private:
  TOTLFDebugData& fTrace;
};

// "Match index %d :" and the names of the matched backtrack (nearest
// first), input and lookahead glyphs; the backtrack and lookahead parts
// only when there are such glyphs.
std::string ContextMatchText(const TScriptSegment& aSegment, int32_t aIndex, const std::vector<int32_t>& aBackTrack,
                             const std::vector<int32_t>& aInput, const std::vector<int32_t>& aLookAhead);

enum TContextFlag : uint8_t { ccfDelete, ccfChanged, ccfExclusionChanged };
using TContextFlags = TEnumSet<TContextFlag>;

// One nested-lookup record. Unresolved (no table, a LookupList index) after
// reading or copying across feature sets until the lookup list resolves it.
class TContextSubstTable : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TContextSubstTable, TObjectExClass)
 public:
  TContextSubstTable(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aTable, int32_t aIndex,
                     int32_t aSequence)
      : TAbstractFeatureSetObject(aFeatureSet), fTable(aTable), fIndex(aIndex), fSequence(aSequence) {}

  TAbstractFeatureSetLookup* Table() const { return fTable; }
  void SetTable(TAbstractFeatureSetLookup* aValue) { fTable = aValue; }
  int32_t Index() const { return fIndex; }
  int32_t Sequence() const { return fSequence; }
  void SetSequence(int32_t aValue) { fSequence = aValue; }

  // A call of the lookup, for the walk to count (below 100 counts the
  // lookup goes on to count the lookups it calls: lookups calling each
  // other end there).
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  // Applies the lookup at the run index of the Sequence-th position marked
  // in sequence, the operating range cut to the input from there on (the
  // range is restored afterwards on every path). False, with an error in
  // the trace, when no marked position has that number. aIndex is unused.
  bool ApplyToRun(TScriptSegment& aSegment, int32_t aIndex, int32_t aOperateRange, int32_t aAlternateIndex);
  // Unresolved, with the source lookup's id as index.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // ---- stored forms
  // The Int32 id of the called lookup, then the sequence index; no name or
  // comment. Reading leaves the record unresolved (Index set, Table nil).
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;

 protected:
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  TAbstractFeatureSetLookup* fTable = nullptr;
  int32_t fIndex = 0;
  int32_t fSequence = 0;
};

class TContextSubstTableList : public TOwningObjectList<TContextSubstTable> {
 public:
  explicit TContextSubstTableList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  TContextSubstTable& Add(int32_t aIndex, int32_t aSequence);
  TContextSubstTable& Add(TAbstractFeatureSetLookup* aTable, int32_t aSequence);
  // Appends copies; neither clears first.
  void Assign(const TContextSubstTableList& aSource);
  void AssignLL14(const TContextSubstTableList& aSource);
  // The same lookups at the same sequence indexes.
  bool Matches(const TContextSubstTableList& aList) const;
  void AddMatchHash(TMatchHash& aHash) const;
  // -1 for an empty list.
  int32_t MaxSequence() const;
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  // The last record calling aTable goes.
  void RemoveByTable(const TAbstractFeatureSetLookup* aTable);
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
  // Unresolved records take the lookup at their index of aLookupList (nil:
  // the feature set's lookups); records with an invalid index go.
  void ResolveLookupReferences(const TLookupList* aLookupList);

  // ---- stored forms
  // Int32 count, then the records; reading replaces the records.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

class TContextRule : public TAbstractFeatureSetObject {
  QUILLANE_FEATURE_SET_OBJECT(TContextRule, TObjectExClass)
 public:
  explicit TContextRule(TOpenTypeFeatureSet* aFeatureSet);

  TGlyphClassReferenceList& BackTrack() { return fBackTrack; }
  const TGlyphClassReferenceList& BackTrack() const { return fBackTrack; }
  TGlyphClassReferenceList& Input() { return fInput; }
  const TGlyphClassReferenceList& Input() const { return fInput; }
  TGlyphClassReferenceList& LookAhead() { return fLookAhead; }
  const TGlyphClassReferenceList& LookAhead() const { return fLookAhead; }
  TContextSubstTableList& SubstTables() { return fSubstTables; }
  const TContextSubstTableList& SubstTables() const { return fSubstTables; }
  TContextFlags Flags() const { return fFlags; }

  // No input: the rule never matches.
  bool IsEmpty() const { return fInput.Count() == 0; }
  void Clear() override;
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;

  // The called lookups' item counts up to the first chained-context one.
  int32_t GetItemCount() const;
  // Input plus lookahead length.
  int32_t MaxContext() const { return fInput.Count() + fLookAhead.Count(); }
  bool UsesClass0() const;
  // The three lists hold classes of the same glyphs and the records match.
  bool Matches(const TContextRule& aOther) const;
  void AddMatchHash(TMatchHash& aHash) const;
  // Some list holds aClass.
  bool HoldsClass(const TGlyphClass* aClass) const;
  // Every class holds exactly one glyph.
  bool UsesSingleGlyphs() const;
  void ReferenceClasses(bool aIncludeSingle);
  void ReferenceLookups(TLookupReferenceWalk& aWalk) { fSubstTables.ReferenceLookups(aWalk); }
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
    fSubstTables.ReplaceLookup(aOld, aNew);
  }
  void ResolveLookupReferences(const TLookupList* aLookupList) { fSubstTables.ResolveLookupReferences(aLookupList); }
  bool CallsLookup(const TAbstractFeatureSetLookup* aLookup) const;
  // Drops nil classes.
  void RemoveInvalidItems();
  // ccfDelete when a class is marked for deletion.
  void CalculateDeletionFlags();

  // Matches the rule at the run index under the subtable's lookup flags,
  // filter class and excluded classes, marks the input in sequence and
  // applies the records in order. Each record applies against this rule's
  // match: afterwards every position that was in the segment before it gets
  // back its in-sequence mark, so a nested context lookup cannot move the
  // later records onto its own match. True when the rule matched, whatever
  // its records did.
  bool ApplyToRun(const TAbstractContextBaseLookupSub& aSubTable, TScriptSegment& aSegment, int32_t aIndex,
                  int32_t aAlternateIndex);

  // ---- stored forms
  // Name and comment, then the body: the backtrack, input and lookahead
  // class lists and the records.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  // The body alone, as the oldest subtable forms hold their one rule.
  void LoadBodyFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveBodyToProjectStream(TStream& aStream);

 protected:
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  TGlyphClassReferenceList fBackTrack;
  TContextFlags fFlags;
  TGlyphClassReferenceList fInput;
  TGlyphClassReferenceList fLookAhead;
  TContextSubstTableList fSubstTables;
};

// Rules, not owned.
class TRuleList : public TObjectRefList<TContextRule> {};

// The rules of one first input class.
struct TClassTreeItem {
  TRuleList Rules;
  TGlyphClass* GlyphClass = nullptr;
};

class TClassTree : public TOwningObjectList<TClassTreeItem> {
 public:
  // The rules of the first item whose class holds aClass's glyphs; nil when
  // none.
  TRuleList* GetRuleList(const TGlyphClass& aClass) const;
};

class TContextRuleList : public TOwningObjectList<TContextRule> {
 public:
  explicit TContextRuleList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    CountEditsIn(LayoutGenerationOf(aFeatureSet));
  }

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  TContextRule& AddRule();
  // Appends copies from another feature set (records unresolved).
  void AssignLL14(const TContextRuleList& aSource);
  // Moves aSource's rules behind these; aSource ends empty.
  void MoveFrom(TContextRuleList& aSource);
  TContextRule* FindByName(const std::string& aName) const;
  bool UsesClass0() const;
  // Every rule is empty (true without rules).
  bool IsEmpty() const;
  bool IsReferencingTables() const;
  int32_t GetItemCount() const;
  int32_t MaxContext() const;
  // Never with itself.
  bool Matches(const TContextRuleList& aOther) const;
  void AddMatchHash(TMatchHash& aHash) const;
  void CalculateDeletionFlags();
  void ReferenceClasses(bool aIncludeSingle);
  void ReferenceLookups(TLookupReferenceWalk& aWalk);
  void RemoveInvalidItems();
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
  void ResolveLookupReferences(const TLookupList* aLookupList);
  // Deletes every rule calling aLookup.
  void RemoveLookup(const TAbstractFeatureSetLookup* aLookup);
  // A rule whose only record calls an empty lookup loses the record.
  void DropEmptyLookups();
  // Ids become positions.
  void NumberRules();
  // Groups neighbouring rules of the same first input class (rules without
  // input left out); aTree is not cleared.
  void GetClassTree(TClassTree& aTree) const;
  // Writing order: rules without input, then those starting with class0 in
  // list order, then by the first glyph of the first input class.
  void SortByClass();

  // ---- stored forms
  // Int32 count, then the rules; reading replaces the rules.
  void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

}  // namespace quillane

// The common base of the context lookups (GSUB 5, GPOS 7) and the
// chained-context lookups (GSUB 6, GPOS 8). A subtable is an ordered list of
// context rules, tried in order, and three lists of excluded classes: the
// classes of a class-based subtable's ClassDefs, which keep their glyphs
// out of class0 whether or not a rule names them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "font/layout/context/context_rule.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"

namespace quillane {

class TOpenTypeCoverageTable;
class TOTClassDef;

// The class lists of a class-based subtable being read or written: in each
// list the index is the class value, index 0 is class0.
class TChainedContextFormat2Helper {
 public:
  TGlyphClassReferenceList& BackTrack() { return fBackTrack; }
  TGlyphClassReferenceList& Input() { return fInput; }
  TGlyphClassReferenceList& Lookahead() { return fLookahead; }
  const TGlyphClassReferenceList& BackTrack() const { return fBackTrack; }
  const TGlyphClassReferenceList& Input() const { return fInput; }
  const TGlyphClassReferenceList& Lookahead() const { return fLookahead; }

 private:
  TGlyphClassReferenceList fBackTrack;
  TGlyphClassReferenceList fInput;
  TGlyphClassReferenceList fLookahead;
};

// ---- stored forms of the context lookups
// The glyph-deletion undo record of a lookup whose subtables keep deletion
// flags: the filter class references, then an Int32 count and per recorded
// subtable its Int32 index, a byte (1: the deletion removes it) and its undo
// form. aFlags gives a subtable's flags; a subtable is recorded when they are
// not empty, or, with aDeletedOnly, when they hold ccfDelete.
void SaveContextLookupUndo(TStream& aStream, TAbstractFeatureSetLookup& aLookup,
                           const std::function<TContextFlags(int32_t aIndex)>& aFlags, bool aDeletedOnly);
// Puts removed subtables back and lets the others read their undo forms,
// then resolves the lookup references through the set's lookups.
void LoadContextLookupUndo(TStream& aStream, TAbstractFeatureSetLookup& aLookup);

class TAbstractContextBaseLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractContextBaseLookup, TFeatureSetLookupClass)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;

  // Context lookups have no item count.
  int32_t ItemCount() const override { return -1; }
  // Subtables whose every rule is marked go too.
  void DeleteMarkedGlyphs() override;
  // Drops the rules calling aLookup; a subtable left without rules goes.
  void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override;
  void Optimize() override;
  void CreatePrettySubTableNames(bool aForce) override;
  // The lookups called, to aDepth - 1 levels; the last called first.
  void GetUsedLookups(TLookupList& aLookups, int32_t aDepth) override;
  // ---- stored forms: the glyph-deletion undo record holds the subtables
  // the deletion touches (SaveContextLookupUndo)
  void SaveToUndoStream(TStream& aStream) override;
  void LoadFromUndoStream(TStream& aStream) override;
  bool IsReferencingTables() const;
};

// The descriptor of a context lookup: its kind and subtable.
template <int32_t Kind, class Sub>
class TContextLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return Kind; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &Sub::Class(); }
};

struct TContextRuleFirstIndex;

class TAbstractContextBaseLookupSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractContextBaseLookupSub, TFeatureSetLookupSubClass)
 public:
  explicit TAbstractContextBaseLookupSub(TAbstractFeatureSetLookup* aParent);

  TGlyphClassReferenceList& BackTrackExcl() { return fBackTrackExcl; }
  TGlyphClassReferenceList& InputExcl() { return fInputExcl; }
  TGlyphClassReferenceList& LookAheadExcl() { return fLookAheadExcl; }
  const TGlyphClassReferenceList& BackTrackExcl() const { return fBackTrackExcl; }
  const TGlyphClassReferenceList& InputExcl() const { return fInputExcl; }
  const TGlyphClassReferenceList& LookAheadExcl() const { return fLookAheadExcl; }
  TContextRuleList& Rules() { return fRules; }
  const TContextRuleList& Rules() const { return fRules; }
  TContextFlags Flags() const { return fFlags; }

  // Every rule has no input (true without rules).
  bool Empty() const override { return fRules.IsEmpty(); }
  void Clear() override;
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  // The format, then formats 1 to 3; any other raises "Unknown (chaining)
  // context format (%d): not supported".
  void LoadFromFontStream(TStream& aStream) override;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  // Every rule holding the class goes (cutting it out would shift the
  // sequence indexes of the rule's records); the excluded lists lose it.
  void RemoveClasses(const TGlyphClassSet& aClasses) override;
  int32_t ItemCount() const override { return fRules.GetItemCount(); }
  // The rules in order, each in its own trace node; the first that matches
  // ends the loop.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // The glyphs of the rules' first classes; nullptr when a rule starts
  // with class0. The token is the first-class index.
  std::shared_ptr<const void> StartGlyphs(const TScriptSegment& aSegment,
                                          std::vector<const TGlyphContainer*>* aGlyphs) override;
  int32_t MaxContext() const override { return fRules.MaxContext(); }
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override;
  // All but the flags.
  void AddMatchHash(TMatchHash& aHash) const override;
  void CalculateDeletionFlags() override;
  void DeleteMarkedGlyphs() override;
  void RemoveInvalidItems() override;
  void ReferenceClasses(bool aIncludeSingle) override;
  void ReferenceLookups(TLookupReferenceWalk& aWalk) override { fRules.ReferenceLookups(aWalk); }
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override {
    fRules.ReplaceLookup(aOld, aNew);
  }
  void ResolveReferences(const TLookupList* aLookups) override { fRules.ResolveLookupReferences(aLookups); }
  // A rule node for every rule holding aGlyph (class0 aside), another for
  // every rule listing aGlyphClass.
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;

  // ---- stored forms: the subtable's own part, then the rules and the three
  // excluded lists (forms up to version 7 hold one rule's body, named
  // "Rule 1", and no excluded lists). The undo form is the project form.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override { SaveToProjectStreamLL14(aStream); }
  void LoadFromUndoStream(TStream& aStream) override;

  // How often shaping has checked the first-class index against the rules.
  int32_t FirstIndexChecks() const { return fFirstIndexChecks; }
  bool UsesClass0() const { return fRules.UsesClass0(); }
  bool IsReferencingTables() const { return fRules.IsReferencingTables(); }
  // Unnamed rules, or all when aForce, become "Rule %d".
  void CreatePrettyRuleNames(bool aForce);
  void DropEmptyLookups() { fRules.DropEmptyLookups(); }
  bool RulesUseSingleGlyphs() const;
  // The glyphs of the rules' first input classes and of the first excluded
  // input class, unique and sorted.
  void BuildInputCoverage(TOpenTypeCoverageTable& aCoverage) const;
  // class0, then a class per class value of the ClassDef at aPosition of
  // the stream (-1: none, which has no values), merged into the set's
  // classes ("CG_" names for new ones). A definition many subtables name is
  // read, and its classes merged, once while a TLayoutReadingLimit is open.
  void ReadClassDefClassesAt(TStream& aStream, int64_t aPosition, TGlyphClassReferenceList& aList);
  // The ClassDef whose class values are the list indexes; class0 above
  // index 0 raises "What now?".
  static void BuildClassDef(const TGlyphClassReferenceList& aList, TOTClassDef& aClassDef);
  void ReadSubstLookupRecords(TStream& aStream, TContextRule& aRule, int32_t aCount);
  void ReadSubstLookupRecordsCounted(TStream& aStream, TContextRule& aRule);
  static void WriteSubstLookupRecords(TStream& aStream, const TContextRule& aRule);
  // The class lists of format 2: class0, the rules' first input classes,
  // then every class by list, then the excluded classes, each once, so the
  // classes that start rules get the lowest values.
  void BuildFormat2Classes(TChainedContextFormat2Helper& aHelper) const;

 protected:
  // Name and comment; then takes aSource's rules over and appends its
  // excluded classes.
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

  virtual void ReadContextFormat1(TStream& aStream, int64_t aStart);
  virtual void ReadContextFormat2(TStream& /*aStream*/, int64_t /*aStart*/) {}
  virtual void ReadContextFormat3(TStream& /*aStream*/, int64_t /*aStart*/) {}
  // Whether the rule is kept.
  virtual bool ReadSequenceRule(TStream& aStream, TContextRule& aRule, int32_t aFirstGlyph) = 0;
  virtual void ReadClassSequenceRule(TStream& /*aStream*/, TChainedContextFormat2Helper& /*aHelper*/,
                                     int32_t /*aClassIndex*/, TContextRule& /*aRule*/) {}
  void ReadSequenceRuleSet(TStream& aStream, int32_t aFirstGlyph);
  void ReadClassSequenceRuleSet(TStream& aStream, TChainedContextFormat2Helper& aHelper, int32_t aClassIndex);
  // Every class of a ClassDef list (class0 aside) excluded for that list, so
  // class0 keeps meaning "in no class of the ClassDef".
  static void ExcludeClassDefClasses(const TGlyphClassReferenceList& aClasses, TGlyphClassReferenceList& aExcluded);

  // A font-sourced class merged into the set's classes; a new one gets a
  // "CG_" name.
  TGlyphClass* MergeContextClass(std::unique_ptr<TGlyphClass> aClass) const;
  bool ValidGlyphId(int32_t aGlyphId) const;
  // aCount words at the stream's position, counted against the reading
  // limit; a stream that ends first raises before anything is allocated.
  static std::vector<uint16_t> ReadValues(TStream& aStream, int64_t aCount);

  TGlyphClassReferenceList fBackTrackExcl;
  TGlyphClassReferenceList fInputExcl;
  TGlyphClassReferenceList fLookAheadExcl;
  TContextRuleList fRules;
  TContextFlags fFlags;

 private:
  // Per glyph the rules whose first input class can hold it, checked
  // against the rules after an edit of the layout model and made again
  // when they changed.
  std::shared_ptr<const TContextRuleFirstIndex> FirstIndex(const TScriptSegment& aSegment);
  std::shared_ptr<TContextRuleFirstIndex> fFirstIndex;
  int32_t fFirstIndexChecks = 0;
};

}  // namespace quillane

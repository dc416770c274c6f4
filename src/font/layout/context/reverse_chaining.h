// Reverse chaining contextual single substitution (GSUB type 8): one glyph
// replaced at a time, the run processed from its end, when the glyphs
// before and after it belong to given classes. Each subtable keeps one
// context rule for the backtrack and lookahead classes, and the
// substitution as records calling single substitution lookups; reading
// makes one such lookup per subtable outside the lookup list (the feature
// set's temporary reverse lookups). Before export the substitutions become
// glyph pairs, which format 1 stores.
#pragma once

#include "font/layout/context/context_base.h"
#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

class TGSUBRevChainingContextLookupSub;
using TGSUBRevChainingContextLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBRevChainingContextLookupSub>;

class TGSUBRevChainingContextLookupSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBRevChainingContextLookupSub, TGSUBRevChainingContextLookupSubMeta)
 public:
  explicit TGSUBRevChainingContextLookupSub(TAbstractFeatureSetLookup* aParent);

  TContextRule& Rule() { return fRule; }
  const TContextRule& Rule() const { return fRule; }
  bool PreparedForExport() const { return fPreparedForExport; }
  const TFlatItemList& List() const { return fList; }
  TContextFlags Flags() const { return fFlags; }

  // Before export: no record; after: no glyph pair.
  bool Empty() const override;
  void Clear() override { fRule.Clear(); }
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override;
  // Format 1; another raises "Unsupported ReverseChainSingleSubstFormat".
  void LoadFromFontStream(TStream& aStream) override;
  // The glyph pairs (those the records give when not prepared).
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  // A rule holding the class in its backtrack or lookahead is cleared.
  void RemoveClasses(const TGlyphClassSet& aClasses) override;
  int32_t ItemCount() const override { return fRule.GetItemCount(); }
  // The glyph replaced and the lookahead after it (the backtrack is
  // already behind the glyph when the lookup reaches it).
  int32_t MaxContext() const override { return 1 + fRule.LookAhead().Count(); }
  // Replaces the glyph at the run index when a called single substitution
  // lists it and the glyphs around it belong to the backtrack and lookahead
  // classes; the lookup's pass runs from the end of the segment, so a
  // replacement made after this position serves as lookahead here.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  void CalculateDeletionFlags() override;
  void DeleteMarkedGlyphs() override;
  void ReferenceClasses(bool aIncludeSingle) override { fRule.ReferenceClasses(aIncludeSingle); }
  // Only when the walk includes reverse chaining rules.
  void ReferenceLookups(TLookupReferenceWalk& aWalk) override;
  void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) override {
    fRule.ReplaceLookup(aOld, aNew);
  }
  void ResolveReferences(const TLookupList* aLookups) override { fRule.ResolveLookupReferences(aLookups); }
  void BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph, TGlyphClass* aGlyphClass) override;
  // Without a Matches of its own it matches no subtable: its address keeps
  // it apart from the others, which need not be compared with it.
  void AddMatchHash(TMatchHash& aHash) const override { aHash.Add(this); }

  // ---- stored forms: the subtable's own part, an Int32 marker (1: the
  // rule's form follows), the rule. The undo form is the project form.
  void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) override;
  void SaveToProjectStreamLL14(TStream& aStream) override;
  void SaveToUndoStream(TStream& aStream) override { SaveToProjectStreamLL14(aStream); }
  void LoadFromUndoStream(TStream& aStream) override;

  bool UsesLookup(const TAbstractFeatureSetLookup* aLookup) const { return fRule.CallsLookup(aLookup); }
  // The records become glyph pairs, sorted by input glyph; the records go.
  void PrepareForExport();
  // A single substitution lookup of the set's temporary reverse lookups
  // with one pair per coverage glyph; raises when the counts differ.
  void BuildSubstitution(const TOpenTypeCoverageTable& aCoverage, const std::vector<uint16_t>& aSubstitutes);

 protected:
  void DoAssign(const TAbstractFeatureSetObject& aSource) override;

 private:
  // The records' pairs, the first pair of an input glyph kept, sorted.
  void BuildPairs(TFlatItemList& aList) const;
  void ReadCoverageSequence(TStream& aStream, int64_t aStart, TGlyphClassReferenceList& aList);

  TContextRule fRule;
  bool fPreparedForExport = false;
  TFlatItemList fList;
  TContextFlags fFlags;
};

class TRevChainingLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 17; }
  bool RunModeIsReverse() const override { return true; }
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &TGSUBRevChainingContextLookupSub::Class(); }
};

class TGSUBRevChainingContextLookup;
using TGSUBRevChainingContextLookupMeta =
    TFeatureSetLookupClassOf<TGSUBRevChainingContextLookup, TRevChainingLookupClass>;

class TGSUBRevChainingContextLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBRevChainingContextLookup, TGSUBRevChainingContextLookupMeta)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;

  int32_t ItemCount() const override { return -1; }
  void DeleteMarkedGlyphs() override;
  // Subtables calling aLookup go.
  void RemoveLookup(TAbstractFeatureSetLookup* aLookup) override;
  // Every subtable's PrepareForExport.
  void SaveToInternalStream();
  // ---- stored forms: the glyph-deletion undo record holds the subtables
  // the deletion removes (SaveContextLookupUndo)
  void SaveToUndoStream(TStream& aStream) override;
  void LoadFromUndoStream(TStream& aStream) override;
};

}  // namespace quillane

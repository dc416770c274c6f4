// The chained-context lookups: GSUB type 6 and GPOS type 8, and every
// context lookup once the lookup list has been copied. The rules, their
// matching and the format 1 reading are the context base's; this adds the
// chained readers, the choice of format when writing and the three
// writers, and the splitting of a subtable whose classes cannot share one
// ClassDef.
#pragma once

#include <map>

#include "font/layout/context/context_base.h"

namespace quillane {

// While one format 3 subtable is read: the position of a coverage and the
// class made from it, so a coverage used twice gives one class.
using TGlyphClassReaderOptimizer = std::map<int64_t, TGlyphClass*>;

class TAbstractChainedContextLookup : public TAbstractContextBaseLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractChainedContextLookup, TFeatureSetLookupClass)
 public:
  using TAbstractContextBaseLookup::TAbstractContextBaseLookup;
};

class TAbstractChainedContextLookupSub : public TAbstractContextBaseLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractChainedContextLookupSub, TFeatureSetLookupSubClass)
 public:
  using TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub;

  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  // From the first rule whose classes share a glyph with an earlier class of
  // the same list, the rules move to a new subtable behind this one.
  void SplitLargeSubTable() override;
  // Excluded classes serve class0 only.
  void PrepareForFontSave() override;

  // Moves the rules from aFrom on behind aSubTable's.
  void MoveRulesTo(TAbstractContextBaseLookupSub& aSubTable, int32_t aFrom);

 protected:
  void ReadContextFormat2(TStream& aStream, int64_t aStart) override;
  void ReadContextFormat3(TStream& aStream, int64_t aStart) override;
  // A rule naming a glyph the font does not hold is not kept.
  bool ReadSequenceRule(TStream& aStream, TContextRule& aRule, int32_t aFirstGlyph) override;
  void ReadClassSequenceRule(TStream& aStream, TChainedContextFormat2Helper& aHelper, int32_t aClassIndex,
                             TContextRule& aRule) override;

 private:
  bool ReadGlyphSequence(TStream& aStream, TGlyphClassReferenceList& aList, bool aStartWithSecondGlyph,
                         int32_t aFirstGlyph);
  // A value past aClasses ends the sequence; the rest is not read.
  void ReadClassSequence(TStream& aStream, const TGlyphClassReferenceList& aClasses, TGlyphClassReferenceList& aList,
                         int32_t aFirstClass);
  // False when a coverage is empty; the stream ends after the offsets.
  bool ReadCoverageSequence(TStream& aStream, int64_t aStart, TGlyphClassReaderOptimizer& aCache,
                            TGlyphClassReferenceList& aList);
};

// The chained-context form of a context subtable: format 2 when a rule uses
// class0; with single-glyph classes only, format 3 for one rule of at most
// three glyphs, else format 1; otherwise format 3 for one rule, else
// format 2.
void SaveChainedContextSubTable(TAbstractContextBaseLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer);

class TGPOSChainedContextLookupSub;
using TGPOSChainedContextLookupSubMeta = TFeatureSetLookupSubClassOf<TGPOSChainedContextLookupSub>;
class TGPOSChainedContextLookupSub : public TAbstractChainedContextLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSChainedContextLookupSub, TGPOSChainedContextLookupSubMeta)
 public:
  using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};

class TGSUBChainedContextLookupSub;
using TGSUBChainedContextLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBChainedContextLookupSub>;
class TGSUBChainedContextLookupSub : public TAbstractChainedContextLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBChainedContextLookupSub, TGSUBChainedContextLookupSubMeta)
 public:
  using TAbstractChainedContextLookupSub::TAbstractChainedContextLookupSub;
};

class TGPOSChainedContextLookup;
using TGPOSChainedContextLookupMeta =
    TFeatureSetLookupClassOf<TGPOSChainedContextLookup, TContextLookupClass<5, TGPOSChainedContextLookupSub>>;
class TGPOSChainedContextLookup : public TAbstractChainedContextLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGPOSChainedContextLookup, TGPOSChainedContextLookupMeta)
 public:
  using TAbstractChainedContextLookup::TAbstractChainedContextLookup;
};

class TGSUBChainedContextLookup;
using TGSUBChainedContextLookupMeta =
    TFeatureSetLookupClassOf<TGSUBChainedContextLookup, TContextLookupClass<15, TGSUBChainedContextLookupSub>>;
class TGSUBChainedContextLookup : public TAbstractChainedContextLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBChainedContextLookup, TGSUBChainedContextLookupMeta)
 public:
  using TAbstractChainedContextLookup::TAbstractChainedContextLookup;
};

}  // namespace quillane

// Ligature substitution (GSUB lookup type 4): a sequence of components
// replaced by one ligature glyph. A rule has one input class per component
// and one output class. A class rule stands for every combination of one
// glyph per component; when the output class has as many glyphs as there
// are combinations they map in order (the first component varying
// slowest), otherwise all map to its first glyph.
#pragma once

#include <cstdint>
#include <memory>

#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

class TGSUBLigatureLookupSub;
struct TGSUBLigatureRuleIndex;
using TGSUBLigatureLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBLigatureLookupSub>;

class TGSUBLigatureLookupSub : public TAbstractGSUBSimpleLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBLigatureLookupSub, TGSUBLigatureLookupSubMeta)
 public:
  using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

  // Format 1; any other raises "ReadSubTableLigature: Only SubstFormat 1 is
  // supported!", a count mismatch "Expecting coverage table to be the same
  // size as number of Ligature Sets". A Ligature of no components is
  // skipped.
  void LoadFromFontStream(TStream& aStream) override;
  // One LigatureSet per first glyph, its ligatures in rule order.
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  int32_t FullItemCount() const override;
  // The first rule whose components follow the glyph (skipping what the
  // lookup flags skip, within one earlier ligature's component at most)
  // replaces them by its ligature glyph.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  // The most components of a rule.
  int32_t MaxContext() const override;
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) override;
  bool SuggestsGlyphNames() const override { return true; }
  int32_t MarkGlyphFlags() override;
  // Breaks every rule, then sorts and drops duplicates without renumbering.
  void PrepareForFontSave() override;

 protected:
  // Every combination of component glyphs becomes a rule of its own, the
  // last combination first; a rule of one combination stays. Of the
  // combinations of one glyph sequence only the first is made (the one
  // shaping applies).
  bool MakeBrokenRules(const TGSUBSimpleItem& aRule, std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade) override;

 private:
  // Per glyph the rules whose first class holds it, checked against the
  // rules once per lookup pass and made again when they changed.
  const TGSUBLigatureRuleIndex& RuleIndex(const TScriptSegment& aSegment);
  std::shared_ptr<TGSUBLigatureRuleIndex> fRuleIndex;
};

class TGSUBLigatureLookup;
using TGSUBLigatureLookupMeta =
    TFeatureSetLookupClassOf<TGSUBLigatureLookup, TGSUBSimpleLookupClass<14, TGSUBLigatureLookupSub>>;

class TGSUBLigatureLookup : public TAbstractGSUBSimpleLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBLigatureLookup, TGSUBLigatureLookupMeta)
 public:
  using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
};

}  // namespace quillane

// Multiple substitution (GSUB lookup type 2): one glyph replaced by a
// sequence. A rule has one input class and one output class per position
// of the sequence; input glyph k becomes, per output class, its glyph k
// when it has that many and its first glyph otherwise. An empty sequence
// deletes the glyph.
#pragma once

#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

class TGSUBMultipleLookupSub;
using TGSUBMultipleLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBMultipleLookupSub>;

class TGSUBMultipleLookupSub : public TAbstractGSUBSimpleLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBMultipleLookupSub, TGSUBMultipleLookupSubMeta)
 public:
  using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

  // Format 1; any other raises "ReadSubTableMultiple: Only SubstFormat 1 is
  // supported!", a coverage of another size than the Sequence count
  // "Expecting coverage table to be the same size as number of Sequences".
  void LoadFromFontStream(TStream& aStream) override;
  // Every glyph of a rule's input class gets the sequence the rule gives
  // it (the first rule of a glyph wins).
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  int32_t FullItemCount() const override;
  // The first rule whose input class holds the glyph (position k) replaces
  // it by glyph k of every output class (the first of a shorter class); an
  // empty output deletes it.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  int32_t MarkGlyphFlags() override;

 protected:
  // A class rule whose one multi-glyph output class holds as many glyphs as
  // its input class becomes one rule per input glyph, in the input's order
  // (a glyph listed again: its first entry's, the one shaping applies);
  // others stay.
  bool MakeBrokenRules(const TGSUBSimpleItem& aRule, std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade) override;
};

class TGSUBMultipleLookup;
using TGSUBMultipleLookupMeta =
    TFeatureSetLookupClassOf<TGSUBMultipleLookup, TGSUBSimpleLookupClass<12, TGSUBMultipleLookupSub>>;

class TGSUBMultipleLookup : public TAbstractGSUBSimpleLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBMultipleLookup, TGSUBMultipleLookupMeta)
 public:
  using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
};

}  // namespace quillane

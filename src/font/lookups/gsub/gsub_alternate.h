// Alternate substitution (GSUB lookup type 3): a glyph and the alternates
// one of which replaces it. A rule has one input class and one output class
// per alternate; written, every glyph of every output class is an
// alternate of its own.
#pragma once

#include "font/lookups/gsub/gsub_simple.h"

namespace quillane {

class TGSUBAlternateLookupSub;
using TGSUBAlternateLookupSubMeta = TFeatureSetLookupSubClassOf<TGSUBAlternateLookupSub>;

class TGSUBAlternateLookupSub : public TAbstractGSUBSimpleLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBAlternateLookupSub, TGSUBAlternateLookupSubMeta)
 public:
  using TAbstractGSUBSimpleLookupSub::TAbstractGSUBSimpleLookupSub;

  // Format 1; any other raises "ReadSubTableAlternate: Only SubstFormat 1
  // is supported!", a count mismatch "Expecting coverage table to be the
  // same size as number of Ligature Sets". An empty AlternateSet adds no
  // rule; read rules are not marked as alternate rules.
  void LoadFromFontStream(TStream& aStream) override;
  void SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) override;
  int32_t FullItemCount() const override;
  // The first rule whose input class holds the glyph and which has the
  // alternate aAlternateIndex replaces the glyph by that alternate's first
  // glyph; -1 draws one of the first such rule's alternates for the call.
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) override;
  int32_t MarkGlyphFlags() override;
};

class TGSUBAlternateLookup;
using TGSUBAlternateLookupMeta =
    TFeatureSetLookupClassOf<TGSUBAlternateLookup, TGSUBSimpleLookupClass<13, TGSUBAlternateLookupSub>>;

class TGSUBAlternateLookup : public TAbstractGSUBSimpleLookup {
  QUILLANE_FEATURE_SET_OBJECT(TGSUBAlternateLookup, TGSUBAlternateLookupMeta)
 public:
  using TAbstractGSUBSimpleLookup::TAbstractGSUBSimpleLookup;
};

}  // namespace quillane

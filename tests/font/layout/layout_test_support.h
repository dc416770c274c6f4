// Lookup classes for layout-model tests: plain lookups of a chosen kind,
// and a subtable that claims to produce one glyph from another.
#pragma once

#include <string>

#include "font/container/glyph_name_data.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"

namespace quillane::layout_test {

template <int32_t Kind>
class TKindLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return Kind; }
};

template <int32_t Kind>
class TKindLookup;

template <int32_t Kind>
using TKindLookupMeta = TFeatureSetLookupClassOf<TKindLookup<Kind>, TKindLookupClass<Kind>>;

template <int32_t Kind>
class TKindLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TKindLookup, TKindLookupMeta<Kind>)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
};

using TPairLookup = TKindLookup<2>;
using TSingleSubstLookup = TKindLookup<11>;
using TLigatureLookup = TKindLookup<14>;

// A subtable kind that holds nothing.
class TTestSub : public TAbstractFeatureSetLookupSub {
 public:
  using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
};

// Produces aOutput from aInput as a single substitution would.
class TProducingSub : public TTestSub {
 public:
  TProducingSub(TAbstractFeatureSetLookup* aParent, TGlyphContainer* aInput, TGlyphContainer* aOutput)
      : TTestSub(aParent), fInput(aInput), fOutput(aOutput) {}
  bool SuggestsGlyphNames() const override { return true; }
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) override {
    if (aNameData.Glyph() != fOutput) return false;
    aNameData.AddFromSingle().Glyphs().Add(fInput);
    return true;
  }

 private:
  TGlyphContainer* fInput;
  TGlyphContainer* fOutput;
};

}  // namespace quillane::layout_test

// What the glyph-name generator's index of one naming run reads from the
// layout model: the rules of the single and ligature substitutions that
// produce each glyph, listed once instead of searched for every glyph, and
// the suffix the entries of a lookup take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillane {

class TAbstractFeatureSetLookup;
class TGlyphContainer;
class TGlyphNameData;
class TGSUBLigatureLookupSub;
class TGSUBSingleLookupSub;
class TOpenTypeFeatureSet;

// Called rule by rule for every glyph a rule would give an entry, with the
// rule's index and where the glyph stands in the rule's output.
using TGlyphNameSourceSink = std::function<void(TGlyphContainer* aGlyph, int32_t aRule, int32_t aPosition)>;

// A single substitution names a glyph from the input at the glyph's first
// place in the output; a ligature names its output glyph from the
// components. List* calls the sink for what GetSuggestedGlyphNameInfo
// would find; Add*GlyphNameSource adds the entry of one listed rule, as
// GetSuggestedGlyphNameInfo adds it.
void ListSingleGlyphNameSources(const TGSUBSingleLookupSub& aSub, const TGlyphNameSourceSink& aAdd);
void AddSingleGlyphNameSource(const TGSUBSingleLookupSub& aSub, TGlyphNameData& aNameData, int32_t aRule,
                              int32_t aPosition);
void ListLigatureGlyphNameSources(const TGSUBLigatureLookupSub& aSub, const TGlyphNameSourceSink& aAdd);
void AddLigatureGlyphNameSource(const TGSUBLigatureLookupSub& aSub, TGlyphNameData& aNameData, int32_t aRule);

// The suffix of the entries a lookup adds: the preferred tag of the
// features using it (empty when none does).
std::string GlyphNameSuffixOfLookup(TOpenTypeFeatureSet& aFeatureSet, TAbstractFeatureSetLookup& aLookup);

}  // namespace quillane

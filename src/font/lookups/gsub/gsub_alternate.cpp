/*
 * Lets one glyph be replaced by one of several, from font data through shaping to saving. The
 * methods share the inherited rule list fItems: loading appends a rule per non-empty set, shaping
 * tries the rules in list order, and saving flattens them into one entry per input glyph. In the
 * font, set i belongs to the glyph at coverage index i, and both loading and saving depend on that
 * pairing.
 */
#include "font/lookups/gsub/gsub_alternate.h"

#include <vector>

#include "font/layout/context/coverage_table.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

bool TGSUBAlternateLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) {
  TGlyphContainer* glyph = SubstitutableGlyphAt(aSegment, aRunIndex);
  if (glyph == nullptr) return false;
  int32_t alternate = aAlternateIndex;
  // The first rule of a glyph that has the alternate wins, as in the written
  // subtable.
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGSUBSimpleItem& rule = fItems.Items(i);
    if (!aSegment.ValidInputCountExact(rule.Input().Count()) || FirstInputPosition(rule, glyph) < 0) continue;
    // A random choice ('rand') is drawn once and holds for the whole call.
    if (alternate == -1) alternate = aSegment.Root()->Random(rule.Output().Count());
    TGlyphContainer* output = FirstOutputGlyph(rule, alternate);
    // A rule that lacks this alternate is passed over, so a later rule holding the glyph can still
    // supply it.
    if (output == nullptr) continue;
    aSegment.StoreSubstitutionSingle(aRunIndex, &rule, glyph, output);
    return true;
  }
  return false;
}

int32_t TGSUBAlternateLookupSub::FullItemCount() const {
  int32_t count = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r)
    if (fItems.Items(r).Output().Count() > 0) count += fItems.Items(r).Output().Items(0)->Glyphs().Count();
  return count;
}

void TGSUBAlternateLookupSub::LoadFromFontStream(TStream& aStream) {
  // Taken before the header is read, because the set offsets count from the subtable's first byte.
  const int64_t start = aStream.Position();
  TOpenTypeCoverageTable coverage(FeatureSet());
  std::vector<uint16_t> offsets;
  ReadOffsetSubTable(aStream, "ReadSubTableAlternate: Only SubstFormat 1 is supported!",
                     "Expecting coverage table to be the same size as number of Ligature Sets", coverage, offsets);
  for (size_t i = 0; i < offsets.size(); ++i) {
    TGlyphClass* input = ReadGlyphClass(coverage[static_cast<int32_t>(i)]);
    aStream.SetPosition(start + offsets[i]);
    const uint16_t glyphCount = ReadUInt16BE(aStream);
    if (glyphCount == 0) continue;
    const std::vector<uint16_t> glyphs = ReadWordArray(aStream, glyphCount);
    TGSUBSimpleItem& rule = fItems.AddItem();
    rule.Input().Add(input);
    // One class per alternate, in stored order, so alternate 2 is the third glyph of the set.
    for (const uint16_t glyph : glyphs) rule.Output().Add(ReadGlyphClass(glyph));
  }
}

void TGSUBAlternateLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  TFlatItemListAlternate entries;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    TGSUBSimpleItem& rule = fItems.Items(r);
    const TGlyphContainerList& input = rule.Input().Items(0)->Glyphs();
    // An input class of three glyphs gives three entries pointing at the same rule.
    for (int32_t k = 0; k < input.Count(); ++k) entries.AddUnique(input.Items(k), &rule, k);
  }
  // Sorting must come before BuildCoverage: the callback below uses the coverage index to pick
  // from these same entries.
  entries.SortByGlyphId();
  TOpenTypeCoverageTable coverage(FeatureSet());
  entries.BuildCoverage(coverage);
  WriteOffsetSubTable(aStream, aOptimizer, coverage, [&](int64_t aPosition, int32_t aEntry) {
    return aOptimizer.OptStoreAlternateSet(aStream, aPosition, ofuint16, *entries.Items(aEntry).Item);
  });
}

int32_t TGSUBAlternateLookupSub::MarkGlyphFlags() {
  int32_t result = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    const TGlyphClass* input = rule.Input().Items(0);
    // The input's primary glyph alone decides for the whole class; the empty test comes first
    // because that glyph is dereferenced.
    if (input->Empty() || !input->PrimaryGlyph()->IsUsed()) continue;
    for (int32_t o = 0; o < rule.Output().Count(); ++o) result += rule.Output().Items(o)->MarkGlyphFlagsAll(gfOTLFGSUB);
  }
  return result;
}

}  // namespace quillane

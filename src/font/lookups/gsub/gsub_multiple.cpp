/*
 * Replaces one glyph by a sequence, both while shaping and in the written subtable. Loading makes
 * one rule of single-glyph classes per covered glyph; shaping takes the first rule whose input
 * class holds the glyph and hands the glyph's place in that class on with the output lists. Saving
 * first breaks the class rules, then lists the input glyphs with their rule and place, sorts them
 * by glyph ID and stores a sequence for each. All three must agree on which entry of a repeated
 * glyph counts, or a saved font would shape differently from the rules in memory.
 */
#include "font/lookups/gsub/gsub_multiple.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

bool TGSUBMultipleLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) {
  TGlyphContainer* glyph = SubstitutableGlyphAt(aSegment, aRunIndex);
  if (glyph == nullptr) return false;
  // The first rule of a glyph wins, as in the written subtable.
  for (int32_t i = 0; i < fItems.Count(); ++i) {
    TGSUBSimpleItem& rule = fItems.Items(i);
    // FirstInputPosition gives the first place of the glyph in the class, so in a class listing A,
    // B, A the glyph A has position 0 and its entry at 2 is not used.
    const int32_t position = FirstInputPosition(rule, glyph);
    if (position < 0) continue;
    std::vector<std::vector<TGlyphContainer*>> outputs;
    // A null output class still adds an empty list, which keeps output k at index k of the
    // sequence.
    for (int32_t k = 0; k < rule.Output().Count(); ++k) {
      std::vector<TGlyphContainer*>& glyphs = outputs.emplace_back();
      if (const TGlyphClass* output = rule.Output().Items(k))
        for (int32_t g = 0; g < output->Glyphs().Count(); ++g) glyphs.push_back(output->Glyphs().Items(g));
    }
    aSegment.StoreSubstitutionMultiple(aRunIndex, &rule, glyph, outputs, position);
    return true;
  }
  return false;
}

// A glyph listed in two rules counts twice, although the first rule alone serves it when saving:
// {A, B} and {B} give 3 here.
int32_t TGSUBMultipleLookupSub::FullItemCount() const {
  int32_t count = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) count += fItems.Items(r).Input().GetTotalGlyphCount();
  return count;
}

void TGSUBMultipleLookupSub::LoadFromFontStream(TStream& aStream) {
  // Taken before the header is read, because the sequence offsets count from the subtable's start.
  const int64_t start = aStream.Position();
  TOpenTypeCoverageTable coverage(FeatureSet());
  std::vector<uint16_t> offsets;
  ReadOffsetSubTable(aStream, "ReadSubTableMultiple: Only SubstFormat 1 is supported!",
                     "Expecting coverage table to be the same size as number of Sequences", coverage, offsets);
  for (size_t i = 0; i < offsets.size(); ++i) {
    TGlyphClass* input = ReadGlyphClass(coverage[static_cast<int32_t>(i)]);
    aStream.SetPosition(start + offsets[i]);
    const uint16_t glyphCount = ReadUInt16BE(aStream);
    const std::vector<uint16_t> glyphs = ReadWordArray(aStream, glyphCount);
    // An empty sequence deletes the glyph.
    TGSUBSimpleItem& rule = fItems.AddItem();
    rule.Input().Add(input);
    for (const uint16_t glyph : glyphs) rule.Output().Add(ReadGlyphClass(glyph));
  }
}

bool TGSUBMultipleLookupSub::MakeBrokenRules(const TGSUBSimpleItem& aRule,
                                             std::vector<std::unique_ptr<TGSUBSimpleItem>>& aMade) {
  // Only a class of two or more inputs can be broken, and exactly one output class may vary along
  // with it: {A, B} to {C, D} {E} becomes A to C E and B to D E, while {A, B} to {C} {E} stays a
  // class rule.
  if (aRule.Input().Count() != 1 || aRule.Input().Items(0)->Glyphs().Count() < 2) return false;
  int32_t multi = 0;
  int32_t count = 0;
  for (int32_t o = 0; o < aRule.Output().Count(); ++o) {
    const int32_t glyphs = aRule.Output().Items(o)->Glyphs().Count();
    if (glyphs > 1) {
      ++multi;
      count = glyphs;
    }
  }
  if (multi != 1 || count != aRule.Input().Items(0)->Glyphs().Count()) return false;
  // Of the rules of one input glyph only the first in the input's order is
  // made: shaping applies that one, and a later one could never apply.
  const TGlyphContainerList& inputs = aRule.Input().Items(0)->Glyphs();
  std::vector<int32_t> keptFor(static_cast<size_t>(count));
  {
    std::unordered_map<const TGlyphContainer*, int32_t> firstOfInput;
    // emplace leaves an existing entry alone, so for inputs A, B, A keptFor becomes 0, 1, 0.
    for (int32_t j = 0; j < count; ++j) keptFor[static_cast<size_t>(j)] = firstOfInput.emplace(inputs.Items(j), j).first->second;
  }
  const auto outputAt = [&aRule](int32_t aOutput, int32_t aEntry) {
    const TGlyphContainerList& glyphs = aRule.Output().Items(aOutput)->Glyphs();
    return glyphs.Items(glyphs.Count() >= 2 ? aEntry : 0);
  };
  // Made from the last input glyph to the first (new single-glyph classes
  // are listed in that order, also those of the rules not made) and
  // standing in the input's order.
  TGlyphClassList& classes = fItems.FeatureSet()->GlyphClasses();
  int32_t unapplied = -1;
  for (int32_t j = count - 1; j >= 0; --j) {
    const int32_t kept = keptFor[static_cast<size_t>(j)];
    if (kept != j) {
      classes.ForceByGlyph(inputs.Items(j));
      for (int32_t o = 0; o < aRule.Output().Count(); ++o) {
        classes.ForceByGlyph(outputAt(o, j));
        // The loop runs downwards and overwrites, so the entry named in the warning is the lowest
        // one whose result differs from the kept entry's.
        if (outputAt(o, j) != outputAt(o, kept)) unapplied = j;
      }
      continue;
    }
    auto created = std::make_unique<TGSUBSimpleItem>(fItems.FeatureSet());
    created->AddInput(inputs.Items(j));
    for (int32_t o = 0; o < aRule.Output().Count(); ++o) created->AddOutput(outputAt(o, j));
    aMade.push_back(std::move(created));
  }
  std::reverse(aMade.begin(), aMade.end());
  if (unapplied >= 0 && TWarningCollector::Received()) WarnEntryNotApplied(inputs.Items(unapplied)->Name());
  return true;
}

void TGSUBMultipleLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  BreakAllItems();
  // Input glyph k gets the very sequence shaping inserts for it.
  TFlatItemListMultiple entries;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    TGSUBSimpleItem& rule = fItems.Items(r);
    const TGlyphContainerList& input = rule.Input().Items(0)->Glyphs();
    for (int32_t k = 0; k < input.Count(); ++k) entries.AddUnique(input.Items(k), &rule, k);
  }
  // The coverage is built from the sorted list, so coverage index i and entry i mean the same
  // glyph; sorting after BuildCoverage would pair glyphs with other sequences.
  entries.SortByGlyphId();
  TOpenTypeCoverageTable coverage(FeatureSet());
  entries.BuildCoverage(coverage);
  WriteOffsetSubTable(aStream, aOptimizer, coverage, [&](int64_t aPosition, int32_t aEntry) {
    const TFlatListItemMultiple& entry = entries.Items(aEntry);
    return aOptimizer.OptStoreSequence(aStream, aPosition, ofuint16, *entry.Item, entry.Index);
  });
}

int32_t TGSUBMultipleLookupSub::MarkGlyphFlags() {
  int32_t result = 0;
  for (int32_t r = 0; r < fItems.Count(); ++r) {
    const TGSUBSimpleItem& rule = fItems.Items(r);
    if (rule.Input().Count() == 0) continue;
    bool used = true;
    // The rule marks its outputs only if the primary glyph of each input class is in use; the
    // other glyphs of a class are not asked.
    for (int32_t i = 0; i < rule.Input().Count() && used; ++i) used = rule.Input().Items(i)->PrimaryGlyph()->IsUsed();
    if (!used) continue;
    for (int32_t o = 0; o < rule.Output().Count(); ++o) result += rule.Output().Items(o)->MarkGlyphFlags(gfOTLFGSUB, 1);
  }
  return result;
}

}  // namespace quillane

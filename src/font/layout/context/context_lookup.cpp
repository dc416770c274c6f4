/*
 * Reads the subtables of the unchained context lookups into context rules, and hands writing to
 * the chained-context writer. Formats 1 and 2 build one rule per sequence rule, from glyph ids or
 * from ClassDef values, while format 3 builds a single rule from a list of coverage tables. Only
 * input classes are filled here. In each format the input sequence has to be read before the
 * lookup records, since the records lie behind it in the stream.
 */
#include "font/layout/context/context_lookup.h"

#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/chained_context.h"
#include "font/lookups/io/reading_limit.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"

namespace quillane {

void TAbstractContextLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  SaveChainedContextSubTable(*this, aStream, aOptimizer);
}

bool TAbstractContextLookupSub::ReadSequenceRule(TStream& aStream, TContextRule& aRule, int32_t aFirstGlyph) {
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  const uint16_t lookupCount = ReadUInt16BE(aStream);
  // Counts the rule itself against the limit, on top of the words ReadValues counts.
  TLayoutReadingLimit::Take(1);
  // The count includes the first glyph, which the stream leaves out: a count of 3 reads two words.
  // A count of 0 must not reach ReadValues as -1; it gives a rule without input.
  const std::vector<uint16_t> glyphs = glyphCount == 0 ? std::vector<uint16_t>() : ReadValues(aStream, glyphCount - 1);
  for (int32_t i = 0; i < glyphCount; ++i) {
    auto created = std::make_unique<TGlyphClass>(FeatureSet(), gcsSingle);
    created->AddGlyphByID(i == 0 ? aFirstGlyph : glyphs[static_cast<size_t>(i - 1)]);
    aRule.Input().Add(MergeContextClass(std::move(created)));
  }
  ReadSubstLookupRecords(aStream, aRule, lookupCount);
  return true;
}

void TAbstractContextLookupSub::ReadContextFormat2(TStream& aStream, int64_t aStart) {
  ReadUInt16BE(aStream);  // the coverage repeats what the rule sets say
  const uint16_t classDefOffset = ReadUInt16BE(aStream);
  const uint16_t setCount = ReadUInt16BE(aStream);
  const std::vector<uint16_t> offsets = ReadValues(aStream, setCount);
  if (classDefOffset == 0) RaiseError("ClassDef table offset is 0 ?");
  TChainedContextFormat2Helper helper;
  ReadClassDefClassesAt(aStream, aStart + classDefOffset, helper.Input());
  for (int32_t i = 0; i < setCount; ++i) {
    // A zero offset means no rule starts with this class. The loop still steps on, because i is
    // the class value handed to the rule set.
    if (offsets[static_cast<size_t>(i)] == 0) continue;
    aStream.SetPosition(aStart + offsets[static_cast<size_t>(i)]);
    ReadClassSequenceRuleSet(aStream, helper, i);
  }
  ExcludeClassDefClasses(helper.Input(), fInputExcl);
}

void TAbstractContextLookupSub::ReadClassSequenceRule(TStream& aStream, TChainedContextFormat2Helper& aHelper,
                                                      int32_t aClassIndex, TContextRule& aRule) {
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  const uint16_t lookupCount = ReadUInt16BE(aStream);
  TLayoutReadingLimit::Take(1);
  const std::vector<uint16_t> values = glyphCount == 0 ? std::vector<uint16_t>() : ReadValues(aStream, glyphCount - 1);
  for (int32_t i = 0; i < glyphCount; ++i) {
    const int32_t value = i == 0 ? aClassIndex : values[static_cast<size_t>(i - 1)];
    // Class values index the helper's list directly, so value 0 gives class0.
    aRule.Input().Add(aHelper.Input().Items(value));
  }
  ReadSubstLookupRecords(aStream, aRule, lookupCount);
}

void TAbstractContextLookupSub::ReadContextFormat3(TStream& aStream, int64_t aStart) {
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  const uint16_t lookupCount = ReadUInt16BE(aStream);
  TContextRule& rule = fRules.AddRule();
  const std::vector<uint16_t> offsets = ReadValues(aStream, glyphCount);
  // The loop below moves the stream to each coverage table, so the place right after the offsets,
  // where the lookup records begin, is kept for the return.
  const int64_t records = aStream.Position();
  for (const uint16_t offset : offsets) {
    TOpenTypeCoverageTable coverage(FeatureSet());
    aStream.SetPosition(aStart + offset);
    coverage.LoadFromStream(aStream);
    TLayoutReadingLimit::Take(coverage.Count());
    auto created = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
    TLayoutReadingLimit::DropUnknownGlyphIds(created->AddKnownGlyphsByIDs(coverage));
    rule.Input().Add(MergeContextClass(std::move(created)));
  }
  aStream.SetPosition(records);
  ReadSubstLookupRecords(aStream, rule, lookupCount);
}

}  // namespace quillane

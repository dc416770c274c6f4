// Layout tables (GDEF, GSUB, GPOS) built from their records, for the tests
// of the work their reading takes and for the fuzzers' seeds: records that
// share their bytes (scripts, language systems, features, lookups, device
// tables), and subtables and rules that reach one coverage, class
// definition, anchor, rule, lookup or mark array many ways.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "table_test_support.h"

namespace quillane::layout_fixtures {

using table_testing::Bytes;
using table_testing::U16;
using table_testing::U32;
using table_testing::U8;

// A fixture too large for the offsets of 16 bits it needs is a mistake of
// the test that built it.
inline void NeedShortOffset(int64_t aOffset) {
  if (aOffset > 0xFFFF) throw std::length_error("a layout fixture past the offsets of 16 bits");
}

// A tag of a letter and three digits.
inline std::string NumberedTag(char aLetter, int aNumber) {
  std::string digits = std::to_string(1000 + aNumber % 1000).substr(1);
  return std::string(1, aLetter) + digits;
}

inline std::vector<std::string> Tags(int aCount, const std::function<std::string(int)>& aTag) {
  std::vector<std::string> tags;
  for (int i = 0; i < aCount; ++i) tags.push_back(aTag(i));
  return tags;
}

// A layout table of version 1.0 made of its three lists, in that order.
inline std::string LayoutTable(const std::string& aScriptList, const std::string& aFeatureList,
                        const std::string& aLookupList) {
  const int64_t featureAt = 10 + static_cast<int64_t>(aScriptList.size());
  const int64_t lookupAt = featureAt + static_cast<int64_t>(aFeatureList.size());
  NeedShortOffset(lookupAt);
  return Bytes({U32(0x00010000), U16(10), U16(featureAt), U16(lookupAt)}) + aScriptList + aFeatureList + aLookupList;
}

// The script list of the default script alone, whose default language
// system lists feature 0.
inline std::string DefaultScriptList() {
  return Bytes({U16(1)}) + "DFLT" + Bytes({U16(8), U16(4), U16(0), U16(0), U16(0xFFFF), U16(1), U16(0)});
}

// A GPOS whose default language system's "mark" feature lists one
// mark-to-base lookup of aSubtables subtable records, all leading to one
// subtable of aClasses mark classes: glyph 1 is the mark of class 0 and
// glyph 2 the base, with an anchor of each class, all at one place or each
// at its own (x the class's number) when aDistinctBases. Every subtable
// read makes classes of its own.
inline std::string MarkToBaseGPOS(int aSubtables, int aClasses, bool aDistinctBases) {
  const std::string scriptList = DefaultScriptList();
  const std::string featureList = Bytes({U16(1)}) + "mark" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  std::string subtable = Bytes({U16(1), U16(12), U16(18), U16(aClasses), U16(24), U16(36),
                                /* mark coverage */ U16(1), U16(1), U16(1), /* base coverage */ U16(1), U16(1), U16(2),
                                /* mark array */ U16(1), U16(0), U16(6), U16(1), U16(0), U16(500),
                                /* base array */ U16(1)});
  for (int k = 0; k < aClasses; ++k) subtable += Bytes({U16(2 + 2 * aClasses + (aDistinctBases ? 6 * k : 0))});
  for (int k = 0; k < (aDistinctBases ? aClasses : 1); ++k) subtable += Bytes({U16(1), U16(k), U16(700)});
  std::string lookupList = Bytes({U16(1), U16(4), U16(4), U16(0), U16(aSubtables)});
  for (int i = 0; i < aSubtables; ++i) lookupList += Bytes({U16(6 + 2 * aSubtables)});
  lookupList += subtable;
  return LayoutTable(scriptList, featureList, lookupList);
}

// A GPOS table whose records share their bytes: script records tagged
// aScriptTags lead to one Script table of language-system records tagged
// aLanguageTags, which lead to one LangSys table listing aFeatureIndices;
// feature records tagged aFeatureTags lead to one Feature table listing
// aLookupIndices; aLookups lookup records lead to one lookup that moves
// glyph 1. With aSubstituted, one feature variation record (without
// conditions) substitutes those features by one Feature table listing
// lookup 0.
inline std::string TaggedRecordsGPOS(const std::vector<std::string>& aScriptTags,
                              const std::vector<std::string>& aLanguageTags,
                              const std::vector<uint16_t>& aFeatureIndices,
                              const std::vector<std::string>& aFeatureTags, const std::vector<uint16_t>& aLookupIndices,
                              int aLookups, const std::vector<uint16_t>& aSubstituted = {}) {
  const int64_t scripts = static_cast<int64_t>(aScriptTags.size());
  const int64_t languages = static_cast<int64_t>(aLanguageTags.size());
  const int64_t features = static_cast<int64_t>(aFeatureTags.size());
  std::string scriptList = Bytes({U16(scripts)});
  for (const std::string& tag : aScriptTags) scriptList += tag + Bytes({U16(2 + 6 * scripts)});
  scriptList += Bytes({U16(0), U16(languages)});
  for (const std::string& tag : aLanguageTags) scriptList += tag + Bytes({U16(4 + 6 * languages)});
  scriptList += Bytes({U16(0), U16(0xFFFF), U16(static_cast<int64_t>(aFeatureIndices.size()))});
  for (uint16_t index : aFeatureIndices) scriptList += Bytes({U16(index)});

  std::string featureList = Bytes({U16(features)});
  for (const std::string& tag : aFeatureTags) featureList += tag + Bytes({U16(2 + 6 * features)});
  featureList += Bytes({U16(0), U16(static_cast<int64_t>(aLookupIndices.size()))});
  for (uint16_t index : aLookupIndices) featureList += Bytes({U16(index)});

  // One single adjustment subtable: glyph 1 advances 50 less.
  std::string lookupList = Bytes({U16(aLookups)});
  for (int i = 0; i < aLookups; ++i) lookupList += Bytes({U16(2 + 2 * aLookups)});
  lookupList += Bytes({/* lookup */ U16(1), U16(0), U16(1), U16(8), /* subtable */ U16(1), U16(8), U16(4), U16(-50),
                       /* coverage */ U16(1), U16(1), U16(1)});
  const int64_t header = aSubstituted.empty() ? 10 : 14;
  const int64_t featureAt = header + static_cast<int64_t>(scriptList.size());
  const int64_t lookupAt = featureAt + static_cast<int64_t>(featureList.size());
  NeedShortOffset(lookupAt);
  if (aSubstituted.empty())
    return Bytes({U32(0x00010000), U16(header), U16(featureAt), U16(lookupAt)}) + scriptList + featureList + lookupList;
  const int64_t substituted = static_cast<int64_t>(aSubstituted.size());
  std::string variations = Bytes({U16(1), U16(0), U32(1), /* record */ U32(16), U32(18), /* conditions */ U16(0),
                                  /* substitutions */ U16(1), U16(0), U16(substituted)});
  for (uint16_t index : aSubstituted) variations += Bytes({U16(index), U32(6 + 6 * substituted)});
  variations += Bytes({/* feature */ U16(0), U16(1), U16(0)});
  const int64_t variationsAt = lookupAt + static_cast<int64_t>(lookupList.size());
  return Bytes({U32(0x00010001), U16(header), U16(featureAt), U16(lookupAt), U32(variationsAt)}) + scriptList +
         featureList + lookupList + variations;
}

// The same with aScripts scripts of aLanguages language systems and
// aFeatures features ("kern", or each a tag of its own).
inline std::string SharedRecordsGPOS(int aScripts, int aLanguages, const std::vector<uint16_t>& aFeatureIndices,
                              int aFeatures, bool aTagEach, const std::vector<uint16_t>& aLookupIndices,
                              int aLookups = 1) {
  return TaggedRecordsGPOS(Tags(aScripts, [](int i) { return NumberedTag('s', i); }),
                           Tags(aLanguages, [](int i) { return NumberedTag('L', i); }), aFeatureIndices,
                           Tags(aFeatures, [aTagEach](int i) { return aTagEach ? NumberedTag('f', i) : "kern"; }),
                           aLookupIndices, aLookups);
}

inline std::vector<uint16_t> Indices(int aCount, uint16_t aFirst, uint16_t aStep) {
  std::vector<uint16_t> indices;
  for (int i = 0; i < aCount; ++i) indices.push_back(static_cast<uint16_t>(aFirst + i * aStep));
  return indices;
}

// A Coverage table of format 1: aCount glyphs from aFirst.
inline std::string GlyphsCoverage(int aFirst, int aCount) {
  std::string coverage = Bytes({U16(1), U16(aCount)});
  for (int i = 0; i < aCount; ++i) coverage += Bytes({U16(aFirst + i)});
  return coverage;
}

// A Coverage table of format 2: one range of aCount glyphs from aFirst.
inline std::string RangeCoverage(int aFirst, int aCount) {
  return Bytes({U16(2), U16(1), U16(aFirst), U16(aFirst + aCount - 1), U16(0)});
}

// A Lookup table of aType whose subtables follow one another, and aAfter
// after them (what the subtables share).
inline std::string LookupOf(int aType, const std::vector<std::string>& aSubtables, const std::string& aAfter = {}) {
  const int64_t count = static_cast<int64_t>(aSubtables.size());
  std::string lookup = Bytes({U16(aType), U16(0), U16(count)});
  int64_t at = 6 + 2 * count;
  for (const std::string& subtable : aSubtables) {
    NeedShortOffset(at);
    lookup += Bytes({U16(at)});
    at += static_cast<int64_t>(subtable.size());
  }
  for (const std::string& subtable : aSubtables) lookup += subtable;
  return lookup + aAfter;
}

// A layout table whose default language system lists one feature tagged
// aFeature, which lists every lookup of aLookups (each a Lookup table).
inline std::string LookupsTable(const char* aFeature, const std::vector<std::string>& aLookups) {
  const int64_t count = static_cast<int64_t>(aLookups.size());
  std::string featureList = Bytes({U16(1)}) + aFeature + Bytes({U16(8), U16(0), U16(count)});
  for (int64_t i = 0; i < count; ++i) featureList += Bytes({U16(i)});
  std::string lookupList = Bytes({U16(count)});
  int64_t at = 2 + 2 * count;
  for (const std::string& lookup : aLookups) {
    NeedShortOffset(at);
    lookupList += Bytes({U16(at)});
    at += static_cast<int64_t>(lookup.size());
  }
  for (const std::string& lookup : aLookups) lookupList += lookup;
  return LayoutTable(DefaultScriptList(), featureList, lookupList);
}

// A single substitution lookup (format 2): aCount glyphs from aFirst, each
// by glyph aBy.
inline std::string SingleSubstitutionLookup(int aFirst, int aCount, int aBy) {
  std::string subtable = Bytes({U16(2), U16(6 + 2 * int64_t{aCount}), U16(aCount)});
  for (int i = 0; i < aCount; ++i) subtable += Bytes({U16(aBy)});
  return LookupOf(1, {subtable + GlyphsCoverage(aFirst, aCount)});
}

// A GSUB whose lookup 0 substitutes aGlyphs glyphs from glyph 1, and whose
// lookup 1, a context substitution (format 3) at glyph 1, calls lookup 0 by
// aRecords lookup records.
inline std::string ContextRecordsCallingOneLookupGSUB(int aRecords, int aGlyphs) {
  std::string context = Bytes({U16(3), U16(1), U16(aRecords), U16(8 + 4 * int64_t{aRecords})});
  for (int i = 0; i < aRecords; ++i) context += Bytes({U16(0), U16(0)});
  context += GlyphsCoverage(1, 1);
  return LookupsTable("calt", {SingleSubstitutionLookup(1, aGlyphs, 2), LookupOf(5, {context})});
}

// A GSUB whose chained context substitution (format 3) at glyph 1 calls
// lookup 0, which substitutes aGlyphs glyphs from glyph 1, by aRecords
// lookup records.
inline std::string ChainRecordsCallingOneLookupGSUB(int aRecords, int aGlyphs) {
  const int64_t coverage = 12 + 4 * int64_t{aRecords};
  NeedShortOffset(coverage);
  std::string chain = Bytes({U16(3), /* backtrack */ U16(0), /* input */ U16(1), U16(coverage), /* lookahead */ U16(0),
                             U16(aRecords)});
  for (int i = 0; i < aRecords; ++i) chain += Bytes({U16(0), U16(0)});
  chain += GlyphsCoverage(1, 1);
  return LookupsTable("calt", {SingleSubstitutionLookup(1, aGlyphs, 2), LookupOf(6, {chain})});
}

// A GSUB whose chained context substitution (format 1) at glyph 1 has one
// rule set of aRules rule offsets, all to one rule that looks ahead at
// aLookahead glyphs from glyph 1 and calls lookup 0, which substitutes
// glyph 1.
inline std::string ChainRulesSharingOneRuleGSUB(int aRules, int aLookahead) {
  std::string chain = Bytes({U16(1), U16(8), U16(1), U16(14)}) + GlyphsCoverage(1, 1);
  chain += Bytes({U16(aRules)});
  for (int i = 0; i < aRules; ++i) chain += Bytes({U16(2 + 2 * int64_t{aRules})});
  chain += Bytes({/* backtrack */ U16(0), /* input */ U16(1), /* lookahead */ U16(aLookahead)});
  for (int i = 0; i < aLookahead; ++i) chain += Bytes({U16(1 + i)});
  chain += Bytes({U16(1), U16(0), U16(0)});
  return LookupsTable("calt", {SingleSubstitutionLookup(1, 1, 2), LookupOf(6, {chain})});
}

// A GSUB whose chained context substitution (format 3) at glyph 1 looks
// ahead at aOffsets coverages, all one coverage of aGlyphs glyphs from
// glyph 1 (with aRange, of one range), and calls lookup 0, which
// substitutes glyph 1.
inline std::string CoverageSharedInAChainGSUB(int aOffsets, int aGlyphs, bool aRange = false) {
  const int64_t input = 16 + 2 * int64_t{aOffsets};
  std::string chain = Bytes({U16(3), /* backtrack */ U16(0), /* input */ U16(1), U16(input), U16(aOffsets)});
  for (int i = 0; i < aOffsets; ++i) chain += Bytes({U16(input + 6)});
  chain += Bytes({U16(1), U16(0), U16(0)}) + GlyphsCoverage(1, 1) +
           (aRange ? RangeCoverage(1, aGlyphs) : GlyphsCoverage(1, aGlyphs));
  return LookupsTable("calt", {SingleSubstitutionLookup(1, 1, 2), LookupOf(6, {chain})});
}

// A GPOS whose one lookup has aSubtables single adjustments (format 1) of
// their own, all naming one coverage of aGlyphs glyphs from glyph 1.
inline std::string CoverageSharedBySubtablesGPOS(int aSubtables, int aGlyphs) {
  std::vector<std::string> subtables;
  for (int i = 0; i < aSubtables; ++i)
    subtables.push_back(Bytes({U16(1), U16(8 * (aSubtables - i)), U16(4), U16(-50)}));
  return LookupsTable("kern", {LookupOf(1, subtables, GlyphsCoverage(1, aGlyphs))});
}

// A GPOS whose one lookup has aSubtables class pair adjustments of their
// own (two classes a side, each cell its own advance), all naming one
// coverage of aGlyphs glyphs from glyph 1 and one class definition
// (format 1) that puts them all in class 1, for both sides.
inline std::string ClassDefSharedBySubtablesGPOS(int aSubtables, int aGlyphs) {
  std::vector<std::string> subtables;
  for (int i = 0; i < aSubtables; ++i) {
    const int64_t coverage = 24 * int64_t{aSubtables - i};
    const int64_t classes = coverage + 4 + 2 * int64_t{aGlyphs};
    subtables.push_back(Bytes({U16(2), U16(coverage), U16(4), U16(0), U16(classes), U16(classes), U16(2), U16(2),
                               U16(-10), U16(-20), U16(-30), U16(-40)}));
  }
  std::string classDef = Bytes({U16(1), U16(1), U16(aGlyphs)});
  for (int i = 0; i < aGlyphs; ++i) classDef += Bytes({U16(1)});
  return LookupsTable("kern", {LookupOf(2, subtables, GlyphsCoverage(1, aGlyphs) + classDef)});
}

// A GSUB whose one lookup has aSubtables chained context substitutions of
// their own (format 2, without rules), all naming one coverage (glyph 1)
// and one input class definition (format 1, or with aRange format 2 of
// one range) that puts aGlyphs glyphs from glyph 1 in class 1.
inline std::string ClassDefSharedByChainSubtablesGSUB(int aSubtables, int aGlyphs, bool aRange = false) {
  std::vector<std::string> subtables;
  for (int i = 0; i < aSubtables; ++i) {
    const int64_t coverage = 12 * int64_t{aSubtables - i};
    subtables.push_back(Bytes({U16(2), U16(coverage), U16(0), U16(coverage + 6), U16(0), U16(0)}));
  }
  std::string classDef = aRange ? Bytes({U16(2), U16(1), U16(1), U16(aGlyphs), U16(1)})
                                : Bytes({U16(1), U16(1), U16(aGlyphs)});
  for (int i = 0; i < aGlyphs && !aRange; ++i) classDef += Bytes({U16(1)});
  return LookupsTable("calt", {LookupOf(6, subtables, GlyphsCoverage(1, 1) + classDef)});
}

// A GPOS whose mark-to-base subtable has aBases bases (glyphs from 2) and
// aClasses mark classes (glyph 1, the mark, in class 0): every base record
// names one anchor for every class. With aVariable, that anchor (format 3)
// varies its X by one VariationIndex table (row 0 of VarData 0).
inline std::string AnchorSharedByBaseRecordsGPOS(int aBases, int aClasses, bool aVariable = false) {
  const int64_t markArray = 22 + 2 * int64_t{aBases};
  std::string subtable = Bytes({U16(1), U16(12), U16(18), U16(aClasses), U16(markArray), U16(markArray + 12)}) +
                         GlyphsCoverage(1, 1) + GlyphsCoverage(2, aBases) +
                         Bytes({U16(1), U16(0), U16(6), /* anchor */ U16(1), U16(0), U16(500)});
  const int64_t records = int64_t{aBases} * aClasses;
  subtable += Bytes({U16(aBases)});
  for (int64_t i = 0; i < records; ++i) subtable += Bytes({U16(2 + 2 * records)});
  subtable += aVariable ? Bytes({U16(3), U16(0), U16(700), /* XDevice */ U16(10), U16(0), U16(0), U16(0), U16(0x8000)})
                        : Bytes({U16(1), U16(0), U16(700)});
  return LookupsTable("mark", {LookupOf(4, {subtable})});
}

// A GSUB whose multiple substitution covers aGlyphs glyphs from glyph 1,
// every Sequence offset naming one sequence of aOutput glyphs from glyph 1.
inline std::string SequenceSharedByCoverageGSUB(int aGlyphs, int aOutput) {
  const int64_t coverage = 6 + 2 * int64_t{aGlyphs};
  const int64_t sequence = coverage + 4 + 2 * int64_t{aGlyphs};
  NeedShortOffset(sequence);
  std::string subtable = Bytes({U16(1), U16(coverage), U16(aGlyphs)});
  for (int i = 0; i < aGlyphs; ++i) subtable += Bytes({U16(sequence)});
  subtable += GlyphsCoverage(1, aGlyphs) + Bytes({U16(aOutput)});
  for (int i = 0; i < aOutput; ++i) subtable += Bytes({U16(1 + i)});
  return LookupsTable("ccmp", {LookupOf(2, {subtable})});
}

// A GPOS whose one lookup has aSubtables mark-to-base subtables of their
// own, all naming one mark coverage of aMarks glyphs from glyph 1, one
// MarkArray (each mark of class 0 at one anchor), one base coverage (glyph
// aMarks + 1) and one BaseArray.
inline std::string MarkArraysSharedBySubtablesGPOS(int aSubtables, int aMarks) {
  std::vector<std::string> subtables;
  const int64_t marks = aMarks;
  for (int i = 0; i < aSubtables; ++i) {
    const int64_t markCoverage = 12 * int64_t{aSubtables - i};
    const int64_t baseCoverage = markCoverage + 4 + 2 * marks;
    const int64_t markArray = baseCoverage + 6;
    subtables.push_back(Bytes({U16(1), U16(markCoverage), U16(baseCoverage), U16(1), U16(markArray),
                               U16(markArray + 8 + 4 * marks)}));
  }
  std::string shared = GlyphsCoverage(1, aMarks) + GlyphsCoverage(aMarks + 1, 1) + Bytes({U16(aMarks)});
  for (int m = 0; m < aMarks; ++m) shared += Bytes({U16(0), U16(2 + 4 * marks)});
  shared += Bytes({/* anchor */ U16(1), U16(0), U16(500), /* base array */ U16(1), U16(4), U16(1), U16(0), U16(700)});
  return LookupsTable("mark", {LookupOf(4, subtables, shared)});
}

// A GPOS whose class pair adjustment has aFirstClasses first classes, of
// which class 1 alone holds a glyph (glyph 1), and two second classes
// (glyph 2 in class 1): every one of its cells advances 10 less and varies
// by one VariationIndex table (row 0 of VarData 0), which they all name.
inline std::string DeviceSharedByPairCellsGPOS(int aFirstClasses) {
  const int64_t cells = 2 * int64_t{aFirstClasses};
  const int64_t coverage = 16 + 4 * cells;
  const int64_t classDef1 = coverage + 6;
  const int64_t classDef2 = classDef1 + 8;
  const int64_t device = classDef2 + 8;
  NeedShortOffset(device);
  std::string subtable = Bytes({U16(2), U16(coverage), /* XAdvance, XAdvDevice */ U16(0x0044), U16(0), U16(classDef1),
                                U16(classDef2), U16(aFirstClasses), U16(2)});
  for (int64_t i = 0; i < cells; ++i) subtable += Bytes({U16(-10), U16(device)});
  subtable += GlyphsCoverage(1, 1) + Bytes({U16(1), U16(1), U16(1), U16(1), /* second */ U16(1), U16(2), U16(1), U16(1),
                                            /* VariationIndex */ U16(0), U16(0), U16(0x8000)});
  return LookupsTable("kern", {LookupOf(2, {subtable})});
}

// A GPOS whose one lookup has aSubtables single adjustments (format 1) at
// glyph 1 of their own, each advancing 10 less and varying by one
// VariationIndex table (row 0 of VarData 0), which they all name.
inline std::string DeviceSharedBySubtablesGPOS(int aSubtables) {
  std::vector<std::string> subtables;
  for (int i = 0; i < aSubtables; ++i) {
    const int64_t coverage = 10 * int64_t{aSubtables - i};
    subtables.push_back(Bytes({U16(1), U16(coverage), /* XAdvance, XAdvDevice */ U16(0x0044), U16(-10), U16(coverage + 6)}));
  }
  return LookupsTable("kern", {LookupOf(1, subtables, GlyphsCoverage(1, 1) + Bytes({U16(0), U16(0), U16(0x8000)}))});
}

// A GPOS whose aScripts script records lead to one Script table without
// language-system records, whose default language system lists the "kern"
// feature of one lookup that moves glyph 1.
inline std::string ScriptTableSharedByScriptRecordsGPOS(int aScripts) {
  const int64_t scripts = aScripts;
  std::string scriptList = Bytes({U16(scripts)});
  for (int i = 0; i < aScripts; ++i) scriptList += NumberedTag('s', i) + Bytes({U16(2 + 6 * scripts)});
  scriptList += Bytes({/* script */ U16(4), U16(0), /* default language system */ U16(0), U16(0xFFFF), U16(1), U16(0)});
  const std::string featureList = Bytes({U16(1)}) + "kern" + Bytes({U16(8), U16(0), U16(1), U16(0)});
  const std::string lookupList = Bytes({U16(1), U16(4), /* lookup */ U16(1), U16(0), U16(1), U16(8),
                                        /* subtable */ U16(1), U16(8), U16(4), U16(-50), /* coverage */ U16(1), U16(1),
                                        U16(1)});
  return LayoutTable(scriptList, featureList, lookupList);
}

// A GSUB whose ligature substitution covers aGlyphs glyphs from glyph 1,
// every LigatureSet offset naming one set: its one ligature, the covered
// glyph then glyph 1, is glyph aGlyphs + 1.
inline std::string LigatureSetSharedByCoverageGSUB(int aGlyphs) {
  const int64_t set = 6 + 2 * int64_t{aGlyphs};
  std::string ligatures = Bytes({U16(1), U16(set + 10), U16(aGlyphs)});
  for (int i = 0; i < aGlyphs; ++i) ligatures += Bytes({U16(set)});
  ligatures += Bytes({/* set */ U16(1), U16(4), /* ligature */ U16(aGlyphs + 1), U16(2), U16(1)});
  return LookupsTable("liga", {LookupOf(4, {ligatures + GlyphsCoverage(1, aGlyphs)})});
}

}  // namespace quillane::layout_fixtures

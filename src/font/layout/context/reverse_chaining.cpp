/*
 * Loads, applies, edits and writes reverse chaining single substitutions, which replace one glyph
 * depending on the glyphs before and after it. Loading turns the coverage and its substitute array
 * into a temporary single substitution lookup, which the rule then calls through a record as any
 * context rule would. ApplyAt checks the context and runs those records on the one glyph. Export
 * goes the other way: PrepareForExport flattens the records into glyph pairs in fList and clears
 * them, and SaveToFontStream writes the pairs. From then on the subtable can be written but
 * ApplyAt no longer matches, since it needs records.
 */
#include "font/layout/context/reverse_chaining.h"

#include "font/container/font_container.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/explorer.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/lookups/stored_forms.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// The cast is unchecked, so a lookup passed here must hold reverse chaining subtables only.
TGSUBRevChainingContextLookupSub& RevSub(const TAbstractFeatureSetLookup& aLookup, int32_t aIndex) {
  return static_cast<TGSUBRevChainingContextLookupSub&>(*aLookup.SubTables().Items(aIndex));
}

// The size is checked and the count given to the reading limit before the buffer is allocated, so
// a false count costs no memory. A count of 300 needs 600 bytes left in the stream, and with fewer
// it raises instead of returning a shorter array.
std::vector<uint16_t> ReadCounted(TStream& aStream, int64_t aCount) {
  if (aCount * 2 > aStream.Size() - aStream.Position())
    throw EOTLFTableReaderException("Layout subtable ends before its data");
  TLayoutReadingLimit::Take(aCount);
  std::vector<uint16_t> words(static_cast<size_t>(aCount));
  for (uint16_t& word : words) word = ReadUInt16BE(aStream);
  return words;
}

}  // namespace

// --- TGSUBRevChainingContextLookup ------------------------------------------

void TGSUBRevChainingContextLookup::DeleteMarkedGlyphs() {
  TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
  // Goes from last to first, so a deletion does not shift the subtables still to be visited. The
  // flags tested are those CalculateDeletionFlags set, which therefore has to run before.
  for (int32_t i = SubTables().Count() - 1; i >= 0; --i)
    if (RevSub(*this, i).Flags().Contains(ccfDelete)) SubTables().Delete(i);
}

void TGSUBRevChainingContextLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
  // A subtable that uses the lookup goes as a whole, not just the record that calls it. The order
  // is from last to first because of the deletions.
  for (int32_t i = SubTables().Count() - 1; i >= 0; --i)
    if (RevSub(*this, i).UsesLookup(aLookup)) SubTables().Delete(i);
}

// Writes no bytes itself: it moves each subtable into its prepared state, which SaveToFontStream
// then writes from.
void TGSUBRevChainingContextLookup::SaveToInternalStream() {
  for (int32_t i = 0; i < SubTables().Count(); ++i) RevSub(*this, i).PrepareForExport();
}

// --- TGSUBRevChainingContextLookupSub ---------------------------------------

TGSUBRevChainingContextLookupSub::TGSUBRevChainingContextLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aParent), fRule(aParent->FeatureSet()) {}

bool TGSUBRevChainingContextLookupSub::Empty() const {
  // A prepared subtable without backtrack or lookahead still substitutes.
  return fPreparedForExport ? fList.Count() == 0 : fRule.SubstTables().Count() == 0;
}

void TGSUBRevChainingContextLookupSub::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetLookupSub::DoAssign(aSource);
  fRule.Assign(&static_cast<const TGSUBRevChainingContextLookupSub&>(aSource).fRule);
}

void TGSUBRevChainingContextLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetLookupSub::AssignLL14(aSource);
  fRule.AssignLL14(static_cast<const TGSUBRevChainingContextLookupSub&>(aSource).fRule);
}

// Reads a count and that many offsets, then visits the coverage behind each one and appends one
// class per offset, in offset order. Offsets count from the start of the subtable: with aStart
// 100, an offset of 40 leads to position 140. The stream is left just after the offset array,
// where the caller reads the next field.
void TGSUBRevChainingContextLookupSub::ReadCoverageSequence(TStream& aStream, int64_t aStart,
                                                            TGlyphClassReferenceList& aList) {
  const uint16_t count = ReadUInt16BE(aStream);
  const std::vector<uint16_t> offsets = ReadCounted(aStream, count);
  const int64_t after = aStream.Position();
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  for (const uint16_t offset : offsets) {
    TOpenTypeCoverageTable coverage(FeatureSet());
    aStream.SetPosition(aStart + offset);
    coverage.LoadFromStream(aStream);
    // Taken once per offset, so several offsets that share one coverage each count its glyphs, as
    // each of them is expanded anew.
    TLayoutReadingLimit::Take(coverage.Count());
    // A coverage of one glyph uses that glyph's own class from the class list, so no new context
    // class has to be made and named for it.
    if (coverage.Count() == 1) {
      aList.Add(classes.ForceByGlyphId(coverage[0]));
      continue;
    }
    auto* created = new TGlyphClass(FeatureSet(), gcsFont);
    TLayoutReadingLimit::DropUnknownGlyphIds(created->AddKnownGlyphsByIDs(coverage));
    if (classes.ForceByClass(created)) classes.CreateUniqueContextClassName(*created);
    aList.Add(created);
  }
  aStream.SetPosition(after);
}

void TGSUBRevChainingContextLookupSub::LoadFromFontStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  if (ReadUInt16BE(aStream) != 1) RaiseError("Unsupported ReverseChainSingleSubstFormat");
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const int64_t after = aStream.Position();
  TOpenTypeCoverageTable coverage(FeatureSet());
  aStream.SetPosition(start + coverageOffset);
  coverage.LoadFromStream(aStream);
  TLayoutReadingLimit::Take(coverage.Count());
  // The coverage lies elsewhere in the table, while the backtrack count follows directly after its
  // offset. Without the return the sequences would be read from the coverage's data.
  aStream.SetPosition(after);
  ReadCoverageSequence(aStream, start, fRule.BackTrack());
  ReadCoverageSequence(aStream, start, fRule.LookAhead());
  const uint16_t glyphCount = ReadUInt16BE(aStream);
  BuildSubstitution(coverage, ReadCounted(aStream, glyphCount));
}

// Pairs the two arrays by position: coverage 20, 35 with substitutes 120, 135 gives the items 20
// to 120 and 35 to 135. The coverage must therefore still be in its stored order here. The counts
// are compared before the temporary lookup is added.
void TGSUBRevChainingContextLookupSub::BuildSubstitution(const TOpenTypeCoverageTable& aCoverage,
                                                         const std::vector<uint16_t>& aSubstitutes) {
  if (aCoverage.Count() != static_cast<int32_t>(aSubstitutes.size()))
    RaiseError("ReverseChainingContext: Coverage(%d) and substition(%d) counts do not match!",
               {aCoverage.Count(), static_cast<int32_t>(aSubstitutes.size())});
  TAbstractFeatureSetLookup* lookup = FeatureSet()->AddTempRevLookup(TGSUBSingleLookup::Class());
  auto* single = static_cast<TGSUBSingleLookupSub*>(lookup->AddSubTable());
  fRule.SubstTables().Add(lookup, -1);
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  for (int32_t k = 0; k < aCoverage.Count(); ++k) {
    TGSUBSimpleItem& item = single->Items().AddItem();
    item.Input().Add(classes.ForceByGlyphId(aCoverage[k]));
    item.Output().Add(classes.ForceByGlyphId(aSubstitutes[static_cast<size_t>(k)]));
  }
}

// Gathers the pairs of all single substitution records into one list and sorts it by glyph. The
// sort must come last, over all records together, because the coverage written from this list has
// to be in ascending order.
void TGSUBRevChainingContextLookupSub::BuildPairs(TFlatItemList& aList) const {
  aList.Clear();
  const TContextSubstTableList& records = fRule.SubstTables();
  for (int32_t i = 0; i < records.Count(); ++i) {
    // Only single substitutions give pairs.
    const auto* single = dynamic_cast<const TGSUBSingleLookup*>(records.Items(i).Table());
    if (single == nullptr) continue;
    for (int32_t s = 0; s < single->SubTables().Count(); ++s)
      static_cast<const TGSUBSingleLookupSub*>(single->SubTables().Items(s))->GetFlatList(aList);
  }
  aList.SortByGlyphId();
}

// Moves the substitution from the rule's records to fList, and the pairs must be built before the
// records are cleared. Run it once per subtable: BuildPairs empties its target first, so a second
// run would find no records and leave no pairs.
void TGSUBRevChainingContextLookupSub::PrepareForExport() {
  fPreparedForExport = true;
  BuildPairs(fList);
  fRule.SubstTables().Clear();
}

void TGSUBRevChainingContextLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  TFlatItemList unprepared;
  // An unprepared subtable builds its pairs in a local list, so writing it leaves the rule and its
  // records as they were.
  if (!fPreparedForExport) BuildPairs(unprepared);
  const TFlatItemList& pairs = fPreparedForExport ? fList : unprepared;
  WriteUInt16BE(aStream, 1);
  TOpenTypeCoverageTable coverage(FeatureSet());
  for (int32_t i = 0; i < pairs.Count(); ++i) coverage.Add(static_cast<GlyphID>(pairs.Items(i).Left->GlyphIndex()));
  // The position handed to the optimizer is that of the offset field itself, as the arguments are
  // evaluated before the field is written.
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
  // Backtrack comes before lookahead, in the order LoadFromFontStream reads them.
  for (const TGlyphClassReferenceList* list : {&fRule.BackTrack(), &fRule.LookAhead()}) {
    WriteUInt16BE(aStream, list->Count());
    for (int32_t i = 0; i < list->Count(); ++i) {
      TOpenTypeCoverageTable classCoverage(FeatureSet());
      list->Items(i)->BuildCoverageTable(classCoverage);
      WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, classCoverage));
    }
  }
  // The coverage above and this array are both filled from pairs in the same order, so the counts
  // agree and substitute i belongs to coverage entry i. Reordering either one alone would swap
  // substitutes between glyphs.
  WriteUInt16BE(aStream, pairs.Count());
  for (int32_t i = 0; i < pairs.Count(); ++i) WriteUInt16BE(aStream, pairs.Items(i).Right->GlyphIndex());
}

void TGSUBRevChainingContextLookupSub::RemoveClasses(const TGlyphClassSet& aClasses) {
  // The whole rule is cleared, since leaving out just one position would make it match in other
  // contexts.
  if (fRule.LookAhead().ListsAnyOf(aClasses) || fRule.BackTrack().ListsAnyOf(aClasses)) fRule.Clear();
}

void TGSUBRevChainingContextLookupSub::CalculateDeletionFlags() {
  fRule.CalculateDeletionFlags();
  // Only the delete mark is taken over from the rule; its other flags do not reach the subtable.
  fFlags = fRule.Flags().Contains(ccfDelete) ? TContextFlags{ccfDelete} : TContextFlags{};
}

void TGSUBRevChainingContextLookupSub::DeleteMarkedGlyphs() {
  TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
  if (fRule.Flags().Contains(ccfDelete)) fRule.Clear();
}

void TGSUBRevChainingContextLookupSub::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  if (aWalk.IncludeRev()) fRule.ReferenceLookups(aWalk);
}

// A class takes precedence: when one is given, aGlyph is ignored and only the context lists are
// searched. For a glyph the single substitutions count too. The rule is added at most once,
// however many places mention it.
void TGSUBRevChainingContextLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph,
                                                     TGlyphClass* aGlyphClass) {
  bool add = false;
  if (aGlyphClass != nullptr) {
    add = fRule.BackTrack().Contains(aGlyphClass) || fRule.LookAhead().Contains(aGlyphClass);
  } else if (aGlyph != nullptr) {
    add = fRule.BackTrack().ContainsGlyph(aGlyph) || fRule.LookAhead().ContainsGlyph(aGlyph);
    const TContextSubstTableList& records = fRule.SubstTables();
    for (int32_t i = 0; i < records.Count() && !add; ++i)
      if (const auto* single = dynamic_cast<const TGSUBSingleLookup*>(records.Items(i).Table()))
        for (int32_t s = 0; s < single->SubTables().Count() && !add; ++s)
          add = static_cast<const TGSUBSingleLookupSub*>(single->SubTables().Items(s))->IncludesGlyph(aGlyph);
  }
  if (add) aGroup.AddChild<TOTLFExplorerContextRule>(&fRule);
}

// Works in three steps: see whether a called table includes the glyph at aRunIndex, walk the
// context in both directions, then run the records. The result tells that the rule matched, not
// that a glyph changed: it is true even if no record applied or the nesting was too deep to try.
bool TGSUBRevChainingContextLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex,
                                               int32_t aAlternateIndex) {
  const TContextRuleTraceScope traced(aSegment.DebugData(), nullptr, true);
  const TAbstractFeatureSetLookup& lookup = *Parent();
  const uint16_t flags = lookup.Flags();
  const TGlyphClass* filter = lookup.FilterClass();
  const int32_t backTrackCount = fRule.BackTrack().Count();
  const int32_t lookAheadCount = fRule.LookAhead().Count();
  TContextSubstTableList& records = fRule.SubstTables();
  // Cheap exits before any walk. At index 3 of 5 glyphs a rule with two lookahead classes needs 3
  // + 1 + 2 = 6 glyphs and fails. Passing is no proof of enough context, because the walks may
  // skip glyphs; they decide for themselves.
  if (aSegment.AtBreakPoint() || aSegment.IgnoreGlyph(aRunIndex, flags, filter) || aRunIndex - backTrackCount < 0 ||
      aRunIndex + 1 + lookAheadCount > aSegment.Count() ||
      (aSegment.OperateRangeActive() && aSegment.OperateRangeLength() < 1) || records.Count() == 0)
    return false;
  const auto glyphAt = [&aSegment](int32_t aPosition) { return aSegment.GlyphAt(aPosition); };
  const auto holds = [](const TGlyphClass* aClass, const TGlyphContainer* aGlyph) {
    return aClass != nullptr && aClass->Glyphs().Contains(aGlyph);
  };

  bool matched = false;
  // Does not stop at the first match, so each record that calls something other than a single
  // substitution is reported.
  for (int32_t r = 0; r < records.Count(); ++r) {
    TAbstractFeatureSetLookup* called = records.Items(r).Table();
    if (called == nullptr) continue;
    if (dynamic_cast<const TGSUBSingleLookup*>(called) == nullptr) {
      aSegment.DebugData().StoreError(
          Format("Invalid substitution table %s as only single substitution tables are supported here",
                 {called->Name()}));
      continue;
    }
    for (int32_t t = 0; t < called->SubTables().Count(); ++t) {
      const auto* single = dynamic_cast<const TGSUBSingleLookupSub*>(called->SubTables().Items(t));
      if (single != nullptr && single->IncludesGlyph(glyphAt(aRunIndex))) matched = true;
    }
  }
  // The walks go on after a class misses: only running out of glyphs ends
  // them early.
  std::vector<int32_t> backTrack;
  // Each step starts from the position the last one found, so backtrack class 0 is tested against
  // the nearest glyph before aRunIndex, class 1 against the next one further back.
  int32_t p = aRunIndex;
  for (int32_t k = 0; k < backTrackCount; ++k) {
    p = aSegment.GetPrevCompGlyph(p, flags, filter);
    if (p < 0) return false;
    if (!holds(fRule.BackTrack().Items(k), glyphAt(p))) matched = false;
    backTrack.push_back(p);
  }
  std::vector<int32_t> lookAhead;
  // Back to the substituted glyph, as the backtrack walk has left p to its left.
  p = aRunIndex;
  for (int32_t k = 0; k < lookAheadCount; ++k) {
    p = aSegment.GetNextCompGlyph(p, flags, filter);
    if (p < 0) return false;
    if (!holds(fRule.LookAhead().Items(k), glyphAt(p))) matched = false;
    lookAhead.push_back(p);
  }
  if (!matched) return false;

  aSegment.ResetSequence();
  aSegment.InSequence(aRunIndex);
  const TContextDepthScope depth(aSegment);
  // At the depth limit the records are not run, which stops nested lookups from going on without
  // end.
  if (depth.Depth() < kMaxContextDepth) {
    // The text is built only while recording, to spare ordinary shaping the cost.
    if (aSegment.DebugData().Recording())
      aSegment.DebugData().StoreRuleMatch(ContextMatchText(aSegment, aRunIndex, backTrack, {aRunIndex}, lookAhead));
    for (int32_t r = 0; r < records.Count(); ++r) {
      TContextSubstTable& record = records.Items(r);
      // The input is a single glyph, so position 0 is the only one a record can act on.
      record.SetSequence(0);
      // The first record that applies ends the loop; otherwise a later record could substitute the
      // result again.
      if (record.ApplyToRun(aSegment, aRunIndex, 1, aAlternateIndex)) break;
    }
  }
  return true;
}

// ---- stored forms ----------------------------------------------------------

void TGSUBRevChainingContextLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  NeedStreamBytes(aStream, 4);
  // The number tells whether a rule follows. With any value other than 1 nothing more is read here
  // and fRule stays as it is.
  if (ReadInt32(aStream) == 1) fRule.LoadFromProjectStreamLL13(aStream, aVersion);
}

void TGSUBRevChainingContextLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetLookupSub::SaveToProjectStreamLL14(aStream);
  WriteInt32(aStream, 1);
  fRule.SaveToProjectStreamLL14(aStream);
}

void TGSUBRevChainingContextLookupSub::LoadFromUndoStream(TStream& aStream) {
  // Undo data is read as the project form, with its own version number in place of a project's.
  LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
}

void TGSUBRevChainingContextLookup::SaveToUndoStream(TStream& aStream) {
  SaveContextLookupUndo(aStream, *this, [this](int32_t i) { return RevSub(*this, i).Flags(); }, true);
}

void TGSUBRevChainingContextLookup::LoadFromUndoStream(TStream& aStream) { LoadContextLookupUndo(aStream, *this); }

}  // namespace quillane

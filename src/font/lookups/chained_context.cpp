/*
 * Reads chained context rules stored by glyphs, by classes or by coverages, and writes rules back
 * in the format that suits them. Whatever the format, a rule holds three sequences of glyph
 * classes (backtrack, input, lookahead) and its lookup records, and the stream keeps them in that
 * order. On saving, SaveChainedContextSubTable picks the format from the number of rules and the
 * kind of classes they use. SplitLargeSubTable changes the rules this choice looks at, so it
 * belongs before the save.
 */
#include "font/lookups/chained_context.h"

#include "font/container/font_container.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"

namespace quillane {

// --- reading ------------------------------------------------------------------

bool TAbstractChainedContextLookupSub::ReadGlyphSequence(TStream& aStream, TGlyphClassReferenceList& aList,
                                                         bool aStartWithSecondGlyph, int32_t aFirstGlyph) {
  // With aStartWithSecondGlyph the count includes a first glyph that the stream leaves out: count
  // 3 with aFirstGlyph 20 and the stored ids 21 and 22 gives 20, 21, 22. A count of 0 has to
  // return early, since count - 1 would be negative.
  const uint16_t count = ReadUInt16BE(aStream);
  if (aStartWithSecondGlyph && count == 0) return true;
  const std::vector<uint16_t> ids = ReadValues(aStream, aStartWithSecondGlyph ? count - 1 : count);
  bool result = true;
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  if (aStartWithSecondGlyph) aList.Add(classes.ForceByGlyphId(aFirstGlyph));
  for (const uint16_t id : ids) {
    int32_t glyph = id;
    // A bad id is replaced by glyph 0 so that the sequence keeps its length; the false result
    // tells the caller about it.
    if (!ValidGlyphId(glyph)) {
      result = false;
      glyph = 0;
    }
    aList.Add(classes.ForceByGlyphId(glyph));
  }
  return result;
}

// Only the input sequence lacks its first glyph in the data, because the coverage of the subtable
// already names it; backtrack and lookahead are stored in full.
bool TAbstractChainedContextLookupSub::ReadSequenceRule(TStream& aStream, TContextRule& aRule, int32_t aFirstGlyph) {
  bool result = ReadGlyphSequence(aStream, aRule.BackTrack(), false, 0);
  if (result) result = ReadGlyphSequence(aStream, aRule.Input(), true, aFirstGlyph);
  if (result) result = ReadGlyphSequence(aStream, aRule.LookAhead(), false, 0);
  ReadSubstLookupRecordsCounted(aStream, aRule);
  return result;
}

void TAbstractChainedContextLookupSub::ReadClassSequence(TStream& aStream, const TGlyphClassReferenceList& aClasses,
                                                         TGlyphClassReferenceList& aList, int32_t aFirstClass) {
  const uint16_t count = ReadUInt16BE(aStream);
  TLayoutReadingLimit::Take(count);
  for (int32_t i = 0; i < count; ++i) {
    // When aFirstClass is given, the first position takes it without reading from the stream:
    // count 3 with aFirstClass 2 reads just two values. With -1 every value is read.
    const int32_t value = i == 0 && aFirstClass != -1 ? aFirstClass : ReadUInt16BE(aStream);
    if (!aClasses.ValidIndex(value)) return;
    aList.Add(aClasses.Items(value));
  }
}

// Each sequence is resolved against its own class list, as the same class number can mean
// different glyphs in backtrack, input and lookahead. The input's first class is not stored: it is
// the index of the rule set the rule belongs to.
void TAbstractChainedContextLookupSub::ReadClassSequenceRule(TStream& aStream, TChainedContextFormat2Helper& aHelper,
                                                             int32_t aClassIndex, TContextRule& aRule) {
  ReadClassSequence(aStream, aHelper.BackTrack(), aRule.BackTrack(), -1);
  ReadClassSequence(aStream, aHelper.Input(), aRule.Input(), aClassIndex);
  ReadClassSequence(aStream, aHelper.Lookahead(), aRule.LookAhead(), -1);
  ReadSubstLookupRecordsCounted(aStream, aRule);
}

void TAbstractChainedContextLookupSub::ReadContextFormat2(TStream& aStream, int64_t aStart) {
  ReadUInt16BE(aStream);  // the coverage repeats what the rule sets say
  uint16_t classDefOffsets[3];
  for (uint16_t& offset : classDefOffsets) offset = ReadUInt16BE(aStream);
  const uint16_t setCount = ReadUInt16BE(aStream);
  // All offsets are read before the first seek, because the class definitions and rule sets lie
  // elsewhere and loading them moves the stream.
  const std::vector<uint16_t> offsets = ReadValues(aStream, setCount);
  TChainedContextFormat2Helper helper;
  TGlyphClassReferenceList* lists[3] = {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()};
  // Offsets count from the start of the subtable. A zero offset means there is no class definition
  // and is passed on as -1, so that the subtable's own header is not read as one.
  for (int32_t k = 0; k < 3; ++k)
    ReadClassDefClassesAt(aStream, classDefOffsets[k] != 0 ? aStart + classDefOffsets[k] : -1, *lists[k]);
  // Rule set i belongs to input class i. The smaller of the two counts keeps i valid for both the
  // class list and the offsets: 4 classes with 6 sets read only sets 0 to 3.
  const int32_t count = std::min<int32_t>(helper.Input().Count(), setCount);
  for (int32_t i = 0; i < count; ++i) {
    if (offsets[static_cast<size_t>(i)] == 0) continue;
    aStream.SetPosition(aStart + offsets[static_cast<size_t>(i)]);
    ReadClassSequenceRuleSet(aStream, helper, i);
  }
  // The class lists must be complete and the rules read before the exclusion lists are derived
  // from them.
  ExcludeClassDefClasses(helper.BackTrack(), fBackTrackExcl);
  ExcludeClassDefClasses(helper.Input(), fInputExcl);
  ExcludeClassDefClasses(helper.Lookahead(), fLookAheadExcl);
}

bool TAbstractChainedContextLookupSub::ReadCoverageSequence(TStream& aStream, int64_t aStart,
                                                            TGlyphClassReaderOptimizer& aCache,
                                                            TGlyphClassReferenceList& aList) {
  const uint16_t count = ReadUInt16BE(aStream);
  if (count == 0) return true;
  const std::vector<uint16_t> offsets = ReadValues(aStream, count);
  // The coverages are loaded by seeking, so the position behind the offset array is kept and
  // restored at the end; the count of the next sequence follows there.
  const int64_t after = aStream.Position();
  bool result = true;
  for (const uint16_t offset : offsets) {
    const int64_t position = aStart + offset;
    TGlyphClass* glyphClass = nullptr;
    // The cache is keyed by stream position and shared by the three sequences of a subtable, so a
    // coverage used at several places is loaded once and gives the same class object each time.
    if (const auto found = aCache.find(position); found != aCache.end()) {
      glyphClass = found->second;
    } else {
      TOpenTypeCoverageTable coverage(FeatureSet());
      aStream.SetPosition(position);
      coverage.LoadFromStream(aStream);
      TLayoutReadingLimit::Take(coverage.Count());
      // A glyph the font holds is a class of its own; the ids it does not
      // hold are dropped, of one entry as of many (an id past the glyph
      // count is no glyph 0).
      if (coverage.Count() == 1 && FeatureSet()->FontContainer()->ValidGlyphId(coverage[0])) {
        glyphClass = FeatureSet()->GlyphClasses().ForceByGlyphId(coverage[0]);
      } else if (coverage.Count() > 0) {
        auto created = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
        TLayoutReadingLimit::DropUnknownGlyphIds(created->AddKnownGlyphsByIDs(coverage));
        // The new class is handed over here, so from now on only the pointer returned by the merge
        // may be used.
        glyphClass = MergeContextClass(std::move(created));
      }
      if (glyphClass != nullptr) aCache[position] = glyphClass;
    }
    // A coverage without entries gives no class and makes the result false, yet the loop goes on
    // through the remaining offsets.
    if (glyphClass != nullptr)
      aList.Add(glyphClass);
    else
      result = false;
  }
  aStream.SetPosition(after);
  return result;
}

void TAbstractChainedContextLookupSub::ReadContextFormat3(TStream& aStream, int64_t aStart) {
  TGlyphClassReaderOptimizer cache;
  auto rule = std::make_unique<TContextRule>(FeatureSet());
  bool result = ReadCoverageSequence(aStream, aStart, cache, rule->BackTrack());
  if (result) result = ReadCoverageSequence(aStream, aStart, cache, rule->Input());
  if (result) result = ReadCoverageSequence(aStream, aStart, cache, rule->LookAhead());
  ReadSubstLookupRecordsCounted(aStream, *rule);
  // This format holds a single rule. It is kept only if every coverage gave a class, since
  // dropping one position would make the rule match a shorter text.
  if (result) fRules.Add(std::move(rule));
}

// --- writing ------------------------------------------------------------------

namespace {

// The chained writers work on the base subtable: context subtables read
// from types 5 and 7 are written with them too.
void SaveFormat1(TAbstractContextBaseLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer) {
  // Sorting comes before both the coverage and the class tree are built: a reader finds the rule
  // set through the coverage index, so set i must belong to the glyph at index i.
  aSub.Rules().SortByClass();
  WriteUInt16BE(aStream, 1);
  TOpenTypeCoverageTable coverage(aSub.FeatureSet());
  aSub.BuildInputCoverage(coverage);
  WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
  TClassTree tree;
  aSub.Rules().GetClassTree(tree);
  WriteUInt16BE(aStream, tree.Count());
  for (int32_t i = 0; i < tree.Count(); ++i)
    WriteUInt16BE(aStream,
                  aOptimizer.OptStoreChainedSequenceRuleSet(aStream, aStream.Position(), ofuint16, tree.Items(i).Rules));
}

void SaveFormat2(TAbstractContextBaseLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer) {
  aSub.Rules().SortByClass();
  WriteUInt16BE(aStream, 2);
  TOpenTypeCoverageTable coverage(aSub.FeatureSet());
  aSub.BuildInputCoverage(coverage);
  aOptimizer.OptStoreInstantCoverage(aStream, coverage);
  TClassTree tree;
  aSub.Rules().GetClassTree(tree);
  TChainedContextFormat2Helper helper;
  aSub.BuildFormat2Classes(helper);
  // The order of the three class definitions is fixed by the format and is the one
  // ReadContextFormat2 expects.
  for (const TGlyphClassReferenceList* list : {&helper.BackTrack(), &helper.Input(), &helper.Lookahead()}) {
    TOTClassDef classDef;
    TAbstractContextBaseLookupSub::BuildClassDef(*list, classDef);
    aOptimizer.OptStoreInstantClassDefinition(aStream, classDef);
  }
  // The sets are indexed by input class, so the count reaches up to the last class that has rules.
  // With rules for classes 1 and 3 of 5 the count is 4: classes 0 and 2 get a zero offset, and
  // class 4 is left out.
  int32_t count = 0;
  for (int32_t i = 0; i < helper.Input().Count(); ++i)
    if (tree.GetRuleList(*helper.Input().Items(i)) != nullptr) count = i + 1;
  WriteUInt16BE(aStream, count);
  for (int32_t i = 0; i < count; ++i) {
    const TRuleList* rules = tree.GetRuleList(*helper.Input().Items(i));
    if (rules == nullptr)
      WriteUInt16BE(aStream, 0);
    else
      aOptimizer.OptStoreInstantFormat2ClassSet(aStream, helper, *rules);
  }
}

// Writes rule 0 only, so the caller must choose it for a subtable with exactly one rule. Each
// position of each sequence gets its own coverage.
void SaveFormat3(TAbstractContextBaseLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer) {
  const TContextRule& rule = aSub.Rules().Items(0);
  WriteUInt16BE(aStream, 3);
  for (const TGlyphClassReferenceList* list : {&rule.BackTrack(), &rule.Input(), &rule.LookAhead()}) {
    WriteUInt16BE(aStream, list->Count());
    for (int32_t i = 0; i < list->Count(); ++i) {
      TOpenTypeCoverageTable coverage(aSub.FeatureSet());
      list->Items(i)->BuildCoverageTable(coverage);
      WriteUInt16BE(aStream, aOptimizer.OptStoreCoverage(aStream, aStream.Position(), ofuint16, coverage));
    }
  }
  TAbstractContextBaseLookupSub::WriteSubstLookupRecords(aStream, rule);
}

}  // namespace

void SaveChainedContextSubTable(TAbstractContextBaseLookupSub& aSub, TStream& aStream, TTableOptimizer& aOptimizer) {
  const TContextRuleList& rules = aSub.Rules();
  if (rules.Count() == 0) {
    // Nothing to match: format 3 with an empty input, which never applies.
    WriteUInt16BE(aStream, 3);
    // The four zeros are the counts of backtrack, input, lookahead and lookup records.
    for (int32_t i = 0; i < 4; ++i) WriteUInt16BE(aStream, 0);
    return;
  }
  // Class 0 is tested first because it means the glyphs no class lists, which only class
  // definitions can express; glyph ids and coverages cannot.
  if (rules.UsesClass0()) {
    SaveFormat2(aSub, aStream, aOptimizer);
  } else if (aSub.RulesUseSingleGlyphs()) {
    const TContextRule& first = rules.Items(0);
    // A lone rule with one glyph in each sequence adds up to 3 and goes to format 3; one glyph
    // more makes it format 1.
    if (rules.Count() == 1 && first.BackTrack().Count() + first.Input().Count() + first.LookAhead().Count() <= 3)
      SaveFormat3(aSub, aStream, aOptimizer);
    else
      SaveFormat1(aSub, aStream, aOptimizer);
  } else if (rules.Count() == 1) {
    SaveFormat3(aSub, aStream, aOptimizer);
  } else {
    // Several rules with real classes need format 2, where a glyph has one class per sequence;
    // SplitLargeSubTable separates rules whose classes overlap.
    SaveFormat2(aSub, aStream, aOptimizer);
  }
}

void TAbstractChainedContextLookupSub::SaveToFontStream(TStream& aStream, TTableOptimizer& aOptimizer) {
  SaveChainedContextSubTable(*this, aStream, aOptimizer);
}

// Extracting at the same index moves the rules in their order, as the later ones close up: with 5
// rules and aFrom 2, the old rules 2, 3 and 4 go and 0 and 1 stay.
void TAbstractChainedContextLookupSub::MoveRulesTo(TAbstractContextBaseLookupSub& aSubTable, int32_t aFrom) {
  while (fRules.Count() > aFrom) aSubTable.Rules().Add(fRules.Extract(aFrom));
}

// Collects the classes of each sequence rule by rule and cuts before the rule that brings in an
// overlap. One call makes at most one cut; the moved rules are not examined further here.
void TAbstractChainedContextLookupSub::SplitLargeSubTable() {
  if (fRules.Count() < 2) return;
  TGlyphClassReferenceList collections[3];
  bool overlap = false;
  const auto addAll = [&overlap](const TGlyphClassReferenceList& aFrom, TGlyphClassReferenceList& aTo) {
    // AddUnique keeps a class shared by several rules from being compared with itself and counted
    // as an overlap.
    for (int32_t i = 0; i < aFrom.Count(); ++i) aTo.AddUnique(aFrom.Items(i));
    for (int32_t a = 0; a < aTo.Count() && !overlap; ++a)
      for (int32_t b = a + 1; b < aTo.Count() && !overlap; ++b)
        if (aTo.Items(a)->OverlapsWith(*aTo.Items(b))) overlap = true;
  };
  for (int32_t r = 0; r < fRules.Count(); ++r) {
    const TContextRule& rule = fRules.Items(r);
    addAll(rule.BackTrack(), collections[0]);
    addAll(rule.Input(), collections[1]);
    addAll(rule.LookAhead(), collections[2]);
    // An overlap within rule 0 cannot be cut away there, but the flag stays set, so the cut comes
    // at rule 1 and leaves rule 0 alone, which format 3 can store.
    if (overlap && r > 0) {
      TFeatureSetLookupSubList& subTables = Parent()->SubTables();
      std::unique_ptr<TAbstractFeatureSetLookupSub> created = Parent()->CreateSubTable();
      auto& target = static_cast<TAbstractContextBaseLookupSub&>(*created);
      // The new subtable goes right behind this one, because subtables are tried in order and the
      // first match wins; elsewhere the moved rules could change their priority. The reference
      // stays valid, as the list takes over the object itself.
      subTables.Insert(subTables.IndexOf(this) + 1, std::move(created));
      MoveRulesTo(target, r);
      return;
    }
  }
}

void TAbstractChainedContextLookupSub::PrepareForFontSave() {
  TAbstractContextBaseLookupSub::PrepareForFontSave();
  // The exclusion lists are kept only for rules that use class 0; for others they are emptied.
  if (UsesClass0()) return;
  fBackTrackExcl.Clear();
  fInputExcl.Clear();
  fLookAheadExcl.Clear();
}

}  // namespace quillane

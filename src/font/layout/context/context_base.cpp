/*
 * Holds the behaviour that context lookups and their subtables share: reading rules from a font,
 * matching them while shaping, and editing, comparing and storing them. A subtable owns a rule
 * list and three lists of excluded classes, for the glyphs before, in and after the input.
 * LoadFromFontStream picks a format reader, and the helpers here turn offsets, class definitions
 * and lookup records into rules. While shaping, ApplyAt takes candidate rules from an index that
 * FirstIndex keeps in step with the layout model's edit generation. Deleting marked glyphs needs
 * an order: CalculateDeletionFlags sets the flags, the undo form is saved by them, and
 * DeleteMarkedGlyphs then acts on them.
 */
#include "font/layout/context/context_base.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/explorer.h"
#include "font/lookups/io/reading_limit.h"
#include "font/lookups/stored_forms.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/class_def.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

// --- TAbstractContextBaseLookup ---------------------------------------------

namespace {

// The cast is unchecked: the index must be in range and the lookup's subtables must derive from
// TAbstractContextBaseLookupSub.
TAbstractContextBaseLookupSub& ContextSub(const TAbstractFeatureSetLookup& aLookup, int32_t aIndex) {
  return static_cast<TAbstractContextBaseLookupSub&>(*aLookup.SubTables().Items(aIndex));
}

}  // namespace

void TAbstractContextBaseLookup::DeleteMarkedGlyphs() {
  TAbstractFeatureSetLookup::DeleteMarkedGlyphs();
  // Goes from the last subtable down, so a deletion does not shift the ones still to be visited.
  // The ccfDelete flags tested here are those that CalculateDeletionFlags left on the subtables,
  // so it has to run first.
  for (int32_t i = SubTables().Count() - 1; i >= 0; --i)
    if (ContextSub(*this, i).Flags().Contains(ccfDelete)) SubTables().Delete(i);
}

void TAbstractContextBaseLookup::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
  for (int32_t i = SubTables().Count() - 1; i >= 0; --i) {
    TContextRuleList& rules = ContextSub(*this, i).Rules();
    rules.RemoveLookup(aLookup);
    // Tests the count after the removal, not whether anything was removed, so a subtable that had
    // no rules beforehand goes as well.
    if (rules.Count() == 0) SubTables().Delete(i);
  }
}

void TAbstractContextBaseLookup::Optimize() {
  for (int32_t i = SubTables().Count() - 1; i >= 0; --i) ContextSub(*this, i).DropEmptyLookups();
}

void TAbstractContextBaseLookup::CreatePrettySubTableNames(bool aForce) {
  TAbstractFeatureSetLookup::CreatePrettySubTableNames(aForce);
  for (int32_t i = 0; i < SubTables().Count(); ++i) ContextSub(*this, i).CreatePrettyRuleNames(aForce);
}

// Collects the lookups that the rules' records call, level by level down to a depth limit. The
// limit also ends the recursion when lookups call each other in a circle.
void TAbstractContextBaseLookup::GetUsedLookups(TLookupList& aLookups, int32_t aDepth) {
  // The depth is lowered before the test, so a call with n collects n - 1 levels: with 2 the
  // directly called lookups are taken and their own calls return at 0, and with 1 nothing is
  // taken.
  --aDepth;
  if (aDepth <= 0) return;
  for (int32_t s = 0; s < SubTables().Count(); ++s) {
    const TContextRuleList& rules = ContextSub(*this, s).Rules();
    for (int32_t r = 0; r < rules.Count(); ++r) {
      const TContextSubstTableList& records = rules.Items(r).SubstTables();
      for (int32_t i = 0; i < records.Count(); ++i) {
        TAbstractFeatureSetLookup* called = records.Items(i).Table();
        if (called == nullptr) continue;
        // The called lookup is moved before its own calls are followed. With A calling B and B
        // calling C, B is moved first and C after it, so C is the later one to reach the front.
        aLookups.MoveToFront(called);
        called->GetUsedLookups(aLookups, aDepth);
      }
    }
  }
}

bool TAbstractContextBaseLookup::IsReferencingTables() const {
  for (int32_t i = 0; i < SubTables().Count(); ++i)
    if (ContextSub(*this, i).IsReferencingTables()) return true;
  return false;
}

// --- TAbstractContextBaseLookupSub ------------------------------------------

TAbstractContextBaseLookupSub::TAbstractContextBaseLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetLookupSub(aParent), fRules(aParent->FeatureSet()) {}

// What context matching needs from the rules to pass over those that
// cannot match at a glyph, and what it was made from: per rule its first
// input class, per class of glyphs its glyphs.
struct TContextRuleFirstIndex {
  // ---- made from
  std::vector<const TGlyphClass*> Firsts;
  // Per rule, whether its first class was class0 at build time. It is kept beside the pointer
  // because a class can change its kind while its address stays the same.
  std::vector<bool> Class0;
  // One entry for each distinct first class other than class0, with a copy of its glyphs, so that
  // a change inside a class is noticed though the rules still point to it.
  std::vector<std::pair<const TGlyphClass*, std::vector<const TGlyphContainer*>>> Classes;
  // The lookup pass in which it was last found up to date (0: none), and
  // the layout model's generation then.
  uint64_t CheckedPass = 0;
  uint64_t CheckedEdits = 0;

  // ---- the index
  // Per glyph the rules (ascending) whose first class holds it.
  TGlyphKeyedLists RulesByFirst;
  // The rules whose first class is class0 (the glyphs of no other class),
  // which every glyph may match.
  std::vector<int32_t> AnyGlyph;
  // The glyphs of the other rules' first classes.
  std::vector<const TGlyphContainer*> StartGlyphs;

  // Null stands for a rule without input; Build keeps that null in Firsts so the positions there
  // stay equal to the rule numbers.
  static const TGlyphClass* FirstOf(const TContextRule& aRule) {
    return aRule.Input().Count() > 0 ? aRule.Input().Items(0) : nullptr;
  }
  // Compares the rules as they are now with what the index was made from. Only first classes
  // count: a change to a later input class or to the lookup records leaves the index valid, since
  // it merely picks candidates.
  bool UpToDate(const TContextRuleList& aRules) const {
    if (static_cast<size_t>(aRules.Count()) != Firsts.size()) return false;
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGlyphClass* first = FirstOf(aRules.Items(i));
      if (first != Firsts[static_cast<size_t>(i)]) return false;
      if (first != nullptr && (first->Source() == gcsSystem) != Class0[static_cast<size_t>(i)]) return false;
    }
    // This has to follow the loop above. The stored class pointers are followed only once all
    // first classes are known to be the same pointers the rules hold now, so a class that has left
    // the rules is not touched.
    for (const auto& [glyphClass, copy] : Classes)
      if (!GlyphsStillAre(glyphClass->Glyphs(), copy)) return false;
    return true;
  }
  // Fills an empty index; it appends throughout, so it must not run twice on one object. With rule
  // 0 starting with {A, B}, rule 1 with class0 and rule 2 with {B}, A leads to rule 0, B to rules
  // 0 and 2, and AnyGlyph holds 1. StartGlyphs then has A, B, B: repeats are not removed.
  void Build(const TContextRuleList& aRules) {
    std::unordered_set<const TGlyphClass*> seen;
    for (int32_t i = 0; i < aRules.Count(); ++i) {
      const TGlyphClass* first = FirstOf(aRules.Items(i));
      Firsts.push_back(first);
      const bool class0 = first != nullptr && first->Source() == gcsSystem;
      Class0.push_back(class0);
      // A rule without a first class matches nowhere.
      if (first == nullptr) continue;
      if (class0) {
        AnyGlyph.push_back(i);
        continue;
      }
      const TGlyphContainerList& glyphs = first->Glyphs();
      // Rules sharing a first class share one glyph copy, but the loop below still runs for each
      // of them, because each rule needs its own entries under the glyphs.
      if (seen.insert(first).second) {
        std::vector<const TGlyphContainer*> copy;
        copy.reserve(static_cast<size_t>(glyphs.Count()));
        for (int32_t g = 0; g < glyphs.Count(); ++g) copy.push_back(glyphs.Items(g));
        Classes.emplace_back(first, std::move(copy));
      }
      for (int32_t g = 0; g < glyphs.Count(); ++g) {
        RulesByFirst.Add(glyphs.Items(g), i);
        StartGlyphs.push_back(glyphs.Items(g));
      }
    }
    RulesByFirst.Build();
  }
};

// Returns an index that fits the current rules, trying the cheapest proof first: same lookup pass,
// then same edit generation, then a full comparison, and a rebuild only if that fails.
std::shared_ptr<const TContextRuleFirstIndex> TAbstractContextBaseLookupSub::FirstIndex(
    const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  // Pass 0 is the mark of an index not yet checked in any pass, so it must not count as a match
  // here.
  if (fFirstIndex != nullptr && pass != 0 && fFirstIndex->CheckedPass == pass) return fFirstIndex;
  // Without an edit of the layout model since the last look (the rules,
  // their classes, the classes' glyphs and kinds all count), the index
  // stands.
  TEditGeneration& generation = FeatureSet()->LayoutGeneration();
  const uint64_t edits = generation.Value();
  if (fFirstIndex != nullptr && fFirstIndex->CheckedEdits == edits) {
    assert(fFirstIndex->UpToDate(fRules) && "an edit of the rules was not counted");
    fFirstIndex->CheckedPass = pass;
    return fFirstIndex;
  }
  assert(!generation.UsedByAnotherThread() && "a context index was built while another thread shapes");
  // Counts the full looks at the rules, with or without a rebuild, and not the two quick returns
  // above.
  ++fFirstIndexChecks;
  // An edit elsewhere in the layout model also moves the generation. The comparison then succeeds
  // and the index is merely stamped again below, which spares the rebuild.
  if (fFirstIndex == nullptr || !fFirstIndex->UpToDate(fRules)) {
    // A new object is made instead of refilling the old one: Build only appends, and a caller may
    // still hold the previous index through its shared pointer.
    fFirstIndex = std::make_shared<TContextRuleFirstIndex>();
    fFirstIndex->Build(fRules);
  }
  fFirstIndex->CheckedPass = pass;
  fFirstIndex->CheckedEdits = edits;
  return fFirstIndex;
}

// Tells the caller at which glyphs a rule of this subtable can start. Null means that a rule
// starts with class0, so no list of glyphs can narrow the search and nothing is appended.
// Otherwise the glyphs are added behind those already in aGlyphs, which may be null, and the
// returned pointer keeps the index alive. A subtable without rules gives a non-null result and no
// glyphs.
std::shared_ptr<const void> TAbstractContextBaseLookupSub::StartGlyphs(const TScriptSegment& aSegment,
                                                                      std::vector<const TGlyphContainer*>* aGlyphs) {
  // Without a trace ApplyAt tries only the rules whose first class holds
  // the glyph (or class0); with none it returns false.
  std::shared_ptr<const TContextRuleFirstIndex> index = FirstIndex(aSegment);
  if (!index->AnyGlyph.empty()) return nullptr;
  if (aGlyphs != nullptr) aGlyphs->insert(aGlyphs->end(), index->StartGlyphs.begin(), index->StartGlyphs.end());
  return index;
}

// Tries the rules in list order at one position and stops at the first that applies, so an earlier
// rule takes precedence over a later one. Returns false at a break point or when no rule applies.
bool TAbstractContextBaseLookupSub::ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t aAlternateIndex) {
  if (aSegment.AtBreakPoint()) return false;
  if (!aSegment.DebugData().Recording() && aSegment.ValidIndex(aRunIndex)) {
    // Without a trace, whose nodes show every rule tried, only the rules
    // whose first class can hold the glyph are tried, in their order; the
    // others fail at that class without any other effect.
    // Checked once per pass; the rules do not change within one, so a
    // nested lookup that reaches this subtable again keeps this index.
    const uint64_t pass = aSegment.LookupPass();
    // In the second case the returned shared pointer is gone after this statement. The reference
    // stays good because fFirstIndex owns the same object, so nothing called from the loop below
    // may replace fFirstIndex.
    const TContextRuleFirstIndex& index = fFirstIndex != nullptr && pass != 0 && fFirstIndex->CheckedPass == pass
                                              ? *fFirstIndex
                                              : *FirstIndex(aSegment);
    const auto [byGlyph, byGlyphEnd] = index.RulesByFirst.Find(aSegment.GlyphAt(aRunIndex));
    const int32_t* a = byGlyph;
    size_t b = 0;
    while (a != byGlyphEnd || b < index.AnyGlyph.size()) {
      int32_t i = 0;
      // Merges two ascending lists so that the candidates come in rule order. With 1 and 4 for the
      // glyph and 2 in AnyGlyph the order is 1, 2, 4. A rule is in AnyGlyph or under its glyphs,
      // not in both, so the numbers cannot be equal.
      if (b >= index.AnyGlyph.size() || (a != byGlyphEnd && *a < index.AnyGlyph[b]))
        i = *a++;
      else
        i = index.AnyGlyph[b++];
      if (fRules.Items(i).ApplyToRun(*this, aSegment, aRunIndex, aAlternateIndex)) return true;
    }
    return false;
  }
  // Reached while a trace is recorded, and also for a run index that is not valid, for which no
  // glyph could be looked up in the index.
  for (int32_t i = 0; i < fRules.Count(); ++i) {
    TContextRule& rule = fRules.Items(i);
    const TContextRuleTraceScope traced(aSegment.DebugData(), &rule, false);
    if (rule.ApplyToRun(*this, aSegment, aRunIndex, aAlternateIndex)) return true;
  }
  return false;
}

void TAbstractContextBaseLookupSub::Clear() {
  fBackTrackExcl.Clear();
  fInputExcl.Clear();
  fLookAheadExcl.Clear();
  fRules.Clear();
}

// Takes the rules over from the source instead of copying them, which is why its const is cast
// away: a caller must not count on the source's rules afterwards. The excluded classes are
// appended to those already here, and the source keeps its own lists.
void TAbstractContextBaseLookupSub::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  auto& source = const_cast<TAbstractContextBaseLookupSub&>(static_cast<const TAbstractContextBaseLookupSub&>(aSource));
  fRules.MoveFrom(source.fRules);
  for (int32_t i = 0; i < source.fBackTrackExcl.Count(); ++i) fBackTrackExcl.Add(source.fBackTrackExcl.Items(i));
  for (int32_t i = 0; i < source.fInputExcl.Count(); ++i) fInputExcl.Add(source.fInputExcl.Items(i));
  for (int32_t i = 0; i < source.fLookAheadExcl.Count(); ++i) fLookAheadExcl.Add(source.fLookAheadExcl.Items(i));
}

void TAbstractContextBaseLookupSub::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetLookupSub::AssignLL14(aSource);
  const auto& source = static_cast<const TAbstractContextBaseLookupSub&>(aSource);
  // The class list is that of this object's feature set, not the source's, so the excluded classes
  // are assigned in terms of the set that will use them.
  const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  fBackTrackExcl.AssignLL14(source.fBackTrackExcl, classes);
  fInputExcl.AssignLL14(source.fInputExcl, classes);
  fLookAheadExcl.AssignLL14(source.fLookAheadExcl, classes);
  fRules.AssignLL14(source.fRules);
}

void TAbstractContextBaseLookupSub::LoadFromFontStream(TStream& aStream) {
  // Taken before the format word is read, because the offsets inside the subtable count from its
  // first byte.
  const int64_t start = aStream.Position();
  const uint16_t format = ReadUInt16BE(aStream);
  switch (format) {
    case 1:
      ReadContextFormat1(aStream, start);
      break;
    case 2:
      ReadContextFormat2(aStream, start);
      break;
    case 3:
      ReadContextFormat3(aStream, start);
      break;
    default:
      RaiseError("Unknown (chaining) context format (%d): not supported", {format});
  }
}

void TAbstractContextBaseLookupSub::RemoveClasses(const TGlyphClassSet& aClasses) {
  for (TGlyphClassReferenceList* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl}) list->RemoveClasses(aClasses);
  // A rule naming one of the classes in any of its three lists goes as a whole; with one position
  // dropped it would match different runs of glyphs. The exclusion lists above lose just the
  // class.
  DeleteItemsWhere(fRules, [&aClasses](const TContextRule& aRule) {
    return aRule.BackTrack().ListsAnyOf(aClasses) || aRule.Input().ListsAnyOf(aClasses) ||
           aRule.LookAhead().ListsAnyOf(aClasses);
  });
}

// Tells whether another subtable is an equal double of this one. A subtable does not match itself,
// so a search through a list that includes it finds only others. The parents' lookup kinds must
// agree too.
bool TAbstractContextBaseLookupSub::Matches(const TAbstractFeatureSetLookupSub& aSubTable) const {
  if (&aSubTable == this) return false;
  const auto* other = dynamic_cast<const TAbstractContextBaseLookupSub*>(&aSubTable);
  if (other == nullptr || Parent()->LookupKind() != other->Parent()->LookupKind()) return false;
  return fFlags == other->fFlags && fBackTrackExcl.Matches(other->fBackTrackExcl) &&
         fInputExcl.Matches(other->fInputExcl) && fLookAheadExcl.Matches(other->fLookAheadExcl) &&
         fRules.Matches(other->fRules);
}

// Hashes only parts that Matches compares, so two matching subtables get the same hash. Flags and
// lookup kind are left out, which may cause an equal hash for subtables that differ but cannot
// hide a match. A part added here must be compared in Matches as well.
void TAbstractContextBaseLookupSub::AddMatchHash(TMatchHash& aHash) const {
  fBackTrackExcl.AddMatchHash(aHash);
  fInputExcl.AddMatchHash(aHash);
  fLookAheadExcl.AddMatchHash(aHash);
  fRules.AddMatchHash(aHash);
}

void TAbstractContextBaseLookupSub::CalculateDeletionFlags() {
  // The rules' own flags are worked out first, since the loop below reads them.
  fRules.CalculateDeletionFlags();
  fFlags = {};
  bool all = true;
  for (int32_t i = 0; i < fRules.Count(); ++i) {
    if (fRules.Items(i).Flags().Contains(ccfDelete))
      fFlags.Include(ccfChanged);
    else
      all = false;
  }
  // Of three rules with one to delete the subtable gets ccfChanged alone; with all three it gets
  // ccfChanged and ccfDelete. Without any rules it gets ccfDelete, because nothing has cleared the
  // mark.
  if (all) fFlags.Include(ccfDelete);
  for (const TGlyphClassReferenceList* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
    for (int32_t i = 0; i < list->Count(); ++i)
      if (list->Items(i)->Flags().Contains(kgfMarkedForDeletion)) fFlags.Include(ccfExclusionChanged);
}

void TAbstractContextBaseLookupSub::DeleteMarkedGlyphs() {
  TAbstractFeatureSetLookupSub::DeleteMarkedGlyphs();
  // Acts on flags set earlier and does not work them out again. A subtable left without rules
  // stays in place here; its lookup removes it by the subtable's own ccfDelete flag.
  for (int32_t i = fRules.Count() - 1; i >= 0; --i)
    if (fRules.Items(i).Flags().Contains(ccfDelete)) fRules.Delete(i);
  for (TGlyphClassReferenceList* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
    for (int32_t i = list->Count() - 1; i >= 0; --i)
      if (list->Items(i)->Flags().Contains(kgfMarkedForDeletion)) list->Delete(i);
}

// Takes null entries out of the exclusion lists. CalculateDeletionFlags and ReferenceClasses
// follow those entries without a test, so this belongs before them.
void TAbstractContextBaseLookupSub::RemoveInvalidItems() {
  fRules.RemoveInvalidItems();
  for (TGlyphClassReferenceList* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
    for (int32_t i = list->Count() - 1; i >= 0; --i)
      if (list->Items(i) == nullptr) list->Delete(i);
}

void TAbstractContextBaseLookupSub::ReferenceClasses(bool aIncludeSingle) {
  fRules.ReferenceClasses(aIncludeSingle);
  // Excluded classes are referenced whatever aIncludeSingle says; that choice is passed to the
  // rules alone.
  for (TGlyphClassReferenceList* list : {&fBackTrackExcl, &fInputExcl, &fLookAheadExcl})
    for (int32_t i = 0; i < list->Count(); ++i) list->Items(i)->Reference();
}

void TAbstractContextBaseLookupSub::BuildExplorer(TOTLFExplorerGroup& aGroup, TGlyphContainer* aGlyph,
                                                  TGlyphClass* aGlyphClass) {
  for (int32_t r = 0; r < fRules.Count(); ++r) {
    TContextRule& rule = fRules.Items(r);
    // The glyph and the class are tested independently, and a null argument leaves its test out.
    if (aGlyph != nullptr && (rule.BackTrack().ContainsGlyph(aGlyph) || rule.Input().ContainsGlyph(aGlyph) ||
                              rule.LookAhead().ContainsGlyph(aGlyph)))
      aGroup.AddChild<TOTLFExplorerContextRule>(&rule);
    if (aGlyphClass != nullptr && rule.HoldsClass(aGlyphClass)) aGroup.AddChild<TOTLFExplorerContextRule>(&rule);
  }
}

void TAbstractContextBaseLookupSub::CreatePrettyRuleNames(bool aForce) {
  for (int32_t i = 0; i < fRules.Count(); ++i) {
    TContextRule& rule = fRules.Items(i);
    // Names count from 1, so the rule at index 0 becomes "Rule 1". A name of blanks counts as
    // missing; any other is kept unless aForce is set.
    if (aForce || Trim(rule.Name()).empty()) rule.SetName(Format("Rule %d", {i + 1}));
  }
}

bool TAbstractContextBaseLookupSub::RulesUseSingleGlyphs() const {
  for (int32_t i = 0; i < fRules.Count(); ++i)
    if (!fRules.Items(i).UsesSingleGlyphs()) return false;
  return true;
}

// Gathers the glyphs at which the subtable can begin to act: those of each rule's first input
// class and of the first excluded input class. They are sorted at the end because a coverage table
// lists its glyphs in ascending order.
void TAbstractContextBaseLookupSub::BuildInputCoverage(TOpenTypeCoverageTable& aCoverage) const {
  TUniqueCoverageFill fill(aCoverage);
  const auto addClass = [&fill](const TGlyphClass* aClass) {
    for (int32_t g = 0; g < aClass->Glyphs().Count(); ++g) fill.Add(aClass->Glyphs().Items(g)->GlyphIndex());
  };
  for (int32_t i = 0; i < fRules.Count(); ++i)
    if (fRules.Items(i).Input().Count() > 0) addClass(fRules.Items(i).Input().Items(0));
  if (fInputExcl.Count() > 0) addClass(fInputExcl.Items(0));
  aCoverage.SortByGlyphIndex();
}

// Hands the class over to the feature set's class list. The caller has given up its pointer and
// must go on with the returned one, which stays owned by the list. A name is made only when
// ForceByClass reports true.
TGlyphClass* TAbstractContextBaseLookupSub::MergeContextClass(std::unique_ptr<TGlyphClass> aClass) const {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  TGlyphClass* glyphClass = aClass.release();
  if (classes.ForceByClass(glyphClass)) classes.CreateUniqueContextClassName(*glyphClass);
  return glyphClass;
}

// Fills aList so that the position of a class equals its value in the class definition, with
// class0 at 0. A negative position reads nothing and starts from an empty definition. Parsed
// definitions are looked up by stream and position first, so subtables that share one need not
// parse it again.
void TAbstractContextBaseLookupSub::ReadClassDefClassesAt(TStream& aStream, int64_t aPosition,
                                                          TGlyphClassReferenceList& aList) {
  // Kept apart from the class definitions of pair subtables, whose classes
  // are found another way.
  constexpr int64_t kContextUse = -2;
  TLayoutReadingLimit::TClasses* classes =
      aPosition >= 0 ? TLayoutReadingLimit::KeptClasses(aStream, aPosition, kContextUse, -1) : nullptr;
  // Declared outside the block so that whatever it still owns after KeepClasses lives until the
  // list has been filled.
  std::unique_ptr<TLayoutReadingLimit::TClasses> own;
  if (classes == nullptr) {
    own = std::make_unique<TLayoutReadingLimit::TClasses>();
    if (aPosition >= 0) {
      aStream.SetPosition(aPosition);
      own->ClassDef.LoadFromStream(aStream);
    }
    classes = TLayoutReadingLimit::KeepClasses(aStream, aPosition, kContextUse, -1, own);
  }
  aList.Add(FeatureSet()->GlyphClasses().Class0());
  for (int32_t v = 1; v < classes->ClassDef.ClassCount(); ++v) {
    const TGlyphIdList& ids = classes->ClassDef.GetClass(v);
    // Charged even when the class was found by an earlier read, so reusing a large definition many
    // times still counts towards the limit.
    TLayoutReadingLimit::Take(ids.Count());
    // A reference into the kept entry: the class stored through it is found again by the next read
    // of the same definition.
    TGlyphClass*& found = classes->Found[static_cast<size_t>(v)];
    if (found == nullptr) {
      auto created = std::make_unique<TGlyphClass>(FeatureSet(), gcsFont);
      TLayoutReadingLimit::DropUnknownGlyphIds(created->AddKnownGlyphsByIDs(ids));
      found = MergeContextClass(std::move(created));
    }
    // Added without a test for doubles. Two class values may lead to the same glyph class, and
    // leaving one out would shift the values after it.
    aList.Add(found);
  }
}

void TAbstractContextBaseLookupSub::BuildClassDef(const TGlyphClassReferenceList& aList, TOTClassDef& aClassDef) {
  aClassDef.Clear();
  // Position 0 is class0, which a class definition does not spell out: a glyph missing from it has
  // class 0. A system class further on could not be written that way and raises.
  for (int32_t i = 1; i < aList.Count(); ++i) {
    if (aList.Items(i)->Source() == gcsSystem) throw Exception("What now?");
    aClassDef.AddFromGlyphClass(*aList.Items(i));
  }
}

std::vector<uint16_t> TAbstractContextBaseLookupSub::ReadValues(TStream& aStream, int64_t aCount) {
  // Checked before the vector is made, so a damaged count cannot ask for memory the data does not
  // back. A count of 5 needs 10 bytes and raises with 8 left. The 64-bit count keeps the doubling
  // from overflowing.
  if (aCount * 2 > aStream.Size() - aStream.Position())
    throw EOTLFTableReaderException("Layout subtable ends before its data");
  TLayoutReadingLimit::Take(aCount);
  std::vector<uint16_t> words(static_cast<size_t>(aCount));
  for (uint16_t& word : words) word = ReadUInt16BE(aStream);
  return words;
}

void TAbstractContextBaseLookupSub::ReadSubstLookupRecords(TStream& aStream, TContextRule& aRule, int32_t aCount) {
  const std::vector<uint16_t> values = ReadValues(aStream, 2 * static_cast<int64_t>(aCount));
  // Each record is an entry of the rule's list, and a path to the lookup it
  // names: the import's work as every other reference is (rules that share
  // their records, or one rule reached by many offsets, read them again).
  TWorkMeter::Charge(wkIndexEntry, static_cast<int64_t>(values.size() / 2), TWorkStep::ContextLookupRecords);
  // The stream has the sequence position before the lookup index, while Add takes the lookup
  // first: the values 0, 7, 2, 9 become lookup 7 at position 0 and lookup 9 at position 2.
  for (size_t i = 0; i + 1 < values.size(); i += 2) aRule.SubstTables().Add(values[i + 1], values[i]);
}

void TAbstractContextBaseLookupSub::ReadSubstLookupRecordsCounted(TStream& aStream, TContextRule& aRule) {
  ReadSubstLookupRecords(aStream, aRule, ReadUInt16BE(aStream));
}

void TAbstractContextBaseLookupSub::WriteSubstLookupRecords(TStream& aStream, const TContextRule& aRule) {
  // A record whose lookup is missing (one that could not be read) calls
  // nothing: it is left out rather than written with a made-up index.
  const TContextSubstTableList& records = aRule.SubstTables();
  // The count stands before the records, so they are gone through twice. Both loops must skip the
  // same ones: three records of which one has no lookup give a count of 2.
  int32_t count = 0;
  for (int32_t i = 0; i < records.Count(); ++i)
    if (records.Items(i).Table() != nullptr) ++count;
  WriteUInt16BE(aStream, count);
  for (int32_t i = 0; i < records.Count(); ++i) {
    if (records.Items(i).Table() == nullptr) continue;
    WriteUInt16BE(aStream, records.Items(i).Sequence());
    WriteUInt16BE(aStream, records.Items(i).Table()->Id234());
  }
}

bool TAbstractContextBaseLookupSub::ValidGlyphId(int32_t aGlyphId) const {
  const TFontContainer* font = FeatureSet()->FontContainer();
  return font != nullptr && font->ValidGlyphId(aGlyphId);
}

void TAbstractContextBaseLookupSub::ReadContextFormat1(TStream& aStream, int64_t aStart) {
  const uint16_t coverageOffset = ReadUInt16BE(aStream);
  const uint16_t ruleSetCount = ReadUInt16BE(aStream);
  const std::vector<uint16_t> offsets = ReadValues(aStream, ruleSetCount);
  TOpenTypeCoverageTable coverage(FeatureSet());
  aStream.SetPosition(aStart + coverageOffset);
  coverage.LoadFromStream(aStream);
  TLayoutReadingLimit::Take(coverage.Count());
  // The k-th covered glyph belongs to the k-th rule set, and whichever list is shorter ends the
  // pairing. With glyphs 5, 9, 12 and offsets 20, 0, glyph 5 is read at 20 from the start, glyph 9
  // has no rule set, and glyph 12 is not reached.
  const int32_t count = std::min<int32_t>(coverage.Count(), ruleSetCount);
  for (int32_t k = 0; k < count; ++k) {
    if (offsets[static_cast<size_t>(k)] == 0) continue;
    aStream.SetPosition(aStart + offsets[static_cast<size_t>(k)]);
    ReadSequenceRuleSet(aStream, coverage[k]);
  }
}

void TAbstractContextBaseLookupSub::ReadSequenceRuleSet(TStream& aStream, int32_t aFirstGlyph) {
  // Rule offsets count from the start of this rule set, not from the subtable.
  const int64_t start = aStream.Position();
  const uint16_t ruleCount = ReadUInt16BE(aStream);
  const std::vector<uint16_t> offsets = ReadValues(aStream, ruleCount);
  for (const uint16_t offset : offsets) {
    aStream.SetPosition(start + offset);
    auto rule = std::make_unique<TContextRule>(FeatureSet());
    // The rule joins the list only if its reader returns true; otherwise it is freed at the end of
    // the step.
    if (ReadSequenceRule(aStream, *rule, aFirstGlyph)) fRules.Add(std::move(rule));
  }
}

void TAbstractContextBaseLookupSub::ReadClassSequenceRuleSet(TStream& aStream, TChainedContextFormat2Helper& aHelper,
                                                             int32_t aClassIndex) {
  const int64_t start = aStream.Position();
  const uint16_t ruleCount = ReadUInt16BE(aStream);
  const std::vector<uint16_t> offsets = ReadValues(aStream, ruleCount);
  for (const uint16_t offset : offsets) {
    aStream.SetPosition(start + offset);
    // Unlike in ReadSequenceRuleSet, the rule is in the list before it is read and is filled in
    // place, with no result that decides whether it stays.
    ReadClassSequenceRule(aStream, aHelper, aClassIndex, fRules.AddRule());
  }
}

void TAbstractContextBaseLookupSub::ExcludeClassDefClasses(const TGlyphClassReferenceList& aClasses,
                                                           TGlyphClassReferenceList& aExcluded) {
  // Skips class0 at position 0 and takes a class that several class values share once.
  for (int32_t i = 1; i < aClasses.Count(); ++i) aExcluded.AddUnique(aClasses.Items(i));
}

// Builds the three class lists for writing format 2, where a class's position becomes its value.
// First input classes go right after class0, so the rule sets, which the format looks up by the
// class of the first glyph, lie together at the low values. Rules A B and C D give the input list
// class0, A, C, B, D.
void TAbstractContextBaseLookupSub::BuildFormat2Classes(TChainedContextFormat2Helper& aHelper) const {
  TGlyphClass* class0 = FeatureSet()->GlyphClasses().Class0();
  for (TGlyphClassReferenceList* list : {&aHelper.BackTrack(), &aHelper.Input(), &aHelper.Lookahead()})
    list->Add(class0);
  for (int32_t r = 0; r < fRules.Count(); ++r)
    if (fRules.Items(r).Input().Count() > 0) aHelper.Input().AddUnique(fRules.Items(r).Input().Items(0));
  const auto addAll = [](const TGlyphClassReferenceList& aFrom, TGlyphClassReferenceList& aTo) {
    for (int32_t i = 0; i < aFrom.Count(); ++i) aTo.AddUnique(aFrom.Items(i));
  };
  for (int32_t r = 0; r < fRules.Count(); ++r) {
    const TContextRule& rule = fRules.Items(r);
    addAll(rule.BackTrack(), aHelper.BackTrack());
    addAll(rule.Input(), aHelper.Input());
    addAll(rule.LookAhead(), aHelper.Lookahead());
  }
  // Excluded classes need values of their own as well: left out of the lists, their glyphs would
  // count as class 0.
  addAll(fBackTrackExcl, aHelper.BackTrack());
  addAll(fInputExcl, aHelper.Input());
  addAll(fLookAheadExcl, aHelper.Lookahead());
}

// ---- stored forms ----------------------------------------------------------

void TAbstractContextBaseLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetLookupSub::LoadFromProjectStreamLL13(aStream, aVersion);
  // Up to version 7 a subtable is stored as a single rule body without a name, a rule count or
  // exclusion lists, so the name is supplied here and the reading ends early.
  if (aVersion <= 7) {
    auto rule = std::make_unique<TContextRule>(FeatureSet());
    rule->SetName("Rule 1");
    rule->LoadBodyFromProjectStream(aStream, aVersion);
    fRules.Add(std::move(rule));
    return;
  }
  fRules.LoadFromProjectStream(aStream, aVersion);
  fBackTrackExcl.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fInputExcl.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fLookAheadExcl.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
}

// The order of rules, then backtrack, input and lookahead exclusions, is the one
// LoadFromProjectStreamLL13 reads for versions above 7; the two must change together.
void TAbstractContextBaseLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetLookupSub::SaveToProjectStreamLL14(aStream);
  fRules.SaveToProjectStream(aStream);
  fBackTrackExcl.SaveToProjectStream(aStream);
  fInputExcl.SaveToProjectStream(aStream);
  fLookAheadExcl.SaveToProjectStream(aStream);
}

void TAbstractContextBaseLookupSub::LoadFromUndoStream(TStream& aStream) {
  // An undo entry is read in the project form. The version is passed in as a constant, so it has
  // to name the layout that the undo writer produces.
  LoadFromProjectStreamLL13(aStream, kUndoStreamVersion);
}

// ---- stored forms of the context lookups ------------------------------------

void SaveContextLookupUndo(TStream& aStream, TAbstractFeatureSetLookup& aLookup,
                           const std::function<TContextFlags(int32_t aIndex)>& aFlags, bool aDeletedOnly) {
  // Fills the first of the two class places that LoadContextLookupUndo reads; it skips a negative
  // id, so the filter class written next is the one that takes effect.
  WriteInt32(aStream, -1);
  WriteStoredClass(aStream, aLookup.FilterClass());
  TFeatureSetLookupSubList& subTables = aLookup.SubTables();
  SaveUndoEntries(aStream, subTables.Count(), [&](int32_t i) {
    const TContextFlags flags = aFlags(i);
    const bool deleted = flags.Contains(ccfDelete);
    // Returning false before anything is written leaves the subtable out. A subtable with only
    // ccfChanged is saved in the normal case and passed over with aDeletedOnly, which asks for
    // ccfDelete.
    if (aDeletedOnly ? !deleted : flags.Empty()) return false;
    WriteInt32(aStream, i);
    const uint8_t removed = deleted ? 1 : 0;
    aStream.WriteBuffer(&removed, 1);
    subTables.Items(i)->SaveToUndoStream(aStream);
    return true;
  });
}

void LoadContextLookupUndo(TStream& aStream, TAbstractFeatureSetLookup& aLookup) {
  NeedStreamBytes(aStream, 8);
  const TGlyphClassList& classes = aLookup.FeatureSet()->GlyphClasses();
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t id = ReadInt32(aStream);
    if (id >= 0 && id < classes.ItemCount()) {
      // The flags are put back after the filter class is set, so that setting the class cannot
      // leave them changed. An id outside the class list leaves the filter class as it is.
      const TOTLFLookupFlags flags = aLookup.Flags();
      aLookup.SetFilterClass(classes.GetItem(id));
      aLookup.SetFlags(flags);
    }
  }
  aLookup.NormalizeMarks();
  TFeatureSetLookupSubList& subTables = aLookup.SubTables();
  // An entry holds at least its index, its byte and a subtable's name and
  // comment counts.
  const int32_t count = ReadUndoEntryCount(aStream, 13);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index =
        ReadUndoPosition(aStream, subTables.Count(), "Undo/Redo stream error: Chain index out of bounds (%d)");
    NeedStreamBytes(aStream, 1);
    uint8_t removed = 0;
    aStream.ReadBuffer(&removed, 1);
    // A removed subtable is made anew and inserted at its old index. With B and D deleted from A,
    // B, C, D, inserting at 1 gives A, B, C and then at 3 the full list. This needs the entries in
    // ascending order, which also makes the index of a changed subtable right by the time it is
    // reached.
    if (removed == 1) {
      std::unique_ptr<TAbstractFeatureSetLookupSub> sub = aLookup.CreateSubTable();
      sub->LoadFromUndoStream(aStream);
      subTables.Insert(index, std::move(sub));
    } else {
      // An index equal to the count is a place to insert at, but there is no subtable there to
      // load into.
      if (index >= subTables.Count())
        throw Exception(Format("Undo/Redo stream error: Chain index out of bounds (%d)", {index}));
      subTables.Items(index)->LoadFromUndoStream(aStream);
    }
  }
  // Runs once, after the last entry, when the subtables are all back in their places.
  aLookup.ResolveReferences(nullptr);
}

void TAbstractContextBaseLookup::SaveToUndoStream(TStream& aStream) {
  // Uses the flags as they stand, so CalculateDeletionFlags must have run and DeleteMarkedGlyphs
  // must not have. Passing false saves changed subtables as well as deleted ones.
  SaveContextLookupUndo(aStream, *this, [this](int32_t i) { return ContextSub(*this, i).Flags(); }, false);
}

void TAbstractContextBaseLookup::LoadFromUndoStream(TStream& aStream) { LoadContextLookupUndo(aStream, *this); }

}  // namespace quillane

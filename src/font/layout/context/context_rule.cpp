/*
 * Matches context rules against a run of glyphs and applies the nested lookups they call, and also
 * copies, compares, sorts and stores those rules. Records that were read from a stream or copied
 * with AssignLL14 hold just a number for their lookup, so ResolveLookupReferences has to run
 * before rules are applied, compared or hashed. A matching rule marks its input positions on the
 * TScriptSegment, and each record then finds its target through those marks. Nested lookups work
 * on the same segment, so its depth, operating range and marks are shared state that is put back
 * after each nested call.
 */
#include "font/layout/context/context_rule.h"

#include <unordered_map>

#include "font/container/glyph_container.h"
#include "font/layout/context/context_base.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"
#include "font/layout/shaping/script_segment.h"
#include "font/lookups/stored_forms.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

// --- applying helpers ---------------------------------------------------------

TContextDepthScope::TContextDepthScope(TScriptSegment& aSegment) : fSegment(aSegment) {
  // The counter lives in the segment, not in the scope, so a rule reached through a nested lookup
  // on the same segment sees the levels of all the rules still running above it.
  fSegment.SetDepth(fSegment.Depth() + 1);
}

TContextDepthScope::~TContextDepthScope() { fSegment.SetDepth(fSegment.Depth() - 1); }

// Reads the live counter, which equals this scope's level as long as the scopes opened after it
// have already ended.
int32_t TContextDepthScope::Depth() const { return fSegment.Depth(); }

TContextRuleTraceScope::TContextRuleTraceScope(TOTLFDebugData& aTrace, TAbstractFeatureSetObject* aRule,
                                               bool aReverse)
    : fTrace(aTrace) {
  // Both kinds of node are closed by the same StoreEndContextRule, so the destructor need not
  // remember which one was opened.
  if (aReverse) {
    fTrace.StoreBeginContextRuleRev();
  } else {
    fTrace.StoreBeginContextRule(aRule);
  }
}

TContextRuleTraceScope::~TContextRuleTraceScope() { fTrace.StoreEndContextRule(); }

// Each title and each name brings its own leading space. For index 3 with backtrack a and input f,
// i the result is "Match index 3 : BackTrack: a Input: f i". The positions must still be valid in
// aSegment, so the text has to be built before a nested lookup changes the glyphs.
std::string ContextMatchText(const TScriptSegment& aSegment, int32_t aIndex, const std::vector<int32_t>& aBackTrack,
                             const std::vector<int32_t>& aInput, const std::vector<int32_t>& aLookAhead) {
  const auto names = [&aSegment](const char* aTitle, const std::vector<int32_t>& aPositions) {
    std::string text = aTitle;
    for (int32_t p : aPositions) text += " " + aSegment.Items(p).Glyph()->Name();
    return text;
  };
  std::string text;
  if (!aBackTrack.empty()) text += names(" BackTrack:", aBackTrack);
  text += names(" Input:", aInput);
  if (!aLookAhead.empty()) text += names(" LookAhead:", aLookAhead);
  return Format("Match index %d :%s", {aIndex, text});
}

namespace {

// The operating range of a nested lookup for the scope's life, on every
// path.
class TOperateRangeScope {
 public:
  // The old length is read in the initialiser list, before the body overwrites it. Nested scopes
  // end innermost first, so each one hands back the range its caller had set.
  TOperateRangeScope(TScriptSegment& aSegment, int32_t aLength)
      : fSegment(aSegment), fSaved(aSegment.OperateRangeLength()) {
    fSegment.SetOperateRangeLength(aLength);
  }
  ~TOperateRangeScope() { fSegment.SetOperateRangeLength(fSaved); }
  TOperateRangeScope(const TOperateRangeScope&) = delete;
  TOperateRangeScope& operator=(const TOperateRangeScope&) = delete;

 private:
  TScriptSegment& fSegment;
  int32_t fSaved = 0;
};

// The class at aIndex of the list holds the glyph (class0: no other class
// of the list or of the excluded classes does); a missing class holds
// nothing.
bool ClassHolds(const TGlyphClassReferenceList& aList, int32_t aIndex, const TGlyphClassReferenceList& aExcluded,
                const TGlyphContainer* aGlyph) {
  // The nil test comes first, so a rule with a nil class at this position fails to match instead
  // of asking the list about a missing class.
  return aList.Items(aIndex) != nullptr && aList.ClassContainsGlyph(aIndex, aExcluded, aGlyph);
}

}  // namespace

// --- TContextSubstTable -------------------------------------------------------

void TContextSubstTable::ReferenceLookups(TLookupReferenceWalk& aWalk) { aWalk.Called(fTable); }

// The nested lookup may touch the input only from its own position onwards: with 4 input glyphs
// and a record at sequence 1, its range is 4 - 1 = 3. An unresolved record does nothing and
// returns false.
bool TContextSubstTable::ApplyToRun(TScriptSegment& aSegment, int32_t /*aIndex*/, int32_t aOperateRange,
                                    int32_t aAlternateIndex) {
  if (aSegment.AtBreakPoint() || fTable == nullptr) return false;
  TOperateRangeScope range(aSegment, aOperateRange - fSequence);
  // Sequence numbers count marked positions, not run positions. If the input matched at 5 and 7
  // because the glyph at 6 is ignored, sequence 0 gives 5 and sequence 1 gives 7. The position is
  // looked up at the moment of the call because earlier records may have changed the run.
  const int32_t runIndex = aSegment.SequenceIndex(fSequence);
  TOTLFDebugData& trace = aSegment.DebugData();
  if (runIndex < 0) {
    trace.StoreLookupDone();
    trace.StoreError(Format("%s - Sequence index out of bounds %d", {fTable->DisplayName(), fSequence}));
    return false;
  }
  trace.StoreLookup(fTable, fSequence);
  return fTable->ApplyToRun1255(aSegment, runIndex, aAlternateIndex);
}

// Copies the lookup pointer itself, so this form suits copies whose source calls lookups of the
// same feature set; AssignLL14 is the one for crossing over. The cast is unchecked: aSource must
// be a TContextSubstTable.
void TContextSubstTable::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  const auto& source = static_cast<const TContextSubstTable&>(aSource);
  fTable = source.fTable;
  fIndex = source.fIndex;
  fSequence = source.fSequence;
}

void TContextSubstTable::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::AssignLL14(aSource);
  const auto& source = static_cast<const TContextSubstTable&>(aSource);
  fTable = nullptr;
  // The id is later used as a position in the target's lookup list by ResolveLookupReferences, so
  // the source lookups must be numbered by position before copying. A source that is itself
  // unresolved passes on its own index.
  fIndex = source.fTable != nullptr ? source.fTable->Id234() : source.fIndex;
  fSequence = source.fSequence;
}

// --- TContextSubstTableList ---------------------------------------------------

TContextSubstTable& TContextSubstTableList::Add(int32_t aIndex, int32_t aSequence) {
  return TOwningObjectList::Add(std::make_unique<TContextSubstTable>(fFeatureSet, nullptr, aIndex, aSequence));
}

TContextSubstTable& TContextSubstTableList::Add(TAbstractFeatureSetLookup* aTable, int32_t aSequence) {
  return TOwningObjectList::Add(std::make_unique<TContextSubstTable>(fFeatureSet, aTable, 0, aSequence));
}

void TContextSubstTableList::Assign(const TContextSubstTableList& aSource) {
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    // The nullptr argument selects the overload taking a lookup pointer; the values set here are
    // placeholders that the assignment overwrites.
    TContextSubstTable& copy = Add(nullptr, 0);
    copy.Assign(&aSource.Items(i));
  }
}

void TContextSubstTableList::AssignLL14(const TContextSubstTableList& aSource) {
  for (int32_t i = 0; i < aSource.Count(); ++i) Add(nullptr, 0).AssignLL14(aSource.Items(i));
}

// Compares lookups by pointer and leaves Index out, so two unresolved records at the same sequence
// count as equal. Resolve the records first for a meaningful answer. Order matters as well, since
// records are applied in list order.
bool TContextSubstTableList::Matches(const TContextSubstTableList& aList) const {
  if (Count() != aList.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Table() != aList.Items(i).Table() || Items(i).Sequence() != aList.Items(i).Sequence()) return false;
  return true;
}

// Feeds in just what Matches compares, so lists that match also hash alike. A field added to one
// of the two methods must be added to the other.
void TContextSubstTableList::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(Count());
  for (int32_t i = 0; i < Count(); ++i) aHash.Add(Items(i).Table()).Add(Items(i).Sequence());
}

int32_t TContextSubstTableList::MaxSequence() const {
  int32_t result = -1;
  for (int32_t i = 0; i < Count(); ++i) result = std::max(result, Items(i).Sequence());
  return result;
}

void TContextSubstTableList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ReferenceLookups(aWalk);
}

// Returns after one deletion, so earlier records calling the same lookup stay until the method is
// called again.
void TContextSubstTableList::RemoveByTable(const TAbstractFeatureSetLookup* aTable) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Table() == aTable) {
      Delete(i);
      return;
    }
}

void TContextSubstTableList::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
  // The stored index is left as it was. That does no harm while a table is set, because saving,
  // copying and resolving look at the index only when the table is nil.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Table() == aOld) Items(i).SetTable(aNew);
}

void TContextSubstTableList::ResolveLookupReferences(const TLookupList* aLookupList) {
  // Runs backwards because Delete moves the later records down. With 3 lookups, a record with
  // index 2 is resolved while one with index 3 is deleted.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TContextSubstTable& record = Items(i);
    // Records that already have a table are skipped, so a second call leaves them alone.
    if (record.Table() != nullptr) continue;
    const int32_t index = record.Index();
    if (aLookupList != nullptr) {
      if (index >= 0 && index < aLookupList->Count()) {
        if (aLookupList->Items(index) != nullptr) {
          record.SetTable(aLookupList->Items(index));
          continue;
        }
        // The lookup at that index could not be read (the reader warns): the
        // record would call nothing.
      }
    } else {
      const TFeatureSetLookupList& lookups = fFeatureSet->Lookups();
      if (lookups.ValidIndex(index)) {
        record.SetTable(lookups.Items(index));
        continue;
      }
    }
    Delete(i);
  }
}

// --- TContextRule -------------------------------------------------------------

TContextRule::TContextRule(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet), fSubstTables(aFeatureSet) {
  // The subtable's index is made from the input classes; the other lists
  // count alike.
  for (TGlyphClassReferenceList* list : {&fBackTrack, &fInput, &fLookAhead})
    list->CountEditsIn(LayoutGenerationOf(aFeatureSet));
}

void TContextRule::Clear() {
  fBackTrack.Clear();
  fInput.Clear();
  fLookAhead.Clear();
  fSubstTables.Clear();
}

// The lists are appended to, so they must be empty beforehand for an exact copy. The class
// pointers are added as they are, which leaves source and copy referring to the same class
// objects. The flags are not copied here.
void TContextRule::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  const auto& source = static_cast<const TContextRule&>(aSource);
  for (int32_t i = 0; i < source.fBackTrack.Count(); ++i) fBackTrack.Add(source.fBackTrack.Items(i));
  for (int32_t i = 0; i < source.fInput.Count(); ++i) fInput.Add(source.fInput.Items(i));
  for (int32_t i = 0; i < source.fLookAhead.Count(); ++i) fLookAhead.Add(source.fLookAhead.Items(i));
  fSubstTables.Assign(source.fSubstTables);
}

void TContextRule::AssignLL14(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::AssignLL14(aSource);
  const auto& source = static_cast<const TContextRule&>(aSource);
  // These are the classes of the receiving feature set, not of the source, so that the copied
  // lists can refer to classes on this side.
  const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  fBackTrack.AssignLL14(source.fBackTrack, classes);
  fInput.AssignLL14(source.fInput, classes);
  fLookAhead.AssignLL14(source.fLookAhead, classes);
  fSubstTables.AssignLL14(source.fSubstTables);
}

int32_t TContextRule::GetItemCount() const {
  int32_t result = 0;
  for (int32_t i = 0; i < fSubstTables.Count(); ++i) {
    const TAbstractFeatureSetLookup* lookup = fSubstTables.Items(i).Table();
    if (lookup == nullptr) continue;
    // Ends the whole count, not just this record's share. With records calling a lookup of 5
    // items, a chained-context lookup and a lookup of 7 items, the result is 5.
    if (lookup->IsChainedContext()) break;
    const int32_t full = lookup->FullItemCount();
    // A full count of 0 or less falls back to the plain item count.
    result += full > 0 ? full : lookup->ItemCount();
  }
  return result;
}

namespace {

bool ListUsesClass0(const TGlyphClassReferenceList& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i)
    if (aList.Items(i) != nullptr && aList.Items(i)->Source() == gcsSystem) return true;
  return false;
}

// An empty list passes, so a rule without backtrack or lookahead can still qualify on its input
// alone. A nil class fails the test.
bool ListUsesSingleGlyphs(const TGlyphClassReferenceList& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i)
    if (aList.Items(i) == nullptr || aList.Items(i)->Glyphs().Count() != 1) return false;
  return true;
}

bool ListMarkedForDeletion(const TGlyphClassReferenceList& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i)
    if (aList.Items(i) != nullptr && aList.Items(i)->Flags().Contains(kgfMarkedForDeletion)) return true;
  return false;
}

void RemoveNils(TGlyphClassReferenceList& aList) {
  for (int32_t i = aList.Count() - 1; i >= 0; --i)
    if (aList.Items(i) == nullptr) aList.Delete(i);
}

}  // namespace

// Works in two phases: first the whole context is checked without changing a glyph, then the
// records run. Flags and filter class come from the subtable's parent lookup, so the subtable must
// have one. A failed attempt may leave some marks set on the segment, which is why a later match
// starts by resetting them.
bool TContextRule::ApplyToRun(const TAbstractContextBaseLookupSub& aSubTable, TScriptSegment& aSegment,
                              int32_t aIndex, int32_t aAlternateIndex) {
  if (aSegment.AtBreakPoint()) return false;
  const int32_t backTrackCount = fBackTrack.Count();
  const int32_t inputCount = fInput.Count();
  const int32_t lookAheadCount = fLookAhead.Count();
  // A rule of nothing but input does nothing, so it does not match either.
  if (backTrackCount == 0 && lookAheadCount == 0 && fSubstTables.Count() == 0) return false;
  const TAbstractFeatureSetLookup& lookup = *aSubTable.Parent();
  const uint16_t flags = lookup.Flags();
  const TGlyphClass* filter = lookup.FilterClass();
  // A glyph the lookup ignores cannot start a match, even if the first input class holds it.
  if (aSegment.IgnoreGlyph(aIndex, flags, filter)) return false;
  // A cheap bounds test before any walking. With 1 backtrack, 2 input and 1 lookahead glyphs at
  // index 2, the rule needs positions 1 to 4, so the run must have at least 5 glyphs. Ignored
  // glyphs in between can only need more room, which the walks below find out by getting a
  // negative position.
  if (inputCount == 0 || aIndex - backTrackCount < 0 || aIndex + inputCount + lookAheadCount > aSegment.Count())
    return false;
  // Inside another context's record, the input may not be longer than the range that record was
  // given. Backtrack and lookahead are not limited by it.
  if (aSegment.OperateRangeActive() && aSegment.OperateRangeLength() < inputCount) return false;
  const auto glyphAt = [&aSegment](int32_t aPosition) { return aSegment.GlyphAt(aPosition); };
  // The first input glyph is tested before the backtrack walk, since it needs no search and
  // rejects rules early.
  if (!ClassHolds(fInput, 0, aSubTable.InputExcl(), glyphAt(aIndex))) return false;

  // The matched positions are only for the trace: without it, an attempt
  // allocates nothing.
  TOTLFDebugData& trace = aSegment.DebugData();
  const bool recording = trace.Recording();
  std::vector<int32_t> backTrack;
  std::vector<int32_t> input;
  std::vector<int32_t> lookAhead;
  if (recording) input.push_back(aIndex);
  int32_t p = aIndex;
  for (int32_t k = 0; k < backTrackCount; ++k) {
    // Walks away from aIndex towards the start of the run, which fits a list stored nearest glyph
    // first: entry 0 is tested on the closest glyph that is not ignored.
    p = aSegment.GetPrevCompGlyph(p, flags, filter);
    if (p < 0 || !ClassHolds(fBackTrack, k, aSubTable.BackTrackExcl(), glyphAt(p))) return false;
    if (recording) backTrack.push_back(p);
  }
  // Clears marks left by an earlier attempt or by an outer rule. The outer rule gets its own marks
  // back from the snapshot it took before calling the nested lookup.
  aSegment.ResetSequence();
  aSegment.InSequence(aIndex);
  p = aIndex;
  // Starts at 1 because the glyph at aIndex was already tested as entry 0 and marked above.
  for (int32_t k = 1; k < inputCount; ++k) {
    p = aSegment.GetNextCompGlyph(p, flags, filter);
    if (p < 0 || !ClassHolds(fInput, k, aSubTable.InputExcl(), glyphAt(p))) return false;
    aSegment.InSequence(p);
    if (recording) input.push_back(p);
  }
  // Here p still stands on the last input glyph, so lookahead begins right behind it, whatever was
  // skipped within the input. Lookahead glyphs are not marked, so records cannot address them.
  for (int32_t k = 0; k < lookAheadCount; ++k) {
    p = aSegment.GetNextCompGlyph(p, flags, filter);
    if (p < 0 || !ClassHolds(fLookAhead, k, aSubTable.LookAheadExcl(), glyphAt(p))) return false;
    if (recording) lookAhead.push_back(p);
  }

  TContextDepthScope depth(aSegment);
  // The depth includes this rule. On reaching 100 the match is still reported but none of its
  // records run, which ends a chain of lookups that call each other.
  if (depth.Depth() >= kMaxContextDepth) {
    trace.StoreWarning("Context depth overrun. Be aware of infinite recursion.");
    return true;
  }
  if (recording) trace.StoreRuleMatch(ContextMatchText(aSegment, aIndex, backTrack, input, lookAhead));
  for (int32_t r = 0; r < fSubstTables.Count(); ++r) {
    // The positions' in-sequence marks are put back after each nested
    // lookup; positions it made keep theirs.
    const TScriptSegment::TSequenceSnapshot marks = aSegment.SaveSequence();
    fSubstTables.Items(r).ApplyToRun(aSegment, aIndex, inputCount, aAlternateIndex);
    aSegment.RestoreSequence(marks);
  }
  // A rule with backtrack or lookahead but no records also gets here: it changes nothing, yet
  // counts as matched.
  return true;
}

bool TContextRule::UsesClass0() const {
  return ListUsesClass0(fBackTrack) || ListUsesClass0(fInput) || ListUsesClass0(fLookAhead);
}

bool TContextRule::UsesSingleGlyphs() const {
  return ListUsesSingleGlyphs(fBackTrack) && ListUsesSingleGlyphs(fInput) && ListUsesSingleGlyphs(fLookAhead);
}

bool TContextRule::Matches(const TContextRule& aOther) const {
  // Charged once per pair of rules, before the comparison can stop early, so the work count does
  // not depend on where two rules differ.
  TWorkMeter::Charge(wkCompare, 1, TWorkStep::ContextRuleComparisons);
  return fBackTrack.Matches(aOther.fBackTrack) && fInput.Matches(aOther.fInput) &&
         fLookAhead.Matches(aOther.fLookAhead) && fSubstTables.Matches(aOther.fSubstTables);
}

// Uses the same four lists in the same order as Matches, so matching rules must end up with equal
// hashes.
void TContextRule::AddMatchHash(TMatchHash& aHash) const {
  fBackTrack.AddMatchHash(aHash);
  fInput.AddMatchHash(aHash);
  fLookAhead.AddMatchHash(aHash);
  fSubstTables.AddMatchHash(aHash);
}

bool TContextRule::HoldsClass(const TGlyphClass* aClass) const {
  return fBackTrack.Contains(aClass) || fInput.Contains(aClass) || fLookAhead.Contains(aClass);
}

void TContextRule::ReferenceClasses(bool aIncludeSingle) {
  fBackTrack.ReferenceClasses(aIncludeSingle);
  fInput.ReferenceClasses(aIncludeSingle);
  fLookAhead.ReferenceClasses(aIncludeSingle);
}

bool TContextRule::CallsLookup(const TAbstractFeatureSetLookup* aLookup) const {
  for (int32_t i = 0; i < fSubstTables.Count(); ++i)
    if (fSubstTables.Items(i).Table() == aLookup) return true;
  return false;
}

void TContextRule::RemoveInvalidItems() {
  RemoveNils(fBackTrack);
  RemoveNils(fInput);
  RemoveNils(fLookAhead);
}

void TContextRule::CalculateDeletionFlags() {
  // Starts from an empty set, so ccfChanged and ccfExclusionChanged are dropped along with an old
  // ccfDelete.
  fFlags = {};
  if (ListMarkedForDeletion(fBackTrack) || ListMarkedForDeletion(fInput) || ListMarkedForDeletion(fLookAhead))
    fFlags.Include(ccfDelete);
}

// --- TClassTree ---------------------------------------------------------------

TRuleList* TClassTree::GetRuleList(const TGlyphClass& aClass) const {
  // Compares classes by Matches rather than by pointer. The returned list belongs to the tree and
  // must not be used after the tree is gone.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).GlyphClass->Matches(aClass)) return &Items(i).Rules;
  return nullptr;
}

// --- TContextRuleList ---------------------------------------------------------

TContextRule& TContextRuleList::AddRule() { return Add(std::make_unique<TContextRule>(fFeatureSet)); }

void TContextRuleList::AssignLL14(const TContextRuleList& aSource) {
  for (int32_t i = 0; i < aSource.Count(); ++i) AddRule().AssignLL14(aSource.Items(i));
}

void TContextRuleList::MoveFrom(TContextRuleList& aSource) {
  // Without this test a list moved onto itself would never run empty, as each extracted rule would
  // go straight back in at the end.
  if (&aSource == this) return;
  while (aSource.Count() > 0) Add(aSource.Extract(0));
}

TContextRule* TContextRuleList::FindByName(const std::string& aName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Name() == aName) return &Items(i);
  return nullptr;
}

bool TContextRuleList::UsesClass0() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).UsesClass0()) return true;
  return false;
}

bool TContextRuleList::IsEmpty() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i).IsEmpty()) return false;
  return true;
}

bool TContextRuleList::IsReferencingTables() const {
  // Counts records whether or not they are resolved, so this also works straight after reading.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).SubstTables().Count() > 0) return true;
  return false;
}

int32_t TContextRuleList::GetItemCount() const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i) result += Items(i).GetItemCount();
  return result;
}

int32_t TContextRuleList::MaxContext() const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i) result = std::max(result, Items(i).MaxContext());
  return result;
}

bool TContextRuleList::Matches(const TContextRuleList& aOther) const {
  if (&aOther == this || Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!aOther.Items(i).Matches(Items(i))) return false;
  return true;
}

void TContextRuleList::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).AddMatchHash(aHash);
}

void TContextRuleList::CalculateDeletionFlags() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).CalculateDeletionFlags();
}
void TContextRuleList::ReferenceClasses(bool aIncludeSingle) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ReferenceClasses(aIncludeSingle);
}
void TContextRuleList::ReferenceLookups(TLookupReferenceWalk& aWalk) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ReferenceLookups(aWalk);
}
void TContextRuleList::RemoveInvalidItems() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).RemoveInvalidItems();
}
void TContextRuleList::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ReplaceLookup(aOld, aNew);
}
void TContextRuleList::ResolveLookupReferences(const TLookupList* aLookupList) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ResolveLookupReferences(aLookupList);
}

void TContextRuleList::RemoveLookup(const TAbstractFeatureSetLookup* aLookup) {
  // Runs backwards so that deleting a rule does not make the loop skip the one behind it.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).CallsLookup(aLookup)) Delete(i);
}

void TContextRuleList::DropEmptyLookups() {
  for (int32_t i = 0; i < Count(); ++i) {
    TContextSubstTableList& records = Items(i).SubstTables();
    // Rules with two or more records are left alone, even if one calls an empty lookup. The rule
    // itself stays: with backtrack or lookahead it still matches and then does nothing, but with
    // input alone it no longer matches.
    if (records.Count() == 1 && records.Items(0).Table() != nullptr && records.Items(0).Table()->Empty())
      records.Delete(0);
  }
}

void TContextRuleList::NumberRules() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).SetId234(i);
}

// Only neighbours are compared. First classes A, A, B, A give three items with 2, 1 and 1 rules,
// and GetRuleList for A then finds just the first of them, so sort the rules first if a class
// should be gathered. The first input class must not be nil; RemoveInvalidItems takes such entries
// out.
void TContextRuleList::GetClassTree(TClassTree& aTree) const {
  TClassTreeItem* last = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    TContextRule& rule = Items(i);
    if (rule.Input().Count() == 0) continue;
    TGlyphClass* first = rule.Input().Items(0);
    if (last == nullptr || !last->GlyphClass->Matches(*first)) {
      last = &aTree.Add(std::make_unique<TClassTreeItem>());
      last->GlyphClass = first;
    }
    last->Rules.Add(&rule);
  }
}

// First glyphs 40, class0, 12, 40 get ids 0 to 3 and end in the order 1, 2, 0, 3. The ids keep the
// positions from before the sort, so call NumberRules again if they should show the new order. As
// in GetClassTree, a first input class must not be nil.
void TContextRuleList::SortByClass() {
  NumberRules();
  const auto compare = [](const TContextRule& a, const TContextRule& b) -> int32_t {
    if (&a == &b) return 0;
    // Breaks ties by the old position, so rules that compare alike keep their relative order,
    // whatever Sort does with equal items. That order matters because rules of one class may
    // overlap.
    const auto byId = [&] { return a.Id234() - b.Id234(); };
    if (a.Input().Count() == 0) return b.Input().Count() == 0 ? byId() : -1;
    if (b.Input().Count() == 0) return 1;
    const TGlyphClass* ca = a.Input().Items(0);
    const TGlyphClass* cb = b.Input().Items(0);
    const bool zeroA = ca->Source() == gcsSystem;
    const bool zeroB = cb->Source() == gcsSystem;
    if (zeroA) return zeroB ? byId() : -1;
    if (zeroB) return 1;
    int32_t result = !ca->Empty() && !cb->Empty() ? ca->PrimaryGlyphIndex() - cb->PrimaryGlyphIndex()
                                                  : ca->Id() - cb->Id();
    return result != 0 ? result : byId();
  };
  Sort([&compare](const TContextRule& a, const TContextRule& b) { return compare(a, b) < 0; });
}

// ---- stored forms ----------------------------------------------------------

namespace {

// Two Int32 values of 4 bytes each. This has to stay in step with what SaveToProjectStreamLL14
// writes for a record.
constexpr int64_t kMinRecordSize = 8;  // lookup id, sequence index
// Six values of 4 bytes for a rule with empty lists: 6 * 4 = 24. A change to the stored form of a
// rule must be followed here.
constexpr int64_t kMinRuleSize = 24;   // name, comment, three list counts, record count

}  // namespace

void TContextSubstTable::LoadFromProjectStreamLL13(TStream& aStream, int32_t /*aVersion*/) {
  NeedStreamBytes(aStream, kMinRecordSize);
  fTable = nullptr;
  // Saved as the lookup's id but used as a list position when the record is resolved, so lookups
  // have to be numbered by position when a project is saved.
  fIndex = ReadInt32(aStream);
  fSequence = ReadInt32(aStream);
}

void TContextSubstTable::SaveToProjectStreamLL14(TStream& aStream) {
  // Records are resolved before they are stored; one that is not keeps the
  // index it was read with.
  WriteInt32(aStream, fTable != nullptr ? fTable->Id234() : fIndex);
  WriteInt32(aStream, fSequence);
}

void TContextSubstTableList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  const int32_t count = ReadStreamCount(aStream, kMinRecordSize);
  // Cleared only after the count has been read, so an exception while reading the count leaves the
  // old records in place.
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(nullptr, 0).LoadFromProjectStreamLL13(aStream, aVersion);
}

void TContextSubstTableList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

void TContextRule::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  LoadBodyFromProjectStream(aStream, aVersion);
}

void TContextRule::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  SaveBodyToProjectStream(aStream);
}

// Reads in exactly the order SaveBodyToProjectStream writes. The lists hold references into the
// feature set's glyph classes, so those classes must be loaded before any rule.
void TContextRule::LoadBodyFromProjectStream(TStream& aStream, int32_t aVersion) {
  fBackTrack.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fInput.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fLookAhead.LoadFromProjectStream(aStream, FeatureSet()->GlyphClasses());
  fSubstTables.LoadFromProjectStream(aStream, aVersion);
}

void TContextRule::SaveBodyToProjectStream(TStream& aStream) {
  fBackTrack.SaveToProjectStream(aStream);
  fInput.SaveToProjectStream(aStream);
  fLookAhead.SaveToProjectStream(aStream);
  fSubstTables.SaveToProjectStream(aStream);
}

void TContextRuleList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  const int32_t count = ReadStreamCount(aStream, kMinRuleSize);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    // The rule is read before it joins the list, so if reading throws, the half-read rule is freed
    // and the list keeps only complete ones.
    auto rule = std::make_unique<TContextRule>(fFeatureSet);
    rule->LoadFromProjectStreamLL13(aStream, aVersion);
    Add(std::move(rule));
  }
}

void TContextRuleList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToProjectStreamLL14(aStream);
}

}  // namespace quillane

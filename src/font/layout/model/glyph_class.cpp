/*
 * Implements glyph classes (ordered lists of a font's glyphs with a name, a comment and a source),
 * the lists that hold them and the lists that refer to them. Searches by name or by glyph can go
 * through indexes made on first need, which have to be updated or dropped when the list, a name or
 * a glyph changes. Questions such as overlap or uniqueness use reference counts kept in the glyphs
 * themselves, so one question overwrites the counts of the one before. Deletion runs in steps:
 * flags are worked out, the undo form is saved from them, then CleanClasses removes what is
 * marked.
 */
#include "font/layout/model/glyph_class.h"

#include <algorithm>
#include <atomic>

#include "font/container/font_container.h"
#include "font/layout/context/coverage_table.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_set_object.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "font/variation/project_streams.h"
#include "runtime/streams/stream_helpers.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// The innermost TGlyphClassFirstReferences of the thread.
thread_local std::vector<TGlyphClass*>* tGlyphClassFirstReferences = nullptr;

// Range-for over a glyph list.
class TGlyphRange {
 public:
  // Holds the list by reference, so the list must outlive the range.
  explicit TGlyphRange(const TGlyphContainerList& aList) : fList(aList) {}
  struct TIterator {
    const TGlyphContainerList* List;
    int32_t Index;
    TGlyphContainer* operator*() const { return List->Items(Index); }
    TIterator& operator++() {
      ++Index;
      return *this;
    }
    bool operator!=(const TIterator& aOther) const { return Index != aOther.Index; }
  };
  TIterator begin() const { return {&fList, 0}; }
  // A range-for takes the end once, before its first step, so glyphs added during the loop are not
  // visited: AddByClass given its own class turns A B into A B A B and stops. Loops that delete
  // glyphs count down by index instead, because this end would lie behind the shortened list.
  TIterator end() const { return {&fList, fList.Count()}; }

 private:
  const TGlyphContainerList& fList;
};

}  // namespace

// ---- TGlyphClass

TGlyphClass::TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource)
    : fFeatureSet(aFeatureSet), fSubClasses(std::make_unique<TGlyphClassReferenceList>()), fSource(aSource) {
  // From here on edits of the glyph list count in the generation that LayoutGenerationOf gives for
  // the feature set.
  fGlyphs.CountEditsIn(LayoutGenerationOf(aFeatureSet));
}

TGlyphClass::~TGlyphClass() = default;

// A single class shows its glyph's name, "A", and a named one its name behind an at sign, "@caps",
// the form GetClassByFullName takes apart again. The test for an empty single class keeps
// PrimaryGlyph from raising.
std::string TGlyphClass::DisplayName() const {
  if (IsSingleClass()) return Empty() ? std::string() : PrimaryGlyph()->Name();
  return "@" + Name();
}

// The first glyph in list order, not the lowest index. An empty class raises, so callers that may
// meet one test Empty first or use PrimaryGlyphIndex.
TGlyphContainer* TGlyphClass::PrimaryGlyph() const {
  if (Empty()) RaiseError("Internal error: Glyph class \"%s\" is empty?", {Name()});
  return fGlyphs.Items(0);
}

// Gives -1 for an empty class instead of raising; ForgetSingle and RebuildSingles rely on that to
// pass over empty classes.
int32_t TGlyphClass::PrimaryGlyphIndex() const { return Empty() ? -1 : fGlyphs.Items(0)->GlyphIndex(); }

// True just for a single class, and by identity of the glyph object: a named class that happens to
// hold this one glyph does not match.
bool TGlyphClass::Matches(const TGlyphContainer* aGlyph) const {
  return IsSingleClass() && !Empty() && fGlyphs.Items(0) == aGlyph;
}

bool TGlyphClass::Matches(const TGlyphClass& aClass) const {
  TWorkMeter::Charge(wkCompare, 1, TWorkStep::GlyphClassComparisons);
  return fGlyphs.Matches(aClass.fGlyphs);
}

// Marks the glyphs of aClass and then looks for marks on this class's own glyphs. Clearing this
// class's glyphs is enough, since old counts on glyphs found only in aClass are not read.
bool TGlyphClass::OverlapsWith(const TGlyphClass& aClass) const {
  fGlyphs.ClearReferences();
  aClass.fGlyphs.ReferenceGlyphs();
  return fGlyphs.IsReferenced();
}

bool TGlyphClass::Contains(const TGlyphClass& aClass) const {
  // Only this class's glyphs are counted, so a glyph that aClass repeats
  // and this class lacks still reads 0.
  fGlyphs.ClearReferences();
  // Both lists are cleared before counting starts. The counts sit in the glyphs, so clearing
  // aClass afterwards would wipe the counts of the glyphs the two classes share.
  aClass.fGlyphs.ClearReferences();
  fGlyphs.ReferenceGlyphs();
  for (const TGlyphContainer* glyph : TGlyphRange(aClass.fGlyphs))
    if (glyph->ReferenceCount() == 0) return false;
  // An empty aClass also gets here and counts as contained.
  return true;
}

// One pending glyph is enough, where kgfMarkedForDeletion needs all of them. The glyph states are
// read directly, so this does not depend on CalculateClassDeletionFlags having run.
bool TGlyphClass::Deleting() const {
  for (const TGlyphContainer* glyph : TGlyphRange(fGlyphs))
    if (glyph->States().Contains(gsDeletePending)) return true;
  return false;
}

// Whether no glyph is listed twice. The answer is kept in fUniqueState until an edit resets it,
// and aInfo is written only by the call that works the answer out: the name of the first repeated
// glyph, or empty text when there is none.
bool TGlyphClass::GetIsUnique(std::string& aInfo) {
  if (fUniqueState == cusUnknown) {
    aInfo.clear();
    fGlyphs.ClearReferences();
    fGlyphs.ReferenceGlyphs();
    // Set before the loop so that the early return leaves the negative answer recorded.
    fUniqueState = cusNo;
    for (const TGlyphContainer* glyph : TGlyphRange(fGlyphs))
      if (glyph->ReferenceCount() != 1) {
        aInfo = glyph->Name();
        return false;
      }
    fUniqueState = cusYes;
  }
  return fUniqueState == cusYes;
}

// Counts how often each glyph is listed, then walks from the end and deletes while the count is
// above 1, so the first occurrence survives. With A B A the count of A is 2: the last A goes and
// lowers it to 1, and the first A stays. The class keeps its primary glyph this way.
void TGlyphClass::RemoveDupes() {
  fGlyphs.ClearReferences();
  fGlyphs.ReferenceGlyphs();
  for (int32_t i = fGlyphs.Count() - 1; i >= 0; --i) {
    TGlyphContainer* glyph = fGlyphs.Items(i);
    if (glyph->ReferenceCount() != 1) {
      fGlyphs.Delete(i);
      // The count has to follow the deletion, or the remaining copies would be deleted as well.
      glyph->Dereference();
    }
  }
  fUniqueState = cusYes;
}

// Appends with repeats kept, so the uniqueness answer is open again afterwards.
void TGlyphClass::AddByClass(const TGlyphClass& aClass) {
  for (TGlyphContainer* glyph : TGlyphRange(aClass.fGlyphs)) fGlyphs.Add(glyph);
  fUniqueState = cusUnknown;
}

// An id the font does not have becomes glyph 0, so AddGlyphByID and AddGlyphByIDs add exactly one
// entry per id and positions stay aligned with the id list.
TGlyphContainer* TGlyphClass::GlyphById(int32_t aGlyphId) const {
  TFontContainer& font = *fFeatureSet->FontContainer();
  return font.Glyph(font.ValidGlyphId(aGlyphId) ? aGlyphId : 0);
}

void TGlyphClass::AddGlyphByID(int32_t aGlyphId) {
  fGlyphs.Add(GlyphById(aGlyphId));
  fUniqueState = cusUnknown;
}

void TGlyphClass::AddGlyphByIDs(const TGlyphIdList& aGlyphIds) {
  for (int32_t i = 0; i < aGlyphIds.Count(); ++i) fGlyphs.Add(GlyphById(aGlyphIds[i]));
  fUniqueState = cusUnknown;
}

// Unlike AddGlyphByIDs, leaves unknown ids out instead of turning them into glyph 0, and returns
// how many it left out. For ids 5 and 200 in a font without glyph 200 it adds glyph 5 and returns
// 1.
int32_t TGlyphClass::AddKnownGlyphsByIDs(const TGlyphIdList& aGlyphIds) {
  const TFontContainer& font = *fFeatureSet->FontContainer();
  int32_t leftOut = 0;
  for (int32_t i = 0; i < aGlyphIds.Count(); ++i) {
    if (font.ValidGlyphId(aGlyphIds[i]))
      fGlyphs.Add(font.Glyph(aGlyphIds[i]));
    else
      ++leftOut;
  }
  fUniqueState = cusUnknown;
  return leftOut;
}

// AddUnique brings in no second copy, so the recorded uniqueness answer is left standing, unlike
// after a plain Add.
void TGlyphClass::AddUniqueByGlyph(TGlyphContainer* aGlyph) { fGlyphs.AddUnique(aGlyph); }

void TGlyphClass::AddUniqueByClass(const TGlyphClass& aClass) {
  for (TGlyphContainer* glyph : TGlyphRange(aClass.fGlyphs)) fGlyphs.AddUnique(glyph);
}

void TGlyphClass::AddUniqueGlyphByID(int32_t aGlyphId) { fGlyphs.AddUnique(GlyphById(aGlyphId)); }

namespace {

// The class-names generation of feature sets without a font.
std::atomic<uint64_t> gFontlessClassNamesGeneration{0};

// The counter is shared by the feature sets of one font, so a rename in one of them makes
// reference lists of the others remake their name index too. A missing feature set or font falls
// back to the common counter.
std::atomic<uint64_t>& ClassNamesGenerationOf(const TOpenTypeFeatureSet* aFeatureSet) {
  TFontContainer* font = aFeatureSet != nullptr ? aFeatureSet->FontContainer() : nullptr;
  return font != nullptr ? font->ClassNamesGeneration() : gFontlessClassNamesGeneration;
}

}  // namespace

// To be called once the new name and source are in place, because ClassRenamed reads the current
// name from the class and gets only the old one passed. The generation tells lists that do not own
// the class, the direct call tells the one that does.
void TGlyphClass::NamesChanged(const std::string& aOldName, bool aWasNamed) {
  ClassNamesGenerationOf(fFeatureSet).fetch_add(1, std::memory_order_relaxed);
  if (fOwnerList != nullptr) fOwnerList->ClassRenamed(*this, aOldName, aWasNamed);
}

// Copies the name and the glyphs, but neither comment nor source. Glyphs are looked up by index in
// this class's own font, so a source from another font gives this font's glyphs of the same
// numbers.
void TGlyphClass::AssignByValue(const TGlyphClass& aSource) {
  TFontContainer& font = *fFeatureSet->FontContainer();
  // Collected in a list of its own first: if a glyph lookup raises, the name and glyphs of this
  // class are still untouched.
  TGlyphContainerList glyphs;
  for (const TGlyphContainer* glyph : TGlyphRange(aSource.fGlyphs)) glyphs.Add(font.Glyph(glyph->GlyphIndex()));
  const std::string oldName = std::exchange(fName, aSource.Name());
  NamesChanged(oldName, !IsSingleClass());
  fGlyphs.Assign(glyphs);
  fUniqueState = cusUnknown;
}

void TGlyphClass::Assign(const TGlyphClass& aSource) {
  if (&aSource == this) return;
  // Taken before fSource is replaced. The owner's index holds this class under its old name only
  // if it was a named class then, and that can no longer be told once the source has changed.
  const bool wasNamed = !IsSingleClass();
  const std::string oldName = std::exchange(fName, aSource.Name());
  fComment = aSource.fComment;
  fSource = aSource.fSource;
  KindEdited();
  NamesChanged(oldName, wasNamed);
  // Takes over the glyph objects themselves, where AssignByValue looks them up again in this
  // class's font.
  fGlyphs.Assign(aSource.fGlyphs);
}

void TGlyphClass::GetGlyphIdList(TGlyphIdList& aList) const {
  for (const TGlyphContainer* glyph : TGlyphRange(fGlyphs)) aList.Add(static_cast<GlyphID>(glyph->GlyphIndex()));
}

// OpenType coverage tables list glyphs in ascending order, so the class's own order, and with it
// the primary glyph, does not survive a round trip through the table. For glyphs 7, 3, 5 the table
// holds 3, 5, 7.
void TGlyphClass::BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const {
  aCoverage.Clear();
  GetGlyphIdList(aCoverage);
  aCoverage.SortByGlyphIndex();
}

// Replaces the glyphs, while name, comment and source stay. AddGlyphByIDs also resets the
// uniqueness answer.
void TGlyphClass::BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage) {
  fGlyphs.Clear();
  AddGlyphByIDs(aCoverage);
}

void TGlyphClass::GetRecursiveGlyphsList(TGlyphContainerList& aList) const { aList.Assign(fGlyphs); }

// Sets kgfHasGlyphsDeleting with at least one pending glyph, and kgfMarkedForDeletion as well when
// all are pending: 1 of 3 gives the first flag, 3 of 3 gives both. An empty class gets neither.
// Flags are only added here, not cleared.
void TGlyphClass::CalculateClassDeletionFlags() {
  int32_t pending = 0;
  for (const TGlyphContainer* glyph : TGlyphRange(fGlyphs))
    if (glyph->States().Contains(gsDeletePending)) ++pending;
  if (pending > 0) fFlags.Include(kgfHasGlyphsDeleting);
  if (pending > 0 && pending == fGlyphs.Count()) fFlags.Include(kgfMarkedForDeletion);
}

void TGlyphClass::RemoveDeletingGlyphs() {
  // Counts down so that a deletion does not shift glyphs still to be looked at.
  for (int32_t i = fGlyphs.Count() - 1; i >= 0; --i)
    if (fGlyphs.Items(i)->States().Contains(gsDeletePending)) fGlyphs.Delete(i);
}

// Looks at the first aCount glyphs at most and returns how many of them did not have the flag
// before. Glyphs already flagged use up part of aCount: with aCount 3 and one of the three
// flagged, the result is 2.
int32_t TGlyphClass::MarkGlyphFlags(TGlyphContainerFlag aFlag, int32_t aCount) {
  int32_t changed = 0;
  const int32_t count = std::min(aCount, fGlyphs.Count());
  for (int32_t i = 0; i < count; ++i) {
    TGlyphContainer* glyph = fGlyphs.Items(i);
    if (glyph->Flags().Contains(aFlag)) continue;
    glyph->DoFlagChange({aFlag}, {});
    ++changed;
  }
  return changed;
}

int32_t TGlyphClass::MarkGlyphFlagsAll(TGlyphContainerFlag aFlag) { return MarkGlyphFlags(aFlag, fGlyphs.Count()); }

// The type is overwritten by each call, but the component count only rises: a glyph marked with 3
// and later with 2 keeps 3.
void TGlyphClass::SetOTTypeCalc(TGlyphOpenTypeType aOTType, int32_t aLigaCompCount) {
  for (TGlyphContainer* glyph : TGlyphRange(fGlyphs)) {
    glyph->SetOTTypeCalc(aOTType);
    glyph->SetLigaCompCountCalc(std::max(glyph->LigaCompCountCalc(), aLigaCompCount));
  }
}

// ---- TGlyphClassList

TGlyphClassList::TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
    : fFeatureSet(aFeatureSet),
      fOwnsObjects(aOwnsObjects),
      fClass0(std::make_unique<TGlyphClass>(aFeatureSet, gcsSystem)) {
  // The id -1 is the index under which GetItem returns class0, so a stored reference to it is read
  // back without class0 being in fItems.
  fClass0->SetId(-1);
  fClass0->SetName("class0");
}

TGlyphClassList::~TGlyphClassList() {
  fClass0.reset();
  Clear();
}

TFontContainer& TGlyphClassList::Font() const { return *fFeatureSet->FontContainer(); }

// Index -1 is valid here and means class0. SetItem and Delete refuse it, because class0 is no
// entry of the list.
TGlyphClass* TGlyphClassList::GetItem(int32_t aIndex) const {
  if (aIndex == -1) return fClass0.get();
  if (aIndex < 0 || aIndex >= ItemCount()) RaiseListIndexError();
  return fItems[static_cast<size_t>(aIndex)];
}

void TGlyphClassList::SetItem(int32_t aIndex, TGlyphClass* aClass) {
  if (aIndex < 0 || aIndex >= ItemCount()) RaiseListIndexError();
  TGlyphClass*& slot = fItems[static_cast<size_t>(aIndex)];
  if (slot == aClass) return;
  TGlyphClass* old = slot;
  // The indexes are cleaned while the old class is still alive, since ForgetSingle and Forget read
  // its glyph and name. It is deleted as the last step.
  ForgetSingle(old);
  DropSingleGlyphIndex();
  slot = aClass;
  Forget(old);
  TakeOwnership(aClass);
  // Not necessarily behind the others of its name: the index is made again.
  fNameIndexMade = false;
  if (fOwnsObjects) delete old;
}

int32_t TGlyphClassList::IndexOf(const TGlyphClass* aClass) const {
  const auto it = std::find(fItems.begin(), fItems.end(), aClass);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

int32_t TGlyphClassList::Add(TGlyphClass* aClass) {
  // Frees the class if the work charge or push_back throws. Once the class is in fItems the list
  // is responsible for it, so the guard lets go at that point.
  std::unique_ptr<TGlyphClass> guard(fOwnsObjects ? aClass : nullptr);
  // A class the font holds is a model object; the classes of a rule's
  // positions are parts of the rule, made with it.
  if (fOwnsObjects) TWorkMeter::Charge(wkObject, 1, TWorkStep::GlyphClasses);
  fItems.push_back(aClass);
  guard.release();
  TakeOwnership(aClass);
  // Behind every listed class: an earlier single-glyph class of its glyph
  // keeps the index entry.
  if (fSingleGlyphIndexMade && aClass->IsSingleClass() && !aClass->Empty())
    fSingleGlyphIndex.emplace(aClass->Glyphs().Items(0), aClass);
  // Behind every listed class: an earlier class of the same name stays the
  // one found.
  if (fNameIndexMade && !aClass->IsSingleClass()) IndexName(aClass);
  return ItemCount() - 1;
}

// Takes the class out of the list and the indexes, and frees it only if the list owns its classes.
// Ids of the classes behind it no longer match their positions until RebuildIds runs.
void TGlyphClassList::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= ItemCount()) RaiseListIndexError();
  TGlyphClass* item = fItems[static_cast<size_t>(aIndex)];
  fItems.erase(fItems.begin() + aIndex);
  ForgetSingle(item);
  DropSingleGlyphIndex();
  Forget(item);
  if (fOwnsObjects) delete item;
}

// The classes stay listed but must now be freed by someone else. Their back pointers are cleared
// so that a later rename does not call into a list that may be gone.
void TGlyphClassList::DisableOwnership() {
  fOwnsObjects = false;
  for (TGlyphClass* item : fItems)
    if (item->fOwnerList == this) item->fOwnerList = nullptr;
  // From now on renames reach the index through the names generation.
  fNameIndexVersion = NamesGeneration();
}

// Only an owning list becomes fOwnerList, so a class held by many reference lists still reports
// its renames to one place.
void TGlyphClassList::TakeOwnership(TGlyphClass* aClass) {
  if (fOwnsObjects && aClass != nullptr) aClass->fOwnerList = this;
}

// Must run while the class still has the name it was indexed under, and before it is freed.
void TGlyphClassList::Forget(TGlyphClass* aClass) {
  if (aClass == nullptr) return;
  if (aClass->fOwnerList == this) aClass->fOwnerList = nullptr;
  if (fNameIndexMade && !aClass->IsSingleClass()) UnindexName(aClass, aClass->Name());
}

// Keeps each name's classes in list order, which lets GetClassByName take the front entry as the
// first listed. If the first of three classes is renamed to the name of the third, appending would
// put it behind the third, so that name's entry is collected anew from the list.
void TGlyphClassList::IndexName(TGlyphClass* aClass) const {
  const std::string name = aClass->Name();
  std::vector<TGlyphClass*>& named = fNameIndex[name];
  // A class behind the others of its name (the usual case: the first of
  // its name, or the last of the list) goes last; elsewhere the classes of
  // the name are put in list order again.
  if (named.empty() || fItems.back() == aClass) {
    named.push_back(aClass);
    return;
  }
  named.clear();
  for (TGlyphClass* item : fItems)
    if (!item->IsSingleClass() && item->Name() == name) named.push_back(item);
}

void TGlyphClassList::UnindexName(TGlyphClass* aClass, const std::string& aName) const {
  const auto named = fNameIndex.find(aName);
  if (named == fNameIndex.end()) return;
  std::vector<TGlyphClass*>& classes = named->second;
  const auto at = std::find(classes.begin(), classes.end(), aClass);
  if (at != classes.end()) classes.erase(at);
  // An entry without classes must not stay: GetClassByName calls front() on whatever entry it
  // finds.
  if (classes.empty()) fNameIndex.erase(named);
}

// Nothing needs doing before the index exists, as it will be made from the current names. A change
// of kind counts as well: a class that has become single leaves the index and one that has become
// named enters it.
void TGlyphClassList::ClassRenamed(TGlyphClass& aClass, const std::string& aOldName, bool aWasNamed) {
  if (!fNameIndexMade) return;
  if (aWasNamed) UnindexName(&aClass, aOldName);
  if (!aClass.IsSingleClass()) IndexName(&aClass);
}

// Sorts the list into kept and removed classes in one pass, which saves the search and the
// shifting of entries that one Delete per class would cost. Classes in the set that are not listed
// here are ignored, and the order of the kept ones stays.
void TGlyphClassList::DeleteClasses(const TGlyphClassSet& aClasses) {
  std::vector<TGlyphClass*> gone;
  std::vector<TGlyphClass*> kept;
  for (TGlyphClass* item : fItems) (aClasses.count(item) > 0 ? gone : kept).push_back(item);
  if (gone.empty()) return;
  fItems.swap(kept);
  for (TGlyphClass* item : gone) {
    ForgetSingle(item);
    Forget(item);
  }
  DropSingleGlyphIndex();
  // Freed from the last to the first, as Delete from the last would.
  if (fOwnsObjects)
    while (!gone.empty()) {
      delete gone.back();
      gone.pop_back();
    }
}

void TGlyphClassList::ForgetSingle(const TGlyphClass* aClass) {
  // The fast table must never hand out a class that left the list.
  const int32_t index = aClass->PrimaryGlyphIndex();
  if (fSingles && index >= 0 && index < static_cast<int32_t>(fSingles->size()) &&
      (*fSingles)[static_cast<size_t>(index)] == aClass)
    (*fSingles)[static_cast<size_t>(index)] = nullptr;
}

void TGlyphClassList::Clear() {
  if (fSingles) fSingles->fill(nullptr);
  DropSingleGlyphIndex();
  // fNameIndexMade may stay set: an empty index is the right one for an empty list, and Add
  // extends it from there.
  fNameIndex.clear();
  while (!fItems.empty()) {
    TGlyphClass* item = fItems.back();
    fItems.pop_back();
    // A list of references may hold classes already freed by their owner:
    // only an owning list looks at its items.
    if (!fOwnsObjects) continue;
    if (item->fOwnerList == this) item->fOwnerList = nullptr;
    delete item;
  }
}

// The saved reference lists write ids and read them back as positions, so ids have to equal
// positions before a save.
void TGlyphClassList::RebuildIds() {
  for (int32_t i = 0; i < ItemCount(); ++i) fItems[static_cast<size_t>(i)]->SetId(i);
}

uint64_t TGlyphClassList::NamesGeneration() const {
  return ClassNamesGenerationOf(fFeatureSet).load(std::memory_order_relaxed);
}

// Finds the first named class with exactly this name, and class0 by its own name. Single classes
// are not found, so their names block nothing. The index is made on the first call and then kept
// up to date by Add, Forget and ClassRenamed.
TGlyphClass* TGlyphClassList::GetClassByName(const std::string& aName) const {
  if (aName == "class0") return fClass0.get();
  // Naming a new class asks for a name once per class or more: a scan of
  // the list for each, or an index made again after each name given, made
  // reading a font's layout quadratic.
  const uint64_t version = NamesGeneration();
  // An owning list hears of renames directly and keeps its index. A reference list does not, so it
  // compares the generation and remakes the index after any rename in the font.
  if (!fNameIndexMade || (!fOwnsObjects && fNameIndexVersion != version)) {
    fNameIndex.clear();
    for (TGlyphClass* item : fItems)
      if (!item->IsSingleClass()) fNameIndex[item->Name()].push_back(item);
    fNameIndexMade = true;
    fNameIndexVersion = version;
    TWorkMeter::Charge(wkIndexEntry, static_cast<int64_t>(fItems.size()), TWorkStep::GlyphClassNames);
  }
  TWorkMeter::Charge(wkVisit, 1, TWorkStep::GlyphClassNames);
  const auto found = fNameIndex.find(aName);
  // The front entry is the first listed class of that name, as a scan from the start would find.
  return found == fNameIndex.end() ? nullptr : found->second.front();
}

TGlyphClass* TGlyphClassList::GetClassByFullName(const std::string& aName) const {
  if (aName == "@class0") return fClass0.get();
  // "@class0" is the only full name that gives class0.
  if (aName.empty() || aName[0] != '@') return nullptr;
  return GetClassByName(aName.substr(1));
}

// Scans the list, as the name index is case-sensitive. Single classes are passed over and class0
// is not found.
TGlyphClass* TGlyphClassList::GetClassByNameCI(const std::string& aName) const {
  const std::string name = LowerCase(aName);
  size_t i = 0;
  while (i < fItems.size() && (fItems[i]->IsSingleClass() || LowerCase(fItems[i]->Name()) != name)) ++i;
  return i < fItems.size() ? fItems[i] : nullptr;
}

// Finds the first single class of the glyph. Inside a single-glyph index section the index is made
// at the first search and answers the following ones; outside a section the list is scanned.
bool TGlyphClassList::FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const {
  if (fSingleGlyphIndexDepth > 0) {
    if (!fSingleGlyphIndexMade) {
      for (TGlyphClass* item : fItems)
        if (item->IsSingleClass() && !item->Empty()) fSingleGlyphIndex.emplace(item->Glyphs().Items(0), item);
      // The emplace above keeps the entry already there, so of two single classes with one glyph
      // the earlier is found, as in the scan below.
      fSingleGlyphIndexMade = true;
    }
    const auto found = fSingleGlyphIndex.find(aGlyph);
    aClass = found == fSingleGlyphIndex.end() ? nullptr : found->second;
    return aClass != nullptr;
  }
  size_t i = 0;
  while (i < fItems.size() && !fItems[i]->Matches(aGlyph)) ++i;
  // Charges the entries looked at: a hit at position 4 counts 5, a miss the whole list.
  TWorkMeter::Charge(wkVisit, static_cast<int64_t>(i < fItems.size() ? i + 1 : i), TWorkStep::GlyphClasses);
  aClass = i < fItems.size() ? fItems[i] : nullptr;
  return aClass != nullptr;
}

bool TGlyphClassList::FindByGlyphId(int32_t aGlyphId, TGlyphClass*& aClass) const {
  size_t i = 0;
  while (i < fItems.size() &&
         !(fItems[i]->IsSingleClass() && !fItems[i]->Empty() && fItems[i]->PrimaryGlyphIndex() == aGlyphId))
    ++i;
  aClass = i < fItems.size() ? fItems[i] : nullptr;
  return aClass != nullptr;
}

bool TGlyphClassList::FindByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass) const {
  size_t i = 0;
  while (i < fItems.size() &&
         !(fItems[i]->IsSingleClass() && !fItems[i]->Empty() && fItems[i]->PrimaryGlyph()->Name() == aGlyphName))
    ++i;
  aClass = i < fItems.size() ? fItems[i] : nullptr;
  return aClass != nullptr;
}

// The first class of either kind that lists the glyph at any position, where FindByGlyph wants a
// single class.
TGlyphClass* TGlyphClassList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
  size_t i = 0;
  while (i < fItems.size() && !fItems[i]->Glyphs().Contains(aGlyph)) ++i;
  return i < fItems.size() ? fItems[i] : nullptr;
}

bool TGlyphClassList::FindByClass(const TGlyphClass& aSearchClass, TGlyphClass*& aFoundClass) const {
  int64_t visited = 0;
  aFoundClass = nullptr;
  // Each comparison is charged by Matches itself.
  for (TGlyphClass* item : fItems) {
    ++visited;
    // Single classes are left out, so a named class with one glyph is not replaced by that glyph's
    // single class.
    if (item->IsSingleClass()) continue;
    if (item->Matches(aSearchClass)) {
      aFoundClass = item;
      break;
    }
  }
  TWorkMeter::Charge(wkVisit, visited, TWorkStep::GlyphClasses);
  return aFoundClass != nullptr;
}

// Takes ownership of the passed class in either case. If an equal named class is listed, the
// passed one is freed and aClass is pointed at the listed one, with false as the result; otherwise
// it is added and the result is true. Callers must go on with aClass as it is after the call.
bool TGlyphClassList::ForceByClass(TGlyphClass*& aClass) {
  // The list owns the new class from here on: a search refused by the work
  // budget must not leave it to nobody.
  std::unique_ptr<TGlyphClass> created(aClass);
  TGlyphClass* found = nullptr;
  if (FindByClass(*aClass, found)) {
    aClass = found;
    return false;
  }
  Add(std::move(created));
  return true;
}

// Does not look for an existing single class of the glyph; callers search first. The glyph goes in
// before the naming, because CreateUniqueClassName builds the name from it: glyph "A" gives "_A".
TGlyphClass* TGlyphClassList::NewSingle(TGlyphContainer* aGlyph) {
  auto single = std::make_unique<TGlyphClass>(fFeatureSet, gcsSingle);
  single->Glyphs().Add(aGlyph);
  CreateUniqueClassName(*single, "");
  TGlyphClass* result = single.get();
  Add(std::move(single));
  return result;
}

TGlyphClass* TGlyphClassList::ForceByGlyph(TGlyphContainer* aGlyph) {
  TGlyphClass* result = nullptr;
  if (FindByGlyph(aGlyph, result)) return result;
  return NewSingle(aGlyph);
}

TGlyphClass* TGlyphClassList::ForceByGlyphId(int32_t aGlyphId) {
  // The same fallback as GlyphById: an id the font lacks leads to the single class of glyph 0.
  const int32_t glyphId = Font().ValidGlyphId(aGlyphId) ? aGlyphId : 0;
  TGlyphClass* result = nullptr;
  if (IsInFastGlyphId()) {
    // A font never holds more glyphs than the table has entries.
    TGlyphClass*& entry = fSingles->at(static_cast<size_t>(glyphId));
    // The entry is a reference into a fixed array, so it stays valid while NewSingle grows the
    // list. Storing the result here is what makes the next request for this glyph find it.
    if (entry == nullptr) entry = NewSingle(Font().Glyph(glyphId));
    return entry;
  }
  if (FindByGlyphId(glyphId, result)) return result;
  return NewSingle(Font().Glyph(glyphId));
}

// Builds a class from the known ids and hands it to ForceByClass, so the result tells whether a
// new class was listed. aLeftOut receives the number of ids the font does not have.
bool TGlyphClassList::ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass, int32_t* aLeftOut) {
  auto created = std::make_unique<TGlyphClass>(fFeatureSet, gcsFont);
  const int32_t leftOut = created->AddKnownGlyphsByIDs(aGlyphIds);
  if (aLeftOut != nullptr) *aLeftOut = leftOut;
  aClass = created.release();
  return ForceByClass(aClass);
}

// True means a class was found or made, unlike ForceByClass, where true means newly added. An
// unknown glyph name gives null and false. A single class made here bears the plain glyph name
// "A", not the "_A" that NewSingle would give.
bool TGlyphClassList::ForceByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass) {
  if (FindByGlyphName(aGlyphName, aClass)) return true;
  TGlyphContainer* glyph = nullptr;
  if (!Font().GlyphByName(aGlyphName, glyph)) {
    aClass = nullptr;
    return false;
  }
  auto single = std::make_unique<TGlyphClass>(fFeatureSet, gcsSingle);
  single->Glyphs().Add(glyph);
  single->SetName(glyph->Name());
  aClass = single.get();
  Add(std::move(single));
  return true;
}

// A class made here is empty and of source gcsFont. The name "class0" returns class0 itself, as
// GetClassByName does.
TGlyphClass* TGlyphClassList::ForceByName(const std::string& aName) {
  if (TGlyphClass* found = GetClassByName(aName)) return found;
  std::unique_ptr<TGlyphClass> created = AddGlyphClass(gcsFont, aName);
  TGlyphClass* result = created.get();
  Add(std::move(created));
  return result;
}

// Tries the class names first, and a name not found there is then taken as a glyph name, even if
// it starts with an at sign.
bool TGlyphClassList::ForceFullByName(const std::string& aName, TGlyphClass*& aClass) {
  aClass = GetClassByFullName(aName);
  if (aClass != nullptr) return true;
  return ForceByGlyphName(aName, aClass);
}

std::unique_ptr<TGlyphClass> TGlyphClassList::AddGlyphClass(TGlyphClassSource aSource, const std::string& aName) const {
  auto created = std::make_unique<TGlyphClass>(fFeatureSet, aSource);
  created->SetName(aName);
  return created;
}

// Relies on the reference counts being current, because a class nobody has counted since the last
// ClearReferences reads 0 and is removed.
void TGlyphClassList::RemoveUnreferenced(TGlyphClass* aClass) {
  if (aClass->ReferenceCount() != 0) return;
  const int32_t index = IndexOf(aClass);
  if (index >= 0) Delete(index);
}

// Tries a name made from the glyphs first and numbers second. With prefix "CG_" a class of the one
// glyph "A" becomes "CG__A"; if a named class already has that name, it becomes "CG_1", "CG_2" and
// so on. Names of single classes do not count as taken.
void TGlyphClassList::CreateUniqueClassName(TGlyphClass& aClass, const std::string& aPrefix,
                                            int32_t* aCounter) const {
  if (fIsReadOnly) {
    aClass.SetName("RO");
    return;
  }
  // A counter of 0 means nothing has been numbered yet, so numbering starts at 1.
  const int32_t start = aCounter != nullptr && *aCounter != 0 ? *aCounter : 1;
  std::string suffix;
  if (aClass.Glyphs().Count() == 1) {
    suffix = "_" + Trim(aClass.PrimaryGlyph()->Name());
  } else if (aClass.Glyphs().Count() >= 2) {
    // With several glyphs only a first glyph whose code point is a basic Latin letter gives a
    // suffix: a class starting with "a" tries "_a", one starting with a digit goes straight to
    // numbers.
    const int32_t codePoint = aClass.PrimaryGlyph()->FirstCodePoint();
    if ((codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= 'a' && codePoint <= 'z'))
      suffix = std::string("_") + static_cast<char>(codePoint);
  }
  if (!suffix.empty() && GetClassByName(aPrefix + suffix) == nullptr) {
    aClass.SetName(aPrefix + suffix);
    return;
  }
  for (int32_t n = start;; ++n) {
    const std::string name = aPrefix + std::to_string(n);
    if (GetClassByName(name) != nullptr) continue;
    aClass.SetName(name);
    // Stores the number just used, not the next. The following call tries it once more, finds it
    // taken and goes on: after "CG_7" it tests 7, then 8. This spares a search from 1 and still
    // works if the name was not listed after all.
    if (aCounter != nullptr) *aCounter = n;
    return;
  }
}

void TGlyphClassList::CreateUniqueAutoClassName(TGlyphClass& aClass, const std::string& aPrefix,
                                                int32_t* aCounter) const {
  bool figures = aClass.Glyphs().Count() == 10;
  for (int32_t i = 0; figures && i < 9; ++i)
    figures = aClass.Glyphs().Items(i)->CodePoints().Contains(0x30 + i);
  if (figures)
    CreateUniqueClassName(aClass, "FIGS");
  else
    CreateUniqueClassName(aClass, aPrefix, aCounter);
}

TGlyphClass* TGlyphClassList::AddAutoNamed(std::unique_ptr<TGlyphClass> aClass, const std::string& aPrefix,
                                           int32_t& aCounter) {
  // Named before it is listed: unnamed, the class could not have blocked a
  // name anyway. Listed last, it joins the name index behind the others.
  CreateUniqueAutoClassName(*aClass, aPrefix, &aCounter);
  TGlyphClass* added = aClass.get();
  Add(std::move(aClass));
  return added;
}

void TGlyphClassList::CreateUniqueContextClassName(TGlyphClass& aClass) const {
  CreateUniqueClassName(aClass, "CG_");
}

// Each of the four prefixes has a counter of its own, so "M2B_B_1" and "M2M_B_1" can both exist.
// Names made from a glyph leave the counters as they are.
void TGlyphClassList::CreateUniqueM2XClassName(TGlyphClass& aClass, bool aM2B, bool aBase) {
  if (aM2B)
    CreateUniqueClassName(aClass, aBase ? "M2B_B_" : "M2B_M_", aBase ? &fM2BBCounter : &fM2BMCounter);
  else
    CreateUniqueClassName(aClass, aBase ? "M2M_B_" : "M2M_M_", aBase ? &fM2MBCounter : &fM2MMCounter);
}

// The earlier class keeps its name and later named ones get a number. Caps, caps, CAPS become
// Caps, caps_1, CAPS_2: "CAPS_1" is refused because "caps_1" has the same letters. Single classes
// are not renamed.
void TGlyphClassList::ForceUniqueCI() {
  for (int32_t i = 0; i < ItemCount(); ++i) {
    for (int32_t j = i + 1; j < ItemCount(); ++j) {
      TGlyphClass* later = fItems[static_cast<size_t>(j)];
      if (later->IsSingleClass()) continue;
      if (LowerCase(later->Name()) != LowerCase(fItems[static_cast<size_t>(i)]->Name())) continue;
      const std::string oldName = later->Name();
      // The class itself must not block its new name.
      later->SetName({});
      for (int32_t k = 1;; ++k) {
        const std::string name = oldName + "_" + std::to_string(k);
        if (GetClassByNameCI(name) != nullptr) continue;
        later->SetName(name);
        break;
      }
    }
  }
}

// The number of glyph entries over all classes, with repeats, not the number of classes; that is
// ItemCount.
int32_t TGlyphClassList::GetCount() const {
  int32_t result = 0;
  for (const TGlyphClass* item : fItems) result += item->Glyphs().Count();
  return result;
}

int32_t TGlyphClassList::NonAutoCount() const {
  return static_cast<int32_t>(
      std::count_if(fItems.begin(), fItems.end(), [](const TGlyphClass* aItem) { return !aItem->IsSingleClass(); }));
}

void TGlyphClassList::Assign(const TGlyphClassList& aSource) {
  // Without this test Clear would empty the source before it is read.
  if (&aSource == this) return;
  Clear();
  for (const TGlyphClass* source : aSource.fItems) {
    // AssignByValue does not copy the source kind, so it is given to the constructor.
    auto copy = std::make_unique<TGlyphClass>(fFeatureSet, source->Source());
    copy->AssignByValue(*source);
    Add(std::move(copy));
  }
  RebuildIds();
}

// The same class objects are listed in both lists afterwards, so this list must not own its
// classes: two owners would both delete them.
void TGlyphClassList::AssignByRef(const TGlyphClassList& aList) {
  if (&aList == this) return;
  Clear();
  for (TGlyphClass* item : aList.fItems) Add(item);
}

// Appends to what is already listed, unlike AssignByRef, and takes the reference counts as they
// stand, so users must have been counted beforehand.
void TGlyphClassList::AssignReferenced(const TGlyphClassList& aList) {
  if (&aList == this) return;
  for (TGlyphClass* item : aList.fItems)
    if (item->ReferenceCount() > 0) Add(item);
}

// A class whose name is already listed has its source and glyphs replaced, not joined with the
// incoming ones, and keeps its place in the list. Other classes are appended.
void TGlyphClassList::Merge(const TGlyphClassList& aSource) {
  for (const TGlyphClass* source : aSource.fItems) {
    TGlyphClass* target = ForceByName(source->Name());
    target->SetSource(source->Source());
    target->AssignByValue(*source);
  }
  RebuildIds();
}

void TGlyphClassList::ReferenceClasses() {
  for (TGlyphClass* item : fItems) item->Reference();
}

void TGlyphClassList::ClearReferences() {
  for (TGlyphClass* item : fItems) item->ClearReferences();
}

void TGlyphClassList::CalculateClassDeletionFlags() {
  for (TGlyphClass* item : fItems) item->CalculateClassDeletionFlags();
}

// Works in one of two ways. With gcfDeleteMarked it carries out the deletion flags that
// CalculateClassDeletionFlags has set and ignores references. Without it the classes that nobody
// references are removed.
void TGlyphClassList::CleanClasses(TGlyphClassCleanFlags aCleanFlags, const std::function<void()>& aReferenceUsers) {
  if (aCleanFlags.Contains(gcfDeleteMarked)) {
    // Counts down because Delete shifts the entries behind it. A marked class goes as a whole,
    // while one with just some pending glyphs loses only those.
    for (int32_t i = ItemCount() - 1; i >= 0; --i) {
      TGlyphClass* item = fItems[static_cast<size_t>(i)];
      if (item->Flags().Contains(kgfMarkedForDeletion))
        Delete(i);
      else if (item->Flags().Contains(kgfHasGlyphsDeleting))
        item->RemoveDeletingGlyphs();
    }
    return;
  }
  // Counting starts from zero, so aReferenceUsers must call Reference on each class still in use;
  // a class it misses is taken as unused. Without a callback all classes read 0.
  ClearReferences();
  if (aReferenceUsers) aReferenceUsers();
  TGlyphClassSet unused;
  for (const TGlyphClass* item : fItems)
    if (item->ReferenceCount() == 0 && (item->IsSingleClass() || !aCleanFlags.Contains(gcfSingleOnly)))
      unused.insert(item);
  DeleteClasses(unused);
}

// Sections may be nested: the table is filled when none is open, and an inner Begin only raises
// the count.
void TGlyphClassList::BeginFastGlyphId() {
  if (!IsInFastGlyphId()) RebuildSingles();
  ++fSinglesInSync;
}

void TGlyphClassList::EndFastGlyphId() {
  // An End without its Begin leaves the count at 0.
  if (fSinglesInSync > 0) --fSinglesInSync;
}

// The index lives until the outermost section ends; after that FindByGlyph scans the list again.
void TGlyphClassList::EndSingleGlyphIndex() {
  if (fSingleGlyphIndexDepth > 0 && --fSingleGlyphIndexDepth == 0) DropSingleGlyphIndex();
}

void TGlyphClassList::DropSingleGlyphIndex() const {
  // Called on every removal: an index already dropped costs nothing.
  if (!fSingleGlyphIndexMade) return;
  fSingleGlyphIndexMade = false;
  fSingleGlyphIndex.clear();
}

void TGlyphClassList::RebuildSingles() {
  // Made at the first fast search: most lists (every font's, every copy's)
  // never need its half megabyte.
  if (fSingles)
    fSingles->fill(nullptr);
  else
    fSingles = std::make_unique<std::array<TGlyphClass*, 65536>>();
  for (TGlyphClass* item : fItems) {
    const int32_t index = item->PrimaryGlyphIndex();
    // Named classes and empty ones, whose index is -1, get no entry.
    if (item->IsSingleClass() && index >= 0 && index < static_cast<int32_t>(fSingles->size()))
      (*fSingles)[static_cast<size_t>(index)] = item;
  }
}

// ---- TGlyphClassReferenceList

int32_t TGlyphClassReferenceList::AddUnique(TGlyphClass* aClass) {
  // Compares by glyphs, not by identity: if another class object with matching glyphs is listed,
  // its index is returned and aClass is not added.
  const int32_t index = FindEqualClass(*aClass);
  return index >= 0 ? index : Add(aClass);
}

bool TGlyphClassReferenceList::ListsAnyOf(const TGlyphClassSet& aClasses) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (aClasses.count(Items(i)) > 0) return true;
  return false;
}

void TGlyphClassReferenceList::RemoveClasses(const TGlyphClassSet& aClasses) {
  // Leaves the list untouched when none of the classes is in it, so no edit happens in the common
  // case where nothing needs removing.
  if (!ListsAnyOf(aClasses)) return;
  std::vector<TGlyphClass*> kept;
  for (int32_t i = 0; i < Count(); ++i)
    if (aClasses.count(Items(i)) == 0) kept.push_back(Items(i));
  Clear();
  for (TGlyphClass* item : kept) Add(item);
}

int32_t TGlyphClassReferenceList::FindEqualClass(const TGlyphClass& aClass) const {
  // Entries may be null and are passed over here. The first match counts.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i) != nullptr && Items(i)->Matches(aClass)) return i;
  return -1;
}

// Compares position by position, so the same classes in another order do not match. A null entry
// matches nothing, not even another null.
bool TGlyphClassReferenceList::Matches(const TGlyphClassReferenceList& aList) const {
  if (Count() != aList.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i) == nullptr || aList.Items(i) == nullptr) return false;
    if (!Items(i)->Matches(*aList.Items(i))) return false;
  }
  return true;
}

void TGlyphClassReferenceList::AddMatchHash(TMatchHash& aHash) const {
  // The count goes in first, so lists of different length differ in what they hash. Null entries
  // add nothing further.
  aHash.Add(Count());
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i) != nullptr) Items(i)->AddMatchHash(aHash);
}

TGlyphClass* TGlyphClassReferenceList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Glyphs().Contains(aGlyph)) return Items(i);
  return nullptr;
}

// System classes are passed over, which ClassContainsGlyph depends on when it asks whether any
// ordinary class claims the glyph.
bool TGlyphClassReferenceList::ContainsGlyph(const TGlyphContainer* aGlyph) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Source() != gcsSystem && Items(i)->Glyphs().Contains(aGlyph)) return true;
  return false;
}

// A system class stands for the remaining glyphs: it contains what no ordinary class of this list
// or of aIncludes lists. If the others hold A and B, then C belongs to it and A does not. Ordinary
// classes are simply searched.
bool TGlyphClassReferenceList::ClassContainsGlyph(int32_t aIndex, const TGlyphClassReferenceList& aIncludes,
                                                  const TGlyphContainer* aGlyph) const {
  const TGlyphClass* item = Items(aIndex);
  if (item->Source() == gcsSystem) return !ContainsGlyph(aGlyph) && !aIncludes.ContainsGlyph(aGlyph);
  return item->Glyphs().Contains(aGlyph);
}

// Needs at least one class, and raises if the first one has no glyphs.
TGlyphContainer* TGlyphClassReferenceList::FirstGlyph() const { return Items(0)->PrimaryGlyph(); }

int32_t TGlyphClassReferenceList::FirstGlyphIndex() const { return FirstGlyph()->GlyphIndex(); }

// A glyph listed in two classes counts twice.
int32_t TGlyphClassReferenceList::GetTotalGlyphCount() const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i) result += Items(i)->Glyphs().Count();
  return result;
}

TGlyphClassFlags TGlyphClassReferenceList::Flags() const {
  TGlyphClassFlags result;
  bool full = true;
  for (int32_t i = 0; i < Count(); ++i) {
    result = result | Items(i)->Flags();
    if (!result.Contains(kgfMarkedForDeletion)) full = false;
  }
  if (full) result.Include(kgfMarkedForDeletionFull);
  return result;
}

// Appends to aClass without clearing it. With aUniqueOnly a glyph already in aClass, from an
// earlier class or from before the call, is not added again.
void TGlyphClassReferenceList::GetFlatClass(TGlyphClass& aClass, bool aUniqueOnly) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (aUniqueOnly)
      aClass.AddUniqueByClass(*Items(i));
    else
      aClass.AddByClass(*Items(i));
  }
}

// Maps each entry to the class that aClasses gives for it, so this list refers to the classes of
// that list. The self test matters because Clear would empty the source.
void TGlyphClassReferenceList::AssignLL14(const TGlyphClassReferenceList& aSource, const TGlyphClassList& aClasses) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) Add(aClasses.GetClass(*aSource.Items(i)));
}

// Drops references to whole classes that are marked for deletion; the classes themselves and their
// glyphs stay. Needs current class flags.
void TGlyphClassReferenceList::DeleteMarkedGlyphs() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Flags().Contains(kgfMarkedForDeletion)) Delete(i);
}

bool TGlyphClassReferenceList::Deleting() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Deleting()) return true;
  return false;
}

// Display names in list order with one space between them, for example "A @caps".
std::string TGlyphClassReferenceList::Description() const {
  std::string result;
  for (int32_t i = 0; i < Count(); ++i) {
    if (i > 0) result += " ";
    result += Items(i)->DisplayName();
  }
  return result;
}

// The same names from last to first, so "A @caps" reads "@caps A". Each name is written with a
// space before it, and the trim takes off the first one.
std::string TGlyphClassReferenceList::DescriptionRev() const {
  std::string result;
  for (int32_t i = Count() - 1; i >= 0; --i) result += " " + Items(i)->DisplayName();
  return Trim(result);
}

void TGlyphClassReferenceList::ReferenceClasses(bool /*aIncludeSingle*/) {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Reference();
}

void TGlyphClassReferenceList::ClearReferences() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->ClearReferences();
}

void TGlyphClassReferenceList::Sort4PairAdjustmentFormat2() {
  // Empty classes have no primary glyph: they go last, which keeps the
  // order strict.
  Sort([](const TGlyphClass& a, const TGlyphClass& b) {
    if (a.Empty() || b.Empty()) return !a.Empty() && b.Empty();
    return a.PrimaryGlyphIndex() < b.PrimaryGlyphIndex();
  });
  // After the sort the class with the most glyphs moves to the front and the rest keep their
  // order. Only a larger count replaces the candidate, so the first of equals wins: sizes 2, 5, 5
  // move the second class.
  int32_t largest = -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (largest < 0 || Items(i)->Glyphs().Count() > Items(largest)->Glyphs().Count()) largest = i;
  if (largest > 0) {
    TGlyphClass* item = Items(largest);
    Delete(largest);
    Insert(0, item);
  }
}

void TGlyphClassReferenceList::SortByGlyphName() {
  // Checked before sorting, so that an empty class raises while the list is still in its old order
  // and not in the middle of a comparison.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Empty()) RaiseListIndexError();
  Sort([](const TGlyphClass& a, const TGlyphClass& b) {
    const std::string& nameA = a.PrimaryGlyph()->Name();
    const std::string& nameB = b.PrimaryGlyph()->Name();
    if (nameA != nameB) return nameA < nameB;
    // Equal names are ordered by glyph index, which keeps the result independent of the order
    // before.
    return a.PrimaryGlyphIndex() < b.PrimaryGlyphIndex();
  });
}


// ---- stored forms

namespace {

// A placeholder count, patched once the entries are written.
int64_t BeginUndoCount(TStream& aStream) {
  const int64_t position = aStream.Position();
  WriteInt32(aStream, 0);
  return position;
}

void EndUndoCount(TStream& aStream, int64_t aPosition, int32_t aCount) {
  WriteStreamAt(aStream, &aCount, sizeof(aCount), aPosition);
}

}  // namespace

void TGlyphClass::LoadFromProjectStream(TStream& aStream, int32_t /*aVersion*/) {
  // Kind and name are taken before the stream overwrites them, because the owner's name index
  // still files the class under the old ones.
  const bool wasNamed = !IsSingleClass();
  const std::string oldName = fName;
  ReadProjectText(aStream, fName);
  ReadProjectText(aStream, fComment);
  NeedStreamBytes(aStream, 1);
  fSource = static_cast<TGlyphClassSource>(ReadUInt8(aStream));
  KindEdited();
  NamesChanged(oldName, wasNamed);
  const int32_t count = ReadStreamCount(aStream, 4);
  TFontContainer& font = *fFeatureSet->FontContainer();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = ReadInt32(aStream);
    // An unknown glyph raises here and is not replaced by glyph 0 as in AddGlyphByID. Glyphs are
    // appended, so the class is expected to be new and empty.
    if (!font.ValidGlyphId(index)) RaiseListIndexError();
    fGlyphs.Add(font.Glyph(index));
  }
  fUniqueState = cusUnknown;
}

void TGlyphClass::SaveToProjectStream(TStream& aStream) const {
  WriteUnicodeString(aStream, fName);
  WriteUnicodeString(aStream, fComment);
  WriteUInt8(aStream, fSource);
  WriteInt32(aStream, fGlyphs.Count());
  for (const TGlyphContainer* glyph : TGlyphRange(fGlyphs)) WriteInt32(aStream, glyph->GlyphIndex());
}

// Writes only the pending glyphs, each with its position in the full list, so it has to run before
// RemoveDeletingGlyphs. For A B C D with B and D pending it writes 1 with B and 3 with D.
void TGlyphClass::SaveToUndoStream(TStream& aStream) const {
  const int64_t countAt = BeginUndoCount(aStream);
  int32_t count = 0;
  for (int32_t i = 0; i < fGlyphs.Count(); ++i) {
    const TGlyphContainer* glyph = fGlyphs.Items(i);
    if (!glyph->States().Contains(gsDeletePending)) continue;
    WriteInt32(aStream, i);
    WriteInt32(aStream, glyph->GlyphIndex());
    ++count;
  }
  EndUndoCount(aStream, countAt, count);
}

// Inserts in the stored, ascending order, which makes each position right at its turn. With A C
// left, B at 1 gives A B C, then D at 3 gives A B C D.
void TGlyphClass::LoadFromUndoStream(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, 8);
  TFontContainer& font = *fFeatureSet->FontContainer();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position = ReadInt32(aStream);
    const int32_t index = ReadInt32(aStream);
    // A position equal to the count is allowed and appends.
    if (position < 0 || position > fGlyphs.Count()) RaiseError("Undo/Redo data corrupted: Invalid glyphlist index");
    if (index < 0 || index > font.GlyphCount()) RaiseError("Undo/Redo data corrupted: Invalid glyph index");
    // An index equal to the glyph count passes the test above and raises the list index error
    // instead.
    if (index == font.GlyphCount()) RaiseListIndexError();
    fGlyphs.Insert(position, font.Glyph(index));
  }
  fUniqueState = cusUnknown;
}

void TGlyphClassList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // A class takes at least its name and comment counts, source and glyph count.
  const int32_t count = ReadStreamCount(aStream, 13);
  for (int32_t i = 0; i < count; ++i) {
    auto item = std::make_unique<TGlyphClass>(fFeatureSet, gcsUndefined);
    TGlyphClass* added = item.get();
    Add(std::move(item));
    added->LoadFromProjectStream(aStream, aVersion);
  }
  // A second pass, because subclasses are stored as positions in this list and may point to a
  // class that comes later.
  for (TGlyphClass* item : fItems) item->SubClasses().LoadFromProjectStream(aStream, *this);
  if (aVersion < 5) {
    for (TGlyphClass* item : fItems)
      if (item->Glyphs().Count() == 1 && item->Source() != gcsFont && item->Source() != gcsUser)
        item->SetSource(gcsSingle);
  }
  // The classes were listed before their glyphs were read.
  DropSingleGlyphIndex();
}

// Subclass references are written as ids, so ids must equal list positions here; RebuildIds makes
// them so. The references follow behind all classes, as loading expects.
void TGlyphClassList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, ItemCount());
  for (const TGlyphClass* item : fItems) item->SaveToProjectStream(aStream);
  for (const TGlyphClass* item : fItems) item->SubClasses().SaveToProjectStream(aStream);
}

void TGlyphClassList::SaveToUndoStream(TStream& aStream) const {
  const int64_t countAt = BeginUndoCount(aStream);
  int32_t count = 0;
  for (int32_t i = 0; i < ItemCount(); ++i) {
    const TGlyphClass* item = fItems[static_cast<size_t>(i)];
    // This flag is also set on classes that go as a whole, so one test finds both kinds.
    // CalculateClassDeletionFlags must have run, and the classes must not have been cleaned yet.
    if (!item->Flags().Contains(kgfHasGlyphsDeleting)) continue;
    const bool whole = item->Flags().Contains(kgfMarkedForDeletion);
    // Kind 1 is followed by the full project form of a class that disappears, kind 2 by just the
    // pending glyphs of a class that stays.
    WriteUInt8(aStream, whole ? 1 : 2);
    WriteInt32(aStream, i);
    if (whole)
      item->SaveToProjectStream(aStream);
    else
      item->SaveToUndoStream(aStream);
    ++count;
  }
  EndUndoCount(aStream, countAt, count);
}

void TGlyphClassList::LoadFromUndoStream(TStream& aStream) {
  // The smallest entry is the kind byte and a 4-byte index.
  const int32_t count = ReadStreamCount(aStream, 5);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 5);
    const uint8_t kind = ReadUInt8(aStream);
    const int32_t index = ReadInt32(aStream);
    // The list length is allowed, as a class may be put back at the end. For a class that stays,
    // GetItem still refuses it.
    if (index < 0 || index > ItemCount())
      throw Exception(Format("Undo/Redo data corrupted: Invalid class index %d", {index}));
    if (kind == 1) {
      auto item = std::make_unique<TGlyphClass>(fFeatureSet, gcsUndefined);
      // Loaded before it is inserted: the class has no owner list yet, so its new name touches no
      // index, and a failed read leaves the list as it was.
      item->LoadFromProjectStream(aStream, 12);
      TGlyphClass* restored = item.release();
      // Entries come in ascending order of their old positions, so each index fits once the
      // earlier ones are applied. If a of a b c was deleted and c only lost glyphs, a returns at 0
      // first and index 2 is c again.
      fItems.insert(fItems.begin() + index, restored);
      TakeOwnership(restored);
      DropSingleGlyphIndex();
      // Back at its place among the others of its name.
      fNameIndexMade = false;
    } else {
      GetItem(index)->LoadFromUndoStream(aStream);
      // The restored glyphs may include the first one, by which the index files a single class.
      DropSingleGlyphIndex();
    }
  }
}

// The stored numbers are positions in aClasses, with -1 for class0. An index outside the list
// raises in GetItem.
void TGlyphClassReferenceList::LoadFromProjectStream(TStream& aStream, const TGlyphClassList& aClasses) {
  Clear();
  const int32_t count = ReadStreamCount(aStream, 4);
  for (int32_t i = 0; i < count; ++i) Add(aClasses.GetItem(ReadInt32(aStream)));
}

void TGlyphClassReferenceList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  // Written as an id but read back as a position, so the class list's ids must be current.
  for (int32_t i = 0; i < Count(); ++i) WriteInt32(aStream, Items(i)->Id());
}

// To be saved before DeleteMarkedGlyphs, since it records the positions the marked classes have in
// the full list.
void TGlyphClassReferenceList::SaveToUndoStream(TStream& aStream) const {
  const int64_t countAt = BeginUndoCount(aStream);
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphClass* item = Items(i);
    if (!item->Flags().Contains(kgfMarkedForDeletion)) continue;
    WriteInt32(aStream, i);
    WriteInt32(aStream, item->Id());
    ++count;
  }
  EndUndoCount(aStream, countAt, count);
}

// The class list has to be restored first, because ids are looked up in it as positions. Ascending
// positions make each insertion land where the class was.
void TGlyphClassReferenceList::LoadFromUndoStream(TStream& aStream, const TGlyphClassList& aClasses) {
  const int32_t count = ReadStreamCount(aStream, 8);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t position = ReadInt32(aStream);
    const int32_t id = ReadInt32(aStream);
    if (position < 0 || position > Count())
      throw Exception(Format("Undo/Redo stream error: Group index out of bounds (%d)", {position}));
    // -1 is class0. An id equal to the class count passes here and raises in GetItem.
    if (id < -1 || id > aClasses.ItemCount())
      throw Exception(Format("Undo/Redo stream error: GroupId out of bounds (%d)", {id}));
    Insert(position, aClasses.GetItem(id));
  }
}

void TGlyphClass::Reference() {
  // Only the step from 0 to 1 is reported, so a collector gets a class once however often it is
  // used, unless its count is cleared in between.
  if (fReferenceCount++ == 0 && tGlyphClassFirstReferences != nullptr) tGlyphClassFirstReferences->push_back(this);
}

// Makes aClasses the collector of this thread and remembers the one before. While it is in place
// the outer collector receives nothing, and aClasses must outlive this object.
TGlyphClassFirstReferences::TGlyphClassFirstReferences(std::vector<TGlyphClass*>& aClasses)
    : fOuter(tGlyphClassFirstReferences) {
  tGlyphClassFirstReferences = &aClasses;
}

// Puts the outer collector back, so nested objects must end in the reverse order of their making
// and on the same thread.
TGlyphClassFirstReferences::~TGlyphClassFirstReferences() { tGlyphClassFirstReferences = fOuter; }

}  // namespace quillane

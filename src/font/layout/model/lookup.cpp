/*
 * Keeps a lookup's flags and mark filter class and passes requests from the lookup lists through
 * each lookup to its subtables. Use counts come from a walk that starts at features or lookups and
 * follows the calls between lookups; code that tests RefCount depends on that walk having run. A
 * shaping pass starts in ApplyToRunFull, which visits the positions of a segment and tries the
 * subtables at each, helped by a cached index of starting glyphs. In streams and copies a
 * reference is an id that stands for a list position, so references are resolved after the lookups
 * exist.
 */
#include "font/layout/model/lookup.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "font/layout/context/glyph_keyed_index.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/naming_counters.h"
#include "font/layout/shaping/script_segment.h"
#include "font/layout/shaping/shaping_trace.h"
#include "font/primitives/font_records.h"
#include "font/primitives/lookup_types.h"
#include "font/primitives/opentype_registries.h"
#include "runtime/services/garbage_collector.h"
#include "font/variation/project_streams.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

std::unique_ptr<TAbstractFeatureSetLookup> TFeatureSetLookupClass::Create(TOpenTypeFeatureSet* aFeatureSet) const {
  return std::make_unique<TAbstractFeatureSetLookup>(aFeatureSet);
}

// --- TAbstractFeatureSetLookup ----------------------------------------------

TAbstractFeatureSetLookup::TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet), fSubTables(std::make_unique<TFeatureSetLookupSubList>(aFeatureSet, this)) {}

TAbstractFeatureSetLookup::~TAbstractFeatureSetLookup() {
  // The subtables may still be referenced for a moment (a shaping trace, a
  // view): the collector frees them later. A collector that is already gone
  // frees them at once.
  try {
    // An exception that left a destructor would end the program, so whatever the collector throws
    // is swallowed.
    TGarbageCollector::Collect(std::move(fSubTables));
  } catch (...) {
  }
}

// Changing the class through here keeps the mark filtering bit of fFlags in step with it: set
// while there is a class, cleared on null.
void TAbstractFeatureSetLookup::SetFilterClass(TGlyphClass* aClass) {
  fFilterClass = aClass;
  UpdateFlags();
}

void TAbstractFeatureSetLookup::UpdateFlags() {
  if (fFilterClass != nullptr)
    fFlags = static_cast<TOTLFLookupFlags>(fFlags | kLookupFlagUseMarkFilteringSet);
  else
    fFlags = static_cast<TOTLFLookupFlags>(fFlags & ~kLookupFlagUseMarkFilteringSet);
}

// A lookup that ignores all marks leaves nothing for a mark filter to choose from, so the
// ignore-marks flag wins over the class. The flags must be in place before this is called.
void TAbstractFeatureSetLookup::NormalizeMarks() {
  if ((fFlags & kLookupFlagIgnoreMarks) != 0) fFilterClass = nullptr;
}

// A negative count means there is nothing to show. With 3 items of 10 the name "Kern" becomes
// "Kern (3/10)", and without a full count "Kern (3)". The tail for unused lookups is right only
// after the references were counted.
std::string TAbstractFeatureSetLookup::DisplayNameEx() const {
  std::string result = Name();
  const int32_t items = ItemCount();
  if (items >= 0) {
    const int32_t full = FullItemCount();
    if (full >= 0)
      result += Format(" (%d/%d)", {items, full});
    else
      result += Format(" (%d)", {items});
  }
  if (RefCount() == 0) result += " <- not used!";
  return result;
}

void TAbstractFeatureSetLookup::Clear() {
  fFlags = 0;
  fFilterClass = nullptr;
  fSubTables->Clear();
}

int32_t TAbstractFeatureSetLookup::ItemCount() const { return fSubTables->ItemCount(); }
int32_t TAbstractFeatureSetLookup::FullItemCount() const { return fSubTables->FullItemCount(); }

// The first subtable speaks for the whole lookup; one without subtables counts as having a single
// input.
int32_t TAbstractFeatureSetLookup::ContextInputCount() const {
  return fSubTables->Count() == 0 ? 1 : fSubTables->First()->ContextInputCount();
}

bool TAbstractFeatureSetLookup::IsGPOS() const { return IsGPOSLookupType(LookupKind()); }
bool TAbstractFeatureSetLookup::IsGSUB() const { return IsGSUBLookupType(LookupKind()); }
bool TAbstractFeatureSetLookup::IsChainedContext() const { return IsContextLookupType(LookupKind()); }
std::string TAbstractFeatureSetLookup::LookupTypeDescription() const { return LookupTypeName(LookupKind()); }

TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable() {
  return AddSubTable(Format("Subtable %d", {fSubTables->Count() + 1}));
}

// The list takes the subtable over, so the pointer returned is valid only as long as the list
// keeps it.
TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable(const std::string& aName) {
  std::unique_ptr<TAbstractFeatureSetLookupSub> sub = CreateSubTable();
  sub->SetName(aName);
  return fSubTables->Add(std::move(sub));
}

// The lookup's class object decides which type of subtable fits. The result is not in the list
// yet; AddSubTable puts it there.
std::unique_ptr<TAbstractFeatureSetLookupSub> TAbstractFeatureSetLookup::CreateSubTable() {
  const TFeatureSetLookupSubClass* subClass = LookupClass().SubTableClass();
  if (subClass == nullptr)
    throw EAbstractError(Format("Abstract Error: %s has no subtable class", {std::string(ClassName())}));
  return subClass->Create(this);
}

// Compares the cheap fields first and the subtables last. The filter class is compared by pointer,
// so two separate classes with the same glyphs do not match. Names play no part.
bool TAbstractFeatureSetLookup::Matches(const TAbstractFeatureSetLookup& aLookup) const {
  TWorkMeter::Charge(wkCompare, 1, TWorkStep::LookupComparisons);
  return LookupKind() == aLookup.LookupKind() && fFlags == aLookup.fFlags && fFilterClass == aLookup.fFilterClass &&
         fSubTables->Matches(*aLookup.fSubTables);
}

// Feeds the same fields that Matches compares, so that matching lookups get equal hashes. A field
// added here but not in Matches would make lookups that match hash apart.
uint64_t TAbstractFeatureSetLookup::MatchHash() const {
  TMatchHash hash;
  hash.Add(LookupKind()).Add(fFlags).Add(fFilterClass);
  fSubTables->AddMatchHash(hash);
  return hash.Value();
}

// The subtables are renamed before they move, so they still tell where they came from: two
// subtables of "Kern" become "Kern_1" and "Kern_2", a single one just "Kern".
void TAbstractFeatureSetLookup::MergeWith(TAbstractFeatureSetLookup& aLookup) {
  TFeatureSetLookupSubList& source = *aLookup.fSubTables;
  for (int32_t i = 0; i < source.Count(); ++i)
    source.Items(i)->SetName(source.Count() < 2 ? aLookup.Name() : Format("%s_%d", {aLookup.Name(), i + 1}));
  // Merging a lookup with itself stops after the renaming, because the loop below would take from
  // the list it adds to and never end.
  if (&aLookup == this) return;
  // The subtables move to this lookup, which becomes their parent: the
  // merged lookup may be freed afterwards.
  while (source.Count() > 0) {
    // Taking item 0 each time moves the rest up, so the subtables arrive in their old order behind
    // those already here.
    std::unique_ptr<TAbstractFeatureSetLookupSub> sub = source.Extract(0);
    sub->fParent = this;
    fSubTables->Add(std::move(sub));
  }
}

int32_t TAbstractFeatureSetLookup::MaxContext() const { return fSubTables->MaxContext(); }
int32_t TAbstractFeatureSetLookup::MarkGlyphFlags() { return fSubTables->MarkGlyphFlags(); }
bool TAbstractFeatureSetLookup::GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) {
  return fSubTables->GetSuggestedGlyphNameInfo(aNameData);
}
bool TAbstractFeatureSetLookup::GetInputClass(int32_t aIndex, TGlyphClass& aClass) {
  return fSubTables->GetInputClass(aIndex, aClass);
}

// Entering the lookup does not raise its own count. The walk counts the lookups reached by calls,
// which includes this one only if a call leads back to it.
void TAbstractFeatureSetLookup::ReferenceLookups(bool aIncludeRev) {
  TLookupReferenceWalk walk(aIncludeRev);
  walk.Enter(this);
  walk.Run();
}
// The filter class belongs to the lookup and not to a subtable, so it is referenced here; a class
// used only as a filter would otherwise look unused.
void TAbstractFeatureSetLookup::ReferenceClasses(bool aIncludeSingle) {
  if (fFilterClass != nullptr) fFilterClass->Reference();
  fSubTables->ReferenceClasses(aIncludeSingle);
}
void TAbstractFeatureSetLookup::ReferenceAnchors() { fSubTables->ReferenceAnchors(); }
void TAbstractFeatureSetLookup::CheckRanges() { fSubTables->CheckRanges(); }
void TAbstractFeatureSetLookup::AutoClass() { fSubTables->AutoClass(); }
void TAbstractFeatureSetLookup::SortItems() { fSubTables->SortItems(); }
void TAbstractFeatureSetLookup::ClearValues() { fSubTables->ClearValues(); }
void TAbstractFeatureSetLookup::MoveCodepoints() { fSubTables->MoveCodepoints(); }
void TAbstractFeatureSetLookup::RemoveInvalidItems() { fSubTables->RemoveInvalidItems(); }
void TAbstractFeatureSetLookup::Reinterpolate(TFontMaster* aMaster) { fSubTables->Reinterpolate(aMaster); }
void TAbstractFeatureSetLookup::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
  fSubTables->ReplaceLookup(aOld, aNew);
}
void TAbstractFeatureSetLookup::ResolveReferences(const TLookupList* aLookups) {
  fSubTables->ResolveReferences(aLookups);
}
void TAbstractFeatureSetLookup::BreakClass(TGlyphClass* aClass) { fSubTables->BreakClass(aClass); }
void TAbstractFeatureSetLookup::BreakReferencedClasses() { fSubTables->BreakReferencedClasses(); }
void TAbstractFeatureSetLookup::RemoveClasses(const TGlyphClassSet& aClasses) {
  fSubTables->RemoveClasses(aClasses);
  // Going through SetFilterClass clears the mark filtering bit together with the class.
  if (aClasses.count(fFilterClass) > 0) SetFilterClass(nullptr);
}
void TAbstractFeatureSetLookup::RemoveAnchorClass(TAnchorClass* aAnchorClass) {
  fSubTables->RemoveAnchorClass(aAnchorClass);
}
void TAbstractFeatureSetLookup::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
  fSubTables->ReplaceAnchorClass(aOld, aNew);
}
void TAbstractFeatureSetLookup::ReplaceAnchorClasses(
    const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged) {
  fSubTables->ReplaceAnchorClasses(aMerged);
}
void TAbstractFeatureSetLookup::DeleteMarkedGlyphs() {
  fSubTables->DeleteMarkedGlyphs();
  if (fFilterClass != nullptr && fFilterClass->Flags().Contains(kgfMarkedForDeletion)) fFilterClass = nullptr;
}
void TAbstractFeatureSetLookup::CalculateDeletionFlags() { fSubTables->CalculateDeletionFlags(); }
void TAbstractFeatureSetLookup::PrepareForFontSave() { fSubTables->PrepareForFontSave(); }
void TAbstractFeatureSetLookup::SplitLargeSubTables() { fSubTables->SplitLargeSubTables(); }
void TAbstractFeatureSetLookup::RemoveEmptySubTables() { fSubTables->RemoveEmptySubTables(); }

// Without aForce, only names that are blank after trimming are filled. The number is the position
// in the list, so the third subtable becomes "Subtable 3" even when the first two keep names of
// their own.
void TAbstractFeatureSetLookup::CreatePrettySubTableNames(bool aForce) {
  for (int32_t i = 0; i < fSubTables->Count(); ++i) {
    TAbstractFeatureSetLookupSub* sub = fSubTables->Items(i);
    if (aForce || Trim(sub->Name()).empty()) sub->SetName(Format("Subtable %d", {i + 1}));
  }
}

void TAbstractFeatureSetLookup::DoAssign(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssign(aSource);
  // The cast is unchecked, so the source must be a lookup. This set's glyph classes must be in
  // place already, as the filter class is looked up among them.
  const auto& source = static_cast<const TAbstractFeatureSetLookup&>(aSource);
  fFlags = source.fFlags;
  // The class of this set with the source class's id: the source may belong
  // to another feature set.
  if (source.fFilterClass != nullptr) fFilterClass = FeatureSet()->GlyphClasses().GetClass(*source.fFilterClass);
  fSubTables->Assign(*source.fSubTables);
}

void TAbstractFeatureSetLookup::DoAssignByRef(const TAbstractFeatureSetObject& aSource) {
  TAbstractFeatureSetObject::DoAssignByRef(aSource);
  fFlags = static_cast<const TAbstractFeatureSetLookup&>(aSource).fFlags;
}

// --- TLookupList --------------------------------------------------------------

TAbstractFeatureSetLookup* TLookupList::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
  return fItems[static_cast<size_t>(aIndex)];
}

// Searches from the front by identity, so the cost grows with the list; -1 means absent.
int32_t TLookupList::IndexOf(const TAbstractFeatureSetLookup* aLookup) const {
  const auto it = std::find(fItems.begin(), fItems.end(), aLookup);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

void TLookupList::AddUnique(TAbstractFeatureSetLookup* aLookup) {
  if (IndexOf(aLookup) < 0) fItems.push_back(aLookup);
}

void TLookupList::AddUniqueRange(const TLookupList& aRange) {
  for (TAbstractFeatureSetLookup* lookup : aRange) AddUnique(lookup);
}

// Erases every occurrence before inserting, so the lookup stands in the list once afterwards. One
// that was not in the list is added.
void TLookupList::MoveToFront(TAbstractFeatureSetLookup* aLookup) {
  std::erase(fItems, aLookup);
  fItems.insert(fItems.begin(), aLookup);
}

// Takes out one occurrence for each lookup in aRange and passes over those that are not here.
// aRange must be another list, since erasing would upset a loop over this one.
void TLookupList::RemoveRange(const TLookupList& aRange) {
  for (TAbstractFeatureSetLookup* lookup : aRange) {
    const int32_t index = IndexOf(lookup);
    if (index >= 0) fItems.erase(fItems.begin() + index);
  }
}

// --- TFeatureSetLookupList --------------------------------------------------

TAbstractFeatureSetLookup* TFeatureSetLookupList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

bool TFeatureSetLookupList::HasUniqueName(const TAbstractFeatureSetLookup& aLookup) const {
  return HasUniqueTrimmedName(*this, aLookup);
}

// A name that is already unique stays. Otherwise numbers are tried from 1 upwards until the name
// is unique. The base is taken once at the start so that suffixes do not pile up: "Kern" tries
// "Kern_1", then "Kern_2", and not "Kern_1_2". With aUseTypeDesc the name of the lookup type
// replaces the old name.
void TFeatureSetLookupList::ForceUniqueName(TAbstractFeatureSetLookup& aLookup, bool aUseTypeDesc) const {
  const std::string base = aLookup.Name();
  int32_t n = 0;
  while (!HasUniqueName(aLookup)) {
    ++n;
    if (aUseTypeDesc)
      aLookup.SetName(Format("%s%d", {LookupTypeName(aLookup.LookupKind()), n}));
    else
      aLookup.SetName(Format("%s_%d", {base, n}));
  }
}

void TFeatureSetLookupList::CreatePrettyNames(bool aForce) {
  TLookupNamingCounter counter;
  for (TAbstractFeatureSetLookup* lookup : *this) {
    // The counter is advanced before the test, so a lookup that keeps its name is counted as well.
    const int32_t n = counter.IncGetCount(*lookup);
    if (aForce || Trim(lookup->Name()).empty())
      lookup->SetName(Format("%s%d", {LookupTypeName(lookup->LookupKind()), n}));
    lookup->CreatePrettySubTableNames(aForce);
  }
}

// Blank names are filled after the validity step, so a name that this step leaves empty still gets
// replaced.
void TFeatureSetLookupList::ForceValidNames() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ForceValidName();
  CreatePrettyNames(false);
}

// Prepares a new lookup for editing: a name built from its type, unless its own is unique already,
// and a first subtable to hold items.
void TFeatureSetLookupList::InitForFirstUse(TAbstractFeatureSetLookup& aLookup) const {
  ForceUniqueName(aLookup, true);
  aLookup.AddSubTable();
}

void TFeatureSetLookupList::Assign(const TFeatureSetLookupList& aSource) {
  Clear();
  for (const TAbstractFeatureSetLookup* source : aSource) {
    // The kind is fixed when a lookup is created, so an object of the right kind is made first and
    // the contents are copied into it.
    TAbstractFeatureSetLookup* lookup = FeatureSet()->AddLookup(source->LookupKind());
    lookup->Assign(source);
  }
  // A lookup may call one further down the list, so references are resolved in a second step, when
  // all the lookups are there and have ids.
  NeedIds();
  ResolveReferences(nullptr);
}

int32_t TFeatureSetLookupList::MaxContext() const {
  int32_t result = 0;
  for (const TAbstractFeatureSetLookup* lookup : *this) result = std::max(result, lookup->MaxContext());
  return result;
}

// Substitutions all go before the first positioning lookup, as in shaping, where positioning works
// on the glyphs that substitution leaves. Lookups with a count of 0 are left out, so the
// references must have been counted before.
int32_t TFeatureSetLookupList::MarkGlyphFlags() {
  int32_t count = 0;
  for (TAbstractFeatureSetLookup* lookup : *this)
    if (lookup->RefCount() > 0 && lookup->IsGSUB()) count += lookup->MarkGlyphFlags();
  for (TAbstractFeatureSetLookup* lookup : *this)
    if (lookup->RefCount() > 0 && lookup->IsGPOS()) count += lookup->MarkGlyphFlags();
  return count;
}

// The union of the flags: a bit set in a single lookup is set in the result.
TOTLFLookupFlags TFeatureSetLookupList::UsedLookupFlags() const {
  TOTLFLookupFlags flags = 0;
  for (const TAbstractFeatureSetLookup* lookup : *this) flags = static_cast<TOTLFLookupFlags>(flags | lookup->Flags());
  return flags;
}

void TFeatureSetLookupList::DeleteEmptyLookups() {
  // Goes backwards because deleting a lookup moves the later ones down, which would make a forward
  // loop skip the next one.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Empty()) FeatureSet()->DeleteLookup(Items(i));
}

void TFeatureSetLookupList::DeleteEmptySubTables() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->RemoveEmptySubTables();
}
void TFeatureSetLookupList::ForceDefault(TFontMaster* aMaster) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SubTables().ForceDefault(aMaster);
}
void TFeatureSetLookupList::ForceIntersections() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SubTables().ForceIntersections();
}
void TFeatureSetLookupList::DeleteMaster(const TFontMaster* aMaster) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SubTables().DeleteMaster(aMaster);
}
void TFeatureSetLookupList::DeleteVarLayers() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SubTables().DeleteVarLayers();
}
void TFeatureSetLookupList::ReferenceClasses(bool aIncludeSingle) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ReferenceClasses(aIncludeSingle);
}
void TFeatureSetLookupList::RemoveInvalidItems() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->RemoveInvalidItems();
}
void TFeatureSetLookupList::CheckRanges() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->CheckRanges();
}
void TFeatureSetLookupList::AutoClass() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->AutoClass();
}
void TFeatureSetLookupList::CalculateDeletionFlags() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->CalculateDeletionFlags();
}
void TFeatureSetLookupList::ReferenceAnchors() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ReferenceAnchors();
}
void TFeatureSetLookupList::SortItems() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SortItems();
}
void TFeatureSetLookupList::PrepareForFontSave() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->PrepareForFontSave();
}
void TFeatureSetLookupList::SplitLargeSubTables() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->SplitLargeSubTables();
}
void TFeatureSetLookupList::Optimize() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->Optimize();
}
// All lookups share one walk, so a target with several callers can be expanded once for their
// combined entries instead of once for each caller.
void TFeatureSetLookupList::ReferenceLookups(bool aIncludeRev) {
  TLookupReferenceWalk walk(aIncludeRev);
  for (TAbstractFeatureSetLookup* lookup : *this) walk.Enter(lookup);
  walk.Run();
}
void TFeatureSetLookupList::BreakClass(TGlyphClass* aClass) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->BreakClass(aClass);
}
// Every lookup is visited: a removal one class or lookup at a time shows in
// the work.
void TFeatureSetLookupList::RemoveClasses(const TGlyphClassSet& aClasses) {
  TWorkMeter::Charge(wkVisit, Count(), TWorkStep::Lookups);
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->RemoveClasses(aClasses);
}
void TFeatureSetLookupList::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
  TWorkMeter::Charge(wkVisit, Count(), TWorkStep::Lookups);
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->RemoveLookup(aLookup);
}
void TFeatureSetLookupList::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ReplaceLookup(aOld, aNew);
}
void TFeatureSetLookupList::RemoveAnchorClass(TAnchorClass* aAnchorClass) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->RemoveAnchorClass(aAnchorClass);
}
void TFeatureSetLookupList::ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ReplaceAnchorClass(aOld, aNew);
}
void TFeatureSetLookupList::ReplaceAnchorClasses(
    const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ReplaceAnchorClasses(aMerged);
}
void TFeatureSetLookupList::ResolveReferences(const TLookupList* aLookups) {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->ResolveReferences(aLookups);
}
void TFeatureSetLookupList::DeleteMarkedGlyphs() {
  for (TAbstractFeatureSetLookup* lookup : *this) lookup->DeleteMarkedGlyphs();
}

// --- TFeatureSetLookupReferenceList -----------------------------------------

void TFeatureSetLookupReferenceList::Assign(const TFeatureSetLookupReferenceList& aSource) {
  Clear();
  const TFeatureSetLookupList& lookups = FeatureSet()->Lookups();
  // The source's lookups may belong to another set, so each id picks the lookup at the same
  // position in this set. This set's lookup list must already be filled, in the source's order.
  for (const TAbstractFeatureSetLookup* source : aSource) Add(lookups.Items(source->Id234()));
}

// ltGPOS asks for positioning lookups; any other value asks for substitutions.
bool TFeatureSetLookupReferenceList::ContainsLookupType(TLookupType aLookupType) const {
  for (const TAbstractFeatureSetLookup* lookup : *this)
    if (aLookupType == ltGPOS ? lookup->IsGPOS() : lookup->IsGSUB()) return true;
  return false;
}

TAbstractFeatureSetLookup* TFeatureSetLookupReferenceList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

// Puts the references in the order of aLookups. A lookup missing from that list has index -1 and
// sorts to the front.
void TFeatureSetLookupReferenceList::ForceFeatureLookupOrder(const TFeatureSetLookupList& aLookups) {
  Sort([&aLookups](const TAbstractFeatureSetLookup& a, const TAbstractFeatureSetLookup& b) {
    return aLookups.IndexOf(&a) < aLookups.IndexOf(&b);
  });
}

// Lookups of the same kind are ordered by id, so the ids must be up to date for a stable result.
void TFeatureSetLookupReferenceList::SortByType() {
  Sort([](const TAbstractFeatureSetLookup& a, const TAbstractFeatureSetLookup& b) {
    if (a.LookupKind() != b.LookupKind()) return a.LookupKind() < b.LookupKind();
    return a.Id234() < b.Id234();
  });
}

void TFeatureSetLookupReferenceList::ReferenceLookups(bool aIncludeRev) {
  TLookupReferenceWalk walk(aIncludeRev);
  for (TAbstractFeatureSetLookup* lookup : *this) walk.Enter(lookup);
  walk.Run();
}

// --- TLookupReferenceWalk ----------------------------------------------------

void TLookupReferenceWalk::ReachFeature(TOpenTypeFeature* aFeature) {
  // A new map entry starts at 0, which marks a feature not listed yet. A feature reached three
  // times stands in fFeatures once, with a count of 3.
  int64_t& times = fFeatureTimes[aFeature];
  if (times == 0) fFeatures.push_back(aFeature);
  ++times;
}

// Adds to the pending entries and queues the lookup only when it had none, so it waits in the
// queue once however many callers reach it. Callers entering it 3 and 2 times lead to one
// expansion with 5.
void TLookupReferenceWalk::Enter(TAbstractFeatureSetLookup* aLookup, int64_t aTimes) {
  if (aTimes <= 0) return;
  int64_t& entries = fEntries[aLookup];
  if (entries == 0) fQueue.push_back(aLookup);
  entries += aTimes;
}

// Records a call from the lookup that Run is expanding. That lookup is entered fTimes times, so
// the target's count rises by fTimes in one step.
void TLookupReferenceWalk::Called(TAbstractFeatureSetLookup* aTarget) {
  if (aTarget == nullptr) return;
  // The calls one at a time would enter the target while the count after
  // each stays below the bound: that many of them enter it.
  const int64_t before = aTarget->RefCount();
  aTarget->ReferenceTimes(fTimes);
  // With a bound of 10, for example, a target at count 7 that is called 5 times goes to 12 but is
  // entered only 2 times, for the counts 8 and 9. From 9 on it is not entered at all, which ends
  // the walk when lookups call each other in a circle.
  Enter(aTarget, std::clamp<int64_t>(kCallBound - 1 - before, 0, fTimes));
}

void TLookupReferenceWalk::Run() {
  // Features come first, as they supply the starting entries. Each of their lookups is referenced
  // and entered as often as the feature was reached, without the bound that Called applies.
  for (TOpenTypeFeature* feature : fFeatures) {
    const int64_t times = fFeatureTimes[feature];
    for (TAbstractFeatureSetLookup* lookup : feature->Lookups()) {
      lookup->ReferenceTimes(times);
      Enter(lookup, times);
    }
  }
  fFeatures.clear();
  fFeatureTimes.clear();
  // A lookup is queued again only when a call enters it after it was
  // expanded, which the bound allows fewer than kCallBound times.
  for (size_t next = 0; next < fQueue.size(); ++next) {
    // The loop goes by index and reads the size anew each time, because expanding a lookup can
    // append to fQueue.
    TAbstractFeatureSetLookup* lookup = fQueue[next];
    // The entries are set to 0 before the expansion so that a call leading back here queues the
    // lookup again. If they stayed, Enter would add to a lookup the loop has already passed, and
    // those entries would be lost.
    fTimes = std::exchange(fEntries[lookup], 0);
    if (fTimes > 0) lookup->SubTables().ReferenceLookups(*this);
  }
  // Both are emptied so that the same walk can be filled and run again.
  fQueue.clear();
  fEntries.clear();
}

}  // namespace quillane

// ---- shaping

namespace quillane {

namespace {
constexpr uint32_t kRandFeatureTag = LayoutTagValue("rand");
constexpr int32_t kCursiveAttachmentKind = 7;
constexpr TOTLFLookupFlags kRightToLeftFlag = 0x0001;

// Puts the segment back in forward run mode however the pass ends; the
// pass has an id of its own meanwhile.
class TForwardRunModeGuard {
 public:
  explicit TForwardRunModeGuard(TScriptSegment& aSegment)
      : fSegment(aSegment), fPreviousPass(aSegment.BeginLookupPass()) {}
  ~TForwardRunModeGuard() {
    fSegment.SetRunMode(false);
    fSegment.EndLookupPass(fPreviousPass);
  }
  TForwardRunModeGuard(const TForwardRunModeGuard&) = delete;
  TForwardRunModeGuard& operator=(const TForwardRunModeGuard&) = delete;

 private:
  TScriptSegment& fSegment;
  uint64_t fPreviousPass = 0;
};
}  // namespace

// Applies the lookup at each position the run visits where DoProcess lets the current feature act.
// Running out of time raises an exception, while a spent budget quietly leaves the lookup out.
void TAbstractFeatureSetLookup::ApplyToRunFull(TScriptSegment& aScriptSegment, int32_t aAlternateIndex) {
  if (aScriptSegment.OutOfTime()) throw Exception("Shaping engine out of time");
  // A shaping that reached a limit of its budget applies no more lookups.
  if (aScriptSegment.ShapingStopped()) return;
  {
    // The caches of the layout model are this thread's meanwhile (checked
    // in builds with assertions); a shaping holds the model from its first
    // lookup to its last.
    const TEditGeneration::TUse use(FeatureSet()->LayoutGeneration());
    TForwardRunModeGuard guard(aScriptSegment);
    aScriptSegment.SetRunMode(RunModeIsReverse());
    aScriptSegment.ResetRunIndex();
    while (aScriptSegment.Running()) {
      const int32_t index = aScriptSegment.RunIndex();
      // The result is ignored: NextRunIndex decides where to go on, whether or not a subtable
      // acted.
      if (aScriptSegment.DoProcess(aScriptSegment.DebugData().CurrentFeatureTag(), index))
        ApplyToRun1255(aScriptSegment, index, aAlternateIndex);
      aScriptSegment.NextRunIndex();
    }
  }
  // Alignment waits until the whole pass is done. The block above has ended by then, so the guard
  // has already put the segment back in forward mode.
  if (LookupKind() == kCursiveAttachmentKind && (fFlags & kRightToLeftFlag) != 0) aScriptSegment.AlignCursive();
}

// Which subtables of a lookup can act at a glyph, and what that was made
// from: the subtables and their tokens.
struct TLookupStartIndex {
  std::vector<const TAbstractFeatureSetLookupSub*> SubTables;
  // Tokens[k] belongs to SubTables[k] and is null for a subtable that may act at any glyph.
  // Holding a token keeps its address from being reused, so an equal pointer means the same token.
  std::vector<std::shared_ptr<const void>> Tokens;
  // The lookup pass in which it was last found up to date (0: none).
  uint64_t CheckedPass = 0;
  // Some subtable acts at some glyphs only: without one the index is not
  // used.
  bool Keyed = false;
  // Per glyph the subtables (ascending) that act at some glyphs only and
  // may act at this one.
  TGlyphKeyedLists ByGlyph;
  // The subtables that may act at any glyph.
  std::vector<int32_t> AnyGlyph;
};

// Returns the cached index, rebuilt if a subtable or token differs. Within a pass one check is
// enough, so the subtables must not change during it; with pass id 0 the tokens are compared on
// every call.
std::shared_ptr<const TLookupStartIndex> TAbstractFeatureSetLookup::StartIndex(const TScriptSegment& aSegment) {
  const uint64_t pass = aSegment.LookupPass();
  if (fStartIndex != nullptr && pass != 0 && fStartIndex->CheckedPass == pass) return fStartIndex;
  const int32_t count = fSubTables->Count();
  std::vector<std::shared_ptr<const void>> tokens(static_cast<size_t>(count));
  bool same = fStartIndex != nullptr && fStartIndex->SubTables.size() == tokens.size();
  for (int32_t i = 0; i < count; ++i) {
    TAbstractFeatureSetLookupSub* subTable = fSubTables->Items(i);
    const size_t k = static_cast<size_t>(i);
    // With no list to fill, this call asks only for the token; the glyphs are collected below, and
    // only for a rebuild.
    tokens[k] = subTable->StartGlyphs(aSegment, nullptr);
    // Subtable and token must both be the same at the same position, so reordering the subtables
    // also leads to a rebuild.
    same = same && fStartIndex->SubTables[k] == subTable && fStartIndex->Tokens[k] == tokens[k];
  }
  if (!same) {
    assert(!FeatureSet()->LayoutGeneration().UsedByAnotherThread() &&
           "a start index was built while another thread shapes");
    // A rebuild makes a new object instead of changing the old one, so a caller that holds the old
    // index can finish with it.
    auto index = std::make_shared<TLookupStartIndex>();
    std::vector<const TGlyphContainer*> glyphs;
    for (int32_t i = 0; i < count; ++i) {
      TAbstractFeatureSetLookupSub* subTable = fSubTables->Items(i);
      index->SubTables.push_back(subTable);
      glyphs.clear();
      index->Tokens.push_back(subTable->StartGlyphs(aSegment, &glyphs));
      // Without a token the subtable names no starting glyphs, so it has to be tried at every
      // glyph.
      if (index->Tokens.back() == nullptr) {
        index->AnyGlyph.push_back(i);
        continue;
      }
      index->Keyed = true;
      // Adding in rising order of i gives the ascending lists that ApplyToRun1255 merges.
      for (const TGlyphContainer* glyph : glyphs) index->ByGlyph.Add(glyph, i);
    }
    index->ByGlyph.Build();
    fStartIndex = std::move(index);
  }
  // An index found unchanged is marked too, so its tokens are not compared again in this pass.
  fStartIndex->CheckedPass = pass;
  return fStartIndex;
}

// Tries the subtables in order, stops at the first that acts and returns whether one did. A spent
// budget gives the same false as no subtable acting.
bool TAbstractFeatureSetLookup::ApplyToRun1255(TScriptSegment& aScriptSegment, int32_t aIndex,
                                               int32_t aAlternateIndex) {
  // Every application of a lookup at a position, nested or not, comes
  // through here and is charged to the segment's shaping budget.
  if (!aScriptSegment.ChargeLookupApplication()) return false;
  // Under the rand feature the subtables get -1 in place of the caller's alternate.
  const int32_t alternateIndex =
      aScriptSegment.DebugData().CurrentFeatureTag() == kRandFeatureTag ? -1 : aAlternateIndex;
  TGlyphContainer* glyph = nullptr;
  if (!aScriptSegment.DebugData().Recording() && aScriptSegment.FindGlyph(aIndex, glyph)) {
    // Without a trace, whose nodes show every subtable tried, only the
    // subtables that can act at the glyph are tried, in their order; the
    // others would return false without any other effect. The index is
    // held here, as a nested lookup may look at it again.
    std::shared_ptr<const TLookupStartIndex> held;
    // This runs at every position, so an index already checked in this pass is used directly,
    // without a call to StartIndex. Pass id 0 never counts as checked.
    const TLookupStartIndex* index = fStartIndex.get();
    if (index == nullptr || index->CheckedPass == 0 || index->CheckedPass != aScriptSegment.LookupPass()) {
      held = StartIndex(aScriptSegment);
      index = held.get();
    }
    if (index->Keyed) {
      const auto [byGlyph, byGlyphEnd] = index->ByGlyph.Find(glyph);
      const int32_t* a = byGlyph;
      size_t b = 0;
      while (a != byGlyphEnd || b < index->AnyGlyph.size()) {
        int32_t i = 0;
        // Merges two ascending lists so that the subtables are tried in lookup order, on which the
        // first match depends. Keyed subtables 0 and 3 with an any-glyph subtable 1 give 0, 1, 3.
        // A subtable is in one of the lists only, so there are no ties.
        if (b >= index->AnyGlyph.size() || (a != byGlyphEnd && *a < index->AnyGlyph[b]))
          i = *a++;
        else
          i = index->AnyGlyph[b++];
        if (fSubTables->Items(i)->ApplyAt(aScriptSegment, aIndex, alternateIndex)) return true;
      }
      return false;
    }
  }
  // Reached while a trace records, when no glyph is found at the index, or when no subtable is
  // limited to certain glyphs. Each subtable is stored before it is tried, so the trace also shows
  // those that did not act.
  for (int32_t i = 0; i < fSubTables->Count(); ++i) {
    TAbstractFeatureSetLookupSub* subTable = fSubTables->Items(i);
    aScriptSegment.DebugData().StoreLookupSub(subTable);
    if (subTable->ApplyAt(aScriptSegment, aIndex, alternateIndex)) return true;
  }
  return false;
}


// ---- stored forms and copies

namespace {
// Older project streams lack these parts, and loading one leaves the matching fields as they were.
// A stream of version 5 has flags but no class references.
constexpr int32_t kLookupFlagsVersion = 3;
constexpr int32_t kClassReferencesVersion = 7;
}  // namespace

// Reads in the order SaveToProjectStreamLL14 writes. The flags come before the class references
// because ReadClassReferences ends by testing the ignore-marks flag.
void TAbstractFeatureSetLookup::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  if (aVersion >= kLookupFlagsVersion) {
    NeedStreamBytes(aStream, 2);
    fFlags = ReadUInt16(aStream);
  }
  if (aVersion >= kClassReferencesVersion) ReadClassReferences(aStream);
  fSubTables->LoadFromProjectStream(aStream, aVersion);
}

// Writes the flags and class references unconditionally, so the stream must be read back with
// version 7 or later.
void TAbstractFeatureSetLookup::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  WriteUInt16(aStream, fFlags);
  WriteClassReferences(aStream);
  fSubTables->SaveToProjectStream(aStream);
}

// The undo form holds only the class references and the subtables, and LoadFromUndoStream reads
// them in the same order.
void TAbstractFeatureSetLookup::SaveToUndoStream(TStream& aStream) {
  WriteClassReferences(aStream);
  fSubTables->SaveToUndoStream(aStream);
}

void TAbstractFeatureSetLookup::LoadFromUndoStream(TStream& aStream) {
  ReadClassReferences(aStream);
  fSubTables->LoadFromUndoStream(aStream);
}

void TAbstractFeatureSetLookup::WriteClassReferences(TStream& aStream) const {
  // The first reference is no longer used; the second is the filter class.
  WriteInt32(aStream, -1);
  // Reading uses the id as an index into the class list, so ids must agree with the list's order
  // when this is written; -1 stands for no class.
  WriteInt32(aStream, fFilterClass != nullptr ? fFilterClass->Id() : -1);
}

void TAbstractFeatureSetLookup::ReadClassReferences(TStream& aStream) {
  // Two ids of 4 bytes each follow; both must be there before the first is read.
  NeedStreamBytes(aStream, 8);
  const TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // Each valid reference sets the filter class, so the second wins.
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t id = ReadInt32(aStream);
    // An id outside the list is passed over. The pair -1 and 5 selects class 5 if the list has at
    // least 6 classes.
    if (id >= 0 && id < classes.ItemCount()) fFilterClass = classes.GetItem(id);
  }
  NormalizeMarks();
}

void TAbstractFeatureSetLookup::SaveToUndoStreamMasters(TStream& aStream) {
  fSubTables->SaveToUndoStreamMasters(aStream);
}

void TAbstractFeatureSetLookup::LoadFromUndoStreamMasters(TStream& aStream) {
  fSubTables->LoadFromUndoStreamMasters(aStream);
}

// Copies through a project stream in memory, so the source may belong to another feature set. The
// kinds must agree, because this lookup's own subtable type reads what the source's type wrote.
void TAbstractFeatureSetLookup::Clone(const TAbstractFeatureSetLookup& aLookup) {
  if (aLookup.LookupKind() != LookupKind()) FeatureSet()->RaiseError("Lookup type mismatch");
  // Clearing this lookup would also wipe the source, so a clone of itself ends here.
  if (&aLookup == this) return;
  // The subtables' references travel as ids.
  FeatureSet()->RebuildIds();
  aLookup.FeatureSet()->RebuildIds();
  Clear();
  SetName(aLookup.Name());
  SetFlags(aLookup.Flags());
  // Comes after SetFlags, as SetFilterClass adjusts the mark filtering bit to the class found in
  // this set.
  SetFilterClass(aLookup.FilterClass() != nullptr ? FeatureSet()->GlyphClasses().GetClass(*aLookup.FilterClass())
                                                  : nullptr);
  TMemoryStream stream;
  aLookup.fSubTables->SaveToProjectStream(stream);
  // Writing leaves the position at the end, and reading has to start at the first byte.
  stream.SetPosition(0);
  // Read as the form the source's set writes, which says whether cursive
  // subtables hold their class.
  fSubTables->LoadFromProjectStream(stream, aLookup.FeatureSet()->ProjectFormVersion());
  ResolveReferences(nullptr);
}

void TFeatureSetLookupList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // A lookup takes at least its kind and its name and comment counts.
  const int32_t count = ReadStreamCount(aStream, 12);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 4);
    // The kind is read ahead of the lookup's own part because it decides which object to create.
    // Only the low byte counts, as in SaveToProjectStream.
    const int32_t kind = ReadInt32(aStream) & 0xFF;
    FeatureSet()->AddLookup(kind)->LoadFromProjectStreamLL13(aStream, aVersion);
  }
  // Comes after the loop because a subtable may refer to a lookup read later, such as lookup 0
  // calling lookup 5.
  ResolveReferences(nullptr);
}

void TFeatureSetLookupList::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (TAbstractFeatureSetLookup* lookup : *this) {
    WriteInt32(aStream, lookup->LookupKind() & 0xFF);
    lookup->SaveToProjectStreamLL14(aStream);
  }
}

// The list is stored as ids that index the set's lookup list, so that list must be loaded first.
void TFeatureSetLookupReferenceList::LoadFromProjectStream(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, 4);
  const TFeatureSetLookupList& lookups = FeatureSet()->Lookups();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = ReadInt32(aStream);
    if (id < 0 || id > lookups.Count()) FeatureSet()->RaiseError("Lookup index out of bounds (%d)", {id});
    Add(lookups.Items(id));
  }
}

}  // namespace quillane

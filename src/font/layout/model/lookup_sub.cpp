/*
 * Gives subtables their shared behaviour and lets a lookup act on its whole list of subtables. The
 * list asks its parent lookup to create each subtable, then lets that subtable copy or read its
 * own content. Queries combine the answers by sum, maximum or first decisive reply, while the
 * forwarding passes call one operation on each subtable in order. Project loading rebuilds the
 * list, whereas undo loading writes back into the subtables already there.
 */
#include "font/layout/model/lookup_sub.h"

#include <algorithm>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "font/variation/project_streams.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace quillane {

// Reached when a descriptor does not override Create. It throws instead of returning null, so a
// caller never receives an empty pointer from the abstract kind.
std::unique_ptr<TAbstractFeatureSetLookupSub> TFeatureSetLookupSubClass::Create(
    TAbstractFeatureSetLookup* /*aParent*/) const {
  throw EAbstractError(Format("Abstract Error: %s cannot be created", {std::string(ClassName())}));
}

// --- TAbstractFeatureSetLookupSub -------------------------------------------

TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub(TAbstractFeatureSetLookup* aParent)
    : TAbstractFeatureSetObject(aParent != nullptr ? aParent->FeatureSet() : nullptr), fParent(aParent) {}

// With the name "Kern", 3 items and a full count of 12 this gives "Kern (3/12)". A full count of
// -1 gives "Kern (3)", and a negative item count gives the bare name. Zero items still show as
// "(0)".
std::string TAbstractFeatureSetLookupSub::DisplayName() const {
  const int32_t items = ItemCount();
  if (items < 0) return Name();
  const int32_t full = FullItemCount();
  if (full < 0) return Format("%s (%d)", {Name(), items});
  return Format("%s (%d/%d)", {Name(), items, full});
}

// Needs a parent. The constructor accepts null, but a subtable made that way must not be asked for
// its table kind.
bool TAbstractFeatureSetLookupSub::IsGPOS() const { return fParent->IsGPOS(); }
bool TAbstractFeatureSetLookupSub::IsGSUB() const { return fParent->IsGSUB(); }

void TAbstractFeatureSetLookupSub::BreakReferencedClasses() {
  TGlyphClassList& classes = FeatureSet()->GlyphClasses();
  // The counts live in the class list of the whole feature set. Clearing them first makes the loop
  // below see this subtable's uses alone, and earlier counts are lost to later callers.
  classes.ClearReferences();
  ReferenceClasses(false);
  // Breaking may add single-glyph classes behind the current one; they are
  // never broken.
  for (int32_t i = 0; i < classes.ItemCount(); ++i) {
    TGlyphClass* glyphClass = classes.GetItem(i);
    if (glyphClass->ReferenceCount() > 0 && !glyphClass->IsSingleClass()) BreakClass(glyphClass);
  }
  // Sorted once after all the replacements, since breaking a class can change the items that the
  // order depends on.
  SortItems();
}

// --- TFeatureSetLookupSubList -----------------------------------------------

void TFeatureSetLookupSubList::Assign(const TFeatureSetLookupSubList& aSource) {
  // The old subtables go before anything is copied, so aSource must be a different list from this
  // one.
  Clear();
  for (const TAbstractFeatureSetLookupSub* source : aSource) {
    TAbstractFeatureSetLookupSub* sub = Add(fParent->CreateSubTable());
    sub->AssignLL14(*source);
  }
}

TAbstractFeatureSetLookupSub* TFeatureSetLookupSubList::FindByName(const std::string& aName) const {
  return FindItemByName(*this, aName);
}

// Order matters: the same subtables in another order do not match. The base Matches answers false,
// so a kind that does not override it never matches, not even itself. Two empty lists match.
bool TFeatureSetLookupSubList::Matches(const TFeatureSetLookupSubList& aList) const {
  if (Count() != aList.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i)->Matches(*aList.Items(i))) return false;
  return true;
}

void TFeatureSetLookupSubList::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(Count());
  for (const TAbstractFeatureSetLookupSub* sub : *this) sub->AddMatchHash(aHash);
}

int32_t TFeatureSetLookupSubList::ItemCount() const {
  int32_t count = 0;
  for (const TAbstractFeatureSetLookupSub* sub : *this) count += sub->ItemCount();
  return count;
}

int32_t TFeatureSetLookupSubList::FullItemCount() const {
  // -1 means that nothing has been counted yet. Full counts of 5, 7, -1 and 4 give 12, because the
  // loop stops at the third subtable and never reaches the 4.
  int32_t count = -1;
  for (const TAbstractFeatureSetLookupSub* sub : *this) {
    const int32_t full = sub->FullItemCount();
    if (full < 0) break;
    // The start value of -1 has to become 0 before the first addition, or the total would be one
    // too low.
    count = (count < 0 ? 0 : count) + full;
  }
  return count;
}

int32_t TFeatureSetLookupSubList::MaxContext() const {
  int32_t result = 0;
  for (const TAbstractFeatureSetLookupSub* sub : *this) result = std::max(result, sub->MaxContext());
  return result;
}

int32_t TFeatureSetLookupSubList::MarkGlyphFlags() {
  int32_t count = 0;
  // Each subtable must run for its marking effect, so the loop does not stop early. A total of 0
  // means that this pass marked nothing new.
  for (TAbstractFeatureSetLookupSub* sub : *this) count += sub->MarkGlyphFlags();
  return count;
}

bool TFeatureSetLookupSubList::GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) {
  for (TAbstractFeatureSetLookupSub* sub : *this)
    if (sub->GetSuggestedGlyphNameInfo(aNameData)) return true;
  return false;
}

// On false, aClass may already hold glyphs added by earlier subtables, so its content is then only
// partial. An empty list gives true and adds nothing.
bool TFeatureSetLookupSubList::GetInputClass(int32_t aIndex, TGlyphClass& aClass) {
  for (TAbstractFeatureSetLookupSub* sub : *this)
    if (!sub->GetInputClass(aIndex, aClass)) return false;
  return true;
}

int32_t TFeatureSetLookupSubList::SplitLargeSubTables() {
  // Goes by index because a split may insert into the list, which could invalidate the iterators
  // of a range loop.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->SplitLargeSubTable();
  return Count();
}

void TFeatureSetLookupSubList::PrepareForFontSave() {
  // Going down keeps the indexes still to be visited valid even if a subtable changes the list at
  // or behind its own place.
  for (int32_t i = Count() - 1; i >= 0; --i) Items(i)->PrepareForFontSave();
}

void TFeatureSetLookupSubList::RemoveEmptySubTables() {
  // Deleting shifts the later subtables down by one, so a forward loop would skip the one that
  // moves into the gap. The base Empty answers true, so a kind that does not override it is
  // removed here.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Empty()) Delete(i);
}

// The forwarding passes: the same operation on every subtable, first to last.
#define QUILLANE_SUB_PASS(Name, Params, Args)                           \
  void TFeatureSetLookupSubList::Name Params {                          \
    for (TAbstractFeatureSetLookupSub* sub : *this) sub->Name Args;     \
  }

// Params and Args carry their own parentheses, so the comma in the map type of
// ReplaceAnchorClasses does not split a macro argument. The generated loops use iterators, so an
// operation passed on here must not add or remove subtables of this list.
QUILLANE_SUB_PASS(ForceDefault, (TFontMaster * aMaster), (aMaster))
QUILLANE_SUB_PASS(ForceIntersections, (), ())
QUILLANE_SUB_PASS(DeleteVarLayers, (), ())
QUILLANE_SUB_PASS(DeleteMaster, (const TFontMaster* aMaster), (aMaster))
QUILLANE_SUB_PASS(Reinterpolate, (TFontMaster * aMaster), (aMaster))
QUILLANE_SUB_PASS(BreakClass, (TGlyphClass * aClass), (aClass))
QUILLANE_SUB_PASS(RemoveClasses, (const TGlyphClassSet& aClasses), (aClasses))
QUILLANE_SUB_PASS(AutoClass, (), ())
QUILLANE_SUB_PASS(CalculateDeletionFlags, (), ())
QUILLANE_SUB_PASS(ClearValues, (), ())
QUILLANE_SUB_PASS(DeleteMarkedGlyphs, (), ())
QUILLANE_SUB_PASS(CheckRanges, (), ())
QUILLANE_SUB_PASS(RemoveInvalidItems, (), ())
QUILLANE_SUB_PASS(ReferenceAnchors, (), ())
QUILLANE_SUB_PASS(ReferenceClasses, (bool aIncludeSingle), (aIncludeSingle))
QUILLANE_SUB_PASS(ReferenceLookups, (TLookupReferenceWalk & aWalk), (aWalk))
QUILLANE_SUB_PASS(RemoveAnchorClass, (TAnchorClass * aAnchorClass), (aAnchorClass))
QUILLANE_SUB_PASS(ReplaceAnchorClass, (TAnchorClass * aOld, TAnchorClass* aNew), (aOld, aNew))
QUILLANE_SUB_PASS(ReplaceAnchorClasses, (const std::unordered_map<const TAnchorClass*, TAnchorClass*>& aMerged),
                  (aMerged))
QUILLANE_SUB_PASS(ReplaceLookup, (TAbstractFeatureSetLookup * aOld, TAbstractFeatureSetLookup* aNew), (aOld, aNew))
QUILLANE_SUB_PASS(ResolveReferences, (const TLookupList* aLookups), (aLookups))
QUILLANE_SUB_PASS(MoveCodepoints, (), ())
QUILLANE_SUB_PASS(SortItems, (), ())
QUILLANE_SUB_PASS(BreakReferencedClasses, (), ())

#undef QUILLANE_SUB_PASS


// ---- stored forms

namespace {
constexpr TInternalLookupSubFlags kPrivateDataFlag = 0x0001;
constexpr int32_t kSubTableFlagsVersion = 10;
}  // namespace

void TAbstractFeatureSetLookupSub::LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion) {
  TAbstractFeatureSetObject::LoadFromProjectStreamLL13(aStream, aVersion);
  // Older streams hold no flags word. Returning before the read leaves fInternalFlags as it was
  // and the stream at the next field.
  if (aVersion < kSubTableFlagsVersion) return;
  NeedStreamBytes(aStream, 2);
  fInternalFlags = ReadUInt16(aStream);
  if ((fInternalFlags & kPrivateDataFlag) == 0) return;
  // Private data of a program that wrote it: this one keeps none.
  const int32_t size = ReadStreamCount(aStream, 1);
  // The size counts the bytes after the size field itself, so this lands on the first field of the
  // subtable's own kind.
  aStream.SetPosition(aStream.Position() + size);
}

void TAbstractFeatureSetLookupSub::SaveToProjectStreamLL14(TStream& aStream) {
  TAbstractFeatureSetObject::SaveToProjectStreamLL14(aStream);
  // Collected in memory first, because the flags word comes before the data in the stream and its
  // bit 0 depends on whether there is any data. SavePrivateData may also change the flags, so it
  // has to run before they are written.
  TMemoryStream data;
  SavePrivateData(data);
  if (data.Size() > 0)
    fInternalFlags = static_cast<TInternalLookupSubFlags>(fInternalFlags | kPrivateDataFlag);
  else
    fInternalFlags = static_cast<TInternalLookupSubFlags>(fInternalFlags & ~kPrivateDataFlag);
  WriteUInt16(aStream, fInternalFlags);
  if (data.Size() > 0) {
    WriteInt32(aStream, static_cast<int32_t>(data.Size()));
    aStream.CopyFrom(data, 0);
  }
}

void TAbstractFeatureSetLookupSub::SavePrivateData(TStream& /*aStream*/) { fInternalFlags = 0; }

void TFeatureSetLookupSubList::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
  Clear();
  // A subtable takes at least its name and comment counts.
  const int32_t count = ReadStreamCount(aStream, 8);
  for (int32_t i = 0; i < count; ++i) {
    // The list owns the subtable before it starts reading, so an exception in the read does not
    // leak it.
    TAbstractFeatureSetLookupSub* sub = Add(fParent->CreateSubTable());
    sub->LoadFromProjectStreamLL13(aStream, aVersion);
  }
}

void TFeatureSetLookupSubList::SaveToUndoStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (TAbstractFeatureSetLookupSub* sub : *this) sub->SaveToUndoStream(aStream);
}

// Creates no subtables. The list must hold at least as many as were saved, in the same order,
// since the data is matched by position alone.
void TFeatureSetLookupSubList::LoadFromUndoStream(TStream& aStream) {
  const int32_t count = ReadStreamCount(aStream, 0);
  for (int32_t i = 0; i < count; ++i) Items(i)->LoadFromUndoStream(aStream);
  // Runs after the last subtable has read its data, so no reference is resolved against a
  // half-restored list.
  ResolveReferences(nullptr);
}

void TFeatureSetLookupSubList::SaveToUndoStreamMasters(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (TAbstractFeatureSetLookupSub* sub : *this) sub->SaveToUndoStreamMasters(aStream);
}

void TFeatureSetLookupSubList::LoadFromUndoStreamMasters(TStream& aStream) {
  // The minimum item size is 0 because the base writes no master data, so a valid stream may hold
  // nothing after the count.
  const int32_t count = ReadStreamCount(aStream, 0);
  for (int32_t i = 0; i < count; ++i) Items(i)->LoadFromUndoStreamMasters(aStream);
}

}  // namespace quillane

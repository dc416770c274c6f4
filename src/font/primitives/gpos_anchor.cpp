/*
 * Holds attachment points with 16-bit coordinates, lists of them, and the named classes they
 * belong to. In a list the position of an anchor carries meaning, so absent anchors stay as
 * entries marked null, and deleting sets that mark instead of closing the gap. Locked anchors
 * ignore Move and TransMatrix. Several stream forms exist side by side, and each loader must
 * consume exactly the bytes of its own form, because anchors follow one another without
 * separators. Class names draw on process-wide atomic counters.
 */
#include "font/primitives/gpos_anchor.h"

#include <atomic>
#include <utility>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/glyph_name_rules.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

// ---- TOTGPOSAnchor

bool TOTGPOSAnchor::Matches(const TOTGPOSAnchor* aObject) const {
  // Two null anchors match whatever coordinates they still hold; a null and a real one do not
  // match.
  if (fIsNULL) return aObject != nullptr && aObject->fIsNULL;
  return aObject != nullptr && !aObject->fIsNULL && aObject->fXCoord == fXCoord && aObject->fYCoord == fYCoord;
}

bool TOTGPOSAnchor::SameCoord(int16_t aXCoord, int16_t aYCoord) const {
  return !fIsNULL && fXCoord == aXCoord && fYCoord == aYCoord;
}

// Copies the null mark and position only; flags such as the lock stay as they are in the target.
void TOTGPOSAnchor::Assign(const TOTGPOSAnchor& aSource) {
  fIsNULL = aSource.fIsNULL;
  fXCoord = aSource.fXCoord;
  fYCoord = aSource.fYCoord;
}

TPoint TOTGPOSAnchor::Diff(const TOTGPOSAnchor& aAnchor) const {
  // The subtraction is done in int, so distances beyond 16 bits survive: 30000 and -30000 give
  // 60000.
  return {fXCoord - aAnchor.fXCoord, fYCoord - aAnchor.fYCoord};
}

void TOTGPOSAnchor::Move(double aDiffX, double aDiffY) {
  if (Locked()) return;
  // The offset is added before rounding, so 100 moved by 0.6 becomes 101. The result is stored in
  // 16 bits, so callers must keep it within -32768 to 32767.
  fXCoord = static_cast<int16_t>(RoundToInt(fXCoord + aDiffX));
  fYCoord = static_cast<int16_t>(RoundToInt(fYCoord + aDiffY));
}

void TOTGPOSAnchor::TransMatrix(const TCM& aMatrix) {
  if (Locked()) return;
  const TPoint moved = TransformIntPoint(aMatrix, TPoint{fXCoord, fYCoord});
  fXCoord = static_cast<int16_t>(moved.X);
  fYCoord = static_cast<int16_t>(moved.Y);
}

void TOTGPOSAnchor::Lock(bool aLock) {
  if (aLock)
    fFlags.Include(afLocked);
  else
    fFlags.Exclude(afLocked);
}

void TOTGPOSAnchor::ClearInternalFlags() {
  // Builds the set afresh, so a lock set by Lock is dropped too; only afWasInherited can be
  // present afterwards.
  fFlags = AutoAttach() ? TAnchorFlags{afWasInherited} : TAnchorFlags{};
}

void TOTGPOSAnchor::LoadFromStreamInternal(TStream& aStream) {
  const uint16_t format = ReadUInt16BE(aStream);
  fXCoord = ReadInt16BE(aStream);
  fYCoord = ReadInt16BE(aStream);
  // Format 2 has one more 16-bit field. It is read and discarded so that the stream stands at the
  // next record.
  if (format == 2) ReadUInt16BE(aStream);  // the contour point
}

void TOTGPOSAnchor::SaveToStream(TStream& aStream) const {
  // Format 1 holds just the coordinates, so an anchor read as format 2 is written back without its
  // contour point.
  WriteUInt16BE(aStream, 1);
  WriteInt16BE(aStream, fXCoord);
  WriteInt16BE(aStream, fYCoord);
}

void TOTGPOSAnchor::LoadFromStreamProject(TStream& aStream) {
  fIsNULL = ReadBoolean(aStream);
  // The coordinates follow even for a null anchor, which keeps records the same length when
  // written by SaveToStreamProject.
  LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchor::SaveToStreamProject(TStream& aStream) const {
  WriteBoolean(aStream, fIsNULL);
  SaveToStream(aStream);
}

void TOTGPOSAnchor::LoadFromStreamLL14(TStream& aStream) {
  fIsNULL = ReadBoolean(aStream);
  // This form stores floating-point coordinates, which are rounded to whole units. Values written
  // by SaveToStreamLL14 come back unchanged, as a single holds every 16-bit integer exactly.
  fXCoord = static_cast<int16_t>(RoundToInt(ReadSingle(aStream)));
  fYCoord = static_cast<int16_t>(RoundToInt(ReadSingle(aStream)));
}

void TOTGPOSAnchor::SaveToStreamLL14(TStream& aStream) const {
  WriteBoolean(aStream, fIsNULL);
  WriteSingle(aStream, fXCoord);
  WriteSingle(aStream, fYCoord);
}

bool IsValidAnchor(const TOTGPOSAnchor* aAnchor) { return aAnchor != nullptr && !aAnchor->IsNULL(); }

// ---- TOTGPOSAnchorList

TOTGPOSAnchor* TOTGPOSAnchorList::FindAnchor(int32_t aIndex) const {
  // A null placeholder is still returned as a pointer; only an index outside the list gives
  // nullptr. ValidAnchor tells the two apart.
  return ValidIndex(aIndex) ? &Items(aIndex) : nullptr;
}

bool TOTGPOSAnchorList::ValidAnchor(int32_t aIndex, TOTGPOSAnchor*& aAnchor) const {
  // Set even when the result is false, and may then be nullptr or point to a null anchor.
  aAnchor = FindAnchor(aIndex);
  return IsValidAnchor(aAnchor);
}

bool TOTGPOSAnchorList::ValidAnchor(int32_t aIndex) const { return IsValidAnchor(FindAnchor(aIndex)); }

TOTGPOSAnchor& TOTGPOSAnchorList::ForceAnchor(int32_t aIndex) {
  // Checked first because the loop below would add nothing for a negative index. With an empty
  // list, index 2 adds three null anchors and then makes only the last one real.
  if (aIndex < 0) RaiseListIndexError();
  while (Count() <= aIndex) Add(std::make_unique<TOTGPOSAnchor>()).SetIsNULL(true);
  TOTGPOSAnchor& anchor = Items(aIndex);
  anchor.SetIsNULL(false);
  return anchor;
}

void TOTGPOSAnchorList::DeleteAnchor(int32_t aIndex) {
  // The entry stays, so the anchors after it keep their indexes.
  if (ValidIndex(aIndex)) Items(aIndex).SetIsNULL(true);
}

// Only the null anchors at the end go, since removing one in the middle would shift the rest:
// real, null, real, null shrinks to three entries.
void TOTGPOSAnchorList::Compact() {
  while (Count() > 0 && Items(Count() - 1).IsNULL()) Delete(Count() - 1);
}

bool TOTGPOSAnchorList::ContainsExistingAnchors() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (IsValidAnchor(&Items(i))) return true;
  return false;
}

bool TOTGPOSAnchorList::Matches(const TOTGPOSAnchorList& aObject) const {
  // Trailing null anchors count as a difference, so lists that differ only in them match after
  // Compact on both.
  if (Count() != aObject.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i).Matches(&aObject.Items(i))) return false;
  return true;
}

void TOTGPOSAnchorList::Assign(const TOTGPOSAnchorList& aSource) {
  // Without this check, Clear would empty the source before it is copied.
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) Add(std::make_unique<TOTGPOSAnchor>()).Assign(aSource.Items(i));
}

void TOTGPOSAnchorList::LockAnchors(bool aLock) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Lock(aLock);
}

void TOTGPOSAnchorList::ClearInternalFlags() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ClearInternalFlags();
}

void TOTGPOSAnchorList::ClearReferences() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ClearReferences();
}

void TOTGPOSAnchorList::TransMatrix(const TCM& aMatrix) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).TransMatrix(aMatrix);
}

void TOTGPOSAnchorList::ReferenceAnchor(int32_t aComponentIndex) {
  TOTGPOSAnchor* anchor = nullptr;
  // Null anchors and indexes outside the list take no reference.
  if (ValidAnchor(aComponentIndex, anchor)) anchor->Ref();
}

void TOTGPOSAnchorList::RemoveInheritedAnchors() {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).WasInherited()) Items(i).SetIsNULL(true);
}

// aMinSize is the smallest number of bytes one entry takes in the form being read, letting the
// count be checked against the stream before entries are created.
int32_t TOTGPOSAnchorList::ReadAnchorCount(TStream& aStream, int32_t aMinSize) {
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, aMinSize);
  return count;
}

void TOTGPOSAnchorList::LoadFromStream(TStream& aStream) {
  // Seven bytes are one for the null mark and six for format, X and Y. The count is read before
  // Clear, so an exception at that point leaves the present anchors in place.
  const int32_t count = ReadAnchorCount(aStream, 7);
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(std::make_unique<TOTGPOSAnchor>()).LoadFromStreamProject(aStream);
}

void TOTGPOSAnchorList::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStreamProject(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV2(TStream& aStream) {
  // Six bytes, because this form has no null mark in front of the coordinates.
  const int32_t count = ReadAnchorCount(aStream, 6);
  Clear();
  for (int32_t i = 0; i < count; ++i) Add(std::make_unique<TOTGPOSAnchor>()).LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV1(TStream& aStream) {
  // The oldest form has no count: it is a single anchor, appended to the list.
  Add(std::make_unique<TOTGPOSAnchor>()).LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamLL14(TStream& aStream) {
  // Nine bytes are the null mark and two four-byte floats.
  const int32_t count = ReadAnchorCount(aStream, 9);
  for (int32_t i = 0; i < count; ++i) Add(std::make_unique<TOTGPOSAnchor>()).LoadFromStreamLL14(aStream);
}

void TOTGPOSAnchorList::SaveToStreamLL14(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStreamLL14(aStream);
}

// ---- anchor classes

namespace {

// Fonts are also built on worker threads: the numbers of default class
// names are handed out process-wide.
std::atomic<uint32_t> gAnchorClassNumber{0};
// Counts renamings over all classes, so a changed value says that some name was set, not which
// one. It is accessed with relaxed ordering and therefore does not synchronise access to the names
// themselves.
std::atomic<uint64_t> gAnchorClassNameChanges{0};

}  // namespace

// fetch_add returns the value before the increment, hence the 1 added: the first class is
// "Anchor_00000001", the 26th "Anchor_0000001a".
TAnchorClass::TAnchorClass()
    : fName("Anchor_" + LowerCase(Format("%.8x", {gAnchorClassNumber.fetch_add(1) + 1}))) {}

std::string TAnchorClass::TypeName(bool aMark) const {
  if (fIsCursive) return aMark ? "Entry" : "Exit";
  return aMark ? "Mark" : "Base";
}

void TAnchorClass::SetName(std::string aValue) {
  fName = std::move(aValue);
  // Counted even when the new name equals the old one.
  gAnchorClassNameChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t TAnchorClass::NameChanges() { return gAnchorClassNameChanges.load(std::memory_order_relaxed); }

void TAnchorClass::ForceValidName() {
  fName = SanitizePostScriptName(fName);
  gAnchorClassNameChanges.fetch_add(1, std::memory_order_relaxed);
}

TAnchorClassCursive::TAnchorClassCursive() {
  fIsCursive = true;
  fId = -1;
  // Assigned directly rather than through SetName, so NameChanges does not move.
  fName = "Cursive";
}

}  // namespace quillane

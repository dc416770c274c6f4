// Anchors: the attachment points of mark positioning and cursive attachment,
// grouped in anchor classes (a base class with its mark class, or the
// cursive entry/exit class).
//
// TOTGPOSAnchorList holds the anchors of one glyph for one class, indexed by
// ligature component or anchor slot. Missing entries are NULL anchors (the
// NULL offset of OpenType), so an index stays stable.
//
// Stream forms. The OpenType anchor table: AnchorFormat, XCoordinate and
// YCoordinate (big-endian); format 2 carries a contour point after them,
// which is skipped; format 3's device offsets are not followed; other
// formats read like format 1; writing gives format 1. The older project form
// puts a Boolean byte for IsNULL before that; the project form of generation
// 14 puts the Boolean before X and Y as native 4-byte floats, rounded to
// whole units (halves to even) on reading. Lists store a native 32-bit count
// before their anchors; a count the stream cannot hold raises EReadError and
// changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TOTGPOSAnchor : public TObjectEx {
  QUILLANE_CLASS(TOTGPOSAnchor, TObjectExClass)
 public:
  // Not NULL, at (0, 0), no flags, reference count 0.
  TOTGPOSAnchor() = default;
  TOTGPOSAnchor(const TOTGPOSAnchor&) = delete;
  TOTGPOSAnchor& operator=(const TOTGPOSAnchor&) = delete;

  bool IsNULL() const { return fIsNULL; }
  void SetIsNULL(bool aValue) { fIsNULL = aValue; }
  int16_t XCoord() const { return fXCoord; }
  void SetXCoord(int16_t aValue) { fXCoord = aValue; }
  int16_t YCoord() const { return fYCoord; }
  void SetYCoord(int16_t aValue) { fYCoord = aValue; }
  TAnchorFlags Flags() const { return fFlags; }
  bool Locked() const { return fFlags.Contains(afLocked); }
  bool UsedBy() const { return fFlags.Contains(afUsedBy); }
  // Placed automatically from another glyph's anchor.
  bool AutoAttach() const { return fFlags.Contains(afInherited); }
  bool WasInherited() const { return fFlags.Contains(afWasInherited); }
  // How many lookups refer to the anchor in the current reference pass.
  int32_t RefCount() const { return fRefCount; }

  // A NULL anchor matches exactly a NULL anchor; any other an anchor that is
  // not NULL at the same coordinates.
  bool Matches(const TOTGPOSAnchor* aObject) const;
  // Not NULL and exactly at these coordinates.
  bool SameCoord(int16_t aXCoord, int16_t aYCoord) const;
  // Copies IsNULL and the coordinates; flags and reference count stay.
  void Assign(const TOTGPOSAnchor& aSource);
  // This anchor's coordinates minus aAnchor's.
  TPoint Diff(const TOTGPOSAnchor& aAnchor) const;
  // Unless locked: the rounded sums (halves to even), wrapped to 16 bits.
  void Move(double aDiffX, double aDiffY);
  void Move(const TPoint& aDiff) { Move(aDiff.X, aDiff.Y); }
  // Unless locked: the matrix applied to the point, rounded, wrapped to 16
  // bits.
  void TransMatrix(const TCM& aMatrix);

  void Lock(bool aLock);
  void AutoAttached() { fFlags.Include(afInherited); }
  void UsedByOther() { fFlags.Include(afUsedBy); }
  // One pass of automatic placement is remembered into the next: the flags
  // become afWasInherited alone when afInherited was set, else none.
  void ClearInternalFlags();
  void Ref() { ++fRefCount; }
  void ClearReferences() { fRefCount = 0; }

  void LoadFromStreamInternal(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  void LoadFromStreamProject(TStream& aStream);
  void SaveToStreamProject(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;

 private:
  bool fIsNULL = false;
  int16_t fXCoord = 0;
  int16_t fYCoord = 0;
  TAnchorFlags fFlags;
  int32_t fRefCount = 0;
};

// Assigned and not NULL.
bool IsValidAnchor(const TOTGPOSAnchor* aAnchor);

class TOTGPOSAnchorList : public TOwningObjectList<TOTGPOSAnchor> {
 public:
  // The entry (NULL or not) at a valid index; nil otherwise.
  TOTGPOSAnchor* FindAnchor(int32_t aIndex) const;
  // IsValidAnchor of the entry at the index; aAnchor is the entry, nil for
  // an invalid index.
  bool ValidAnchor(int32_t aIndex, TOTGPOSAnchor*& aAnchor) const;
  bool ValidAnchor(int32_t aIndex) const;
  // Appends NULL anchors until the index exists, then marks the entry not
  // NULL (its coordinates kept) and returns it.
  TOTGPOSAnchor& ForceAnchor(int32_t aIndex);
  // Marks the entry NULL; it stays in the list.
  void DeleteAnchor(int32_t aIndex);
  // Removes NULL entries from the end.
  void Compact();
  bool ContainsExistingAnchors() const;
  bool Matches(const TOTGPOSAnchorList& aObject) const;
  // New anchors copied with TOTGPOSAnchor::Assign replace the entries.
  void Assign(const TOTGPOSAnchorList& aSource);

  void LockAnchors(bool aLock);
  void ClearInternalFlags();
  void ClearReferences();
  void TransMatrix(const TCM& aMatrix);
  // Counts a use of the entry when it is a valid anchor.
  void ReferenceAnchor(int32_t aComponentIndex);
  // Withdraws the anchors placed automatically in the previous pass: every
  // entry with afWasInherited becomes NULL.
  void RemoveInheritedAnchors();

  // Clears, then the count and the anchors in the older project form.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;
  // Clears, then the count and the anchors in the anchor table form.
  void LoadFromStreamLegacyV2(TStream& aStream);
  // Appends one anchor in the anchor table form (no count).
  void LoadFromStreamLegacyV1(TStream& aStream);
  // Appends: the count and the anchors in the generation-14 form.
  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;

 private:
  // Reads the count and checks that the stream can hold that many anchors
  // of at least aMinSize bytes.
  static int32_t ReadAnchorCount(TStream& aStream, int32_t aMinSize);
};

class TAnchorClass {
 public:
  // Named "Anchor_" and 8 lower-case hex digits that no other live class
  // has; Id 0, reference count 0.
  TAnchorClass();
  virtual ~TAnchorClass() = default;
  TAnchorClass(const TAnchorClass&) = delete;
  TAnchorClass& operator=(const TAnchorClass&) = delete;

  bool IsCursive() const { return fIsCursive; }
  const std::string& Name() const { return fName; }
  void SetName(std::string aValue);
  // Grows with every rename of any class, on any thread: a list that
  // remembers what its classes were called knows when to look again.
  static uint64_t NameChanges();
  int32_t RefCount() const { return fRefCount; }
  int32_t Id() const { return fId; }
  void SetId(int32_t aValue) { fId = aValue; }

  // Cursive: "Entry" for the mark side, else "Exit"; otherwise "Mark" or
  // "Base".
  std::string TypeName(bool aMark) const;
  // The name's PostScript-safe form.
  void ForceValidName();
  void Reference() { ++fRefCount; }
  void ClearReferences() { fRefCount = 0; }

 protected:
  bool fIsCursive = false;
  std::string fName;
  int32_t fRefCount = 0;
  int32_t fId = 0;
};

// The cursive class: "Cursive", Id -1.
class TAnchorClassCursive : public TAnchorClass {
 public:
  TAnchorClassCursive();
};

// A base class and the mark class that belongs to it.
struct TMarkAnchorClasses {
  TAnchorClass* AnchorClassBase = nullptr;
  TAnchorClass* AnchorClassMark = nullptr;
};

}  // namespace quillane

// TAnchorClassList: the anchor classes of a font's layout model, which tie
// the base anchors of some glyphs to the mark anchors of others. Beside the
// listed classes every list carries one fixed cursive class, the entry/exit
// class, which has id -1 and no position in the list, and an owning list
// may carry further cursive classes, ids -2, -3, ...: a cursive subtable
// read from a font whose entry or exit anchors differ from those another
// cursive subtable gave the same glyph keeps its anchors in one of them.
//
// A listed class's id is its position once RebuildIds has run; removing a
// class leaves later ids stale until then. Names compare exactly.
//
// The layout model's list owns its classes; TAnchorClassReferenceList holds
// classes that another list owns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "font/primitives/gpos_anchor.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TStream;

class TAnchorClassList {
 public:
  explicit TAnchorClassList(bool aOwnsObjects);
  TAnchorClassList(const TAnchorClassList&) = delete;
  TAnchorClassList& operator=(const TAnchorClassList&) = delete;
  virtual ~TAnchorClassList();

  bool OwnsObjects() const { return fOwnsObjects; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // EArgumentOutOfRangeException outside the list.
  TAnchorClass* Items(int32_t aIndex) const;
  int32_t IndexOf(const TAnchorClass* aClass) const;
  TAnchorClassCursive* EntryExitClass() const { return fEntryExitClass.get(); }
  // The further cursive classes: the one at index i has id -2 - i.
  int32_t CursiveClassCount() const { return static_cast<int32_t>(fCursiveClasses.size()); }
  TAnchorClassCursive* CursiveClasses(int32_t aIndex) const;
  // A new cursive class, its id the next one down.
  TAnchorClassCursive* CreateCursiveClass();
  // Drops the cursive classes from aCount on; no set may use them.
  void TrimCursiveClasses(int32_t aCount);

  // Appends; an owning list takes the class over.
  int32_t Add(TAnchorClass* aClass);
  // Removes the class at the index; an owning list frees it.
  void Delete(int32_t aIndex);
  // Removes every class, the further cursive classes too; an owning list
  // frees them.
  void Clear();
  // Removes the classes of aGone in one pass (the others keep their
  // order); an owning list frees them.
  void DeleteClasses(const std::unordered_set<const TAnchorClass*>& aGone);

  // A new class of that name, its id its position; no duplicate check.
  TAnchorClass* CreateClass(const std::string& aName);
  // A new class "Anchor_" and the next number whose name no listed class
  // has. Numbers are never reused.
  TAnchorClass* CreateUniqueClass();
  TAnchorClass* FindClass(const std::string& aName) const;
  TAnchorClass* ForceClass(const std::string& aName);
  // -1: the entry/exit class; -2 - i: further cursive class i; a position
  // of the list: its class; else nil.
  TAnchorClass* FindClassByIndex(int32_t aIndex) const;
  void RebuildIds();
  void ForceValidNames();
  void ClearReferences();
  // An owning list copies names and ids (ids are not recomputed) and has
  // as many further cursive classes as the source; a non-owning one takes
  // the source's listed class objects.
  void Assign(const TAnchorClassList& aSource);
  // ForceClass of every source class's name, in source order; further
  // cursive classes are added up to the source's count.
  void Merge(const TAnchorClassList& aSource);
  // The very same class objects at every position.
  bool Matches(const TAnchorClassList& aOther) const;
  // The classes a nonspacing mark of that code point is expected to use,
  // by its combining class; an absent class gives none.
  TMarkAnchorClasses GetMarkAnchorClasses(int32_t aCodePoint) const;

  // Generation 14 (little-endian count; per class a big-endian byte
  // length and UTF-16BE name): reading empties the list, creates the
  // classes in order and rebuilds the ids.
  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;
  // Follows the generation 14 form in later frames: the Int32 count of the
  // further cursive classes. Reading makes that many afresh.
  void LoadCursiveClasses(TStream& aStream);
  void SaveCursiveClasses(TStream& aStream) const;
  // Generation 13, read only: an entry count, entry 0 skipped, entry i a
  // class with id i - 1 (a name count of 0 keeps the default name); the
  // ids are not rebuilt.
  void LoadFromStreamLL13(TStream& aStream);

 private:
  bool fOwnsObjects = true;
  int32_t fAnchorCounter = 0;
  std::unique_ptr<TAnchorClassCursive> fEntryExitClass = std::make_unique<TAnchorClassCursive>();
  std::vector<std::unique_ptr<TAnchorClassCursive>> fCursiveClasses;
  std::vector<TAnchorClass*> fItems;
  // Classes a non-owning list created itself.
  std::vector<std::unique_ptr<TAnchorClass>> fCreated;
  // The numbers above the counter that names "Anchor_<n>" took when the
  // classes were last looked at, ascending, and the first one not passed;
  // good while the list and every class name stay as they were then
  // (fTakenStamp: TAnchorClass::NameChanges() at that time).
  bool fTakenKnown = false;
  uint64_t fTakenStamp = 0;
  std::vector<int32_t> fTaken;
  size_t fTakenNext = 0;

  void CollectTakenNumbers();
};

class TAnchorClassReferenceList : public TAnchorClassList {
 public:
  TAnchorClassReferenceList() : TAnchorClassList(false) {}
};

// How much a class matters when several could attach a mark: one bit per
// word found anywhere in the name (case-sensitive): "stacked" 2^20, "top"
// 2^15, "bottom" 2^14, "left" 2^13, "right" 2^12, "cedilla" 2^11, "ogonek"
// 2^10, "horn" 2^9, "hook" 2^8, "ring" 2^7, "caron" 2^6, "overlay" 2^5.
int32_t AnchorClassImportance(const std::string& aName);

// A scratch list of candidate classes; it owns none of them.
class TAnchorClassRefs : public TValueList<TAnchorClass*> {
 public:
  // The most important class first; equal ones keep their order.
  void SortByImportance();
};

}  // namespace quillane

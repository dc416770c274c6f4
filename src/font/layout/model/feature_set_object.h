// The base of every named thing of a layout model (script, language system,
// feature, lookup, subtable, glyph class, rule, variation record) and the
// two list shapes the model keeps them in.
//
// TObjectExData carries a name and an optional owned user object.
// TAbstractFeatureSetObject adds a comment, the id (the index in the owning
// list after that list's RebuildIds), a state, the reference count of the
// last counting pass and the feature set the object belongs to.
//
// TFeatureSetObjectList owns its objects (frees them on Delete, Remove and
// Clear) until AssignItemsByRef or DisableOwnership turns it into a view for
// good. TFeatureSetReferenceList never owns: it lists objects of another
// list of the same set, and its ids are those the owning list gave.
// Indexed access is checked (EArgumentOutOfRangeException).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/object_lists.h"
#include "rtl/work_meter.h"
#include "rtl/enum_set.h"
#include "rtl/sysutils.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TOpenTypeFeatureSet;
class TStream;

// The generation of the set's layout model (LayoutGeneration); nullptr
// without a set.
TEditGeneration* LayoutGenerationOf(TOpenTypeFeatureSet* aFeatureSet);

class TObjectExData : public TObjectEx {
  QUILLANE_CLASS(TObjectExData, TObjectExClass)
 public:
  TObjectExData() = default;
  TObjectExData(const TObjectExData&) = delete;
  TObjectExData& operator=(const TObjectExData&) = delete;

  virtual std::string Name() const { return fName; }
  void SetName(std::string aValue) { fName = std::move(aValue); }
  TObjectEx* UserData() const { return fUserData.get(); }
  // The object takes the user object over and frees it with itself.
  void SetUserData(std::unique_ptr<TObjectEx> aValue) { fUserData = std::move(aValue); }
  // The name reduced to the characters a PostScript name may hold.
  void ForceValidName();

 protected:
  std::string fName;

 private:
  std::unique_ptr<TObjectEx> fUserData;
};

enum TOTFeatureSetState : uint8_t { fssMarkedForDeletion };
using TOpenTypeFeatureSetStates = TEnumSet<TOTFeatureSetState>;

class TAbstractFeatureSetObject : public TObjectExData {
  QUILLANE_CLASS(TAbstractFeatureSetObject, TObjectExClass)
 public:
  // Every object of the layout model made while a file is read or written
  // is charged: objects and their memory are what a hostile table's shared
  // offsets multiply.
  explicit TAbstractFeatureSetObject(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
    TWorkMeter::Charge(wkObject, 1, TWorkStep::LayoutObjects);
  }

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  const std::string& Comment() const { return fComment; }
  void SetComment(std::string aValue) { fComment = std::move(aValue); }
  int32_t Id234() const { return fId234; }
  void SetId234(int32_t aValue) { fId234 = aValue; }
  TOpenTypeFeatureSetStates State() const { return fState; }
  void SetState(TOpenTypeFeatureSetStates aValue) { fState = aValue; }
  int32_t RefCount() const { return fRefCount; }

  virtual std::string DisplayName() const { return Name(); }
  virtual std::string DisplayNameEx() const { return DisplayName(); }
  virtual bool Empty() const { return false; }
  virtual void Clear() {}
  virtual void ClearReferences() { fRefCount = 0; }
  virtual void Reference() { ++fRefCount; }
  // aTimes references at once; the count stops at the largest Integer.
  void ReferenceTimes(int64_t aTimes) {
    fRefCount = static_cast<int32_t>(std::min<int64_t>(int64_t{fRefCount} + aTimes, INT32_MAX));
  }

  // Deep copy within or across feature sets. Raises "Cannot assign "nil" to
  // "%s"" without a source.
  void Assign(const TAbstractFeatureSetObject* aSource);
  // Copy that shares the referenced objects; the source must be of this
  // object's class (or derived from it) and of the same feature set.
  // Errors leave this object unchanged.
  void AssignByRef(const TAbstractFeatureSetObject* aSource);
  // Clear, then name and comment.
  virtual void AssignLL14(const TAbstractFeatureSetObject& aSource);

  // Project form: Clear, then the name and the comment (Int32 count of
  // UTF-16 units, the units little-endian; a count of 0 or less leaves the
  // field as it is). Subclasses read and write their own fields after
  // these two; aVersion is the stored form's version.
  virtual void LoadFromProjectStreamLL13(TStream& aStream, int32_t aVersion);
  virtual void SaveToProjectStreamLL14(TStream& aStream);
  // Undo data of a glyph deletion; nothing for the base.
  virtual void SaveToUndoStream(TStream& /*aStream*/) {}
  virtual void LoadFromUndoStream(TStream& /*aStream*/) {}

 protected:
  // An edit of this object that the set's indexes are made from (a rule's
  // classes, for one).
  void CountLayoutEdit() const { CountEditIn(LayoutGenerationOf(fFeatureSet)); }
  // Name and comment; subclasses copy their own content after them.
  virtual void DoAssign(const TAbstractFeatureSetObject& aSource);
  virtual void DoAssignByRef(const TAbstractFeatureSetObject& aSource);
  // Whether aSource is an instance of this object's class or of a class
  // derived from it (QUILLANE_FEATURE_SET_OBJECT gives every class its own).
  virtual bool IsInstanceOfMyClass(const TAbstractFeatureSetObject& aSource) const;

 private:
  std::string fComment;
  int32_t fId234 = 0;
  TOpenTypeFeatureSetStates fState;
  int32_t fRefCount = 0;
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

// QUILLANE_CLASS for a layout-model object, with the class test that
// AssignByRef needs.
#define QUILLANE_FEATURE_SET_OBJECT(Name, Meta)                                     \
 protected:                                                                         \
  bool IsInstanceOfMyClass(const TAbstractFeatureSetObject& aSource) const override { \
    return dynamic_cast<const Name*>(&aSource) != nullptr;                          \
  }                                                                                 \
  QUILLANE_CLASS(Name, Meta)

// What the two list shapes share: the order, identity look-ups, checked
// access, the ids and the reference counting.
template <class T>
class TFeatureSetListBase {
 public:
  TFeatureSetListBase(const TFeatureSetListBase&) = delete;
  TFeatureSetListBase& operator=(const TFeatureSetListBase&) = delete;
  // Destroying the list is no edit (see TEditGeneration).
  virtual ~TFeatureSetListBase() { FreeAll(); }

  // From now on the list's edits move aGeneration (nullptr: nothing): for
  // the lists the shaper's indexes are made from.
  void CountEditsIn(TEditGeneration* aGeneration) { fGeneration = aGeneration; }

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  bool OwnsObjects() const { return fOwnsObjects; }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  T* Items(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return fItems[static_cast<size_t>(aIndex)];
  }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }
  int32_t IndexOf(const T* aItem) const {
    return ChargedSearch(fItems.begin(), fItems.end(), [aItem](const T* aOther) { return aOther == aItem; });
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }
  typename std::vector<T*>::const_iterator begin() const { return fItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return fItems.end(); }

  // An owning list frees the object.
  void Delete(int32_t aIndex) {
    T* item = Items(aIndex);
    fItems.erase(fItems.begin() + aIndex);
    Edited();
    if (fOwnsObjects) delete item;
  }
  // The former index, -1 when absent; an owning list frees the object.
  int32_t Remove(T* aItem) {
    const int32_t index = IndexOf(aItem);
    if (index >= 0) Delete(index);
    return index;
  }
  // An owning list frees its objects, the last first.
  void Clear() {
    if (fItems.empty()) return;
    Edited();
    FreeAll();
  }
  void Exchange(int32_t aIndex1, int32_t aIndex2) {
    if (!ValidIndex(aIndex1) || !ValidIndex(aIndex2)) RaiseListIndexError();
    std::swap(fItems[static_cast<size_t>(aIndex1)], fItems[static_cast<size_t>(aIndex2)]);
    Edited();
  }
  // aLess must be a strict weak order; equal items keep their order.
  template <class Less>
  void Sort(Less aLess) {
    std::stable_sort(fItems.begin(), fItems.end(), [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    Edited();
  }

  virtual void RebuildIds() {
    for (int32_t i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->SetId234(i);
  }
  void ClearReferences() {
    for (T* item : fItems) item->ClearReferences();
  }
  void ReferenceItems() {
    for (T* item : fItems) item->Reference();
  }

  // Project form: the count, then every object's own form.
  void SaveToProjectStream(TStream& aStream) const {
    WriteInt32(aStream, Count());
    for (T* item : fItems) item->SaveToProjectStreamLL14(aStream);
  }

 protected:
  TFeatureSetListBase(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
      : fOwnsObjects(aOwnsObjects), fFeatureSet(aFeatureSet) {}

  T* InsertPointer(int32_t aIndex, T* aItem) {
    if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
    fItems.insert(fItems.begin() + aIndex, aItem);
    Edited();
    return aItem;
  }
  // Takes the object out without freeing it.
  T* ExtractPointer(int32_t aIndex) {
    T* item = Items(aIndex);
    fItems.erase(fItems.begin() + aIndex);
    Edited();
    return item;
  }

  bool fOwnsObjects;

 private:
  void Edited() const { CountEditIn(fGeneration); }
  // An owning list frees its objects, the last first.
  void FreeAll() {
    while (!fItems.empty()) {
      T* item = fItems.back();
      fItems.pop_back();
      if (fOwnsObjects) delete item;
    }
  }

  TOpenTypeFeatureSet* fFeatureSet;
  std::vector<T*> fItems;
  TEditGeneration* fGeneration = nullptr;
};

template <class T>
class TFeatureSetObjectList : public TFeatureSetListBase<T> {
 public:
  explicit TFeatureSetObjectList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects = true)
      : TFeatureSetListBase<T>(aFeatureSet, aOwnsObjects) {}

  // While the list owns its objects it takes them over; a list that has
  // become a view takes only references (AddRef).
  template <class U>
  U* Add(std::unique_ptr<U> aItem) {
    return static_cast<U*>(Insert(this->Count(), std::move(aItem)));
  }
  T* Insert(int32_t aIndex, std::unique_ptr<T> aItem) {
    RequireOwnership(true);
    T* item = this->InsertPointer(aIndex, aItem.get());
    aItem.release();
    return item;
  }
  T* AddRef(T* aItem) {
    RequireOwnership(false);
    return this->InsertPointer(this->Count(), aItem);
  }
  T* InsertRef(int32_t aIndex, T* aItem) {
    RequireOwnership(false);
    return this->InsertPointer(aIndex, aItem);
  }
  // Hands the object to the caller.
  std::unique_ptr<T> Extract(int32_t aIndex) {
    RequireOwnership(true);
    return std::unique_ptr<T>(this->ExtractPointer(aIndex));
  }
  // Frees the owned objects, stops owning for good and lists the objects
  // of aOther in order: the list becomes a view of them.
  template <class L>
  void AssignItemsByRef(const L& aOther) {
    this->Clear();
    this->fOwnsObjects = false;
    for (T* item : aOther) this->InsertPointer(this->Count(), item);
  }
  // Stops owning for good; the objects listed now stay alive.
  void DisableOwnership() { this->fOwnsObjects = false; }
  // Empties the list (freeing only what it owns) and owns what is added
  // from now on.
  void ClearAndOwn() {
    this->Clear();
    this->fOwnsObjects = true;
  }

 private:
  void RequireOwnership(bool aOwning) const {
    if (this->fOwnsObjects != aOwning)
      throw Exception(aOwning ? "The list does not own its objects" : "The list owns its objects");
  }
};

template <class T>
class TFeatureSetReferenceList : public TFeatureSetListBase<T> {
 public:
  explicit TFeatureSetReferenceList(TOpenTypeFeatureSet* aFeatureSet) : TFeatureSetListBase<T>(aFeatureSet, false) {}

  T* Add(T* aItem) { return this->InsertPointer(this->Count(), aItem); }
  T* Insert(int32_t aIndex, T* aItem) { return this->InsertPointer(aIndex, aItem); }
  // Ids belong to the owning list.
  void RebuildIds() override {}
  // Deletes every occurrence, the last first; true when one was there.
  bool RemoveAll(const T* aItem) {
    bool removed = false;
    for (int32_t i = this->Count() - 1; i >= 0; --i) {
      if (this->Items(i) == aItem) {
        this->Delete(i);
        removed = true;
      }
    }
    return removed;
  }
  // Appends unless the object is listed already.
  void AddUnique(T* aItem) {
    if (!this->Contains(aItem)) Add(aItem);
  }
  template <class L>
  void AppendByRef(const L& aOther) {
    for (T* item : aOther) Add(item);
  }
  // Project form: the count, then every object's id (the owning list's
  // ids must have been rebuilt).
  void SaveToProjectStream(TStream& aStream) const {
    WriteInt32(aStream, this->Count());
    for (T* item : *this) WriteInt32(aStream, item->Id234());
  }
};

// A name or comment of a project form: Int32 count of UTF-16 units, the
// units little-endian; a count of 0 or less leaves the field as it is.
void ReadProjectText(TStream& aStream, std::string& aField);

// The first item of the list with exactly that name; nil when none.
template <class L>
auto FindItemByName(const L& aList, const std::string& aName) -> decltype(aList.Items(0)) {
  const int32_t found = ChargedSearch(aList.begin(), aList.end(), [&aName](const auto* aItem) { return aItem->Name() == aName; });
  return found < 0 ? nullptr : aList.Items(found);
}

// The first item of the list with the tag; nil when none.
template <class L, class Tag>
auto FindItemByTag(const L& aList, Tag aTag) -> decltype(aList.Items(0)) {
  const int32_t found = ChargedSearch(aList.begin(), aList.end(), [aTag](const auto* aItem) { return aItem->Tag() == aTag; });
  return found < 0 ? nullptr : aList.Items(found);
}

// False for a name empty after trimming; else true when no other item of
// the list has the same trimmed name, ASCII case ignored.
template <class L, class T>
bool HasUniqueTrimmedName(const L& aList, const T& aItem) {
  const std::string name = Trim(aItem.Name());
  if (name.empty()) return false;
  for (const auto* item : aList)
    if (item != &aItem && SameText(Trim(item->Name()), name)) return false;
  return true;
}

}  // namespace quillane

// The two list shapes of the variation model: an owning list that frees its
// objects when they are deleted or cleared (and hands them out of the list
// only through Extract), and a list of references that frees nothing.
// Indexed access is checked: a position outside the list raises
// EArgumentOutOfRangeException "Argument out of range".
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

[[noreturn]] inline void RaiseListIndexError() { throw EArgumentOutOfRangeException("Argument out of range"); }

// One process-wide count of the edits of what the layout lookups' rule
// indexes are made from: lists of glyphs (a glyph class's), a pair
// subtable's rules, a GPOS value's layers and their values, the classes of
// a pair rule, the kind of a glyph class, lists of glyph classes (a mark
// attachment's bases, a context rule's classes), a mark attachment's pairs
// and their mark classes, a context subtable's rules. An index found up to
// date at one count is still up to date while the count stays, so shaping
// text line after line looks at the rules once, not once a line. An edit
// of any font counts, so a changed count only means "look again".
inline std::atomic<uint64_t> gLayoutModelEditCount{0};
inline uint64_t LayoutModelEditCount() { return gLayoutModelEditCount.load(std::memory_order_acquire); }
inline void CountLayoutModelEdit() { gLayoutModelEditCount.fetch_add(1, std::memory_order_acq_rel); }

class TGlyphClass;
class TContextRule;
class TGlyphContainer;
class TGPOSPair;
class TGPOSValueLayerMasterPrimary;
class TMarkBaseSetAnchorPair;

// The list kinds whose edits count (every list of glyphs among them).
template <class T>
struct TListEditsCount : std::false_type {};
template <>
struct TListEditsCount<TGlyphContainer> : std::true_type {};
template <>
struct TListEditsCount<TGPOSPair> : std::true_type {};
template <>
struct TListEditsCount<TGPOSValueLayerMasterPrimary> : std::true_type {};
template <>
struct TListEditsCount<TGlyphClass> : std::true_type {};
template <>
struct TListEditsCount<TMarkBaseSetAnchorPair> : std::true_type {};
template <>
struct TListEditsCount<TContextRule> : std::true_type {};

template <class T>
class TOwningObjectList {
 public:
  TOwningObjectList() = default;
  TOwningObjectList(const TOwningObjectList&) = delete;
  TOwningObjectList& operator=(const TOwningObjectList&) = delete;
  // A list being destroyed is no edit: whatever held or indexed its
  // objects was edited or destroyed first. (Counting here would let the
  // objects freed by a background thread disturb every index in the
  // process.)
  virtual ~TOwningObjectList() { FreeAll(); }

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  T& Items(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return *fItems[static_cast<size_t>(aIndex)];
  }

  T& Add(std::unique_ptr<T> aItem) { return Insert(Count(), std::move(aItem)); }
  // aIndex may be Count (append).
  T& Insert(int32_t aIndex, std::unique_ptr<T> aItem) {
    if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
    // The list owns the object once it holds it (aItem frees it when the
    // insertion throws).
    fItems.insert(fItems.begin() + aIndex, aItem.get());
    Edited();
    return *aItem.release();
  }
  // Frees the object.
  void Delete(int32_t aIndex) { Extract(aIndex).reset(); }
  // Takes the object out of the list without freeing it.
  std::unique_ptr<T> Extract(int32_t aIndex) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    std::unique_ptr<T> item(fItems[static_cast<size_t>(aIndex)]);
    fItems.erase(fItems.begin() + aIndex);
    Edited();
    return item;
  }
  // Puts aItem where the object at aIndex is and hands that object back:
  // nothing else in the list moves.
  std::unique_ptr<T> Replace(int32_t aIndex, std::unique_ptr<T> aItem) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    std::unique_ptr<T> old(fItems[static_cast<size_t>(aIndex)]);
    fItems[static_cast<size_t>(aIndex)] = aItem.release();
    Edited();
    return old;
  }
  // Frees the objects at the indexes, which must ascend without repeats,
  // from the last to the first, as Delete of each from the last would; the
  // objects after them move once, not once per index. A bad index raises
  // before anything changes.
  void DeleteAscending(const std::vector<int32_t>& aIndexes) {
    for (size_t k = 0; k < aIndexes.size(); ++k)
      if (!ValidIndex(aIndexes[k]) || (k > 0 && aIndexes[k] <= aIndexes[k - 1])) RaiseListIndexError();
    if (aIndexes.empty()) return;
    std::vector<std::unique_ptr<T>> freed;
    freed.reserve(aIndexes.size());
    auto out = fItems.begin() + aIndexes.front();
    for (size_t k = 0; k < aIndexes.size(); ++k) {
      const auto gone = fItems.begin() + aIndexes[k];
      freed.emplace_back(*gone);
      // The run of objects up to the next index moves down in one go.
      const auto runEnd = k + 1 < aIndexes.size() ? fItems.begin() + aIndexes[k + 1] : fItems.end();
      out = std::copy(gone + 1, runEnd, out);
    }
    fItems.erase(out, fItems.end());
    Edited();
    while (!freed.empty()) freed.pop_back();
  }
  // Frees the objects from the last to the first.
  void Clear() {
    if (fItems.empty()) return;
    Edited();
    FreeAll();
  }
  void Move(int32_t aFrom, int32_t aTo) {
    if (!ValidIndex(aFrom) || !ValidIndex(aTo)) RaiseListIndexError();
    T* item = fItems[static_cast<size_t>(aFrom)];
    fItems.erase(fItems.begin() + aFrom);
    fItems.insert(fItems.begin() + aTo, item);
    Edited();
  }
  int32_t IndexOf(const T* aItem) const {
    for (size_t i = 0; i < fItems.size(); ++i)
      if (fItems[i] == aItem) return static_cast<int32_t>(i);
    return -1;
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

  // aLess must be a strict weak order on the objects.
  template <class Less>
  void Sort(Less aLess) {
    std::stable_sort(fItems.begin(), fItems.end(), [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    Edited();
  }
  // Puts the object at aOrder[i] at i; aOrder holds every index once.
  void Permute(const std::vector<int32_t>& aOrder) {
    if (aOrder.size() != fItems.size()) RaiseListIndexError();
    std::vector<T*> items(fItems.size());
    for (size_t i = 0; i < aOrder.size(); ++i) {
      if (!ValidIndex(aOrder[i])) RaiseListIndexError();
      items[i] = fItems[static_cast<size_t>(aOrder[i])];
    }
    fItems.swap(items);
    Edited();
  }

 private:
  static void Edited() {
    if constexpr (TListEditsCount<T>::value) CountLayoutModelEdit();
  }
  void FreeAll() {
    while (!fItems.empty()) {
      std::unique_ptr<T> item(fItems.back());
      fItems.pop_back();
    }
  }

  // The objects, owned: plain pointers, so that inserting and deleting in
  // the middle moves them as a block of memory (a long list, such as a
  // glyph run's positions, would otherwise move them one by one).
  std::vector<T*> fItems;
};

template <class T>
class TObjectRefList {
 public:
  TObjectRefList() = default;
  TObjectRefList(const TObjectRefList&) = default;
  TObjectRefList& operator=(const TObjectRefList& aOther) {
    fItems = aOther.fItems;
    Edited();
    return *this;
  }
  virtual ~TObjectRefList() = default;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  T* Items(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return fItems[static_cast<size_t>(aIndex)];
  }
  int32_t Add(T* aItem) {
    fItems.push_back(aItem);
    Edited();
    return Count() - 1;
  }
  void Insert(int32_t aIndex, T* aItem) {
    if (aIndex < 0 || aIndex > Count()) RaiseListIndexError();
    fItems.insert(fItems.begin() + aIndex, aItem);
    Edited();
  }
  void Delete(int32_t aIndex) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    fItems.erase(fItems.begin() + aIndex);
    Edited();
  }
  void Clear() {
    if (fItems.empty()) return;
    fItems.clear();
    Edited();
  }
  int32_t IndexOf(const T* aItem) const {
    const auto it = std::find(fItems.begin(), fItems.end(), aItem);
    return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

  // aLess must be a strict weak order on the referenced objects.
  template <class Less>
  void Sort(Less aLess) {
    std::stable_sort(fItems.begin(), fItems.end(), [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    Edited();
  }

 private:
  static void Edited() {
    if constexpr (TListEditsCount<T>::value) CountLayoutModelEdit();
  }

  std::vector<T*> fItems;
};

// The selection flags of a list's objects: cleared, or synchronised with a
// list of positions (ItemIndex) one way or the other; a position outside the
// list raises before any flag changes.
template <class TList>
void ClearSelectionFlags(TList& aList) {
  for (int32_t i = 0; i < aList.Count(); ++i) aList.Items(i).SetSelected(false);
}

template <class TList, class TIndexList>
void SyncSelectionFlags(TList& aList, TIndexList& aSelection, bool aToList) {
  if (aToList) {
    aSelection.Clear();
    for (int32_t i = 0; i < aList.Count(); ++i)
      if (aList.Items(i).Selected()) aSelection.Add(aList.Items(i).ItemIndex());
    return;
  }
  for (int32_t index : aSelection)
    if (!aList.ValidIndex(index)) RaiseListIndexError();
  ClearSelectionFlags(aList);
  for (int32_t index : aSelection) aList.Items(index).SetSelected(true);
}

}  // namespace quillane

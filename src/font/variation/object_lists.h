// The two list shapes of the variation model: an owning list that frees its
// objects when they are deleted or cleared (and hands them out of the list
// only through Extract), and a list of references that frees nothing.
// Indexed access is checked: a position outside the list raises
// EArgumentOutOfRangeException "Argument out of range".
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {

[[noreturn]] inline void RaiseListIndexError() { throw EArgumentOutOfRangeException("Argument out of range"); }

// The generation of a model's edits: a number that moves with every edit of
// the lists and values counted in it (CountEditsIn), so that whatever was
// made from them and found up to date at one generation stays up to date
// while the generation stays. The model that keeps it outlives everything
// counted in it. A list hands its generation to the objects it takes in
// that count edits of their own (an AdoptEditGeneration member; lists held
// in lists keep their own) and takes it back from those it hands out.
// Destroying a list or an object is no edit: whatever held or indexed them
// was edited or destroyed first.
//
// Whoever reads the model, edits it or keeps caches made from it does so on
// one thread at a time (threads may take turns when something orders them,
// a join or a lock). The increments are atomic only so that a stray edit
// breaks no more than that contract. In builds with assertions a reader
// marks the model as in use (TEditGeneration::TUse: a whole shaping, and
// each edit for its moment), and an edit, a use or a cache built while
// another thread uses it fails an assertion. The members are the same in
// every build, so that a program compiled with another NDEBUG than the
// engine's libraries sees the model where they put it; only the checks are
// left out without assertions.
class TEditGeneration {
 public:
  TEditGeneration() = default;
  TEditGeneration(const TEditGeneration&) = delete;
  TEditGeneration& operator=(const TEditGeneration&) = delete;

  // The model in use by this thread for the scope's life (nested uses of
  // one thread are fine); nothing without assertions.
  class TUse {
   public:
    explicit TUse(TEditGeneration& aGeneration) : fGeneration(aGeneration) { fGeneration.Enter(); }
    ~TUse() { fGeneration.Leave(); }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

   private:
    TEditGeneration& fGeneration;
  };

  uint64_t Value() const { return fValue.load(std::memory_order_relaxed); }
  void Bump();

  // Always false in an engine built without assertions.
  bool UsedByAnotherThread() const;

 private:
  // Defined in the engine's library, not here, so that the checks are the
  // library's whatever NDEBUG a program including this header was built
  // with: inline copies of two settings would disagree on who holds the
  // model (one marks it held, the other never lets it go).
  void Enter();
  void Leave();

  std::atomic<uint64_t> fValue{0};
  // The thread that uses the model and how deeply: kept in every build,
  // looked at only with assertions.
  std::atomic<std::thread::id> fUser{};
  [[maybe_unused]] int32_t fUseDepth = 0;
};

inline void CountEditIn(TEditGeneration* aGeneration) {
  if (aGeneration != nullptr) aGeneration->Bump();
}

// The lists hand their generation to the objects they hold when those count
// edits of their own.
template <class T>
concept CCountsEdits = requires(T& aItem, TEditGeneration* aGeneration) { aItem.AdoptEditGeneration(aGeneration); };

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

  // From now on the list's edits move aGeneration (nullptr: nothing), and so
  // do those of the objects it holds.
  void CountEditsIn(TEditGeneration* aGeneration) {
    fGeneration = aGeneration;
    for (T* item : fItems) Adopt(item);
  }
  TEditGeneration* EditGeneration() const { return fGeneration; }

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
    Adopt(aItem.get());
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
    HandOut(item.get());
    return item;
  }
  // Puts aItem where the object at aIndex is and hands that object back:
  // nothing else in the list moves.
  std::unique_ptr<T> Replace(int32_t aIndex, std::unique_ptr<T> aItem) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    std::unique_ptr<T> old(fItems[static_cast<size_t>(aIndex)]);
    fItems[static_cast<size_t>(aIndex)] = aItem.release();
    Edited();
    Adopt(fItems[static_cast<size_t>(aIndex)]);
    HandOut(old.get());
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
    return ChargedSearch(fItems.begin(), fItems.end(), [aItem](const T* aOther) { return aOther == aItem; });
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
  void Edited() const { CountEditIn(fGeneration); }
  // (A slot may hold nullptr for a while: Replace hands out what it held.)
  void Adopt(T* aItem) const {
    if constexpr (CCountsEdits<T>)
      if (aItem != nullptr) aItem->AdoptEditGeneration(fGeneration);
  }
  static void HandOut(T* aItem) {
    if constexpr (CCountsEdits<T>)
      if (aItem != nullptr) aItem->AdoptEditGeneration(nullptr);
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
  TEditGeneration* fGeneration = nullptr;
};

template <class T>
class TObjectRefList {
 public:
  TObjectRefList() = default;
  // A copy counts its edits nowhere; an assignment keeps where they count.
  TObjectRefList(const TObjectRefList& aOther) : fItems(aOther.fItems) {}
  TObjectRefList& operator=(const TObjectRefList& aOther) {
    fItems = aOther.fItems;
    Edited();
    return *this;
  }
  virtual ~TObjectRefList() = default;

  // From now on the list's edits move aGeneration (nullptr: nothing).
  void CountEditsIn(TEditGeneration* aGeneration) { fGeneration = aGeneration; }
  TEditGeneration* EditGeneration() const { return fGeneration; }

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
    return ChargedSearch(fItems.begin(), fItems.end(), [aItem](const T* aOther) { return aOther == aItem; });
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

  // aLess must be a strict weak order on the referenced objects.
  template <class Less>
  void Sort(Less aLess) {
    std::stable_sort(fItems.begin(), fItems.end(), [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    Edited();
  }

 private:
  void Edited() const { CountEditIn(fGeneration); }

  std::vector<T*> fItems;
  TEditGeneration* fGeneration = nullptr;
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

// The positions of a script segment, owned, with the glyph of each beside
// it, in two arrays that share one gap (a gap buffer). An insertion or a
// deletion first moves the gap to its place, moving only the positions
// between the gap and that place, and then costs nothing per position: the
// edits of a lookup pass go forward through the run with it, so that a pass
// moves every position at most once, however many ligatures or multiple
// substitutions it makes. A plain array would move the whole tail of the
// run at every such edit, and a long run's shaping would grow with the
// square of its length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "font/variation/object_lists.h"
#include "rtl/work_meter.h"

namespace quillane {

template <class T, class G>
class TGapPositionList {
 public:
  TGapPositionList() = default;
  TGapPositionList(const TGapPositionList&) = delete;
  TGapPositionList& operator=(const TGapPositionList&) = delete;
  ~TGapPositionList() { Clear(); }

  int32_t Count() const { return fCount; }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < fCount; }
  // An index before the gap is its own slot: one unsigned comparison both
  // checks it and finds it, as in a plain array. With the gap at the end
  // (where every lookup pass leaves it) that holds for every valid index.
  T& Items(int32_t aIndex) const { return *fItems[CheckedSlot(aIndex)]; }
  G* GlyphAt(int32_t aIndex) const { return fGlyphs[CheckedSlot(aIndex)]; }
  void SetGlyphAt(int32_t aIndex, G* aGlyph) { fGlyphs[CheckedSlot(aIndex)] = aGlyph; }
  // ValidIndex and GlyphAt in one: false for an index out of range.
  bool FindGlyph(int32_t aIndex, G*& aGlyph) const {
    if (static_cast<uint32_t>(aIndex) < static_cast<uint32_t>(fGapStart)) [[likely]] {
      aGlyph = fGlyphs[static_cast<size_t>(aIndex)];
      return true;
    }
    if (static_cast<uint32_t>(aIndex) >= static_cast<uint32_t>(fCount)) return false;
    aGlyph = fGlyphs[static_cast<size_t>(aIndex) + fGapLength];
    return true;
  }
  // The gap to the end, so that the slots are the indexes (the objects
  // after the gap move once).
  void MoveGapToEnd() { MoveGapTo(fCount); }
  bool GapAtEnd() const { return fGapStart == fCount; }

  // aIndex may be Count (append). The list owns the object once it holds
  // it (aItem frees it when the insertion throws).
  T& Insert(int32_t aIndex, std::unique_ptr<T> aItem, G* aGlyph) {
    if (aIndex < 0 || aIndex > fCount) RaiseListIndexError();
    if (fGapLength == 0) Grow();
    if (aIndex != fGapStart) MoveGapTo(aIndex);
    const size_t slot = static_cast<size_t>(fGapStart);
    fItems[slot] = aItem.get();
    fGlyphs[slot] = aGlyph;
    ++fGapStart;
    --fGapLength;
    ++fCount;
    return *aItem.release();
  }
  // Takes the object out without freeing it.
  std::unique_ptr<T> Extract(int32_t aIndex) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    if (aIndex != fGapStart) MoveGapTo(aIndex);
    const size_t slot = static_cast<size_t>(fGapStart) + fGapLength;
    std::unique_ptr<T> item(std::exchange(fItems[slot], nullptr));
    ++fGapLength;
    --fCount;
    return item;
  }
  // Puts aItem where the object at aIndex is and hands that one back.
  std::unique_ptr<T> Replace(int32_t aIndex, std::unique_ptr<T> aItem, G* aGlyph) {
    const size_t slot = CheckedSlot(aIndex);
    std::unique_ptr<T> old(fItems[slot]);
    fItems[slot] = aItem.release();
    fGlyphs[slot] = aGlyph;
    return old;
  }
  // Frees the objects at the indexes, which must ascend without repeats,
  // from the last to the first; the gap passes the objects between the
  // first and the last once. A bad index raises before anything changes.
  void DeleteAscending(const std::vector<int32_t>& aIndexes) {
    for (size_t k = 0; k < aIndexes.size(); ++k)
      if (!ValidIndex(aIndexes[k]) || (k > 0 && aIndexes[k] <= aIndexes[k - 1])) RaiseListIndexError();
    std::vector<std::unique_ptr<T>> freed;
    freed.reserve(aIndexes.size());
    for (size_t k = 0; k < aIndexes.size(); ++k) freed.push_back(Extract(aIndexes[k] - static_cast<int32_t>(k)));
    while (!freed.empty()) freed.pop_back();
  }
  // Frees the objects from the last to the first, each out of the list
  // before it is freed.
  void Clear() {
    MoveGapToEnd();
    while (fCount > 0) {
      --fCount;
      --fGapStart;
      ++fGapLength;
      std::unique_ptr<T> item(std::exchange(fItems[static_cast<size_t>(fCount)], nullptr));
    }
    fItems.reset();
    fGlyphs.reset();
    fGapLength = 0;
  }
  void Move(int32_t aFrom, int32_t aTo) {
    if (!ValidIndex(aFrom) || !ValidIndex(aTo)) RaiseListIndexError();
    G* glyph = GlyphAt(aFrom);
    std::unique_ptr<T> item = Extract(aFrom);
    Insert(aTo, std::move(item), glyph);
  }
  int32_t IndexOf(const T* aItem) const {
    const auto match = [aItem](const T* aOther) { return aOther == aItem; };
    T* const* const items = fItems.get();
    const int32_t before = ChargedSearch(items, items + fGapStart, match);
    if (before >= 0) return before;
    const int32_t after = ChargedSearch(items + fGapStart + fGapLength, items + Capacity(), match);
    return after >= 0 ? fGapStart + after : -1;
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

  // aLess must be a strict weak order on the objects; equal ones keep their
  // order. The glyphs come from aGlyphOf of each object.
  template <class Less, class GlyphOf>
  void Sort(Less aLess, GlyphOf aGlyphOf) {
    MoveGapToEnd();
    std::stable_sort(fItems.get(), fItems.get() + fCount, [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    for (size_t i = 0; i < static_cast<size_t>(fCount); ++i) fGlyphs[i] = aGlyphOf(*fItems[i]);
  }
  // Puts the object at aOrder[i] at i; aOrder holds every index once.
  template <class GlyphOf>
  void Permute(const std::vector<int32_t>& aOrder, GlyphOf aGlyphOf) {
    if (aOrder.size() != static_cast<size_t>(fCount)) RaiseListIndexError();
    for (const int32_t index : aOrder)
      if (!ValidIndex(index)) RaiseListIndexError();
    MoveGapToEnd();
    std::vector<T*> items(static_cast<size_t>(fCount));
    for (size_t i = 0; i < aOrder.size(); ++i) items[i] = fItems[static_cast<size_t>(aOrder[i])];
    std::copy(items.begin(), items.end(), fItems.get());
    for (size_t i = 0; i < static_cast<size_t>(fCount); ++i) fGlyphs[i] = aGlyphOf(*fItems[i]);
  }

 private:
  size_t Capacity() const { return static_cast<size_t>(fCount) + fGapLength; }
  // The slot of a valid index; raises for any other. Kept small, so that
  // it inlines wherever a position is read.
  size_t CheckedSlot(int32_t aIndex) const {
    if (static_cast<uint32_t>(aIndex) < static_cast<uint32_t>(fGapStart)) [[likely]]
      return static_cast<size_t>(aIndex);
    return SlotAfterGap(aIndex);
  }
  [[gnu::noinline]] size_t SlotAfterGap(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return static_cast<size_t>(aIndex) + fGapLength;
  }
  // The gap to start before the object at aIndex (Count: the end).
  void MoveGapTo(int32_t aIndex) {
    if (aIndex == fGapStart || fGapLength == 0) {
      fGapStart = aIndex;
      return;
    }
    T** const items = fItems.get();
    G** const glyphs = fGlyphs.get();
    const std::ptrdiff_t gap = static_cast<std::ptrdiff_t>(fGapLength);
    if (aIndex < fGapStart) {
      // The objects from aIndex up to the gap go behind it.
      std::move_backward(items + aIndex, items + fGapStart, items + fGapStart + gap);
      std::move_backward(glyphs + aIndex, glyphs + fGapStart, glyphs + fGapStart + gap);
    } else {
      // The objects after the gap up to aIndex come before it.
      std::move(items + fGapStart + gap, items + aIndex + gap, items + fGapStart);
      std::move(glyphs + fGapStart + gap, glyphs + aIndex + gap, glyphs + fGapStart);
    }
    fGapStart = aIndex;
  }
  // Room for more: the arrays double (at least 16 slots), the objects after
  // the gap going to the new end. The gap's slots are left as they come.
  void Grow() {
    const size_t size = Capacity();
    const size_t added = std::max<size_t>(16, size);
    const size_t head = static_cast<size_t>(fGapStart);
    const size_t tail = size - head - fGapLength;
    auto items = std::make_unique_for_overwrite<T*[]>(size + added);
    auto glyphs = std::make_unique_for_overwrite<G*[]>(size + added);
    std::copy_n(fItems.get(), head, items.get());
    std::copy_n(fItems.get() + (size - tail), tail, items.get() + (size + added - tail));
    std::copy_n(fGlyphs.get(), head, glyphs.get());
    std::copy_n(fGlyphs.get() + (size - tail), tail, glyphs.get() + (size + added - tail));
    fItems = std::move(items);
    fGlyphs = std::move(glyphs);
    fGapLength += added;
  }

  // Slots [fGapStart, fGapStart + fGapLength) are the gap, Count +
  // fGapLength slots in all; the objects are owned (plain pointers, moved
  // as memory).
  std::unique_ptr<T*[]> fItems;
  std::unique_ptr<G*[]> fGlyphs;
  int32_t fGapStart = 0;
  int32_t fCount = 0;
  size_t fGapLength = 0;
};

}  // namespace quillane

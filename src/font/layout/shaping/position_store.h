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
  T& Items(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return *fItems[Slot(aIndex)];
  }
  G* GlyphAt(int32_t aIndex) const {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    return fGlyphs[Slot(aIndex)];
  }
  void SetGlyphAt(int32_t aIndex, G* aGlyph) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    fGlyphs[Slot(aIndex)] = aGlyph;
  }

  // aIndex may be Count (append). The list owns the object once it holds
  // it (aItem frees it when the insertion throws).
  T& Insert(int32_t aIndex, std::unique_ptr<T> aItem, G* aGlyph) {
    if (aIndex < 0 || aIndex > fCount) RaiseListIndexError();
    if (fGapLength == 0) Grow();
    MoveGapTo(aIndex);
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
    MoveGapTo(aIndex);
    const size_t slot = static_cast<size_t>(fGapStart) + fGapLength;
    std::unique_ptr<T> item(fItems[slot]);
    fItems[slot] = nullptr;
    ++fGapLength;
    --fCount;
    return item;
  }
  // Puts aItem where the object at aIndex is and hands that one back.
  std::unique_ptr<T> Replace(int32_t aIndex, std::unique_ptr<T> aItem, G* aGlyph) {
    if (!ValidIndex(aIndex)) RaiseListIndexError();
    const size_t slot = Slot(aIndex);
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
  // Frees the objects from the last to the first.
  void Clear() {
    while (fCount > 0) Extract(fCount - 1).reset();
    fItems.clear();
    fGlyphs.clear();
    fGapStart = 0;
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
    const auto head = fItems.begin() + fGapStart;
    const int32_t before = ChargedSearch(fItems.begin(), head, match);
    if (before >= 0) return before;
    const int32_t after = ChargedSearch(head + static_cast<std::ptrdiff_t>(fGapLength), fItems.end(), match);
    return after >= 0 ? fGapStart + after : -1;
  }
  bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }

  // aLess must be a strict weak order on the objects; equal ones keep their
  // order. The glyphs come from aGlyphOf of each object.
  template <class Less, class GlyphOf>
  void Sort(Less aLess, GlyphOf aGlyphOf) {
    MoveGapTo(fCount);
    std::stable_sort(fItems.begin(), fItems.begin() + fCount, [&aLess](const T* a, const T* b) { return aLess(*a, *b); });
    for (int32_t i = 0; i < fCount; ++i) fGlyphs[static_cast<size_t>(i)] = aGlyphOf(*fItems[static_cast<size_t>(i)]);
  }
  // Puts the object at aOrder[i] at i; aOrder holds every index once.
  template <class GlyphOf>
  void Permute(const std::vector<int32_t>& aOrder, GlyphOf aGlyphOf) {
    if (aOrder.size() != static_cast<size_t>(fCount)) RaiseListIndexError();
    for (const int32_t index : aOrder)
      if (!ValidIndex(index)) RaiseListIndexError();
    MoveGapTo(fCount);
    std::vector<T*> items(static_cast<size_t>(fCount));
    for (size_t i = 0; i < aOrder.size(); ++i) items[i] = fItems[static_cast<size_t>(aOrder[i])];
    std::copy(items.begin(), items.end(), fItems.begin());
    for (int32_t i = 0; i < fCount; ++i) fGlyphs[static_cast<size_t>(i)] = aGlyphOf(*fItems[static_cast<size_t>(i)]);
  }

 private:
  size_t Slot(int32_t aIndex) const {
    return static_cast<size_t>(aIndex) + (aIndex >= fGapStart ? fGapLength : size_t{0});
  }
  // The gap to start before the object at aIndex (Count: the end).
  void MoveGapTo(int32_t aIndex) {
    if (aIndex == fGapStart || fGapLength == 0) {
      fGapStart = aIndex;
      return;
    }
    const auto items = fItems.begin();
    const auto glyphs = fGlyphs.begin();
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
  // Room for more: the arrays grow by half (at least 16 slots), the objects
  // after the gap moving to the new end.
  void Grow() {
    const size_t size = fItems.size();
    const size_t added = std::max<size_t>(16, size / 2);
    const size_t tail = size - static_cast<size_t>(fGapStart) - fGapLength;
    fItems.resize(size + added);
    fGlyphs.resize(size + added);
    std::move_backward(fItems.begin() + static_cast<std::ptrdiff_t>(size - tail),
                       fItems.begin() + static_cast<std::ptrdiff_t>(size), fItems.end());
    std::move_backward(fGlyphs.begin() + static_cast<std::ptrdiff_t>(size - tail),
                       fGlyphs.begin() + static_cast<std::ptrdiff_t>(size), fGlyphs.end());
    fGapLength += added;
  }

  // Slots [fGapStart, fGapStart + fGapLength) are the gap; the objects are
  // owned (plain pointers, moved as memory).
  std::vector<T*> fItems;
  std::vector<G*> fGlyphs;
  int32_t fGapStart = 0;
  size_t fGapLength = 0;
  int32_t fCount = 0;
};

}  // namespace quillane

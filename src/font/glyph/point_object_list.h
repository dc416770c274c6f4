// TPointObjectList<T>: the ordered list of point references every contour is
// built on, with its curve kind and the index helpers of a ring of points
// (index -1 is the last point, index Count the first).
//
// The list holds raw references and frees nothing itself. Every point added
// or removed goes through the one overridable notification (Notify), which is
// where an owning list frees what leaves it; moving, exchanging, reversing
// and rotating the list (Move, Exchange, Reverse, SetFirstPoint) notify
// nothing, so a point never leaves an owner through them. Replacing an item
// (Put) reports the old point removed and the new one added.
//
// A list of references cannot be copied: a copy would make two owners of the
// same points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

template <class T>
class TPointObjectList : public TValueList<T*> {
  using Base = TValueList<T*>;

 public:
  explicit TPointObjectList(TBezierCurve aBezierCurve) : fBezierCurve(aBezierCurve) {}
  TPointObjectList(const TPointObjectList&) = delete;
  TPointObjectList& operator=(const TPointObjectList&) = delete;
  ~TPointObjectList() override = default;

  TBezierCurve BezierCurve() const { return fBezierCurve; }

  // Replacing a point by itself changes nothing and reports nothing (an
  // owning list would otherwise free the point it keeps).
  void Put(int32_t aIndex, T* aValue) {
    if (Base::Get(aIndex) == aValue) return;
    Base::Put(aIndex, aValue);
  }

  // Takes the point out of aCurIndex and puts it in at aNewIndex; nothing is
  // reported.
  void Move(int32_t aCurIndex, int32_t aNewIndex) {
    Base::CheckIndex(aCurIndex);
    Base::CheckIndex(aNewIndex);
    if (aCurIndex == aNewIndex) return;
    auto& items = Base::fItems;
    if (aCurIndex < aNewIndex) {
      std::rotate(items.begin() + aCurIndex, items.begin() + aCurIndex + 1, items.begin() + aNewIndex + 1);
    } else {
      std::rotate(items.begin() + aNewIndex, items.begin() + aCurIndex, items.begin() + aCurIndex + 1);
    }
  }

  // Reverses the order of the points; nothing is reported.
  void Reverse() { std::reverse(Base::fItems.begin(), Base::fItems.end()); }

  // (Count + aIndex mod Count) mod Count with the remainder taking the sign
  // of aIndex, so every integer maps into 0 .. Count - 1. An empty list has
  // no ring to wrap around: FontException.
  int32_t RealIndex(int32_t aIndex) const { return WrapIndex(aIndex); }
  T* RealPoint(int32_t aIndex) const { return Base::fItems[static_cast<size_t>(WrapIndex(aIndex))]; }
  int32_t PreviousIndex(int32_t Index) const { return WrapIndex(int64_t{Index} - 1); }
  int32_t NextIndex(int32_t Index) const { return WrapIndex(int64_t{Index} + 1); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Base::Count(); }

  // Moves the first point to the end Index times, so that the point that was
  // at Index becomes the first; the cyclic order stays, no point is created,
  // freed or reported. An empty list or an Index of 0 or less is left alone.
  void SetFirstPoint(int32_t Index) {
    const int32_t n = Base::Count();
    if (n == 0 || Index <= 0) return;
    auto& items = Base::fItems;
    std::rotate(items.begin(), items.begin() + Index % n, items.end());
  }

 protected:
  // RealIndex of an index that may lie one step beyond the 32-bit range.
  int32_t WrapIndex(int64_t aIndex) const {
    const int64_t n = Base::Count();
    if (n == 0) RaiseEmptyRing(aIndex);
    return static_cast<int32_t>((n + aIndex % n) % n);
  }

  [[noreturn]] static void RaiseEmptyRing(int64_t aIndex) {
    RaiseFontExceptionFmt("Point index %d cannot be taken round an empty contour", {aIndex});
  }

  TBezierCurve fBezierCurve = bcQuadraticTTF;
};

}  // namespace quillane

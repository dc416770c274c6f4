// TPointSelection: a selection of points of a glyph layer, each entry an
// element (contour) index and a point index. The contour checks collect the
// points they report in it (redundant and suspicious points, duplicate
// knots), the point hit tests fill it, and the editor's point selection is
// one; its mode tells how the editor transforms the selected points.
//
// The list's own add operations never add an equal item twice.
//
// Stream form (little-endian): one byte mode, Int32 count, then per item
// Int32 element index and Int32 point index.
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

struct TPointSelectionItem {
  int32_t ElementIndex = 0;
  int32_t PointIndex = 0;
  bool operator==(const TPointSelectionItem&) const = default;
};

class TPointSelection : public TValueList<TPointSelectionItem> {
 public:
  TPointSelectionMode PointSelectionMode() const { return fPointSelectionMode; }
  void SetPointSelectionMode(TPointSelectionMode aValue) { fPointSelectionMode = aValue; }

  // Appends the pair unless an equal item is already in the list.
  void AddSelection(int32_t aElementIndex, int32_t aPointIndex);
  // Removes an equal item, then inserts the pair at the front: a selected
  // point moves to the front.
  void AddFirstSelection(int32_t aElementIndex, int32_t aPointIndex);
  // Removes the first equal item, if any.
  void RemoveSelection(int32_t aElementIndex, int32_t aPointIndex);
  // Removes an equal item, else appends the pair.
  void ToggleSelection(int32_t aElementIndex, int32_t aPointIndex);
  bool PointSelectionExists(int32_t aElementIndex, int32_t aPointIndex) const {
    return Contains(TPointSelectionItem{aElementIndex, aPointIndex});
  }
  // The position of the first own item that aOther holds too; -1.
  int32_t FindFirst(const TPointSelection& aOther) const;
  // Ascending by ElementIndex, then by PointIndex.
  void SortByIndex();
  // Becomes a copy of aSource's items and mode.
  void Assign(const TPointSelection& aSource);

  // A point was inserted at aPointIndex of the element: the items of that
  // element at or after it follow it up by one.
  void PointInserted(int32_t aElementIndex, int32_t aPointIndex);
  // With two or more items: sorted, then only the first (lowest) point of
  // each element is kept.
  void RestrictOnePerElement();

  // Loading clears the list and appends the stored items as they come. A
  // mode or count the stream cannot hold raises EReadError and changes
  // nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  TPointSelectionMode fPointSelectionMode = psmMove;
};

}  // namespace quillane

// TPointSelection: a selection of points of a glyph layer, each entry an
// element (contour) index and a point index. The contour checks collect the
// points they report in it (redundant and suspicious points, duplicate
// knots), and the editor's point selection is one.
#pragma once

#include <cstdint>

#include "font/primitives/value_lists.h"

namespace quillane {

struct TPointSelectionItem {
  int32_t ElementIndex = 0;
  int32_t PointIndex = 0;
  bool operator==(const TPointSelectionItem&) const = default;
};

class TPointSelection : public TValueList<TPointSelectionItem> {
 public:
  // Appends the pair unless an equal item is already in the list.
  void AddSelection(int32_t aElementIndex, int32_t aPointIndex);
  // Ascending by ElementIndex, then by PointIndex.
  void SortByIndex();
};

}  // namespace quillane

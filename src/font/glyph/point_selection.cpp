#include "font/glyph/point_selection.h"

namespace quillane {

void TPointSelection::AddSelection(int32_t aElementIndex, int32_t aPointIndex) {
  const TPointSelectionItem item{aElementIndex, aPointIndex};
  if (!Contains(item)) Add(item);
}

void TPointSelection::SortByIndex() {
  Sort([](const TPointSelectionItem& a, const TPointSelectionItem& b) {
    if (a.ElementIndex != b.ElementIndex) return a.ElementIndex < b.ElementIndex;
    return a.PointIndex < b.PointIndex;
  });
}

}  // namespace quillane

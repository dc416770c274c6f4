// TElementSelection: a set of element indexes of a glyph layer's outline,
// kept in insertion order. The element list's operations take and fill it
// (elements to delete, elements under a position, decomposed elements), and
// the editor's element selection is one.
#pragma once

#include <cstdint>

#include "font/primitives/value_lists.h"

namespace quillane {

class TElementSelection : public TValueList<int32_t> {
 public:
  // Appends the index unless it is present.
  void AddSelection(int32_t aElementIndex);
  // Removes the index when present, then inserts it at the front: an index
  // already selected moves to the front.
  void AddFirstSelection(int32_t aElementIndex);
  // Removes the first equal index, if any.
  void RemoveSelection(int32_t aElementIndex);
  bool SelectionExists(int32_t aElementIndex) const { return Contains(aElementIndex); }
  // Ascending.
  void SortByIndex();
};

}  // namespace quillane

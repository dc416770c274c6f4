#include "font/glyph/element_selection.h"

namespace quillane {

void TElementSelection::AddSelection(int32_t aElementIndex) {
  if (!Contains(aElementIndex)) Add(aElementIndex);
}

void TElementSelection::AddFirstSelection(int32_t aElementIndex) {
  RemoveSelection(aElementIndex);
  Insert(0, aElementIndex);
}

void TElementSelection::RemoveSelection(int32_t aElementIndex) {
  const int32_t index = IndexOf(aElementIndex);
  if (index >= 0) Delete(index);
}

void TElementSelection::SortByIndex() {
  Sort([](int32_t a, int32_t b) { return a < b; });
}

}  // namespace quillane

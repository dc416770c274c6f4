/*
 * Keeps an ordered list of element and point index pairs free of duplicates while it is edited,
 * and stores it in a stream. The editing methods look a pair up by value before they add or remove
 * it, whereas Assign and LoadFromStream append items unchecked and so reproduce their source
 * exactly. Order carries meaning, as a pair can be put at the front, and sorting replaces that
 * order.
 */
#include "font/glyph/point_selection.h"

#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

void TPointSelection::AddSelection(int32_t aElementIndex, int32_t aPointIndex) {
  const TPointSelectionItem item{aElementIndex, aPointIndex};
  if (!Contains(item)) Add(item);
}

void TPointSelection::AddFirstSelection(int32_t aElementIndex, int32_t aPointIndex) {
  RemoveSelection(aElementIndex, aPointIndex);
  Insert(0, TPointSelectionItem{aElementIndex, aPointIndex});
}

void TPointSelection::RemoveSelection(int32_t aElementIndex, int32_t aPointIndex) {
  const int32_t index = IndexOf(TPointSelectionItem{aElementIndex, aPointIndex});
  if (index >= 0) Delete(index);
}

void TPointSelection::ToggleSelection(int32_t aElementIndex, int32_t aPointIndex) {
  const TPointSelectionItem item{aElementIndex, aPointIndex};
  const int32_t index = IndexOf(item);
  if (index >= 0) {
    Delete(index);
  } else {
    Add(item);
  }
}

int32_t TPointSelection::FindFirst(const TPointSelection& aOther) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (aOther.Contains(Get(i))) return i;
  }
  return -1;
}

void TPointSelection::SortByIndex() {
  Sort([](const TPointSelectionItem& a, const TPointSelectionItem& b) {
    if (a.ElementIndex != b.ElementIndex) return a.ElementIndex < b.ElementIndex;
    return a.PointIndex < b.PointIndex;
  });
}

void TPointSelection::Assign(const TPointSelection& aSource) {
  // Without this test, Clear would empty the source before it is copied.
  if (&aSource == this) return;
  fPointSelectionMode = aSource.fPointSelectionMode;
  Clear();
  for (const TPointSelectionItem& item : aSource) Add(item);
}

void TPointSelection::PointInserted(int32_t aElementIndex, int32_t aPointIndex) {
  for (int32_t i = 0; i < Count(); ++i) {
    TPointSelectionItem item = Get(i);
    // An insertion at point 2 turns the points 1, 2 and 5 of that element into 1, 3 and 6.
    if (item.ElementIndex != aElementIndex || item.PointIndex < aPointIndex) continue;
    ++item.PointIndex;
    Put(i, item);
  }
}

void TPointSelection::RestrictOnePerElement() {
  if (Count() < 2) return;
  SortByIndex();
  // Sorting has put the points of an element side by side, lowest first. Going backwards keeps the
  // unvisited indexes valid after Delete: (0,1), (0,4), (2,3) becomes (0,1), (2,3).
  for (int32_t i = Count() - 1; i > 0; --i) {
    if (Get(i).ElementIndex == Get(i - 1).ElementIndex) Delete(i);
  }
}

void TPointSelection::LoadFromStream(TStream& aStream) {
  const uint8_t mode = ReadUInt8(aStream);
  const int32_t count = ReadInt32(aStream);
  // An item takes 8 bytes, so a count of 3 needs 24 bytes left. The 64-bit product cannot
  // overflow, and the test comes before the vector is allocated.
  if (mode > psmRotateAndSkew || count < 0 || int64_t{count} * 8 > aStream.Size() - aStream.Position()) {
    throw EReadError("The stored point selection is damaged");
  }
  std::vector<TPointSelectionItem> items(static_cast<size_t>(count));
  for (TPointSelectionItem& item : items) {
    item.ElementIndex = ReadInt32(aStream);
    item.PointIndex = ReadInt32(aStream);
  }
  fPointSelectionMode = static_cast<TPointSelectionMode>(mode);
  Clear();
  for (const TPointSelectionItem& item : items) Add(item);
}

void TPointSelection::SaveToStream(TStream& aStream) const {
  WriteUInt8(aStream, fPointSelectionMode);
  WriteInt32(aStream, Count());
  for (const TPointSelectionItem& item : *this) {
    WriteInt32(aStream, item.ElementIndex);
    WriteInt32(aStream, item.PointIndex);
  }
}

}  // namespace quillane

/*
 * Keeps a list of element indexes in order and reports its changes to one handler. The edits go
 * through the base list's own operations, whose notifications arrive in Notify, so no edit calls
 * the handler itself. Assign, FromPoints and LoadFromStream clear the list and then add index by
 * index, so a handler can see it partly filled.
 */
#include "font/glyph/element_selection.h"

#include <vector>

#include "font/glyph/point_selection.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

TElementSelection& TElementSelection::operator=(const TElementSelection& aSource) {
  if (this != &aSource) Assign(aSource);
  return *this;
}

void TElementSelection::Notify(const int32_t& /*aItem*/, TCollectionNotification aAction) {
  // The handler receives the list but neither the item nor the action, so it has to read the list
  // itself.
  if (aAction != cnExtracted && fOnChange) fOnChange(this);
}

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

void TElementSelection::ToggleSelection(int32_t aElementIndex) {
  const int32_t index = IndexOf(aElementIndex);
  if (index >= 0) {
    Delete(index);
  } else {
    Add(aElementIndex);
  }
}

int32_t TElementSelection::FindFirst(const TElementSelection& aOther) const {
  for (int32_t i = 0; i < Count(); ++i) {
    // The result is a position, not an element index: own indexes 5, 8, 2 against 2, 8 give 1.
    if (aOther.Contains(Get(i))) return i;
  }
  return -1;
}

void TElementSelection::SortByIndex() {
  Sort([](int32_t a, int32_t b) { return a < b; });
}

void TElementSelection::Assign(const TElementSelection& aSource) {
  // Without this test Clear would empty the source before the loop reads it.
  if (&aSource == this) return;
  Clear();
  for (int32_t index : aSource) Add(index);
}

void TElementSelection::FromPoints(const TPointSelection& aPoints) {
  Clear();
  for (const TPointSelectionItem& item : aPoints) AddSelection(item.ElementIndex);
}

void TElementSelection::LoadFromStream(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  // The product is taken in 64 bits, since a count of 1073741824 times 4 no longer fits in 32.
  if (count < 0 || int64_t{count} * 4 > aStream.Size() - aStream.Position()) {
    throw EReadError("The stored selection claims more indexes than the data holds");
  }
  std::vector<int32_t> indexes;
  indexes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) indexes.push_back(ReadInt32(aStream));
  // Clearing waits until the reads are done, so a failing read keeps the old selection and fires
  // nothing.
  Clear();
  for (int32_t index : indexes) Add(index);
}

void TElementSelection::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t index : *this) WriteInt32(aStream, index);
}

}  // namespace quillane

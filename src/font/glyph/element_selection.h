// TElementSelection: a set of element indexes of a glyph layer's outline,
// kept in insertion order until sorted. The element list's operations take
// and fill it (elements to delete, elements under a position, decomposed
// elements), the outline checks collect their findings in it, the editor's
// element selection is one, and so is the selection of a glyph's colour
// layers (an index is then a colour layer's position).
//
// The list's own add operations never add an index twice. Every index added
// or removed fires OnChange (sender: the list) when it is set, so the
// owner of an editor selection learns of each change.
//
// Stream form (little-endian): Int32 count, then one Int32 index per item.
#pragma once

#include <cstdint>
#include <functional>

#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TPointSelection;

class TElementSelection : public TValueList<int32_t> {
 public:
  using TChangeEvent = std::function<void(TElementSelection* Sender)>;

  TElementSelection() = default;
  // A copy holds the indexes only, never the change handler.
  TElementSelection(const TElementSelection& aSource) : TValueList<int32_t>(aSource) {}
  TElementSelection& operator=(const TElementSelection& aSource);

  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }

  // Appends the index unless it is present.
  void AddSelection(int32_t aElementIndex);
  // Removes the index when present, then inserts it at the front: an index
  // already selected moves to the front.
  void AddFirstSelection(int32_t aElementIndex);
  // Removes the first equal index, if any.
  void RemoveSelection(int32_t aElementIndex);
  // Removes the index when present, else appends it.
  void ToggleSelection(int32_t aElementIndex);
  bool SelectionExists(int32_t aElementIndex) const { return Contains(aElementIndex); }
  // The position of the first own index that aOther holds too; -1.
  int32_t FindFirst(const TElementSelection& aOther) const;
  // Ascending.
  void SortByIndex();
  // Becomes a copy of aSource's indexes (each change notifies).
  void Assign(const TElementSelection& aSource);
  // The element indexes of the point items, each once, in order of first
  // occurrence.
  void FromPoints(const TPointSelection& aPoints);

  // Loading clears the list and appends the stored indexes as they come. A
  // count the stream cannot hold raises EReadError and changes nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 protected:
  void Notify(const int32_t& aItem, TCollectionNotification aAction) override;

 private:
  TChangeEvent fOnChange;
};

}  // namespace quillane

// The editor selection of a glyph layer: which elements, contours and points
// of the layer's outline are selected, how a selection is handled (whole
// elements, points, colour layers) and transformed, and the cached boxes of
// the selection with the control point around which it is resized or
// rotated.
//
// TGlyphLayerSelection owns the element, contour and point lists; the anchor
// selection and the colour-layer selection belong to the glyph, so that all
// its layers share them. Every item added to or removed from the owned
// element and point lists fires OnChange; a change of the contour list first
// tells the glyph's layers to put their control points back on the contours.
// Changes of the shared lists fire nothing here.
//
// TSelectionBoundingBoxes computes its three boxes (colour layers, elements,
// points; font units, Top the smaller y) on the first read after creation or
// Invalidate, from the selection the owning layer currently uses.
//
// Stream form of the contour list (little-endian): one byte mode, Int32
// count, one Int32 index per item.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "font/glyph/element_selection.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;
class TGlyphContainer;

class TContourSelection : public TValueList<int32_t> {
 public:
  using TChangeEvent = std::function<void(TContourSelection* Sender)>;

  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  TContourSelectionMode ContourSelectionMode() const { return fContourSelectionMode; }
  void SetContourSelectionMode(TContourSelectionMode aValue) { fContourSelectionMode = aValue; }

  void AddSelection(int32_t aContourIndex);
  // Inserts the index at the front only when it is not selected yet; a
  // selected index keeps its place.
  void AddFirstSelection(int32_t aContourIndex);
  void RemoveSelection(int32_t aContourIndex);
  void ToggleSelection(int32_t aContourIndex);
  bool ContourSelectionExists(int32_t aContourIndex) const { return Contains(aContourIndex); }
  int32_t FindFirst(const TContourSelection& aOther) const;
  void SortByIndex();
  // The indexes and the mode.
  void Assign(const TContourSelection& aSource);
  // A count the stream cannot hold raises EReadError and changes nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 protected:
  void Notify(const int32_t& aItem, TCollectionNotification aAction) override;

 private:
  TContourSelectionMode fContourSelectionMode = csmResize;
  TChangeEvent fOnChange;
};

struct TAnchorSelectionItem {
  int32_t AnchorClassIndex = 0;  // -1: the entry/exit class
  bool Mark = false;
  int32_t ComponentIndex = 0;
  bool operator==(const TAnchorSelectionItem&) const = default;
};

// Every item added or removed calls OnChange when it is set.
class TAnchorSelection : public TValueList<TAnchorSelectionItem> {
 public:
  using TChangeEvent = std::function<void()>;

  TAnchorSelection() = default;
  TAnchorSelection(const TAnchorSelection&) = delete;
  TAnchorSelection& operator=(const TAnchorSelection&) = delete;

  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  void AddSelection(const TAnchorSelectionItem& aItem);
  void RemoveSelection(const TAnchorSelectionItem& aItem);
  void ToggleSelection(const TAnchorSelectionItem& aItem);
  bool AnchorSelectionExists(const TAnchorSelectionItem& aItem) const { return Contains(aItem); }
  // The position of the first own item that aOther holds too; -1.
  int32_t FindFirst(const TAnchorSelection& aOther) const;
  // By class index, then mark (false first), then component index.
  void SortByIndex();
  void Assign(const TAnchorSelection& aSource);
  // False when the counts differ; else both lists are sorted and compared
  // item by item.
  bool EqualAnchorSelection(TAnchorSelection& aOther);
  // Stream form (little-endian): Int32 count, then per item Int32 class
  // index, one byte mark (1 or 0; any non-zero byte reads as true) and Int32
  // component index. Loading clears the list and appends the stored items
  // as they come; a count the stream cannot hold raises EReadError and
  // changes nothing.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 protected:
  void Notify(const TAnchorSelectionItem& /*aItem*/, TCollectionNotification /*aAction*/) override {
    if (fOnChange) fOnChange();
  }

 private:
  TChangeEvent fOnChange;
};

class TGlyphLayerSelection : public TObjectEx {
  QUILLANE_CLASS(TGlyphLayerSelection, TObjectExClass)
 public:
  using TChangeEvent = std::function<void(TObjectEx* Sender)>;

  explicit TGlyphLayerSelection(TBaseGlyphLayer* aOwner);
  ~TGlyphLayerSelection() override;
  TGlyphLayerSelection(const TGlyphLayerSelection&) = delete;
  TGlyphLayerSelection& operator=(const TGlyphLayerSelection&) = delete;

  TBaseGlyphLayer* Owner() const { return fOwner; }
  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }

  TElementSelection& ElementSelection() { return *fElementSelection; }
  const TElementSelection& ElementSelection() const { return *fElementSelection; }
  TContourSelection& ContourSelection() { return *fContourSelection; }
  TPointSelection& PointSelection() { return *fPointSelection; }
  const TPointSelection& PointSelection() const { return *fPointSelection; }
  // The glyph's shared lists; nullptr for a layer without a glyph.
  TAnchorSelection* AnchorSelection() const;
  TElementSelection* ColorGlyphSelection() const;

  // Read: a mode not set yet (smUnknown) is derived from how the glyph is
  // drawn in colour where available and stored. Write: see the .cpp.
  TElementSelectionMode SelectionModeForw();
  void SetSelectionModeForw(TElementSelectionMode aValue);
  TContourSelectionMode ContourSelectionModeForw() const { return fContourSelection->ContourSelectionMode(); }
  void SetContourSelectionModeForw(TContourSelectionMode aValue);
  TPointSelectionMode PointSelectionMode() const { return fPointSelection->PointSelectionMode(); }
  void SetPointSelectionMode(TPointSelectionMode aValue);
  TUserSelector UserSelector();

  // ClearSelections, then contour mode csmResize and point mode psmMove.
  void Clear();
  // Empties the colour-layer, element, contour, point and anchor selections.
  void ClearSelections();

  void AddElementSelection(int32_t aElementIndex) { fElementSelection->AddSelection(aElementIndex); }
  void AddFirstElementSelection(int32_t aElementIndex) { fElementSelection->AddFirstSelection(aElementIndex); }
  void RemoveElementSelection(int32_t aElementIndex) { fElementSelection->RemoveSelection(aElementIndex); }
  bool ElementSelectionExists(int32_t aElementIndex) const { return fElementSelection->SelectionExists(aElementIndex); }
  void ClearElementSelection() { fElementSelection->Clear(); }

  void AddContourSelection(int32_t aContourIndex) { fContourSelection->AddSelection(aContourIndex); }
  void RemoveContourSelection(int32_t aContourIndex) { fContourSelection->RemoveSelection(aContourIndex); }
  bool ContourSelectionExists(int32_t aContourIndex) const {
    return fContourSelection->ContourSelectionExists(aContourIndex);
  }
  void ClearContourSelection() { fContourSelection->Clear(); }

  void AddPointSelection(int32_t aElementIndex, int32_t aPointIndex);
  // The item moves (or comes) to the front.
  void AddFirstPointSelection(int32_t aElementIndex, int32_t aPointIndex);
  void RemovePointSelection(int32_t aElementIndex, int32_t aPointIndex);
  bool PointSelectionExists(int32_t aElementIndex, int32_t aPointIndex) const;
  void ClearPointSelection() { fPointSelection->Clear(); }

  void AddColorGlyphSelection(int32_t aIndex);
  void RemoveColorGlyphSelection(int32_t aIndex);
  bool ColorGlyphSelectionExists(int32_t aIndex) const;
  void ClearColorGlyphSelection();

  // Every element index 0 .. n - 1 of the layer's outline.
  void SelectAllElements();
  // Every path element; components are skipped.
  void SelectAllContours();
  void InvertAllElements();
  // (e, p) for every point of every path element.
  void SelectAllPoints();
  void InvertAllPoints();
  void SelectAllColorGlyphs();
  void InvertAllColorGlyphs();
  void SelectFirstElement();
  void SelectFirstComponent();
  void SelectFirstPoint();
  // Every path element selected and no component (true for an outline
  // without elements); marks the selected elements as a side effect.
  bool AllContoursSelected();

  // The colour-layer, element and point lists and the mode; the contour and
  // anchor lists are not copied.
  void Assign(TGlyphLayerSelection& aSource);

 private:
  class TNotifyingPointSelection;
  void DoChange();
  void ContourSelectionChanged();
  TGlyphContainer* Glyph() const;

  TBaseGlyphLayer* fOwner = nullptr;
  std::unique_ptr<TElementSelection> fElementSelection;
  std::unique_ptr<TContourSelection> fContourSelection;
  std::unique_ptr<TPointSelection> fPointSelection;
  TElementSelectionMode fSelectionMode = smUnknown;
  TChangeEvent fOnChange;
};

class TSelectionBoundingBoxes : public TObjectEx {
  QUILLANE_CLASS(TSelectionBoundingBoxes, TObjectExClass)
 public:
  using TChangeEvent = std::function<void(TObjectEx* Sender)>;

  explicit TSelectionBoundingBoxes(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {}
  TSelectionBoundingBoxes(const TSelectionBoundingBoxes&) = delete;
  TSelectionBoundingBoxes& operator=(const TSelectionBoundingBoxes&) = delete;

  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  bool FieldsCalculated() const { return fFieldsCalculated; }

  // The next read recomputes the boxes.
  void Invalidate() { fFieldsCalculated = false; }
  TDoubleRect ColorGlyph();
  TDoubleRect Elements();
  TDoubleRect Point();
  TCoordinatePoint ElementCorner(TCornerKind aCorner);
  TCoordinatePoint PointCorner(TCornerKind aCorner);
  // The next read of ControlPoint moves it to the middle of the element box
  // (of the point box).
  void ResetControlPointContour() { fRecalcControlPointContour = true; }
  void ResetControlPointPoint() { fRecalcControlPointPoint = true; }
  TCoordinatePoint ControlPoint();
  // A point that differs in x or y is stored and fires OnChange.
  void SetControlPoint(const TCoordinatePoint& aValue);

 private:
  void Update();

  TBaseGlyphLayer* fOwner = nullptr;
  bool fFieldsCalculated = false;
  bool fRecalcControlPointContour = false;
  bool fRecalcControlPointPoint = false;
  TDoubleRect fColorGlyphSelectionBoundingBoxUnits;
  TDoubleRect fSelectionBoundingBoxUnitsElements;
  TDoubleRect fPointSelectionBoundingBoxUnits;
  TCoordinatePoint fControlPointUnits;
  TChangeEvent fOnChange;
};

}  // namespace quillane

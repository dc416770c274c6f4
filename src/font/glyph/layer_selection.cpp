/*
 * Holds what is selected in a glyph layer and derives the selection's bounding boxes and control
 * point from it. TGlyphLayerSelection owns the element, contour and point lists and borrows the
 * anchor and colour lists from the glyph. Its own lists report changes to it, and it passes them
 * to one handler through DoChange. TSelectionBoundingBoxes computes its boxes on the first request
 * and keeps them while its calculated flag stands. The lists store indexes, not pointers, so code
 * that turns an index into an element checks it first.
 */
#include "font/glyph/layer_selection.h"

#include <vector>

#include "font/container/color_glyphs.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {

// ---- TContourSelection

void TContourSelection::Notify(const int32_t& /*aItem*/, TCollectionNotification aAction) {
  // The handler runs for each reported item, not once per operation, so it can see a list that is
  // only partly refilled.
  if (aAction != cnExtracted && fOnChange) fOnChange(this);
}

void TContourSelection::AddSelection(int32_t aContourIndex) {
  if (!Contains(aContourIndex)) Add(aContourIndex);
}

void TContourSelection::AddFirstSelection(int32_t aContourIndex) {
  // An index already selected keeps its place: with 4, 7 selected, adding 7 first changes nothing,
  // while adding 2 first gives 2, 4, 7.
  if (!Contains(aContourIndex)) Insert(0, aContourIndex);
}

void TContourSelection::RemoveSelection(int32_t aContourIndex) {
  const int32_t index = IndexOf(aContourIndex);
  if (index >= 0) Delete(index);
}

void TContourSelection::ToggleSelection(int32_t aContourIndex) {
  const int32_t index = IndexOf(aContourIndex);
  if (index >= 0) {
    Delete(index);
  } else {
    Add(aContourIndex);
  }
}

// Returns a position in this list, not a contour index: for 5, 2, 9 against 9, 2 the result is 1,
// the place of 2. The order of aOther does not matter; -1 means nothing is shared.
int32_t TContourSelection::FindFirst(const TContourSelection& aOther) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (aOther.Contains(Get(i))) return i;
  }
  return -1;
}

void TContourSelection::SortByIndex() {
  Sort([](int32_t a, int32_t b) { return a < b; });
}

void TContourSelection::Assign(const TContourSelection& aSource) {
  // Without this test, Clear would empty the source before it was copied.
  if (&aSource == this) return;
  // Set before the items, so handlers called while the list is refilled already see the new mode.
  fContourSelectionMode = aSource.fContourSelectionMode;
  Clear();
  for (int32_t index : aSource) Add(index);
}

void TContourSelection::LoadFromStream(TStream& aStream) {
  const uint8_t mode = ReadUInt8(aStream);
  const int32_t count = ReadInt32(aStream);
  // The product is taken in 64 bits because a large count times 4 would overflow 32. The test
  // comes before the reserve, so a damaged count cannot ask for more memory than the stream could
  // fill.
  if (mode > csmRotateAndSkew || count < 0 || int64_t{count} * 4 > aStream.Size() - aStream.Position()) {
    throw EReadError("The stored contour selection is damaged");
  }
  // The indexes are read into a local list first; if a read throws, the present selection and mode
  // are still untouched.
  std::vector<int32_t> indexes;
  indexes.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) indexes.push_back(ReadInt32(aStream));
  fContourSelectionMode = static_cast<TContourSelectionMode>(mode);
  Clear();
  for (int32_t index : indexes) Add(index);
}

// One mode byte, a four-byte count, then four bytes per index in selection order: three contours
// take 17 bytes. LoadFromStream depends on this layout.
void TContourSelection::SaveToStream(TStream& aStream) const {
  WriteUInt8(aStream, fContourSelectionMode);
  WriteInt32(aStream, Count());
  for (int32_t index : *this) WriteInt32(aStream, index);
}

// ---- TAnchorSelection

void TAnchorSelection::AddSelection(const TAnchorSelectionItem& aItem) {
  if (!Contains(aItem)) Add(aItem);
}

void TAnchorSelection::RemoveSelection(const TAnchorSelectionItem& aItem) {
  const int32_t index = IndexOf(aItem);
  if (index >= 0) Delete(index);
}

void TAnchorSelection::ToggleSelection(const TAnchorSelectionItem& aItem) {
  const int32_t index = IndexOf(aItem);
  if (index >= 0) {
    Delete(index);
  } else {
    Add(aItem);
  }
}

void TAnchorSelection::SortByIndex() {
  Sort([](const TAnchorSelectionItem& a, const TAnchorSelectionItem& b) {
    if (a.AnchorClassIndex != b.AnchorClassIndex) return a.AnchorClassIndex < b.AnchorClassIndex;
    // Within one anchor class, items with Mark false come before those with Mark true; the
    // component index decides only between items equal in both.
    if (a.Mark != b.Mark) return !a.Mark;
    return a.ComponentIndex < b.ComponentIndex;
  });
}

void TAnchorSelection::Assign(const TAnchorSelection& aSource) {
  if (&aSource == this) return;
  Clear();
  for (const TAnchorSelectionItem& item : aSource) Add(item);
}

// Compares without regard to order by sorting both lists in place, so when the counts match both
// lose the order in which their items were selected. With different counts neither is touched.
bool TAnchorSelection::EqualAnchorSelection(TAnchorSelection& aOther) {
  if (Count() != aOther.Count()) return false;
  SortByIndex();
  aOther.SortByIndex();
  return Items() == aOther.Items();
}

int32_t TAnchorSelection::FindFirst(const TAnchorSelection& aOther) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (aOther.Contains(Get(i))) return i;
  }
  return -1;
}

void TAnchorSelection::LoadFromStream(TStream& aStream) {
  // Four bytes of class index, one of mark and four of component index, as SaveToStream writes
  // them; two items therefore need 18 more bytes. Changing an item's stored fields means changing
  // this size as well.
  constexpr int64_t kItemSize = 9;
  const int32_t count = ReadInt32(aStream);
  if (count < 0 || int64_t{count} * kItemSize > aStream.Size() - aStream.Position()) {
    throw EReadError("The stored anchor selection is damaged");
  }
  // Filled completely before Clear, so a failed read leaves the old selection in place.
  std::vector<TAnchorSelectionItem> items(static_cast<size_t>(count));
  for (TAnchorSelectionItem& item : items) {
    item.AnchorClassIndex = ReadInt32(aStream);
    item.Mark = ReadUInt8(aStream) != 0;
    item.ComponentIndex = ReadInt32(aStream);
  }
  Clear();
  for (const TAnchorSelectionItem& item : items) Add(item);
}

void TAnchorSelection::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const TAnchorSelectionItem& item : *this) {
    WriteInt32(aStream, item.AnchorClassIndex);
    WriteUInt8(aStream, item.Mark ? 1 : 0);
    WriteInt32(aStream, item.ComponentIndex);
  }
}

// ---- TGlyphLayerSelection

// The owned point list, reporting every item added or removed.
class TGlyphLayerSelection::TNotifyingPointSelection : public TPointSelection {
 public:
  explicit TNotifyingPointSelection(TGlyphLayerSelection* aOwner) : fOwner(aOwner) {}
  // After this the list can still change, but no longer calls its owner.
  void Disconnect() { fOwner = nullptr; }

 protected:
  void Notify(const TPointSelectionItem& /*aItem*/, TCollectionNotification aAction) override {
    if (aAction != cnExtracted && fOwner != nullptr) fOwner->DoChange();
  }

 private:
  TGlyphLayerSelection* fOwner = nullptr;
};

// The point list reports through its subclass, the other two through handlers set in the body. The
// anchor and colour lists get no handler here, as they belong to the glyph.
TGlyphLayerSelection::TGlyphLayerSelection(TBaseGlyphLayer* aOwner)
    : fOwner(aOwner),
      fElementSelection(std::make_unique<TElementSelection>()),
      fContourSelection(std::make_unique<TContourSelection>()),
      fPointSelection(std::make_unique<TNotifyingPointSelection>(this)) {
  fElementSelection->SetOnChange([this](TElementSelection*) { DoChange(); });
  fContourSelection->SetOnChange([this](TContourSelection*) { ContourSelectionChanged(); });
}

// The lists are destroyed after this body has run. Their links are cut first, so that no late
// notice calls into a selection that is being taken down.
TGlyphLayerSelection::~TGlyphLayerSelection() {
  fOnChange = nullptr;
  fElementSelection->SetOnChange(nullptr);
  fContourSelection->SetOnChange(nullptr);
  // The cast relies on the constructor making fPointSelection as a TNotifyingPointSelection; a
  // list of another type must not be put there.
  static_cast<TNotifyingPointSelection&>(*fPointSelection).Disconnect();
}

void TGlyphLayerSelection::DoChange() {
  if (fOnChange) fOnChange(this);
}

void TGlyphLayerSelection::ContourSelectionChanged() {
  // Done before DoChange, so a handler that asks for the control point finds the reset already
  // made.
  if (fOwner != nullptr && fOwner->Owner() != nullptr) fOwner->Owner()->ResetControlPointContour();
  DoChange();
}

TGlyphContainer* TGlyphLayerSelection::Glyph() const { return fOwner != nullptr ? fOwner->GetGlyph() : nullptr; }

// The list belongs to the glyph, so the selections of all its layers share it; a change made
// through one is seen by the others. The colour selection below works the same way.
TAnchorSelection* TGlyphLayerSelection::AnchorSelection() const {
  TGlyphContainer* glyph = Glyph();
  return glyph != nullptr ? &glyph->AnchorSelection() : nullptr;
}

TElementSelection* TGlyphLayerSelection::ColorGlyphSelection() const {
  TGlyphContainer* glyph = Glyph();
  return glyph != nullptr ? &glyph->ColorGlyphs().Selection() : nullptr;
}

// An unknown mode is worked out from the glyph's colour mode and then kept, without a change
// notice. With no glyph, or a mode not listed, it stays smUnknown and is tried again at the next
// call. Once kept, it does not follow later changes of the glyph.
TElementSelectionMode TGlyphLayerSelection::SelectionModeForw() {
  if (fSelectionMode == smUnknown) {
    if (const TGlyphContainer* glyph = Glyph()) {
      switch (glyph->ModeNormalized(gdmColorIfAvailable)) {
        case gdmMonochrome:
          fSelectionMode = smElement;
          break;
        case gdmColorCOLR:
          fSelectionMode = smColorCOLR;
          break;
        case gdmColorSVG:
          fSelectionMode = smColorSVG;
          break;
        default:
          break;
      }
    }
  }
  return fSelectionMode;
}

void TGlyphLayerSelection::SetSelectionModeForw(TElementSelectionMode aValue) {
  // Compares with the stored mode, not the worked-out one: going from smUnknown to smElement
  // counts as a change even if SelectionModeForw would have answered smElement.
  if (aValue == fSelectionMode) return;
  // Stored before the lists are emptied, because each Clear may call the handler, which should
  // find the new mode. The element selection is kept in every mode.
  fSelectionMode = aValue;
  // Selections that do not belong to the new mode are emptied.
  switch (aValue) {
    case smElement:
      fPointSelection->Clear();
      ClearColorGlyphSelection();
      break;
    case smPoint:
      fContourSelection->Clear();
      ClearColorGlyphSelection();
      break;
    case smColorCOLR:
      fPointSelection->Clear();
      fContourSelection->Clear();
      break;
    case smColorSVG:
      fPointSelection->Clear();
      fContourSelection->Clear();
      ClearColorGlyphSelection();
      break;
    case smUnknown:
      break;
  }
  // Reports the mode itself, since the lists may have been empty already and then gave no notice.
  DoChange();
}

void TGlyphLayerSelection::SetContourSelectionModeForw(TContourSelectionMode aValue) {
  if (aValue == fContourSelection->ContourSelectionMode()) return;
  fContourSelection->SetContourSelectionMode(aValue);
  DoChange();
}

void TGlyphLayerSelection::SetPointSelectionMode(TPointSelectionMode aValue) {
  if (aValue == fPointSelection->PointSelectionMode()) return;
  fPointSelection->SetPointSelectionMode(aValue);
  // Rotation turns about the middle of the point box: bring it up to date.
  if (aValue == psmRotateAndSkew && fOwner != nullptr) fOwner->SelectionBoundingBoxes().Point();
  DoChange();
}

// Translates the selection mode and its submode into one selector. Asking through
// SelectionModeForw settles an unknown mode first; the colour modes, and a mode that stays
// unknown, give usNone.
TUserSelector TGlyphLayerSelection::UserSelector() {
  switch (SelectionModeForw()) {
    case smElement:
      return ContourSelectionModeForw() == csmResize ? usResize : usRotateAndSkew;
    case smPoint:
      switch (fPointSelection->PointSelectionMode()) {
        case psmMove:
          return usMove;
        case psmResize:
          return usResize;
        case psmRotateAndSkew:
          return usRotateAndSkew;
      }
      // Reached only if the stored point mode is none of the three values above.
      return usNone;
    default:
      return usNone;
  }
}

// Returns the contour and point submodes to their starting values but leaves the selection mode: a
// layer in smPoint stays in smPoint.
void TGlyphLayerSelection::Clear() {
  ClearSelections();
  SetContourSelectionModeForw(csmResize);
  SetPointSelectionMode(psmMove);
}

// Also empties the glyph's anchor and colour selections, which the glyph's other layers share.
void TGlyphLayerSelection::ClearSelections() {
  ClearColorGlyphSelection();
  fElementSelection->Clear();
  fContourSelection->Clear();
  fPointSelection->Clear();
  if (TAnchorSelection* anchors = AnchorSelection()) anchors->Clear();
}

void TGlyphLayerSelection::AddPointSelection(int32_t aElementIndex, int32_t aPointIndex) {
  fPointSelection->AddSelection(aElementIndex, aPointIndex);
}

void TGlyphLayerSelection::AddFirstPointSelection(int32_t aElementIndex, int32_t aPointIndex) {
  fPointSelection->AddFirstSelection(aElementIndex, aPointIndex);
}

void TGlyphLayerSelection::RemovePointSelection(int32_t aElementIndex, int32_t aPointIndex) {
  fPointSelection->RemoveSelection(aElementIndex, aPointIndex);
}

bool TGlyphLayerSelection::PointSelectionExists(int32_t aElementIndex, int32_t aPointIndex) const {
  return fPointSelection->PointSelectionExists(aElementIndex, aPointIndex);
}

void TGlyphLayerSelection::AddColorGlyphSelection(int32_t aIndex) {
  if (TElementSelection* colors = ColorGlyphSelection()) colors->AddSelection(aIndex);
}

void TGlyphLayerSelection::RemoveColorGlyphSelection(int32_t aIndex) {
  if (TElementSelection* colors = ColorGlyphSelection()) colors->RemoveSelection(aIndex);
}

bool TGlyphLayerSelection::ColorGlyphSelectionExists(int32_t aIndex) const {
  const TElementSelection* colors = ColorGlyphSelection();
  return colors != nullptr && colors->SelectionExists(aIndex);
}

void TGlyphLayerSelection::ClearColorGlyphSelection() {
  if (TElementSelection* colors = ColorGlyphSelection()) colors->Clear();
}

// The old selection is dropped even when there is no owner to select from.
void TGlyphLayerSelection::SelectAllElements() {
  fElementSelection->Clear();
  if (fOwner == nullptr) return;
  const int32_t count = fOwner->Outline().Elements().Count();
  for (int32_t i = 0; i < count; ++i) fElementSelection->AddSelection(i);
}

// Works on the element selection, not the contour selection: for a path, a component and a path it
// selects elements 0 and 2.
void TGlyphLayerSelection::SelectAllContours() {
  fElementSelection->Clear();
  if (fOwner == nullptr) return;
  const TOutlineElements& elements = fOwner->Outline().Elements();
  for (int32_t i = 0; i < elements.Count(); ++i) {
    if (elements.Element(i)->ElementType() == etPath) fElementSelection->AddSelection(i);
  }
}

// Toggles each index in turn: with four elements and only 1 selected, the result is 0, 2, 3.
void TGlyphLayerSelection::InvertAllElements() {
  if (fOwner == nullptr) return;
  const int32_t count = fOwner->Outline().Elements().Count();
  for (int32_t i = 0; i < count; ++i) fElementSelection->ToggleSelection(i);
}

// Adds to the points already selected instead of starting from an empty list as SelectAllElements
// does. Components have no points of their own here and are passed over.
void TGlyphLayerSelection::SelectAllPoints() {
  if (fOwner == nullptr) return;
  const TOutlineElements& elements = fOwner->Outline().Elements();
  for (int32_t e = 0; e < elements.Count(); ++e) {
    const TOutlinePath* path = elements.Element(e)->AsPath();
    if (path == nullptr) continue;
    for (int32_t p = 0; p < path->Contour().Count(); ++p) AddPointSelection(e, p);
  }
}

void TGlyphLayerSelection::InvertAllPoints() {
  if (fOwner == nullptr) return;
  const TOutlineElements& elements = fOwner->Outline().Elements();
  for (int32_t e = 0; e < elements.Count(); ++e) {
    const TOutlinePath* path = elements.Element(e)->AsPath();
    if (path == nullptr) continue;
    for (int32_t p = 0; p < path->Contour().Count(); ++p) {
      if (PointSelectionExists(e, p)) {
        RemovePointSelection(e, p);
      } else {
        AddPointSelection(e, p);
      }
    }
  }
}

void TGlyphLayerSelection::SelectAllColorGlyphs() {
  TGlyphContainer* glyph = Glyph();
  if (glyph == nullptr) return;
  for (int32_t i = 0; i < glyph->ColorGlyphs().Count(); ++i) AddColorGlyphSelection(i);
}

// Toggles on the glyph's own list, so the result shows in every layer of that glyph.
void TGlyphLayerSelection::InvertAllColorGlyphs() {
  TGlyphContainer* glyph = Glyph();
  if (glyph == nullptr) return;
  for (int32_t i = 0; i < glyph->ColorGlyphs().Count(); ++i) glyph->ColorGlyphs().Selection().ToggleSelection(i);
}

void TGlyphLayerSelection::SelectFirstElement() {
  fElementSelection->Clear();
  if (fOwner != nullptr && fOwner->Outline().Elements().Count() > 0) fElementSelection->AddSelection(0);
}

void TGlyphLayerSelection::SelectFirstComponent() {
  fElementSelection->Clear();
  if (fOwner == nullptr) return;
  TOutlineComponent* component = nullptr;
  if (fOwner->Outline().Elements().FindFirstComponent(component)) {
    fElementSelection->AddSelection(component->ElementIndex());
  }
}

void TGlyphLayerSelection::SelectFirstPoint() {
  fPointSelection->Clear();
  if (fOwner == nullptr) return;
  TOutlinePath* path = nullptr;
  // Only the first path is tried: if it has no points, nothing is selected, even when a later path
  // has some.
  if (fOwner->Outline().Elements().FindFirstPath(path) && path->Contour().Count() > 0) {
    AddPointSelection(path->ElementIndex(), 0);
  }
}

// True when the selected elements are exactly the paths. For a path, a component and a path,
// selecting 0, 2 gives true, while 0 alone or 0, 1, 2 gives false. An outline without elements, or
// no owner, also gives true.
bool TGlyphLayerSelection::AllContoursSelected() {
  if (fOwner == nullptr) return true;
  TOutlineElements& elements = fOwner->Outline().Elements();
  // The marks live on the elements and outlast this call, so those left by earlier work must go
  // first.
  elements.ClearMarks();
  for (int32_t index : *fElementSelection) {
    if (elements.ValidIndex(index)) elements.Element(index)->MarkSelected();
  }
  for (const TOutlineElement* element : elements) {
    const bool path = element->ElementType() == etPath;
    // Fails both on a path that is not selected and on any other element that is.
    if (path != element->Selected()) return false;
  }
  return true;
}

void TGlyphLayerSelection::Assign(TGlyphLayerSelection& aSource) {
  if (&aSource == this) return;
  TElementSelection* colors = ColorGlyphSelection();
  const TElementSelection* sourceColors = aSource.ColorGlyphSelection();
  if (colors != nullptr && sourceColors != nullptr) colors->Assign(*sourceColors);
  fElementSelection->Assign(*aSource.fElementSelection);
  fPointSelection->Assign(*aSource.fPointSelection);
  // Written straight to the field: SetSelectionModeForw would empty lists that have just been
  // copied.
  fSelectionMode = aSource.fSelectionMode;
}

// ---- TSelectionBoundingBoxes

void TSelectionBoundingBoxes::Update() {
  if (fFieldsCalculated) return;
  // Set before the work, so a call that comes back here while the boxes are computed returns at
  // once.
  fFieldsCalculated = true;
  fColorGlyphSelectionBoundingBoxUnits = {};
  fSelectionBoundingBoxUnitsElements = {};
  fPointSelectionBoundingBoxUnits = {};
  if (fOwner == nullptr) return;
  // This may be the default master layer's selection, while the outline measured below is this
  // layer's own; hence the validity checks on each index.
  TGlyphLayerSelection& selection = fOwner->Selection();

  // Colour layers: their glyphs' ink boxes at the owning layer's place.
  if (TGlyphContainer* glyph = fOwner->GetGlyph()) {
    bool first = true;
    TColorGlyphs& colors = glyph->ColorGlyphs();
    for (int32_t index : colors.Selection()) {
      if (!colors.ValidIndex(index)) continue;
      TGlyphContainer* layerGlyph = colors.GetItem(index).Glyph();
      if (layerGlyph == nullptr) continue;
      // The instance may own a layer interpolated just for this measurement, so it has to live
      // until the box has been read.
      const std::unique_ptr<TLayerInstance> instance = layerGlyph->Layers().InstanceNeededEx(fOwner->BaseLayer());
      const TDoubleRect box = instance->Layer().Outline().BoundingBoxInk();
      // The first box replaces the starting value instead of being united with it, so the origin
      // is not drawn in: a single box from 100 to 200 stays 100 to 200.
      fColorGlyphSelectionBoundingBoxUnits = first ? box : UnionDoubleRect(fColorGlyphSelectionBoundingBoxUnits, box);
      first = false;
    }
  }

  TOutlineBase& outline = fOwner->Outline();
  bool first = true;
  for (int32_t index : selection.ElementSelection()) {
    if (!outline.Elements().ValidIndex(index)) continue;
    const TDoubleRect box = outline.ElementVisualBoundingBox(index);
    fSelectionBoundingBoxUnitsElements = first ? box : UnionDoubleRect(fSelectionBoundingBoxUnitsElements, box);
    first = false;
  }

  first = true;
  for (const TPointSelectionItem& item : selection.PointSelection()) {
    TTrueTypePoint* node = nullptr;
    if (!outline.Elements().GetNode(item, node) || node == nullptr) continue;
    if (first) {
      // The first point makes a box without area, which later points stretch: (10, 20) and then
      // (40, 5) give x from 10 to 40 and y from 5 to 20.
      fPointSelectionBoundingBoxUnits = DoubleRect(node->Coordinate.X, node->Coordinate.Y, node->Coordinate.X,
                                                   node->Coordinate.Y);
    } else {
      fPointSelectionBoundingBoxUnits = ExtendRectToPoint(fPointSelectionBoundingBoxUnits, node->Coordinate);
    }
    first = false;
  }
}

TDoubleRect TSelectionBoundingBoxes::ColorGlyph() {
  Update();
  return fColorGlyphSelectionBoundingBoxUnits;
}

TDoubleRect TSelectionBoundingBoxes::Elements() {
  Update();
  return fSelectionBoundingBoxUnitsElements;
}

TDoubleRect TSelectionBoundingBoxes::Point() {
  Update();
  return fPointSelectionBoundingBoxUnits;
}

TCoordinatePoint TSelectionBoundingBoxes::ElementCorner(TCornerKind aCorner) {
  return CornerPointOfRect(Elements(), aCorner);
}

TCoordinatePoint TSelectionBoundingBoxes::PointCorner(TCornerKind aCorner) {
  return CornerPointOfRect(Point(), aCorner);
}

// Takes the middle of a box only when a recalculation is pending; otherwise the stored point
// stands, including one set by hand. If both flags are up, the point box is taken last and wins.
TCoordinatePoint TSelectionBoundingBoxes::ControlPoint() {
  if (fRecalcControlPointContour) {
    // Lowered before the point is set, because the change handler may ask for the control point
    // again and would otherwise start the same recalculation.
    fRecalcControlPointContour = false;
    SetControlPoint(ElementCorner(ckMiddle));
  }
  if (fRecalcControlPointPoint) {
    fRecalcControlPointPoint = false;
    SetControlPoint(PointCorner(ckMiddle));
  }
  return fControlPointUnits;
}

void TSelectionBoundingBoxes::SetControlPoint(const TCoordinatePoint& aValue) {
  // Setting the same coordinates gives no notice, so a handler that writes the value back does not
  // loop.
  if (aValue.X == fControlPointUnits.X && aValue.Y == fControlPointUnits.Y) return;
  // Leaves the recalculation flags alone: if one is still pending, the next ControlPoint call
  // replaces this value.
  fControlPointUnits = aValue;
  if (fOnChange) fOnChange(this);
}

}  // namespace quillane

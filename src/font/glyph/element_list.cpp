/*
 * Implements the list that holds one outline's paths and components and runs the editing, copying,
 * streaming, component resolving and hit testing on them. Additions and removals go through the
 * base list, which calls Notify; Notify frees removed items and calls Changed, which marks the
 * derived contour and member lists stale and fires the callback. Code that reorders fItems or
 * edits contours and members directly has to call Changed itself. Copies between fonts bind
 * components by glyph name and pass AcceptsComponentGlyph, while Assign and the plain stream do
 * not. An element's stored index is only a stamp: it equals the position after ForceValidIndexes,
 * until the order changes again.
 */
#include "font/glyph/element_list.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/container/glyph_name.h"
#include "font/glyph/component_walk.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_bounds.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/glyph_name_rules.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

namespace {

// Hands a temporary list to the deferred-free collector.
void Release(std::unique_ptr<TOutlineElements> aList) {
  if (aList != nullptr) TGarbageCollector::Collect(std::move(aList));
}

}  // namespace

TOutlineElements::TOutlineElements(TOutlineBase* aParent)
    : fParent(aParent), fOutlineContours(std::make_unique<TOutlineContours>()) {
  // The contours belong to their paths. If this view owned them, the Clear in RebuildLists would
  // free contours that are still in use.
  fOutlineContours->SetOwnsObjects(false);
}

TOutlineElements::~TOutlineElements() {
  // Dropped first, because the Clear below still reaches Changed and would otherwise call the
  // handler with a half-destroyed list.
  fOnChange = nullptr;
  fOutlineContours.reset();
  fOutlineComponents.Clear();
  // Must run here and not be left to the base destructor: by then the Notify override is no longer
  // in effect, and the elements would not be deleted.
  Clear();
}

TGlyphContainer* TOutlineElements::GetGlyph() const { return fParent != nullptr ? fParent->GetGlyph() : nullptr; }

TFontContainer* TOutlineElements::GetFontContainer() const {
  const TGlyphContainer* glyph = GetGlyph();
  return glyph != nullptr ? glyph->FontContainer() : nullptr;
}

TBaseLayer* TOutlineElements::BaseLayer() const { return fParent != nullptr ? fParent->BaseLayer() : nullptr; }

void TOutlineElements::Changed() {
  // Set before the handler runs, so that a handler that reads OutlineContours or OutlineComponents
  // gets rebuilt lists and not pointers into a deleted element.
  fListsValid = false;
  if (fOnChange) fOnChange(this);
}

// Removal deletes the element here, while extraction leaves it to whoever extracted it. The
// element is already gone when OnChange fires, so a handler must not reach for it.
void TOutlineElements::Notify(TOutlineElement* const& aItem, TCollectionNotification aAction) {
  if (aAction == cnRemoved) delete aItem;
  Changed();
}

// Refills both views in one pass. An element that is not a path is taken to be a component without
// a further test. Positions in a view are not element positions: path, component, path gives two
// contours and one member, and contour 1 is element 2. The views hold addresses, so values edited
// inside a contour or member show up without a rebuild.
void TOutlineElements::RebuildLists() {
  fOutlineContours->Clear();
  fOutlineComponents.Clear();
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      fOutlineContours->Add(&path->Contour());
    } else {
      fOutlineComponents.Add(&element->AsComponent()->Component());
    }
  }
  fListsValid = true;
}

// Not const, because a stale view is rebuilt on reading. The reference stays the same object, but
// its content is refilled by the first read after a change, so don't walk it while adding or
// removing elements.
const TOutlineContours& TOutlineElements::OutlineContours() {
  if (!fListsValid) RebuildLists();
  return *fOutlineContours;
}

const TOutlineComponents& TOutlineElements::OutlineComponents() {
  if (!fListsValid) RebuildLists();
  return fOutlineComponents;
}

// ---- adding and copying

template <class T>
T* TOutlineElements::InsertNew(int32_t aIndex, std::unique_ptr<T> aElement) {
  // Tested while the unique_ptr still owns the element, so that a bad index frees it. After the
  // release the list is the owner. An index equal to Count appends.
  if (aIndex < 0 || aIndex > Count()) RaiseOutOfRange();
  T* element = aElement.release();
  Insert(aIndex, element);
  return element;
}

TOutlinePath* TOutlineElements::AddPath(std::unique_ptr<TContour> aContour) {
  return InsertNew(Count(), std::make_unique<TOutlinePath>(this, std::move(aContour)));
}

TOutlinePath* TOutlineElements::AddPath(TBezierCurve aBezierCurve) { return InsertPath(Count(), aBezierCurve); }

TOutlinePath* TOutlineElements::InsertPath(int32_t aIndex, TBezierCurve aBezierCurve) {
  return InsertNew(aIndex, std::make_unique<TOutlinePath>(this, aBezierCurve));
}

TOutlineComponent* TOutlineElements::AddComponent() { return InsertComponent(Count()); }

TOutlineComponent* TOutlineElements::InsertComponent(int32_t aIndex) {
  return InsertNew(aIndex, std::make_unique<TOutlineComponent>(this));
}

// Refuses what would close a loop. If this list belongs to glyph 5 and aGlyph is glyph 9, which
// places 5 directly or further down, UsesGlyph(5) is true and the answer is false. A list without
// a glyph cannot be part of a loop, so it accepts anything.
bool TOutlineElements::AcceptsComponentGlyph(TGlyphContainer* aGlyph) const {
  const TGlyphContainer* own = GetGlyph();
  if (own == nullptr) return true;
  return aGlyph != own && !aGlyph->UsesGlyph(own->GlyphIndex());
}

TOutlineElement* TOutlineElements::AddElement(const TOutlineElement& aElement) {
  if (const TOutlinePath* source = aElement.AsPath()) {
    // The curve kind given here is only a starting value; the contour's Assign below brings the
    // source's own kind.
    TOutlinePath* path = AddPath(bcQuadraticTTF);
    path->Flags = source->Flags;
    path->Contour().Assign(source->Contour());
    return path;
  }
  const TCompositeMember& member = aElement.AsComponent()->Component();
  TFontContainer* font = GetFontContainer();
  TGlyphContainer* glyph = nullptr;
  // The lookup goes by name even when both lists share a font, because a glyph index means nothing
  // in another font. A source component that is not bound has no name to look up and is not
  // copied.
  if (font == nullptr || member.GetGlyph() == nullptr || !font->GlyphByName(member.GetGlyph()->Name(), glyph)) {
    return nullptr;
  }
  // Asked before AddComponent, so that a refused element leaves the list untouched and sends no
  // notice.
  if (!AcceptsComponentGlyph(glyph)) return nullptr;
  TOutlineComponent* component = AddComponent();
  component->Flags = aElement.Flags;
  component->Component().Assign(member);
  // Comes after Assign, so that the glyph found in this list's font is the binding that stays, not
  // the one the source member refers to.
  component->Component().ConnectGlyph(glyph);
  return component;
}

void TOutlineElements::AddElements(const TOutlineElements& aElements) {
  // Without this test the loop would append to the very list it is walking.
  if (&aElements == this) return;
  for (const TOutlineElement* element : aElements) AddElement(*element);
}

void TOutlineElements::AddComponents(const TOutlineElements& aSrc) {
  for (const TOutlineElement* element : aSrc) {
    if (element->ElementType() == etComponent) AddElement(*element);
  }
}

void TOutlineElements::AddContours(const TOutlineContours& aOutlineContours) {
  for (const TContour* contour : aOutlineContours) AddPath(bcQuadraticTTF)->Contour().Assign(*contour);
}

// Every source element gives exactly one element here, since components are not put through
// AcceptsComponentGlyph, so positions match between the two lists. The self test has to come
// before Clear, which would empty the source.
void TOutlineElements::Assign(const TOutlineElements& aSource) {
  if (&aSource == this) return;
  Clear();
  for (const TOutlineElement* element : aSource) {
    if (const TOutlinePath* source = element->AsPath()) {
      AddPath(bcQuadraticTTF)->Contour().Assign(source->Contour());
    } else {
      AddComponent()->Component().AssignEx(element->AsComponent()->Component());
    }
  }
}

void TOutlineElements::AssignUniversal(const TOutlineElements& aSource) {
  if (&aSource == this) return;
  // Two lists without a font also compare equal, nullptr against nullptr, and take the direct
  // copy. On the other route AddElement may leave components out, so this list can end up shorter
  // than the source.
  if (GetFontContainer() == aSource.GetFontContainer()) {
    Assign(aSource);
    return;
  }
  Clear();
  for (const TOutlineElement* element : aSource) AddElement(*element);
}

// ---- removing and marking

void TOutlineElements::ClearPaths() {
  // Deleting moves the later elements down by one; going backwards, those have already been seen.
  // Going forwards over two neighbouring paths would skip the second. Each Delete sends its own
  // change notice.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Get(i)->ElementType() == etPath) Delete(i);
  }
}

void TOutlineElements::ClearComponents() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Get(i)->ElementType() == etComponent) Delete(i);
  }
}

void TOutlineElements::ClearMarks() {
  for (TOutlineElement* element : fItems) element->ClearFlags();
}

void TOutlineElements::MarkAllSelected() {
  for (TOutlineElement* element : fItems) element->MarkSelected();
}

void TOutlineElements::DeleteMarkedElements() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Get(i)->Flags.Contains(efMarkedForDeletion)) Delete(i);
  }
}

// Marks first and deletes afterwards, because deleting at once would shift the remaining indexes
// of the selection. An index listed twice only marks its element twice. An invalid index raises in
// the marking loop, before anything is deleted.
void TOutlineElements::DeleteElements(const TElementSelection& aSelection) {
  // Marks left from earlier work would otherwise make DeleteMarkedElements remove elements outside
  // the selection.
  ClearMarks();
  for (int32_t index : aSelection) Get(index)->MarkForDeletion();
  DeleteMarkedElements();
}

void TOutlineElements::DeleteInvalidElements() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Get(i)->IsInvalid()) Delete(i);
  }
}

void TOutlineElements::UpdateSelection(TElementSelection& aSelection) {
  aSelection.Clear();
  // The selection is built from the stamps, which may be out of date after inserts, removals or
  // moves.
  ForceValidIndexes();
  for (const TOutlineElement* element : fItems) {
    if (element->Selected()) aSelection.AddSelection(element->ElementIndex());
  }
}

TElementSelectionInfo TOutlineElements::SelectionInfo(const TElementSelection& aSelection) const {
  TElementSelectionInfo info;
  for (int32_t index : aSelection) {
    // Indexes that no longer name an element are passed over, so the two counts may add up to less
    // than the size of the selection.
    if (!ValidIndex(index)) continue;
    if (Get(index)->ElementType() == etPath) {
      ++info.SelectedContours;
    } else {
      ++info.SelectedComponents;
    }
  }
  return info;
}

// ---- order and indexes

void TOutlineElements::MoveEx(int32_t CurIndex, int32_t NewIndex) {
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex < NewIndex) {
    std::rotate(fItems.begin() + CurIndex, fItems.begin() + CurIndex + 1, fItems.begin() + NewIndex + 1);
  } else if (CurIndex > NewIndex) {
    std::rotate(fItems.begin() + NewIndex, fItems.begin() + CurIndex, fItems.begin() + CurIndex + 1);
  }
  Changed();
}

void TOutlineElements::ForceValidIndexes() {
  for (int32_t i = 0; i < Count(); ++i) fItems[static_cast<size_t>(i)]->fElementIndex = i;
}

// Writes the stamps, not the current positions, which is what lets an order be undone. Stamp A B C
// as 0 1 2, reorder to C A B, and this writes 2 0 1: for each element, the place it came from.
void TOutlineElements::SaveIndexesToStream(TStream& aStream) const {
  for (const TOutlineElement* element : fItems) WriteInt32(aStream, element->fElementIndex);
}

// Takes the list back to the order recorded by SaveIndexesToStream. With C A B and the stream 2 0
// 1, sorting by those numbers gives A B C. The stream carries no count, so the list must hold as
// many elements as when it was written.
void TOutlineElements::RestoreIndexesFromStream(TStream& aStream) {
  // Stamps the order before the sort. If nothing stamps again, saving the indexes afterwards
  // records the way forward: C A B is stamped 0 1 2, the sorted A B C then writes 1 2 0, and
  // restoring that gives C A B again.
  ForceValidIndexes();
  for (TOutlineElement* element : fItems) element->fRevertIndex = ReadInt32(aStream);
  SortByRevertIndex();
}

void TOutlineElements::SortByRevertIndex() {
  // The stable sort keeps elements with equal revert indexes in their present order, so the result
  // does not depend on the sort's inner workings.
  std::stable_sort(fItems.begin(), fItems.end(), [](const TOutlineElement* a, const TOutlineElement* b) {
    return int64_t{a->fRevertIndex} < int64_t{b->fRevertIndex};
  });
  Changed();
}

// ---- lookups

bool TOutlineElements::ElementAsPath(int32_t aElementIndex, TOutlinePath*& aElement) const {
  aElement = ValidIndex(aElementIndex) ? Get(aElementIndex)->AsPath() : nullptr;
  return aElement != nullptr;
}

bool TOutlineElements::ElementAsComponent(int32_t aElementIndex, TOutlineComponent*& aElement) const {
  aElement = ValidIndex(aElementIndex) ? Get(aElementIndex)->AsComponent() : nullptr;
  return aElement != nullptr;
}

bool TOutlineElements::FindFirstPath(TOutlinePath*& aElement) {
  // Stamped so that the caller can use the found element's ElementIndex as its position.
  ForceValidIndexes();
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      aElement = path;
      return true;
    }
  }
  return false;
}

bool TOutlineElements::FindFirstComponent(TOutlineComponent*& aElement) {
  ForceValidIndexes();
  for (TOutlineElement* element : fItems) {
    if (TOutlineComponent* component = element->AsComponent()) {
      aElement = component;
      return true;
    }
  }
  return false;
}

namespace {

// Paths and unbound components never match, not even against an empty name.
bool PlacesGlyphNamed(const TOutlineElement* aElement, const std::string& aGlyphName) {
  const TOutlineComponent* component = aElement->AsComponent();
  const TGlyphContainer* glyph = component != nullptr ? component->Component().GetGlyph() : nullptr;
  return glyph != nullptr && glyph->Name() == aGlyphName;
}

}  // namespace

int32_t TOutlineElements::FindFirst(const std::string& aGlyphName) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (PlacesGlyphNamed(Get(i), aGlyphName)) return i;
  }
  return -1;
}

int32_t TOutlineElements::FindLast(const std::string& aGlyphName) const {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (PlacesGlyphNamed(Get(i), aGlyphName)) return i;
  }
  return -1;
}

// Walks the paths and takes each contour's point count off the number until the rest falls inside
// one. With paths of 4 and 3 points, number 5 leaves 1 and names point 1 of the second path;
// number 7 is past the end and gives false.
bool TOutlineElements::GetNode(int32_t aPointIndex, TTrueTypePoint*& aNode) const {
  aNode = nullptr;
  int64_t remaining = aPointIndex;
  for (const TOutlineElement* element : fItems) {
    const TOutlinePath* path = element->AsPath();
    if (path == nullptr) continue;
    const TContour& contour = path->Contour();
    if (remaining < contour.Count()) {
      aNode = contour.Get(static_cast<int32_t>(remaining));
      return true;
    }
    remaining -= contour.Count();
  }
  return false;
}

bool TOutlineElements::GetNode(int32_t aElementIndex, int32_t aPointIndex, TTrueTypePoint*& aNode) const {
  aNode = nullptr;
  TOutlinePath* path = nullptr;
  if (!ElementAsPath(aElementIndex, path) || !path->Contour().ValidIndex(aPointIndex)) return false;
  aNode = path->Contour().Get(aPointIndex);
  return true;
}

bool TOutlineElements::GetNode(const TPointSelectionItem& aItem, TTrueTypePoint*& aNode) const {
  return GetNode(aItem.ElementIndex, aItem.PointIndex, aNode);
}

// ---- operations on every element

void TOutlineElements::TransMatrix(const TCM& aMatrix) {
  for (TOutlineElement* element : fItems) element->TransMatrix(aMatrix);
}

void TOutlineElements::TransMatrixEx(const TCM& aMatrix) {
  for (TOutlineElement* element : fItems) element->TransMatrixEx(aMatrix);
}

void TOutlineElements::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
  for (TOutlineElement* element : fItems) element->SetBezierCurve(aBezierCurve, aTolerance);
}

void TOutlineElements::OptimizeContours(double aTolerance) {
  for (TOutlineElement* element : fItems) element->OptimizeContour(aTolerance);
}

void TOutlineElements::OptimizeSelectedContours(const TElementSelection& aSelection) {
  for (int32_t index : aSelection) Get(index)->OptimizeContour(2.0);
}

void TOutlineElements::ChangeContourDirections() {
  for (TOutlineElement* element : fItems) element->ChangeContourDirection();
}

void TOutlineElements::RoundCoordinates() {
  for (TOutlineElement* element : fItems) element->RoundCoordinates();
}

void TOutlineElements::RoundCoordinatesEx(int32_t aDecimals) {
  for (TOutlineElement* element : fItems) element->RoundCoordinatesEx(aDecimals);
}

// Works on the contours directly and not through an element method, so the notice is sent here,
// once after the loop. A list with components only changes nothing and sends none.
void TOutlineElements::InitContourFlags() {
  bool hasPath = false;
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      path->Contour().InitFlags();
      hasPath = true;
    }
  }
  if (hasPath) Changed();
}

void TOutlineElements::PerformDoubleStroke() {
  bool hasPath = false;
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      path->Contour().PerformDoubleStroke();
      hasPath = true;
    }
  }
  if (hasPath) Changed();
}

// The matrix is built anew for each element, so each one is transformed in place and not around a
// shared origin. Scaling by 2 with the corner at (100, 50) leaves that corner alone and takes the
// point (110, 50) to (120, 50): 10 from the corner becomes 20.
void TOutlineElements::TransMatrixSolo(const TCM& aMatrix, TCornerKind aCornerKind) {
  for (TOutlineElement* element : fItems) {
    const TCoordinatePoint corner = CornerPointOfRect(element->VisualBoundingBox(), aCornerKind);
    TCM matrix = IdentityMatrix();
    MatrixTranslate(matrix, corner.X, corner.Y);
    matrix = MatrixMultiply(matrix, aMatrix);
    MatrixTranslate(matrix, -corner.X, -corner.Y);
    element->TransMatrix(matrix);
  }
}

// ---- streams

int32_t TOutlineElements::ReadElementCount(TStream& aStream) const {
  const int32_t count = ReadInt32(aStream);
  // Every record takes at least its kind byte.
  if (count < 0 || count > aStream.Size() - aStream.Position()) {
    RaiseFontExceptionFmt("Invalid element count %d", {count});
  }
  return count;
}

TOutlineElement* TOutlineElements::ReadElementRecord(TStream& aStream, int32_t aIndex) {
  // The kind is settled before anything is inserted, so an unknown one raises with the list
  // unchanged.
  const uint8_t kind = ReadUInt8(aStream);
  TOutlineElement* element = nullptr;
  if (kind == etPath) {
    element = InsertPath(aIndex, bcQuadraticTTF);
  } else if (kind == etComponent) {
    element = InsertComponent(aIndex);
  } else {
    RaiseFontException("Unexpected element type");
  }
  // The element is already in the list at this point, so a body that fails to read leaves it
  // there.
  element->LoadFromStream(aStream);
  return element;
}

void TOutlineElements::SaveToStreamEx(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) SaveElementToStream(aStream, i);
}

void TOutlineElements::LoadFromStreamEx(TStream& aStream) {
  // Happens before the count is read, so a rejected count leaves the list empty and not with its
  // former elements.
  Clear();
  const int32_t count = ReadElementCount(aStream);
  // Unbound components are kept until all records are in. Record i is inserted at index i, so
  // dropping one during the loop would put the next index beyond Count and raise.
  for (int32_t i = 0; i < count; ++i) ReadElementRecord(aStream, i);
  // A component whose glyph index names no glyph of this font stays unbound.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    // Only components go. An empty path counts as invalid too but stays, unlike in
    // DeleteInvalidElements.
    if (Get(i)->ElementType() == etComponent && Get(i)->IsInvalid()) Delete(i);
  }
}

void TOutlineElements::SaveElementToStream(TStream& aStream, int32_t aIndex) const {
  const TOutlineElement* element = Get(aIndex);
  WriteUInt8(aStream, element->ElementType());
  element->SaveToStream(aStream);
}

void TOutlineElements::LoadElementFromStream(TStream& aStream, int32_t aIndex) { ReadElementRecord(aStream, aIndex); }

void TOutlineElements::SaveToStreamUniversal(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) SaveElementToStreamUniversal(aStream, i);
}

bool TOutlineElements::ReadElementRecordUniversal(TStream& aStream) {
  const uint8_t kind = ReadUInt8(aStream);
  if (kind == etPath) {
    AddPath(bcQuadraticTTF)->LoadFromStream(aStream);
    return true;
  }
  if (kind != etComponent) RaiseFontException("Unexpected element type");
  // Name, matrix and direction are all read before deciding whether the component can be added. A
  // skipped record thus still leaves the stream at the start of the next one.
  const std::string name = ReadUnicodeString(aStream);
  const TCM matrix = ReadMatrix(aStream);
  const bool opposite = ReadBoolean(aStream);
  TFontContainer* font = GetFontContainer();
  TGlyphContainer* glyph = nullptr;
  if (font == nullptr || !font->GlyphByName(name, glyph) || !AcceptsComponentGlyph(glyph)) return false;
  TCompositeMember& member = AddComponent()->Component();
  member.ConnectGlyph(glyph);
  member.SetMatrix(matrix);
  member.OppositeDirection = opposite;
  return true;
}

void TOutlineElements::LoadFromStreamUniversal(TStream& aStream) {
  Clear();
  // This counts records, not resulting elements: skipped components make the list shorter, and the
  // positions of later elements move down.
  const int32_t count = ReadElementCount(aStream);
  for (int32_t i = 0; i < count; ++i) ReadElementRecordUniversal(aStream);
}

void TOutlineElements::SaveElementToStreamUniversal(TStream& aStream, int32_t aIndex) const {
  // No kind byte is written at this level, unlike in SaveElementToStream.
  // ReadElementRecordUniversal expects one first, so the element's own method has to begin with
  // it.
  Get(aIndex)->SaveToStreamUniversal(aStream);
}

void TOutlineElements::LoadElementFromStreamUniversal(TStream& aStream) { ReadElementRecordUniversal(aStream); }

// ---- components

void TOutlineElements::Decompose(TOutlineElements& aDest) const {
  for (const TOutlineElement* element : fItems) element->CopyDecomposed(aDest);
}

void TOutlineElements::DecomposeElement(int32_t aIndex) {
  // Extract takes the element out without freeing it, so it can still be decomposed; the
  // unique_ptr frees it at the end, also when copying fails. With A, C, B and a component C that
  // yields two paths, the list becomes A, B and then those two.
  const std::unique_ptr<TOutlineElement> element(Extract(aIndex));
  element->CopyDecomposed(*this);
}

// Appends the copies behind the existing elements and removes the originals only at the end, so
// the selection's indexes stay right throughout the loop. Paths and invalid indexes in the
// selection are skipped.
void TOutlineElements::DecomposeSelectedComponents(const TElementSelection& aSelection) {
  ClearMarks();
  for (int32_t index : aSelection) {
    TOutlineComponent* component = nullptr;
    if (!ElementAsComponent(index, component)) continue;
    // Marked before the glyph is looked at, so an unbound component is removed as well, with
    // nothing put in its place.
    component->MarkForDeletion();
    const TCompositeMember& member = component->Component();
    TGlyphContainer* glyph = member.GetGlyph();
    if (glyph == nullptr) continue;
    auto copy = std::make_unique<TOutlineElements>(fParent);
    {
      // The layer instance is needed only while its elements are copied, and the block lets go of
      // it before the copy is transformed.
      const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
      // Assign keeps nested components as components, which makes this one level deep; Decompose
      // would resolve them to paths.
      copy->Assign(instance->Layer().Outline().Elements());
    }
    copy->TransMatrix(member.Matrix());
    if (member.OppositeDirection) copy->ChangeContourDirections();
    // Has to precede AddElements: AddElement carries the flags over, and that is how the new
    // elements arrive selected. Assign above copied none.
    copy->MarkAllSelected();
    AddElements(*copy);
    Release(std::move(copy));
  }
  DeleteMarkedElements();
}

void TOutlineElements::AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const {
  for (const TOutlineElement* element : fItems) element->AddFlattened(aDest, aMatrix);
}

TBoundingRects TOutlineElements::CalcBoundings(double aAngle) {
  // Without components the contours can be measured as they are, which saves building the
  // temporary list. Reading the views may rebuild them, so the method is not const.
  if (OutlineComponents().Empty()) return outline_bounds::ContourSetBoundings(OutlineContours(), aAngle);
  auto decomposed = std::make_unique<TOutlineElements>(fParent);
  Decompose(*decomposed);
  const TBoundingRects result = outline_bounds::ContourSetBoundings(decomposed->OutlineContours(), aAngle);
  Release(std::move(decomposed));
  return result;
}

// Compares the placed glyph first and then asks its main outline, which leads further down. If
// this list places glyph 7 and glyph 7 places 9, UsesGlyph(9) fails on the first comparison and
// succeeds inside glyph 7. Other layers of the placed glyphs are not asked.
bool TOutlineElements::UsesGlyph(int32_t aGlyphIndex) const {
  for (const TOutlineElement* element : fItems) {
    const TOutlineComponent* component = element->AsComponent();
    const TGlyphContainer* glyph = component != nullptr ? component->Component().GetGlyph() : nullptr;
    if (glyph == nullptr) continue;
    if (glyph->GlyphIndex() == aGlyphIndex) return true;
    if (TOutlineBase* outline = glyph->MainOutline(); outline != nullptr && outline->UsesGlyph(aGlyphIndex)) {
      return true;
    }
  }
  return false;
}

void TOutlineElements::InitCompositeConnections() {
  const TFontContainer* font = GetFontContainer();
  if (font != nullptr) {
    for (TOutlineElement* element : fItems) {
      if (TOutlineComponent* component = element->AsComponent()) {
        const int32_t index = component->Component().GlyphIndexOrg;
        // A component whose index is not valid keeps the binding it has, and the call below
        // removes it only if it has none. Without a font nothing is bound, but that removal still
        // takes place.
        if (font->ValidGlyphId(index)) component->Component().SetGlyph(font->Glyph(index));
      }
    }
  }
  DeleteInvalidElements();
}

void TOutlineElements::FixAllNotAreXYValues() {
  const bool anyMatched = std::any_of(fItems.begin(), fItems.end(), [](const TOutlineElement* e) {
    const TOutlineComponent* c = e->AsComponent();
    return c != nullptr && !c->Component().AreXYValues;
  });
  // Leaves before the whole outline is decomposed when all components are already placed by
  // offsets.
  if (!anyMatched) return;
  TOutlineElements whole(fParent);
  // Taken once, before any offset changes: Match1 counts points over the outline as it stood, and
  // a fresh copy for each member would see components already moved.
  Decompose(whole);
  // New offsets move the outline: the boxes and the layer must hear of it,
  // once, also when a later member fails.
  bool moved = false;
  try {
    for (TOutlineElement* element : fItems) {
      TOutlineComponent* component = element->AsComponent();
      if (component == nullptr || component->Component().AreXYValues) continue;
      TCompositeMember& member = component->Component();
      member.AreXYValues = true;
      TTrueTypePoint* p1 = nullptr;
      if (!whole.GetNode(member.Match1, p1)) continue;
      TOutlineElements own(fParent);
      // A list holding this component alone, so that Match2 counts from the component's own first
      // point.
      component->CopyDecomposed(own);
      TTrueTypePoint* p2 = nullptr;
      if (!own.GetNode(member.Match2, p2)) continue;
      // P2 was taken at the member's current offset: moving by the
      // difference lands it on P1 whatever offset the member had.
      const double diffX = p1->Coordinate.X - p2->Coordinate.X;
      const double diffY = p1->Coordinate.Y - p2->Coordinate.Y;
      if (diffX != 0 || diffY != 0) moved = true;
      // Example: P1 at X 300 and P2 at X 250 with an offset of 40 give a difference of 50 and an
      // offset of 90. P2 lies at 210 without an offset, so it lands on 300.
      member.offsetX += diffX;
      member.offsetY += diffY;
    }
  } catch (...) {
    if (moved) Changed();
    throw;
  }
  if (moved) Changed();
}

void TOutlineElements::MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY) {
  for (TOutlineElement* element : fItems) {
    TOutlineComponent* component = element->AsComponent();
    if (component == nullptr || component->Component().GetGlyph() != aGlyph) continue;
    component->Component().Move(aDiffX, aDiffY);
    Changed();
  }
}

void TOutlineElements::ResetComposites() {
  // Resetting moves the placed glyphs: tell the outline once.
  bool moved = false;
  for (TOutlineElement* element : fItems) {
    TOutlineComponent* component = element->AsComponent();
    if (component == nullptr) continue;
    TCompositeMember& member = component->Component();
    // A copy and not a reference, as Reset changes the member and the comparison below needs the
    // old values.
    const TCM before = member.Matrix();
    member.Reset();
    if (member.Matrix() != before) moved = true;
  }
  if (moved) Changed();
}

namespace {

// The glyph placed by a component element; nullptr for a path or an unbound
// component.
TGlyphContainer* PlacedGlyph(const TOutlineElement* aElement) {
  const TOutlineComponent* component = aElement->AsComponent();
  return component != nullptr ? component->Component().GetGlyph() : nullptr;
}

// What a glyph's layer set reports of the glyphs it depends on: the union
// over its layers' outlines. A damaged font may hold components that place
// each other in a cycle: a glyph met again below itself adds nothing
// further.
TGlyphContainerStates LayersChangingDependancy(const TGlyphContainer& aGlyph) {
  const TComponentWalk walk(cwDependancy, &aGlyph, &aGlyph);
  // An answer the walk already holds for this glyph is returned as it is. A glyph that could not
  // be entered contributes empty states, which add nothing to a union and so end a cycle.
  // Otherwise the layers are united and the result goes through Keep.
  if (walk.Answered()) return TGlyphContainerStates::FromBits(walk.Answer());
  TGlyphContainerStates states;
  if (!walk.Entered()) return states;
  for (const TBaseGlyphLayer* layer : aGlyph.Layers()) states = states | layer->Outline().HasChangingDependancy();
  return TGlyphContainerStates::FromBits(walk.Keep(states.Bits()));
}

}  // namespace

bool TOutlineElements::HasChangedDependancy() const {
  for (const TOutlineElement* element : fItems) {
    TGlyphContainer* glyph = PlacedGlyph(element);
    if (glyph != nullptr && glyph->HasChangedDependancy()) return true;
  }
  return false;
}

TGlyphContainerStates TOutlineElements::HasChangingDependancy() const {
  TGlyphContainerStates states;
  for (const TOutlineElement* element : fItems) {
    const TGlyphContainer* glyph = PlacedGlyph(element);
    // Unites the glyph's own states with those found below it, so a change deeper in the chain
    // shows here even when the placed glyph itself has no state set.
    if (glyph != nullptr) states = states | glyph->States() | LayersChangingDependancy(*glyph);
  }
  return states;
}

bool TOutlineElements::HasMemberChanges() {
  bool changed = false;
  for (const TOutlineElement* element : fItems) {
    TGlyphContainer* glyph = PlacedGlyph(element);
    // Every glyph is asked: each fills its own cache.
    if (glyph != nullptr && glyph->HasMemberChanges()) changed = true;
  }
  if (changed) Changed();
  return changed;
}

void TOutlineElements::ProcessMemberHorDiff() {
  for (TOutlineElement* element : fItems) {
    const TGlyphContainer* glyph = PlacedGlyph(element);
    const TBaseGlyphLayer* layer = glyph != nullptr ? glyph->Layers().DefaultMaster() : nullptr;
    if (layer == nullptr) continue;
    const double diff = layer->Metrics().HorDiff();
    // Differences up to 0.0001 count as no shift, so rounding remainders neither move the
    // component nor send a notice.
    if (std::fabs(diff) <= 1e-4) continue;
    // AsComponent needs no test here: PlacedGlyph returns a glyph for components only.
    element->AsComponent()->Component().KeepPlaceWhenGlyphMoves(diff, 0);
    Changed();
  }
}

void TOutlineElements::ComponentsAutoAttach() {
  for (const TOutlineElement* element : fItems) {
    TGlyphContainer* glyph = PlacedGlyph(element);
    if (glyph != nullptr && glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
  }
}

bool TOutlineElements::ContainsMarkedComponent() const {
  return std::any_of(fItems.begin(), fItems.end(), [](const TOutlineElement* e) {
    const TGlyphContainer* glyph = PlacedGlyph(e);
    return glyph != nullptr && glyph->Flags().Contains(gfUsedBy);
  });
}

std::string TOutlineElements::GenerateGlyphName() const {
  std::unique_ptr<TComplexGlyphName> name;
  for (const TOutlineElement* element : fItems) {
    TGlyphContainer* glyph = PlacedGlyph(element);
    if (glyph == nullptr) continue;
    const std::string part = GlyphNameOfCodepointEx(glyph->PreferredCodePoint(), glyph->Name());
    // The first bound component creates the name and later ones are added in list order, so a
    // pointer still null at the end means that no component had a glyph.
    if (name == nullptr) {
      name = std::make_unique<TComplexGlyphName>(part);
    } else if (!name->AddGlyph(part)) {
      return std::string();
    }
  }
  return name != nullptr ? name->GlyphName() : std::string();
}

// ---- hit tests

void TOutlineElements::PrepareDecomposed() {
  for (TOutlineElement* element : fItems) element->PrepareDecomposed();
}

void TOutlineElements::ReleaseDecomposed() {
  for (TOutlineElement* element : fItems) element->ReleaseDecomposed();
}

// Only the front of the selection is ranked. If elements 0, 2 and 5 are hit, 2 is preferred over 0
// and 5 is not preferred over 2, the selection grows from 0 to 2, 0 and then 2, 0, 5.
bool TOutlineElements::ElementsAtPos(const TCoordinatePoint& aPos, double aMargin, TElementSelection& aSelection,
                                     TElementTypes aElementTypes) {
  aSelection.Clear();
  // The caches have to last for the whole loop: best may point to a contour inside a component's
  // decomposed cache and is compared again with each later hit.
  TDecomposedScope caches(*this);
  const TContour* best = nullptr;
  for (int32_t i = 0; i < Count(); ++i) {
    TOutlineElement* element = Get(i);
    if (!aElementTypes.Contains(element->ElementType())) continue;
    const TContour* contour = element->PointInElement(aPos, aMargin);
    if (contour == nullptr) continue;
    if (best == nullptr || PreferredContour(*contour, *best, aMargin)) {
      best = contour;
      aSelection.AddFirstSelection(i);
    } else {
      aSelection.AddSelection(i);
    }
  }
  return !aSelection.Empty();
}

bool TOutlineElements::ElementsInContour(const TContour& aContour, TElementSelection* aSelection, bool aAll) {
  TDecomposedScope caches(*this);
  int32_t inside = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    // The loop does not stop at the first miss, even with aAll, so that the selection receives
    // every element that lies inside.
    if (!Get(i)->ElementInContour(aContour)) continue;
    ++inside;
    if (aSelection != nullptr) aSelection->AddSelection(i);
  }
  return aAll ? inside == Count() : inside > 0;
}

bool TOutlineElements::PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection) {
  TDoubleRect rect = aRect;
  // Puts the edges in order, so that a rectangle drawn backwards works with Contains. It needs a
  // copy, since aRect is const.
  rect.NormalizeRect();
  // The selection items are made from the stamped indexes, so the stamps have to match the
  // positions first.
  ForceValidIndexes();
  bool found = false;
  for (const TOutlineElement* element : fItems) {
    const TOutlinePath* path = element->AsPath();
    if (path == nullptr) continue;
    const TContour& contour = path->Contour();
    for (int32_t p = 0; p < contour.Count(); ++p) {
      if (!rect.Contains(contour[p]->Coordinate)) continue;
      aSelection.AddSelection(element->ElementIndex(), p);
      found = true;
    }
  }
  return found;
}

bool TOutlineElements::PointsInContour(const TContour& aContour, TPointSelection& aSelection) {
  ForceValidIndexes();
  bool found = false;
  for (const TOutlineElement* element : fItems) {
    const TOutlinePath* path = element->AsPath();
    if (path == nullptr) continue;
    const TContour& contour = path->Contour();
    for (int32_t p = 0; p < contour.Count(); ++p) {
      // The margin of 0 gives no tolerance around aContour. Components are left out here as in
      // PointsInRectangle, because a point selection names points of this list's own paths.
      if (!aContour.PointInContour(contour[p]->Coordinate, 0)) continue;
      aSelection.AddSelection(element->ElementIndex(), p);
      found = true;
    }
  }
  return found;
}

bool TOutlineElements::PointOnOutline(const TCoordinatePoint& aPos, double aMargin) {
  // Every path is asked.
  bool found = false;
  for (const TOutlineElement* element : fItems) {
    const TOutlinePath* path = element->AsPath();
    if (path != nullptr && path->Contour().PointOnOutline(aPos, aMargin)) found = true;
  }
  return found;
}

bool TOutlineElements::IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints) {
  TDecomposedScope caches(*this);
  bool found = false;
  for (TOutlineElement* element : fItems) {
    if (element->IntersectsWithContour(aContour, aPoints)) found = true;
  }
  return found;
}

bool TOutlineElements::IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints) {
  // Prepares the caches of this list's elements; aElement is covered only when it is one of them.
  TDecomposedScope caches(*this);
  bool found = false;
  for (TOutlineElement* element : fItems) {
    if (element->IntersectsWithElement(aElement, aPoints)) found = true;
  }
  return found;
}

}  // namespace quillane

// TOutlineElements: the ordered, owning list of the elements of one glyph
// outline. The order is the glyph's order of contours and components: it
// decides the point numbering, the TrueType component order and the pairing
// of elements between masters.
//
// Besides the elements the list keeps two derived views, the paths' contours
// (OutlineContours) and the components' members (OutlineComponents), rebuilt
// on the first read after a change.
//
// Change notices: every element added, inserted, removed, extracted or
// cleared calls Changed once (OnChange, then, when set); moving and
// exchanging elements notify nothing, so the operations that reorder call
// Changed themselves when they end. Removing an element frees it, extracting
// it does not.
//
// The list reaches its glyph, font and base layer through the outline that
// owns it (the parent given at creation); a list without a parent outline
// has none of them, so it cannot bind components by index or name.
//
// The element stream (SaveToStreamEx / LoadFromStreamEx, integers
// little-endian) copies fonts for export:
//   element count Int32, then per element a kind byte (0 path, 1 component)
//   and its body: a path's contour in the project contour form (read with
//   format version 10), a component's member record (TCompositeMember
//   SaveToStreamEx).
// The universal element stream (SaveToStreamUniversal /
// LoadFromStreamUniversal) has the same frame, but components carry the
// glyph's name, the matrix and the opposite-direction flag, so that elements
// can move between fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_selection.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TBaseLayer;
class TFontContainer;
class TGlyphContainer;
class TOutlineBase;
class TOutlineContours;
class TPathSink;

struct TElementSelectionInfo {
  int32_t SelectedComponents = 0;
  int32_t SelectedContours = 0;
  void Init() { SelectedComponents = SelectedContours = 0; }
};

// Two corner points found for joining paths (FindOverlapPointPair).
struct TOverlapPointPair {
  int32_t ElementIndex1 = -1;
  int32_t PointIndex1 = -1;
  int32_t ElementIndex2 = -1;
  int32_t PointIndex2 = -1;
};

class TOutlineElements : public TValueList<TOutlineElement*> {
 public:
  using TChangeEvent = std::function<void(TOutlineElements*)>;

  explicit TOutlineElements(TOutlineBase* aParent);
  TOutlineElements(const TOutlineElements&) = delete;
  TOutlineElements& operator=(const TOutlineElements&) = delete;
  // Frees the elements without firing OnChange.
  ~TOutlineElements() override;

  TOutlineBase* Parent() const { return fParent; }
  // The glyph of the parent outline's layer, its font and the outline's
  // base layer; nullptr when there is none.
  TGlyphContainer* GetGlyph() const;
  TFontContainer* GetFontContainer() const;
  TBaseLayer* BaseLayer() const;

  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  // The derived lists are rebuilt at the next read; OnChange fires.
  void Changed();

  TOutlineElement* Element(int32_t aIndex) const { return Get(aIndex); }
  // The contours of the paths and the members of the components, in list
  // order (views: they own nothing).
  const TOutlineContours& OutlineContours();
  const TOutlineComponents& OutlineComponents();

  // ---- adding and copying

  // Appends a path that takes ownership of aContour.
  TOutlinePath* AddPath(std::unique_ptr<TContour> aContour);
  TOutlinePath* AddPath(TBezierCurve aBezierCurve);
  // aIndex 0 .. Count.
  TOutlinePath* InsertPath(int32_t aIndex, TBezierCurve aBezierCurve);
  TOutlineComponent* AddComponent();
  TOutlineComponent* InsertComponent(int32_t aIndex);
  // Appends a copy of an element of any list, possibly of another font, and
  // returns it with the source's flags. A component is looked up by its
  // glyph's name in this list's font; nothing is added (nullptr) when the
  // name is not found, or when that glyph is this list's own glyph or uses
  // it: a glyph never comes to contain itself.
  TOutlineElement* AddElement(const TOutlineElement& aElement);
  // AddElement for every element; nothing when aElements is this list.
  void AddElements(const TOutlineElements& aElements);
  // AddElement for every component of aSrc.
  void AddComponents(const TOutlineElements& aSrc);
  // One new path per contour, a copy with its curve kind and closed state.
  void AddContours(const TOutlineContours& aOutlineContours);
  // Empties the list, then copies every source element: a path's contour,
  // or a component's glyph index, matrix, opposite-direction flag and glyph
  // reference. Flags are not copied. For lists of the same font.
  void Assign(const TOutlineElements& aSource);
  // Assign for lists of the same font; otherwise empties the list and adds
  // every source element with AddElement.
  void AssignUniversal(const TOutlineElements& aSource);

  // ---- removing and marking (deletions walk from the last element)

  void ClearPaths();
  void ClearComponents();
  void ClearMarks();
  void MarkAllSelected();
  void DeleteMarkedElements();
  // Every index must be valid (EArgumentOutOfRangeException).
  void DeleteElements(const TElementSelection& aSelection);
  // Empty paths and components without a glyph.
  void DeleteInvalidElements();
  // aSelection becomes the stamped indexes of the selected elements.
  void UpdateSelection(TElementSelection& aSelection);
  // Counts the valid selected indexes by their element's kind.
  TElementSelectionInfo SelectionInfo(const TElementSelection& aSelection) const;

  // ---- order and indexes

  // Takes the element at CurIndex out and puts it back at NewIndex (both
  // must be valid), then Changed.
  void MoveEx(int32_t CurIndex, int32_t NewIndex);
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  // Stamps every element's ElementIndex with its position.
  void ForceValidIndexes();
  // Every element's ElementIndex as Int32, no count, no stamping.
  void SaveIndexesToStream(TStream& aStream) const;
  // Stamps the indexes, reads one Int32 per element as its revert index,
  // then SortByRevertIndex.
  void RestoreIndexesFromStream(TStream& aStream);
  // Ascending by revert index, then Changed.
  void SortByRevertIndex();

  // ---- lookups

  bool ElementAsPath(int32_t aElementIndex, TOutlinePath*& aElement) const;
  bool ElementAsComponent(int32_t aElementIndex, TOutlineComponent*& aElement) const;
  // Stamp the indexes, then the first path (component); false leaves
  // aElement as it was.
  bool FindFirstPath(TOutlinePath*& aElement);
  bool FindFirstComponent(TOutlineComponent*& aElement);
  // The first (last) component whose glyph's name is exactly aGlyphName; -1.
  int32_t FindFirst(const std::string& aGlyphName) const;
  int32_t FindLast(const std::string& aGlyphName) const;
  // The point at a running number over the points of all paths in list
  // order (components number nothing). False with nullptr past the last
  // point; a negative number raises EArgumentOutOfRangeException when the
  // list has a path.
  bool GetNode(int32_t aPointIndex, TTrueTypePoint*& aNode) const;
  // The point of one path; false with nullptr when the element is not a
  // path or the point index is not valid in its contour.
  bool GetNode(int32_t aElementIndex, int32_t aPointIndex, TTrueTypePoint*& aNode) const;
  bool GetNode(const TPointSelectionItem& aItem, TTrueTypePoint*& aNode) const;

  // ---- operations on every element, in list order

  void TransMatrix(const TCM& aMatrix);
  void TransMatrixEx(const TCM& aMatrix);
  void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);
  void OptimizeContours(double aTolerance);
  // Tolerance 2.0, the selected indexes only (each must be valid).
  void OptimizeSelectedContours(const TElementSelection& aSelection);
  void ChangeContourDirections();
  void RoundCoordinates();
  void RoundCoordinatesEx(int32_t aDecimals);
  // Paths only; no notice.
  void ChangeThickness(int32_t SizeX, int32_t SizeY);
  // Paths only; Changed once when the list has a path.
  void ExtendCorners();
  void PerformSingleStroke();
  void PerformDoubleStroke();
  void InitContourFlags();
  // Every element transformed with reference to its own visual box's corner:
  // translation to the corner, aMatrix, translation back, so that the corner
  // stays where it is.
  void TransMatrixSolo(const TCM& aMatrix, TCornerKind aCornerKind);

  // ---- streams

  void SaveToStreamEx(TStream& aStream) const;
  // Empties the list, then reads the records; components whose glyph index
  // names no glyph of the font are dropped at the end. A kind other than 0
  // or 1 raises FontException "Unexpected element type" (the elements read
  // before it stay); a count the stream cannot hold raises FontException.
  void LoadFromStreamEx(TStream& aStream);
  void SaveElementToStream(TStream& aStream, int32_t aIndex) const;
  void LoadElementFromStream(TStream& aStream, int32_t aIndex);
  void SaveToStreamUniversal(TStream& aStream) const;
  // Components are looked up by name; a record whose glyph is missing or
  // would make the glyph contain itself is skipped.
  void LoadFromStreamUniversal(TStream& aStream);
  void SaveElementToStreamUniversal(TStream& aStream, int32_t aIndex) const;
  void LoadElementFromStreamUniversal(TStream& aStream);

  // ---- components (decomposition, flattening, references)

  // Appends every element's decomposition to aDest: paths only.
  void Decompose(TOutlineElements& aDest) const;
  // Takes the element out, appends its decomposition to the end, frees it.
  void DecomposeElement(int32_t aIndex);
  // Replaces each selected component by a copy of its glyph's elements one
  // level deep, appended at the end and selected.
  void DecomposeSelectedComponents(const TElementSelection& aSelection);
  // Paths transformed, components resolved down to glyphs without
  // components, each with the product of the matrices along its chain.
  void AddFlattened(TOutlineElements& aDest, const TCM& aMatrix) const;
  // The four boxes for the italic angle aAngle (degrees); components are
  // measured through a decomposed copy.
  TBoundingRects CalcBoundings(double aAngle);
  // A component refers to that glyph, directly or through the main outlines
  // of the glyphs it places.
  bool UsesGlyph(int32_t aGlyphIndex) const;
  // Re-binds every component whose GlyphIndexOrg is a valid glyph of the
  // font, then DeleteInvalidElements.
  void InitCompositeConnections();
  // Turns every point-matched component into an offset component: its
  // offset moves so that its point Match2 lies on the point Match1 of the
  // whole outline decomposed before the first change. A number that names
  // no point leaves the offset as it was. Changed once when any offset
  // moved.
  void FixAllNotAreXYValues();
  // Every component that places aGlyph moves by (aDiffX, aDiffY); Changed
  // after each.
  void MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY);
  // Every member back to the identity placement (TCompositeMember::Reset);
  // Changed once when any placement moved.
  void ResetComposites();
  // True at the first component whose glyph reports a changed dependency.
  bool HasChangedDependancy() const;
  // The states of every component's glyph united with what its layer set
  // reports of the glyphs it depends on.
  TGlyphContainerStates HasChangingDependancy() const;
  // Asks every component's glyph; when any member changed, Changed once.
  bool HasMemberChanges();
  // Every component stays in place when its glyph's default layer is moved
  // by the horizontal shift recorded for it (the shift taken back through the
  // member's transform); Changed after each move.
  void ProcessMemberHorDiff();
  // The glyphs placed with automatic attachment position their own members.
  void ComponentsAutoAttach();
  // A component places a glyph flagged gfUsedBy.
  bool ContainsMarkedComponent() const;
  // The components' glyph names (production names where their code points
  // have one) combined into one ligature name; empty without components or
  // when two names carry different script parts.
  std::string GenerateGlyphName() const;

  // ---- drawing (element_drawing.h)

  // Every element's AddToPath, in list order.
  void AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TCM& aMatrix);

  // ---- master compatibility (compatibility.cpp)

  // What stops interpolation between this list and aElements: the union of
  // the contours' and the components' findings; both derived lists are
  // brought up to date first.
  TInterpolationIssues Compatible(TOutlineElements& aElements);
  // The further differences (contours started elsewhere, reversed or
  // swapped; components swapped) of lists that are compatible.
  TInterpolationIssuesExtended CompatibleEx(TOutlineElements& aElements);
  // Rearranges this list to follow aMainElements (make_compatible.cpp):
  // components moved or inserted to the main positions and paired by
  // offset, components beyond the main list's count deleted (paths stay),
  // then paths exchanged, re-started and reversed by contour comparison;
  // one Changed at the end. Inserting at a main position beyond this
  // list's end raises EArgumentOutOfRangeException and leaves the list as
  // far as it was rearranged.
  void PerformMakeCompatible(const TOutlineElements& aMainElements);

  // ---- checks and repairs (element_checks.h)

  // For every pair i < j of elements of the given kinds where element i
  // IsEqual element j, adds j; not emptied first.
  bool CheckDuplicateElements(TElementSelection& aSelection, TElementTypes aElementTypes);
  bool CheckDuplicateContours(TElementSelection& aSelection);
  bool CheckDuplicateComponents(TElementSelection& aSelection);
  bool RemoveDuplicateContours();
  bool RemoveDuplicateComponents();
  // Empties aSelection first.
  bool CheckEmptyComposites(TElementSelection& aSelection);
  bool RemoveEmptyComponents();
  // Empties aSelection (when given) first.
  bool CheckScaledComponents(TElementSelection* aSelection);
  bool ContainsScaledComponent() { return CheckScaledComponents(nullptr); }
  // Removes the empty components, then decomposes every component that
  // TrueType cannot store (a 2x2 entry outside F2Dot14, or
  // OppositeDirection).
  bool ForceSupportedComponents();
  // Paths of fewer than 3 points; empties aSelection first.
  bool NeedsRemoveContoursWithOneAndTwoPoints(TElementSelection& aSelection);
  bool RemoveContoursWithOneAndTwoPoints();
  // Paths of fewer than 2 points.
  bool DeleteSinglePointContours();
  bool DeleteOpenContours();
  // Deletes the elements whose coordinates cannot be stored.
  void ProcessElementsOutOfBounds();
  // Adds the paths that run against their nesting depth to the first
  // selection and the crossing paths to the second (neither emptied first);
  // stores every path's direction. True when the first is not empty.
  bool CheckContourDirection(TElementSelection& aContoursWrongDirection, TElementSelection& aContoursOverlapping);
  // Reverses the wrongly directed paths from aStartIndex on; Changed after
  // each.
  bool CorrectContourDirections(int32_t aStartIndex);
  // Self-intersecting paths and intersecting pairs (pairs of components go
  // to the component selection and point list); duplicates take no part.
  // Nothing is emptied first.
  bool CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                 TElementSelection& aIntersectingComponents, TCoordinateList& aContoursPoints,
                                 TCoordinateList& aComponentsPoints);
  // The point checks and repairs ask every path; the checks empty their
  // selections first, the repairs call Changed after each path they change.
  bool CheckDuplicateKnots(TPointSelection& aDuplicateKnots);
  bool FixDuplicateKnots();
  bool CheckRedundantPoints(TPointSelection& aRedundantPoints, TPointSelection& aSuspiciousPoints,
                            bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                            double TheMaximumRedundantOnCurvePointDistance,
                            double TheMaximumRedundantOffCurvePointDistance);
  bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                             double TheMaximumRedundantOnCurvePointDistance,
                             double TheMaximumRedundantOffCurvePointDistance);
  // True when any path has off-curve extremes wanting on-curve points
  // (inserted when aPerform, then Changed once).
  bool InsertOnCurveExtremePoints(bool aPerform, TCoordinateList* aIntersectingPoints, bool aLocal, bool aRound,
                                  const TDoubleRect& aBoundingBox);

  // ---- hit tests

  // The elements of the wanted kinds under aPos, the innermost (or, of two
  // crossing ones, the shorter) first; true when any.
  bool ElementsAtPos(const TCoordinatePoint& aPos, double aMargin, TElementSelection& aSelection,
                     TElementTypes aElementTypes);
  // With aAll: every element lies in aContour (true for an empty list);
  // otherwise: any does. The indexes found are added to aSelection.
  bool ElementsInContour(const TContour& aContour, TElementSelection* aSelection, bool aAll);
  bool PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection);
  bool PointsInContour(const TContour& aContour, TPointSelection& aSelection);
  bool PointOnOutline(const TCoordinatePoint& aPos, double aMargin);
  // Every element is asked, so that every crossing point is collected.
  bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints);
  bool IntersectsWithElement(TOutlineElement& aElement, TCoordinateList* aPoints);

  // ---- point editing (point_editing.cpp)

  // Moves the selected points (items naming no point are skipped) with the
  // rules of TContour::TransformSelectedPointsPerform, then Changed. With an
  // undo stream, a record of the points about to change is written first
  // (little-endian): Int32 count, then per point Int32 element index, Int32
  // point index and the point before the move (TTrueTypePoint form); the
  // stream is left at its end.
  void DoMovePoints(const TPointSelection& aPointSelection, double aOffsetX, double aOffsetY,
                    TPointActions aActions, TStream* aUndoStream);
  // Deletes the selected points (a node takes its handles along; with
  // aSmart the neighbouring curves are refitted within aMargin), then
  // Changed. With an undo stream, a record is written first (little-endian):
  // Int32 element count, then per element one byte state (0 for a
  // component, else the path's TContourDeletionState) followed, for a path
  // losing some or all points, by its contour (TContour form); paths losing
  // all their points are then removed. Without a stream such a path stays,
  // empty.
  void DoDeletePoints(const TPointSelection& aPointSelection, bool aSmart, double aMargin, TStream* aUndoStream);
  // The first path (in list order) with a segment within aMargin of
  // aPosStart bends it through aPosEnd; then Changed. False, with nothing
  // changed or notified, when no path has one.
  bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd, double aMargin);
  // The first path (in list order) whose outline passes within aMargin of
  // aPos gets a new on-curve point there, which becomes the only item of
  // aPointSelection; then Changed. Otherwise the selection stays empty and
  // nothing is notified.
  void SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin, TPointSelection& aPointSelection);
  // The first point flagged ttpfCornerStart and the flagged point nearest
  // to it (the first of equally near ones), searched over the paths of the
  // first one's curve kind; -1 for what is not found.
  TOverlapPointPair FindOverlapPointPair() const;
  // Joins paths at their corner marks until no pair in two paths is left:
  // the second path's points, starting after its corner and ending with it,
  // are inserted after the first corner, and the second path goes. A pair
  // within one path only loses its marks.
  void AddOverlap();
  // Every path becomes an outer copy thickened by (SizeX div 2, SizeY div 2)
  // in the common direction of its curve kind, followed by the path itself
  // thinned by the same amounts and running the other way.
  void MakeHollow(int32_t SizeX, int32_t SizeY);

  // Builds and releases the decomposed caches of all components.
  void PrepareDecomposed();
  void ReleaseDecomposed();

 protected:
  void Notify(TOutlineElement* const& aItem, TCollectionNotification aAction) override;

 private:
  // Inserts an element created for this list and returns it.
  template <class T>
  T* InsertNew(int32_t aIndex, std::unique_ptr<T> aElement);
  void RebuildLists();
  // Whether aGlyph may be placed in this list: it is not the list's own
  // glyph and does not use it.
  bool AcceptsComponentGlyph(TGlyphContainer* aGlyph) const;
  TOutlineElement* ReadElementRecord(TStream& aStream, int32_t aIndex);
  bool ReadElementRecordUniversal(TStream& aStream);
  // Reads an element count and checks it against what the stream holds.
  int32_t ReadElementCount(TStream& aStream) const;
  // True when aCandidate's contour is to be preferred over aBest's as the
  // element under a position (ElementsAtPos).
  static bool PreferredContour(const TContour& aCandidate, const TContour& aBest, double aMargin);
  // The path's contour intersects itself; crossing points go to aPoints.
  static bool PathSelfIntersecting(const TOutlinePath& aPath, TCoordinateList& aPoints);

  TOutlineBase* fParent = nullptr;
  bool fListsValid = false;
  std::unique_ptr<TOutlineContours> fOutlineContours;
  TOutlineComponents fOutlineComponents;
  TChangeEvent fOnChange;
};

// Prepares the decomposed caches of a list and releases them when the scope
// ends, also when the work in between fails.
class TDecomposedScope {
 public:
  explicit TDecomposedScope(TOutlineElements& aList) : fList(aList) { fList.PrepareDecomposed(); }
  TDecomposedScope(const TDecomposedScope&) = delete;
  TDecomposedScope& operator=(const TDecomposedScope&) = delete;
  ~TDecomposedScope() {
    try {
      fList.ReleaseDecomposed();
    } catch (...) {
      // The caches are freed at once when the collector refuses them.
    }
  }

 private:
  TOutlineElements& fList;
};

}  // namespace quillane

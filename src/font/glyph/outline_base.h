// TOutlineBase: the outline of one glyph layer: its elements (contours and
// components, in drawing order), the glyph's TrueType instruction bytes and
// four cached bounding boxes.
//
// Change notices run upward: every change of the element list reaches
// Changed, which marks the boxes outdated and calls OnChange (the owning
// layer's outline handler). The boxes are recomputed lazily, on the next
// read, and only for an outline that has a parent layer whose glyph is not
// loading; the glyph-record reader stores the record's box as the point box,
// which therefore stays what readers see while the glyph loads.
//
// Component questions (counts, depth, whether outlines exist, decomposition)
// look at the glyphs the components place. Component references should form
// no cycle (AddGlyphMember refuses one, the layer's FixCompositeRecursion
// breaks one), but a damaged font may bring one: the recursive questions
// then treat a glyph met again on the way down as having nothing below it,
// and FlattenComponents leaves such an outline as it is.
//
// The outline stream of the export copy (PreciseSaveToStreamEx):
//   the element stream (element_list.h), then the instructions as a sized
//   block: a big-endian uint32 byte count, then the bytes.
// PreciseLoadFromStreamEx also reads the older stored forms (version 8 and
// lower); LoadFromProjectStream and the universal form are read and written
// as well. TrueType glyph records: truetype_glyph_data.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/glyph/element_list.h"
#include "font/glyph/element_selection.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;
class TBaseLayer;
class TFontMasterReferenceList;
class TGlyphContainer;
class TOutlineContours;

// The limits AllowValidation compares the outline's counts with.
extern int32_t gMaxValidationPoints;
extern int32_t gMaxValidationContours;
extern int32_t gMaxValidationComponents;

class TOutlineBase : public TObjectEx {
  QUILLANE_CLASS(TOutlineBase, TObjectExClass)
 public:
  using TChangeEvent = std::function<void(TObjectEx* Sender)>;

  // aParent may be nullptr (a working outline). The four boxes start as
  // (0, 0, 0, 0) and current.
  explicit TOutlineBase(TBaseGlyphLayer* aParent);
  ~TOutlineBase() override;
  TOutlineBase(const TOutlineBase&) = delete;
  TOutlineBase& operator=(const TOutlineBase&) = delete;

  TBaseGlyphLayer* Parent() const { return fParent; }
  // The glyph of the parent layer, nullptr without one.
  TGlyphContainer* GetGlyph() const;
  // The parent layer's base layer.
  TBaseLayer* BaseLayer() const;
  TOutlineElements& Elements() const { return *fElements; }
  TMemoryStream& InstructionStream() { return fInstructionStream; }
  const TMemoryStream& InstructionStream() const { return fInstructionStream; }
  const TChangeEvent& OnChange() const { return fOnChange; }
  void SetOnChange(TChangeEvent aHandler) { fOnChange = std::move(aHandler); }
  TOutlineStates State() const { return fState; }
  THasOverlap HasOverlap2() const { return fHasOverlap2; }
  bool BoundingBoxesOutdated() const { return fBoundingBoxesOutdated; }

  // ---- copying and clearing

  // Empties the instructions and removes every element (each removal
  // notifies).
  void Clear();
  // The elements through the list's AssignUniversal, and the instructions.
  void Assign(const TOutlineBase& aSource);
  // The elements through the list's Assign (components keep their glyph
  // references), and the instructions.
  void AssignWithConnections(const TOutlineBase& aSource) { CopyFromEx(aSource); }
  void CopyFromEx(const TOutlineBase& aSource);

  // ---- counts and classification (slot order)

  virtual int32_t NumberOfComponentDepth() const;
  virtual int32_t NumberOfComponentsElements() const;
  virtual int32_t NumberOfCompositeContours() const;
  virtual int32_t NumberOfCompositePoints() const;
  virtual int32_t NumberOfContours() const;
  virtual int32_t NumberOfPoints() const;
  virtual int32_t SizeOfInstructions() const;
  virtual void RecalcBoundingBoxes();
  virtual bool HasOutlines() const;
  // Marks the boxes outdated, then OnChange.
  virtual void Changed();
  virtual void RemoveHintingData();
  virtual bool HasHintingData() const { return SizeOfInstructions() > 0; }
  // A sized block replaces the instructions; notifies.
  virtual void LoadHintingDataFromStream(TStream& StreamData);
  virtual void SaveHintingDataToStream(TStream& StreamData) const;
  // A TrueType glyph record (truetype_glyph_data.cpp).
  virtual void SaveToStreamTTF(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting, bool aInternal);
  virtual void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
  virtual void LoadFromUniversalStream(TStream& aStream, double aScale);
  virtual void SaveToUniversalStream(TStream& aStream) const;
  // The SVG path element of the decomposed outline in cubic curves.
  virtual std::string ToPath(bool aSingleLine, const std::string& aFill);
  virtual TGlyphType GlyphType() const;
  // A re-entrant question for the same outline answers true at once.
  virtual bool UsesGlyph(int32_t aGlyphIndex);
  // The element list's answers about the glyphs its components place.
  virtual TGlyphContainerStates HasChangingDependancy() { return fElements->HasChangingDependancy(); }
  virtual bool HasChangedDependancy() { return fElements->HasChangedDependancy(); }
  // The element list's; when true, Changed as well.
  virtual bool HasMemberChanges() {
    if (!fElements->HasMemberChanges()) return false;
    Changed();
    return true;
  }
  virtual bool ContainsScaledComponent() { return fElements->ContainsScaledComponent(); }
  // The element list's compatibility with another layer's outline
  // (compatibility.cpp).
  virtual TInterpolationIssues Compatible(TOutlineBase& aOutline);
  virtual TInterpolationIssuesExtended CompatibleEx(TOutlineBase& aOutline);
  virtual void OptimizeContours(double aTolerance) { fElements->OptimizeContours(aTolerance); }
  // The decomposed outline measured as a skewed range of all its contours;
  // (0, 0, 0, 0) when that finds nothing.
  virtual TDoubleRect VisualBoundingBoxSkewed(double aAngleX);
  // Works on a copy whose coordinates are rounded to 3 decimals.
  virtual bool CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                     TElementSelection& aContoursOverlapping);
  virtual bool CheckDuplicateKnots(TPointSelection& aSelection) { return fElements->CheckDuplicateKnots(aSelection); }
  virtual bool CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                         TElementSelection& aIntersectingComponents,
                                         TCoordinateList& aContoursPoints, TCoordinateList& aComponentsPoints) {
    return fElements->CheckIntersectingElements(aIntersectingElements, aIntersectingComponents, aContoursPoints,
                                                aComponentsPoints);
  }
  virtual bool CheckRedundantPoints(TPointSelection& aRedundantPoints, TPointSelection& aSuspiciousPoints,
                                    bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                                    double aMaximumRedundantOnCurvePointDistance,
                                    double aMaximumRedundantOffCurvePointDistance) {
    return fElements->CheckRedundantPoints(aRedundantPoints, aSuspiciousPoints, aAllowOnCurveDiagonals,
                                           aAllowOffCurveDiagonals, aMaximumRedundantOnCurvePointDistance,
                                           aMaximumRedundantOffCurvePointDistance);
  }
  virtual bool CheckDuplicateContours(TElementSelection& aSelection) {
    return fElements->CheckDuplicateContours(aSelection);
  }
  virtual bool CheckDuplicateCompositeGlyphs(TElementSelection& aSelection) {
    return fElements->CheckDuplicateComponents(aSelection);
  }
  virtual bool CheckEmptyComposites(TElementSelection& aSelection) {
    return fElements->CheckEmptyComposites(aSelection);
  }
  virtual bool CheckScaledComponents(TElementSelection& aSelection) {
    return fElements->CheckScaledComponents(&aSelection);
  }
  // The off-curve extremes that an insertion would turn into nodes, against
  // BoundingBoxOn.
  virtual bool NeedsAddOnCurveExtremes(TCoordinateList& aOffCurveExtremePoints, bool aLocal);
  virtual bool NeedsRemoveContoursWithOneAndTwoPoints(TElementSelection& aOneAndTwoPointsContours) {
    return fElements->NeedsRemoveContoursWithOneAndTwoPoints(aOneAndTwoPointsContours);
  }
  virtual bool IntersectsWithContour(const TContour& aContour, TCoordinateList* aIntersectingPoints) {
    return fElements->IntersectsWithContour(aContour, aIntersectingPoints);
  }

  bool IsEmpty() const { return GlyphType() == gtEmpty; }
  bool HasContours() const;
  bool HasComposites() const;
  // Some component places a glyph that is pending deletion.
  bool HasComponentsMarkedForDeletion() const;
  // For each component whose glyph is pending deletion (every component
  // with aAllMembers): adds the master of each of that glyph's layers to
  // aMasters, once each; true when any component qualified.
  bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) const;
  // Adds the master of each layer of every component's glyph, once each.
  void CollectMasters(TFontMasterReferenceList& aMasters) const { NeedsSimplification(aMasters, true); }
  // The larger of the point counts, the larger of the contour counts and the
  // component count each within the module's limits.
  bool AllowValidation() const;

  // ---- bounding boxes (each read first brings the cache up to date)

  TDoubleRect BoundingBox();
  TDoubleRect BoundingBoxInk();
  TDoubleRect BoundingBoxOn();
  TDoubleRect BoundingBoxRevSlanted();
  void UpdateBoundingBoxes();
  // EArgumentOutOfRangeException outside the list.
  TDoubleRect ElementVisualBoundingBox(int32_t aIndex) const;
  // The component at Index of the component list, decomposed at this
  // outline's layer.
  TDoubleRect GlyphVisualBoundingBox(int32_t Index);
  // The same contours skewed about (0, 0) by TheAngle (radians) in X,
  // measured as BoundingBoxRevSlanted is.
  TDoubleRect GetSkewedBoundingBox(int32_t TheMember, double TheAngle);
  TDoubleRect VisualBoundingBoxSkewedMember(int32_t aMemberIndex, double aAngleX) {
    return GetSkewedBoundingBox(aMemberIndex, aAngleX);
  }
  bool VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount, double aAngleX);
  // The point box becomes the four values and counts as current; the other
  // boxes keep theirs.
  void WOFF2ForceBoundingBox(double axMin, double ayMin, double axMax, double ayMax);

  // ---- geometry queries (the element list's)

  bool GlyphInContour(const TContour& aContour) { return fElements->ElementsInContour(aContour, nullptr, true); }
  bool ElementsInContour(const TContour& aContour, TElementSelection& aSelection) {
    return fElements->ElementsInContour(aContour, &aSelection, false);
  }
  bool PointsInContour(const TContour& aContour, TPointSelection& aSelection) {
    return fElements->PointsInContour(aContour, aSelection);
  }
  bool PointsInRectangle(const TDoubleRect& aRect, TPointSelection& aSelection) {
    return fElements->PointsInRectangle(aRect, aSelection);
  }
  bool PointOnOutline(const TCoordinatePoint& aPos, double aMargin) {
    return fElements->PointOnOutline(aPos, aMargin);
  }

  // ---- probes along a line: where the outline crosses a line far beyond
  // any glyph; false when it does not

  bool HasPointOnOutlineMostLeft(double aYPos, TCoordinatePoint& aPoint);
  bool HasPointOnOutlineMostRight(double aYPos, TCoordinatePoint& aPoint);
  bool HasPointOnCenterLeftStem(double aYPos, TCoordinatePoint& aPoint);
  bool HasPointOnOutlineMostTop(double aXPos, TCoordinatePoint& aPoint);
  // The only crossing, or the second lowest of several.
  bool HasPointOnOutlineVertTopBot(double aXPos, TCoordinatePoint& aPoint);

  // ---- edits

  // Appends a component placing aGlyph; refused (false) when aGlyph is this
  // outline's glyph or its layer at this outline's layer uses that glyph.
  bool AddGlyphMember(TGlyphContainer* aGlyph);
  // The placeholder of a missing glyph: a box W x H at x 256 with a hole
  // T inside it.
  void AddMissingGlyphOutlines(int32_t TheWidth, int32_t TheHeight, int32_t Thickness);
  bool AddOnCurveExtremes(bool Local);
  void ChangeThickness(int32_t SizeX, int32_t SizeY);
  void MoveOutline(double aDiffX, double aDiffY);
  void MoveGlyph(const TGlyphContainer* aGlyph, double aDiffX, double aDiffY) {
    fElements->MoveGlyph(aGlyph, aDiffX, aDiffY);
  }
  // All elements, then the glyph's anchors at this layer; notifies.
  void TransMatrix(const TCM& aMatrix);
  // A uniform scale that keeps the components' scale factors; notifies.
  void ScaleOutline(double aScale);
  // A scale about aPoint; notifies.
  void DoTransformScale(double aScaleX, double aScaleY, const TCoordinatePoint& aPoint);
  // Every element scaled about its own box's corner aCornerKind; notifies.
  void DoTransformScalePerContour(double aScaleX, double aScaleY, TCornerKind aCornerKind);
  void FixAllNotAreXYValues() { fElements->FixAllNotAreXYValues(); }
  bool FixDuplicateKnots() { return fElements->FixDuplicateKnots(); }
  bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                             double TheMaximumRedundantOnCurvePointDistance,
                             double TheMaximumRedundantOffCurvePointDistance) {
    return fElements->RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                            TheMaximumRedundantOnCurvePointDistance,
                                            TheMaximumRedundantOffCurvePointDistance);
  }
  bool RemoveContoursWithOneAndTwoPoints() { return fElements->RemoveContoursWithOneAndTwoPoints(); }
  bool RemoveDuplicateContours() { return fElements->RemoveDuplicateContours(); }
  bool RemoveDuplicateComponents() { return fElements->RemoveDuplicateComponents(); }
  bool RemoveEmptyComponents() { return fElements->RemoveEmptyComponents(); }
  bool CorrectContourDirections() { return fElements->CorrectContourDirections(0); }
  void ProcessElementsOutOfBounds() { fElements->ProcessElementsOutOfBounds(); }
  void InitCompositeConnections() { fElements->InitCompositeConnections(); }
  // Duplicate contours; when there were none, duplicate components.
  bool RemoveDuplicateElements();
  // Appends Count bytes of Source to the instructions; the count copied.
  int64_t HintingDataCopyFrom(TStream& Source, int64_t Count);
  // The element list's; the instructions go when it changed anything.
  bool ForceSupportedComponents();

  // ---- decomposition

  void ConvertToSimple(TOutlineContours& aOutlineContours);
  // Appends the decomposed contours, each reversed when aOppositeDirection
  // and mapped by aMatrix.
  void ConvertToSimple(TOutlineContours& aOutlineContours, const TCM& aMatrix, bool aOppositeDirection);
  // The contours ConvertToSimple would copy, without copying them: aVisit
  // gets every contour of the outline and of its components (followed into
  // their own components, in element order), the member matrices its points
  // pass through (innermost first, then aOuterMatrices) and whether the copy
  // would be reversed (aReversed, flipped by every member drawn in the
  // opposite direction). A glyph met again inside itself adds nothing, as
  // in ConvertToSimple.
  using TSimpleContourVisit =
      std::function<void(const TContour& aContour, const std::vector<const TCM*>& aMatrices, bool aReversed)>;
  void VisitSimpleContours(const std::vector<const TCM*>& aOuterMatrices, bool aReversed,
                           const TSimpleContourVisit& aVisit);
  // Copies the elements into aElements, decomposing those whose index is in
  // aSelectionIn; aSelectionOut receives the indexes of what they produced.
  void ConvertToSimple(TOutlineElements& aElements, const TElementSelection& aSelectionIn,
                       TElementSelection& aSelectionOut);
  void Decompose(const TElementSelection& aSelectionIn, TElementSelection& aSelectionOut);
  // All components become paths (the instructions go too); notifies.
  void Decompose();
  void DecomposeHybrids();
  void DecomposeComponentsMarkedForDeletion();
  // Nested components become one level of components with combined
  // matrices (nothing below depth 2).
  void FlattenComponents();
  // The components below lead back to a glyph on the way (at this
  // outline's layer), or go past what the component walk follows.
  bool ComponentsFormCycle() const;

  // ---- glyph records (truetype_glyph_data.cpp)

  // Replaces the outline with the record that starts at StartPos and must
  // end at or before EndPos.
  void LoadFromGlyfStream(TStream& StreamData, int32_t aGlyphId, int64_t StartPos, int64_t EndPos);
  // The components of a composite outline for the WOFF2 composite stream.
  void SaveToStreamWoffComposite(TStream& StreamData);

  // ---- stored forms

  void PreciseSaveToStreamEx(TStream& aStream) const;
  void PreciseLoadFromStreamEx(TStream& aStream, int32_t aVersion);
  // What PreciseSaveToStreamEx writes of an empty outline (no element, no
  // instruction), and whether the stream holds that next: passed over if
  // so, the position left as it was if not.
  static void PreciseSaveEmptyToStreamEx(TStream& aStream);
  static bool PreciseSkipEmptyInStreamEx(TStream& aStream);

 private:
  void ElementsChanged(TOutlineElements* Sender);
  // What marks this outline in the walks of the recursive questions.
  const void* WalkKey() const;
  // Whether the components below lead back to a glyph the walk is inside
  // of, following each glyph's outline at aLayer.
  bool ComponentCycleBelow(const TBaseLayer* aLayer) const;
  std::unique_ptr<TOutlineElements> NewElementList();
  // A probe: the crossings of the outline with a closed rectangle through
  // the four corners.
  bool ProbeCrossings(const TCoordinatePoint& a, const TCoordinatePoint& b, const TCoordinatePoint& c,
                      const TCoordinatePoint& d, TCoordinateList& aCrossings);
  // The component at Index decomposed into a new contour set.
  std::unique_ptr<TOutlineContours> ComponentContours(int32_t Index);
  void LoadOldSimple(TStream& aStream, int32_t aVersion);
  void LoadOldComposite(TStream& aStream);
  void WriteSimpleGlyph(TStream& StreamData, bool aHasOverlap, bool aIncludeHinting);
  void WriteComposites(TStream& StreamData, bool aHasOverlap, bool aWriteInstructions, bool aWoff2);
  void ReadSimpleGlyph(TStream& StreamData, int64_t StartPos);
  void ReadCompositeGlyph(TStream& StreamData);
  // Charges aPoints points about to be made (read or copied) at what making
  // one costs, named aStep.
  static void ChargePoints(int64_t aPoints, TWorkStep aStep);

  TChangeEvent fOnChange;
  TMemoryStream fInstructionStream;
  std::unique_ptr<TOutlineElements> fElements;
  TBaseGlyphLayer* fParent = nullptr;
  TDoubleRect fBoundingBoxPoint;
  TDoubleRect fBoundingBoxInk;
  TDoubleRect fBoundingBoxOn;
  TDoubleRect fBoundingBoxRevSlanted;
  THasOverlap fHasOverlap2 = hoUnknown;
  bool fBoundingBoxesOutdated = false;
  TOutlineStates fState;
};

}  // namespace quillane

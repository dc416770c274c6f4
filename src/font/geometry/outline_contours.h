// TOutlineContours: the contours of one glyph outline held together, with the
// questions that concern them as a set: boxes of several kinds,
// compatibility of two masters with recommendations for mending it,
// curve-kind conversion, the SVG path element and the nesting order it
// wants, redundant points, and the distance of one contour to the others.
//
// The set owns its contours while OwnsObjects is set (the default): a contour
// removed from it (deleting, clearing, destruction) is freed at that moment;
// extracting frees nothing.
#pragma once

#include <cstdint>

#include <string>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TOutlineContours : public TValueList<TContour*> {
 public:
  TOutlineContours() = default;
  // A set of references cannot be copied: a copy would make two owners.
  TOutlineContours(const TOutlineContours&) = delete;
  TOutlineContours& operator=(const TOutlineContours&) = delete;
  ~TOutlineContours() override;

  bool OwnsObjects() const { return fOwnsObjects; }
  void SetOwnsObjects(bool aValue) { fOwnsObjects = aValue; }

  // Appends a new contour of aBezierCurve's kind and returns it (owned by the
  // set like every other contour).
  TContour* AddNew(TBezierCurve aBezierCurve);
  // Appends a copy of aSource (a new contour, then Assign).
  TContour* AddDuplicateFrom(const TContour& aSource);
  // Appends a copy of each contour of aOutlineContours. Adding a set to
  // itself copies each contour once.
  void AddContours(const TOutlineContours& aOutlineContours);
  // Removes all contours, then copies those of Source; assigning a set to
  // itself changes nothing.
  void Assign(const TOutlineContours& Source);

  // Applies the matrix to every contour.
  void TransMatrix(const TCM& aTransformationMatrix);
  // Converts every contour of the other curve kind (TContour::SetBezierCurve:
  // the point order reverses); contours already of aBezierCurve's kind are
  // left as they are.
  void SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance);
  // Every contour has that curve kind (true for an empty set).
  bool AllBezierCurves(TBezierCurve aValue) const;

  // Whether the two sets can be interpolated, contour by contour (index
  // with index). The first failing check decides: different numbers of
  // contours {lciOutlines}; a pair with different point counts
  // {lciOutlines, lciOutlineContourMismatch}; different on-curve patterns
  // {lciOutlineNodeType}; different curve kinds {lciOutlines,
  // lciOutlineContourFlavour}; one closed and the other open {lciOutlines}.
  TInterpolationIssues Compatible(const TOutlineContours& aOutlineContours) const;
  // For sets that passed Compatible: fills the recommendation fields of this
  // set's contours (cleared first) with the start point and direction that
  // match aOutlineContours' partner best, and flags contours that match
  // another contour's partner better than their own. The result holds one
  // finding at most: swapped before direction before start.
  TInterpolationIssuesExtended CompatibleExtended(const TOutlineContours& aOutlineContours);

  // An SVG path element of all contours: their path data joined with one
  // blank (empty ones left out), as <path d="..." /> or, with a fill text,
  // <path d="..." FILL/> (the fill text carries its own trailing blank when
  // one is wanted).
  std::string ToPath(bool aSingleLine, const std::string& aFill) const;
  // Reorders the contours outermost first: a contour comes before the
  // contours inside it. Contours that contain no other contour move to the
  // front pass by pass (within one pass in the reverse of their previous
  // order). Crossing contours are related by their cached directions
  // (ContourDirectionTmp): a crossing counter is placed like a contour that
  // holds the other; two crossing counters are not related. Contours whose
  // relations form a cycle, such as two crossing contours neither of which
  // is a counter, stay where they are behind the ordered ones.
  void OrderBySVG();
  // Removes the contours without points, which draw nothing and take no
  // part in that order (they neither cross nor hold another contour).
  void DeleteEmptyContours();

  // ---- boxes. The per-contour ones take a checked index
  // (EArgumentOutOfRangeException).

  // All points of contour ContourIndex.
  TDoubleRect CalculateGlyfBoundingBox(int32_t ContourIndex) const;
  // The visual (ink) box of contour ContourIndex.
  TDoubleRect CalculateVisualBoundingBox(int32_t ContourIndex) const;
  TDoubleRect VisualBoundingBoxSkewed(int32_t aIndex, const TSkewRecord& aSkewRecord) const;
  // The merged full boxes of all contours; an empty contour contributes
  // (0, 0, 0, 0). (0, 0, 0, 0) for an empty set.
  TDoubleRect CalculateContourGlyfBoundings() const;
  // The merged on-curve boxes of all contours, likewise.
  TDoubleRect CalculateContourOnBoundings() const;
  // The merged visual (ink) boxes of the contours with more than one point:
  // the first such contour's box, grown by the others; (0, 0, 0, 0) when no
  // contour takes part. A contour's visual box is that of its drawn outline,
  // curve extremes included.
  TDoubleRect CalculateContourVisualBoundings() const;
  // The merged visual boxes, skewed by aAngle (radians) about (0, 0), of the
  // contours with more than two points.
  TDoubleRect CalculateContourRevSlantedBoundings(double aAngle) const;
  // All four boxes; aAngle in degrees (the slanted box is the ink box when
  // aAngle is 0 within 1e-4).
  TBoundingRects CalcBoundings(double aAngle) const;
  // The merged visual boxes of the contours aIndex .. aIndex + aCount - 1
  // that have more than two points (aIndex 0 with aCount 0: all contours).
  // False, with aBoundingBox unchanged, for a range outside the set or when
  // no contour of it takes part.
  bool VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount) const;
  // The same skewed by aAngleX (radians) about the centre of the plain box.
  bool VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount,
                                    double aAngleX) const;
  // The smallest non-negative distance (TContour::DistanceBetweenContours)
  // from contour aIndex to any other contour; -1 when there is none.
  double CalculateMinDistanceBetweenContours(int32_t aIndex) const;

  // Removes the redundant points of every contour (on-curve points on a
  // straight run, stray control points) with these options
  // (TContour::RemoveRedundantPoints); true when any contour changed.
  bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                             double TheMaximumRedundantOnCurvePointDistance,
                             double TheMaximumRedundantOffCurvePointDistance);

 protected:
  // Frees a removed contour while the set owns its contours.
  void Notify(TContour* const& aItem, TCollectionNotification aAction) override;

 private:
  // Moves the contour at aFrom to aTo; nothing is freed.
  void MoveContour(int32_t aFrom, int32_t aTo);

  bool fOwnsObjects = true;
};

}  // namespace quillane

// Crossings and cross points of outlines.
//
// The match lists in which the curve crossings of TIntersecting are
// collected: TIntersectingLineBezier for a segment and a curve (the curve's
// parameter and the point; sorted by parameter, at most three matches), and
// TIntersectingBeziers for two curves (both parameters and the point). The
// caller creates a list for one test, hands it to a TIntersecting routine
// and reads the first match afterwards.
#pragma once

#include <vector>

#include "font/geometry/contour_types.h"

#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"

namespace quillane {

struct TIntersectingMatchLineBezier {
  TCoordinatePoint CrossPoint;
  double CrossT = 0;  // the parameter of the crossing on the curve

  // CrossT within 0.01 and the points within 0.01 of each other.
  bool IsEqual(const TIntersectingMatchLineBezier& aOther) const;
};

struct TIntersectingMatchBeziers {
  TCoordinatePoint CrossPoint;
  double CrossT1 = 0;  // on the first curve
  double CrossT2 = 0;  // on the second curve
  double Score = 0;    // CrossT1 x CrossT2

  // Both parameters within 0.01 and the points within 0.01 of each other.
  bool IsEqual(const TIntersectingMatchBeziers& aOther) const;
};

class TIntersectingLineBezier {
 public:
  // Keeps the list sorted by CrossT and at most three long: a fourth match
  // replaces the first or the last when it lies before or beyond them, and
  // is dropped otherwise. A match that Exists beside a single one replaces it
  // only when it lies nearer the nearer curve end.
  void AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint);
  // Some match has CrossT within 0.01 and its point within 0.001 in X and Y.
  bool Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const;
  // Deletes the matches at (within 0.001 of) any point of aExcludes.
  void Exclude(const TCoordinateList& aExcludes);
  // With two or more matches: with aOnlyHeadOrTail, only matches at t = 0
  // or 1 stay; then, of two neighbours (by CrossT) closer than 0.5 units,
  // the one nearer the nearer curve end stays.
  void Consolidate(bool aOnlyHeadOrTail);
  bool FoundIt() const { return !Match.empty(); }

  std::vector<TIntersectingMatchLineBezier> Match;
};

class TIntersectingBeziers {
 public:
  // Appends the match; no order, no limit.
  void AddMatch(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint);
  // Some match has both parameters within 0.01 and its point within 0.001.
  bool Exists(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) const;
  void Exclude(const TCoordinateList& aExcludes);
  // With aOnlyHeadOrTail, only matches at an end of either curve stay
  // (whatever their number); then, with two or more, they are sorted by
  // Score; of two neighbours closer than 0.5 units the first stays when its
  // Score is below 0.25, the second otherwise.
  void Consolidate(bool aOnlyHeadOrTail);
  bool FoundIt() const { return !Match.empty(); }

  std::vector<TIntersectingMatchBeziers> Match;
};

// The outline around a candidate crossing on one segment (of a contour or
// of a working contour): a point before it, the crossing, a point after it.
// False inside a curve, where the outline has no node to turn at and the
// candidate always counts as a crossing.
template <class TSegment>
bool BuildCrossArea(const TCoordinatePoint& aCrossPoint, const TSegment& aSegment, TCrossArea& aArea) {
  if (aSegment.PointIsFirst(aCrossPoint)) {
    aArea.Point1 = aSegment.GetPrevSegment().PointCloseToEnd();
    aArea.Point3 = aSegment.SegmentType == stLine ? aSegment.Point2() : aSegment.PointCloseToStart();
  } else if (aSegment.PointIsLast(aCrossPoint)) {
    aArea.Point1 = aSegment.PointCloseToEnd();
    aArea.Point3 = aSegment.GetNextSegment().PointCloseToStart();
  } else if (aSegment.SegmentType == stLine) {
    aArea.Point1 = aSegment.Point1();
    aArea.Point3 = aSegment.Point2();
  } else {
    return false;
  }
  aArea.Point2 = aCrossPoint;
  return true;
}

}  // namespace quillane

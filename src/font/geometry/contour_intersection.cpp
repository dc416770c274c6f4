// TContour: whether two contours (or a contour and itself) cross, where, and
// whether one lies inside the other.
//
// Every segment of the first contour is tested against every segment of the
// second. A candidate crossing at a node, or on a straight stretch, is looked
// at together with the outline on both sides of it: outlines that meet and
// turn back touch, they do not cross. Only crossings make contours overlap.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/cross_points.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// The points of a list, sorted by X then Y without exact repeats, answering
// whether one lies within 1e-7 of a point in X and Y (as IsEqual) from the
// few points near it rather than a walk over the whole list: a contour of
// many points tested against many touching points costs n log m, not n m.
class TTouchingPointLookup {
 public:
  explicit TTouchingPointLookup(const TCoordinateList& aPoints) {
    fPoints.reserve(static_cast<size_t>(aPoints.Count()));
    // A point with a NaN coordinate equals nothing; kept out, it cannot
    // spoil the order either.
    for (int32_t i = 0; i < aPoints.Count(); ++i)
      if (!std::isnan(aPoints.Get(i).X) && !std::isnan(aPoints.Get(i).Y)) fPoints.push_back(aPoints.Get(i));
    std::sort(fPoints.begin(), fPoints.end(), ByXThenY);
    fPoints.erase(std::unique(fPoints.begin(), fPoints.end()), fPoints.end());
  }

  bool HasEqual(const TCoordinatePoint& aPoint) const {
    // The search window is wider than the tolerance, so rounding at its
    // edges cannot leave out a point that IsEqual accepts.
    constexpr double kWindow = 2e-7;
    auto group = std::lower_bound(fPoints.begin(), fPoints.end(), aPoint.X - kWindow,
                                  [](const TCoordinatePoint& aItem, double aX) { return aItem.X < aX; });
    while (group != fPoints.end() && group->X <= aPoint.X + kWindow) {
      const double x = group->X;
      const auto groupEnd = std::upper_bound(group, fPoints.end(), x,
                                             [](double aX, const TCoordinatePoint& aItem) { return aX < aItem.X; });
      auto it = std::lower_bound(group, groupEnd, aPoint.Y - kWindow,
                                 [](const TCoordinatePoint& aItem, double aY) { return aItem.Y < aY; });
      for (; it != groupEnd && it->Y <= aPoint.Y + kWindow; ++it)
        if (it->IsEqual(aPoint)) return true;
      group = groupEnd;
    }
    return false;
  }

 private:
  static bool ByXThenY(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
  }
  std::vector<TCoordinatePoint> fPoints;
};

// The curve routines take a list of crossing points they do not read; the
// state's list may be absent.
const TCoordinateList& IntersectingPointsOf(const TContourIterationIntersecting& aData,
                                            const TCoordinateList& aEmpty) {
  return aData.TheIntersectingPoints != nullptr ? *aData.TheIntersectingPoints : aEmpty;
}

void IntersectLineLineSegments(TContourIterationIntersecting& aData, const TContourSegment& aSegment1,
                               const TContourSegment& aSegment2, const TCoordinateList& aExcludes) {
  TCoordinatePoint cross;
  if (TIntersecting::IntersectingLines(aSegment1.ToLine(), aSegment2.ToLine(), aExcludes, cross))
    aData.ProcessMatch(cross, aSegment1, aSegment2);
}

// aLine is a line segment, aCurve a quadratic or a cubic one.
void IntersectLineCurveSegments(TContourIterationIntersecting& aData, const TContourSegment& aLine,
                                const TContourSegment& aCurve, const TCoordinateList& aExcludes) {
  const TCoordinateList empty;
  TIntersectingLineBezier matches;
  if (aCurve.SegmentType == stQuadratic) {
    TIntersecting::IntersectingBezierWithDoubleLine(aCurve.ToBezierRecQuadratic(), aLine.ToLine(), aExcludes,
                                                    IntersectingPointsOf(aData, empty), matches);
  } else {
    TIntersecting::IntersectingBezierCubicWithDoubleLine(aCurve.ToBezierRecCubic(), aLine.ToLine(), aExcludes,
                                                         IntersectingPointsOf(aData, empty), matches);
  }
  for (const TIntersectingMatchLineBezier& match : matches.Match) aData.ProcessMatch(match.CrossPoint, aLine, aCurve);
}

// Two curves; a quadratic and a cubic one are passed in that order.
void IntersectCurveSegments(TContourIterationIntersecting& aData, const TContourSegment& aSegment1,
                            const TContourSegment& aSegment2, const TCoordinateList& aExcludes) {
  const TCoordinateList empty;
  const TCoordinateList& points = IntersectingPointsOf(aData, empty);
  TIntersectingBeziers matches;
  if (aSegment1.SegmentType == stQuadratic && aSegment2.SegmentType == stQuadratic) {
    TIntersecting::IntersectingBeziers(aSegment1.ToBezierRecQuadratic(), aSegment2.ToBezierRecQuadratic(), aExcludes,
                                       points, matches);
  } else if (aSegment1.SegmentType == stQuadratic) {
    TIntersecting::IntersectingBezierQuadraticCubic(aSegment1.ToBezierRecQuadratic(), aSegment2.ToBezierRecCubic(),
                                                    aExcludes, points, matches);
  } else {
    TIntersecting::IntersectingBeziersCubic(aSegment1.ToBezierRecCubic(), aSegment2.ToBezierRecCubic(), aExcludes,
                                            points, matches);
  }
  for (const TIntersectingMatchBeziers& match : matches.Match)
    aData.ProcessMatch(match.CrossPoint, aSegment1, aSegment2);
}

bool IsCurve(TSegmentType aType) { return aType == stQuadratic || aType == stCubic; }

// One segment T of the second contour against the stored segment S of the
// first.
void OverlapInnerSegmentProc(const TContourSegment& T, TContourIterationIntersecting& aData, bool& aAbort) {
  const TContourSegment& S = aData.Segment;
  TCoordinateList excludes;
  if (S.Source == T.Source) {
    // A segment does not cross itself, and neighbours share their node.
    if (S.FirstIndex == T.FirstIndex) return;
    if (S.FirstIndex == T.LastIndex) excludes.AddCoordinateUnique(S.Point1());
    if (S.LastIndex == T.FirstIndex) excludes.AddCoordinateUnique(S.LastPoint());
  }
  // A crossing at a segment's start is found by the segment that ends there.
  if (!S.FirstPointVirtual()) excludes.AddCoordinateUnique(S.Point1());
  if (!T.FirstPointVirtual()) excludes.AddCoordinateUnique(T.Point1());

  const TSegmentType s = S.SegmentType;
  const TSegmentType t = T.SegmentType;
  if (s == stLine && t == stLine) {
    IntersectLineLineSegments(aData, S, T, excludes);
  } else if (s == stLine && IsCurve(t)) {
    IntersectLineCurveSegments(aData, S, T, excludes);
  } else if (IsCurve(s) && t == stLine) {
    IntersectLineCurveSegments(aData, T, S, excludes);
  } else if (s == stQuadratic && t == stCubic) {
    IntersectCurveSegments(aData, S, T, excludes);
  } else if (IsCurve(s) && IsCurve(t)) {
    // quadratic-quadratic, cubic-quadratic and cubic-cubic take T first.
    IntersectCurveSegments(aData, T, S, excludes);
  }
  if (aData.SimilarCurve) aAbort = true;
}

// One segment S of the first contour against every segment of the second.
void OverlapOuterSegmentProc(const TContourSegment& S, TContourIterationIntersecting& aData, bool& aAbort) {
  aData.Segment = S;
  aData.Contour->IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationIntersecting& aInner, bool& aInnerAbort) {
        OverlapInnerSegmentProc(aSegment, aInner, aInnerAbort);
      },
      aData);
  if ((aData.Intersecting && !aData.FindAllIntersections) || aData.SimilarCurve) aAbort = true;
}

}  // namespace

void TContourIterationIntersecting::ProcessMatch(const TCoordinatePoint& aCrossPoint,
                                                 const TContourSegment& aSegment1,
                                                 const TContourSegment& aSegment2) {
  TCrossArea area1;
  TCrossArea area2;
  const bool areas = BuildCrossArea(aCrossPoint, aSegment1, area1) && BuildCrossArea(aCrossPoint, aSegment2, area2);
  if (areas && TIntersecting::TouchingCrossAreas(area1, area2)) {
    if (TouchingPoints != nullptr) TouchingPoints->AddCoordinateUnique(aCrossPoint);
    return;
  }
  Intersecting = true;
  if (TheIntersectingPoints != nullptr) TheIntersectingPoints->AddCoordinateUnique(aCrossPoint);
}

bool TContour::OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                            TCoordinateList* aIntersectingPoints,
                                            TCoordinateList* aTouchingPoints) const {
  // Without segments on both sides no pair of segments can cross.
  if (fItems.empty() || aContour.fItems.empty()) return false;
  if (!TIntersecting::OverlappingBoundingBoxesReal(CalculateFullBoundingBox(), aContour.CalculateFullBoundingBox()))
    return false;
  TContourIterationIntersecting data;
  data.Init();
  data.Contour = const_cast<TContour*>(&aContour);  // the walk only reads it
  data.FindAllIntersections = aFindAllIntersections;
  data.TheIntersectingPoints = aIntersectingPoints;
  data.TouchingPoints = aTouchingPoints;
  IterateSegments([](const TContourSegment& aSegment, TContourIterationIntersecting& aData,
                     bool& aAbort) { OverlapOuterSegmentProc(aSegment, aData, aAbort); },
                  data);
  return data.Intersecting;
}

bool TContour::SelfIntersecting(TCoordinateList& aIntersectingPoints) const {
  return OverlapsWithContourInternaly(*this, true, &aIntersectingPoints, nullptr);
}

bool TContour::InContour(const TContour& aContour) const {
  TCoordinateList touching;
  if (OverlapsWithContourInternaly(aContour, false, nullptr, &touching)) return false;
  TCoordinatePoint point;
  return GetPointNotInList(touching, point) && aContour.PointInContourInternally(point, 0);
}

bool TContour::GetPointNotInList(const TCoordinateList& aPoints, TCoordinatePoint& aPoint) const {
  const int32_t n = Count();
  const TTouchingPointLookup lookup(aPoints);
  auto tryCandidate = [&](const TCoordinatePoint& aCandidate) {
    aPoint = aCandidate;
    return !lookup.HasEqual(aCandidate);
  };
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePoint& p = *fItems[static_cast<size_t>(i)];
    if (p.OnCurve && tryCandidate(p.Coordinate)) return true;
  }
  // Edges between on-curve neighbours, including the one that closes the ring.
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePoint& a = *fItems[static_cast<size_t>(i)];
    const TTrueTypePoint& b = *fItems[static_cast<size_t>((i + 1) % n)];
    if (a.OnCurve && b.OnCurve && tryCandidate(MidPoint(a.Coordinate, b.Coordinate))) return true;
  }
  // The nodes implied between neighbouring control points.
  for (int32_t i = 0; i + 1 < n; ++i) {
    const TTrueTypePoint& a = *fItems[static_cast<size_t>(i)];
    const TTrueTypePoint& b = *fItems[static_cast<size_t>(i + 1)];
    if (!a.OnCurve && !b.OnCurve && tryCandidate(MidPoint(a.Coordinate, b.Coordinate))) return true;
  }
  return false;
}

}  // namespace quillane

// Thickness change and corner extension of a contour.
//
// ChangeThickness offsets every edge along its left normal (outwards for a
// clockwise quadratic contour; the sizes are negated for the
// counter-clockwise cubic ones), so each point moves to the crossing of its
// two offset edges. Where that crossing lies far from the point (a very
// sharp corner) the point becomes two corner points on the two offset edges;
// the rebuild walk then either trims an inner corner at the crossing of the
// neighbouring segments or keeps both points as a bevel.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/cross_points.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

constexpr double kExtendDistance = 40;

// The difference of two directions in degrees, brought into 0 .. 180, so
// that directions on both sides of the +/-180 seam compare as neighbours.
double AngleDifference(double a, double b) {
  double d = std::fabs(a - b);
  if (d > 180) d = 360 - d;
  return d;
}

// The offset of an edge of direction aAngle (degrees from +Y towards +X):
// the left normal scaled by the two sizes.
TCoordinatePoint EdgeOffset(double aAngle, double aSizeX, double aSizeY) {
  const double rad = aAngle * std::numbers::pi / 180;
  return {-aSizeX * std::cos(rad), aSizeY * std::sin(rad)};
}

TCoordinatePoint Offset(const TCoordinatePoint& a, const TCoordinatePoint& b) { return {a.X + b.X, a.Y + b.Y}; }
TCoordinatePoint Unoffset(const TCoordinatePoint& a, const TCoordinatePoint& b) { return {a.X - b.X, a.Y - b.Y}; }

void Append(TContour& aContour, const TCoordinatePoint& aPoint, bool aOnCurve) {
  aContour.AddNewCoordinatePoint(ClampPointToRange(aPoint), aOnCurve);
}

// The crossing of S with the segment N2 that follows a corner pair, and
// the points that replace S, the pair and N2 up to its end. False when the
// kinds are not handled or the segments do not cross.
bool TrimCorner(const TContourSegment& S, const TContourSegment& N2, TContour& aTarget) {
  const TCoordinateList noExcludes;
  const TCoordinateList unused;
  const TSegmentType k1 = S.SegmentType;
  const TSegmentType k2 = N2.SegmentType;

  if (k1 == stLine && k2 == stLine) {
    TCoordinatePoint x;
    if (!TIntersecting::IntersectingLines(S.ToLine(), N2.ToLine(), noExcludes, x)) return false;
    Append(aTarget, S.Point1(), true);
    Append(aTarget, x, true);
    return true;
  }
  if (k1 == stLine && (k2 == stQuadratic || k2 == stCubic)) {
    TIntersectingLineBezier hits;
    if (k2 == stQuadratic) {
      TIntersecting::IntersectingBezierWithDoubleLine(N2.ToBezierRecQuadratic(), S.ToLine(), noExcludes, unused, hits);
    } else {
      TIntersecting::IntersectingBezierCubicWithDoubleLine(N2.ToBezierRecCubic(), S.ToLine(), noExcludes, unused,
                                                           hits);
    }
    if (!hits.FoundIt()) return false;
    const TIntersectingMatchLineBezier& m = hits.Match.front();
    Append(aTarget, S.Point1(), true);
    Append(aTarget, m.CrossPoint, true);
    if (k2 == stQuadratic) {
      const TQuadraticSplit split = SplitQuadraticAt(N2.ToBezierRecQuadratic(), m.CrossT);
      if (!QuadraticSplitSecondIsLine(split)) Append(aTarget, split[3], false);
    } else {
      const TCubicSplit split = SplitCubicAt(N2.ToBezierRecCubic(), m.CrossT);
      if (!CubicSplitSecondIsLine(split)) {
        Append(aTarget, split[4], false);
        Append(aTarget, split[5], false);
      }
    }
    return true;
  }
  if ((k1 == stQuadratic || k1 == stCubic) && k2 == stLine) {
    TIntersectingLineBezier hits;
    if (k1 == stQuadratic) {
      TIntersecting::IntersectingBezierWithDoubleLine(S.ToBezierRecQuadratic(), N2.ToLine(), noExcludes, unused, hits);
    } else {
      TIntersecting::IntersectingBezierCubicWithDoubleLine(S.ToBezierRecCubic(), N2.ToLine(), noExcludes, unused,
                                                           hits);
    }
    if (!hits.FoundIt()) return false;
    const TIntersectingMatchLineBezier& m = hits.Match.front();
    Append(aTarget, S.Point1(), true);
    if (k1 == stQuadratic) {
      const TQuadraticSplit split = SplitQuadraticAt(S.ToBezierRecQuadratic(), m.CrossT);
      if (!QuadraticSplitFirstIsLine(split)) Append(aTarget, split[1], false);
    } else {
      const TCubicSplit split = SplitCubicAt(S.ToBezierRecCubic(), m.CrossT);
      if (!CubicSplitFirstIsLine(split)) {
        Append(aTarget, split[1], false);
        Append(aTarget, split[2], false);
      }
    }
    Append(aTarget, m.CrossPoint, true);
    return true;
  }
  if (k1 == stQuadratic && k2 == stQuadratic) {
    TIntersectingBeziers hits;
    TIntersecting::IntersectingBeziers(S.ToBezierRecQuadratic(), N2.ToBezierRecQuadratic(), noExcludes, unused, hits);
    if (!hits.FoundIt()) return false;
    const TIntersectingMatchBeziers& m = hits.Match.front();
    const TQuadraticSplit left = SplitQuadraticAt(S.ToBezierRecQuadratic(), m.CrossT1);
    const TQuadraticSplit right = SplitQuadraticAt(N2.ToBezierRecQuadratic(), m.CrossT2);
    Append(aTarget, S.Point1(), true);
    if (!QuadraticSplitFirstIsLine(left)) Append(aTarget, left[1], false);
    Append(aTarget, m.CrossPoint, true);
    if (!QuadraticSplitSecondIsLine(right)) Append(aTarget, right[3], false);
    return true;
  }
  if (k1 == stCubic && k2 == stCubic) {
    TIntersectingBeziers hits;
    TIntersecting::IntersectingBeziersCubic(S.ToBezierRecCubic(), N2.ToBezierRecCubic(), noExcludes, unused, hits);
    if (!hits.FoundIt()) return false;
    const TIntersectingMatchBeziers& m = hits.Match.front();
    const TCubicSplit left = SplitCubicAt(S.ToBezierRecCubic(), m.CrossT1);
    const TCubicSplit right = SplitCubicAt(N2.ToBezierRecCubic(), m.CrossT2);
    Append(aTarget, S.Point1(), true);
    if (!CubicSplitFirstIsLine(left)) {
      Append(aTarget, left[1], false);
      Append(aTarget, left[2], false);
    }
    Append(aTarget, m.CrossPoint, true);
    if (!CubicSplitSecondIsLine(right)) {
      Append(aTarget, right[4], false);
      Append(aTarget, right[5], false);
    }
    return true;
  }
  return false;
}

}  // namespace

void TContour::AddVirtualOnCurves() {
  if (fBezierCurve != bcQuadraticTTF || Count() < 2) return;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TTrueTypePoint* a = fItems[static_cast<size_t>(i)];
    const TTrueTypePoint* b = PointAfter(i);
    if (a->OnCurve || b->OnCurve) continue;
    const TCoordinatePoint mid = TIntersecting::PointBetween(a->Coordinate, b->Coordinate);
    Insert(i + 1, new TTrueTypePoint(mid, true, {ttpfVirtual}));
  }
}

void TContour::ChangeThickness(int32_t SizeX, int32_t SizeY) {
  if (Count() == 0) return;
  double sx = SizeX;
  double sy = SizeY;
  const double size = std::sqrt(sx * sx + sy * sy);
  InitFlags();
  if (fBezierCurve == bcCubicCFF) {
    sx = -sx;
    sy = -sy;
  }
  AddVirtualOnCurves();

  TContour work(fBezierCurve);
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePoint* cur = fItems[static_cast<size_t>(i)];
    const TCoordinatePoint c = cur->Coordinate;
    const TCoordinatePoint prev = PointBefore(i)->Coordinate;
    const TCoordinatePoint next = PointAfter(i)->Coordinate;

    const double theta1 = PointAngleDegrees(prev, c);
    const double theta2 = PointAngleDegrees(c, next);
    const double turn = AngleDifference(theta1, theta2);
    const TCoordinatePoint o1 = EdgeOffset(theta1, sx, sy);
    const TLineDouble line1{Offset(prev, o1), Offset(c, o1)};
    TCoordinatePoint x = Offset(c, o1);
    bool corner = false;
    TCoordinatePoint foot1;
    TCoordinatePoint foot2;
    if (turn > 0.01) {
      const TCoordinatePoint o2 = EdgeOffset(theta2, sx, sy);
      const TLineDouble line2{Offset(c, o2), Offset(next, o2)};
      // Edges that turn straight back give parallel offset lines without a
      // crossing; the point then follows its incoming edge.
      if (TIntersecting::IntersectingFullLines(line1, line2, x)) {
        foot1 = TIntersecting::ClosestPointOnLine(line1, c);
        foot2 = TIntersecting::ClosestPointOnLine(line2, c);
        const double d = TIntersecting::DistanceBetweenPoints(c, x);
        const double d1 = TIntersecting::DistanceBetweenPoints(x, foot1);
        const double d2 = TIntersecting::DistanceBetweenPoints(x, foot2);
        corner = GreaterValue(d, 2 * size) && GreaterValue(d + d1 + d2, 6 * size);
      } else {
        x = Offset(c, o1);
      }
    }

    if (corner && cur->OnCurve) {
      work.AddNewCoordinatePoint(foot1, true, {ttpfCustom});
      work.AddNewCoordinatePoint(foot2, true, {ttpfCustom});
    } else if (corner) {
      work.AddNewCoordinatePoint(turn < 90 ? Offset(c, o1) : Unoffset(c, o1), cur->OnCurve, cur->Flags);
    } else {
      work.AddNewCoordinatePoint(x, cur->OnCurve, cur->Flags);
    }
  }

  Clear();
  TContourFixCorners data;
  data.Contour = this;
  data.SkipCount = 0;
  // A corner trimmed by one of the last segments would skip segments that
  // the walk has already passed (those at the start of the ring). Their
  // points are taken back afterwards, so that the overlap does not stay as
  // a loop.
  int32_t step = 0;
  int32_t firstEmitted[2] = {0, 0};
  int32_t lastTrimStart = -1;
  work.IterateSegments(
      [&](const TContourSegment& aSegment, TContourFixCorners& aData, bool& Abort) {
        const int32_t before = Count();
        const int32_t skipBefore = aData.SkipCount;
        FixCornersSegmentProc(aSegment, aData, Abort);
        if (step < 2) firstEmitted[step] = Count() - before;
        if (skipBefore == 0 && aData.SkipCount > 0) lastTrimStart = before;
        ++step;
      },
      data);
  if (data.SkipCount > 0 && lastTrimStart >= 0) {
    int32_t drop = 0;
    for (int32_t k = 0; k < data.SkipCount && k < 2 && k < step; ++k) drop += firstEmitted[k];
    if (drop >= Count()) return;
    for (int32_t k = 0; k < drop; ++k) Delete(0);
    // Both skipped segments lay at the start: the crossing is the image of
    // the first point and starts the ring again.
    if (data.SkipCount == 2) {
      int32_t crossing = lastTrimStart - drop + 1;
      while (crossing < Count() && !fItems[static_cast<size_t>(crossing)]->OnCurve) ++crossing;
      if (crossing < Count()) SetFirstPoint(crossing);
    }
  }
}

void TContour::FixCornersSegmentProc(const TContourSegment& aSegment, TContourFixCorners& aData, bool& /*Abort*/) {
  TContour& target = *aData.Contour;
  if (aData.SkipCount > 0) {
    --aData.SkipCount;
    return;
  }
  if (aSegment.FlagsLast.Contains(ttpfCustom)) {
    const TContourSegment connector = aSegment.GetNextSegment();
    const TContourSegment after = connector.GetNextSegment();
    if (TrimCorner(aSegment, after, target)) {
      aData.SkipCount = 2;
      return;
    }
  }
  switch (aSegment.SegmentType) {
    case stPoint:
    case stLine:
      Append(target, aSegment.Point1(), true);
      break;
    case stQuadratic:
      if (!aSegment.FirstPointVirtual()) Append(target, aSegment.Point1(), true);
      Append(target, aSegment.Point2(), false);
      break;
    case stCubic:
      Append(target, aSegment.Point1(), true);
      Append(target, aSegment.Point2(), false);
      Append(target, aSegment.Point3(), false);
      break;
    default:
      break;
  }
}

void TContour::ExtendCorners() {
  // The marked points are collected first: extending a corner inserts
  // points, also at the start of the ring when the corner sits at its end.
  std::vector<TTrueTypePoint*> marked;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TTrueTypePoint* point = fItems[static_cast<size_t>(i)];
    if (point->Flags.Contains(ttpfExtendCorners)) marked.push_back(point);
  }
  for (TTrueTypePoint* point : marked) ExtendCorner(IndexOf(point));
}

void TContour::ExtendCorner(int32_t aIndex) {
  TTrueTypePoint* p = fItems.at(static_cast<size_t>(RealIndex(aIndex)));
  p->Flags.Exclude(ttpfExtendCorners);
  if (!p->OnCurve) return;

  const int32_t index = IndexOf(p);
  TTrueTypePoint* s = new TTrueTypePoint(p->Coordinate, true, p->Flags);
  Insert(index, s);
  s->Flags.Include(ttpfCornerStart);
  p->Flags.Include(ttpfCornerEnd);

  // The incoming side: the segment that arrives at s.
  {
    const int32_t i = IndexOf(s);
    TTrueTypePoint* a1 = PointNear(i, -1);
    TTrueTypePoint* a2 = PointNear(i, -2);
    TTrueTypePoint* a3 = PointNear(i, -3);
    if (a1->OnCurve) {
      s->Coordinate = ClampPointToRange(PointBeyond(a1->Coordinate, s->Coordinate, kExtendDistance));
    } else if (fBezierCurve == bcCubicCFF) {
      const TBezierCubic c = ExtendCubicToCircle(a3->Coordinate, a2->Coordinate, a1->Coordinate, s->Coordinate);
      a2->Coordinate = ClampPointToRange(c.PointB);
      a1->Coordinate = ClampPointToRange(c.PointC);
      s->Coordinate = ClampPointToRange(c.PointD);
    } else {
      TCoordinatePoint start = a2->Coordinate;
      if (!a2->OnCurve) {
        start = TIntersecting::PointBetween(a2->Coordinate, a1->Coordinate);
        Insert(IndexOf(a1), new TTrueTypePoint(start, true));
      }
      const TBezierQuadratic q = ExtendQuadraticToCircle(start, a1->Coordinate, s->Coordinate);
      a1->Coordinate = ClampPointToRange(q.PointB);
      s->Coordinate = ClampPointToRange(q.PointC);
    }
  }
  // The outgoing side: the segment that leaves p, prolonged backwards.
  {
    const int32_t i = IndexOf(p);
    TTrueTypePoint* b1 = PointNear(i, 1);
    TTrueTypePoint* b2 = PointNear(i, 2);
    TTrueTypePoint* b3 = PointNear(i, 3);
    if (b1->OnCurve) {
      p->Coordinate = ClampPointToRange(PointBeyond(b1->Coordinate, p->Coordinate, kExtendDistance));
    } else if (fBezierCurve == bcCubicCFF) {
      const TBezierCubic c = ExtendCubicToCircle(b3->Coordinate, b2->Coordinate, b1->Coordinate, p->Coordinate);
      b2->Coordinate = ClampPointToRange(c.PointB);
      b1->Coordinate = ClampPointToRange(c.PointC);
      p->Coordinate = ClampPointToRange(c.PointD);
    } else {
      TCoordinatePoint start = b2->Coordinate;
      if (!b2->OnCurve) {
        start = TIntersecting::PointBetween(b1->Coordinate, b2->Coordinate);
        Insert(IndexOf(b2), new TTrueTypePoint(start, true));
      }
      const TBezierQuadratic q = ExtendQuadraticToCircle(start, b1->Coordinate, p->Coordinate);
      b1->Coordinate = ClampPointToRange(q.PointB);
      p->Coordinate = ClampPointToRange(q.PointC);
    }
  }
}

}  // namespace quillane

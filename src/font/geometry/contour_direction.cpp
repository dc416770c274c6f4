// TContour: direction and turning, length, centre, point-in-contour and
// point-on-outline tests, the coordinate range, and the ring accessors.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/cross_points.h"
#include "font/geometry/outline_optimizer.h"
#include "font/geometry/working_contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// The direction getters take a contour's turn as clearly clockwise (or
// counter-clockwise) from half a revolution on.
constexpr double kDirectionTurn = 180;

// The test line of the crossing count reaches far beyond any outline.
constexpr double kTestLineReach = 5000000;

// ---- turning

void ContourDirectionSegmentProc(const TContourSegment& aSegment, TContourIterationContourDirection& aData) {
  // The turn is summed per segment: a curve's own bend plus the corner to the next segment. A
  // closed square has no bends and four corners of 90 degrees, so the sum is 360 in size and its
  // sign gives the direction.
  const TContourSegment next = aSegment.GetNextSegment();
  if (next.SegmentType == stUndefined) return;
  // The last segment of an open contour leads into the closing segment,
  // which the walk leaves out: it adds no turn, not even its own.
  if (!aSegment.Source->Closed() && next.IsLastIndex()) return;
  if (aSegment.SegmentType == stQuadratic || aSegment.SegmentType == stCubic)
    aData.ContourAngle += NormalizeTurnAngle(aSegment.AngleAtStart(), aSegment.AngleAtEnd());
  aData.ContourAngle += NormalizeTurnAngle(aSegment.AngleAtEnd(), next.AngleAtStart());
}

// ---- the crossing count

TPointLocation LocationOf(const TCoordinatePoint& aPoint, double aY) {
  // The tolerance test has to come first: a Y that differs from the line by rounding noise alone
  // would otherwise count as above or below and fake a crossing.
  if (SameValueFine(aPoint.Y, aY)) return plSame;
  return aPoint.Y > aY ? plAbove : plBelow;
}

// The location of the first segment start from index aFrom on (wrapping
// round once) that is not on the test line.
TPointLocation LocationNext(const TContour& aContour, int32_t aFrom, const TCoordinatePoint& aPoint) {
  // The step overwrites PointLocation at each segment and stops at the first start off the line.
  // The second walk, from 0 up to aFrom, runs only if the first reached the end undecided. With
  // every start on the line the result is neither plAbove nor plBelow.
  TContourIterationLocationNext data;
  data.Point = aPoint;
  auto step = [](const TContourSegment& aSegment, TContourIterationLocationNext& aData, bool& Abort) {
    aData.PointLocation = LocationOf(aSegment.Point1(), aData.Point.Y);
    if (aData.PointLocation == plAbove || aData.PointLocation == plBelow) Abort = true;
  };
  aContour.IterateSegmentsRange(aFrom, aContour.Count() - 1, step, data);
  if (data.PointLocation != plAbove && data.PointLocation != plBelow)
    aContour.IterateSegmentsRange(0, aFrom, step, data);
  return data.PointLocation;
}

// Counts the crossings of one segment with the horizontal test line, to the left and to the right
// of the point. It relies on curves already cut at their extremes, so that the outline turns back
// at nodes and not inside a curve.
void PointInContourSegmentProc(const TContourSegment& aSegment, TContourIterationPointInContour& aData) {
  if (aSegment.SameLocation()) return;
  const TPointLocation first = LocationOf(aSegment.Point1(), aData.Point.Y);
  const TPointLocation next = LocationNext(*aSegment.Source, aSegment.LastIndex, aData.Point);
  // A crossing at the segment's start belongs to the segment before.
  TCoordinateList excludes;
  excludes.Add(aSegment.Point1());
  const TCoordinateList none;

  // Example with the line at Y = 5: an edge rising from 0 to 5 has first = plBelow. If the outline
  // goes on to 10, next is plAbove and the end counts. If it drops back to 0, both are plBelow and
  // it does not. A level run at 5 is skipped by LocationNext, and an edge that starts on the line
  // never counts at its end.
  auto count = [&](const TCoordinatePoint& aCrossing, bool aTestEnd) {
    // At the segment's end the outline must pass from one side of the line
    // to the other; touching the line and turning back is no crossing.
    if (aTestEnd && TIntersecting::SamePoint(aCrossing, aSegment.LastPoint(), 1e-7) &&
        !(first != plSame && first != next))
      return;
    // A crossing exactly at the point's X goes to the left, so it lands in one counter and not in
    // both.
    if (aData.Point.X >= aCrossing.X) ++aData.LeftCount;
    if (aCrossing.X > aData.Point.X) ++aData.RightCount;
  };
  switch (aSegment.SegmentType) {
    case stLine: {
      TCoordinatePoint crossing;
      if (TIntersecting::IntersectingLines(aSegment.ToLine(), aData.VertLineDouble, excludes, crossing))
        count(crossing, true);
      break;
    }
    case stQuadratic:
    case stCubic: {
      TIntersectingLineBezier matches;
      if (aSegment.SegmentType == stQuadratic) {
        TIntersecting::IntersectingBezierWithDoubleLine(aSegment.ToBezierRecQuadratic(), aData.VertLineDouble, excludes,
                                                        none, matches);
      } else {
        TIntersecting::IntersectingBezierCubicWithDoubleLine(aSegment.ToBezierRecCubic(), aData.VertLineDouble,
                                                             excludes, none, matches);
      }
      // The end test applies to a lone match; when a curve yields several, each is counted as it
      // stands.
      const bool single = matches.Match.size() == 1;
      for (const TIntersectingMatchLineBezier& match : matches.Match) count(match.CrossPoint, single);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// ---- direction

double TContour::CalcContourAngleInternal() const {
  // Fewer than three points enclose nothing, so the turn is reported as 0, which callers must read
  // as no direction found.
  if (Count() < 3) return 0;
  TContourIterationContourDirection data;
  data.Init();
  IterateSegments([](const TContourSegment& aSegment, TContourIterationContourDirection& aData,
                     bool&) { ContourDirectionSegmentProc(aSegment, aData); },
                  data);
  return data.ContourAngle;
}

// Works on a copy with nodes at the extremes, so a strongly bent curve adds its turn in short
// pieces instead of through one pair of start and end angles. A simple loop comes to 360 or -360.
// A figure eight, whose two loops cancel to about 0, gives cdUnknown.
TContourDirection TContour::ContourDirection() const {
  const std::unique_ptr<TContour> copy = CopyWithExtremes();
  TContourMSIList list(0);
  const double angle = list.Add(*copy)->CalcContourAngle();
  if (angle >= kDirectionTurn) return cdClockwise;
  if (angle <= -kDirectionTurn) return cdCounterClockwise;
  return cdUnknown;
}

// Unlike ContourDirection this accepts a small turn, but only from a contour that survives the
// self-intersection split as exactly one contour. A turn of 45 gives cdClockwise here and
// cdUnknown there; 30 or less either way gives cdNotCalculated.
TContourDirection TContour::ContourDirectionSure() const {
  TContourMSIList list(0);
  list.Add(*this);
  // A contour that crosses itself, or that leaves nothing, has no sure
  // direction.
  if (!list.SplitSelfIntersectingContours() || list.Count() != 1) return cdNotCalculated;
  const double angle = list.Get(0)->CalcContourAngle();
  if (std::fabs(angle) <= 30) return cdNotCalculated;
  return angle >= 0 ? cdClockwise : cdCounterClockwise;
}

// The expected direction depends on the curve type: clockwise for bcQuadraticTTF,
// counter-clockwise for the others. An undecided cdUnknown equals neither, so the answer is then
// false.
bool TContour::CommonDirection() const {
  return ContourDirection() == (fBezierCurve == bcQuadraticTTF ? cdClockwise : cdCounterClockwise);
}

// The angle between the two arms at a node, brought up from negative values by a full revolution:
// incoming 20 and outgoing 350 give -330, hence 30. Both calls pass the node second, so the arms
// of a straight run are opposite and give 180.
double TContour::AngleAtIndex(int32_t aIndex) const {
  const TContourSegment segment = GetSegmentAt(aIndex);
  if (segment.SegmentType == stUndefined || segment.SegmentType == stPoint) return 0;
  const double outgoing = PointAngleDegrees(segment.Point2(), segment.Point1());
  const TContourSegment previous = segment.GetPrevSegment();
  const double incoming = PointAngleDegrees(previous.PointBeforeLast(), previous.LastPoint());
  double r = incoming - outgoing;
  if (r > 360) r -= 360;
  if (r < 0) r += 360;
  return r;
}

// ---- measures

TCoordinatePoint TContour::CalcCenter() const {
  // The centre is the plain mean of all points, control points included, not the centre of the
  // area. A square from 0 to 10 gives (5, 5); one more node at (5, 0) shifts that to (5, 4).
  if (fItems.empty()) return {};
  double x = 0;
  double y = 0;
  for (const TTrueTypePoint* point : fItems) {
    x += point->Coordinate.X;
    y += point->Coordinate.Y;
  }
  const double n = static_cast<double>(fItems.size());
  return {x / n, y / n};
}

double TContour::CalcContourLength() const {
  TContourIterationContourLength data;
  IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationContourLength& aData, bool&) {
        // Only lines and curves have a length; a lone point or an undefined segment adds nothing
        // to the sum.
        switch (aSegment.SegmentType) {
          case stLine:
            aData.ContourLength += TIntersecting::LineLength(aSegment.ToLine());
            break;
          case stQuadratic:
            aData.ContourLength += QuadraticArcLength(aSegment.ToBezierRecQuadratic());
            break;
          case stCubic:
            aData.ContourLength += CubicArcLength(aSegment.ToBezierRecCubic());
            break;
          default:
            break;
        }
      },
      data);
  return data.ContourLength;
}

// The smallest distance between vertices of the two flattened outlines. Only vertex pairs are
// measured, not edges, and each pair is visited, so 200 and 300 vertices cost 60000 distances. It
// returns -1 when either contour cannot be flattened.
double TContour::DistanceBetweenContours(const TContour& TheContour) const {
  std::vector<TPoint> vertices1;
  std::vector<TPoint> vertices2;
  const bool flat1 = FlattenContourForDistance(*this, vertices1);
  if (!FlattenContourForDistance(TheContour, vertices2) || !flat1) return -1;
  // No distance is negative, so -1 can stand for "none yet" during the search, and it remains the
  // result if a vertex list is empty.
  double result = -1;
  for (const TPoint& a : vertices1) {
    for (const TPoint& b : vertices2) {
      // In doubles: the coordinates may span the whole 32-bit range.
      const double d = std::hypot(static_cast<double>(a.X) - b.X, static_cast<double>(a.Y) - b.Y);
      if (result < 0 || d < result) result = d;
    }
  }
  return result;
}

// Counts the points that differ from their predecessor in the ring, the last point preceding the
// first. A, A, B, B gives 2, while A, B, A, C gives 4, as only neighbouring repeats collapse. If
// all points coincide no step differs, and the count is raised to 1.
int32_t TContour::DiverseCount() const {
  if (fItems.empty()) return 0;
  int32_t count = 0;
  const TTrueTypePoint* previous = fItems.back();
  for (const TTrueTypePoint* point : fItems) {
    if (!point->Coordinate.IsEqual(previous->Coordinate)) ++count;
    previous = point;
  }
  return count == 0 ? 1 : count;
}

bool TContour::OutOfBounds() const {
  auto outside = [](double v) {
    // The value is rounded before the range test, so 32767.4 still fits. The negated condition
    // also reports NaN as outside, since NaN fails both comparisons.
    const double r = std::nearbyint(v);
    return !(r >= -32768 && r <= 32767);
  };
  for (const TTrueTypePoint* point : fItems)
    if (outside(point->Coordinate.X) || outside(point->Coordinate.Y)) return true;
  return false;
}

// ---- points and positions

bool TContour::PointInContour(const TCoordinatePoint& aPoint, double aMargin) const {
  // The margin has effect only in the outline test; the crossing count ignores it. A point just
  // outside the contour is thus accepted when it lies within the margin of the outline.
  return PointInContourInternally(aPoint, aMargin) || PointOnOutline(aPoint, aMargin);
}

bool TContour::PointInContourInternally(const TCoordinatePoint& aPoint, double /*aMargin*/) const {
  if (Count() <= 2) return false;
  // The box covers control points too, and a curve stays within the hull of its points, so this
  // cheap rejection cannot lose a point that is inside.
  if (!TIntersecting::PointInRect(CalculateFullBoundingBox(), aPoint)) return false;
  const std::unique_ptr<TContour> copy = CopyWithExtremes();
  TContourIterationPointInContour data;
  data.Point = aPoint;
  // The test line is horizontal, with the point's Y at both ends, in spite of the field's name.
  data.VertLineDouble = {TCoordinatePoint{-kTestLineReach, aPoint.Y}, TCoordinatePoint{kTestLineReach, aPoint.Y}};
  copy->IterateSegments([](const TContourSegment& aSegment, TContourIterationPointInContour& aData,
                           bool&) { PointInContourSegmentProc(aSegment, aData); },
                        data);
  // An odd number of crossings on the left means inside. In a square from 0 to 10 the point (5, 5)
  // has one crossing at X = 0 to its left, while a point at X = 12 would have two.
  return data.LeftCount % 2 == 1;
}

TContour::TOutlineHit TContour::FindOutlineHit(const TContourSegment& aSegment,
                                               const TContourIterationPointOnOutline& aData) {
  TOutlineHit hit;
  if (aSegment.SameLocation()) return hit;
  switch (aSegment.SegmentType) {
    case stLine: {
      const TNearestPointOnLineResult r =
          TIntersecting::FindNearestPointOnLine(aSegment.ToLine(), aData.Point, aData.Margin);
      // A line hit carries 0 as its last value wherever the point was found; only the curve
      // branches pass on a curve parameter.
      hit = {r.Found, r.PointOnCurve, 0};
      break;
    }
    case stQuadratic: {
      const TNearestPointOnBezierQuadraticResult r = TIntersecting::FindNearestPointOnBezierMargin(
          aSegment.ToBezierRecQuadratic(), aData.Point, 0, 1, aData.Margin);
      hit = {r.Found, r.PointOnCurve, r.TPossible};
      break;
    }
    case stCubic: {
      const TNearestPointOnBezierCubicResult r = TIntersecting::FindNearestPointOnBezierCubicMargin(
          aSegment.ToBezierRecCubic(), aData.Point, 0, 1, aData.Margin);
      hit = {r.Found, r.PointOnCurve, r.T};
      break;
    }
    default:
      break;
  }
  return hit;
}

bool TContour::PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const {
  if (Count() <= 1) return false;
  // The box is widened by the margin because a point outside the contour can still lie within the
  // margin of its outline.
  if (!TIntersecting::PointInRect(TIntersecting::BoundingBoxAddMargin(CalculateFullBoundingBox(), aMargin), aPoint))
    return false;
  TContourIterationPointOnOutline data;
  data.Point = aPoint;
  data.Margin = aMargin;
  IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationPointOnOutline& aData, bool& Abort) {
        if (!FindOutlineHit(aSegment, aData).Found) return;
        aData.Found = true;
        Abort = true;
      },
      data);
  return data.Found;
}

// Looks for on-curve points that meet again elsewhere in the ring after rounding. With three
// points or fewer all are neighbours, so there is no pair to test. With five, point 0 is compared
// with 2 and 3 only. The search goes on after a match to fill the list.
bool TContour::EqualCoordinates(TCoordinateList* TheIntersectingPoints) const {
  const int32_t n = Count();
  if (n <= 3) return false;
  bool result = false;
  for (int32_t i = 0; i <= n - 2; ++i) {
    const TTrueTypePoint& a = *fItems[static_cast<size_t>(i)];
    if (!a.OnCurve) continue;
    for (int32_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours across the start
      const TTrueTypePoint& b = *fItems[static_cast<size_t>(j)];
      if (!b.OnCurve || !TIntersecting::SameRoundedPoint(a.Coordinate, b.Coordinate)) continue;
      result = true;
      if (TheIntersectingPoints != nullptr) TheIntersectingPoints->AddCoordinateUnique(a.Coordinate);
    }
  }
  return result;
}

bool TContour::EqualFirstLastOn() const {
  if (Count() <= 1) return false;
  const TTrueTypePoint& first = *fItems.front();
  const TTrueTypePoint& last = *fItems.back();
  return first.OnCurve && last.OnCurve && first.Coordinate.IsEqual(last.Coordinate);
}

// ---- the ring

TTrueTypePoint* TContour::PointNear(int32_t aIndex, int32_t aOffset) const {
  // The sum is formed in 64 bits, as index and offset together may exceed 32. The remainder keeps
  // the sign of the dividend, so with 5 points index 0 and offset -7 give -2, and adding 5 gives
  // 3.
  const int64_t n = Count();
  if (n == 0) RaiseEmptyRing(int64_t{aIndex} + aOffset);
  int64_t i = (int64_t{aIndex} + aOffset) % n;
  if (i < 0) i += n;
  return fItems[static_cast<size_t>(i)];
}

TTrueTypePoint* TContour::PointBefore(int32_t aIndex) const {
  if (fItems.empty()) RaiseEmptyRing(aIndex);
  // Only index 0 wraps round here; other indexes go to Get unreduced, unlike in PointNear.
  // INT32_MIN is refused before the subtraction, which would overflow.
  if (aIndex == 0) return fItems.back();
  if (aIndex == INT32_MIN) RaiseOutOfRange();
  return Get(aIndex - 1);
}

TTrueTypePoint* TContour::PointAfter(int32_t aIndex) const {
  if (fItems.empty()) RaiseEmptyRing(aIndex);
  // Widened to 64 bits so that INT32_MAX plus one can be formed and refused below instead of
  // overflowing.
  const int64_t next = int64_t{aIndex} + 1;
  if (next == Count()) return fItems.front();
  if (next > INT32_MAX) RaiseOutOfRange();
  return Get(static_cast<int32_t>(next));
}

// Both ends are counted, and the range may run over the ring's start. With 10 points, 2 to 8 gives
// 7, and 8 to 2 gives 10 - 8 + 2 + 1 = 5, namely 8, 9, 0, 1 and 2. Equal indexes give 1.
int32_t TContour::NumberOfPointsInRange(int32_t aIndex1, int32_t aIndex2) const {
  const int32_t n = Count();
  const int32_t first = RealIndex(aIndex1);
  const int32_t last = RealIndex(aIndex2);
  return last >= first ? last - first + 1 : n - first + last + 1;
}

namespace {

// From aIndexCur one step at a time in aStep's direction over points marked
// for deletion, until the walk comes back round to aIndexCur's point.
template <class TRing>
bool NotMarkedForDeletion(const TRing& aRing, int32_t aIndexCur, int32_t aStep, int32_t& aIndex) {
  // The start is remembered as a point, not as an index, so the walk also ends properly when
  // aIndexCur lies outside the ring's range. The start's own mark is not looked at.
  const TTrueTypePoint* start = aRing.RealPoint(aIndexCur);
  const int32_t n = aRing.Count();
  int64_t index = aIndexCur;
  for (int32_t i = 0; i < n; ++i) {
    index += aStep;
    const TTrueTypePoint* point = aRing.RealPoint(static_cast<int32_t>((index % n + n) % n));
    if (point == start) break;
    if (!point->Flags.Contains(ttpfMarkForDeletion)) {
      // The index is returned unwrapped: one step back from 0 gives -1, one step on from the last
      // point gives Count(). Callers must wrap it before indexing directly.
      aIndex = static_cast<int32_t>(index);
      return true;
    }
  }
  // Nothing else is unmarked, so the caller gets its own index back along with false.
  aIndex = aIndexCur;
  return false;
}

}  // namespace

bool TContour::NextNotMarkedForDeletion(int32_t aIndexCur, int32_t& aIndex) const {
  return NotMarkedForDeletion(*this, aIndexCur, 1, aIndex);
}

bool TContour::PreviousNotMarkedForDeletion(int32_t aIndexCur, int32_t& aIndex) const {
  return NotMarkedForDeletion(*this, aIndexCur, -1, aIndex);
}

}  // namespace quillane

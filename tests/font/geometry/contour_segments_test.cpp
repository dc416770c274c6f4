/*
 * Segments are derived from the on-curve and off-curve points of a contour, and these tests pin
 * down that derivation from single lookups to whole walks. Small contours are built first, then
 * read through GetSegment, GetSegmentAt or the walk, which hands each segment to a step along with
 * caller-owned data. Other tests fill segment records by hand to check accessors, angles, rounding
 * and conversions without any contour behind them. The last ones cover the state objects that
 * carry results through a walk, and the SVG path text built from the segments.
 */
#include "contour_test_support.h"
#include "font/geometry/contour_segments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "font/geometry/contour.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// What a walk handed to its step.
struct TVisit {
  TSegmentType Type;
  int32_t First, Last;
  bool IsFirst, IsLast;
};

// An aLast of -2 selects the walk over the whole contour, and aFirst is then ignored. Any other
// value goes to the range form, so -2 cannot be tested as a range end.
std::vector<TVisit> Walk(const TContour& aContour, int32_t aFirst = 0, int32_t aLast = -2) {
  std::vector<TVisit> visits;
  // The step captures nothing and reaches the result only through the data argument, which the
  // walk passes on by reference.
  auto step = [](const TContourSegment& s, std::vector<TVisit>& aData, bool&) {
    aData.push_back({s.SegmentType, s.FirstIndex, s.LastIndex, s.fIsFirst, s.fIsLast});
  };
  if (aLast == -2) {
    aContour.IterateSegments(step, visits);
  } else {
    aContour.IterateSegmentsRange(aFirst, aLast, step, visits);
  }
  return visits;
}

MATCHER_P2(IsPoint, x, y, "") { return arg.X == x && arg.Y == y; }

// ---- the point grammar

TEST(ContourSegments, GrammarTable) {
  // Point i lies at (10 i, i * i) and carries flag ttpfCornerStart + i, so
  // that the flags show which points a segment took them from.
  const TTrueTypePointFlags implied{ttpfVirtual};
  auto flagOf = [](int i) { return TTrueTypePointFlags{static_cast<TTrueTypePointFlag>(ttpfCornerStart + i)}; };
  // The squares keep the points off a common line, so a midpoint never coincides with a point of
  // the row: mid(1, 2) is (15, 2.5).
  auto at = [](int i) { return TCoordinatePoint{10.0 * i, 1.0 * i * i}; };
  auto mid = [&](int i, int j) { return MidPoint(at(i), at(j)); };

  const struct {
    const char* name;
    TBezierCurve curve;
    const char* pattern;  // '+' on, '-' off
    int32_t start;
    TSegmentType type;
    std::vector<TCoordinatePoint> points;
    // For an implied end this is the index of the control point before the midpoint, so on off off
    // from 0 gives 1, not 2.
    int32_t lastIndex;
    bool firstImplied, lastImplied;
    // The distance GetSegment moves the index, without reduction to the ring: the quadratic that
    // starts at 2 and wraps to end at point 0 leaves the index at 4. An undefined segment still
    // advances by 1, so a loop over the indices cannot stall.
    int32_t advance;
  } rows[] = {
      {"on on", bcQuadraticTTF, "++++", 0, stLine, {at(0), at(1)}, 1, false, false, 1},
      {"on on (cubic)", bcCubicCFF, "++++", 0, stLine, {at(0), at(1)}, 1, false, false, 1},
      {"on off on", bcQuadraticTTF, "+-++", 0, stQuadratic, {at(0), at(1), at(2)}, 2, false, false, 2},
      {"on off on (cubic)", bcCubicCFF, "+-++", 0, stUndefined, {}, 0, false, false, 1},
      {"on off off", bcQuadraticTTF, "+--+", 0, stQuadratic, {at(0), at(1), mid(1, 2)}, 1, false, true, 1},
      {"on off off on (cubic)", bcCubicCFF, "+--+", 0, stCubic, {at(0), at(1), at(2), at(3)}, 3, false, false, 3},
      {"on off off off (cubic)", bcCubicCFF, "+---", 0, stUndefined, {}, 0, false, false, 1},
      {"off any (cubic)", bcCubicCFF, "-+++", 0, stUndefined, {}, 0, false, false, 1},
      {"off on", bcQuadraticTTF, "-+++", 0, stUndefined, {}, 0, false, false, 1},
      {"off off on", bcQuadraticTTF, "--++", 0, stQuadratic, {mid(0, 1), at(1), at(2)}, 2, true, false, 2},
      {"off off off", bcQuadraticTTF, "---+", 0, stQuadratic, {mid(0, 1), at(1), mid(1, 2)}, 1, true, true, 1},
      // Round the end of the ring: p0 .. p3 are points 3, 0, 1, 2.
      {"off off on, wrapping", bcQuadraticTTF, "++--", 2, stQuadratic, {mid(2, 3), at(3), at(0)}, 0, true, false, 2},
      {"on off off on, wrapping", bcCubicCFF, "-++-", 2, stCubic, {at(2), at(3), at(0), at(1)}, 1, false, false, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TContour contour(row.curve);
    for (int i = 0; row.pattern[i]; ++i) contour.AddCopy(TTrueTypePoint(at(i), row.pattern[i] == '+', flagOf(i)));
    // GetSegment both reads and advances its argument, hence a copy of the start that can be
    // compared afterwards.
    int32_t index = row.start;
    const TContourSegment s = contour.GetSegment(index);
    EXPECT_EQ(s.SegmentType, row.type);
    EXPECT_EQ(index, row.start + row.advance);
    EXPECT_EQ(s.Source, &contour);
    EXPECT_EQ(s.FirstIndex, row.start);
    // A single lookup leaves both marks false, even at index 0. They describe a position within a
    // walk, and the walk sets them.
    EXPECT_FALSE(s.fIsFirst);
    EXPECT_FALSE(s.fIsLast);
    // An undefined segment has no points or last index to compare, but it still carries the flags
    // of the point it was asked for.
    if (row.type == stUndefined) {
      EXPECT_EQ(s.FlagsFirst, flagOf(row.start));
      continue;
    }
    const TCoordinatePoint got[] = {s.Point1(), s.Point2(), s.Point3(), s.Point4()};
    for (size_t k = 0; k < row.points.size(); ++k) EXPECT_EQ(got[k], row.points[k]) << "point " << k + 1;
    EXPECT_EQ(s.LastIndex, row.lastIndex);
    // An implied end belongs to no stored point, so it carries the virtual flag alone instead of
    // borrowing the flags of a neighbouring control point.
    EXPECT_EQ(s.FlagsFirst, row.firstImplied ? implied : flagOf(row.start));
    EXPECT_EQ(s.FlagsLast, row.lastImplied ? implied : flagOf(row.lastIndex));
    EXPECT_EQ(s.FirstPointVirtual(), row.firstImplied);
    EXPECT_EQ(s.LastPointVirtual(), row.lastImplied);
  }
}

TEST(ContourSegments, SinglePointAndIndexForms) {
  // With one point the grammar is not consulted: even an off-curve point of a cubic contour, which
  // could begin no segment in a longer one, gives stPoint.
  auto one = MakeContour(bcCubicCFF, {{3, 4, false}});
  int32_t index = 0;
  const TContourSegment s = one->GetSegment(index);
  EXPECT_EQ(s.SegmentType, stPoint);
  EXPECT_THAT(s.Point1(), IsPoint(3, 4));
  EXPECT_EQ(s.FirstIndex, 0);
  EXPECT_EQ(s.LastIndex, 0);
  EXPECT_TRUE(s.FlagsFirst.Empty());
  EXPECT_EQ(index, 1);

  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  // Indices wrap in both directions round the four points: -1 gives 3, -6 + 8 gives 2, and 9 - 8
  // gives 1.
  EXPECT_EQ(square->GetSegmentAt(-1).FirstIndex, 3);
  EXPECT_EQ(square->GetSegmentAt(-6).FirstIndex, 2);
  EXPECT_EQ(square->GetSegmentAt(9).FirstIndex, 1);
  index = INT32_MAX;  // the index wraps as a 32-bit counter
  // 2147483647 % 4 is 3, the line back to point 0. It advances by one, which has to carry the
  // counter over to INT32_MIN without relying on signed overflow.
  EXPECT_EQ(square->GetSegment(index).FirstIndex, INT32_MAX % 4);
  EXPECT_EQ(index, INT32_MIN);

  // Asking an empty contour for a segment throws, whereas walking one simply makes no visits.
  TContour empty(bcQuadraticTTF);
  index = 0;
  EXPECT_THROW(empty.GetSegment(index), FontException);
  EXPECT_THROW(empty.GetSegmentAt(0), FontException);
}

// ---- the walk

TEST(ContourSegments, WalkVisitsEachSegmentOnceAndTheClosingOneOnlyWhenClosed) {
  const std::vector<P> square{{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};
  auto closed = MakeContour(bcQuadraticTTF, square);
  auto visits = Walk(*closed);
  ASSERT_EQ(visits.size(), 4u);
  EXPECT_TRUE(visits[0].IsFirst);
  EXPECT_TRUE(visits[3].IsLast);
  // The closing line runs from point 3 back to point 0, so its last index is lower than its first.
  EXPECT_EQ(visits[3].Last, 0);
  for (size_t i = 1; i < 3; ++i) EXPECT_FALSE(visits[i].IsFirst || visits[i].IsLast);

  auto open = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}}, false);
  visits = Walk(*open);
  // Three points give two lines. The line from 2 back to 0 is left out because the contour is
  // open, and so no visit is marked last.
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_TRUE(visits[0].IsFirst);
  EXPECT_FALSE(visits[0].IsLast || visits[1].IsLast || visits[1].IsFirst);

  // A single point is visited, open or closed, as first and last.
  for (bool isClosed : {true, false}) {
    auto one = MakeContour(bcQuadraticTTF, {{5, 5, true}}, isClosed);
    visits = Walk(*one);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].Type, stPoint);
    EXPECT_TRUE(visits[0].IsFirst && visits[0].IsLast);
  }

  TContour empty(bcCubicCFF);
  EXPECT_TRUE(Walk(empty).empty());

  // A range starting past 0 marks no segment first.
  visits = Walk(*closed, 1, 2);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].First, 1);
  EXPECT_FALSE(visits[0].IsFirst);
  // Index 4 is already past the last point, and a range whose end precedes its start holds
  // nothing. Both make no visits and do not throw.
  EXPECT_TRUE(Walk(*closed, 4, 9).empty());
  EXPECT_TRUE(Walk(*closed, 2, 1).empty());
}

TEST(ContourSegments, WalkOfImpliedPointsAndSkippedStarts) {
  // Control points only: every segment starts and ends at an implied point.
  auto allOff = MakeContour(bcQuadraticTTF, {{0, 0, false}, {100, 0, false}, {100, 100, false}});
  auto visits = Walk(*allOff);
  ASSERT_EQ(visits.size(), 3u);
  for (const TVisit& v : visits) EXPECT_EQ(v.Type, stQuadratic);
  EXPECT_TRUE(visits[2].IsLast);
  // Read from index 2, the points are 2, 0 and 1. The curve runs from (50, 50), midway between 2
  // and 0, round control (0, 0) to (50, 0).
  int32_t index = 2;
  const TContourSegment last = allOff->GetSegment(index);
  EXPECT_TRUE(last.FirstPointVirtual() && last.LastPointVirtual());

  // on, off, off, on: two curves meeting at the implied midpoint, then the
  // closing line.
  auto onOffOffOn = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  visits = Walk(*onOffOffOn);
  ASSERT_EQ(visits.size(), 3u);
  EXPECT_EQ(visits[0].Type, stQuadratic);
  // Both curves meet at (50, 100), which has no index of its own. Index 1 therefore serves as the
  // end of the first curve and as the start of the second.
  EXPECT_EQ(visits[0].Last, 1);
  EXPECT_EQ(visits[1].Type, stQuadratic);
  EXPECT_EQ(visits[1].First, 1);
  EXPECT_EQ(visits[2].Type, stLine);
  EXPECT_TRUE(visits[2].IsLast);

  // A cubic contour that starts with a control point: index 0 begins no
  // segment, the line at 1 is the first produced, and the curve round the
  // end is visited only when closed.
  const std::vector<P> offFirst{{0, 0, false}, {0, 100, true}, {100, 100, true}, {100, 0, false}};
  for (bool isClosed : {true, false}) {
    auto cubic = MakeContour(bcCubicCFF, offFirst, isClosed);
    visits = Walk(*cubic);
    // The curve takes points 2, 3, 0 and 1. It crosses the end of the list, so an open contour
    // keeps only the line from 1 to 2.
    ASSERT_EQ(visits.size(), isClosed ? 2u : 1u);
    EXPECT_EQ(visits[0].Type, stLine);
    EXPECT_EQ(visits[0].First, 1);
    // The first mark goes to the first segment actually produced, here at index 1, and not to
    // index 0 as such.
    EXPECT_TRUE(visits[0].IsFirst);
    if (isClosed) {
      EXPECT_EQ(visits[1].Type, stCubic);
      EXPECT_EQ(visits[1].Last, 1);
      EXPECT_TRUE(visits[1].IsLast);
    }
  }

  // A lone control point between on-curve points gives no segment.
  auto lone = MakeContour(bcCubicCFF, {{0, 0, true}, {50, 50, false}, {100, 0, true}, {100, -50, true}});
  visits = Walk(*lone);
  // On, off, on is no cubic, so index 0 gives nothing, and neither does the control point at 1.
  // The lines from 2 to 3 and from 3 to 0 remain.
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].First, 2);
  EXPECT_EQ(visits[1].First, 3);
  EXPECT_EQ(visits[0].Type, stLine);
  EXPECT_EQ(visits[1].Type, stLine);
}

TEST(ContourSegments, StepCanStopTheWalk) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  int32_t calls = 0;
  square->IterateSegments(
      [](const TContourSegment&, int32_t& aCalls, bool& Abort) {
        ++aCalls;
        // The flag is set during the second call, whose segment has already been delivered. Two of
        // the square's four segments are never visited.
        Abort = aCalls == 2;
      },
      calls);
  EXPECT_EQ(calls, 2);
}

// ---- segment record

TContourSegment MakeSegment(TSegmentType aType, std::vector<TCoordinatePoint> aPoints) {
  // Fills the stored points directly and leaves the source and flags at their defaults. The resize
  // pads short lists with zero points, so callers pass only the points their kind needs.
  TContourSegment s;
  s.SegmentType = aType;
  aPoints.resize(4);
  s.fPoint1 = aPoints[0];
  s.fPoint2 = aPoints[1];
  s.fPoint3 = aPoints[2];
  s.fPoint4 = aPoints[3];
  return s;
}

TEST(ContourSegments, AccessorsGiveZeroBeyondTheKind) {
  // All four stored points are non-zero, so a zero from an accessor shows that it looked at the
  // kind and not just at the field.
  const std::vector<TCoordinatePoint> pts{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
  const struct {
    TSegmentType type;
    int defined;
    // For a lone point both values are that point itself, so callers get a usable location without
    // a special case.
    TCoordinatePoint last, beforeLast;
  } cases[] = {
      {stUndefined, 0, {0, 0}, {0, 0}}, {stPoint, 1, {1, 1}, {1, 1}},   {stLine, 2, {2, 2}, {1, 1}},
      {stQuadratic, 3, {3, 3}, {2, 2}}, {stCubic, 4, {4, 4}, {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const TContourSegment s = MakeSegment(c.type, pts);
    const TCoordinatePoint got[] = {s.Point1(), s.Point2(), s.Point3(), s.Point4()};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], k < c.defined ? pts[k] : TCoordinatePoint{}) << k;
    EXPECT_EQ(s.LastPoint(), c.last);
    EXPECT_EQ(s.PointBeforeLast(), c.beforeLast);
  }
}

TEST(ContourSegments, AnglesPointOutOfTheStartAndIntoTheEnd) {
  const TContourSegment line = MakeSegment(stLine, {{0, 0}, {10, 0}});
  // The two ends differ by half a turn for the same heading: a line running right has -90 at its
  // start and 90 at its end.
  EXPECT_EQ(line.AngleAtStart(), -90);
  EXPECT_EQ(line.AngleAtEnd(), 90);
  EXPECT_EQ(MakeSegment(stUndefined, {}).AngleAtStart(), 0);

  // Leaves (0, 0) upwards and arrives at (10, 10) heading right.
  const TContourSegment quad = MakeSegment(stQuadratic, {{0, 0}, {0, 10}, {10, 10}});
  EXPECT_LT(TIntersecting::DistanceBetweenPoints(quad.PointCloseToStart(), {0, 0}), 0.02);
  EXPECT_LT(TIntersecting::DistanceBetweenPoints(quad.PointCloseToEnd(), {10, 10}), 0.02);
  // Straight up at the start is half a turn, which may come out as 180 or -180, so only the size
  // is compared. The 1 degree margin allows for an angle that is not the exact tangent.
  EXPECT_NEAR(std::fabs(quad.AngleAtStart()), 180, 1);
  EXPECT_NEAR(quad.AngleAtEnd(), 90, 1);

  const TContourSegment cubic = MakeSegment(stCubic, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  EXPECT_NEAR(std::fabs(cubic.AngleAtStart()), 180, 1);
  EXPECT_NEAR(std::fabs(cubic.AngleAtEnd()), 180, 1);
}

TEST(ContourSegments, NeighbouringSegmentsThroughTheSource) {
  // on, off, off, on (quadratic): the first curve ends at an implied point.
  auto quad = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  const TContourSegment first = quad->GetSegmentAt(0);
  EXPECT_EQ(first.LastPoint(), (TCoordinatePoint{50, 100}));
  EXPECT_TRUE(first.LastPointVirtual());
  EXPECT_FALSE(first.IsLastIndex());
  const TContourSegment next = first.GetNextSegment();
  EXPECT_EQ(next.SegmentType, stQuadratic);
  EXPECT_EQ(next.FirstIndex, 1);
  EXPECT_TRUE(next.FirstPointVirtual());
  EXPECT_EQ(next.GetNextSegment().SegmentType, stLine);  // index 2 begins nothing: 3 is taken
  const TContourSegment closing = quad->GetSegmentAt(3);
  EXPECT_TRUE(closing.IsLastIndex());
  // Index 2 is a control point followed by an on-curve point and begins no segment, so the search
  // backwards passes over it to 1.
  EXPECT_EQ(closing.GetPrevSegment().FirstIndex, 1);
  // Going back from index 0 wraps round to the closing line at 3.
  EXPECT_EQ(first.GetPrevSegment().FirstIndex, 3);
  // The offset is counted round the ring from the first index: 3 + 2 = 5, and 5 - 4 = 1.
  EXPECT_EQ(closing.OffsetFromFirstIndex(2), 1);

  // A cubic looks back up to three points.
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 50, false}, {50, 100, false}, {100, 100, true}});
  const TContourSegment line = cubic->GetSegmentAt(3);
  // Indices 2 and 1 are control points that begin nothing in a cubic contour, so the curve is
  // found only at index 0.
  EXPECT_EQ(line.GetPrevSegment().SegmentType, stCubic);
  EXPECT_EQ(cubic->GetSegmentAt(0).GetNextSegment().FirstIndex, 3);

  // A record built by hand has no source contour, so anything that needs neighbours or the point
  // count throws.
  const TContourSegment detached = MakeSegment(stLine, {{0, 0}, {1, 1}});
  EXPECT_THROW(detached.GetNextSegment(), FontException);
  EXPECT_THROW(detached.OffsetFromFirstIndex(1), FontException);
}

TEST(ContourSegments, PointTestsPullRoundingAndCoincidence) {
  const TContourSegment line = MakeSegment(stLine, {{0, 0}, {10, 0}});
  // The tolerance applies to each coordinate separately. This point lies about 0.00127 away,
  // further than the 0.0011 that fails below, yet passes because each difference is only 0.0009.
  EXPECT_TRUE(line.PointIsFirst({0.0009, -0.0009}));
  EXPECT_FALSE(line.PointIsFirst({0.0011, 0}));
  EXPECT_TRUE(line.PointIsLast({10, 0.0005}));
  EXPECT_TRUE(line.PointIsFirstOrLast({10, 0}));
  EXPECT_FALSE(line.PointIsFirstOrLast({5, 0}));

  TContourSegment quad = MakeSegment(stQuadratic, {{0, 0}, {10, 10}, {20, 0}});
  // Here each control moves halfway towards the middle of the chord. For the cubic that middle is
  // (10, 0), so (0, 20) becomes (5, 10) and (20, 20) becomes (15, 10).
  quad.Pull();
  EXPECT_EQ(quad.Point2(), (TCoordinatePoint{10, 5}));
  TContourSegment cubic = MakeSegment(stCubic, {{0, 0}, {0, 20}, {20, 20}, {20, 0}});
  cubic.Pull();
  EXPECT_EQ(cubic.Point2(), (TCoordinatePoint{5, 10}));
  EXPECT_EQ(cubic.Point3(), (TCoordinatePoint{15, 10}));

  // Implied ends stay where the controls put them, unless virtual points are
  // rounded too; halves go to the even number.
  TContourSegment implied = MakeSegment(stQuadratic, {{0.5, 2.5}, {1.5, 3.5}, {2.5, -0.5}});
  implied.FlagsFirst = {ttpfVirtual};
  implied.FlagsLast = {ttpfVirtual};
  // Rounding changes the record in place, so the second variant needs a copy taken before the
  // first one runs.
  TContourSegment all = implied;
  implied.RoundAll();
  EXPECT_EQ(implied.Point1(), (TCoordinatePoint{0.5, 2.5}));
  EXPECT_EQ(implied.Point2(), (TCoordinatePoint{2, 4}));
  EXPECT_EQ(implied.Point3(), (TCoordinatePoint{2.5, -0.5}));
  all.RoundAllIncludingVirtual();
  EXPECT_EQ(all.Point1(), (TCoordinatePoint{0, 2}));
  EXPECT_EQ(all.Point3().X, 2);
  // Only quadratics spare implied ends. The same flag on a cubic has no effect, and its first
  // point still goes from 0.5 to 0.
  TContourSegment cubicRound = MakeSegment(stCubic, {{0.5, 0}, {1.5, 0}, {2.5, 0}, {3.5, 0}});
  cubicRound.FlagsFirst = {ttpfVirtual};
  cubicRound.RoundAll();
  EXPECT_EQ(cubicRound.Point1().X, 0);
  EXPECT_EQ(cubicRound.Point4().X, 4);

  const struct {
    TSegmentType type;
    std::vector<TCoordinatePoint> points;
    bool same;
  } cases[] = {
      {stLine, {{1, 1}, {1 + 1e-8, 1}}, true},
      {stLine, {{1, 1}, {1 + 1e-6, 1}}, false},
      {stQuadratic, {{1, 1}, {1, 1}, {1, 1}}, true},
      {stQuadratic, {{1, 1}, {1, 1}, {1, 2}}, false},
      {stCubic, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, true},
      {stCubic, {{1, 1}, {1, 1}, {1, 1}, {2, 1}}, false},
      // 0.6e-7 steps: neighbours agree, the two ends do not.
      {stCubic, {{0, 0}, {0.6e-7, 0}, {1.2e-7, 0}, {1.2e-7, 0}}, false},
      {stPoint, {{1, 1}}, false},
      {stUndefined, {}, false},
  };
  // A point and an undefined segment answer false: the question concerns kinds that have at least
  // two points to compare.
  for (const auto& c : cases) EXPECT_EQ(MakeSegment(c.type, c.points).SameLocation(), c.same) << c.type;
}

TEST(ContourSegments, CurveRecordsOnlyForTheirKind) {
  const TContourSegment line = MakeSegment(stLine, {{0, 0}, {10, 0}, {7, 7}});
  // Both the message and the class matter here, which EXPECT_THROW does not check together.
  // Handlers are tried in order, so the FontException one has to precede the general one to be
  // reached.
  try {
    line.ToBezierRecQuadratic();
    FAIL() << "no exception";
  } catch (const FontException&) {
    FAIL() << "the general exception class is expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Wrong bezier curver type");
  }
  EXPECT_THROW(MakeSegment(stQuadratic, {{0, 0}, {1, 1}, {2, 0}}).ToBezierRecCubic(), Exception);
  EXPECT_EQ(line.ToLine()[1], (TCoordinatePoint{10, 0}));
  const TBezierCubic c = MakeSegment(stCubic, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}).ToBezierRecCubic();
  EXPECT_EQ(c.PointD, (TCoordinatePoint{3, 0}));
  EXPECT_EQ(MakeSegment(stQuadratic, {{0, 0}, {1, 1}, {2, 0}}).ToBezierRecQuadratic().PointC,
            (TCoordinatePoint{2, 0}));
}

TEST(ContourSegments, SplitHalves) {
  // The five points hold two curves that share the middle one: 0 to 2 and 2 to 4. The first
  // control is only 0.0005 from the start, so that half counts as a line.
  const TQuadraticSplit q{{{0, 0}, {0, 0.0005}, {5, 5}, {7, 5}, {10, 0}}};
  EXPECT_EQ(QuadraticSplitFirst(q).PointC, (TCoordinatePoint{5, 5}));
  EXPECT_EQ(QuadraticSplitSecond(q).PointA, (TCoordinatePoint{5, 5}));
  EXPECT_TRUE(QuadraticSplitFirstIsLine(q));
  EXPECT_FALSE(QuadraticSplitSecondIsLine(q));

  // The first half's controls lie at its start and at its end; the second
  // half has only one at an end.
  const TCubicSplit c{{{0, 0}, {0, 0}, {4, 4}, {4, 4}, {4, 4}, {8, 1}, {9, 0}}};
  EXPECT_EQ(CubicSplitFirst(c).PointD, (TCoordinatePoint{4, 4}));
  EXPECT_EQ(CubicSplitSecond(c).PointA, (TCoordinatePoint{4, 4}));
  EXPECT_TRUE(CubicSplitFirstIsLine(c));
  EXPECT_FALSE(CubicSplitSecondIsLine(c));
}

// ---- state objects

TEST(ContourSegments, DirectionStateSumsTurnsAndIgnoresReversals) {
  TContourIterationContourDirection d;
  d.Init();
  // The first angle is only a reference. From 10 to 100 adds 90, while the exact half turn from
  // 100 to 280 has no side to turn to and adds nothing.
  for (double a : {10.0, 100.0, 280.0}) d.AddAngle(a);  // turns 90 and 180
  EXPECT_EQ(d.ContourAngle, 90);

  // Init does forget the previous angle, so 170 becomes a new reference instead of adding a turn
  // from 280.
  d.Init();  // the sum is not reset
  d.AddAngle(170);
  d.AddAngle(-100);  // -270 is a turn of +90
  EXPECT_EQ(d.ContourAngle, 180);
  d.AddAngle(150);  // +250 is a turn of -110
  EXPECT_EQ(d.ContourAngle, 70);
  // The next angle is still added, 80 in total, and then sets Done. After that AddAngle changes
  // nothing.
  d.LastAngle = true;
  d.AddAngle(160);
  EXPECT_TRUE(d.Done);
  d.AddAngle(0);
  EXPECT_EQ(d.ContourAngle, 80);
  // This adds the given turn straight to the sum, even when Done is set: 80 - 80 = 0.
  d.AddAngleComplete(-80);
  EXPECT_EQ(d.ContourAngle, 0);
}

TEST(ContourSegments, StateObjectsCollectWhatTheyAreGiven) {
  TContourIterationExtremes extremes(bcCubicCFF);
  EXPECT_EQ(extremes.Contour->BezierCurve(), bcCubicCFF);
  extremes.AddToExtremeList({1, 2});  // no list: only counted
  TCoordinateList found;
  extremes.ExtremePoints = &found;
  extremes.AddToExtremeList({1, 2});
  extremes.AddToExtremeList({1, 2});
  // The counter includes repeats and the call made without a list, while the list keeps equal
  // points once.
  EXPECT_EQ(extremes.ExtremesCount, 3);
  EXPECT_EQ(found.Count(), 1);
  // Until PerformMethod is set the call does nothing, so the same walk can count without building
  // a contour.
  extremes.PerformAddToContour({5, 5}, true);
  EXPECT_EQ(extremes.Contour->Count(), 0);
  extremes.PerformMethod = true;
  extremes.PerformAddToContour({5, 5}, true);
  extremes.PerformAddToContour({6, 6}, false);
  ASSERT_EQ(extremes.Contour->Count(), 2);  // freed with the state
  EXPECT_TRUE(extremes.Contour->Get(0)->OnCurve);
  EXPECT_TRUE(extremes.Contour->Get(0)->Flags.Empty());
  EXPECT_FALSE(extremes.Contour->Get(1)->OnCurve);

  TContourIterationCheckRedundantPointsCubic redundant;
  EXPECT_FALSE(redundant.ValidCheckLine);
  redundant.ContourIndex = 4;
  redundant.SetSuspiciousPoint(7);
  TPointSelection suspicious;
  redundant.SuspiciousPoints = &suspicious;
  redundant.SetSuspiciousPoint(7);
  redundant.SetSuspiciousPoint(7);
  // Each report is counted, including the one made before a selection was attached. The selection
  // stores the pair of contour and point index once.
  EXPECT_EQ(redundant.SuspiciousPointCount, 3);
  EXPECT_EQ(suspicious.Items(), (std::vector<TPointSelectionItem>{{4, 7}}));

  TSkewRecord skew;
  skew.PerformPoint = {10, 20};
  skew.AngleX = 0.2;
  EXPECT_EQ(TContourIterationBoundingSkewed(skew).fMatrix, skew.Matrix());

  TContourIterationConvertBezier convert(bcQuadraticTTF);
  convert.Contour->AddCopy(TTrueTypePoint({1, 1}, true));
  TContourIterationCompatConvertApply apply(bcCubicCFF);
  EXPECT_EQ(apply.Contour->BezierCurve(), bcCubicCFF);

  TContourIterationPointOnOutline outline;
  EXPECT_FALSE(outline.Found || outline.Process);
  TContourIterationIntersecting intersecting;
  intersecting.Intersecting = intersecting.SimilarCurve = true;
  intersecting.Init();
  EXPECT_FALSE(intersecting.Intersecting || intersecting.SimilarCurve);

  TComparedContours compared;
  compared.Init();
  EXPECT_TRUE(compared.Valid && compared.SameDirection);
  TInflectionItem inflection{true, 3, 0.5};
  // Init clears the found mark but leaves the index, so Index means something only while Found is
  // true.
  inflection.Init();
  EXPECT_FALSE(inflection.Found);
  EXPECT_EQ(inflection.Index, 3);
  TBoundingRects rects;
  rects.BoundingBoxInk = {1, 2, 3, 4};
  rects.Init();
  EXPECT_EQ(rects.BoundingBoxInk, TDoubleRect{});
}

// ---- SVG path data

TEST(ContourSegments, PathData) {
  const struct {
    const char* name;
    TBezierCurve curve;
    std::vector<P> points;
    bool closed;
    // The start is absolute and everything after it relative. A command letter is dropped when it
    // repeats, and a minus sign doubles as the separator. A closed contour writes its closing
    // segment before the z, so the square lists four lines.
    const char* path;
  } cases[] = {
      {"square", bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}}, true,
       "M0 0l0 100 100 0 0-100-100 0 z"},
      {"open", bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}}, false, "M0 0l0 100 100 0"},
      {"one point, closed", bcQuadraticTTF, {{5, 7, true}}, true, "M5 7 z"},
      {"one point, open", bcCubicCFF, {{-5, -7, false}}, false, "M-5-7"},
      {"quadratic then line", bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}}, true,
       "M0 0q50 100 100 0l-100 0 z"},
      {"repeated quadratics", bcQuadraticTTF, {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}},
       true, "M50 0q50 0 50 50 0 50-50 50-50 0-50-50 0-50 50-50 z"},
      {"cubic", bcCubicCFF, {{0, 0, true}, {0, 50, false}, {50, 100, false}, {100, 100, true}}, true,
       "M0 0c0 50 50 100 100 100l-100-100 z"},
      {"halves to even", bcQuadraticTTF, {{0.5, 1.5, true}, {2.5, -0.5, true}}, false, "M0 2l2-2"},
      {"empty", bcQuadraticTTF, {}, true, ""},
  };
  for (const auto& c : cases) {
    auto contour = MakeContour(c.curve, c.points, c.closed);
    // The argument makes no difference to any of these contours, so both values are held to the
    // same text.
    EXPECT_EQ(contour->ToPath(false), c.path) << c.name;
    EXPECT_EQ(contour->ToPath(true), c.path) << c.name;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

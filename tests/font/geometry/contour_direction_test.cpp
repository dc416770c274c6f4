/*
 * Checks how a contour reports its turning direction, its measures, its ring indexing and whether
 * a point lies inside it. Most cases use small outlines whose answers can be worked out by hand,
 * built by Polygon with on-curve points only or by MakeContour where controls are needed. The last
 * test compares random curved contours with an independent even-odd count: Flatten turns the
 * contour into a polygon, DistanceToPolygon filters out points too near the outline, and EvenOdd
 * gives the expected answer. Each test builds its own contours, but the order of steps inside a
 * test matters, because reversing, opening and marking points change the contour in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// The caller owns the result. The closed state is never set here, so the contour keeps the
// constructor's default, which is closed: Measures gets 400 for the square before SetClosed(false)
// and 300 after it.
std::unique_ptr<TContour> Polygon(const std::vector<TCoordinatePoint>& aPoints, TBezierCurve aCurve = bcQuadraticTTF) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const TCoordinatePoint& p : aPoints) contour->AddNewCoordinatePoint(p, true);
  return contour;
}

// Clockwise with y pointing up.
std::unique_ptr<TContour> Square(TBezierCurve aCurve = bcQuadraticTTF) {
  return Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, aCurve);
}

TEST(ContourDirection, SquaresAndTheirReverses) {
  auto square = Square();
  // Clockwise turns count as positive, so four right-angle corners add up to 360 and the reversed
  // square gives -360.
  EXPECT_NEAR(square->CalcContourAngleInternal(), 360, 1e-9);
  EXPECT_EQ(square->ContourDirection(), cdClockwise);
  EXPECT_TRUE(square->CommonDirection());
  square->Reverse();
  EXPECT_NEAR(square->CalcContourAngleInternal(), -360, 1e-9);
  EXPECT_EQ(square->ContourDirection(), cdCounterClockwise);
  EXPECT_FALSE(square->CommonDirection());
  // Cubic contours are expected to run the other way.
  auto cubic = Square(bcCubicCFF);
  cubic->Reverse();
  EXPECT_TRUE(cubic->CommonDirection());

  // The cached direction is written only on request.
  auto tmp = Square();
  tmp->Reverse();
  // Reverse leaves the cached value alone, so it still reads clockwise although the points now run
  // the other way. Code that reads it after changing the order has to call UpdateDirection first.
  EXPECT_EQ(tmp->ContourDirectionTmp(), cdClockwise);
  tmp->UpdateDirection();
  EXPECT_EQ(tmp->ContourDirectionTmp(), cdCounterClockwise);
}

TEST(ContourDirection, CurvesAndDegenerateContours) {
  // A circle turns once; the template runs clockwise.
  TContour circle(bcQuadraticTTF);
  circle.AsEllipse(0, 0, 50, 50);
  EXPECT_NEAR(circle.CalcContourAngleInternal(), 360, 0.5);
  EXPECT_EQ(circle.ContourDirection(), cdClockwise);

  // Two points turn by nothing.
  auto line = Polygon({{0, 0}, {100, 0}});
  EXPECT_EQ(line->CalcContourAngleInternal(), 0);
  EXPECT_EQ(line->ContourDirection(), cdUnknown);
  EXPECT_FALSE(line->CommonDirection());
  EXPECT_EQ(TContour(bcQuadraticTTF).ContourDirection(), cdUnknown);

  // A figure eight: the two loops cancel.
  auto eight = Polygon({{0, 0}, {0, 100}, {100, 0}, {100, 100}});
  // The four turns are 135 clockwise, 135 counterclockwise twice, then 135 clockwise again, so the
  // total is 0 and neither direction wins.
  EXPECT_EQ(eight->ContourDirection(), cdUnknown);

  // Adjacent duplicates are dropped before the turn is taken.
  auto doubled = Polygon({{0, 0}, {0, 100}, {0, 100}, {100, 100}, {100, 0}, {100, 0}});
  // One pair of duplicates sits in the middle and one at the end of the list, so both places are
  // covered.
  EXPECT_EQ(doubled->ContourDirection(), cdClockwise);
}

TEST(ContourDirection, OpenContours) {
  // The turn into the closing segment and the turn inside a last curve are
  // left out of the open contour's own total.
  auto open = Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
  open->SetClosed(false);
  // Up, right and down make two turns of 90. The corners at both ends of the missing closing
  // segment would have supplied the other 180.
  EXPECT_NEAR(open->CalcContourAngleInternal(), 180, 1e-9);
  // Up, then a curve setting off at 45 degrees and turning by 90 more.
  auto curve = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 200, false}, {200, 100, true}}, false);
  // Only the 45 degree corner at (0, 100) counts. Including the curve's own bend would give 135.
  EXPECT_NEAR(curve->CalcContourAngleInternal(), 45, 0.01);
  // The direction is that of the working copy, which is closed.
  EXPECT_EQ(open->ContourDirection(), cdClockwise);
}

TEST(ContourDirection, SureDirection) {
  // Only a contour that neither crosses nor touches itself has one.
  auto square = Square();
  EXPECT_EQ(square->ContourDirectionSure(), cdClockwise);
  square->Reverse();
  EXPECT_EQ(square->ContourDirectionSure(), cdCounterClockwise);
  // This outline crosses itself at (50, 50), and the two-point one below runs back over its own
  // segment. The answer is cdNotCalculated, not the cdUnknown that ContourDirection gives for a
  // two-point line.
  EXPECT_EQ(Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}})->ContourDirectionSure(), cdNotCalculated);
  EXPECT_EQ(Polygon({{0, 0}, {100, 100}})->ContourDirectionSure(), cdNotCalculated);
}

TEST(ContourDirection, DistancesAndCrossings) {
  auto square = Square();
  EXPECT_EQ(square->DistanceBetweenContours(*Square()), 0);
  // Boxes apart (or no points) need no crossing test.
  auto far = Polygon({{500, 500}, {500, 600}, {600, 600}});
  EXPECT_FALSE(square->OverlapsWithContourInternaly(*far, true, nullptr, nullptr));
  EXPECT_FALSE(square->OverlapsWithContourInternaly(TContour(bcQuadraticTTF), true, nullptr, nullptr));
  // Outlines running along each other leave no side to touch from: two
  // equal squares overlap.
  EXPECT_TRUE(square->OverlapsWithContourInternaly(*Square(), false, nullptr, nullptr));
}

TEST(ContourDirection, AngleAtIndex) {
  auto square = Square();
  // The angle is taken on the right-hand side of the direction of travel. That is the inside of a
  // clockwise square, 90, and the outside once it is reversed, 270.
  EXPECT_NEAR(square->AngleAtIndex(1), 90, 1e-9);
  square->Reverse();
  EXPECT_NEAR(square->AngleAtIndex(1), 270, 1e-9);
  auto straight = Polygon({{0, 0}, {0, 50}, {0, 100}, {100, 0}});
  EXPECT_NEAR(straight->AngleAtIndex(1), 180, 1e-9);
  // Negative indexes wrap around the ring: -3 in a list of four is point 1.
  EXPECT_NEAR(straight->AngleAtIndex(-3), 180, 1e-9);
  // No segment starts at a control point of a quadratic contour.
  auto bulge = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  EXPECT_EQ(bulge->AngleAtIndex(1), 0);
  EXPECT_EQ(MakeContour(bcQuadraticTTF, {{5, 5, true}})->AngleAtIndex(0), 0);
}

TEST(ContourDirection, Measures) {
  auto square = Square();
  EXPECT_EQ(square->CalcCenter(), (TCoordinatePoint{50, 50}));
  EXPECT_EQ(TContour(bcCubicCFF).CalcCenter(), (TCoordinatePoint{}));
  EXPECT_NEAR(square->CalcContourLength(), 400, 1e-9);
  square->SetClosed(false);
  EXPECT_NEAR(square->CalcContourLength(), 300, 1e-9);
  TContour circle(bcCubicCFF);
  circle.AsEllipse(0, 0, 50, 50);
  // The two 50s act as radii, hence a circumference of 100 pi. The tolerance leaves room for cubic
  // arcs only approximating a circle.
  EXPECT_NEAR(circle.CalcContourLength(), 100 * std::numbers::pi, 1);

  EXPECT_EQ(TContour(bcQuadraticTTF).DiverseCount(), 0);
  EXPECT_EQ(Polygon({{3, 3}, {3, 3}, {3, 3}})->DiverseCount(), 1);
  EXPECT_EQ(Polygon({{0, 0}, {0, 0}, {0, 100}, {100, 100}})->DiverseCount(), 3);

  struct Case {
    double value;
    bool out;
  };
  // The limits match rounding into a signed 16-bit value: 32767.5 goes up to 32768 and is out,
  // while -32768.5 goes to -32768 and is still in. NaN has to count as out, although ordinary
  // comparisons with it are false.
  const std::vector<Case> cases{{32767.4, false},  {32767.5, true},  {32767.6, true},
                                {-32768.5, false}, {-32768.6, true}, {std::numeric_limits<double>::quiet_NaN(), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(Polygon({{0, 0}, {c.value, 0}})->OutOfBounds(), c.out) << c.value;
    EXPECT_EQ(Polygon({{0, c.value}})->OutOfBounds(), c.out) << c.value;
  }
}

TEST(ContourDirection, EqualPoints) {
  // (0.3, 0.2) matches (0, 0), so the comparison is not exact. The final point (50, -50) keeps the
  // two from being neighbours across the start; without it, as below, nothing is found.
  auto contour = Polygon({{0, 0}, {50, 50}, {100, 0}, {0.3, 0.2}, {50, -50}});
  TCoordinateList found;
  EXPECT_TRUE(contour->EqualCoordinates(&found));
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found[0], (TCoordinatePoint{0, 0}));
  // Neighbours, also across the start, and control points do not count.
  EXPECT_FALSE(Polygon({{0, 0}, {50, 50}, {100, 0}, {0.3, 0.2}})->EqualCoordinates(nullptr));
  // The two points at (0, 0) are not adjacent, so only the second one being a control rules the
  // pair out.
  EXPECT_FALSE(MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 50, true}, {0, 0, false}, {50, -50, true}, {9, 9, true}})
                   ->EqualCoordinates(nullptr));

  EXPECT_TRUE(Polygon({{1, 1}, {5, 5}, {1, 1}})->EqualFirstLastOn());
  // A difference of 0.001 is already enough here, unlike the loose match of EqualCoordinates.
  EXPECT_FALSE(Polygon({{1, 1}, {5, 5}, {1, 1.001}})->EqualFirstLastOn());
  EXPECT_FALSE(Polygon({{1, 1}})->EqualFirstLastOn());
}

TEST(ContourDirection, RingAccessors) {
  auto ring = Polygon({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  // Offsets wrap in both directions: 1 - 3 = -2 becomes 2, and 3 + 6 = 9 becomes 1.
  EXPECT_EQ(ring->PointNear(1, -3), ring->Get(2));
  EXPECT_EQ(ring->PointNear(3, 6), ring->Get(1));
  EXPECT_EQ(ring->PointBefore(0), ring->Get(3));
  EXPECT_EQ(ring->PointAfter(3), ring->Get(0));
  // -1 is accepted as the position before the first point, whereas an index equal to the count
  // throws.
  EXPECT_EQ(ring->PointAfter(-1), ring->Get(0));
  EXPECT_THROW(ring->PointBefore(5), EArgumentOutOfRangeException);
  EXPECT_THROW(ring->PointAfter(4), EArgumentOutOfRangeException);
  EXPECT_THROW(TContour(bcQuadraticTTF).PointNear(0, 0), FontException);

  EXPECT_EQ(ring->NumberOfPointsInRange(1, 1), 1);
  // Both ends are included and the range may run across the start: 3 to 1 covers points 3, 0 and
  // 1. Out-of-range ends wrap too, so -1 to 4 covers points 3 and 0.
  EXPECT_EQ(ring->NumberOfPointsInRange(3, 1), 3);
  EXPECT_EQ(ring->NumberOfPointsInRange(-1, 4), 2);

  ring->Get(1)->MarkForDeletion();
  ring->Get(2)->MarkForDeletion();
  int32_t index = -7;
  EXPECT_TRUE(ring->NextNotMarkedForDeletion(0, index));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(ring->NextNotMarkedForDeletion(3, index));
  EXPECT_EQ(index, 4);  // not reduced to the list
  EXPECT_TRUE(ring->PreviousNotMarkedForDeletion(0, index));
  // As with 4 above, the caller has to wrap the result: -1 stands for point 3.
  EXPECT_EQ(index, -1);
  ring->Get(3)->MarkForDeletion();
  // Point 0 is now the only unmarked one, and the starting point does not count as its own
  // neighbour. The index is written even on failure: it was -1 and now reads 0.
  EXPECT_FALSE(ring->NextNotMarkedForDeletion(0, index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(ring->PreviousNotMarkedForDeletion(0, index));
}

TEST(ContourDirection, PointsInsideAndOnTheOutline) {
  auto square = Square();
  EXPECT_TRUE(square->PointInContourInternally({50, 50}, 0));
  EXPECT_FALSE(square->PointInContourInternally({-10, 50}, 0));
  EXPECT_FALSE(Polygon({{0, 0}, {100, 100}})->PointInContourInternally({50, 50}, 0));
  // On the outline: not inside by the crossings, but on it.
  EXPECT_TRUE(square->PointOnOutline({100.5, 50}, 1));
  EXPECT_FALSE(square->PointOnOutline({102, 50}, 1));
  EXPECT_FALSE(square->PointOnOutline({50, 50}, 1));
  // Half a unit outside the square but within the margin of 1, so the outline test makes it count
  // as inside.
  EXPECT_TRUE(square->PointInContour({100.5, 50}, 1));
  EXPECT_TRUE(square->PointInContour({50, 50}, 1));
  EXPECT_FALSE(Polygon({{0, 0}})->PointOnOutline({0, 0}, 1));

  // Level with a node the outline passes through: counted once.
  auto diamond = Polygon({{0, 50}, {50, 100}, {100, 50}, {50, 0}});
  // At height 50 a ray to either side meets a node. Counting both segments that join there would
  // give two crossings and turn the answer to outside.
  EXPECT_TRUE(diamond->PointInContourInternally({25, 50}, 0));
  EXPECT_TRUE(diamond->PointInContourInternally({75, 50}, 0));
  // Level with a notch the outline only touches: not counted.
  auto notch = Polygon({{0, 0}, {0, 100}, {50, 50}, {100, 100}, {100, 0}});
  // Points on both sides of the notch are tried, so one of them has the notch in its path
  // whichever way the crossings are counted.
  EXPECT_TRUE(notch->PointInContourInternally({75, 50}, 0));
  EXPECT_TRUE(notch->PointInContourInternally({25, 50}, 0));
  // A horizontal edge the outline touches from above, and one it passes
  // along from below to above.
  auto slot = Polygon({{0, 0}, {0, 100}, {40, 100}, {40, 50}, {60, 50}, {60, 100}, {100, 100}, {100, 0}});
  EXPECT_TRUE(slot->PointInContourInternally({80, 50}, 0));
  EXPECT_FALSE(slot->PointInContourInternally({50, 75}, 0));
  auto step = Polygon({{0, 0}, {0, 50}, {50, 50}, {50, 100}, {100, 100}, {100, 0}});
  EXPECT_TRUE(step->PointInContourInternally({75, 50}, 0));
  EXPECT_FALSE(step->PointInContourInternally({25, 75}, 0));

  // Curves: a quadratic bulge and its peak.
  auto bulge = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  // The curve peaks at (50, 50), half the height of its control, so 49 is inside and 51 outside.
  // At x = 5 it is only 9.5 high, which leaves (5, 40) outside as well.
  EXPECT_TRUE(bulge->PointInContourInternally({50, 49}, 0));
  EXPECT_FALSE(bulge->PointInContourInternally({50, 51}, 0));
  EXPECT_FALSE(bulge->PointInContourInternally({5, 40}, 0));
  EXPECT_TRUE(bulge->PointOnOutline({50, 51}, 2));
}

// ---- agreement with an even-odd test on the flattened outline

std::vector<TCoordinatePoint> Flatten(const TContour& aContour) {
  // Each segment adds its start but not its end, since the next segment begins there. The polygon
  // is not closed explicitly; EvenOdd and DistanceToPolygon join the last point to the first.
  std::vector<TCoordinatePoint> polygon;
  constexpr int kSteps = 400;
  aContour.IterateSegments(
      [](const TContourSegment& s, std::vector<TCoordinatePoint>& aPolygon, bool&) {
        switch (s.SegmentType) {
          case stLine:
            aPolygon.push_back(s.Point1());
            break;
          case stQuadratic:
            for (int k = 0; k < kSteps; ++k)
              aPolygon.push_back(PointOnQuadratic(s.ToBezierRecQuadratic(), k / double(kSteps)));
            break;
          case stCubic:
            for (int k = 0; k < kSteps; ++k) aPolygon.push_back(PointOnCubic(s.ToBezierRecCubic(), k / double(kSteps)));
            break;
          default:
            break;
        }
      },
      polygon);
  return polygon;
}

bool EvenOdd(const std::vector<TCoordinatePoint>& aPolygon, const TCoordinatePoint& aPoint) {
  bool inside = false;
  for (size_t i = 0, j = aPolygon.size() - 1; i < aPolygon.size(); j = i++) {
    const TCoordinatePoint& a = aPolygon[i];
    const TCoordinatePoint& b = aPolygon[j];
    // The ray runs to the right. Using > for both ends counts a vertex level with the point once
    // when the outline passes through and an even number of times when it only touches. The first
    // condition also ensures that a.Y and b.Y differ before the division.
    if ((a.Y > aPoint.Y) != (b.Y > aPoint.Y) && aPoint.X < (b.X - a.X) * (aPoint.Y - a.Y) / (b.Y - a.Y) + a.X)
      inside = !inside;
  }
  return inside;
}

double DistanceToPolygon(const std::vector<TCoordinatePoint>& aPolygon, const TCoordinatePoint& aPoint) {
  double best = std::numeric_limits<double>::max();
  for (size_t i = 0, j = aPolygon.size() - 1; i < aPolygon.size(); j = i++)
    best = std::min(best, TIntersecting::DistancePointToLineEx(aPoint, {aPolygon[j], aPolygon[i]}));
  return best;
}

TEST(ContourDirection, PointInContourAgreesWithEvenOdd) {
  // The fixed seed makes the generator produce the same sequence on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-500, 500);
  std::uniform_int_distribution<int> pieces(2, 5);
  std::uniform_int_distribution<int> controls(0, 2);
  int compared = 0;
  for (int c = 0; c < 60; ++c) {
    const bool cubic = c % 2 == 1;
    auto contour = std::make_unique<TContour>(cubic ? bcCubicCFF : bcQuadraticTTF);
    const int n = pieces(random);
    for (int i = 0; i < n; ++i) {
      contour->AddNewPointDouble(coordinate(random), coordinate(random), true);
      const int k = controls(random);
      // A cubic segment needs two controls, so a draw of 1 becomes 2. Quadratic contours may have
      // none, one or two in a row.
      const int count = cubic ? (k == 0 ? 0 : 2) : k;
      for (int j = 0; j < count; ++j) contour->AddNewPointDouble(coordinate(random), coordinate(random), false);
    }
    const std::vector<TCoordinatePoint> polygon = Flatten(*contour);
    const TDoubleRect box = contour->CalculateFullBoundingBox();
    std::uniform_real_distribution<double> x(box.Left, box.Right);
    // The distribution needs its lower bound first, so Top has to be the smaller y of the box.
    std::uniform_real_distribution<double> y(box.Top, box.Bottom);
    for (int i = 0; i < 40; ++i) {
      const TCoordinatePoint point{x(random), y(random)};
      // The polygon cuts slightly inside or outside the true curve, so points this close to it
      // could differ without either test being wrong.
      if (DistanceToPolygon(polygon, point) < 1) continue;
      ++compared;
      EXPECT_EQ(contour->PointInContourInternally(point, 0), EvenOdd(polygon, point))
          << "contour " << c << " at " << point.X << ", " << point.Y;
    }
  }
  // At most 60 * 40 = 2400 points are tried. The floor keeps the test from passing because nearly
  // all of them were skipped.
  EXPECT_GT(compared, 1500);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

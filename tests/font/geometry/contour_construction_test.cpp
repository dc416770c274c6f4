/*
 * Builds small contours point by point, runs one editing operation on each and compares the
 * outcome. Most checks go through strings: Pattern gives '+' for a node and '-' for a control,
 * Coordinates gives the positions rounded to whole units. Both list the points in index order, so
 * a check also fixes where the contour starts and on which side of a neighbour a point was
 * inserted. Contours that an operation has to refuse or leave alone are tested beside those it
 * changes. The tests share no state; inside one test later steps often build on the result of
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
using testing_support::Pattern;

// std::lround takes halves away from zero, so the point 3.5,4.5 prints as "4,5". A match therefore
// only proves a position to about half a unit; tests that need more compare Coordinate itself.
std::string Coordinates(const TContour& aContour) {
  std::string s;
  for (const TTrueTypePoint* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(static_cast<int>(std::lround(p->Coordinate.X))) + "," +
         std::to_string(static_cast<int>(std::lround(p->Coordinate.Y)));
  }
  return s;
}

// Looks at the raw values because std::lround gives an unspecified result for NaN or infinity,
// which makes Coordinates useless for this check. An empty contour counts as finite.
bool AllFinite(const TContour& aContour) {
  for (const TTrueTypePoint* p : aContour)
    if (!std::isfinite(p->Coordinate.X) || !std::isfinite(p->Coordinate.Y)) return false;
  return true;
}

TEST(ContourConstruction, CreatingAndInsertingPoints) {
  TContour contour(bcQuadraticTTF);
  // The returned pointers a and b serve as anchors after further insertions, so a point has to
  // keep its address while others are inserted around it.
  TTrueTypePoint* a = contour.AddNewCoordinatePoint({1, 2}, true, {ttpfSelected});
  EXPECT_EQ(a->Flags, TTrueTypePointFlags{ttpfSelected});
  contour.AddNewPoint(10, 20, false);
  contour.AddNewPointDouble(3.5, 4.5, true);
  TTrueTypePoint* b = contour.InsertNewCoordinatePoint(1, {7, 7}, false);
  contour.InsertNewCoordinatePointAfter(b, {8, 8}, true);
  contour.InsertNewCoordinatePointBefore(a, {0, 0}, true);
  contour.InsertNewOnCurveCoordinatePoint(0, {-1, -1});
  // An index equal to Count() is still valid and appends; one more is refused below.
  contour.InsertNewPointDouble(contour.Count(), 9, 9, false);
  EXPECT_EQ(Coordinates(contour), "-1,-1 0,0 1,2 7,7 8,8 10,20 4,5 9,9");
  EXPECT_EQ(Pattern(contour), "+++-+-+-");
  // Index 3 is the point 7,7, which was inserted without a flags argument.
  EXPECT_TRUE(contour[3]->Flags.Empty());

  // Refused insertions change nothing.
  EXPECT_THROW(contour.InsertNewCoordinatePoint(contour.Count() + 1, {0, 0}, true), EArgumentOutOfRangeException);
  // Has the same position and kind as contour[1], yet is not part of the contour. An anchor must
  // be found by address; a search by value would accept this one.
  const TTrueTypePoint stranger({0, 0}, true);
  EXPECT_THROW(contour.InsertNewCoordinatePointAfter(&stranger, {5, 5}, true), FontException);
  EXPECT_THROW(contour.InsertNewCoordinatePointBefore(&stranger, {5, 5}, true), FontException);
  EXPECT_EQ(contour.Count(), 8);
}

TEST(ContourConstruction, Ellipses) {
  TContour quadratic(bcQuadraticTTF);
  // AsEllipse replaces what the contour held: if this point stayed, the count below would be 17
  // instead of 16.
  quadratic.AddNewPoint(1, 1, true);
  quadratic.AsEllipse(0, 0, 50, 50);
  // Eight arcs of one node and one control each. The cubic ellipse below manages with four arcs of
  // one node and two controls, hence 12.
  ASSERT_EQ(quadratic.Count(), 16);
  EXPECT_EQ(quadratic[0]->Coordinate, (TCoordinatePoint{0, -50}));
  EXPECT_EQ(Pattern(quadratic), "+-+-+-+-+-+-+-+-");
  // Every node lies on the circle; the first runs through the left side.
  for (const TTrueTypePoint* p : quadratic) {
    if (p->OnCurve) {
      EXPECT_NEAR(std::hypot(p->Coordinate.X, p->Coordinate.Y), 50, 1e-9);
    }
  }
  EXPECT_LT(quadratic[2]->Coordinate.X, 0);

  TContour cubic(bcCubicCFF);
  cubic.AsEllipse(100, 200, 30, 10);
  ASSERT_EQ(cubic.Count(), 12);
  EXPECT_EQ(Pattern(cubic), "+--+--+--+--");
  // Controls sit about 0.5523 of the radius from their node: 100 - 30 x 0.5523 = 83.4 gives 83,
  // and 200 - 10 x 0.5523 = 194.5, just below the half, gives 194.
  EXPECT_EQ(Coordinates(cubic),
            "100,190 83,190 70,194 70,200 70,206 83,210 100,210 117,210 130,206 130,200 130,194 117,190");
}

TEST(ContourConstruction, Rounding) {
  struct Case {
    double value;
    int32_t decimals;
    double expected;
  };
  // Halves go to the even neighbour: 0.5 becomes 0, 1.5 becomes 2, and -0.125 at two decimals is
  // -12.5 hundredths, so -0.12. A negative number of decimals acts like 0: 2.5 at -3 gives 2,
  // where rounding to thousands would give 0.
  const std::vector<Case> cases{
      {1.005, 2, 1},  // 1.005 x 100 lies just below 100.5
      {2.5, 2, 2.5},      {0.5, 0, 0},         {1.5, 0, 2},       {2.5, -3, 2},
      {-0.125, 2, -0.12}, {3.14159, 3, 3.142}, {7.25, 400, 7.25},  // no power of ten that large: unchanged
  };
  for (const Case& c : cases) {
    auto contour = MakeContour(bcQuadraticTTF, {{c.value, c.value, true}});
    contour->RoundCoordinatesEx(c.decimals);
    EXPECT_DOUBLE_EQ(contour->First()->Coordinate.X, c.expected) << c.value << " to " << c.decimals;
  }
  auto whole = MakeContour(bcQuadraticTTF, {{0.5, 1.5, true}, {-2.5, 2.4999, false}});
  whole->RoundCoordinates();
  // Coordinates alone would turn 0.5 into 1 and -2.5 into -3, so the 0 and -2 here prove that
  // RoundCoordinates had already rounded to even.
  EXPECT_EQ(Coordinates(*whole), "0,2 -2,2");
}

TEST(ContourConstruction, MovingMarkingAndTheStartPoint) {
  auto contour =
      MakeContour(bcQuadraticTTF, {{5, 3, false}, {0, 0, true}, {4, 8, true}, {10, 0, true}, {7, -1, false}});
  // Two flags that MarkAllOrg has to clear: afterwards each point carries ttpfOriginal and nothing
  // else.
  contour->First()->Flags = {ttpfSelected, ttpfVirtual};
  contour->MovePoints(1, -1);
  EXPECT_EQ(Coordinates(*contour), "6,2 1,-1 5,7 11,-1 8,-2");
  // Undoes the shift, so that the start point check below works on the coordinates given above.
  contour->MovePoints(-1, 1);
  contour->MarkAllOrg();
  for (const TTrueTypePoint* p : *contour) EXPECT_EQ(p->Flags, TTrueTypePointFlags{ttpfOriginal});

  // Of the lowest nodes the rightmost comes first; the lower control does
  // not count.
  contour->StartWithOnAtBottomLeft();
  // Only the start moves; the cyclic order stays, with 5,3 now following 7,-1.
  EXPECT_EQ(Coordinates(*contour), "10,0 7,-1 5,3 0,0 4,8");
  // A full tie keeps the first in index order; controls only: unchanged.
  auto tie = MakeContour(bcQuadraticTTF, {{3, 3, true}, {5, 0, true}, {5, 0.2, true}});
  tie->StartWithOnAtBottomLeft();
  EXPECT_EQ(tie->First()->Coordinate, (TCoordinatePoint{5, 0}));
  auto controls = MakeContour(bcQuadraticTTF, {{3, 3, false}, {5, 0, false}});
  controls->StartWithOnAtBottomLeft();
  EXPECT_EQ(Coordinates(*controls), "3,3 5,0");
}

TEST(ContourConstruction, DoubleStrokes) {
  auto open = MakeContour(bcCubicCFF, {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 3, true}}, false);
  open->PerformDoubleStroke();
  // The way back repeats neither end, so n points become 2n - 2: four become six.
  EXPECT_EQ(Coordinates(*open), "0,0 1,1 2,2 3,3 2,2 1,1");
  EXPECT_FALSE(open->Closed());

  auto closed = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 1, false}, {2, 2, true}});
  closed->PerformDoubleStroke();
  // The closing segment is drawn both ways as well, so the start is visited again before the way
  // back: n points become 2n, here three become six.
  EXPECT_EQ(Coordinates(*closed), "0,0 1,1 2,2 0,0 2,2 1,1");
  EXPECT_EQ(Pattern(*closed), "+-+++-");

  // A cubic stroke ending at a control point, or a closed one starting at
  // one, and contours of two points stay as they are.
  auto offEnd = MakeContour(bcCubicCFF, {{0, 0, true}, {1, 1, false}, {2, 2, false}}, false);
  offEnd->PerformDoubleStroke();
  EXPECT_EQ(offEnd->Count(), 3);
  auto offStart = MakeContour(bcCubicCFF, {{1, 1, false}, {2, 2, false}, {3, 3, true}, {4, 4, true}});
  offStart->PerformDoubleStroke();
  EXPECT_EQ(offStart->Count(), 4);
  auto two = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 1, true}}, false);
  two->PerformDoubleStroke();
  EXPECT_EQ(two->Count(), 2);
}

TEST(ContourConstruction, MovingARunOfPoints) {
  auto source = MakeContour(bcQuadraticTTF, {{0, 0, true}, {1, 1, true}, {2, 2, true}, {3, 3, true}, {4, 4, true}});
  TContour target(bcQuadraticTTF);
  // The end index is exclusive: 1 to 3 moves the points at 1 and 2. Moved points are appended to
  // the target.
  source->MoveRangeTo(target, 1, 3);
  EXPECT_EQ(Coordinates(*source), "0,0 3,3 4,4");
  EXPECT_EQ(Coordinates(target), "1,1 2,2");
  // A wrapping run takes the last point along.
  source->MoveRangeTo(target, 2, 1);
  EXPECT_EQ(Coordinates(*source), "3,3");
  EXPECT_EQ(Coordinates(target), "1,1 2,2 4,4 0,0");
  // One point is left, so an end of 2 is out of range; the source must keep that point.
  EXPECT_THROW(source->MoveRangeTo(target, 0, 2), EArgumentOutOfRangeException);
  EXPECT_EQ(source->Count(), 1);
}

TEST(ContourConstruction, ImpliedPoints) {
  // A closed cubic triangle: two controls on every side, flagged virtual.
  auto triangle = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 90, true}, {90, 0, true}});
  triangle->AddOffCurvesBetweenOnCurves();
  EXPECT_EQ(Pattern(*triangle), "+--+--+--");
  // The controls lie at the thirds of each side, so the sides stay straight: 0,0 to 0,90 gets 0,30
  // and 0,60. The closing side gets its pair at the end of the list.
  EXPECT_EQ(Coordinates(*triangle), "0,0 0,30 0,60 0,90 30,60 60,30 90,0 60,0 30,0");
  EXPECT_TRUE((*triangle)[1]->IsVirtual());
  EXPECT_FALSE((*triangle)[3]->IsVirtual());

  auto quadratic = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 90, true}, {45, 100, false}, {90, 0, true}});
  quadratic->AddOffCurvesBetweenOnCurves();
  // One control at the middle of each bare side. The side from 0,90 to 90,0 already has a control
  // and gets none.
  EXPECT_EQ(Coordinates(*quadratic), "0,0 0,45 0,90 45,100 90,0 45,0");
  EXPECT_TRUE((*quadratic)[1]->Flags.Empty());

  auto controls = MakeContour(bcQuadraticTTF, {{0, 0, false}, {10, 0, false}, {10, 10, true}, {0, 10, false}});
  // A copy of the same points, so that both methods can be compared: they insert the same nodes
  // but flag them differently.
  auto marked = std::make_unique<TContour>(bcQuadraticTTF);
  marked->Assign(*controls);
  controls->AddOnCurvesBetweenOffCurves();
  // Each pair of adjacent controls gets its midpoint as a node. The last and first points are such
  // a pair too, which puts 0,5 at the end.
  EXPECT_EQ(Coordinates(*controls), "0,0 5,0 10,0 10,10 0,10 0,5");
  EXPECT_TRUE((*controls)[1]->Flags.Empty());
  marked->FixOffOff();
  EXPECT_EQ(Coordinates(*marked), "0,0 5,0 10,0 10,10 0,10 0,5");
  EXPECT_EQ((*marked)[5]->Flags, (TTrueTypePointFlags{ttpfMarkForDeletion, ttpfVirtual}));

  // Alternating points need nothing; cubic contours are left alone.
  auto alternating = MakeContour(bcQuadraticTTF, {{0, 0, true}, {5, 5, false}, {10, 0, true}, {5, -5, false}});
  alternating->FixOffOff();
  EXPECT_EQ(alternating->Count(), 4);
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, false}, {10, 0, false}});
  cubic->AddOnCurvesBetweenOffCurves();
  cubic->FixOffOff();
  EXPECT_EQ(cubic->Count(), 2);
}

TEST(ContourConstruction, ForcingValidCubicCurves) {
  auto lone = MakeContour(bcCubicCFF, {{0, 0, true}, {5, 5, false}, {10, 0, true}});
  lone->ForceValidCurve();
  EXPECT_EQ(Pattern(*lone), "+--+");
  // A cubic segment needs two controls, so the single one is repeated in place.
  EXPECT_EQ(Coordinates(*lone), "0,0 5,5 5,5 10,0");

  auto three = MakeContour(bcCubicCFF, {{0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, false}, {4, 4, true}});
  three->ForceValidCurve();
  // The middle control gets a node in front of it, which leaves the first
  // control alone between nodes: it is doubled in turn.
  EXPECT_EQ(Pattern(*three), "+--+--+");
  EXPECT_EQ(Coordinates(*three), "0,0 1,1 1,1 2,2 2,2 3,3 4,4");

  auto quadratic = MakeContour(bcQuadraticTTF, {{0, 0, true}, {5, 5, false}, {10, 0, true}});
  quadratic->ForceValidCurve();
  EXPECT_EQ(quadratic->Count(), 3);
}

TEST(ContourConstruction, DuplicateKnots) {
  // The field changed is the expected return value; pattern and coordinates describe the contour
  // afterwards.
  struct Case {
    std::string name;
    std::vector<P> points;
    bool changed;
    std::string pattern;
    std::string coordinates;
  };
  // In the second case the node copy stays at 10,10. The control after it moves halfway between
  // 10,10 and 30,0, to 20,5, and the one before it halfway between -10,10 and 10,10, to 0,10.
  const std::vector<Case> cases{
      // Two controls at one rounded place after a node: the first becomes
      // a node.
      {"after a node",
       {{0, 0, true}, {10, 10, false}, {10.2, 9.8, false}, {20, 0, true}},
       true,
       "+-++",
       "0,0 10,10 10,10 20,0"},
      // The same place among controls: a node copy goes in between and the
      // second becomes a node halfway between its neighbours; the first,
      // now beside a node at its own place, follows.
      {"among controls",
       {{0, 0, true}, {-10, 10, false}, {10, 10, false}, {10, 10, false}, {30, 0, false}},
       true,
       "+-+++-",
       "0,0 -10,10 0,10 10,10 20,5 30,0"},
      // A control on its node: it becomes a node halfway.
      {"control on its node",
       {{0, 0, true}, {0, 0, false}, {10, 10, false}, {20, 0, true}},
       true,
       "++-+",
       "0,0 5,5 10,10 20,0"},
      {"nothing to repair", {{0, 0, true}, {10, 10, false}, {20, 0, true}}, false, "+-+", "0,0 10,10 20,0"},
  };
  for (const Case& c : cases) {
    auto contour = MakeContour(bcQuadraticTTF, c.points);
    EXPECT_EQ(contour->FixDuplicateKnots(), c.changed) << c.name;
    EXPECT_EQ(Pattern(*contour), c.pattern) << c.name;
    EXPECT_EQ(Coordinates(*contour), c.coordinates) << c.name;
  }
  // Coinciding controls are left alone in a cubic contour, and so are contours of only two points.
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {10, 10, false}, {10, 10, false}, {20, 0, true}});
  EXPECT_FALSE(cubic->FixDuplicateKnots());
  auto two = MakeContour(bcQuadraticTTF, {{10, 10, false}, {10, 10, false}});
  EXPECT_FALSE(two->FixDuplicateKnots());
  EXPECT_EQ(Pattern(*two), "--");
}

TEST(ContourConstruction, SplittingACubicAtAParameter) {
  auto contour =
      MakeContour(bcCubicCFF, {{-50, 0, true}, {0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  // Remembered to check that the split keeps the existing first point object and does not replace
  // it with an equal one.
  TTrueTypePoint* kept = contour->First();
  // The second value is the index of the node where the cubic starts, the third the parameter. At
  // 0.5, repeated halving gives 0,50, 50,100 and 100,50, then 25,75 and 75,75, and finally the new
  // node 50,75. Two controls give way to five points, so the count grows by three.
  contour->SplitCubicCurve({true, 1, 0.5});
  EXPECT_EQ(contour->Count(), 8);
  EXPECT_EQ(Pattern(*contour), "++--+--+");
  EXPECT_EQ(Coordinates(*contour), "-50,0 0,0 0,50 25,75 50,75 75,75 100,50 100,0");
  EXPECT_EQ(contour->First(), kept);

  // A cubic that wraps round the end of the list, split at its start.
  auto wrapped = MakeContour(bcCubicCFF, {{0, 100, false}, {100, 100, false}, {100, 0, true}, {0, 0, true}});
  // The start node 0,0 is the last point here. After the split the list begins with it, so the
  // curve no longer wraps.
  wrapped->SplitCubicCurve({false, 3, 0.5});
  EXPECT_EQ(wrapped->Count(), 7);
  EXPECT_EQ(Coordinates(*wrapped), "0,0 0,50 25,75 50,75 75,75 100,50 100,0");
  // A single control between two nodes is no cubic segment, so there is nothing to split.
  EXPECT_THROW(MakeContour(bcCubicCFF, {{0, 0, true}, {1, 1, false}, {2, 2, true}})->SplitCubicCurve({true, 0, 0.5}),
               FontException);
}

TEST(ContourConstruction, SplittingASegmentAtAPosition) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  int32_t index = -1;
  // The centre is 50 units from every side, far outside the distance of 2.
  EXPECT_FALSE(square->SplitContourSegmentAtPos({50, 50}, 2, index));
  EXPECT_EQ(square->Count(), 4);
  // The position is one unit off the side. The new point lands on the side itself, at 50,100, and
  // index reports where it was inserted.
  EXPECT_TRUE(square->SplitContourSegmentAtPos({50, 101}, 2, index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Coordinates(*square), "0,0 0,100 50,100 100,100 100,0");
  // The closing line: the new point goes to the end.
  EXPECT_TRUE(square->SplitContourSegmentAtPos({40, -1}, 2, index));
  EXPECT_EQ(index, 5);
  EXPECT_EQ((*square)[5]->Coordinate, (TCoordinatePoint{40, 0}));

  auto bulge = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  // The curve's middle is 0.5 x 100 = 50 high, one unit below the position. The old control gives
  // way to 25,50 and 75,50 around the new node, so the shape stays the same.
  EXPECT_TRUE(bulge->SplitContourSegmentAtPos({50, 51}, 2, index));
  EXPECT_EQ(Pattern(*bulge), "+-+-+");
  EXPECT_EQ(Coordinates(*bulge), "0,0 25,50 50,50 75,50 100,0");
  EXPECT_EQ(index, 2);

  auto arch = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  EXPECT_TRUE(arch->SplitContourSegmentAtPos({50, 76}, 2, index));
  EXPECT_EQ(Pattern(*arch), "+--+--+");
  EXPECT_EQ(index, 3);
  EXPECT_NEAR(arch->Get(3)->Coordinate.X, 50, 0.01);
  EXPECT_NEAR(arch->Get(3)->Coordinate.Y, 75, 0.01);
}

TEST(ContourConstruction, BendingASegment) {
  // A line of a cubic contour gets two controls, of a quadratic one one
  // control whose curve passes through the target.
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {100, 0, true}, {50, -50, true}});
  EXPECT_TRUE(cubic->PerformSegmentMove({50, 0}, {50, 20}, 2));
  EXPECT_EQ(Pattern(*cubic), "+--++");
  // Controls at a height of 24 lift the middle of the curve to 0.75 x 24 = 18, near the target's
  // 20 but not on it. Only the quadratic case promises to pass through the target.
  EXPECT_EQ(Coordinates(*cubic), "0,0 25,24 75,24 100,0 50,-50");

  auto quadratic = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}, {50, -50, true}});
  EXPECT_TRUE(quadratic->PerformSegmentMove({50, 0}, {50, 20}, 2));
  EXPECT_EQ(Pattern(*quadratic), "+-++");
  // The control weighs one half at the middle, so it has to stand at 50,40 for the curve to reach
  // 50,20.
  const TCoordinatePoint through = PointOnQuadratic(quadratic->Get(0)->Coordinate, quadratic->Get(1)->Coordinate,
                                                    quadratic->Get(2)->Coordinate, 0.5);
  EXPECT_NEAR(through.X, 50, 1e-9);
  EXPECT_NEAR(through.Y, 20, 1e-9);

  // A quadratic curve: its control moves so that it passes through the
  // target; implied ends become nodes.
  auto controls = MakeContour(bcQuadraticTTF, {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}});
  EXPECT_TRUE(controls->PerformSegmentMove({87.5, 12.5}, {95, 5}, 2));
  EXPECT_EQ(controls->Count(), 6);
  EXPECT_EQ(Pattern(*controls), "-+-+--");

  // Nothing near the grip: nothing changes.
  EXPECT_FALSE(cubic->PerformSegmentMove({50, 40}, {50, 60}, 2));
  EXPECT_EQ(cubic->Count(), 5);
}

TEST(ContourConstruction, BendingAtANodeStaysFinite) {
  // A grip right at a segment's end would divide by zero; the bend stays
  // finite and inside the coordinate range.
  auto line = MakeContour(bcCubicCFF, {{0, 0, true}, {100, 0, true}, {50, -50, true}});
  EXPECT_TRUE(line->PerformSegmentMove({0, 0.5}, {0, 10}, 2));
  EXPECT_TRUE(AllFinite(*line));
  EXPECT_FALSE(line->OutOfBounds());

  // At either end of a quadratic the control's weight 2t(1 - t) is zero, so no control position
  // can move the curve there, and solving for one by plain division has no finite result.
  auto quadratic = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  EXPECT_TRUE(quadratic->PerformSegmentMove({100, 0}, {110, 10}, 1));
  EXPECT_TRUE(AllFinite(*quadratic));
  EXPECT_FALSE(quadratic->OutOfBounds());

  auto quadraticLine = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}, {50, -50, true}});
  EXPECT_TRUE(quadraticLine->PerformSegmentMove({100, 0}, {100, 10}, 1));
  EXPECT_TRUE(AllFinite(*quadraticLine));

  // The same holds for a cubic: both of its control weights vanish at the ends.
  auto arch = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  EXPECT_TRUE(arch->PerformSegmentMove({0, 0}, {-10, 0}, 1));
  EXPECT_TRUE(AllFinite(*arch));
  EXPECT_FALSE(arch->OutOfBounds());
}

TEST(ContourConstruction, OptimizingKeepsTheCornersOfAPolygon) {
  auto single = MakeContour(bcQuadraticTTF, {{0, 0, true}});
  single->OptimizeContour(1, true);  // nothing to simplify
  EXPECT_EQ(single->Count(), 1);
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  // Leaving out one corner would shift the outline there by about 70 units, so all four have to
  // survive.
  square->OptimizeContour(1, true);
  EXPECT_EQ(Coordinates(*square), "0,0 0,100 100,100 100,0");
}

TEST(ContourConstruction, CompatibleConversionSteps) {
  // Two masters: the second needs more pieces for its cubic, so both get
  // as many.
  auto flat = MakeContour(bcCubicCFF, {{0, 0, true}, {30, 1, false}, {70, 1, false}, {100, 0, true}});
  auto curved = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 200, false}, {300, -200, false}, {100, 0, true}});
  // Shared by both masters, with one entry per segment position. The count of 2 after both passes
  // shows that the second pass works on the existing entries instead of appending its own.
  TIntegerList maxSegments;
  for (TContour* c : {flat.get(), curved.get()}) {
    TContourIterationCompatConvertInit init;
    init.Tolerance = 0.5;
    init.MaxSegments = &maxSegments;
    c->IterateSegments([c](const TContourSegment& s, TContourIterationCompatConvertInit& d,
                           bool& a) { c->CompatConvertInitSegmentProc(s, d, a); },
                       init);
  }
  ASSERT_EQ(maxSegments.Count(), 2);  // the cubic and the closing line
  // The second master's cubic is S-shaped, which no single quadratic can follow.
  EXPECT_GT(maxSegments[0], 1);
  EXPECT_EQ(maxSegments[1], 1);

  TContourIterationCompatConvertApply apply(bcQuadraticTTF);
  apply.Tolerance = 0.5;
  apply.MaxSegments = &maxSegments;
  flat->IterateSegments([&flat](const TContourSegment& s, TContourIterationCompatConvertApply& d,
                                bool& a) { flat->CompatConvertApplySegmentProc(s, d, a); },
                        apply);
  // The start node, then a control and a node for each piece: three pieces would give 7 points.
  // The closing line adds nothing, as both of its ends are already there.
  EXPECT_EQ(apply.Contour->Count(), 2 * maxSegments[0] + 1);
  EXPECT_EQ(apply.Index, 2);

  // A quadratic segment is raised to a cubic.
  auto bulge = MakeContour(bcQuadraticTTF, {{0, 0, true}, {60, 90, false}, {90, 0, true}});
  TContourIterationCompatConvertApply raise(bcCubicCFF);
  bulge->IterateSegments([&bulge](const TContourSegment& s, TContourIterationCompatConvertApply& d,
                                  bool& a) { bulge->CompatConvertApplySegmentProc(s, d, a); },
                         raise);
  EXPECT_EQ(Pattern(*raise.Contour), "+--+");
  // Each cubic control lies two thirds of the way from its end to the quadratic control: from 0,0
  // towards 60,90 gives 40,60, and from 90,0 gives 70,60. This is exact, so neither Tolerance nor
  // MaxSegments is set.
  EXPECT_EQ(Coordinates(*raise.Contour), "0,0 40,60 70,60 90,0");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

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

// "x,y" of every point (rounded), "+" after an on-curve point.
std::string Points(const TContour& aContour) {
  std::string s;
  for (const TTrueTypePoint* p : aContour) {
    if (!s.empty()) s += ' ';
    s += std::to_string(static_cast<int>(std::lround(p->Coordinate.X))) + "," +
         std::to_string(static_cast<int>(std::lround(p->Coordinate.Y))) + (p->OnCurve ? "+" : "");
  }
  return s;
}

std::string Indexes(const TPointSelection& aSelection) {
  std::string s;
  for (const TPointSelectionItem& item : aSelection) {
    if (!s.empty()) s += ' ';
    s += std::to_string(item.ElementIndex) + ":" + std::to_string(item.PointIndex);
  }
  return s;
}

// The point of the circle of radius 100 around the origin at aDegrees, and
// the cubic arc between two angles (control distance 4/3 tan(angle / 4)).
TCoordinatePoint OnCircle(double aDegrees) {
  const double a = aDegrees * M_PI / 180;
  return {100 * std::cos(a), 100 * std::sin(a)};
}

void AddCubicArc(TContour& aContour, double aFrom, double aTo) {
  const double a0 = aFrom * M_PI / 180;
  const double a1 = aTo * M_PI / 180;
  const double k = 4.0 / 3 * std::tan((a1 - a0) / 4) * 100;
  const TCoordinatePoint p0 = OnCircle(aFrom);
  const TCoordinatePoint p1 = OnCircle(aTo);
  aContour.AddNewCoordinatePoint({p0.X - k * std::sin(a0), p0.Y + k * std::cos(a0)}, false);
  aContour.AddNewCoordinatePoint({p1.X + k * std::sin(a1), p1.Y - k * std::cos(a1)}, false);
  aContour.AddNewCoordinatePoint(p1, true);
}

// ---- redundant points

TEST(ContourRedundantPoints, StraightRunsAndTheDiagonalOptions) {
  struct TCase {
    double offset;     // of the extra node from the bottom side
    bool allowOn;      // AllowOnCurveDiagonals
    double maxOn;      // maximum on-curve distance
    bool redundant;
  };
  const TCase cases[] = {
      {0, false, 0, true},      // a side's midpoint always goes
      {0.005, false, 0, true},  // closer than 0.01 is on the line
      {0.3, false, 1, false},   // off the side: only with the diagonal option
      {0.3, true, 0.2, false},  // ... and a large enough distance
      {0.3, true, 0.3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.offset);
    SCOPED_TRACE(c.maxOn);
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, c.offset, true}, {100, 0, true},
                                                {100, 100, true}, {0, 100, true}});
    TPointSelection redundant;
    TPointSelection suspicious;
    EXPECT_EQ(contour->CheckRedundantPoints(7, &redundant, &suspicious, c.allowOn, false, c.maxOn, 0), c.redundant);
    EXPECT_EQ(Indexes(redundant), c.redundant ? "7:1" : "");
    EXPECT_TRUE(suspicious.Empty());
  }
}

TEST(ContourRedundantPoints, ControlPointsStrayPointsAndSmallContours) {
  // A control point on a straight side (a flat curve) goes like a node; one
  // 0.4 off the side only with the off-curve option.
  auto flat = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 0, false}, {100, 0, true}, {50, 100, true}});
  EXPECT_TRUE(flat->CheckRedundantPoints(0, nullptr, nullptr, false, false, 0, 0));
  auto bent = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 0.4, false}, {100, 0, true}, {50, 100, true}});
  EXPECT_FALSE(bent->CheckRedundantPoints(0, nullptr, nullptr, true, false, 1, 1));
  EXPECT_TRUE(bent->CheckRedundantPoints(0, nullptr, nullptr, false, true, 0, 0.5));

  // A repeated node lies on its run's line: it goes too.
  auto repeated = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}, {100, 0, true}, {100, 100, true}});
  TPointSelection redundant;
  EXPECT_TRUE(repeated->CheckRedundantPoints(0, &redundant, nullptr, false, false, 0, 0));
  EXPECT_EQ(Indexes(redundant), "0:1");

  // Too few points to hold a run.
  auto two = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 0, true}});
  TPointSelection none;
  EXPECT_FALSE(two->CheckRedundantPoints(0, &none, &none, true, true, 10, 10));
  EXPECT_TRUE(none.Empty());

  // A control point beyond the end of its own chord is suspicious only.
  auto overshoot = MakeContour(bcQuadraticTTF, {{0, 0, true}, {130, 0.3, false}, {100, 0, true}, {50, 100, true}});
  TPointSelection suspicious;
  redundant.Clear();
  EXPECT_FALSE(overshoot->CheckRedundantPoints(3, &redundant, &suspicious, false, false, 0, 0));
  EXPECT_EQ(Indexes(suspicious), "3:1");
}

TEST(ContourRedundantPoints, RemovingDeletesTheFoundPointsAndKeepsTheRest) {
  auto contour = MakeContour(bcCubicCFF, {{0, 0, true}, {30, 0, false}, {60, 0, false}, {100, 0, true},
                                           {100, 50, true}, {100, 100, true}, {0, 100, true}});
  EXPECT_TRUE(contour->RemoveRedundantPoints(false, false, 0, 0));
  EXPECT_EQ(Points(*contour), "0,0+ 100,0+ 100,100+ 0,100+");
  EXPECT_FALSE(contour->RemoveRedundantPoints(false, false, 0, 0));

  // DeleteRedundantPoints allows both diagonals.
  auto wobbly = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 0.2, true}, {100, 0, true}, {100, 100, true}});
  EXPECT_TRUE(wobbly->DeleteRedundantPoints(0.25, 0.25));
  EXPECT_EQ(wobbly->Count(), 3);

  // Points all on one spot: deleting stops at the last point.
  auto spot = MakeContour(bcQuadraticTTF, {{5, 5, true}, {5, 5, true}, {5, 5, true}, {5, 5, true}});
  EXPECT_TRUE(spot->DeleteRedundantPoints(0, 0));
  EXPECT_EQ(spot->Count(), 1);
}

// ---- other deletions

TEST(ContourDeletion, FlagsRepeatsImpliedPointsAndBumps) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {10, 0, true}, {10, 10, true}, {0, 0, true}});
  contour->Get(1)->Flags.Include(ttpfSelected);
  contour->DeleteByFlag(ttpfSelected);
  EXPECT_EQ(Points(*contour), "0,0+ 10,10+ 0,0+");
  contour->DeleteLastPointIfEqualToFirst();
  EXPECT_EQ(Points(*contour), "0,0+ 10,10+");
  contour->DeleteLastPointIfEqualToFirst();
  EXPECT_EQ(contour->Count(), 2);

  // An explicit node halfway between two controls goes, flagged or not.
  auto implied = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 40, false}, {20, 50, true}, {40, 60, false},
                                              {100, 60, true}, {100, 0, false}});
  implied->DeleteVirtualsEx();
  EXPECT_EQ(Points(*implied), "0,0+ 0,40 40,60 100,60+ 100,0");
  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 40, false}, {20, 50, true}, {40, 60, false}});
  cubic->DeleteVirtualsEx();
  EXPECT_EQ(cubic->Count(), 4);

  // A node the two controls beside it imply anyway.
  auto between = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {50, 100.2, true}, {100, 100, false},
                                              {100, 0, true}});
  between->DeleteRedundantOnBetweenOffs();
  EXPECT_EQ(Points(*between), "0,0+ 0,100 100,100 100,0+");

  // A tiny bump collapses to the middle of its chord, unless the edge
  // beside it runs along an axis at its node.
  auto bump = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 50, true}, {52, 52.5, false}, {54, 54, true},
                                           {100, 0, true}});
  bump->RemoveCloseOnOffOn();
  EXPECT_EQ(Points(*bump), "0,0+ 52,52+ 100,0+");
  auto kept = MakeContour(bcQuadraticTTF, {{0, 50.5, true}, {50, 50, true}, {52, 52.5, false}, {54, 54, true},
                                           {100, 0, true}});
  kept->RemoveCloseOnOffOn();
  EXPECT_EQ(kept->Count(), 5);
}

TEST(ContourDeletion, DuplicateKnotsOfQuadraticContours) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0.2, 0.3, false}, {50, 80, false}, {50.4, 79.6, false},
                                              {100, 0, true}});
  TPointSelection knots;
  contour->CheckDuplicateKnots(4, knots);
  // The control on its node, and the first of two controls at one rounded
  // spot; a recorded point is no predecessor, so the second, between the
  // node (0, 0) and the node (100, 0), is not recorded.
  EXPECT_EQ(Indexes(knots), "4:1 4:2");

  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 0, false}, {50, 80, false}, {100, 0, true}});
  TPointSelection none;
  cubic->CheckDuplicateKnots(0, none);
  EXPECT_TRUE(none.Empty());
}

// ---- deleting selected points

TEST(ContourSelectedDeletion, TheNodeOfTwoCubicArcsGoesAndTheTangentsStay) {
  // A quarter circle of two cubic arcs, closed through the centre.
  TContour contour(bcCubicCFF);
  contour.AddNewCoordinatePoint({0, 0}, true);
  contour.AddNewCoordinatePoint(OnCircle(0), true);
  AddCubicArc(contour, 0, 45);
  AddCubicArc(contour, 45, 90);
  ASSERT_EQ(contour.Count(), 8);
  contour.InitFlags();
  contour.Get(4)->MarkForDeletion();
  EXPECT_EQ(contour.ContourDeletionState(), cdsSome);

  contour.DeleteSelectedPointsPrepare();
  EXPECT_TRUE(contour[3]->Flags.Contains(ttpfMarkForDeletion));
  EXPECT_TRUE(contour[5]->Flags.Contains(ttpfMarkForDeletion));
  contour.DeleteSelectedPointsPerform(true, 1);
  ASSERT_EQ(contour.Count(), 5);
  const TBezierCubic arc{contour[1]->Coordinate, contour[2]->Coordinate, contour[3]->Coordinate,
                         contour[4]->Coordinate};
  EXPECT_EQ(arc.PointA, OnCircle(0));
  EXPECT_NEAR(arc.PointB.X, 100, 1e-9);  // still leaves (100, 0) upwards
  EXPECT_GT(arc.PointB.Y, 0);
  EXPECT_NEAR(arc.PointC.Y, 100, 1e-9);  // still arrives at (0, 100) from the right
  EXPECT_GT(arc.PointC.X, 0);
  for (double t = 0.1; t < 1; t += 0.1) {
    const TCoordinatePoint p = PointOnCubic(arc, t);
    EXPECT_NEAR(std::hypot(p.X, p.Y), 100, 0.5) << t;
  }
}

TEST(ContourSelectedDeletion, NodesBesideLinesAndLoneControls) {
  // Without refitting, a lone control point gets a partner at the node on
  // the side where the outline had no control before.
  auto plain = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, true}, {30, 150, false}, {70, 150, false},
                                         {100, 100, true}, {100, 0, true}});
  plain->InitFlags();
  plain->Get(1)->MarkForDeletion();
  plain->Get(2)->MarkForDeletion();
  plain->DeleteSelectedPointsPerform(false, 1);
  EXPECT_EQ(Points(*plain), "0,0+ 0,0 70,150 100,100+ 100,0+");

  // Refitting a node between a line and a curve: one curve from the line's
  // start, leaving it along the line's direction.
  auto smart = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 50, true}, {0, 80, false}, {20, 100, false},
                                         {50, 100, true}, {50, 0, true}});
  smart->Get(1)->MarkForDeletion();
  smart->DeleteSelectedPointsPrepare();
  smart->DeleteSelectedPointsPerform(true, 5);
  ASSERT_EQ(smart->Count(), 5);
  EXPECT_NEAR(smart->Get(1)->Coordinate.X, 0, 1e-9);
  EXPECT_NEAR(smart->Get(2)->Coordinate.Y, 100, 1e-9);
  EXPECT_FALSE(smart->Get(1)->OnCurve);
  // The controls were refitted: the curve passes the deleted node within
  // the margin.
  EXPECT_NE(smart->Get(1)->Coordinate.Y, 80);
  const TNearestPointOnBezierCubicResult nearest = TIntersecting::FindNearestPointOnBezierCubicMargin(
      {smart->Get(0)->Coordinate, smart->Get(1)->Coordinate, smart->Get(2)->Coordinate, smart->Get(3)->Coordinate},
      {0, 50}, 0, 1, -1);
  EXPECT_LT(nearest.Distance, 5);
}

TEST(ContourSelectedDeletion, QuadraticNodesMergeAndImpliedPointsStayImplied) {
  // Two quadratic arcs of a quarter circle: the new control is the midpoint
  // of the two tangent-based candidates 2 P1 - P0 and 2 P3 - P4.
  const double t = 100 * std::tan(M_PI / 8);
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}, {100, t, false}, {70.710678, 70.710678,
                                              true}, {t, 100, false}, {0, 100, true}});
  contour->Get(3)->MarkForDeletion();
  contour->DeleteSelectedPointsPerform(true, 0);
  ASSERT_EQ(contour->Count(), 4);
  const TCoordinatePoint c1 = TCoordinatePoint{100, 2 * t};
  const TCoordinatePoint c2 = TCoordinatePoint{2 * t, 100};
  EXPECT_NEAR(contour->Get(2)->Coordinate.X, (c1.X + c2.X) / 2, 1e-6);
  EXPECT_NEAR(contour->Get(2)->Coordinate.Y, (c1.Y + c2.Y) / 2, 1e-6);
  EXPECT_FALSE(contour->Get(2)->OnCurve);

  // Between two kept controls the implied node is not merged away, and the
  // explicit copy made for the work is removed again.
  auto implied = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  implied->DeleteSelectedPointsPerform(true, 0);
  EXPECT_EQ(Points(*implied), "0,0+ 0,100 100,100 100,0+");
}

// ---- point order and the first segment

TEST(ContourPointOrder, ChangeDirectionSingleStrokeAndAddPoint) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 10, true}, {10, 0, true}});
  square->ChangeDirection();
  EXPECT_EQ(Points(*square), "0,0+ 10,0+ 10,10+ 0,10+");
  auto two = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, false}});
  two->ChangeDirection();
  EXPECT_EQ(Points(*two), "0,0+ 0,10");

  square->PerformSingleStroke();
  EXPECT_EQ(Points(*square), "0,0+ 10,0+ 10,10+ 0,10+ 0,0+");
  auto open = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 10, true}}, false);
  open->PerformSingleStroke();
  EXPECT_EQ(open->Count(), 3);

  // The first quadratic split at t: the new node lies on the old curve and
  // both new pieces follow it.
  auto curve = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  const TBezierQuadratic before{{0, 0}, {50, 100}, {100, 0}};
  curve->AddPoint(0.3);
  ASSERT_EQ(Points(*curve), "0,0+ 15,30 30,42+ 65,70 100,0+");
  const TBezierQuadratic left{curve->Get(0)->Coordinate, curve->Get(1)->Coordinate, curve->Get(2)->Coordinate};
  const TBezierQuadratic right{curve->Get(2)->Coordinate, curve->Get(3)->Coordinate, curve->Get(4)->Coordinate};
  for (double s = 0; s <= 1; s += 0.25) {
    const TCoordinatePoint a = PointOnQuadratic(left, s);
    const TCoordinatePoint b = PointOnQuadratic(before, 0.3 * s);
    EXPECT_NEAR(a.X, b.X, 0.01);
    EXPECT_NEAR(a.Y, b.Y, 0.01);
    const TCoordinatePoint c = PointOnQuadratic(right, s);
    const TCoordinatePoint d = PointOnQuadratic(before, 0.3 + 0.7 * s);
    EXPECT_NEAR(c.X, d.X, 0.01);
    EXPECT_NEAR(c.Y, d.Y, 0.01);
  }
  curve->AddPoint(1);  // no longer on, control, on: nothing
  EXPECT_EQ(curve->Count(), 5);
  EXPECT_THROW(two->AddPoint(0.5), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

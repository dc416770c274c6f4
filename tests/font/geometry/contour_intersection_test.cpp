#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/contour.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

std::unique_ptr<TContour> Polygon(const std::vector<TCoordinatePoint>& aPoints, TBezierCurve aCurve = bcQuadraticTTF) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const TCoordinatePoint& p : aPoints) contour->AddNewCoordinatePoint(p, true);
  return contour;
}

// Clockwise with y pointing up.
std::unique_ptr<TContour> Square(double x, double y, double size, TBezierCurve aCurve = bcQuadraticTTF) {
  return Polygon({{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}}, aCurve);
}

// The points of a list in the order given, rounded to 0.01.
std::string PointsOf(const TCoordinateList& aList) {
  std::ostringstream s;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    if (i > 0) s << ' ';
    s << '(' << std::nearbyint(aList[i].X * 100) / 100 << ',' << std::nearbyint(aList[i].Y * 100) / 100 << ')';
  }
  return s.str();
}

TEST(ContourIntersection, CrossingSquaresReportTheirCrossingPoints) {
  auto a = Square(0, 0, 100);
  auto b = Square(50, 50, 100);
  TCoordinateList crossings;
  TCoordinateList touching;
  EXPECT_TRUE(a->OverlapsWithContourInternaly(*b, true, &crossings, &touching));
  EXPECT_EQ(PointsOf(crossings), "(50,100) (100,50)");
  EXPECT_TRUE(touching.Empty());
  // The other way round finds the same points.
  TCoordinateList reverse;
  EXPECT_TRUE(b->OverlapsWithContourInternaly(*a, true, &reverse, nullptr));
  EXPECT_EQ(reverse.Count(), 2);
  EXPECT_TRUE(reverse.HasEqual({50, 100}) && reverse.HasEqual({100, 50}));
  // Without lists, and stopping at the first crossing segment: only the
  // crossings of that segment are collected.
  EXPECT_TRUE(a->OverlapsWithContourInternaly(*b, false, nullptr, nullptr));
  TCoordinateList first;
  EXPECT_TRUE(a->OverlapsWithContourInternaly(*b, false, &first, nullptr));
  EXPECT_EQ(PointsOf(first), "(50,100)");
  EXPECT_FALSE(a->InContour(*b));
  EXPECT_FALSE(b->InContour(*a));
}

TEST(ContourIntersection, CurvesCrossingALine) {
  // An arch rising to y = 100 over a straight base, cut by the bottom of a
  // square at y = 50, in both curve kinds.
  struct Case {
    const char* name;
    std::unique_ptr<TContour> arch;
  };
  std::vector<Case> cases;
  cases.push_back({"quadratic", MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 200, false}, {100, 0, true}})});
  cases.push_back({"cubic", MakeContour(bcCubicCFF, {{0, 0, true},
                                                      {0, 400.0 / 3, false},
                                                      {100, 400.0 / 3, false},
                                                      {100, 0, true}})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto square = Square(-10, 50, 120, c.arch->BezierCurve());
    TCoordinateList crossings;
    EXPECT_TRUE(c.arch->OverlapsWithContourInternaly(*square, true, &crossings, nullptr));
    ASSERT_EQ(crossings.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) EXPECT_NEAR(crossings[i].Y, 50, 0.01);
    // A square above the peak crosses nothing.
    auto above = Square(-10, 120, 120, c.arch->BezierCurve());
    EXPECT_FALSE(c.arch->OverlapsWithContourInternaly(*above, true, nullptr, nullptr));
  }
}

TEST(ContourIntersection, NestedSquaresDoNotCrossAndTheInnerIsInside) {
  auto outer = Square(0, 0, 100);
  auto inner = Square(30, 30, 40);
  TCoordinateList crossings;
  TCoordinateList touching;
  EXPECT_FALSE(outer->OverlapsWithContourInternaly(*inner, true, &crossings, &touching));
  EXPECT_TRUE(crossings.Empty());
  EXPECT_TRUE(touching.Empty());
  EXPECT_TRUE(inner->InContour(*outer));
  EXPECT_FALSE(outer->InContour(*inner));
  // A square beside the outer one is in neither.
  auto beside = Square(200, 0, 50);
  EXPECT_FALSE(beside->InContour(*outer));
  EXPECT_FALSE(TContour(bcQuadraticTTF).InContour(*outer));
}

TEST(ContourIntersection, SquaresMeetingAtACornerOnlyTouch) {
  auto a = Square(0, 0, 100);
  auto b = Square(100, 100, 100);
  TCoordinateList crossings;
  TCoordinateList touching;
  EXPECT_FALSE(a->OverlapsWithContourInternaly(*b, true, &crossings, &touching));
  EXPECT_TRUE(crossings.Empty());
  EXPECT_EQ(PointsOf(touching), "(100,100)");
  EXPECT_FALSE(b->InContour(*a));
  // A contour inside another that touches it at one corner: the shared
  // corner is skipped and a free node decides.
  auto kite = Polygon({{0, 0}, {20, 40}, {40, 40}, {40, 20}});
  TCoordinateList kiteTouching;
  EXPECT_FALSE(kite->OverlapsWithContourInternaly(*a, true, nullptr, &kiteTouching));
  EXPECT_EQ(PointsOf(kiteTouching), "(0,0)");
  EXPECT_TRUE(kite->InContour(*a));
  // Edges that run along each other are no touch: a square in the corner,
  // sharing part of two edges, overlaps and is not inside.
  auto corner = Square(0, 0, 40);
  EXPECT_TRUE(corner->OverlapsWithContourInternaly(*a, true, nullptr, nullptr));
  EXPECT_FALSE(corner->InContour(*a));
}

TEST(ContourIntersection, FigureEightCrossesItself) {
  auto eight = Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
  TCoordinateList crossings;
  EXPECT_TRUE(eight->SelfIntersecting(crossings));
  EXPECT_EQ(PointsOf(crossings), "(50,50)");
  // Neighbouring segments share their nodes without crossing.
  TCoordinateList none;
  EXPECT_FALSE(Square(0, 0, 100)->SelfIntersecting(none));
  EXPECT_FALSE(MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 200, false}, {100, 0, true}})->SelfIntersecting(none));
  EXPECT_FALSE(Square(0, 0, 100, bcCubicCFF)->SelfIntersecting(none));
  EXPECT_TRUE(none.Empty());
}

TEST(ContourIntersection, GetPointNotInListTriesNodesThenEdgeMidpointsThenImpliedNodes) {
  auto square = Square(0, 0, 100);
  TCoordinateList list;
  TCoordinatePoint point;
  ASSERT_TRUE(square->GetPointNotInList(list, point));
  EXPECT_EQ(point, (TCoordinatePoint{0, 0}));
  list.AddRange({{0, 0}, {0, 100}});
  ASSERT_TRUE(square->GetPointNotInList(list, point));
  EXPECT_EQ(point, (TCoordinatePoint{100, 100}));
  // Every node taken: the edge midpoints in index order, the closing edge
  // last.
  list.AddRange({{100, 100}, {100, 0}});
  ASSERT_TRUE(square->GetPointNotInList(list, point));
  EXPECT_EQ(point, (TCoordinatePoint{0, 50}));
  list.AddRange({{0, 50}, {50, 100}, {100, 50}});
  ASSERT_TRUE(square->GetPointNotInList(list, point));
  EXPECT_EQ(point, (TCoordinatePoint{50, 0}));
  list.Add({50, 0});
  EXPECT_FALSE(square->GetPointNotInList(list, point));
  EXPECT_EQ(point, (TCoordinatePoint{50, 0}));  // the last candidate tried

  // Control points only: the nodes implied between them.
  auto round = MakeContour(bcQuadraticTTF, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
  TCoordinateList empty;
  ASSERT_TRUE(round->GetPointNotInList(empty, point));
  EXPECT_EQ(point, (TCoordinatePoint{0, 50}));
  TCoordinateList taken;
  taken.AddRange({{0, 50}, {50, 100}});
  ASSERT_TRUE(round->GetPointNotInList(taken, point));
  EXPECT_EQ(point, (TCoordinatePoint{100, 50}));
  taken.Add({100, 50});
  EXPECT_FALSE(round->GetPointNotInList(taken, point));
  EXPECT_FALSE(TContour(bcQuadraticTTF).GetPointNotInList(empty, point));
}

// A listed point within 1e-7 in X and Y takes the candidate, one just beyond
// does not; duplicates, NaN and huge values change nothing.
TEST(ContourIntersection, GetPointNotInListMatchesWithinTheTolerance) {
  auto square = Square(0, 0, 100);
  struct TCase {
    std::vector<TCoordinatePoint> Listed;
    TCoordinatePoint Expected;
  };
  const double nan = std::nan("");
  const TCase cases[] = {
      {{{1e-7, -1e-7}}, {0, 100}},
      {{{0, 1.5e-7}}, {0, 0}},
      {{{2e-7, 0}}, {0, 0}},
      {{{0, 0}, {0, 0}, {0, 0}, {nan, 0}, {0, nan}}, {0, 100}},
      {{{1e300, 1e300}, {-1e300, 0}, {0, 100 + 5e-8}, {0, 0}}, {100, 100}},
  };
  for (const TCase& c : cases) {
    TCoordinateList list;
    for (const TCoordinatePoint& p : c.Listed) list.Add(p);
    TCoordinatePoint point;
    ASSERT_TRUE(square->GetPointNotInList(list, point));
    EXPECT_EQ(point, c.Expected) << c.Listed.size();
  }
}

// Many points against many touching points: the first free candidate is
// found by looking the points up, not by walking the list for each (this
// used to take n x m comparisons, 800 million here).
TEST(ContourIntersection, GetPointNotInListOfManyPoints) {
  TContour many(bcQuadraticTTF);
  TCoordinateList touching;
  const int32_t n = 40000;
  for (int32_t i = 0; i < n; ++i) {
    many.AddCopy(TTrueTypePoint({static_cast<double>(i % 200), static_cast<double>(i / 200)}, true));
    if (i + 1 < n) touching.Add({static_cast<double>(i % 200), static_cast<double>(i / 200)});
  }
  TCoordinatePoint point;
  ASSERT_TRUE(many.GetPointNotInList(touching, point));
  EXPECT_EQ(point, (TCoordinatePoint{199, 199}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

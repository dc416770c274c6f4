#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/contour_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;
using testing_support::Pattern;

void ExpectPoints(const TContour& aContour, const std::vector<P>& aExpected, double aTolerance = 1e-6) {
  ASSERT_EQ(aContour.Count(), static_cast<int32_t>(aExpected.size())) << Pattern(aContour);
  for (int32_t i = 0; i < aContour.Count(); ++i) {
    const TTrueTypePoint* point = aContour[i];
    const P& want = aExpected[static_cast<size_t>(i)];
    EXPECT_NEAR(point->Coordinate.X, want.x, aTolerance) << "point " << i;
    EXPECT_NEAR(point->Coordinate.Y, want.y, aTolerance) << "point " << i;
    EXPECT_EQ(point->OnCurve, want.on) << "point " << i;
  }
}

double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Clockwise (quadratic) and counter-clockwise (cubic) squares of side 100.
const std::vector<P> kSquareCw = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};
const std::vector<P> kSquareCcw = {{0, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}};

TEST(ContourThickness, SquaresGrowAndShrinkWithSharpCornersInBothCurveKinds) {
  struct Case {
    TBezierCurve curve;
    const std::vector<P>* square;
    int32_t size;
    std::vector<P> expected;
  };
  const std::vector<Case> cases = {
      {bcQuadraticTTF, &kSquareCw, 10, {{-10, -10, true}, {-10, 110, true}, {110, 110, true}, {110, -10, true}}},
      {bcQuadraticTTF, &kSquareCw, -10, {{10, 10, true}, {10, 90, true}, {90, 90, true}, {90, 10, true}}},
      {bcCubicCFF, &kSquareCcw, 10, {{-10, -10, true}, {110, -10, true}, {110, 110, true}, {-10, 110, true}}},
      {bcQuadraticTTF, &kSquareCw, 0, kSquareCw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "curve " << int(c.curve) << " size " << c.size);
    auto contour = MakeContour(c.curve, *c.square);
    (*contour)[1]->Flags = {ttpfSelected};
    contour->ChangeThickness(c.size, c.size);
    ExpectPoints(*contour, c.expected);
    for (const TTrueTypePoint* point : *contour) EXPECT_TRUE(point->Flags.Empty());
  }
}

TEST(ContourThickness, SizesMoveHorizontalAndVerticalEdgesSeparately) {
  auto contour = MakeContour(bcQuadraticTTF, kSquareCw);
  contour->ChangeThickness(10, 0);
  ExpectPoints(*contour, {{-10, 0, true}, {-10, 100, true}, {110, 100, true}, {110, 0, true}});
}

TEST(ContourThickness, AVerySharpOuterCornerIsBevelled) {
  // A tall thin spike: the moved edges would meet far above the apex, so
  // the apex becomes two points, each the apex moved along one edge normal.
  const TCoordinatePoint apex{50, 1000};
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 1000, true}, {100, 0, true}});
  contour->ChangeThickness(10, 10);
  ASSERT_EQ(contour->Count(), 4);
  EXPECT_EQ(Pattern(*contour), "++++");
  const TCoordinatePoint left = (*contour)[1]->Coordinate;
  const TCoordinatePoint right = (*contour)[2]->Coordinate;
  EXPECT_NEAR(Distance(left, apex), 10, 1e-6);
  EXPECT_NEAR(Distance(right, apex), 10, 1e-6);
  EXPECT_LT(left.X, apex.X);
  EXPECT_GT(right.X, apex.X);
  // The other corners are ordinary crossings of the moved edges.
  EXPECT_LT((*contour)[0]->Coordinate.Y, -9);
  EXPECT_LT((*contour)[3]->Coordinate.Y, -9);
}

TEST(ContourThickness, AnInnerNotchIsTrimmedAtTheCrossingOfItsMovedWalls) {
  // A V-shaped notch cut into the top of a block: bolder walls overlap
  // inside the notch, and the crossing replaces the notch's bottom point.
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true},
                                              {0, 200, true},
                                              {50, 200, true},
                                              {100, 20, true},
                                              {150, 200, true},
                                              {200, 200, true},
                                              {200, 0, true}});
  contour->ChangeThickness(10, 10);
  ASSERT_EQ(contour->Count(), 7) << Pattern(*contour);
  const double rise = 10 * std::hypot(50.0, 180.0) / 50;  // 10 / sin of the half angle
  EXPECT_NEAR((*contour)[3]->Coordinate.X, 100, 1e-6);
  EXPECT_NEAR((*contour)[3]->Coordinate.Y, 20 + rise, 1e-6);
  EXPECT_NEAR((*contour)[0]->Coordinate.X, -10, 1e-6);
  EXPECT_NEAR((*contour)[6]->Coordinate.Y, -10, 1e-6);
  for (const TTrueTypePoint* point : *contour) EXPECT_TRUE(point->Flags.Empty());

  // The same outline starting at the notch: the crossing still replaces the
  // corner (no loop is left at the start of the ring) and starts the ring.
  auto rotated = MakeContour(bcQuadraticTTF, {{100, 20, true},
                                              {150, 200, true},
                                              {200, 200, true},
                                              {200, 0, true},
                                              {0, 0, true},
                                              {0, 200, true},
                                              {50, 200, true}});
  rotated->ChangeThickness(10, 10);
  ASSERT_EQ(rotated->Count(), 7) << Pattern(*rotated);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_NEAR((*rotated)[i]->Coordinate.X, (*contour)[(i + 3) % 7]->Coordinate.X, 1e-6) << i;
    EXPECT_NEAR((*rotated)[i]->Coordinate.Y, (*contour)[(i + 3) % 7]->Coordinate.Y, 1e-6) << i;
  }

  // Ending at the notch: the pair is trimmed at the end of the walk.
  auto last = MakeContour(bcQuadraticTTF, {{150, 200, true},
                                           {200, 200, true},
                                           {200, 0, true},
                                           {0, 0, true},
                                           {0, 200, true},
                                           {50, 200, true},
                                           {100, 20, true}});
  last->ChangeThickness(10, 10);
  ASSERT_EQ(last->Count(), 7) << Pattern(*last);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_NEAR((*last)[i]->Coordinate.X, (*contour)[(i + 4) % 7]->Coordinate.X, 1e-6) << i;
    EXPECT_NEAR((*last)[i]->Coordinate.Y, (*contour)[(i + 4) % 7]->Coordinate.Y, 1e-6) << i;
  }
}

TEST(ContourThickness, ImpliedPointsOfAQuadraticContourStayImplied) {
  auto contour =
      MakeContour(bcQuadraticTTF, {{0, 0, false}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
  contour->ChangeThickness(10, 10);
  // The rebuild walks the segments, which begin at the first (implied)
  // on-curve point, so the ring now starts at the second control point.
  ExpectPoints(*contour, {{-10, 110, false}, {110, 110, false}, {110, -10, false}, {-10, -10, false}});

  auto mixed = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  mixed->ChangeThickness(0, 0);
  ExpectPoints(*mixed, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
}

TEST(ContourThickness, AnEmptyContourStaysEmpty) {
  TContour contour(bcCubicCFF);
  contour.ChangeThickness(10, 10);
  EXPECT_EQ(contour.Count(), 0);
}

TEST(ContourThickness, AddVirtualOnCurvesMakesEveryImpliedPointExplicit) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, false}});
  contour->AddVirtualOnCurves();
  ExpectPoints(*contour, {{0, 0, true},
                          {0, 100, false},
                          {50, 100, true},
                          {100, 100, false},
                          {100, 50, true},
                          {100, 0, false}});
  EXPECT_TRUE((*contour)[2]->Flags.Contains(ttpfVirtual));
  EXPECT_TRUE((*contour)[4]->Flags.Contains(ttpfVirtual));
  EXPECT_FALSE((*contour)[0]->Flags.Contains(ttpfVirtual));

  auto cubic = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  cubic->AddVirtualOnCurves();
  EXPECT_EQ(cubic->Count(), 4);
}

TEST(ContourCorners, ALineCornerIsDoubledAndBothPointsLieFortyUnitsBeyond) {
  auto contour = MakeContour(bcQuadraticTTF, kSquareCw);
  (*contour)[1]->Flags.Include(ttpfExtendCorners);
  contour->ExtendCorners();
  ExpectPoints(*contour, {{0, 0, true}, {0, 140, true}, {-40, 100, true}, {100, 100, true}, {100, 0, true}});
  EXPECT_EQ((*contour)[1]->Flags, (TTrueTypePointFlags{ttpfCornerStart}));
  EXPECT_EQ((*contour)[2]->Flags, (TTrueTypePointFlags{ttpfCornerEnd}));
}

TEST(ContourCorners, EveryMarkedCornerIsExtendedAlsoAcrossTheStartOfTheRing) {
  auto contour = MakeContour(bcQuadraticTTF, kSquareCw);
  for (TTrueTypePoint* point : *contour) point->Flags.Include(ttpfExtendCorners);
  contour->ExtendCorners();
  ExpectPoints(*contour, {{-40, 0, true},
                          {0, -40, true},
                          {0, 140, true},
                          {-40, 100, true},
                          {140, 100, true},
                          {100, 140, true},
                          {100, -40, true},
                          {140, 0, true}});
  for (const TTrueTypePoint* point : *contour) EXPECT_FALSE(point->Flags.Contains(ttpfExtendCorners));
}

TEST(ContourCorners, ACurvedSideIsProlongedAlongTheCurveAndAnImpliedStartBecomesExplicit) {
  auto contour = MakeContour(bcQuadraticTTF,
                             {{0, 0, true}, {0, 100, true}, {50, 150, false}, {100, 100, false}, {100, 0, true}});
  (*contour)[1]->Flags.Include(ttpfExtendCorners);
  contour->ExtendCorners();
  ASSERT_EQ(Pattern(*contour), "+++-+-+");
  EXPECT_NEAR((*contour)[1]->Coordinate.X, 0, 1e-9);
  EXPECT_NEAR((*contour)[1]->Coordinate.Y, 140, 1e-9);
  EXPECT_NEAR((*contour)[4]->Coordinate.X, 75, 1e-9);
  EXPECT_NEAR((*contour)[4]->Coordinate.Y, 125, 1e-9);
  // The curve from the implied point over the control to the corner runs on
  // beyond the corner: the corner end moved well away from (0, 100) and
  // still lies on the same parabola (the start and the control's line).
  const TCoordinatePoint end = (*contour)[2]->Coordinate;
  EXPECT_GT(Distance(end, {0, 100}), 30);
  EXPECT_LT(end.X, 0);
  EXPECT_EQ((*contour)[2]->Flags, (TTrueTypePointFlags{ttpfCornerEnd}));
}

TEST(ContourCorners, AMarkOnAControlPointIsOnlyRemoved) {
  auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, false}, {100, 100, true}});
  (*contour)[1]->Flags.Include(ttpfExtendCorners);
  contour->ExtendCorners();
  ExpectPoints(*contour, {{0, 0, true}, {0, 100, false}, {100, 100, true}});
  EXPECT_TRUE((*contour)[1]->Flags.Empty());
}

TEST(ContourCorners, ACubicSideIsProlongedThroughItsControlPoints) {
  auto contour = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 50, false}, {0, 100, false}, {50, 150, true},
                                          {100, 100, true}, {100, 0, true}});
  (*contour)[3]->Flags.Include(ttpfExtendCorners);
  contour->ExtendCorners();
  ASSERT_EQ(Pattern(*contour), "+--++++");
  // The incoming cubic keeps its start and now ends beyond the old corner.
  EXPECT_NEAR((*contour)[0]->Coordinate.X, 0, 1e-9);
  EXPECT_GT(Distance((*contour)[3]->Coordinate, {50, 150}), 30);
  // The outgoing line is prolonged 40 units back through the corner.
  EXPECT_NEAR((*contour)[4]->Coordinate.X, 50 - 40 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR((*contour)[4]->Coordinate.Y, 150 + 40 / std::sqrt(2.0), 1e-9);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

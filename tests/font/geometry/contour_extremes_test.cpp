#include <ft2build.h>
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

std::vector<P> PointsOf(const TContour& aContour) {
  std::vector<P> points;
  for (const TTrueTypePoint* p : aContour) points.push_back({p->Coordinate.X, p->Coordinate.Y, p->OnCurve});
  return points;
}

void ExpectPoints(const TContour& aContour, const std::vector<P>& aExpected) {
  const std::vector<P> actual = PointsOf(aContour);
  ASSERT_EQ(actual.size(), aExpected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, aExpected[i].x, 1e-9) << "point " << i;
    EXPECT_NEAR(actual[i].y, aExpected[i].y, 1e-9) << "point " << i;
    EXPECT_EQ(actual[i].on, aExpected[i].on) << "point " << i;
  }
}

// A quadratic bulge from (0, 0) over (50, 100) to (100, 0), closed by the
// base line; its peak is (50, 50).
std::unique_ptr<TContour> Bulge() {
  return MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
}

TEST(ContourExtremes, StraightContoursHaveNoExtremes) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 10, true}, {10, 0, true}});
  TCoordinateList found;
  EXPECT_FALSE(square->InsertOnCurveExtremePoints(true, &found, true, false, {}));
  EXPECT_EQ(square->Count(), 4);
  EXPECT_TRUE(found.Empty());
}

TEST(ContourExtremes, OnlyExtremesOutsideTheGlyphBoxBecomeNodesUnlessLocal) {
  // The glyph box stops below the peak: the peak becomes a node.
  auto low = Bulge();
  TCoordinateList found;
  EXPECT_TRUE(low->InsertOnCurveExtremePoints(true, &found, false, false, DoubleRect(0, 0, 100, 40)));
  ExpectPoints(*low, {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}});
  ASSERT_EQ(found.Count(), 1);
  EXPECT_EQ(found[0], (TCoordinatePoint{50, 50}));

  // A box that holds the peak: nothing to do.
  auto high = Bulge();
  EXPECT_FALSE(high->InsertOnCurveExtremePoints(true, nullptr, false, false, DoubleRect(0, 0, 100, 60)));
  EXPECT_EQ(high->Count(), 3);
  // Local: every extreme, whatever the box.
  EXPECT_TRUE(high->InsertOnCurveExtremePoints(true, nullptr, true, false, DoubleRect(0, 0, 100, 60)));
  EXPECT_EQ(high->Count(), 5);

  // Without PerformMethod only the list is filled.
  auto probe = Bulge();
  TCoordinateList onlyFound;
  EXPECT_TRUE(probe->InsertOnCurveExtremePoints(false, &onlyFound, true, false, {}));
  EXPECT_EQ(probe->Count(), 3);
  EXPECT_EQ(onlyFound.Count(), 1);
}

TEST(ContourExtremes, CubicArchIsCutAtItsTop) {
  auto arch = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}});
  EXPECT_TRUE(arch->InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
  ExpectPoints(*arch, {{0, 0, true},
                       {0, 50, false},
                       {25, 75, false},
                       {50, 75, true},
                       {75, 75, false},
                       {100, 50, false},
                       {100, 0, true}});
}

TEST(ContourExtremes, ImpliedPointsAtExtremesBecomeNodes) {
  // Four controls imply the midpoints of the square's sides, each the
  // outline's extreme in one direction.
  auto round = MakeContour(bcQuadraticTTF, {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}});
  TCoordinateList found;
  EXPECT_TRUE(round->InsertOnCurveExtremePoints(true, &found, true, false, {}));
  EXPECT_EQ(found.Count(), 4);
  ExpectPoints(*round, {{50, 0, true},
                        {100, 0, false},
                        {100, 50, true},
                        {100, 100, false},
                        {50, 100, true},
                        {0, 100, false},
                        {0, 50, true},
                        {0, 0, false}});
}

TEST(ContourExtremes, PointsOutsideEverySegmentAreKept) {
  // The walk leaves out an open contour's closing segment: its last point
  // starts no segment that is visited, yet stays.
  auto open = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}, {150, 0, true}}, false);
  EXPECT_TRUE(open->InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
  ExpectPoints(*open, {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}, {150, 0, true}});
  EXPECT_FALSE(open->Closed());

  // An open quadratic stroke that ends at a control point keeps it.
  auto tail = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}, {120, 30, false}}, false);
  EXPECT_TRUE(tail->InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
  ExpectPoints(*tail,
               {{0, 0, true}, {25, 50, false}, {50, 50, true}, {75, 50, false}, {100, 0, true}, {120, 30, false}});

  // A lone cubic control point begins no segment; it is carried over.
  auto lone = MakeContour(
      bcCubicCFF, {{0, 0, true}, {0, 100, false}, {100, 100, false}, {100, 0, true}, {60, -20, false}, {50, 0, true}});
  EXPECT_TRUE(lone->InsertOnCurveExtremePoints(true, nullptr, true, false, {}));
  ASSERT_EQ(lone->Count(), 9);
  EXPECT_EQ(lone->RealPoint(-2)->Coordinate, (TCoordinatePoint{60, -20}));
  EXPECT_FALSE(lone->RealPoint(-2)->OnCurve);
  EXPECT_EQ(lone->RealPoint(-1)->Coordinate, (TCoordinatePoint{50, 0}));
}

TEST(ContourExtremes, FirstInflection) {
  EXPECT_FALSE(Bulge()->FindFirstInflection().Found);
  // A line, then an S-shaped cubic starting at index 1.
  auto s = MakeContour(bcCubicCFF, {{-50, 0, true}, {0, 0, true}, {50, 100, false}, {50, -100, false}, {100, 0, true}});
  const TInflectionItem item = s->FindFirstInflection();
  EXPECT_TRUE(item.Found);
  EXPECT_EQ(item.Index, 1);
  EXPECT_NEAR(item.T, 0.5, 1e-9);
}

TEST(ContourExtremes, BoundingBoxes) {
  // An arc whose control lies outside the curve: the ink box is tighter.
  auto bulge = Bulge();
  EXPECT_EQ(bulge->CalculateFullBoundingBox(), DoubleRect(0, 0, 100, 100));
  EXPECT_EQ(bulge->CalculateVisualBoundingBox(), DoubleRect(0, 0, 100, 50));
  EXPECT_EQ(bulge->CalculateBoundingBoxOn(), DoubleRect(0, 0, 100, 0));

  // Controls only: the on-curve box is that of their midpoints.
  auto controls = MakeContour(bcQuadraticTTF, {{0, 0, false}, {100, 0, false}, {100, 60, false}, {0, 60, false}});
  EXPECT_EQ(controls->CalculateBoundingBoxOn(), DoubleRect(0, 0, 100, 60));
  auto cubicControls = MakeContour(bcCubicCFF, {{0, 0, false}, {100, 0, false}, {100, 60, false}, {0, 60, false}});
  EXPECT_EQ(cubicControls->CalculateBoundingBoxOn(), TDoubleRect{});

  const TContour empty(bcQuadraticTTF);
  EXPECT_EQ(empty.CalculateFullBoundingBox(), TDoubleRect{});
  EXPECT_EQ(empty.CalculateVisualBoundingBox(), TDoubleRect{});

  // Slanted by 45 degrees about the origin: x' = x + y.
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  TSkewRecord skew;
  skew.AngleX = std::atan(1.0);
  EXPECT_EQ(square->VisualBoundingBoxSkewed(skew), DoubleRect(0, 0, 200, 100));
  EXPECT_EQ(square->VisualBoundingBoxSkewed(TSkewRecord{}), square->CalculateVisualBoundingBox());
}

TEST(ContourExtremes, Tininess) {
  struct Case {
    std::vector<P> points;
    bool tiny;
  };
  const std::vector<Case> cases{
      {{{1, 1, true}, {1.05, 1, true}, {1.05, 1.05, true}}, true},
      {{{0, 0, true}, {10, 0, true}, {10, 0.05, true}}, false},  // long and thin
      {{{0, 0, true}, {0.05, 0, true}, {0.05, 0.1, true}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeContour(bcQuadraticTTF, c.points)->IsTiny(), c.tiny);
}

TEST(ContourExtremes, QuickDirectionNeverUnknown) {
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  EXPECT_EQ(square->TryGetContourDirection(), cdClockwise);
  square->Reverse();
  EXPECT_EQ(square->TryGetContourDirection(), cdCounterClockwise);
  auto line = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 0, true}});
  EXPECT_EQ(line->TryGetContourDirection(), cdClockwise);  // no turn at all
}

// ---- agreement with FreeType

// The box FreeType computes for one closed contour given in 26.6 units.
FT_BBox FreeTypeBox(std::vector<FT_Vector> aPoints, const std::vector<char>& aTags) {
  std::vector<char> tags = aTags;
  short last = static_cast<short>(aPoints.size() - 1);
  FT_Outline outline{};
  outline.n_contours = 1;
  outline.n_points = static_cast<short>(aPoints.size());
  outline.points = aPoints.data();
  outline.tags = reinterpret_cast<decltype(outline.tags)>(tags.data());
  outline.contours = &last;
  FT_BBox box{};
  EXPECT_EQ(FT_Outline_Get_BBox(&outline, &box), 0);
  return box;
}

// A random closed contour in 26.6 units within +-1000 font units: quadratic
// contours mix nodes and runs of controls freely (implied points
// included); cubic contours are nodes with pairs of controls or lines.
void RandomContour(std::mt19937& aRandom, bool aCubic, std::vector<FT_Vector>& aPoints, std::vector<char>& aTags) {
  std::uniform_int_distribution<FT_Pos> coordinate(-64000, 64000);
  std::uniform_int_distribution<int> pieces(1, 6);
  std::uniform_int_distribution<int> kind(0, 2);
  auto point = [&]() { return FT_Vector{coordinate(aRandom), coordinate(aRandom)}; };
  aPoints.clear();
  aTags.clear();
  const int n = pieces(aRandom);
  for (int i = 0; i < n; ++i) {
    aPoints.push_back(point());
    aTags.push_back(FT_CURVE_TAG_ON);
    const int controls = kind(aRandom);  // 0: a line; otherwise controls follow
    if (aCubic) {
      if (controls == 0) continue;
      for (int k = 0; k < 2; ++k) {
        aPoints.push_back(point());
        aTags.push_back(FT_CURVE_TAG_CUBIC);
      }
    } else {
      for (int k = 0; k < controls; ++k) {
        aPoints.push_back(point());
        aTags.push_back(FT_CURVE_TAG_CONIC);
      }
    }
  }
}

TEST(ContourExtremes, VisualBoxAgreesWithFreeType) {
  std::mt19937 random(20240612);
  // Quadratic extremes come out of FreeType rounded to whole 26.6 units, so
  // the scaled sides agree within one unit. Cubic extremes come from an
  // integer bisection that stops on the inner side of the true peak: its
  // sides may lie up to about two units inside ours, never outside.
  for (int i = 0; i < 400; ++i) {
    const bool cubic = i % 2 == 1;
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    RandomContour(random, cubic, points, tags);
    auto contour = std::make_unique<TContour>(cubic ? bcCubicCFF : bcQuadraticTTF);
    for (size_t k = 0; k < points.size(); ++k)
      contour->AddNewPointDouble(points[k].x / 64.0, points[k].y / 64.0, tags[k] == FT_CURVE_TAG_ON);
    const TDoubleRect ours = contour->CalculateVisualBoundingBox();
    const FT_BBox ft = FreeTypeBox(points, tags);
    const std::string name = (cubic ? "cubic " : "quadratic ") + std::to_string(i);
    auto compare = [&](double aOurs, FT_Pos aFreeType, bool aMax) {
      const double scaled = aOurs * 64;
      if (!cubic) {
        EXPECT_NEAR(scaled, double(aFreeType), 1) << name;
      } else if (aMax) {
        EXPECT_LE(double(aFreeType), scaled + 1e-6) << name;
        EXPECT_GE(double(aFreeType), scaled - 3) << name;
      } else {
        EXPECT_GE(double(aFreeType), scaled - 1e-6) << name;
        EXPECT_LE(double(aFreeType), scaled + 3) << name;
      }
    };
    compare(ours.Left, ft.xMin, false);
    compare(ours.Right, ft.xMax, true);
    compare(ours.Top, ft.yMin, false);
    compare(ours.Bottom, ft.yMax, true);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

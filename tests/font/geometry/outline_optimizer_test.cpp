/*
 * Tests the flattening of curves into integer polygons, the merging of neighbouring curve pieces
 * within a tolerance, and the grid that tells whether a contour lies farther than a distance from
 * the others. Shapes are mostly built from exact circle arcs, so the expected nodes and extremes
 * are known in advance. Two independent references back this up: FreeType rasterises outlines
 * before and after optimisation to compare inked areas, and the grid is checked against the
 * pairwise distance while contours are being deleted. A traced letter read from a fixture file
 * supplies irregular input.
 */
#include "font/geometry/outline_optimizer.h"

#include <ft2build.h>
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/outline_contours.h"
#include "font/primitives/geometry.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;

std::string Stored(const TPolyPolyGon& aPolygons) {
  std::string s;
  // The array is a buffer that can be far longer than its contents, so the loop is bounded by the
  // number of stored points and not by the array's size.
  for (int32_t i = 0; i < aPolygons.NumberOfPoints(); ++i) {
    const TPoint& p = aPolygons.PolysArray()[static_cast<size_t>(i)];
    if (!s.empty()) s += ' ';
    s += std::to_string(p.X) + "," + std::to_string(p.Y);
  }
  return s;
}

// Font units to destination units one to one, y flipped.
void PlainTransformation(TPolyPolyGon& aPolygons) {
  aPolygons.Scale = 1;
  aPolygons.xscale = 1;
  aPolygons.yscale = 1;
}

TCoordinatePoint OnCircle(double aRadius, double aDegrees) {
  const double a = aDegrees * M_PI / 180;
  return {aRadius * std::cos(a), aRadius * std::sin(a)};
}

// The control point of the quadratic arc of a circle between two angles.
TCoordinatePoint ArcControl(double aRadius, double aFrom, double aTo) {
  // The control point is where the tangents at both ends meet: on the bisecting angle, at radius /
  // cos(half the arc). For radius 200 and an arc from 0 to 45 degrees that is about 216.5 at 22.5
  // degrees.
  return OnCircle(aRadius / std::cos((aTo - aFrom) / 2 * M_PI / 180), (aFrom + aTo) / 2);
}

// A circle of aArcs quadratic (or cubic) arcs, starting at angle 0.
std::unique_ptr<TContour> Circle(TBezierCurve aCurve, double aRadius, int32_t aArcs) {
  auto contour = std::make_unique<TContour>(aCurve);
  // Each arc adds its start and controls but not its end, which is the start of the next arc; the
  // last one closes onto the first point. Eight quadratic arcs make 16 points, sixteen cubic ones
  // 48.
  for (int32_t i = 0; i < aArcs; ++i) {
    const double from = 360.0 * i / aArcs;
    const double to = 360.0 * (i + 1) / aArcs;
    contour->AddNewCoordinatePoint(OnCircle(aRadius, from), true);
    if (aCurve == bcQuadraticTTF) {
      contour->AddNewCoordinatePoint(ArcControl(aRadius, from, to), false);
      continue;
    }
    const double a0 = from * M_PI / 180;
    const double a1 = to * M_PI / 180;
    // This is the usual handle length for a cubic circle arc, 4/3 * tan(angle / 4) * radius.
    // Sixteen arcs at radius 200 span 22.5 degrees each and get handles of about 26.3.
    const double k = 4.0 / 3 * std::tan((a1 - a0) / 4) * aRadius;
    const TCoordinatePoint p0 = OnCircle(aRadius, from);
    const TCoordinatePoint p1 = OnCircle(aRadius, to);
    // The handles follow the tangents: forward from the start point, and backward from the end
    // point in the next line, hence the opposite signs.
    contour->AddNewCoordinatePoint({p0.X - k * std::sin(a0), p0.Y + k * std::cos(a0)}, false);
    contour->AddNewCoordinatePoint({p1.X + k * std::sin(a1), p1.Y - k * std::cos(a1)}, false);
  }
  return contour;
}

// ---- the fixture and FreeType

void LoadTracedLetter(TOutlineContours& aContours) {
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/traced_letter_8.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  TContour* contour = nullptr;
  while (std::getline(in, line)) {
    // The fixture is line based: blank lines and lines starting with # are skipped, a contour line
    // opens a contour, and other lines hold x, y and an on-curve flag.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line.rfind("contour", 0) == 0) {
      std::string word;
      int count = 0;
      int closed = 0;
      // The count is read only to reach the closed flag behind it. Points go to the current
      // contour until the next contour line.
      fields >> word >> count >> closed;
      contour = aContours.AddNew(bcQuadraticTTF);
      contour->SetClosed(closed != 0);
      continue;
    }
    double x = 0;
    double y = 0;
    int on = 0;
    fields >> x >> y >> on;
    // A point line before the first contour line has nowhere to go. The check stops the helper
    // before the null pointer is used.
    ASSERT_NE(contour, nullptr);
    contour->AddNewPointDouble(x, y, on != 0);
  }
  ASSERT_GT(aContours.Count(), 0);
}

// The inked area of the contours rasterised by FreeType (non-zero winding,
// one pixel per font unit, anti-aliased coverage summed).
double FreeTypeArea(const TOutlineContours& aContours) {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> ends;
  for (const TContour* source : aContours) {
    // FreeType wants a contour to start on the curve.
    TContour contour(source->BezierCurve());
    // The start point is moved on a copy, so that measuring the area does not change the contours
    // under test.
    contour.Assign(*source);
    int32_t first = 0;
    while (first < contour.Count() && !contour[first]->OnCurve) ++first;
    contour.SetFirstPoint(first);
    const char control = contour.BezierCurve() == bcCubicCFF ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_CONIC;
    for (const TTrueTypePoint* p : contour) {
      // FreeType takes coordinates in 26.6 fixed point, so one font unit, here one pixel, is 64: a
      // value of 10.5 becomes 672.
      points.push_back({static_cast<FT_Pos>(std::lround(p->Coordinate.X * 64)),
                        static_cast<FT_Pos>(std::lround(p->Coordinate.Y * 64))});
      tags.push_back(p->OnCurve ? FT_CURVE_TAG_ON : control);
    }
    // FreeType expects the index of a contour's last point, not a count. Two contours of four
    // points give 3 and 7.
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Outline outline{};
  outline.n_contours = static_cast<short>(ends.size());
  outline.n_points = static_cast<short>(points.size());
  // The outline only borrows these arrays, so the vectors must stay alive and unresized until the
  // bitmap has been drawn.
  outline.points = points.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  constexpr int kSize = 1000;
  // The bitmap starts out all zero, and only the part of the outline within 0 to 1000 units on
  // both axes is drawn into it.
  std::vector<unsigned char> pixels(kSize * kSize);
  FT_Bitmap bitmap{};
  bitmap.rows = kSize;
  bitmap.width = kSize;
  bitmap.pitch = kSize;
  bitmap.buffer = pixels.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  EXPECT_EQ(FT_Outline_Get_Bitmap(library, &outline, &bitmap), 0);
  FT_Done_FreeType(library);
  double area = 0;
  // Full coverage is 255 and counts as one square unit; a pixel half covered by an edge adds about
  // 0.5.
  for (unsigned char v : pixels) area += v / 255.0;
  return area;
}

int32_t PointCount(const TOutlineContours& aContours) {
  int32_t n = 0;
  for (const TContour* contour : aContours) n += contour->Count();
  return n;
}

// ---- TPolyPolyGon

TEST(PolyPolyGon, StoresTransformedRoundedPointsPerPolygon) {
  TPolyPolyGon polygons;
  PlainTransformation(polygons);
  // Points are rounded before the transformation (halves to even).
  auto lines = MakeContour(bcQuadraticTTF, {{10, 20, true}, {30, 20.5, true}, {30.5, 41.5, true}});
  polygons.AddOutlines(*lines, 1);
  // 20.5 rounds to 20 and 41.5 to 42 before y is negated, which gives -20 and -42.
  EXPECT_EQ(Stored(polygons), "10,-20 30,-20 30,-42");
  EXPECT_EQ(polygons.NumberOfPolygons(), 1);
  EXPECT_EQ(polygons.PolyCountsArray(), std::vector<int32_t>{3});
  // Three points already claim a whole block of 5000 entries; the buffer grows by blocks, not by
  // points.
  EXPECT_EQ(polygons.BufferSize(), 5000);

  // Nothing for one point, nor for a walk that stores a single point.
  auto single = MakeContour(bcQuadraticTTF, {{5, 5, true}});
  auto loop = MakeContour(bcQuadraticTTF, {{5, 5, true}, {5, 5, false}});
  polygons.AddOutlines(*single, 1);
  polygons.AddOutlines(*loop, 1);
  // The second contour does walk into one stored point, but a polygon needs two, so neither the
  // point nor a polygon count may remain.
  EXPECT_EQ(polygons.NumberOfPoints(), 3);
  EXPECT_EQ(polygons.NumberOfPolygons(), 1);

  // The quarter turn, the offsets, the origin and the scale, in this order.
  TPolyPolyGon turned;
  turned.scale01 = 1;
  turned.scale10 = 1;
  turned.xscale = 1;
  turned.yscale = 1;
  turned.OffsetX = 5;
  turned.OffsetY = -5;
  turned.Origin = {100, 100};
  turned.Scale = 2;
  auto pair = MakeContour(bcQuadraticTTF, {{10, 20, true}, {10, 20, true}});
  turned.AddOutlines(*pair, 1);
  // The turn makes (20, 10) of (10, 20) and the offsets make it (25, 5). Doubled, with y negated
  // and the origin added, x is 100 + 50 and y is 100 - 10. The repeated point is kept, since equal
  // neighbours still make a polygon of two.
  EXPECT_EQ(Stored(turned), "150,90 150,90");
}

TEST(PolyPolyGon, CurvesAreSubdividedUnlessStraight) {
  TPolyPolyGon polygons;
  PlainTransformation(polygons);
  auto straight = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 0, false}, {100, 0, true}});
  polygons.AddOutlines(*straight, 1);
  // The control lies on the chord, so the two ends describe the curve fully. The way back to the
  // start is not stored either.
  EXPECT_EQ(Stored(polygons), "0,0 100,0");

  polygons.Clear();
  EXPECT_EQ(polygons.BufferSize(), 0);
  auto arch = MakeContour(bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  polygons.AddOutlines(*arch, 1);
  ASSERT_GT(polygons.NumberOfPoints(), 10);
  // Starts below the first x of 0. With x = 100t and y = 200t(1 - t) the arch is y = 2x - x^2 /
  // 50, which peaks at 50 for x = 50; stored y values are negated.
  int32_t previousX = -1;
  for (int32_t i = 0; i < polygons.NumberOfPoints() - 1; ++i) {
    const TPoint& p = polygons.PolysArray()[static_cast<size_t>(i)];
    EXPECT_GE(p.X, previousX);  // in order along the curve
    previousX = p.X;
    // On the parabola y = 2x - x^2 / 50, within the rounding.
    EXPECT_NEAR(-p.Y, 2.0 * p.X - p.X * p.X / 50.0, 2) << p.X;
  }
  // A coarser subdivision factor gives fewer points.
  TPolyPolyGon coarse;
  PlainTransformation(coarse);
  coarse.MinScale = 0.1;
  // The factor and MinScale are both lowered to 0.1, and the same arch must then come out with
  // fewer points.
  coarse.AddOutlines(*arch, 0.1);
  EXPECT_LT(coarse.NumberOfPoints(), polygons.NumberOfPoints());
}

TEST(PolyPolyGon, TheBufferGrowsInStepsAndStaysConsistentAfterClosing) {
  TPolyPolyGon polygons;
  PlainTransformation(polygons);
  // A large circle with a fine factor stores many points per round, so the loop soon passes the
  // first block of 5000.
  auto circle = Circle(bcQuadraticTTF, 4000, 8);
  while (polygons.NumberOfPoints() <= 5000) polygons.AddOutlines(*circle, 10);
  EXPECT_EQ(polygons.BufferSize(), 10000);

  const int32_t stored = polygons.NumberOfPoints();
  const int32_t lastPolygon = polygons.PolyCountsArray().back();
  polygons.CloseOutline();
  EXPECT_EQ(polygons.NumberOfPoints(), stored + 1);
  EXPECT_EQ(polygons.PolyCountsArray().back(), lastPolygon + 1);
  // The closing point repeats the first point of the whole array. All the polygons here are the
  // same circle, so it is also the first point of the last polygon.
  EXPECT_EQ(polygons.PolysArray()[static_cast<size_t>(stored)], polygons.PolysArray()[0]);
  // Closing trims the buffer to exactly the stored points, which leaves no room for another one.
  EXPECT_EQ(polygons.BufferSize(), stored + 1);
  // Storing after the close grows the trimmed array again.
  const int32_t polygonCount = polygons.NumberOfPolygons();
  polygons.AddOutlines(*circle, 10);
  EXPECT_EQ(polygons.NumberOfPolygons(), polygonCount + 1);
  // The recorded size and the real length of the array must agree after growing from a trimmed
  // length, or later writes could land outside it.
  EXPECT_EQ(static_cast<int32_t>(polygons.PolysArray().size()), polygons.BufferSize());
  EXPECT_GE(polygons.BufferSize(), polygons.NumberOfPoints());

  TPolyPolyGon empty;
  // With nothing stored there is no first point to repeat, so closing adds nothing.
  empty.CloseOutline();
  EXPECT_EQ(empty.NumberOfPoints(), 0);
}

TEST(PolyPolyGon, NonFiniteCoordinatesEndTheSubdivision) {
  for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    TPolyPolyGon polygons;
    PlainTransformation(polygons);
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {bad, 100, false}, {100, 0, true}});
    polygons.AddOutlines(*contour, 1);
    // Comparisons with NaN are false, so a flatness test by itself might never be met. The bound
    // shows that halving stops early, whatever points result.
    EXPECT_LT(polygons.NumberOfPoints(), 100);
  }
}

TEST(PolyPolyGon, BoundingRectOfTheFlattenedContour) {
  TPolyPolyGon polygons;
  PlainTransformation(polygons);
  auto ellipse = std::make_unique<TContour>(bcQuadraticTTF);
  ellipse->AsEllipse(10, 20, 100, 50);
  // The centre is (10, 20) and the radii are 100 and 50, so x runs from 10 - 100 to 10 + 100 and y
  // from 20 - 50 to 20 + 50.
  const TDoubleRect box = polygons.CalculateBoundingRect(*ellipse);
  EXPECT_NEAR(box.Left, -90, 0.01);
  EXPECT_NEAR(box.Right, 110, 0.01);
  EXPECT_NEAR(box.Top, -30, 0.01);
  EXPECT_NEAR(box.Bottom, 70, 0.01);
  // Measuring leaves this switch on in the object after the call.
  EXPECT_TRUE(polygons.CalculateExactBounding);
  EXPECT_EQ(polygons.NumberOfPoints(), 0);  // bounds only, nothing stored

  auto single = MakeContour(bcQuadraticTTF, {{3, 4, true}});
  // A lone point has a box of no size at its own place, although adding it as an outline stores
  // nothing.
  EXPECT_EQ(polygons.CalculateBoundingRect(*single), DoubleRect(3, 4, 3, 4));
}

TEST(PolyPolyGon, DistanceBetweenContoursTakesTheNearestVertices) {
  auto left = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  auto right = MakeContour(bcQuadraticTTF, {{110, 0, true}, {110, 100, true}, {210, 100, true}, {210, 0, true}});
  // The facing corners are level with each other, so the nearest vertices are exactly 10 apart. In
  // the next pair (100, 100) and (100, 103) are the nearest.
  EXPECT_EQ(left->DistanceBetweenContours(*right), 10);
  auto above = MakeContour(bcQuadraticTTF, {{100, 103, true}, {96, 200, true}, {200, 200, true}});
  EXPECT_EQ(left->DistanceBetweenContours(*above), 3);
  // A contour that flattens into no polygon.
  auto point = MakeContour(bcQuadraticTTF, {{500, 500, true}});
  // Asked from either side, a contour without a polygon gives -1, so callers must test for it
  // before comparing distances.
  EXPECT_EQ(left->DistanceBetweenContours(*point), -1);
  EXPECT_EQ(point->DistanceBetweenContours(*left), -1);
}

// ---- runs

TEST(OutlineSegment, OptimizeSegmentMergesWithinTheClampedTolerance) {
  // Two quadratic arcs of a circle (15 degrees each) that one quadratic
  // replaces within 0.12.
  const double r = 200;
  // Builds a run of five points, node, control, node, control, node, for two equal arcs that
  // follow each other on the circle.
  auto arcs = [&](double aFrom, double aStep) {
    TOutlineSegment run(bcQuadraticTTF);
    for (int32_t k = 0; k < 2; ++k) {
      const double from = aFrom + k * aStep;
      run.AddPoint(TTrueTypePoint(OnCircle(r, from), true));
      run.AddPoint(TTrueTypePoint(ArcControl(r, from, from + aStep), false));
    }
    run.AddPoint(TTrueTypePoint(OnCircle(r, aFrom + 2 * aStep), true));
    return run;
  };
  // The run covers 10 to 40 degrees and so holds no extreme of the circle, which would forbid the
  // merge.
  TOutlineSegment run = arcs(10, 15);
  const TCurveFitResult fit = MergeQuadratics(run.Points[0].Coordinate, run.Points[1].Coordinate,
                                              run.Points[2].Coordinate, run.Points[3].Coordinate,
                                              run.Points[4].Coordinate, true);
  ASSERT_TRUE(fit.Found);
  // The error has to lie between the tolerance asked for and the one really used. Below 0.1 the
  // merge would happen without the clamp, and above 0.25 it would not happen at all.
  ASSERT_GT(fit.Error, 0.1);
  ASSERT_LT(fit.Error, 0.25);
  run.OptimizeSegment(0.1);  // acts as 0.25
  // The two end nodes stay and one control replaces the three points between them. It must be the
  // very control that the direct merge found.
  ASSERT_EQ(run.Count(), 3);
  EXPECT_NEAR(run.Points[1].Coordinate.X, fit.Control1.X, 1e-9);
  EXPECT_NEAR(run.Points[1].Coordinate.Y, fit.Control1.Y, 1e-9);

  // The middle node is the arc's highest point: never merged.
  TOutlineSegment top = arcs(75, 15);
  top.OptimizeSegment(500);
  EXPECT_EQ(top.Count(), 5);

  // A run of four points is left alone.
  TOutlineSegment four(bcQuadraticTTF);
  for (const TTrueTypePoint& p : {TTrueTypePoint({0, 0}, true), TTrueTypePoint({50, 0.2}, false),
                                  TTrueTypePoint({100, 0}, true), TTrueTypePoint({150, 0.1}, false)})
    four.AddPoint(p);
  four.OptimizeSegment(10);
  // The bulge of 0.2 is well within the tolerance of 10, so the short run has been skipped by the
  // straightening as well as by the merging.
  EXPECT_EQ(four.Count(), 4);
  EXPECT_EQ(four.Points[1].Coordinate, (TCoordinatePoint{50, 0.2}));
}

TEST(OutlineSegment, CleanupStraightensNearlyFlatPieces) {
  // The node (100, 10) sticks out to the right: nothing merges, only the
  // cleanup acts.
  for (const double bulge : {0.5, 1.0}) {
    SCOPED_TRACE(bulge);
    TOutlineSegment run(bcQuadraticTTF);
    for (const TTrueTypePoint& p : {TTrueTypePoint({0, 10}, true), TTrueTypePoint({50, 10 + bulge}, false),
                                    TTrueTypePoint({100, 10}, true), TTrueTypePoint({150, 60}, false),
                                    TTrueTypePoint({90, 110}, true)})
      run.AddPoint(p);
    run.OptimizeSegment(1);
    // A control 0.5 above its chord is dropped and one 1.0 above it stays. The 0.75 merely
    // separates the two rounds of this test and is not the limit in the code.
    EXPECT_EQ(run.Count(), bulge < 0.75 ? 4 : 5);
  }
}

TEST(OutlineSegment, RunsShareTheirEnds) {
  TOutlineSegment run(bcCubicCFF);
  EXPECT_TRUE(run.IsEmpty());
  run.AddFirst();  // nothing to repeat
  EXPECT_TRUE(run.IsEmpty());
  run.AddPoint(TTrueTypePoint({1, 1}, true, {ttpfSelected}));
  run.AddPoint(TTrueTypePoint({2, 2}, false));
  // Repeats the first point at the end, so the run now has three points and its ends coincide.
  run.AddFirst();
  TOutlineSegment other(bcCubicCFF);
  other.Assign(run);
  // Appending a run to itself reads from the list that is growing. The result must be the three
  // points twice over, without endless growth or lost entries.
  other.AddSegment(other);
  EXPECT_EQ(other.Count(), 6);
  TContour contour(bcCubicCFF);
  // Leaving out the last of the three points keeps shared nodes from being doubled when runs are
  // written one after another.
  run.AddToContour(contour);  // the last point starts the next run
  ASSERT_EQ(contour.Count(), 2);
  // The point flags have to survive the way through a run and back into a contour.
  EXPECT_EQ(contour[0]->Flags, TTrueTypePointFlags{ttpfSelected});
}

// ---- whole contours

TEST(OutlineOptimizer, CirclesKeepTheirExtremesAndLoseTheRest) {
  // Eight quadratic arcs become the usual four quadrants of two controls
  // each (implied nodes at 45 degrees).
  auto quadratic = Circle(bcQuadraticTTF, 200, 8);
  quadratic->OptimizeContour(2, true);
  EXPECT_EQ(testing_support::Pattern(*quadratic), "+--+--+--+--");
  EXPECT_EQ(quadratic->Get(0)->Coordinate, OnCircle(200, 0));
  for (const TTrueTypePoint* p : *quadratic) {
    if (p->OnCurve) {
      // On a circle of radius 200 the sum |x| + |y| is 200 only on the axes; at 45 degrees it
      // would be about 283. So just the four extremes are left as real nodes.
      EXPECT_NEAR(std::fabs(p->Coordinate.X) + std::fabs(p->Coordinate.Y), 200, 1e-6);
    }
  }

  // Sixteen cubic arcs become four, starting where the first run starts.
  auto cubic = Circle(bcCubicCFF, 200, 16);
  cubic->OptimizeContour(0.5, false);
  EXPECT_EQ(testing_support::Pattern(*cubic), "+--+--+--+--");
  EXPECT_EQ(cubic->Get(0)->Coordinate, OnCircle(200, 0));
  // Points marked virtual serve only during the work and must not be left in the finished contour.
  for (const TTrueTypePoint* p : *cubic) EXPECT_FALSE(p->IsVirtual());

  // Polygons keep their corners; the control points added for the work go
  // again.
  auto square = MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  square->OptimizeContour(2, true);
  // Sides of the square are straight, so a count above four would mean that helper control points
  // had stayed behind.
  EXPECT_EQ(square->Count(), 4);
  auto cubicSquare = MakeContour(bcCubicCFF, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  cubicSquare->OptimizeContour(2, false);
  EXPECT_EQ(cubicSquare->Count(), 4);
  // Two points: not cut into runs, only cleaned.
  auto line = MakeContour(bcQuadraticTTF, {{0, 0, true}, {100, 50, true}});
  line->OptimizeContour(2, true);
  EXPECT_EQ(line->Count(), 2);
}

TEST(OutlineOptimizer, OpenContoursKeepTheirEnds) {
  // An open arc of six quadratic pieces; its closing segment is no part of
  // the outline and must not be merged into it.
  for (const TBezierCurve kind : {bcQuadraticTTF, bcCubicCFF}) {
    SCOPED_TRACE(kind);
    TContour arc(bcQuadraticTTF);
    // Seven nodes at 10, 22 and so on to 82 degrees with a control between neighbours make 13
    // points. The arc stays between the extremes at 0 and 90, so nothing inside it has to be kept.
    for (int32_t i = 0; i <= 6; ++i) {
      const double from = 10 + 12.0 * i;
      arc.AddNewCoordinatePoint(OnCircle(200, from), true);
      if (i < 6) arc.AddNewCoordinatePoint(ArcControl(200, from, from + 12), false);
    }
    arc.SetClosed(false);
    arc.SetBezierCurve(kind, 0.5);
    const TCoordinatePoint first = arc[0]->Coordinate;
    const TCoordinatePoint last = arc[arc.Count() - 1]->Coordinate;
    // Counted after the conversion, because changing the curve kind can change the number of
    // points by itself.
    const int32_t before = arc.Count();
    arc.OptimizeContour(2, false);
    EXPECT_FALSE(arc.Closed());
    EXPECT_LT(arc.Count(), before);
    // The ends are compared exactly: they must be carried over, not recomputed by a fit.
    EXPECT_EQ(arc[0]->Coordinate, first);
    EXPECT_EQ(arc[arc.Count() - 1]->Coordinate, last);
    EXPECT_TRUE(arc[arc.Count() - 1]->OnCurve);
  }
}

TEST(OutlineOptimizer, AnOptimizerServesEachContourWithItsOwnRuns) {
  auto first = Circle(bcCubicCFF, 200, 16);
  auto second = Circle(bcCubicCFF, 100, 8);
  auto alone = Circle(bcCubicCFF, 100, 8);
  TOutlineOptimizer optimizer;
  optimizer.Tolerance = 0.5;
  optimizer.OptimizeOutline(*first);
  // The second contour differs in size and arc count, so any run left over from the first would
  // show in the result.
  optimizer.OptimizeOutline(*second);
  TOutlineOptimizer fresh;
  fresh.Tolerance = 0.5;
  fresh.OptimizeOutline(*alone);
  // The reference is an equal circle handled by an optimizer that has seen nothing else.
  EXPECT_TRUE(second->Equals(*alone));
}

TEST(OutlineOptimizer, ATracedLetterKeepsItsArea) {
  TOutlineContours letter;
  LoadTracedLetter(letter);
  for (const bool cubic : {false, true}) {
    TOutlineContours source;
    source.AddContours(letter);
    if (cubic) {
      for (TContour* contour : source) contour->SetBezierCurve(bcCubicCFF, 1);
    }
    // Measured after the conversion to cubic, so the comparison below sees only what the
    // optimisation changes and not the error of converting.
    const double before = FreeTypeArea(source);
    // An empty or tiny drawing would make a tolerance of one percent meaningless.
    ASSERT_GT(before, 10000);
    for (const double tolerance : {0.5, 2.0}) {
      SCOPED_TRACE(std::string(cubic ? "cubic " : "quadratic ") + std::to_string(tolerance));
      TOutlineContours optimized;
      // Each tolerance starts again from the source, so the errors of the two rounds do not add
      // up.
      optimized.AddContours(source);
      for (TContour* contour : optimized) contour->OptimizeContour(tolerance, true);
      // Optimising may find nothing to remove, but it must never add points.
      EXPECT_LE(PointCount(optimized), PointCount(source));
      EXPECT_NEAR(FreeTypeArea(optimized), before, before * 0.01);
    }
  }
}

// ---- nearness of contours in a set

// A pass as spot removal makes it, from the last contour to the first: each
// chosen contour is deleted when the smallest distance to the others (the
// pairwise reference) is measured and greater than aDistance; the grid must
// say the same for every contour asked, also after deletions. Counts the
// contours asked and deleted.
void ExpectProximityFollowsTheReference(TOutlineContours& aSet, double aDistance, uint32_t aSeed, int32_t& aAsked,
                                        int32_t& aDeleted) {
  std::mt19937 random(aSeed);
  TContourProximity proximity(aSet, aDistance);
  // Going from the last index down, a deletion shifts only contours that have already been
  // visited, so k stays valid for the rest.
  for (int32_t k = aSet.Count() - 1; k >= 0; --k) {
    if (random() % 4 == 0) continue;  // not small: not asked
    ++aAsked;
    const double d = aSet.CalculateMinDistanceBetweenContours(k);
    // A distance of -1 means that nothing could be measured and must not count as far away. With a
    // NaN limit the comparison is false, so nothing is deleted.
    const bool farther = d >= 0 && d > aDistance;
    // On a mismatch the helper stops at once, since set and grid would otherwise go on with
    // different contents.
    ASSERT_EQ(proximity.FartherThanDistance(k), farther) << "contour " << k << " distance " << d;
    if (!farther) continue;
    aSet.Delete(k);
    // The grid is told the same index straight after the set has dropped it. Left out, the later
    // indices and neighbours of the two would no longer match.
    proximity.Remove(k);
    ++aDeleted;
  }
}

// Squares, triangles, quadratic blobs and lone points scattered around the
// origin (negative coordinates too), some sharing a vertex with another.
void AddScatteredContours(TOutlineContours& aSet, uint32_t aSeed, int32_t aCount, double aSpread) {
  std::mt19937 random(aSeed);
  std::uniform_real_distribution<double> where(-aSpread, aSpread);
  std::uniform_real_distribution<double> size(1, 40);
  for (int32_t i = 0; i < aCount; ++i) {
    // Whole coordinates make exact distances such as 0 or 10 likely, which is where greater and
    // equal must be told apart.
    const double x = std::round(where(random));
    const double y = std::round(where(random));
    const double s = size(random);
    TContour* c = aSet.AddNew(bcQuadraticTTF);
    std::vector<testing_support::P> points;
    // The fixed seed decides the kinds as well as the places, and the default branch takes the one
    // remaining value, 4.
    switch (random() % 5) {
      case 0: points = {{x, y, true}, {x, y + s, true}, {x + s, y + s, true}, {x + s, y, true}}; break;
      case 1: points = {{x, y, true}, {x + s / 2, y + s, true}, {x + s, y + 0.3, true}}; break;
      case 2: points = {{x, y, true}, {x + s, y + s, false}, {x + 2 * s, y, true}, {x + s, y - s, false}}; break;
      case 3: points = {{x, y, true}}; break;  // flattens into no polygon
      default: {
        // A vertex of the contour before, exactly.
        const TContour* before = aSet.Count() > 1 ? aSet[aSet.Count() - 2] : nullptr;
        // The new contour is already the last one in the set, so the one before it sits at Count()
        // - 2. The very first contour has none and uses its own place. A shared vertex gives a
        // distance of exactly 0.
        const TCoordinatePoint p = before != nullptr && before->Count() > 0 ? before->Get(0)->Coordinate
                                                                             : TCoordinatePoint{x, y};
        points = {{p.X, p.Y, true}, {p.X - s, p.Y + 1, true}, {p.X - s, p.Y - s, true}};
      }
    }
    for (const testing_support::P& p : points) c->AddCopy(TTrueTypePoint({p.x, p.y}, p.on));
    c->SetClosed(true);
  }
}

TEST(ContourProximity, AgreesWithThePairwiseDistanceThroughAPassOfDeletions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The distances cover zero, a negative value, NaN, one far beyond the spread, and exact values
  // like 10 and the square root of 200. The spreads run from crowded to sparse and one set has
  // only three contours.
  const struct {
    uint32_t Seed;
    int32_t Count;
    double Spread;
    double Distance;
  } cases[] = {
      {1, 120, 300, 0},     {2, 120, 300, 3},      {3, 120, 300, 10},    {4, 120, 300, 10.5},
      {5, 60, 2000, 250},   {6, 60, 2000, 450},    {7, 80, 100, 0},      {8, 80, 100, 14.142135623730951},
      {9, 40, 300, -1},     {10, 40, 300, nan},    {11, 40, 300, 1e12},  {12, 3, 300, 0},
      {13, 150, 5000, 35},  {14, 150, 60, 2.5},
  };
  // Both counters run on through all the cases; single cases may well give just one kind of
  // answer.
  int32_t asked = 0;
  int32_t deleted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.Seed) + " distance " + std::to_string(c.Distance));
    TOutlineContours set;
    AddScatteredContours(set, c.Seed, c.Count, c.Spread);
    ExpectProximityFollowsTheReference(set, c.Distance, c.Seed, asked, deleted);
  }
  // Both answers were given many times.
  EXPECT_GT(deleted, 100);
  EXPECT_GT(asked - deleted, 100);
}

TEST(ContourProximity, TheBoundaryDistanceIsNear) {
  // Vertices 10 apart across, and sqrt(200) apart on the diagonal.
  auto square = [](double x, double y) {
    return std::vector<testing_support::P>{{x, y, true}, {x, y + 100, true}, {x + 100, y + 100, true},
                                           {x + 100, y, true}};
  };
  const struct {
    double OtherX;
    double OtherY;
    double Distance;
    bool Farther;
  } cases[] = {
      {110, 0, 10, false},         {110, 0, 9.999999, true},
      {110, 110, std::hypot(10.0, 10.0), false}, {110, 110, 14.14, true},
      {-110, -110, 14.15, false},  {-110, -110, 14.14, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.OtherX) + " " + std::to_string(c.Distance));
    TOutlineContours set;
    for (const auto& points : {square(0, 0), square(c.OtherX, c.OtherY)}) {
      TContour* contour = set.AddNew(bcQuadraticTTF);
      for (const testing_support::P& p : points) contour->AddCopy(TTrueTypePoint({p.x, p.y}, p.on));
      contour->SetClosed(true);
    }
    // The grid is built once both contours are complete, from their points and the distance it
    // will be asked about.
    TContourProximity proximity(set, c.Distance);
    EXPECT_EQ(proximity.FartherThanDistance(0), c.Farther);
    // Nearness is mutual, so both contours of the pair must get the same answer.
    EXPECT_EQ(proximity.FartherThanDistance(1), c.Farther);
    // Alone in the set: nothing to measure, nothing farther.
    proximity.Remove(1);
    // The set itself still holds both contours, so this answer depends on the grid having dropped
    // the second one. In the rows marked farther it turns from true to false.
    EXPECT_FALSE(proximity.FartherThanDistance(0));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

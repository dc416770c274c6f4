/*
 * Exercises a set of contours as a whole: comparing two sets, converting curve kinds,
 * transforming, writing SVG, ordering for drawing, measuring boxes and distances, and cleaning up.
 * Each test fills a set from literal point lists through one shared helper, runs an operation and
 * compares the result with values worked out by hand or with a second route through the same
 * classes. The helper hands back the pointer that the set gave out, and the ordering tests use
 * those addresses as identities, so they see whether contours were moved or lost.
 */
#include "font/geometry/outline_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "font/primitives/geometry.h"
#include "contour_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::P;
using testing_support::Pattern;

// The set creates the contour and the caller fills it in place. The returned pointer must still
// name the same contour after reordering, because later comparisons are by address.
TContour* AddContour(TOutlineContours& aSet, TBezierCurve aCurve, const std::vector<P>& aPoints,
                     bool aClosed = true) {
  TContour* contour = aSet.AddNew(aCurve);
  for (const P& p : aPoints) contour->AddCopy(TTrueTypePoint({p.x, p.y}, p.on));
  contour->SetClosed(aClosed);
  return contour;
}

// A square from (x, y) of side s; clockwise (y up) unless aCounter.
std::vector<P> Square(double x, double y, double s, bool aCounter = false) {
  // Both forms start at (x, y) and differ only in direction. For (0, 0, 10) the counter runs (0,0)
  // (10,0) (10,10) (0,10), the other (0,0) (0,10) (10,10) (10,0).
  if (aCounter) return {{x, y, true}, {x + s, y, true}, {x + s, y + s, true}, {x, y + s, true}};
  return {{x, y, true}, {x, y + s, true}, {x + s, y + s, true}, {x + s, y, true}};
}

// Top is the smaller y and Bottom the larger, although y points up: a square from y = -3 to y = 7
// has Top -3 and Bottom 7.
void ExpectRect(const TDoubleRect& aRect, double aLeft, double aTop, double aRight, double aBottom) {
  EXPECT_NEAR(aRect.Left, aLeft, 1e-9);
  EXPECT_NEAR(aRect.Top, aTop, 1e-9);
  EXPECT_NEAR(aRect.Right, aRight, 1e-9);
  EXPECT_NEAR(aRect.Bottom, aBottom, 1e-9);
}

// ---- compatibility

TEST(OutlineContoursCompatible, FirstFailingCheckDecides) {
  // A row may differ from the reference triangle in several ways at once. The expected issues then
  // show which check was reached first and that the later ones added nothing.
  struct Case {
    const char* name;
    std::vector<std::vector<P>> other;
    TBezierCurve otherCurve;
    bool otherClosed;
    TInterpolationIssues expected;
  };
  const std::vector<P> tri = {{0, 0, true}, {50, 100, false}, {100, 0, true}};
  // The curve kind row is also open, yet only the flavour is reported, so the curve kind is
  // compared before the closed state.
  const std::vector<Case> cases = {
      {"same", {tri}, bcQuadraticTTF, true, {}},
      {"contour count", {tri, tri}, bcQuadraticTTF, true, {lciOutlines}},
      {"point count", {{{0, 0, true}, {100, 0, true}}}, bcQuadraticTTF, true, {lciOutlines, lciOutlineContourMismatch}},
      // Node types are checked before the curve kind.
      {"node types", {{{0, 0, true}, {50, 100, true}, {100, 0, false}}}, bcCubicCFF, true, {lciOutlineNodeType}},
      {"curve kind", {tri}, bcCubicCFF, false, {lciOutlines, lciOutlineContourFlavour}},
      {"open against closed", {tri}, bcQuadraticTTF, false, {lciOutlines}},
  };
  for (const Case& c : cases) {
    TOutlineContours mine;
    AddContour(mine, bcQuadraticTTF, tri);
    TOutlineContours other;
    for (const auto& points : c.other) AddContour(other, c.otherCurve, points, c.otherClosed);
    EXPECT_EQ(mine.Compatible(other), c.expected) << c.name;
  }
  // Two sets without contours have nothing that differs and count as compatible.
  TOutlineContours empty1;
  TOutlineContours empty2;
  EXPECT_TRUE(empty1.Compatible(empty2).Empty());
}

TEST(OutlineContoursCompatible, ExtendedAgainstACopyClearsEarlierRecommendations) {
  TOutlineContours mine;
  AddContour(mine, bcQuadraticTTF, Square(0, 0, 100));
  AddContour(mine, bcQuadraticTTF, Square(300, 0, 60));
  TOutlineContours copy;
  copy.Assign(mine);
  // The marks start at values other than the expected ones, so a comparison that merely left them
  // alone would fail the checks below.
  for (TContour* c : mine) {
    c->RecommendedStartPoint = 2;
    c->RecommendedChangeDirection = true;
    c->RecommendedSwap = true;
  }
  EXPECT_TRUE(mine.CompatibleExtended(copy).Empty());
  for (const TContour* c : mine) {
    EXPECT_EQ(c->RecommendedStartPoint, 0);
    EXPECT_FALSE(c->RecommendedChangeDirection);
    EXPECT_FALSE(c->RecommendedSwap);
  }
}

TEST(OutlineContoursCompatible, ExtendedFindsStartAndSwap) {
  // The partner starts one point later.
  TOutlineContours mine;
  AddContour(mine, bcQuadraticTTF, Square(0, 0, 100));
  TOutlineContours shifted;
  std::vector<P> rotated = Square(0, 0, 100);
  // The list now begins at (0, 100) and still runs the same way round, so shape and direction
  // match and only the start point differs.
  std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
  AddContour(shifted, bcQuadraticTTF, rotated);
  EXPECT_EQ(mine.CompatibleExtended(shifted), TInterpolationIssuesExtended{lciOutlineContourStart});
  // Only the fact of a recommendation is checked here, not the index it names.
  EXPECT_NE(mine[0]->RecommendedStartPoint, 0);

  // The same two contours in the other order.
  TOutlineContours pair;
  AddContour(pair, bcQuadraticTTF, Square(0, 0, 100));
  AddContour(pair, bcQuadraticTTF, Square(400, 0, 50));
  TOutlineContours swapped;
  AddContour(swapped, bcQuadraticTTF, Square(400, 0, 50));
  AddContour(swapped, bcQuadraticTTF, Square(0, 0, 100));
  // The squares differ in size and place, so matching by index fails for both pairs while the
  // crosswise match is exact. Both members of the pair must carry the mark.
  EXPECT_EQ(pair.CompatibleExtended(swapped), TInterpolationIssuesExtended{lciOutlineContourSwapped});
  EXPECT_TRUE(pair[0]->RecommendedSwap);
  EXPECT_TRUE(pair[1]->RecommendedSwap);
}

// ---- curve kinds and transforms

TEST(OutlineContoursCurves, SetAllBezierCurvesConvertsOnlyTheOtherKind) {
  TOutlineContours set;
  // With no contours the question holds for either kind.
  EXPECT_TRUE(set.AllBezierCurves(bcCubicCFF));
  TContour* quadratic = AddContour(set, bcQuadraticTTF, {{0, 0, true}, {50, 100, false}, {100, 0, true}});
  TContour* cubic = AddContour(set, bcCubicCFF, {{0, 0, true}, {0, 50, false}, {50, 100, false}, {100, 100, true}});
  // The address is taken before the conversion, so that a contour rebuilt with equal coordinates
  // would still be noticed.
  const TTrueTypePoint* cubicFirst = (*cubic)[0];
  // One contour of each kind makes both answers false: a single exception is enough.
  EXPECT_FALSE(set.AllBezierCurves(bcCubicCFF));
  EXPECT_FALSE(set.AllBezierCurves(bcQuadraticTTF));
  set.SetAllBezierCurves(bcCubicCFF, 1);
  EXPECT_TRUE(set.AllBezierCurves(bcCubicCFF));
  // A plus is a point on the curve and a minus a control point. The one quadratic control has
  // become two cubic ones.
  EXPECT_EQ(Pattern(*quadratic), "+--+");
  // The cubic contour is untouched: same point objects, same order.
  EXPECT_EQ((*cubic)[0], cubicFirst);
  EXPECT_EQ(Pattern(*cubic), "+--+");
}

TEST(OutlineContoursCurves, TransMatrixMovesEveryContour) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 10));
  AddContour(set, bcCubicCFF, Square(20, 0, 10));
  set.TransMatrix(MatrixFromAffine(5, -3, 1, 1, 0, 0));
  // Before the move the squares span x 0 to 30 and y 0 to 10. Adding (5, -3) gives 5 to 35 and -3
  // to 7, which needs both contours to have moved.
  ExpectRect(set.CalculateContourGlyfBoundings(), 5, -3, 35, 7);
}

// ---- SVG path

TEST(OutlineContoursPath, JoinsContourPathsAndAddsTheFill) {
  TOutlineContours empty;
  // An empty set still gives a complete element, with empty path data.
  EXPECT_EQ(empty.ToPath(false, ""), "<path d=\"\" />");

  TOutlineContours set;
  TContour* a = AddContour(set, bcCubicCFF, Square(0, 0, 10));
  set.AddNew(bcCubicCFF);  // empty: left out
  TContour* b = AddContour(set, bcCubicCFF, Square(20, 0, 10));
  // The expected data comes from the contours themselves, so this test covers only the joining:
  // one space between paths and none for the empty contour.
  const std::string data = a->ToPath(true) + " " + b->ToPath(true);
  ASSERT_FALSE(a->ToPath(true).empty());
  EXPECT_EQ(set.ToPath(true, ""), "<path d=\"" + data + "\" />");
  EXPECT_EQ(set.ToPath(true, "fill=\"red\" "), "<path d=\"" + data + "\" fill=\"red\" />");
  // The attribute text goes in unchanged between a space and the closing mark, so a caller who
  // wants a space before the slash has to supply it.
  EXPECT_EQ(set.ToPath(true, "fill=\"red\""), "<path d=\"" + data + "\" fill=\"red\"/>");
}

// ---- SVG order

std::vector<const TContour*> Order(const TOutlineContours& aSet) {
  // Copies the pointers in their present order. Comparing two such lists compares identities, not
  // shapes.
  return {aSet.begin(), aSet.end()};
}

TEST(OutlineContoursOrder, OuterContourComesFirstWhateverTheOrderBefore) {
  // The same nested pair is inserted both ways round, so a result that just kept or just reversed
  // the input would fail one of the rounds.
  for (bool counterFirst : {false, true}) {
    TOutlineContours set;
    TContour* outer = nullptr;
    TContour* counter = nullptr;
    if (counterFirst) counter = AddContour(set, bcQuadraticTTF, Square(25, 25, 50, true));
    outer = AddContour(set, bcQuadraticTTF, Square(0, 0, 100));
    if (!counterFirst) counter = AddContour(set, bcQuadraticTTF, Square(25, 25, 50, true));
    set.OrderBySVG();
    EXPECT_EQ(Order(set), (std::vector<const TContour*>{outer, counter})) << counterFirst;
  }
}

TEST(OutlineContoursOrder, SeparateContoursAreReversed) {
  TOutlineContours set;
  const TContour* a = AddContour(set, bcQuadraticTTF, Square(0, 0, 10));
  const TContour* b = AddContour(set, bcQuadraticTTF, Square(20, 0, 10));
  const TContour* c = AddContour(set, bcQuadraticTTF, Square(40, 0, 10));
  set.OrderBySVG();
  EXPECT_EQ(Order(set), (std::vector<const TContour*>{c, b, a}));
}

TEST(OutlineContoursOrder, NestingLevelsComeOutermostFirst) {
  // An island inside a counter inside an outline, plus a separate dot.
  TOutlineContours set;
  const TContour* island = AddContour(set, bcCubicCFF, Square(40, 40, 20, true));
  const TContour* dot = AddContour(set, bcCubicCFF, Square(200, 0, 10, true));
  const TContour* outer = AddContour(set, bcCubicCFF, Square(0, 0, 100, true));
  const TContour* counter = AddContour(set, bcCubicCFF, Square(20, 20, 60));
  set.OrderBySVG();
  // Here the outline, island and dot run counter-clockwise and the counter clockwise, the reverse
  // of the quadratic tests. The dot lies in nothing, yet it comes after the counter: the order is
  // not simply all free contours before all nested ones.
  EXPECT_EQ(Order(set), (std::vector<const TContour*>{outer, counter, dot, island}));
}

TEST(OutlineContoursOrder, ACrossingCounterIsOrderedAsTheHolder) {
  // The counter crosses the outline: it is the second contour of their
  // pair, like a contour that holds another, and so comes first.
  for (bool counterFirst : {false, true}) {
    TOutlineContours set;
    TContour* counter = nullptr;
    if (counterFirst) counter = AddContour(set, bcQuadraticTTF, Square(50, 25, 100, true));
    TContour* outer = AddContour(set, bcQuadraticTTF, Square(0, 0, 100));
    if (!counterFirst) counter = AddContour(set, bcQuadraticTTF, Square(50, 25, 100, true));
    // The directions are refreshed before one is read. The assertion then confirms that the second
    // square really counts as a counter, without which the expected order would mean nothing.
    for (TContour* c : set) c->UpdateDirection();
    ASSERT_EQ(counter->ContourDirectionTmp(), cdCounterClockwise);
    set.OrderBySVG();
    EXPECT_EQ(Order(set), (std::vector<const TContour*>{counter, outer})) << counterFirst;
  }
}

TEST(OutlineContoursOrder, CrossingContoursWithoutACounterEndTheOrdering) {
  // Neither contour is a counter: each is recorded as holding the other.
  // The ordering must still end, moving the free dot and keeping both.
  TOutlineContours set;
  const TContour* a = AddContour(set, bcQuadraticTTF, Square(0, 0, 100));
  const TContour* b = AddContour(set, bcQuadraticTTF, Square(50, 25, 100));
  const TContour* dot = AddContour(set, bcQuadraticTTF, Square(300, 0, 10));
  for (TContour* c : set) c->UpdateDirection();
  set.OrderBySVG();
  // The dot was added last and comes out first, while the two crossing squares keep their order
  // relative to each other.
  EXPECT_EQ(Order(set), (std::vector<const TContour*>{dot, a, b}));
}

// ---- boxes

TEST(OutlineContoursBoxes, MergedBoxesChooseTheirContours) {
  TOutlineContours set;
  EXPECT_EQ(set.CalculateContourGlyfBoundings(), TDoubleRect{});
  AddContour(set, bcQuadraticTTF, {{10, 10, true}, {20, 40, false}, {30, 10, true}});
  AddContour(set, bcQuadraticTTF, {{500, 500, true}});  // a single point
  set.AddNew(bcQuadraticTTF);                            // empty: its box is (0, 0, 0, 0)
  // The empty contour's zero box pulls the left and top to 0 and the single point pushes the
  // others to 500. The visual box below leaves both out.
  ExpectRect(set.CalculateContourGlyfBoundings(), 0, 0, 500, 500);
  ExpectRect(set.CalculateContourOnBoundings(), 0, 0, 500, 500);
  // The ink stops at the curve's top (25), not at its control point.
  ExpectRect(set.CalculateContourVisualBoundings(), 10, 10, 30, 25);
  ExpectRect(set.CalculateGlyfBoundingBox(0), 10, 10, 30, 40);
  ExpectRect(set.CalculateVisualBoundingBox(0), 10, 10, 30, 25);
  // Three contours have indices 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(set.CalculateGlyfBoundingBox(3), EArgumentOutOfRangeException);

  TOutlineContours dots;
  AddContour(dots, bcQuadraticTTF, {{5, 5, true}});
  EXPECT_EQ(dots.CalculateContourVisualBoundings(), TDoubleRect{});
}

TEST(OutlineContoursBoxes, CalcBoundingsSlantsOnlyForAnAngle) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 100));
  const TBoundingRects flat = set.CalcBoundings(0);
  // Without an angle the slanted box must equal the ink box exactly, not just nearly.
  EXPECT_EQ(flat.BoundingBoxRevSlanted, flat.BoundingBoxInk);
  ExpectRect(flat.BoundingBoxPoint, 0, 0, 100, 100);
  const TBoundingRects slanted = set.CalcBoundings(10);
  EXPECT_NE(slanted.BoundingBoxRevSlanted, slanted.BoundingBoxInk);
  // CalcBoundings takes degrees while the two functions compared here take radians, so 10 is
  // converted first. All three routes must agree to the last bit.
  EXPECT_EQ(slanted.BoundingBoxRevSlanted, set.CalculateContourRevSlantedBoundings(10 * std::numbers::pi / 180));
  EXPECT_EQ(slanted.BoundingBoxRevSlanted, set.VisualBoundingBoxSkewed(0, TSkewRecord{{0, 0}, 10 * std::numbers::pi / 180, 0}));
}

TEST(OutlineContoursBoxes, VisualBoundingBoxRange) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 10));
  AddContour(set, bcQuadraticTTF, {{1000, 1000, true}, {1001, 1000, true}});  // two points: left out
  AddContour(set, bcQuadraticTTF, Square(50, 0, 10));
  struct Case {
    int32_t index, count;
    bool result;
    TDoubleRect box;
  };
  // Failing calls must leave the caller's box alone. Values of -1 occur in none of the expected
  // results, so any write would show.
  const TDoubleRect untouched{-1, -1, -1, -1};
  const std::vector<Case> cases = {
      {0, 0, true, {0, 0, 60, 10}},   {0, 3, true, {0, 0, 60, 10}}, {1, 2, true, {50, 0, 60, 10}},
      {1, 1, false, untouched},       {1, 3, false, untouched},     {-1, 2, false, untouched},
      {0, -1, false, untouched},      {2, 0, false, untouched},
  };
  // A count of 0 covers the whole set from index 0 but fails from index 2. Range (1, 1) is valid
  // yet holds only the two-point contour, so there is nothing to measure, and (1, 3) runs past the
  // end.
  for (const Case& c : cases) {
    TDoubleRect box = untouched;
    EXPECT_EQ(set.VisualBoundingBoxRange(box, c.index, c.count), c.result) << c.index << "," << c.count;
    EXPECT_EQ(box, c.box) << c.index << "," << c.count;
  }
}

TEST(OutlineContoursBoxes, VisualBoundingBoxRangeSkewedTurnsAboutTheCentre) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 100));
  TDoubleRect plain;
  TDoubleRect box;
  ASSERT_TRUE(set.VisualBoundingBoxRange(plain, 0, 0));
  ASSERT_TRUE(set.VisualBoundingBoxRangeSkewed(box, 0, 0, 0));
  EXPECT_EQ(box, plain);
  ASSERT_TRUE(set.VisualBoundingBoxRangeSkewed(box, 0, 0, 0.2));
  // A skew about the centre keeps the centre.
  const TCoordinatePoint centre = DoubleRectCenter(box);
  EXPECT_NEAR(centre.X, 50, 1.0);
  EXPECT_NEAR(centre.Y, 50, 1.0);
  // A shear by 0.2 radians widens a square 100 high by about 100 * tan(0.2), or 20, so the box
  // must grow beyond 100.
  EXPECT_GT(box.Right - box.Left, 100);
  EXPECT_FALSE(set.VisualBoundingBoxRangeSkewed(box, 0, 2, 0.2));
}

TEST(OutlineContoursOrder, HugeCoordinatesFinish) {
  // Far beyond any em the coordinates' rounding errors exceed the flatness
  // tolerances of the crossing searches (and at 1e200 their squares
  // overflow). A straight curve lying along a line of the other contour
  // keeps almost every piece of it near that line: without a floor the
  // halving never ended.
  for (double s : {1e28, 1e200}) {
    for (TBezierCurve curve : {bcQuadraticTTF, bcCubicCFF}) {
      TOutlineContours set;
      // The two middle points are collinear with the ends, so the curve is really the straight
      // diagonal. The second contour has an edge from 0.1 s to 0.9 s on that same diagonal.
      AddContour(set, bcQuadraticTTF,
                 {{0, 0, true}, {0.3 * s, 0.3 * s, false}, {0.6 * s, 0.6 * s, false}, {s, s, true}, {s, 0, true}});
      AddContour(set, bcQuadraticTTF, {{0.1 * s, 0.1 * s, true}, {0.9 * s, 0.9 * s, true}, {0, 0.9 * s, true}});
      set.SetAllBezierCurves(curve, 1);
      for (int32_t i = 0; i < 2; ++i) {
        const TContour& one = *set[i];
        const TContour& other = *set[1 - i];
        TCoordinateList crossings;
        TCoordinateList touches;
        // The results are not looked at; the calls only have to return. Each contour takes a turn
        // as the one being asked, and the two points below lie on either side of the shared
        // diagonal.
        one.OverlapsWithContourInternaly(other, true, &crossings, &touches);
        one.PointInContourInternally({0.5 * s, 0.25 * s}, 0);
        one.PointInContourInternally({0.25 * s, 0.5 * s}, 0);
      }
      set.OrderBySVG();
      const std::string path = set.ToPath(false, "");
      // Each contour's path holds a single move command, so two of them mean that ordering kept
      // both contours.
      EXPECT_EQ(std::count(path.begin(), path.end(), 'M'), 2) << s << " " << path;
    }
  }
}

// ---- distances

TEST(OutlineContoursDistance, SmallestDistanceToAnyOtherContour) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 10));
  // With no other contour to measure against the answer is -1, which no real distance can be.
  EXPECT_EQ(set.CalculateMinDistanceBetweenContours(0), -1);
  AddContour(set, bcQuadraticTTF, Square(40, 0, 10));
  AddContour(set, bcQuadraticTTF, Square(20, 0, 10));
  // The nearest neighbour of both squares is the one added last, with a gap of 10 on each side.
  // Stopping at the first other contour would give 30.
  EXPECT_NEAR(set.CalculateMinDistanceBetweenContours(0), 10, 1e-9);
  EXPECT_NEAR(set.CalculateMinDistanceBetweenContours(1), 10, 1e-9);
}

// ---- clean-up

TEST(OutlineContoursCleanUp, RemoveRedundantPointsReportsAnyChange) {
  TOutlineContours set;
  AddContour(set, bcQuadraticTTF, Square(0, 0, 10));
  EXPECT_FALSE(set.RemoveRedundantPoints(false, false, 0, 0));
  AddContour(set, bcQuadraticTTF, {{20, 0, true}, {20, 5, true}, {20, 10, true}, {30, 10, true}, {30, 0, true}});
  // The point (20, 5) lies on the straight line from (20, 0) to (20, 10) and goes. The first
  // square stays as it was, so one changed contour is enough for true.
  EXPECT_TRUE(set.RemoveRedundantPoints(false, false, 0, 0));
  EXPECT_EQ(set[1]->Count(), 4);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

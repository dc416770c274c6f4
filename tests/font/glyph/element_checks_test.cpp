#include "font/glyph/element_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "font/glyph/element_list.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;
using outline_test::TTestFont;

std::vector<int32_t> Indexes(const TElementSelection& aSelection) { return aSelection.Items(); }

TEST(ElementChecks, OuterContoursRunClockwiseWhenQuadraticAndTheOtherWayWhenCubic) {
  struct TCase {
    const char* Name;
    TBezierCurve Curve;
    bool CounterClockwise;
    bool Reported;
  };
  const TCase cases[] = {{"quadratic, counter-clockwise", bcQuadraticTTF, true, true},
                         {"quadratic, clockwise", bcQuadraticTTF, false, false},
                         {"cubic, counter-clockwise", bcCubicCFF, true, false},
                         {"cubic, clockwise", bcCubicCFF, false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOutlineElements list(nullptr);
    if (c.CounterClockwise) {
      list.AddPath(MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, c.Curve));
    } else {
      list.AddPath(MakeContour({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, c.Curve));
    }
    TElementSelection wrong;
    TElementSelection overlapping;
    EXPECT_EQ(list.CheckContourDirection(wrong, overlapping), c.Reported);
    EXPECT_EQ(wrong.Count(), c.Reported ? 1 : 0);
    EXPECT_EQ(list.Element(0)->AsPath()->Contour().ContourDirectionTmp(),
              c.CounterClockwise ? cdCounterClockwise : cdClockwise);
  }

  // Open contours and contours of two points are never judged.
  TOutlineElements open(nullptr);
  open.AddPath(MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}))->Contour().SetClosed(false);
  TOutlineElements twoPoints(nullptr);
  twoPoints.AddPath(MakeContour({{0, 0}, {100, 0}}));
  for (TOutlineElements* list : {&open, &twoPoints}) {
    TElementSelection wrong;
    TElementSelection overlapping;
    EXPECT_FALSE(list->CheckContourDirection(wrong, overlapping));
  }
}

TEST(ElementChecks, ContourDirectionFollowsTheNestingDepth) {
  // A quadratic outer contour running counter-clockwise, and a hole inside
  // it running clockwise: both are wrong.
  TOutlineElements quadratic(nullptr);
  quadratic.AddPath(MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  quadratic.AddPath(MakeContour({{30, 30}, {30, 70}, {70, 70}, {70, 30}}));
  TElementSelection wrong;
  TElementSelection overlapping;
  EXPECT_TRUE(quadratic.CheckContourDirection(wrong, overlapping));
  EXPECT_EQ(Indexes(wrong), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(overlapping.Empty());

  // The same pair in a cubic list runs the right way.
  TOutlineElements cubic(nullptr);
  cubic.AddPath(MakeContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, bcCubicCFF));
  cubic.AddPath(MakeContour({{30, 30}, {30, 70}, {70, 70}, {70, 30}}, bcCubicCFF));
  TElementSelection cubicWrong;
  EXPECT_FALSE(cubic.CheckContourDirection(cubicWrong, overlapping));

  // A contour two levels deep runs like an outer one; a contour that
  // crosses one contour and lies inside another is not judged.
  TOutlineElements nested(nullptr);
  nested.AddPath(Square(0, 0, 100));
  nested.AddPath(MakeContour({{10, 10}, {90, 10}, {90, 90}, {10, 90}}));
  nested.AddPath(Square(20, 20, 60));
  TElementSelection nestedWrong;
  EXPECT_FALSE(nested.CheckContourDirection(nestedWrong, overlapping));
  TOutlineElements uncertain(nullptr);
  uncertain.AddPath(Square(0, 0, 100));
  uncertain.AddPath(Square(10, 10, 20));
  uncertain.AddPath(MakeContour({{15, 15}, {40, 15}, {40, 40}, {15, 40}}));  // wrong way, but uncertain
  TElementSelection uncertainWrong;
  uncertain.CheckContourDirection(uncertainWrong, overlapping);
  EXPECT_FALSE(uncertainWrong.SelectionExists(2));

  // Crossing contours have no depth of their own: both count as outer and
  // both are overlapping. Neither selection is emptied first.
  TOutlineElements crossing(nullptr);
  crossing.AddPath(Square(0, 0, 100));
  crossing.AddPath(MakeContour({{50, 50}, {150, 50}, {150, 150}, {50, 150}}));
  TElementSelection crossingWrong;
  crossingWrong.AddSelection(7);
  TElementSelection crossingOverlap;
  EXPECT_TRUE(crossing.CheckContourDirection(crossingWrong, crossingOverlap));
  EXPECT_EQ(Indexes(crossingOverlap), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Indexes(crossingWrong), (std::vector<int32_t>{7, 1}));

  // Correcting from index 1 leaves the wrong outer contour as it is.
  EXPECT_TRUE(quadratic.CorrectContourDirections(1));
  TElementSelection after;
  quadratic.CheckContourDirection(after, overlapping);
  EXPECT_EQ(Indexes(after), (std::vector<int32_t>{0}));
}

TEST(ElementChecks, LaterDuplicatesAreReportedAndRemoved) {
  // Three equal components: the second and third are duplicates.
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  TOutlineElements& list = font.Elements(2);
  for (int i = 0; i < 3; ++i) font.AddComponent(2, 0, 5, 5);
  font.AddComponent(2, 0, 6, 5);  // another offset: not equal
  font.AddComponent(2, 1, 5, 5);  // another glyph: not equal

  TElementSelection selection;
  selection.AddSelection(9);  // not emptied first
  EXPECT_TRUE(list.CheckDuplicateComponents(selection));
  EXPECT_EQ(Indexes(selection), (std::vector<int32_t>{9, 1, 2}));
  TElementSelection pathsOnly;
  EXPECT_FALSE(list.CheckDuplicateElements(pathsOnly, {etPath}));
  EXPECT_TRUE(pathsOnly.Empty());

  EXPECT_TRUE(list.RemoveDuplicateComponents());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Element(0)->AsComponent()->Component().offsetX, 5);
  EXPECT_EQ(list.Element(1)->AsComponent()->Component().offsetX, 6);
  EXPECT_FALSE(list.RemoveDuplicateComponents());
}

TEST(ElementChecks, LaterDuplicatePathsAreReportedAndRemoved) {
  // Three equal squares (the third starting at another corner) and a bigger one.
  TTestFont font(1);
  TOutlineElements& list = font.Elements(0);
  list.AddPath(Square(0, 0, 10));
  list.AddPath(Square(0, 0, 10));
  auto rotated = Square(0, 0, 10);
  rotated->SetFirstPoint(2);
  list.AddPath(std::move(rotated));
  list.AddPath(Square(0, 0, 20));

  TElementSelection selection;
  EXPECT_TRUE(list.CheckDuplicateElements(selection, {etPath}));
  EXPECT_EQ(Indexes(selection), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(list.RemoveDuplicateContours());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.RemoveDuplicateContours());
}

TEST(ElementChecks, EmptyAndScaledComponents) {
  TTestFont font(3);
  font.Elements(1).AddPath(Square(0, 0, 10));
  TOutlineElements& list = font.Elements(2);
  font.AddComponent(2, 1).xScale = 1.000001;  // within 1e-5 of 1
  font.AddComponent(2, 0);                     // g0 is empty
  font.AddComponent(2, 1).scale01 = 0.5;       // a 2x2 part
  font.AddComponent(2, 1).yScale = 1.1;

  TElementSelection empty;
  empty.AddSelection(7);  // emptied first
  EXPECT_TRUE(list.CheckEmptyComposites(empty));
  EXPECT_EQ(Indexes(empty), (std::vector<int32_t>{1}));

  TElementSelection scaled;
  scaled.AddSelection(7);
  EXPECT_TRUE(list.CheckScaledComponents(&scaled));
  EXPECT_EQ(Indexes(scaled), (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(list.ContainsScaledComponent());
  EXPECT_TRUE(list.CheckScaledComponents(nullptr));

  EXPECT_TRUE(list.RemoveEmptyComponents());
  EXPECT_EQ(list.Count(), 3);
  EXPECT_FALSE(list.RemoveEmptyComponents());
  EXPECT_FALSE(list.CheckEmptyComposites(empty));
  EXPECT_TRUE(empty.Empty());
}

TEST(ElementChecks, UnstorableComponentsAreDecomposed) {
  // Entries of 2.5 and of exactly 2.0 (32768 units) do not fit F2Dot14;
  // 1.5 does and the component stays.
  TTestFont font(3);
  font.Elements(1).AddPath(Square(0, 0, 10));
  TOutlineElements& list = font.Elements(2);
  font.AddComponent(2, 1).scale10 = 2.5;
  font.AddComponent(2, 1, 100, 0).xScale = 2.0;
  font.AddComponent(2, 1).yScale = 1.5;
  font.AddComponent(2, 0);  // empty: removed
  EXPECT_TRUE(list.ForceSupportedComponents());
  ASSERT_EQ(list.Count(), 3);
  ASSERT_NE(list.Element(0)->AsComponent(), nullptr);
  EXPECT_EQ(list.Element(0)->AsComponent()->Component().yScale, 1.5);
  // The decomposed contours stand at the end, in list order from the last.
  EXPECT_EQ(outline_test::PointsOf(list.Element(1)->AsPath()->Contour()), "(100,0) (100,10) (120,10) (120,0)");
  EXPECT_EQ(outline_test::PointsOf(list.Element(2)->AsPath()->Contour()), "(0,0) (25,10) (35,10) (10,0)");

  TOutlineElements kept(nullptr);
  EXPECT_FALSE(kept.ForceSupportedComponents());
}

TEST(ElementChecks, DegenerateOpenAndOutOfRangeElements) {
  TOutlineElements list(nullptr);
  list.AddPath(bcQuadraticTTF);                     // 0: empty
  list.AddPath(MakeContour({{1, 1}}));              // 1: one point
  list.AddPath(MakeContour({{1, 1}, {2, 2}}));      // 2: two points
  list.AddPath(Square(0, 0, 10));                   // 3
  list.AddPath(Square(20, 0, 10))->Contour().SetClosed(false);  // 4: open

  TElementSelection selection;
  selection.AddSelection(9);  // emptied first
  EXPECT_TRUE(list.NeedsRemoveContoursWithOneAndTwoPoints(selection));
  EXPECT_EQ(Indexes(selection), (std::vector<int32_t>{0, 1, 2}));

  EXPECT_TRUE(list.DeleteSinglePointContours());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Element(0)->AsPath()->Contour().Count(), 2);
  EXPECT_TRUE(list.RemoveContoursWithOneAndTwoPoints());
  EXPECT_EQ(list.Count(), 2);
  EXPECT_FALSE(list.RemoveContoursWithOneAndTwoPoints());
  EXPECT_FALSE(list.DeleteSinglePointContours());

  list.Element(0)->MarkSelected();  // marks are cleared before the deletion
  EXPECT_TRUE(list.DeleteOpenContours());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Element(0)->AsPath()->Contour().Closed());
  EXPECT_FALSE(list.Element(0)->Selected());
  EXPECT_FALSE(list.DeleteOpenContours());

  // Components whose offsets or 2x2 part cannot be stored go.
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0, 32767.4, -32768);  // rounds inside the range
  font.AddComponent(1, 0, 32767.6, 0);
  font.AddComponent(1, 0).scale01 = -2.5;
  font.Elements(1).ProcessElementsOutOfBounds();
  ASSERT_EQ(font.Elements(1).Count(), 1);
  EXPECT_EQ(font.Elements(1).Element(0)->AsComponent()->Component().offsetY, -32768);
}

TEST(ElementChecks, PointChecksOnAListWithoutPathsFindNothing) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0);
  TOutlineElements& list = font.Elements(1);
  TPointSelection knots;
  knots.AddSelection(0, 0);  // emptied first
  EXPECT_FALSE(list.CheckDuplicateKnots(knots));
  EXPECT_TRUE(knots.Empty());
  TPointSelection redundant;
  TPointSelection suspicious;
  suspicious.AddSelection(1, 1);
  EXPECT_FALSE(list.CheckRedundantPoints(redundant, suspicious, true, true, 1, 1));
  EXPECT_TRUE(suspicious.Empty());
  EXPECT_FALSE(list.FixDuplicateKnots());
  EXPECT_FALSE(list.RemoveRedundantPoints(true, true, 1, 1));
  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  EXPECT_FALSE(list.InsertOnCurveExtremePoints(true, nullptr, false, true, TDoubleRect()));
  TElementSelection wrong;
  TElementSelection overlapping;
  EXPECT_FALSE(list.CheckContourDirection(wrong, overlapping));
  EXPECT_FALSE(list.CorrectContourDirections(0));
  EXPECT_EQ(notices, 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

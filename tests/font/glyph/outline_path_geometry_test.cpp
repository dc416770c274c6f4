// The path operations that hand their work to the contour model: curve-kind
// conversion, reversal, equality, single strokes, and the point checks of
// the element list (redundant points, duplicate knots).
#include <gtest/gtest.h>

#include "font/glyph/element_list.h"
#include "font/glyph/element_selection.h"
#include "font/glyph/outline_elements.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;

// The notification lambda captures this, so an instance has to stay at the address where it was
// built; the tests hold it as a plain local.
struct TCountedList {
  TCountedList() {
    List.SetOnChange([this](TOutlineElements*) { ++Notices; });
  }
  TOutlineElements List{nullptr};
  int Notices = 0;
};

// Items are written in stored order as element:point, so comparing the text checks the order as
// well as the content.
std::string Selected(const TPointSelection& aSelection) {
  std::string s;
  for (const TPointSelectionItem& item : aSelection) {
    if (!s.empty()) s += ' ';
    s += std::to_string(item.ElementIndex) + ":" + std::to_string(item.PointIndex);
  }
  return s;
}

TEST(OutlinePathGeometry, ConversionAndReversalNotify) {
  TCountedList counted;
  TOutlinePath* path = counted.List.AddPath(Square(0, 0, 10));
  counted.List.AddComponent();
  // Building the list may raise notices of its own; counted from zero, the numbers below belong to
  // the conversion and the reversal.
  counted.Notices = 0;

  counted.List.SetAllBezierCurves(bcCubicCFF, 1);  // the component takes no part
  EXPECT_EQ(path->Contour().BezierCurve(), bcCubicCFF);
  // Square gives (0,0) (0,10) (10,10) (10,0). Conversion to the CFF kind also turns the contour
  // round, so the former last point now leads.
  EXPECT_EQ(PointsOf(path->Contour()), "(10,0) (10,10) (0,10) (0,0)");
  EXPECT_EQ(counted.Notices, 1);

  path->ChangeContourDirection();  // the start point stays
  EXPECT_EQ(PointsOf(path->Contour()), "(10,0) (0,0) (0,10) (10,10)");
  EXPECT_EQ(counted.Notices, 2);
}

TEST(OutlinePathGeometry, EqualPathsAndDuplicateContours) {
  TOutlineElements list(nullptr);
  list.AddPath(Square(0, 0, 10));
  // The same square backwards, and from another start point (by rounded
  // coordinates).
  list.AddPath(MakeContour({{10, 10}, {0, 10}, {0, 0}, {10, 0}}));
  list.AddPath(MakeContour({{0, 10}, {10, 10}, {10, 0}, {0, 0.4}}));
  list.AddPath(Square(0, 0, 11));
  list.AddComponent();
  EXPECT_TRUE(list.Element(0)->IsEqual(*list.Element(1)));
  EXPECT_FALSE(list.Element(0)->IsEqual(*list.Element(3)));
  EXPECT_FALSE(list.Element(0)->IsEqual(*list.Element(4)));
  TElementSelection duplicates;
  EXPECT_TRUE(list.CheckDuplicateContours(duplicates));
  // Element 0, the first of the equal contours, is not listed; removing the listed ones would
  // still leave one square.
  EXPECT_EQ(duplicates.Items(), (std::vector<int32_t>{1, 2}));
}

TEST(OutlinePathGeometry, SingleStrokesCloseEveryClosedPath) {
  TCountedList counted;
  TOutlinePath* path = counted.List.AddPath(Square(0, 0, 10));
  counted.Notices = 0;
  counted.List.PerformSingleStroke();
  // The stroke is closed by repeating the start point at the end, so four points become five.
  EXPECT_EQ(PointsOf(path->Contour()), "(0,0) (0,10) (10,10) (10,0) (0,0)");
  EXPECT_EQ(counted.Notices, 1);

  TCountedList components;
  components.List.AddComponent();
  components.Notices = 0;
  components.List.PerformSingleStroke();
  EXPECT_EQ(components.Notices, 0);
}

TEST(OutlinePathGeometry, RedundantPointsAndDuplicateKnotsByElement) {
  TCountedList counted;
  counted.List.AddComponent();
  // The component takes index 0, so this path is element 1. Its point 1, (0,5), lies on the
  // straight line from (0,0) to (0,10).
  counted.List.AddPath(MakeContour({{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}}));
  // Points 0 and 1 both round to (20,0); the knot is reported at the second of them, as 2:1.
  counted.List.AddPath(MakeContour({{20, 0}, {20.2, 0.3, false}, {30, 20, false}, {40, 0}}));

  TPointSelection redundant;
  TPointSelection suspicious;
  EXPECT_TRUE(counted.List.CheckRedundantPoints(redundant, suspicious, false, false, 0, 0));
  EXPECT_EQ(Selected(redundant), "1:1");
  TPointSelection knots;
  EXPECT_TRUE(counted.List.CheckDuplicateKnots(knots));
  EXPECT_EQ(Selected(knots), "2:1");

  counted.Notices = 0;
  EXPECT_TRUE(counted.List.RemoveRedundantPoints(false, false, 0, 0));
  EXPECT_EQ(PointsOf(counted.List.Element(1)->AsPath()->Contour()), "(0,0) (0,10) (10,10) (10,0)");
  EXPECT_EQ(counted.Notices, 1);
  // A second run finds nothing left to drop and returns false.
  EXPECT_FALSE(counted.List.RemoveRedundantPoints(false, false, 0, 0));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

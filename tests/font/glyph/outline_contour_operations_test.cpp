// The outline operations that hand their work to the contours of the
// element list: rounding, point tests, strokes, extreme points, duplicate
// knots and the coordinate range.
#include <gtest/gtest.h>

#include <vector>

#include "font/glyph/element_list.h"
#include "font/glyph/outline_elements.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::PointsOf;
using outline_test::Square;

// A list that counts its change notices.
struct TCountedList {
  TCountedList() {
    List.SetOnChange([this](TOutlineElements*) { ++Notices; });
  }
  TOutlineElements List{nullptr};
  int Notices = 0;
};

TEST(OutlineContourOperations, RoundingNotifiesOnlyForWholeNumbers) {
  TCountedList counted;
  TOutlinePath* path = counted.List.AddPath(MakeContour({{0.5, 1.25}, {10.5, 1.5}, {10, 10}}));
  counted.Notices = 0;
  path->RoundCoordinatesEx(1);
  EXPECT_EQ(counted.Notices, 0);
  EXPECT_DOUBLE_EQ(path->Contour()[0]->Coordinate.Y, 1.2);
  counted.List.RoundCoordinates();
  EXPECT_EQ(counted.Notices, 1);
  EXPECT_EQ(PointsOf(path->Contour()), "(0,1) (10,2) (10,10)");
}

TEST(OutlineContourOperations, PointTests) {
  TOutlineElements list(nullptr);
  TOutlinePath* outer = list.AddPath(Square(0, 0, 100));
  list.AddPath(Square(300, 0, 10));
  EXPECT_EQ(outer->PointInElement({50, 50}, 0), &outer->Contour());
  EXPECT_EQ(outer->PointInElement({100.5, 50}, 1), &outer->Contour());  // on the outline
  EXPECT_EQ(outer->PointInElement({150, 50}, 1), nullptr);

  EXPECT_TRUE(list.PointOnOutline({305, 10.5}, 1));
  EXPECT_FALSE(list.PointOnOutline({50, 50}, 1));

  // The points of the list inside a probe contour, by element and point.
  TPointSelection inside;
  EXPECT_TRUE(list.PointsInContour(*Square(-10, -10, 115), inside));
  ASSERT_EQ(inside.Count(), 4);
  EXPECT_EQ(inside.Get(3).ElementIndex, 0);
  EXPECT_EQ(inside.Get(3).PointIndex, 3);
  TPointSelection none;
  EXPECT_FALSE(list.PointsInContour(*Square(500, 500, 10), none));

  // One element under the position needs no preference between elements.
  TElementSelection under;
  EXPECT_TRUE(list.ElementsAtPos({305, 5}, 0, under, TElementTypes{etPath, etComponent}));
  EXPECT_EQ(under.Items(), (std::vector<int32_t>{1}));

  // Contours whose boxes are apart do not cross.
  EXPECT_FALSE(outer->IntersectsWithContour(*Square(200, 200, 5), nullptr));
}

TEST(OutlineContourOperations, StrokesExtremesAndKnots) {
  TCountedList counted;
  TOutlinePath* stroke = counted.List.AddPath(MakeContour({{0, 0}, {10, 0}, {20, 0}}));
  stroke->Contour().SetClosed(false);
  counted.Notices = 0;
  counted.List.PerformDoubleStroke();
  EXPECT_EQ(counted.Notices, 1);
  EXPECT_EQ(PointsOf(stroke->Contour()), "(0,0) (10,0) (20,0) (10,0)");

  // A bulge gets its peak as a node.
  TOutlinePath* bulge = counted.List.AddPath(MakeContour({{0, 0}, {50, 100, false}, {100, 0}}));
  counted.Notices = 0;
  EXPECT_TRUE(counted.List.InsertOnCurveExtremePoints(true, nullptr, true, false, TDoubleRect()));
  EXPECT_EQ(counted.Notices, 1);
  EXPECT_EQ(PointsOf(bulge->Contour()), "(0,0) (25,50)' (50,50) (75,50)' (100,0)");

  // Two controls at one place after a node.
  TOutlinePath* knots = counted.List.AddPath(MakeContour({{0, 0}, {10, 10, false}, {10.2, 9.8, false}, {20, 0}}));
  counted.Notices = 0;
  EXPECT_TRUE(counted.List.FixDuplicateKnots());
  EXPECT_EQ(counted.Notices, 1);
  EXPECT_TRUE(knots->Contour()[2]->OnCurve);
  EXPECT_FALSE(counted.List.FixDuplicateKnots());
}

TEST(OutlineContourOperations, PathsOutsideTheCoordinateRangeGo) {
  TOutlineElements list(nullptr);
  list.AddPath(MakeContour({{0, 0}, {32767.4, 0}, {0, 10}}));
  list.AddPath(MakeContour({{0, 0}, {32767.6, 0}, {0, 10}}));
  EXPECT_FALSE(list.Element(0)->OutOfBounds());
  EXPECT_TRUE(list.Element(1)->OutOfBounds());
  list.ProcessElementsOutOfBounds();
  EXPECT_EQ(list.Count(), 1);
}

TEST(OutlineContourOperations, OptimizingSimplifiesEveryPath) {
  TCountedList counted;
  counted.List.AddPath(Square(0, 0, 10));
  // A node in the middle of a straight side goes.
  counted.List.AddPath(MakeContour({{20, 0}, {20, 5}, {20, 10}, {30, 10}, {30, 0}}));
  counted.Notices = 0;
  counted.List.OptimizeContours(1);
  EXPECT_EQ(PointsOf(counted.List.Element(0)->AsPath()->Contour()), "(0,0) (0,10) (10,10) (10,0)");
  EXPECT_EQ(counted.List.Element(1)->AsPath()->Contour().Count(), 4);
  EXPECT_EQ(counted.Notices, 2);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

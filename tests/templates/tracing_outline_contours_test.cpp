// The part of the outline contour set the tracer relies on.
#include "font/geometry/outline_contours.h"

#include <gtest/gtest.h>

#include "font/primitives/geometry.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TContour* AddContour(TOutlineContours& aSet, std::initializer_list<TTrueTypePoint> aPoints) {
  TContour* contour = aSet.AddNew(bcQuadraticTTF);
  for (const TTrueTypePoint& point : aPoints) contour->AddCopy(point);
  return contour;
}

TTrueTypePoint On(double x, double y) { return TTrueTypePoint(CoordinatePoint(x, y), true); }
TTrueTypePoint Off(double x, double y) { return TTrueTypePoint(CoordinatePoint(x, y), false); }

TEST(TracingOutlineContours, CopiesOwnTheirContours) {
  TOutlineContours set;
  AddContour(set, {On(0, 0), On(10, 0), On(10, 10)});
  AddContour(set, {On(1, 1), Off(2, 5), On(3, 1)});
  set.AddContours(set);  // each contour once more
  ASSERT_EQ(set.Count(), 4);
  EXPECT_NE(set[2], set[0]);
  EXPECT_EQ(set[3]->Count(), 3);
  EXPECT_FALSE(set[3]->Get(1)->OnCurve);

  TOutlineContours copy;
  AddContour(copy, {On(5, 5)});
  copy.Assign(set);
  copy.Assign(copy);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy[1]->Get(1)->Coordinate, (TCoordinatePoint{2, 5}));
  copy.Delete(0);  // freed by the owning set
  EXPECT_EQ(copy.Count(), 3);

  TOutlineContours view;
  view.SetOwnsObjects(false);
  view.Add(set[0]);
  view.Clear();  // a view frees nothing
  EXPECT_EQ(set[0]->Count(), 3);
}

TEST(TracingOutlineContours, TheVisualBoxFollowsTheCurvesAndSkipsSinglePoints) {
  TOutlineContours set;
  EXPECT_EQ(set.CalculateContourVisualBoundings(), TDoubleRect{});
  AddContour(set, {On(50, 50)});
  EXPECT_EQ(set.CalculateContourVisualBoundings(), TDoubleRect{});

  // A quadratic arch reaches half way to its control point.
  AddContour(set, {On(0, 0), Off(5, 10), On(10, 0)});
  EXPECT_EQ(set.CalculateContourVisualBoundings(), DoubleRect(0, 0, 10, 5));
  // Two controls in a row imply an on-curve point between them.
  AddContour(set, {On(20, 0), Off(20, -8), Off(30, -8), On(30, 0)});
  const TDoubleRect box = set.CalculateContourVisualBoundings();
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Right, 30);
  EXPECT_EQ(box.Bottom, 5);
  EXPECT_EQ(box.Top, -8);  // the implied point (25, -8)

  TOutlineContours cubic;
  TContour* curve = cubic.AddNew(bcCubicCFF);
  for (const TTrueTypePoint& point : {On(0, 0), Off(0, 10), Off(10, 10), On(10, 0)}) curve->AddCopy(point);
  EXPECT_EQ(cubic.CalculateContourVisualBoundings(), DoubleRect(0, 0, 10, 7.5));
}

TEST(TracingOutlineContours, RedundantPointRemovalCleansEveryContour) {
  TOutlineContours set;
  // A node in the middle of a straight side, and a node 0.4 off a side.
  AddContour(set, {On(0, 0), On(5, 0), On(10, 0), On(10, 10), On(0, 10)});
  AddContour(set, {On(20, 0), On(30, 0), On(30, 10), On(25, 10.4), On(20, 10)});
  TContour* clean = AddContour(set, {On(40, 0), Off(45, 5), On(50, 0), On(50, 10)});

  // The tracer's clean-up: diagonals allowed, but no distance beyond the
  // 0.01 that counts as on the line.
  EXPECT_TRUE(set.RemoveRedundantPoints(true, true, 0, 0));
  EXPECT_EQ(set[0]->Count(), 4);  // both contours are visited, not only the first that changed
  EXPECT_EQ(set[0]->Get(1)->Coordinate, (TCoordinatePoint{10, 0}));
  EXPECT_EQ(set[1]->Count(), 5);
  EXPECT_EQ(clean->Count(), 4);

  EXPECT_TRUE(set.RemoveRedundantPoints(true, true, 0.5, 0.5));
  EXPECT_EQ(set[1]->Count(), 4);
  EXPECT_FALSE(set.RemoveRedundantPoints(true, true, 0.5, 0.5));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Checks how TCoordinateList filters added points, finds its extremes and walks its points as a
 * closed outline. The extreme queries sort the list itself, so the tests read the points straight
 * after a query, and the order of calls decides what they see. Resampling appends to a target
 * list, which is cleared between runs so that each count covers one run.
 */
#include "font/primitives/coordinate_list.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TCoordinateList ListOf(std::initializer_list<TCoordinatePoint> aPoints) {
  TCoordinateList list;
  list.AddRange(aPoints);
  return list;
}

std::vector<TCoordinatePoint> Points(const TCoordinateList& aList) { return aList.Items(); }

TEST(CoordinateList, FilteredAdding) {
  TCoordinateList list;
  list.AddCoordinateSpecial({0, 0});
  // The tolerance applies to X and Y separately: this point is about 0.112 from (0, 0) in a
  // straight line, yet it is dropped.
  list.AddCoordinateSpecial({0.05, 0.1});  // within 0.1 of the last point, inclusive
  list.AddCoordinateSpecial({0.2, 0});
  list.AddCoordinateSpecial({0, 0});  // only the last point is looked at
  EXPECT_EQ(Points(list), (std::vector<TCoordinatePoint>{{0, 0}, {0.2, 0}, {0, 0}}));

  TCoordinateList unique;
  unique.AddCoordinateUnique({1, 1});
  unique.AddCoordinateUnique({1, 1});
  unique.AddCoordinateUnique({1.0000001, 1});  // exact comparison
  EXPECT_EQ(unique.Count(), 2);
  // HasEqual allows a tolerance that AddCoordinateUnique does not, so a point can count as present
  // here and still be added as unique.
  EXPECT_TRUE(unique.HasEqual({1.00000001, 1}));
  EXPECT_TRUE(unique.HasEqual({1.0000002, 1}));  // within 1e-7 of the second point
  EXPECT_FALSE(unique.HasEqual({1.0000003, 1}));
  EXPECT_FALSE(TCoordinateList().HasEqual({0, 0}));
}

TEST(CoordinateList, ExtremeQueriesSortInPlace) {
  TCoordinateList list = ListOf({{3, 1}, {1, 7}, {1, 2}});
  // The sort is by X and then by Y, both ascending, so of the two points with X 1 the lower one
  // comes first.
  EXPECT_EQ(list.PointMostLeft(), (TCoordinatePoint{1, 2}));
  EXPECT_EQ(Points(list), (std::vector<TCoordinatePoint>{{1, 2}, {1, 7}, {3, 1}}));
  EXPECT_EQ(list.PointMostRight(), (TCoordinatePoint{3, 1}));
  // This query sorts by Y and then by X and takes the last point, which undoes the left-to-right
  // order of the earlier queries.
  EXPECT_EQ(list.PointMostTop(), (TCoordinatePoint{1, 7}));
  EXPECT_EQ(Points(list), (std::vector<TCoordinatePoint>{{3, 1}, {1, 2}, {1, 7}}));
  // Y is halfway between the points that share the smallest X: (2 + 7) / 2 = 4.5.
  EXPECT_EQ(list.PointCenterLeft(), (TCoordinatePoint{1, 4.5}));

  TCoordinateList ties = ListOf({{5, 2}, {5, 9}, {-1, 9}});
  EXPECT_EQ(ties.PointMostRight(), (TCoordinatePoint{5, 9}));
  EXPECT_EQ(ties.PointMostTop(), (TCoordinatePoint{5, 9}));
  ties.SortVertical();
  EXPECT_EQ(Points(ties), (std::vector<TCoordinatePoint>{{5, 2}, {-1, 9}, {5, 9}}));

  TCoordinateList empty;
  // An empty list answers (0, 0), which looks like a real point at the origin; callers that care
  // must check Count first.
  EXPECT_EQ(empty.PointMostLeft(), (TCoordinatePoint{0, 0}));
  EXPECT_EQ(empty.PointMostRight(), (TCoordinatePoint{0, 0}));
  EXPECT_EQ(empty.PointMostTop(), (TCoordinatePoint{0, 0}));
  EXPECT_EQ(empty.PointCenterLeft(), (TCoordinatePoint{0, 0}));
  TCoordinateList single = ListOf({{4, -2}});
  EXPECT_EQ(single.PointCenterLeft(), (TCoordinatePoint{4, -2}));

  // A point that is no number must not break the sort.
  TCoordinateList odd = ListOf({{2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 0}, {0, 0}});
  odd.SortHorizontal();
  // NaN compares false with everything, which breaks the strict ordering std::sort requires. Where
  // the point ends up is left open; only the count is checked.
  EXPECT_EQ(odd.Count(), 4);
}

TEST(CoordinateList, SquarePerimeterAndResampling) {
  const TCoordinateList square = ListOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The closing edge from the last point back to the first is included: 4 * 10 = 40.
  EXPECT_EQ(square.PointLength(), 40);
  EXPECT_EQ(TCoordinateList().PointLength(), 0);
  EXPECT_EQ(ListOf({{3, 4}}).PointLength(), 0);
  EXPECT_EQ(ListOf({{0, 0}, {3, 4}}).PointLength(), 10);  // there and back

  TCoordinateList samples;
  // The second argument is a number of equal parts, not a length: 40 / 4 gives a step of 10. The
  // start is added again at the end, so n parts give n + 1 samples.
  square.AddPointsByLength(samples, 4);
  EXPECT_EQ(Points(samples), (std::vector<TCoordinatePoint>{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));

  samples.Clear();
  square.AddPointsByLength(samples, 8);
  EXPECT_EQ(samples.Count(), 9);
  EXPECT_EQ(samples[1], (TCoordinatePoint{5, 0}));
  // Sample 7 lies at 7 * 5 = 35 along the outline, 5 past the corner (0, 10) on the closing edge.
  EXPECT_EQ(samples[7], (TCoordinatePoint{0, 5}));

  samples.Clear();
  square.AddPointsByLength(samples, 0);
  TCoordinateList().AddPointsByLength(samples, 4);
  EXPECT_EQ(samples.Count(), 0);

  // Into the list itself: the walk uses the points as they were.
  TCoordinateList self = square;
  self.AddPointsByLength(self, 4);
  // Four original points plus five samples make nine.
  EXPECT_EQ(self.Count(), 9);  // the first sample (0, 0) follows (0, 10) and is kept

  // An infinite perimeter must not loop for ever.
  TCoordinateList huge = ListOf({{0, 0}, {std::numeric_limits<double>::infinity(), 0}});
  samples.Clear();
  huge.AddPointsByLength(samples, 3);
  EXPECT_LE(samples.Count(), 3);
}

TEST(CoordinateList, RemoveLastIfEqualToFirst) {
  TCoordinateList closed = ListOf({{0, 0}, {5, 5}, {0.05, 0}});
  closed.RemoveLastIfEqualToFirst();
  EXPECT_EQ(closed.Count(), 2);
  closed.RemoveLastIfEqualToFirst();
  EXPECT_EQ(closed.Count(), 2);
  TCoordinateList single = ListOf({{1, 1}});
  // With one point, first and last are the same element, which must not remove itself.
  single.RemoveLastIfEqualToFirst();
  EXPECT_EQ(single.Count(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

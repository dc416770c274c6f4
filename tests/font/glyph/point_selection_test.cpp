/*
 * Tests an ordered set of element and point index pairs that keeps insertion order until it is
 * sorted. The selection can follow a point insertion in the outline, bring a pair to the front,
 * and travel through a stream with its mode. Loading is all or nothing: a failed read leaves the
 * former items and mode in place.
 */
#include "font/glyph/point_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(PointSelection, AddsEachPairOnceAndSortsByElementThenPoint) {
  TPointSelection selection;
  selection.AddSelection(2, 5);
  selection.AddSelection(1, 7);
  selection.AddSelection(2, 5);  // already there
  selection.AddSelection(5, 2);  // the swapped pair is another point
  selection.AddSelection(1, 3);
  selection.AddSelection(-1, 9);
  ASSERT_EQ(selection.Count(), 5);
  EXPECT_EQ(selection[0], (TPointSelectionItem{2, 5}));  // insertion order until sorted

  selection.SortByIndex();
  const std::vector<TPointSelectionItem> expected{{-1, 9}, {1, 3}, {1, 7}, {2, 5}, {5, 2}};
  EXPECT_EQ(selection.Items(), expected);
}

TPointSelection Points(std::initializer_list<TPointSelectionItem> aItems) {
  TPointSelection selection;
  for (const TPointSelectionItem& item : aItems) selection.Add(item);
  return selection;
}

TEST(PointSelection, EditsFollowTheOutline) {
  TPointSelection inserted = Points({{0, 1}, {0, 2}, {1, 2}});
  // A point inserted at index 2 of element 0 pushes (0,2) to (0,3); (0,1) lies before it and (1,2)
  // belongs to another element.
  inserted.PointInserted(0, 2);
  EXPECT_EQ(inserted.Items(), (std::vector<TPointSelectionItem>{{0, 1}, {0, 3}, {1, 2}}));

  TPointSelection restricted = Points({{1, 5}, {0, 7}, {1, 2}});
  // Element 1 had two points, and (1,2) is kept although (1,5) was added first.
  restricted.RestrictOnePerElement();
  EXPECT_EQ(restricted.Items(), (std::vector<TPointSelectionItem>{{0, 7}, {1, 2}}));

  TPointSelection points = Points({{0, 1}, {2, 3}, {4, 5}});
  // A pair already present moves to the front instead of being added twice.
  points.AddFirstSelection(2, 3);
  points.AddFirstSelection(9, 9);
  EXPECT_EQ(points.Items(), (std::vector<TPointSelectionItem>{{9, 9}, {2, 3}, {0, 1}, {4, 5}}));
  points.ToggleSelection(0, 1);
  points.RemoveSelection(7, 7);
  EXPECT_FALSE(points.PointSelectionExists(0, 1));
  // The items are now (9,9), (2,3), (4,5). The result is the first position here that the argument
  // also contains, whatever the argument's own order.
  EXPECT_EQ(points.FindFirst(Points({{4, 5}, {2, 3}})), 1);
  EXPECT_EQ(points.FindFirst(Points({{5, 4}})), -1);
}

TEST(PointSelection, StreamKeepsModeAndRefusesDamagedCounts) {
  TPointSelection points = Points({{3, 1}, {0, 4}});
  points.SetPointSelectionMode(psmResize);
  TMemoryStream stream;
  points.SaveToStream(stream);
  // One mode byte, a 4-byte count and two items of 8 bytes: 1 + 4 + 16 = 21.
  EXPECT_EQ(stream.Size(), 21);
  stream.SetPosition(0);
  TPointSelection read;
  read.LoadFromStream(stream);
  EXPECT_EQ(read.Items(), points.Items());
  EXPECT_EQ(read.PointSelectionMode(), psmResize);

  TPointSelection copy;
  copy.Assign(points);
  EXPECT_EQ(copy.PointSelectionMode(), psmResize);
  EXPECT_EQ(copy.Items(), points.Items());

  TMemoryStream damaged;
  WriteUInt8(damaged, psmMove);
  WriteInt32(damaged, 3);  // three items claimed, one stored
  WriteInt32(damaged, 1);
  WriteInt32(damaged, 1);
  damaged.SetPosition(0);
  EXPECT_THROW(read.LoadFromStream(damaged), EReadError);
  EXPECT_EQ(read.Items(), points.Items());
  EXPECT_EQ(read.PointSelectionMode(), psmResize);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

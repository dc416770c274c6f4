#include "font/glyph/point_selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillane {
namespace {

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

}  // namespace
}  // namespace quillane

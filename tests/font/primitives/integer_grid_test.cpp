/*
 * Checks a grid of integers and its two options for positions outside it. Without them such a
 * position throws; the border option covers the ring of cells around the grid, the bounding box
 * option positions at any distance. A covered read gives the out-of-bounding value and a covered
 * write is dropped.
 */
#include "font/primitives/integer_grid.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(IntegerGrid, CreatedWithTheInitialValue) {
  TDynamicIntegerArray grid(3, 4, 7);
  EXPECT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.Columns(), 4);
  EXPECT_FALSE(grid.AllowOneBorderAroundActualArray());
  EXPECT_FALSE(grid.AllowOutOfBoundingBox());
  EXPECT_EQ(grid.OutOfBoundingValue(), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.GetValue(r, c), 7);
  grid.SetValue(2, 3, -5);
  grid.SetValue(0, 1, 9);
  EXPECT_EQ(grid.GetValue(2, 3), -5);
  EXPECT_EQ(grid.GetValue(0, 1), 9);
  EXPECT_EQ(grid.GetValue(1, 0), 7);  // row-major cells do not alias
}

TEST(IntegerGrid, BorderOptionCoversOneCellAround) {
  TDynamicIntegerArray grid(3, 4, 7);
  grid.SetAllowOneBorderAroundActualArray(true);
  grid.SetOutOfBoundingValue(-1);
  // One coordinate on the border is enough: (-1, 10) is accepted because row -1 is the border,
  // however far column 10 lies outside.
  const int cells[][2] = {{-1, 0}, {3, 2}, {1, -1}, {0, 4}, {-1, 10}, {500, -1}};
  for (const auto& c : cells) {
    grid.SetValue(c[0], c[1], 42);
    EXPECT_EQ(grid.GetValue(c[0], c[1]), -1) << c[0] << "," << c[1];
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.GetValue(r, c), 7);
  // Two cells away is not covered: a caller error, caught instead of
  // corrupting memory.
  EXPECT_THROW(grid.GetValue(-2, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(grid.SetValue(0, 5, 1), EArgumentOutOfRangeException);
}

TEST(IntegerGrid, OutOfBoundingBoxOption) {
  TDynamicIntegerArray grid(2, 2, 0);
  EXPECT_THROW(grid.GetValue(10, 10), EArgumentOutOfRangeException);
  EXPECT_THROW(grid.SetValue(-1, 0, 1), EArgumentOutOfRangeException);
  // Column 2 would fall on cell (1, 0) in row-major storage, so each coordinate has to be checked
  // on its own.
  EXPECT_THROW(grid.GetValue(0, 2), EArgumentOutOfRangeException);
  grid.SetAllowOutOfBoundingBox(true);
  grid.SetOutOfBoundingValue(3);
  EXPECT_EQ(grid.GetValue(10, 10), 3);
  EXPECT_EQ(grid.GetValue(-7, 1), 3);
  grid.SetValue(10, 10, 8);
  EXPECT_EQ(grid.GetValue(1, 1), 0);

  EXPECT_THROW(TDynamicIntegerArray(-1, 2, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(TDynamicIntegerArray::ForOverwrite(3, -2), EArgumentOutOfRangeException);
  // Unset cells, but the size, options and copies of any grid.
  TDynamicIntegerArray unset = TDynamicIntegerArray::ForOverwrite(3, 4);
  EXPECT_EQ(unset.Rows(), 3);
  EXPECT_EQ(unset.Columns(), 4);
  EXPECT_FALSE(unset.AllowOutOfBoundingBox());
  for (int32_t i = 0; i < 12; ++i) unset.Data()[i] = i;
  const TDynamicIntegerArray copy = unset;
  // Cell (2, 3) lies at 2 * 4 + 3 = 11.
  EXPECT_EQ(copy.GetValue(2, 3), 11);
  EXPECT_THROW(copy.GetValue(3, 0), EArgumentOutOfRangeException);
  TDynamicIntegerArray empty(0, 5, 0);
  empty.SetAllowOneBorderAroundActualArray(true);
  EXPECT_EQ(empty.GetValue(0, 0), 0);  // row 0 is the border of an empty grid
  // With no rows the border rows are -1 and 0, so row 1 is already beyond them.
  EXPECT_THROW(empty.GetValue(1, 0), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

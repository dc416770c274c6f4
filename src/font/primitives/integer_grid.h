// TDynamicIntegerArray: a rectangular grid of integers addressed by row and
// column, sized at creation; the bitmap-to-contour tracer keeps its pixel
// marks and labels in such grids. Two options let the tracer look at the
// neighbours of border pixels without testing bounds itself: reads outside
// the grid then give OutOfBoundingValue and writes there are dropped.
//
// An access outside the grid that neither option covers raises
// EArgumentOutOfRangeException instead of touching memory that is not the
// grid's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/uninitialized_allocator.h"

namespace quillane {

class TDynamicIntegerArray {
 public:
  // Every cell set to aInitialValue, both options off. Negative sizes raise
  // EArgumentOutOfRangeException.
  TDynamicIntegerArray(int32_t aRows, int32_t aColumns, int32_t aInitialValue);
  // The same grid with its cells left unset: only for a maker that writes
  // every cell before any is read.
  static TDynamicIntegerArray ForOverwrite(int32_t aRows, int32_t aColumns);

  int32_t Rows() const { return fRows; }
  int32_t Columns() const { return fColumns; }

  // Decides in this order: with AllowOneBorderAroundActualArray, a row of -1
  // or Rows, or a column of -1 or Columns, is outside (each coordinate by
  // itself: (-1, 500) is outside whatever the column count); then, with
  // AllowOutOfBoundingBox, any row or column beyond the grid is outside;
  // otherwise the cell itself is meant.
  // A cell inside the grid is never an outside one under either option, so
  // it is read and written directly; the tracer's passes make millions of
  // such accesses.
  int32_t GetValue(int32_t aRow, int32_t aColumn) const {
    if (Inside(aRow, aColumn)) return fMatrix[Offset(aRow, aColumn)];
    return IsOutside(aRow, aColumn) ? fOutOfBoundingValue : fMatrix[Offset(aRow, aColumn)];
  }
  void SetValue(int32_t aRow, int32_t aColumn, int32_t aValue) {
    if (Inside(aRow, aColumn) || !IsOutside(aRow, aColumn)) fMatrix[Offset(aRow, aColumn)] = aValue;
  }

  // The cells themselves, row after row (Rows x Columns), for passes over
  // the whole grid.
  int32_t* Data() { return fMatrix.data(); }
  const int32_t* Data() const { return fMatrix.data(); }

  bool AllowOneBorderAroundActualArray() const { return fAllowOneBorderAroundActualArray; }
  void SetAllowOneBorderAroundActualArray(bool aValue) { fAllowOneBorderAroundActualArray = aValue; }
  bool AllowOutOfBoundingBox() const { return fAllowOutOfBoundingBox; }
  void SetAllowOutOfBoundingBox(bool aValue) { fAllowOutOfBoundingBox = aValue; }
  int32_t OutOfBoundingValue() const { return fOutOfBoundingValue; }
  void SetOutOfBoundingValue(int32_t aValue) { fOutOfBoundingValue = aValue; }

 private:
  // True when the options make the access an outside one; raises when the
  // cell is outside the grid and no option covers it.
  bool IsOutside(int32_t aRow, int32_t aColumn) const;
  bool Inside(int32_t aRow, int32_t aColumn) const {
    return static_cast<uint32_t>(aRow) < static_cast<uint32_t>(fRows) &&
           static_cast<uint32_t>(aColumn) < static_cast<uint32_t>(fColumns);
  }
  size_t Offset(int32_t aRow, int32_t aColumn) const {
    return static_cast<size_t>(aRow) * static_cast<size_t>(fColumns) + static_cast<size_t>(aColumn);
  }

  TDynamicIntegerArray() = default;

  // Growing the storage leaves new cells unset (ForOverwrite); the
  // constructor fills them.
  std::vector<int32_t, TUninitializedAllocator<int32_t>> fMatrix;  // row-major
  int32_t fRows = 0;
  int32_t fColumns = 0;
  bool fAllowOneBorderAroundActualArray = false;
  bool fAllowOutOfBoundingBox = false;
  int32_t fOutOfBoundingValue = 0;
};

}  // namespace quillane

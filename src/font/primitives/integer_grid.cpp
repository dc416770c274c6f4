/*
 * Builds row-major integer grids and judges the cell accesses that fail the inline bounds test.
 * GetValue and SetValue call IsOutside only after that test, so it settles whether an option
 * covers the access or an exception is raised.
 */
#include "font/primitives/integer_grid.h"

#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

TDynamicIntegerArray::TDynamicIntegerArray(int32_t aRows, int32_t aColumns, int32_t aInitialValue) {
  if (aRows < 0 || aColumns < 0)
    throw EArgumentOutOfRangeException(
        SafeFormat("A grid cannot have %d rows and %d columns", {aRows, aColumns}));
  // Widened before multiplying, as 70000 x 70000 cells would overflow int32_t. Negative sizes must
  // be refused first, since the cast would make them huge.
  fMatrix.assign(static_cast<size_t>(aRows) * static_cast<size_t>(aColumns), aInitialValue);
  fRows = aRows;
  fColumns = aColumns;
}

TDynamicIntegerArray TDynamicIntegerArray::ForOverwrite(int32_t aRows, int32_t aColumns) {
  if (aRows < 0 || aColumns < 0)
    throw EArgumentOutOfRangeException(
        SafeFormat("A grid cannot have %d rows and %d columns", {aRows, aColumns}));
  TDynamicIntegerArray grid;
  grid.fMatrix.resize(static_cast<size_t>(aRows) * static_cast<size_t>(aColumns));
  grid.fRows = aRows;
  grid.fColumns = aColumns;
  return grid;
}

bool TDynamicIntegerArray::IsOutside(int32_t aRow, int32_t aColumn) const {
  // With 3 rows, row 3 passes here, but row 4 at column 0 needs the other option.
  if (fAllowOneBorderAroundActualArray &&
      (aRow == -1 || aRow == fRows || aColumn == -1 || aColumn == fColumns))
    return true;
  const bool inside = aRow >= 0 && aRow < fRows && aColumn >= 0 && aColumn < fColumns;
  if (inside) return false;
  if (fAllowOutOfBoundingBox) return true;
  throw EArgumentOutOfRangeException(SafeFormat("The cell (%d, %d) lies outside the grid of %d rows and %d columns",
                                                {aRow, aColumn, fRows, fColumns}));
}

}  // namespace quillane

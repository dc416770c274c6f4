// TCoordinateList: the plain list of points the geometry code passes around
// (collected crossings, extreme points, hit-test points, the exclusion list
// of the line crossings), with duplicate-filtered adding, extreme-point
// queries and the perimeter and resampling of the closed polygon the points
// form (point i joins point i + 1, the last joins the first).
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TCoordinateList : public TValueList<TCoordinatePoint> {
 public:
  // Appends the point unless the last point of the list lies within 0.1 of
  // it in both X and Y (only the last point is looked at).
  void AddCoordinateSpecial(const TCoordinatePoint& aCoordinate);
  // Appends the point unless one with exactly the same X and Y is present.
  void AddCoordinateUnique(const TCoordinatePoint& aCoordinate);
  // Some point equals it within 1e-7 in both coordinates.
  bool HasEqual(const TCoordinatePoint& aCoordinate) const;

  // By X, ties by Y (exact); by Y, ties by X.
  void SortHorizontal();
  void SortVertical();

  // The queries sort the list in place and leave it sorted; an empty list
  // gives (0, 0).
  // Smallest X, then smallest Y.
  TCoordinatePoint PointMostLeft();
  // Largest X, then largest Y.
  TCoordinatePoint PointMostRight();
  // Largest Y, then largest X.
  TCoordinatePoint PointMostTop();
  // The midpoint of the two leftmost points, or the only point.
  TCoordinatePoint PointCenterLeft();

  // The perimeter of the closed polygon; 0 for fewer than two points.
  double PointLength() const;
  // With more than one point: deletes the last point when it lies within
  // 0.1 of the first in both X and Y.
  void RemoveLastIfEqualToFirst();
  // Appends to aPoints aCount points evenly spaced along the closed
  // polygon's perimeter, starting with the first point, each added with
  // AddCoordinateSpecial; the first point can come again at the end. aPoints
  // may be this list itself.
  void AddPointsByLength(TCoordinateList& aPoints, int32_t aCount) const;
};

}  // namespace quillane

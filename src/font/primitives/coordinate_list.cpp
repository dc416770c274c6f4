/*
 * Adds points to a list with several tests for repeats, picks out extreme points, and measures or
 * divides the outline that the points form. PointLength and AddPointsByLength treat the outline as
 * closed, with the last point joined to the first. The searches for extreme points sort the list
 * itself, so work that depends on the outline's order has to come before them.
 */
#include "font/primitives/coordinate_list.h"

#include <cmath>

#include "font/primitives/geometry.h"

namespace quillane {

namespace {

bool WithinTenth(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  return std::fabs(a.X - b.X) <= 0.1 && std::fabs(a.Y - b.Y) <= 0.1;
}

}  // namespace

void TCoordinateList::AddCoordinateSpecial(const TCoordinatePoint& aCoordinate) {
  // Only the last point is compared, axis by axis, so a point close to an earlier one is still
  // added.
  if (!Empty() && WithinTenth(fItems.back(), aCoordinate)) return;
  Add(aCoordinate);
}

void TCoordinateList::AddCoordinateUnique(const TCoordinatePoint& aCoordinate) {
  if (!Contains(aCoordinate)) Add(aCoordinate);
}

bool TCoordinateList::HasEqual(const TCoordinatePoint& aCoordinate) const {
  for (const TCoordinatePoint& p : fItems)
    if (p.IsEqual(aCoordinate)) return true;
  return false;
}

void TCoordinateList::SortHorizontal() {
  Sort([](const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.X < b.X || (a.X == b.X && a.Y < b.Y);
  });
}

void TCoordinateList::SortVertical() {
  Sort([](const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
  });
}

TCoordinatePoint TCoordinateList::PointMostLeft() {
  if (Empty()) return {};
  SortHorizontal();
  return fItems.front();
}

TCoordinatePoint TCoordinateList::PointMostRight() {
  if (Empty()) return {};
  SortHorizontal();
  return fItems.back();
}

TCoordinatePoint TCoordinateList::PointMostTop() {
  if (Empty()) return {};
  SortVertical();
  // Top means the greatest Y; among equals, the greatest X wins.
  return fItems.back();
}

TCoordinatePoint TCoordinateList::PointCenterLeft() {
  if (Empty()) return {};
  SortHorizontal();
  if (Count() == 1) return fItems[0];
  // The midpoint of the first two points in sorted order: (0, 0), (0, 10) and (5, 5) give (0, 5).
  return {(fItems[0].X + fItems[1].X) / 2, (fItems[0].Y + fItems[1].Y) / 2};
}

double TCoordinateList::PointLength() const {
  if (Count() < 2) return 0;
  double length = 0;
  for (size_t i = 1; i < fItems.size(); ++i) length += PointDistance(fItems[i - 1], fItems[i]);
  // The closing edge counts even for two points: (0, 0) and (3, 0) give 6.
  return length + PointDistance(fItems.back(), fItems.front());
}

void TCoordinateList::RemoveLastIfEqualToFirst() {
  if (Count() > 1 && WithinTenth(fItems.back(), fItems.front())) Delete(Count() - 1);
}

void TCoordinateList::AddPointsByLength(TCoordinateList& aPoints, int32_t aCount) const {
  if (Empty() || aCount <= 0) return;
  // A copy keeps the walk steady when the points go into this very list.
  const std::vector<TCoordinatePoint> points = fItems;
  const double step = PointLength() / aCount;
  double target = step;
  double walked = 0;
  aPoints.AddCoordinateSpecial(points.front());
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const TCoordinatePoint& a = points[i];
    const TCoordinatePoint& b = points[(i + 1) % n];
    const double length = PointDistance(a, b);
    // Coinciding points would make the division below one by zero.
    if (length > 1e-10) {
      // An edge may receive several points or none: on a square of side 10 with aCount 8 the step
      // is 5, and the first edge gets points at 5 and 10. The last target falls back on the
      // starting point, a repeat that RemoveLastIfEqualToFirst can take off.
      while (target - walked <= length) {
        const double f = (target - walked) / length;
        aPoints.AddCoordinateSpecial({a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f});
        const double next = target + step;
        // An infinite or vanishing step would never move the target on.
        if (!(next > target)) return;
        target = next;
      }
    }
    walked += length;
  }
}

}  // namespace quillane

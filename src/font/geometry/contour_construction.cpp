// TContour: creating and inserting points, whole-contour edits (ellipse,
// rounding, moving, rotating the start, doubling a stroke), the repairs of
// illegal point sequences, and splitting and bending a segment.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/outline_optimizer.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// A grip at the very end of a segment would need an infinitely strong bend;
// the parameter is held this far from the ends.
constexpr double kMinGripParameter = 0.01;

// A parameter that is not finite, as from a division by zero, becomes the middle of the segment;
// 0.001 becomes 0.01.
double ClampGrip(double t) {
  if (!std::isfinite(t)) return 0.5;
  return std::clamp(t, kMinGripParameter, 1 - kMinGripParameter);
}

TCoordinatePoint Clamped(const TCoordinatePoint& aPoint) { return ClampPointToRange(aPoint); }

TCoordinatePoint Plus(const TCoordinatePoint& a, const TCoordinatePoint& b) { return a.Add(b); }
TCoordinatePoint Times(const TCoordinatePoint& p, double f) { return {p.X * f, p.Y * f}; }

// The control point that makes the quadratic from aStart to aEnd pass
// through aThrough at the parameter t (0 < t < 1).
TCoordinatePoint ControlThrough(const TCoordinatePoint& aStart, const TCoordinatePoint& aEnd,
                                const TCoordinatePoint& aThrough, double t) {
  // The line from the control through aThrough meets the chord at k, and the distance from k to
  // aThrough, divided by ratio, leads on to the control. For (0, 0) to (100, 0) through (50, 30)
  // at t = 0.5, s is 0.5, ratio is 1 and k is (50, 0), which gives the control (50, 60). At t = 0
  // or 1 ratio would be 0, so callers clamp t first.
  const double s = t * t + (1 - t) * (1 - t);
  const double u = (1 - t) * (1 - t) / s;
  const double ratio = std::fabs((s - 1) / s);
  const TCoordinatePoint k = Plus(Times(aStart, u), Times(aEnd, 1 - u));
  return aThrough.Subtract(Times(k.Subtract(aThrough), 1 / ratio));
}

// The coordinates of the two templates, in a 100 by 100 box around (50, 50),
// starting at the bottom and running through the left side first.
struct TTemplatePoint {
  double X, Y;
  bool On;
};

// kQ1 and kQ3 mirror each other about 50, as do kQ2 and kQ4. The node (kQ2, kQ2) lies 35.355 from
// the centre on both axes, which is a distance of 50, so it sits on the circle.
constexpr double kQ1 = 29.28932188134525;
constexpr double kQ2 = 14.644660940672624;
constexpr double kQ3 = 70.71067811865476;
constexpr double kQ4 = 85.35533905932738;
// Nodes and controls alternate, giving eight quadratic segments. The last control closes the
// contour to the first node, so the start is not repeated.
constexpr std::array<TTemplatePoint, 16> kQuadraticEllipse{{
    {50, 0, true},
    {kQ1, 0, false},
    {kQ2, kQ2, true},
    {0, kQ1, false},
    {0, 50, true},
    {0, kQ3, false},
    {kQ2, kQ4, true},
    {kQ1, 100, false},
    {50, 100, true},
    {kQ3, 100, false},
    {kQ4, kQ4, true},
    {100, kQ3, false},
    {100, 50, true},
    {100, kQ1, false},
    {kQ4, kQ2, true},
    {kQ3, 0, false},
}};

constexpr double kC1 = 22.38576250846033;
constexpr double kC2 = 77.61423749153967;
// Each node is followed by two controls, giving four cubic segments, the last one ending at the
// first node. Halfway through the first segment X is (50 + 3 * 22.38576) / 8 = 14.64466, the same
// diagonal point as kQ2 in the quadratic template.
constexpr std::array<TTemplatePoint, 12> kCubicEllipse{{
    {50, 0, true},
    {kC1, 0, false},
    {0, kC1, false},
    {0, 50, true},
    {0, kC2, false},
    {kC1, 100, false},
    {50, 100, true},
    {kC2, 100, false},
    {100, kC2, false},
    {100, 50, true},
    {100, kC1, false},
    {kC2, 0, false},
}};

}  // namespace

// ---- creating points

TTrueTypePoint* TContour::AddNewCoordinatePoint(const TCoordinatePoint& aPoint, bool OnCurve,
                                                TTrueTypePointFlags aFlags) {
  // The unique_ptr keeps the point until Add has returned, so an exception from Add does not leak
  // it. After release the contour is responsible for the point, and callers must not delete the
  // pointer they get.
  auto point = std::make_unique<TTrueTypePoint>(aPoint, OnCurve, aFlags);
  Add(point.get());
  return point.release();
}

void TContour::AddNewPoint(int32_t X, int32_t Y, bool OnCurve) {
  AddNewCoordinatePoint({static_cast<double>(X), static_cast<double>(Y)}, OnCurve);
}

void TContour::AddNewPointDouble(double X, double Y, bool OnCurve) { AddNewCoordinatePoint({X, Y}, OnCurve); }

// Ownership passes as in AddNewCoordinatePoint. The point formerly at Index and those after it
// move up by one, so code that inserts in a loop has to allow for the shift.
TTrueTypePoint* TContour::InsertNewCoordinatePoint(int32_t Index, const TCoordinatePoint& aPoint, bool OnCurve) {
  auto point = std::make_unique<TTrueTypePoint>(aPoint, OnCurve);
  Insert(Index, point.get());
  return point.release();
}

namespace {

[[noreturn]] void RaiseForeignPoint() { RaiseFontException("The point does not belong to the contour"); }

}  // namespace

TTrueTypePoint* TContour::InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint,
                                                        const TCoordinatePoint& aPoint, bool OnCurve) {
  // The cast is needed because IndexOf takes a non-const pointer; the point is looked up, not
  // changed. For the last point, index + 1 equals Count and the new point is appended.
  const int32_t index = IndexOf(const_cast<TTrueTypePoint*>(aCurrentPoint));
  if (index < 0) RaiseForeignPoint();
  return InsertNewCoordinatePoint(index + 1, aPoint, OnCurve);
}

TTrueTypePoint* TContour::InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint,
                                                         const TCoordinatePoint& aPoint, bool OnCurve) {
  const int32_t index = IndexOf(const_cast<TTrueTypePoint*>(aCurrentPoint));
  if (index < 0) RaiseForeignPoint();
  return InsertNewCoordinatePoint(index, aPoint, OnCurve);
}

void TContour::InsertNewOnCurveCoordinatePoint(int32_t Index, const TCoordinatePoint& aPoint) {
  InsertNewCoordinatePoint(Index, aPoint, true);
}

void TContour::InsertNewPointDouble(int32_t Index, double X, double Y, bool OnCurve) {
  InsertNewCoordinatePoint(Index, {X, Y}, OnCurve);
}

// ---- whole-contour operations

void TContour::AsEllipse(double aCX, double aCY, double aRX, double aRY) {
  // The contour is empty before the template goes in: nothing to convert,
  // the curve kind stays.
  Clear();
  // A generic lambda, because the two templates are arrays of different sizes.
  auto append = [this](const auto& aTemplate) {
    for (const TTemplatePoint& p : aTemplate) AddNewPointDouble(p.X, p.Y, p.On);
  };
  if (fBezierCurve == bcCubicCFF) {
    append(kCubicEllipse);
  } else {
    append(kQuadraticEllipse);
  }
  // Scales the 100 by 100 box to twice the radii and moves its corner to centre minus radius. With
  // aCX = 200 and aRX = 30 the factor is 0.6 and the offset 170, so template X values 0, 50 and
  // 100 become 170, 200 and 230.
  TCM matrix = IdentityMatrix();
  matrix[0][0] = aRX * 2 / 100;
  matrix[1][1] = aRY * 2 / 100;
  matrix[0][2] = aCX - aRX;
  matrix[1][2] = aCY - aRY;
  TransMatrix(matrix);
}

void TContour::RoundCoordinates() {
  for (TTrueTypePoint* point : fItems) point->Coordinate = point->Coordinate.Round();
}

void TContour::RoundCoordinatesEx(int32_t aDecimals) {
  // Two decimals give a factor of 100, so 12.3456 becomes 1234.56, then 1235, then 12.35. Zero or
  // negative aDecimals leave the factor at 1 and round to whole numbers.
  double factor = 1;
  for (int32_t i = 0; i < aDecimals && std::isfinite(factor); ++i) factor *= 10;
  auto round = [factor](double v) {
    const double r = std::nearbyint(v * factor) / factor;
    // A factor or product too large for a double gives infinity or NaN here; the coordinate then
    // keeps its old value.
    return std::isfinite(r) ? r : v;
  };
  for (TTrueTypePoint* point : fItems) {
    point->Coordinate.X = round(point->Coordinate.X);
    point->Coordinate.Y = round(point->Coordinate.Y);
  }
}

void TContour::MovePoints(double DiffX, double DiffY) {
  for (TTrueTypePoint* point : fItems) {
    point->Coordinate.X += DiffX;
    point->Coordinate.Y += DiffY;
  }
}

void TContour::MarkAllOrg() {
  // Replaces the whole flag set, so other marks on the point, such as ttpfVirtual, are lost.
  for (TTrueTypePoint* point : fItems) point->Flags = TTrueTypePointFlags{ttpfOriginal};
}

void TContour::StartWithOnAtBottomLeft() {
  const int32_t n = Count();
  if (n < 2) return;
  // Point 0 is the first candidate even when it is a control; the first node found replaces it. A
  // contour without nodes keeps its start.
  int32_t best = 0;
  for (int32_t i = 1; i < n; ++i) {
    const TTrueTypePoint& point = *fItems[static_cast<size_t>(i)];
    if (!point.OnCurve) continue;
    const TTrueTypePoint& current = *fItems[static_cast<size_t>(best)];
    // Heights are compared after rounding, so nodes at 0.2 and -0.3 count as equally low and X
    // decides. Nodes at (10, 0), (40, 0) and (40, 50) make (40, 0) the start.
    const double y = std::nearbyint(point.Coordinate.Y);
    const double bestY = std::nearbyint(current.Coordinate.Y);
    // Of the lowest nodes the rightmost wins.
    if (!current.OnCurve || y < bestY ||
        (y == bestY && std::nearbyint(point.Coordinate.X) > std::nearbyint(current.Coordinate.X))) {
      best = i;
    }
  }
  SetFirstPoint(best);
}

void TContour::OptimizeContour(double aTolerance, bool aForceOnCurveExtremePoints) {
  if (Count() < 2) return;
  // One optimizer per call: its runs belong to this contour.
  TOutlineOptimizer optimizer;
  optimizer.Tolerance = aTolerance;
  optimizer.ForceOnCurveExtremePoints = aForceOnCurveExtremePoints;
  optimizer.OptimizeOutline(*this);
}

// Appends the way back, so that the contour runs along its own outline in both directions. Fewer
// than three points are left alone.
void TContour::PerformDoubleStroke() {
  const int32_t n = Count();
  if (n < 3) return;
  const bool cubic = fBezierCurve == bcCubicCFF;
  // The copies are made from the original points, indexes as before the
  // first copy.
  std::vector<const TTrueTypePoint*> original(fItems.begin(), fItems.end());
  if (!fClosed) {
    // A cubic stroke ending in a control would get three controls in a row at the turn (c1, c2,
    // c1), which breaks the pairs a cubic contour needs.
    if (cubic && !(original.front()->OnCurve && original.back()->OnCurve)) return;
    // The two end points are not doubled: A B C D becomes A B C D C B, and closing the contour
    // leads from B back to A.
    for (int32_t i = n - 2; i >= 1; --i) AddCopy(*original[static_cast<size_t>(i)]);
  } else {
    if (cubic && !original.front()->OnCurve) return;
    // A closed contour first returns to its start, then runs back: A B C D becomes A B C D A D C
    // B.
    AddCopy(*original.front());
    for (int32_t i = n - 1; i >= 1; --i) AddCopy(*original[static_cast<size_t>(i)]);
  }
}

// Moves the points from aStart up to, but not including, aEnd to the end of aContour. An aEnd
// below aStart wraps around: with six points, 4 to 2 moves points 4, 5, 0, 1 and leaves 2 and 3.
// Equal indexes move nothing. The range is checked before the first point leaves.
void TContour::MoveRangeTo(TContour& aContour, int32_t aStart, int32_t aEnd) {
  const int32_t n = Count();
  if (aStart < 0 || aStart > n || aEnd < 0 || aEnd > n) RaiseOutOfRange();
  auto move = [&](int32_t aFrom, int32_t aCount) {
    // The index stays the same, because Extract closes the gap and the next point slides into it.
    for (int32_t i = 0; i < aCount; ++i) aContour.Add(Extract(aFrom));
  };
  if (aEnd >= aStart) {
    move(aStart, aEnd - aStart);
  } else {
    move(aStart, n - aStart);
    // Taking the tail first leaves the indexes at the front valid.
    move(0, aEnd);
  }
}

// ---- implied points and repairs

void TContour::AddOffCurvesBetweenOnCurves() {
  const int32_t n = Count();
  const bool cubic = fBezierCurve == bcCubicCFF;
  // Runs backwards so that insertions at i + 1 do not shift the pairs still to come. The first
  // pass joins the last point to the first.
  for (int32_t i = n - 1; i >= 0; --i) {
    const TTrueTypePoint* a = RealPoint(i);
    const TTrueTypePoint* b = RealPoint(i + 1);
    if (!a->OnCurve || !b->OnCurve) continue;
    const TCoordinatePoint p = a->Coordinate;
    const TCoordinatePoint q = b->Coordinate;
    if (cubic) {
      // Both go in at the same index, so the later one comes first: from (0, 0) to (30, 0) the
      // contour then reads 0, 10, 20, 30. These controls are marked virtual; the quadratic one
      // below is not.
      InsertNewCoordinatePoint(i + 1, TIntersecting::PointBetweenEx(p, q, 2.0 / 3), false)->MarkVirtual();
      InsertNewCoordinatePoint(i + 1, TIntersecting::PointBetweenEx(p, q, 1.0 / 3), false)->MarkVirtual();
    } else {
      InsertNewCoordinatePoint(i + 1, MidPoint(p, q), false);
    }
  }
}

namespace {

// An on-curve midpoint between every two neighbouring controls of a
// quadratic contour, with the given flags.
void AddMidpointsBetweenControls(TContour& aContour, TTrueTypePointFlags aFlags) {
  const int32_t n = aContour.Count();
  for (int32_t i = n - 1; i >= 0; --i) {
    const TTrueTypePoint* a = aContour.RealPoint(i);
    const TTrueTypePoint* b = aContour.RealPoint(i + 1);
    if (a->OnCurve || b->OnCurve) continue;
    // This writes out the node that two neighbouring quadratic controls imply: (0, 0) and (10, 20)
    // give (5, 10). The shape stays the same, and going backwards keeps the remaining indexes
    // valid.
    aContour.InsertNewCoordinatePoint(i + 1, MidPoint(a->Coordinate, b->Coordinate), true)->Flags = aFlags;
  }
}

}  // namespace

void TContour::AddOnCurvesBetweenOffCurves() {
  if (fBezierCurve != bcQuadraticTTF) return;
  AddMidpointsBetweenControls(*this, {});
}

void TContour::FixOffOff() {
  if (fBezierCurve != bcQuadraticTTF || Count() < 2) return;
  // Same nodes as AddOnCurvesBetweenOffCurves, but flagged so that they can be told from real
  // nodes later.
  AddMidpointsBetweenControls(*this, {ttpfMarkForDeletion, ttpfVirtual});
}

// Brings runs of one or three controls to the pairs a cubic segment needs. For node, c1, c2, c3,
// node the backward pass first puts a node at c2's position before c2, then finds c1 alone between
// two nodes and doubles it: node, c1, c1, node, c2, c3, node.
void TContour::ForceValidCurve() {
  if (fBezierCurve != bcCubicCFF) return;
  const int32_t n = Count();
  for (int32_t i = n - 1; i >= 0; --i) {
    const TTrueTypePoint* previous = RealPoint(i - 1);
    const TTrueTypePoint* current = RealPoint(i);
    const TTrueTypePoint* next = RealPoint(i + 1);
    if (previous->OnCurve && !current->OnCurve && next->OnCurve) {
      InsertNewCoordinatePoint(i, current->Coordinate, false);
    } else if (!previous->OnCurve && !current->OnCurve && !next->OnCurve) {
      InsertNewCoordinatePoint(i, current->Coordinate, true);
    }
  }
}

// Looks at three consecutive points a, b, c, the last being point i, and resolves a control that
// rounds to the same position as its neighbour. Such a control bends nothing, so the straight part
// gets explicit nodes instead. Returns whether anything was changed.
bool TContour::FixDuplicateKnots() {
  if (fBezierCurve != bcQuadraticTTF || Count() < 3) return false;
  bool changed = false;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    // Read again in every pass, since an earlier one may have inserted a point.
    const int32_t n = Count();
    TTrueTypePoint* a = RealPoint(i - 2);
    TTrueTypePoint* b = RealPoint(i - 1);
    TTrueTypePoint* c = RealPoint(i);
    auto same = [](const TTrueTypePoint* p, const TTrueTypePoint* q) {
      return TIntersecting::SameRoundedPoint(p->Coordinate, q->Coordinate);
    };
    // B becomes a node halfway between its neighbours.
    auto centreB = [&]() {
      b->Coordinate = MidPoint(a->Coordinate, c->Coordinate);
      b->OnCurve = true;
    };
    if (!b->OnCurve && !c->OnCurve && same(b, c)) {
      if (a->OnCurve) {
        b->OnCurve = true;
      } else {
        // The insertion must precede centreB, which overwrites the position it copies. With a at
        // (0, 0) and b and c at (10, 0), a new node goes to (10, 0) and b becomes a node at (5,
        // 0); c stays a control.
        InsertNewCoordinatePoint(i, b->Coordinate, true);
        centreB();
      }
    } else if (!a->OnCurve && !b->OnCurve && same(a, b)) {
      if (c->OnCurve) {
        b->OnCurve = true;
      } else {
        // The mirrored case: the new node goes between a and b. The modulo is for i = 0, where b
        // is the last point of the contour.
        InsertNewCoordinatePoint((i - 1 + n) % n, b->Coordinate, true);
        centreB();
      }
    } else if (!b->OnCurve && !c->OnCurve && a->OnCurve && same(a, b)) {
      // Node a and control b coincide, so the outline runs straight from a to the node implied
      // between b and c. With a and b at (0, 0) and c at (10, 0), b becomes that node at (5, 0).
      centreB();
    } else if (!a->OnCurve && !b->OnCurve && c->OnCurve && same(c, b)) {
      centreB();
    } else {
      continue;
    }
    changed = true;
  }
  return changed;
}

// ---- splitting and bending

void TContour::SplitCubicCurve(const TInflectionItem& aInflectionItem) {
  if (Count() < 4) RaiseFontException("A contour of fewer than four points holds no cubic segment to split");
  const int32_t first = RealIndex(aInflectionItem.Index);
  // The old points are remembered by pointer, because the insertions below shift their indexes.
  const std::array<TTrueTypePoint*, 4> old{RealPoint(first), RealPoint(first + 1), RealPoint(first + 2),
                                           RealPoint(first + 3)};
  const TCubicSplit split =
      SplitCubicAt(old[0]->Coordinate, old[1]->Coordinate, old[2]->Coordinate, old[3]->Coordinate, aInflectionItem.T);
  // Both halves share the middle node: four points become seven. The new ones go in right behind
  // the old start, and the old four leave afterwards, each looked up again because every deletion
  // shifts the rest.
  static constexpr std::array<bool, 7> kOnCurve{true, false, false, true, false, false, true};
  for (int32_t k = 0; k < 7; ++k)
    InsertNewCoordinatePoint(first + 1 + k, Clamped(split[static_cast<size_t>(k)]), kOnCurve[static_cast<size_t>(k)]);
  for (TTrueTypePoint* point : old) Delete(IndexOf(point));
}

// Adds a node where the outline passes aPos and reports its index. The bounding box is a quick way
// out for positions far from the contour; a negative aMargin skips that test. On false,
// aPointIndex keeps its value.
bool TContour::SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin, int32_t& aPointIndex) {
  if (Count() < 2) return false;
  if (aMargin >= 0 &&
      !TIntersecting::PointInRect(TIntersecting::BoundingBoxAddMargin(CalculateFullBoundingBox(), aMargin), aPos))
    return false;
  TContourIterationPointOnOutline data;
  data.Point = aPos;
  data.Margin = aMargin;
  data.Process = true;
  IterateSegments([this](const TContourSegment& aSegment, TContourIterationPointOnOutline& aData,
                         bool& Abort) { PointOnOutlineSegmentProc(aSegment, aData, Abort); },
                  data);
  if (!data.Found) return false;
  aPointIndex = data.PointIndex;
  return true;
}

// Same search as SplitContourSegmentAtPos, but the segment found is bent towards aPosEnd. It
// returns false as well when the outline is hit only at segments that cannot be bent.
bool TContour::PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd, double aMargin) {
  if (Count() < 2) return false;
  if (aMargin >= 0 &&
      !TIntersecting::PointInRect(TIntersecting::BoundingBoxAddMargin(CalculateFullBoundingBox(), aMargin), aPosStart))
    return false;
  TContourIterationPointOnOutline data;
  data.Point = aPosStart;
  data.PointEnd = aPosEnd;
  data.Margin = aMargin;
  data.ProcessMove = true;
  IterateSegments([this](const TContourSegment& aSegment, TContourIterationPointOnOutline& aData,
                         bool& Abort) { PointOnOutlineSegmentProc(aSegment, aData, Abort); },
                  data);
  return data.Found;
}

void TContour::PointOnOutlineSegmentProc(const TContourSegment& aSegment, TContourIterationPointOnOutline& aData,
                                         bool& Abort) {
  const TOutlineHit hit = FindOutlineHit(aSegment, aData);
  if (!hit.Found) return;
  // A segment that cannot be bent is passed over.
  if (aData.ProcessMove && !aData.Process && !MoveFoundSegment(aSegment, hit, aData)) return;
  // Set after the move has succeeded, so that a segment passed over does not count as found and
  // the search goes on. Abort then ends the iteration, whose segment indexes no longer hold once
  // points are inserted or deleted.
  aData.Found = true;
  Abort = true;
  if (aData.Process) SplitFoundSegment(aSegment, hit, aData);
}

void TContour::SplitFoundSegment(const TContourSegment& aSegment, const TOutlineHit& aHit,
                                 TContourIterationPointOnOutline& aData) {
  const int32_t f = aSegment.FirstIndex;
  switch (aSegment.SegmentType) {
    case stLine:
      InsertNewCoordinatePoint(f + 1, aHit.Point, true);
      aData.PointIndex = f + 1;
      break;
    case stQuadratic: {
      const TQuadraticSplit split = SplitQuadraticAt(aSegment.ToBezierRecQuadratic(), aHit.T);
      // The old points that leave (an implied end has no point object).
      std::vector<TTrueTypePoint*> old;
      // When the start is implied, the point at f is the control of the preceding segment and has
      // to stay. The split puts a real node in place of the implied one.
      if (!aSegment.FirstPointVirtual()) old.push_back(RealPoint(f));
      old.push_back(RealPoint(f + 1));
      if (!aSegment.LastPointVirtual()) old.push_back(RealPoint(f + 2));
      // Inserted back to front at f + 1, so that they read start, left
      // control, split point, right control, end.
      InsertNewCoordinatePoint(f + 1, Clamped(split[4]), true);
      // A half that is a straight line goes in without its control, leaving two nodes next to each
      // other.
      if (!QuadraticSplitSecondIsLine(split)) InsertNewCoordinatePoint(f + 1, Clamped(split[3]), false);
      TTrueTypePoint* middle = InsertNewCoordinatePoint(f + 1, split[2], true);
      if (!QuadraticSplitFirstIsLine(split)) InsertNewCoordinatePoint(f + 1, Clamped(split[1]), false);
      InsertNewCoordinatePoint(f + 1, Clamped(split[0]), true);
      for (TTrueTypePoint* point : old) Delete(IndexOf(point));
      // The index is taken last, since deleting the old points may have moved the split point.
      aData.PointIndex = IndexOf(middle);
      break;
    }
    case stCubic: {
      const TCubicSplit split = SplitCubicAt(aSegment.ToBezierRecCubic(), aHit.T);
      const std::array<TTrueTypePoint*, 4> old{RealPoint(f), RealPoint(f + 1), RealPoint(f + 2), RealPoint(f + 3)};
      const bool leftLine = CubicSplitFirstIsLine(split);
      const bool rightLine = CubicSplitSecondIsLine(split);
      // Counts up with each insertion, so the points go in in reading order. With two curved
      // halves, seven new points replace four; a straight half saves its two controls.
      int32_t at = f + 1;
      auto insert = [&](const TCoordinatePoint& aPoint, bool aOn) {
        return InsertNewCoordinatePoint(at++, Clamped(aPoint), aOn);
      };
      insert(split[0], true);
      if (!leftLine) {
        insert(split[1], false);
        insert(split[2], false);
      }
      TTrueTypePoint* middle = insert(split[3], true);
      if (!rightLine) {
        insert(split[4], false);
        insert(split[5], false);
      }
      insert(split[6], true);
      for (TTrueTypePoint* point : old) Delete(IndexOf(point));
      aData.PointIndex = IndexOf(middle);
      break;
    }
    default:
      break;
  }
}

// Bends the segment so that the place gripped follows the drag from Point to PointEnd while the
// ends stay put. Returns false, with the contour unchanged, for a line without length and for
// segment types other than line, quadratic and cubic.
bool TContour::MoveFoundSegment(const TContourSegment& aSegment, const TOutlineHit& aHit,
                                const TContourIterationPointOnOutline& aData) {
  const int32_t f = aSegment.FirstIndex;
  const TCoordinatePoint drag = aData.PointEnd.Subtract(aData.Point);
  switch (aSegment.SegmentType) {
    case stLine: {
      const TCoordinatePoint start = aSegment.Point1();
      const TCoordinatePoint end = aSegment.Point2();
      const double length = TIntersecting::DistanceBetweenPoints(start, end);
      // A line without length cannot be bent.
      if (!(length > 0)) return false;
      // The share of the line before the grip: 25 along a line of 100 gives 0.25.
      const double t = ClampGrip(TIntersecting::DistanceBetweenPoints(start, aHit.Point) / length);
      if (fBezierCurve == bcCubicCFF) {
        // The line becomes a cubic whose controls start halfway between the grip and each end. The
        // control nearer to the grip is pushed further: for t = 0.25 and a drag of 10, c1 moves by
        // 24 and c2 by 8.
        const TCoordinatePoint c1 = Plus(MidPoint(start, aHit.Point), Times(drag, 0.6 / t));
        const TCoordinatePoint c2 = Plus(MidPoint(aHit.Point, end), Times(drag, 0.6 / (1 - t)));
        InsertNewCoordinatePoint(f + 1, Clamped(c1), false);
        InsertNewCoordinatePoint(f + 2, Clamped(c2), false);
      } else {
        // A single control can make the curve pass through the drag's end exactly, apart from the
        // clamping to the coordinate range.
        InsertNewCoordinatePoint(f + 1, Clamped(ControlThrough(start, end, aData.PointEnd, t)), false);
      }
      break;
    }
    case stQuadratic: {
      const double t = ClampGrip(aHit.T);
      TTrueTypePoint* control = RealPoint(f + 1);
      control->Coordinate = Clamped(ControlThrough(aSegment.Point1(), aSegment.Point3(), aData.PointEnd, t));
      // Implied ends become real nodes, so that the neighbouring segments
      // keep their shape.
      const int32_t c = IndexOf(control);
      // The end goes in before the start: inserting at c shifts the control to c + 1, and c would
      // no longer point at it.
      if (aSegment.LastPointVirtual()) InsertNewCoordinatePoint(c + 1, Clamped(aSegment.Point3()), true);
      if (aSegment.FirstPointVirtual()) InsertNewCoordinatePoint(c, Clamped(aSegment.Point1()), true);
      break;
    }
    case stCubic: {
      const double t = ClampGrip(aHit.T);
      TTrueTypePoint* c1 = RealPoint(f + 1);
      TTrueTypePoint* c2 = RealPoint(f + 2);
      // Moves the existing controls and keeps the two end nodes. At t = 0.5 both shift by 1.2
      // times the drag, and with their joint weight of 6/8 the point on the curve moves by 0.9 of
      // it, so it follows the drag closely but not exactly.
      c1->Coordinate = Clamped(Plus(c1->Coordinate, Times(drag, 0.6 / t)));
      c2->Coordinate = Clamped(Plus(c2->Coordinate, Times(drag, 0.6 / (1 - t))));
      break;
    }
    default:
      return false;
  }
  return true;
}

// ---- the steps of the compatible conversion to quadratic curves

void TContour::CompatConvertInitSegmentProc(const TContourSegment& aSegment, TContourIterationCompatConvertInit& aData,
                                            bool& /*Abort*/) const {
  // Stays null when no fits are collected; otherwise it points at the entry for this segment, so
  // that Fits and the segment index run in step.
  TQuadraticPieces* found = nullptr;
  if (aData.Fits != nullptr) {
    aData.Fits->resize(static_cast<size_t>(aData.Index) + 1);
    found = &aData.Fits->back();
  }
  // Segments that are not cubic need no approximation and count as one piece.
  const int32_t pieces =
      aSegment.SegmentType == stCubic ? MaxQuadraticPieces(aSegment.ToBezierRecCubic(), aData.Tolerance, found) : 1;
  if (aData.Index >= 0 && aData.Index < aData.MaxSegments->Count()) {
    // Keeps the largest count for a segment position across the contours passed through: 2 from
    // one and 3 from another leave 3. This needs Index to start at 0 for each contour while
    // MaxSegments is kept.
    aData.MaxSegments->Put(aData.Index, std::max(aData.MaxSegments->Get(aData.Index), pieces));
  } else {
    aData.MaxSegments->Add(pieces);
  }
  ++aData.Index;
}

void TContour::CompatConvertApplySegmentProc(const TContourSegment& aSegment,
                                             TContourIterationCompatConvertApply& aData, bool& /*Abort*/) const {
  TContour& target = *aData.Contour;
  switch (aSegment.SegmentType) {
    case stPoint:
    case stLine:
      // Adds the start alone; the end arrives as the start of the next segment.
      target.AddNewCoordinatePoint(aSegment.Point1(), true);
      break;
    case stQuadratic:
      target.AddCubicABC(QuadraticToCubic(aSegment.Point1(), aSegment.Point2(), aSegment.Point3()));
      break;
    case stCubic:
      // Takes the largest piece count found by the init step, which must have run before, so that
      // matching segments of different contours are divided alike. A fit stored for this index is
      // passed along; without one the pointer is null.
      AddCubicAsQuadraticPieces(target, aSegment.ToBezierRecCubic(), aData.Tolerance,
                                aData.MaxSegments->Get(aData.Index),
                                aData.Fits != nullptr && aData.Index >= 0 &&
                                        static_cast<size_t>(aData.Index) < aData.Fits->size()
                                    ? &(*aData.Fits)[static_cast<size_t>(aData.Index)]
                                    : nullptr);
      break;
    default:
      break;
  }
  // Counts segments of every type, as the init step does, so that both use the same index for the
  // same segment.
  ++aData.Index;
}

}  // namespace quillane

// TContour: deleting points (by flag, the caller's selection with or without
// refitting the neighbouring curves, implied points), finding and removing
// redundant and suspicious points and duplicate knots, and three small edits
// of the point order and the first segment.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// ---- redundant points

// A point closer than this to the line between two anchors lies on it.
constexpr double kOnLineDistance = 0.01;

// One straight run found by the redundant-point search: the anchors (on-curve
// indexes) it spans and what the search learnt on the way.
struct TRedundantRun {
  bool Found = false;
  bool SamePosition = false;  // the two anchors coincide
  bool Stop = false;          // the search reached its stop anchor
  int32_t Start = 0;
  int32_t End = 0;
};

class TRedundantSearch {
 public:
  TRedundantSearch(const TContour& aContour, bool aAllowOnCurveDiagonals, bool aAllowOffCurveDiagonals,
                   double aMaximumOnCurveDistance, double aMaximumOffCurveDistance)
      : fContour(aContour),
        fCount(aContour.Count()),
        fAllowOn(aAllowOnCurveDiagonals),
        fAllowOff(aAllowOffCurveDiagonals),
        fMaxOn(aMaximumOnCurveDistance),
        fMaxOff(aMaximumOffCurveDistance) {}

  // The run that starts at the first anchor at or after aFrom, in both the
  // exact and the rounded reading.
  TRedundantRun FindBoth(int32_t aFrom, int32_t aStop) const {
    const TRedundantRun exact = Find(aFrom, aStop, false);
    const TRedundantRun rounded = Find(aFrom, aStop, true);
    if (exact.Found) {
      // The rounded reading wins where it makes the anchors meet, or where
      // it reaches at least as far.
      if (rounded.Found && !exact.SamePosition &&
          (rounded.SamePosition || (rounded.End != exact.End && ForwardSpan(rounded) >= ForwardSpan(exact))))
        return rounded;
      return exact;
    }
    return rounded.Found ? rounded : exact;
  }

  int32_t Next(int32_t aIndex) const { return (aIndex + 1) % fCount; }

 private:
  // The first on-curve index at or after aIndex (walking the ring once);
  // -1 when there is none.
  int32_t NextOnCurveIndex(int32_t aIndex) const {
    const int32_t start = fContour.RealIndex(aIndex);
    for (int32_t k = 0; k < fCount; ++k) {
      const int32_t j = (start + k) % fCount;
      if (fContour[j]->OnCurve) return j;
    }
    return -1;
  }

  TCoordinatePoint Anchor(int32_t aIndex, bool aRounded) const {
    const TCoordinatePoint& p = fContour[aIndex]->Coordinate;
    return aRounded ? TIntersecting::RoundPoint(p) : p;
  }

  // Every point strictly between s and e (walking forward) lies on aLine
  // within the options' limits.
  bool RunPointsOnLine(int32_t s, int32_t e, const TLineDouble& aLine) const {
    if (e == s || e == Next(s)) return true;
    for (int32_t j = Next(s); j != e; j = Next(j)) {
      const TTrueTypePoint& point = *fContour[j];
      const double d = TIntersecting::DistancePointToLine(point.Coordinate, aLine);
      if (d < kOnLineDistance) continue;
      const bool passes = point.OnCurve ? fAllowOn && d <= fMaxOn : fAllowOff && d <= fMaxOff;
      if (!passes) return false;
    }
    return true;
  }

  TRedundantRun Find(int32_t aFrom, int32_t aStop, bool aRounded) const {
    TRedundantRun run;
    run.Start = aFrom;
    run.End = aFrom;
    const int32_t s = NextOnCurveIndex(aFrom);
    if (s < 0) {
      run.Stop = true;
      return run;
    }
    run.Start = s;
    int32_t e = NextOnCurveIndex(aFrom + 1);
    run.End = e;
    if (e == aStop) run.Stop = true;
    if (e == s) return run;
    if (RunPointsOnLine(s, e, {Anchor(s, aRounded), Anchor(e, aRounded)})) {
      run.Found = true;
      for (;;) {
        run.End = e;
        if (e == aStop) run.Stop = true;
        e = NextOnCurveIndex(e + 1);
        if (e == s || !RunPointsOnLine(s, e, {Anchor(s, aRounded), Anchor(e, aRounded)})) break;
      }
    }
    run.SamePosition = Anchor(run.Start, aRounded).IsEqual(Anchor(run.End, aRounded));
    return run;
  }

  int32_t ForwardSpan(const TRedundantRun& aRun) const {
    return aRun.Start <= aRun.End ? aRun.End - aRun.Start : fCount - aRun.Start + aRun.End;
  }

  const TContour& fContour;
  int32_t fCount = 0;
  bool fAllowOn = false;
  bool fAllowOff = false;
  double fMaxOn = 0;
  double fMaxOff = 0;
};

// ---- suspicious points

// A point closer than this to a segment's chord lies on it.
constexpr double kOnChordDistance = 0.5;

bool OnChord(const TCoordinatePoint& aPoint, const TContourSegment& aSegment) {
  return TIntersecting::DistancePointToLine(aPoint, {aSegment.Point1(), aSegment.LastPoint()}) < kOnChordDistance;
}

// A control point on the chord that lies beyond one of the segment's ends.
bool Overshoots(const TCoordinatePoint& aControl, const TContourSegment& aSegment) {
  if (!OnChord(aControl, aSegment)) return false;
  const double chord = TIntersecting::DistanceBetweenPoints(aSegment.Point1(), aSegment.LastPoint());
  return chord + kOnChordDistance < std::max(TIntersecting::DistanceBetweenPoints(aControl, aSegment.Point1()),
                                             TIntersecting::DistanceBetweenPoints(aControl, aSegment.LastPoint()));
}

// The far end aLineEnd of a neighbouring line runs back along the curve's
// tangent (aNode to aControl) and meets the curve itself.
bool FoldsBack(const TContourSegment& aSegment, const TCoordinatePoint& aNode, const TCoordinatePoint& aControl,
               const TCoordinatePoint& aLineEnd) {
  constexpr double kTangentDistance = 0.2;
  constexpr double kBoxMargin = 0.5;
  constexpr double kSearchMargin = 1.0;
  constexpr double kCurveDistance = 2;
  constexpr double kApart = 0.001;
  const TLineDouble tangent{aNode, aControl};
  if (!(TIntersecting::DistancePointToLine(aLineEnd, tangent) < kTangentDistance)) return false;
  if (!TIntersecting::PointInRect(
          TIntersecting::BoundingBoxAddMargin(TIntersecting::MakeBoundingBox(aNode, aControl), kBoxMargin), aLineEnd))
    return false;
  bool found = false;
  double distance = 0;
  TCoordinatePoint nearest;
  if (aSegment.SegmentType == stQuadratic) {
    const TNearestPointOnBezierQuadraticResult r = TIntersecting::FindNearestPointOnBezierMargin(
        aSegment.ToBezierRecQuadratic(), aLineEnd, 0, 1, kSearchMargin);
    found = r.Found;
    distance = r.Distance;
    nearest = r.PointOnCurve;
  } else {
    const TNearestPointOnBezierCubicResult r = TIntersecting::FindNearestPointOnBezierCubicMargin(
        aSegment.ToBezierRecCubic(), aLineEnd, 0, 1, kSearchMargin);
    found = r.Found;
    distance = r.Distance;
    nearest = r.PointOnCurve;
  }
  return found && distance < kCurveDistance && TIntersecting::DistancePointToLine(nearest, tangent) > kApart &&
         TIntersecting::DistanceBetweenPoints(nearest, aNode) > kApart;
}

void RedundantCubicSegmentProc(const TContourSegment& aSourceSegment, TContourIterationCheckRedundantPointsCubic& aData,
                               bool& /*Abort*/) {
  if (aSourceSegment.SegmentType != stQuadratic && aSourceSegment.SegmentType != stCubic) return;
  TContourSegment segment = aSourceSegment;
  if (aData.PointsRounded) segment.RoundAll();
  const bool cubic = segment.SegmentType == stCubic;
  bool marked = false;
  if (Overshoots(segment.Point2(), segment)) {
    aData.SetSuspiciousPoint(segment.OffsetFromFirstIndex(1));
    marked = true;
  }
  if (cubic && Overshoots(segment.Point3(), segment)) {
    aData.SetSuspiciousPoint(segment.OffsetFromFirstIndex(2));
    marked = true;
  }
  if (marked) return;

  const TContourSegment previous = segment.GetPrevSegment();
  if (previous.SegmentType == stLine && !TIntersecting::SamePointEx(previous.Point1(), previous.Point2()) &&
      FoldsBack(segment, segment.Point1(), segment.Point2(), previous.Point1())) {
    aData.SetSuspiciousPoint(segment.OffsetFromFirstIndex(0));
    return;
  }
  const TContourSegment next = segment.GetNextSegment();
  if (next.SegmentType != stLine) return;
  if (cubic && TIntersecting::SamePointEx(next.Point1(), next.Point2())) return;
  if (FoldsBack(segment, segment.LastPoint(), segment.PointBeforeLast(), next.Point2()))
    aData.SetSuspiciousPoint(segment.OffsetFromFirstIndex(cubic ? 3 : 2));
}

// Deletes the selected points of aContour, highest index first, while more
// than one point is left.
bool DeleteSelection(TContour& aContour, TPointSelection& aSelection) {
  aSelection.SortByIndex();
  for (int32_t k = aSelection.Count() - 1; k >= 0; --k) {
    if (aContour.Count() <= 1) break;
    const int32_t index = aSelection[k].PointIndex;
    if (aContour.ValidIndex(index)) aContour.Delete(index);
  }
  return !aSelection.Empty();
}

bool Marked(const TTrueTypePoint* aPoint) { return aPoint->Flags.Contains(ttpfMarkForDeletion); }

}  // namespace

// ---- deleting

void TContour::DeleteByFlag(TTrueTypePointFlag aFlag) {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (fItems[static_cast<size_t>(i)]->Flags.Contains(aFlag)) Delete(i);
  }
}

void TContour::DeleteLastPointIfEqualToFirst() {
  if (EqualFirstLastOn()) Delete(Count() - 1);
}

void TContour::DeleteRedundantOnBetweenOffs() {
  if (Count() < 3) return;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (TIntersecting::IsRedundantOnBetweenOffs(*PointNear(i, -2), *PointNear(i, -1), *PointNear(i, 0),
                                                *PointNear(i, 1), *PointNear(i, 2)))
      Delete(i);
  }
}

void TContour::DeleteVirtualsEx() {
  if (fBezierCurve != bcQuadraticTTF) return;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TTrueTypePoint* previous = RealPoint(i - 1);
    const TTrueTypePoint* point = RealPoint(i);
    const TTrueTypePoint* next = RealPoint(i + 1);
    if (point->OnCurve && !previous->OnCurve && !next->OnCurve &&
        point->Coordinate.IsEqual(MidPoint(previous->Coordinate, next->Coordinate)))
      Delete(i);
  }
}

// ---- redundant points

bool TContour::CheckRedundantPoints(int32_t TheContourIndex, TPointSelection* aRedundantPoints,
                                    TPointSelection* aSuspiciousPoints, bool AllowOnCurveDiagonals,
                                    bool AllowOffCurveDiagonals, double TheMaximumRedundantOnCurvePointDistance,
                                    double TheMaximumRedundantOffCurvePointDistance) const {
  if (Count() < 3) return false;
  const TRedundantSearch search(*this, AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                TheMaximumRedundantOnCurvePointDistance, TheMaximumRedundantOffCurvePointDistance);
  bool result = false;
  // The first run only picks the anchor where the search goes round to.
  TRedundantRun run = search.FindBoth(0, -1);
  const int32_t stop = run.End;
  for (;;) {
    run = search.FindBoth(run.End, stop);
    if (run.Found && run.Start != run.End) {
      int32_t j = run.SamePosition ? run.Start : search.Next(run.Start);
      for (; j != run.End; j = search.Next(j)) {
        if (aRedundantPoints) aRedundantPoints->AddSelection(TheContourIndex, j);
        result = true;
      }
    }
    if (run.Stop) break;
  }

  TContourIterationCheckRedundantPointsCubic data;
  data.ContourIndex = TheContourIndex;
  data.SuspiciousPoints = aSuspiciousPoints;
  data.PointsRounded = true;
  IterateSegments(RedundantCubicSegmentProc, data);
  return result;
}

bool TContour::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                     double TheMaximumRedundantOnCurvePointDistance,
                                     double TheMaximumRedundantOffCurvePointDistance) {
  TPointSelection selection;
  CheckRedundantPoints(0, &selection, nullptr, AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                       TheMaximumRedundantOnCurvePointDistance, TheMaximumRedundantOffCurvePointDistance);
  return DeleteSelection(*this, selection);
}

bool TContour::DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                                     double aMaximumRedundantOffCurvePointDistance) {
  TPointSelection selection;
  CheckRedundantPoints(-1, &selection, nullptr, true, true, aMaximumRedundantOnCurvePointDistance,
                       aMaximumRedundantOffCurvePointDistance);
  return DeleteSelection(*this, selection);
}

void TContour::RemoveCloseOnOffOn() {
  constexpr double kBumpSize = 6;
  constexpr double kBumpHeight = 1;
  constexpr double kAxisMargin = 1;
  if (Count() < 3) return;
  auto alongAxis = [](const TTrueTypePoint* a, const TTrueTypePoint* b) {
    return a->OnCurve && (std::fabs(a->Coordinate.X - b->Coordinate.X) <= kAxisMargin ||
                          std::fabs(a->Coordinate.Y - b->Coordinate.Y) <= kAxisMargin);
  };
  int32_t i = 0;
  // Each collapse removes two points, so the walk ends; fewer than three
  // points hold no bump.
  while (i < Count() && Count() >= 3) {
    TTrueTypePoint* p = RealPoint(i);
    TTrueTypePoint* r = RealPoint(i + 1);
    TTrueTypePoint* s = RealPoint(i + 2);
    const bool bump = p->OnCurve && !r->OnCurve && s->OnCurve &&
                      TIntersecting::DistanceBetweenPoints(p->Coordinate, r->Coordinate) < kBumpSize &&
                      TIntersecting::DistanceBetweenPoints(r->Coordinate, s->Coordinate) < kBumpSize &&
                      TIntersecting::DistancePointToLine(r->Coordinate, {p->Coordinate, s->Coordinate}) < kBumpHeight;
    if (!bump || alongAxis(RealPoint(i - 1), p) || alongAxis(RealPoint(i + 3), s)) {
      ++i;
      continue;
    }
    p->Coordinate = MidPoint(p->Coordinate, s->Coordinate);
    Delete(IndexOf(r));
    Delete(IndexOf(s));
    // The collapsed point is examined again with its new neighbours.
    i = IndexOf(p);
  }
}

// ---- deleting selected points

void TContour::DeleteSelectedPointsPrepare() {
  if (fBezierCurve != bcCubicCFF) return;
  int32_t i = 0;
  while (i < Count()) {
    bool changed = false;
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t q1 = 0;
    int32_t q2 = 0;
    if (Marked(fItems[static_cast<size_t>(i)]) && PreviousNotMarkedForDeletion(i, p1) &&
        PreviousNotMarkedForDeletion(p1, p2) && NextNotMarkedForDeletion(i, q1) && NextNotMarkedForDeletion(q1, q2)) {
      TTrueTypePoint* pp1 = RealPoint(p1);
      TTrueTypePoint* pp2 = RealPoint(p2);
      TTrueTypePoint* qq1 = RealPoint(q1);
      TTrueTypePoint* qq2 = RealPoint(q2);
      if (pp1->OnCurve) {
        if (!qq1->OnCurve && qq1->Coordinate.IsEqual(qq2->Coordinate)) {
          qq1->MarkForDeletion();
          changed = true;
        }
      } else if (!qq1->OnCurve) {
        if (!pp2->OnCurve) {
          pp1->MarkForDeletion();
          changed = true;
        }
        if (!qq2->OnCurve) {
          qq1->MarkForDeletion();
          changed = true;
        }
      } else if (pp1->Coordinate.IsEqual(pp2->Coordinate)) {
        pp1->MarkForDeletion();
        changed = true;
      }
    }
    // A new mark gives the point new neighbours: it is examined again.
    if (!changed) ++i;
  }
}

void TContour::DeleteSelectedPointsPerform(bool aSmart, double aMargin) {
  const bool cubic = fBezierCurve == bcCubicCFF;
  if (aSmart && cubic) {
    int32_t i = 0;
    while (i < Count()) {
      TTrueTypePoint* p[7];
      for (int32_t k = 0; k < 7; ++k) p[k] = RealPoint(i + k);
      auto on = [&](int32_t k) { return p[k]->OnCurve; };
      auto marked = [&](int32_t k) { return Marked(p[k]); };
      auto c = [&](int32_t k) { return p[k]->Coordinate; };
      if (on(0) && !on(1) && !on(2) && marked(2) && on(3) && marked(3) && !on(4) && marked(4) && !on(5) && on(6)) {
        // A node between two curves: one curve from the outer controls.
        const TCurveFitResult fit = GetJoinBezierCubic(c(0), c(1), c(2), c(3), c(4), c(5), c(6), true, aMargin);
        if (fit.Found) {
          p[1]->Coordinate = fit.Control1;
          p[5]->Coordinate = fit.Control2;
          p[2]->MarkProcessed();
          p[3]->MarkProcessed();
          p[4]->MarkProcessed();
          DeleteByFlag(ttpfProcessed);
          continue;
        }
      } else if (on(0) && !marked(0) && on(1) && marked(1) && !on(2) && !marked(2) && !on(3) && !marked(3) && on(4) &&
                 !marked(4)) {
        // A node between a line and a curve.
        const TCoordinatePoint m = MidPoint(c(0), c(1));
        const TCurveFitResult fit = GetJoinBezierCubic(c(0), m, m, c(1), c(2), c(3), c(4), true, aMargin);
        if (fit.Found) {
          p[2]->Coordinate = fit.Control1;
          p[3]->Coordinate = fit.Control2;
        }
      } else if (on(0) && !marked(0) && !on(1) && !marked(1) && !on(2) && !marked(2) && on(3) && marked(3) && on(4) &&
                 !marked(4)) {
        // A node between a curve and a line.
        const TCoordinatePoint m = MidPoint(c(3), c(4));
        const TCurveFitResult fit = GetJoinBezierCubic(c(0), c(1), c(2), c(3), m, m, c(4), true, aMargin);
        if (fit.Found) {
          p[1]->Coordinate = fit.Control1;
          p[2]->Coordinate = fit.Control2;
        }
      }
      ++i;
    }
  } else if (aSmart) {
    // Every implied node becomes explicit (marked, and virtual), so that no
    // two controls meet.
    FixOffOff();
    int32_t i = 0;
    while (i < Count()) {
      TTrueTypePoint* p[5];
      for (int32_t k = 0; k < 5; ++k) p[k] = RealPoint(i + k);
      auto on = [&](int32_t k) { return p[k]->OnCurve; };
      auto marked = [&](int32_t k) { return Marked(p[k]); };
      auto c = [&](int32_t k) { return p[k]->Coordinate; };
      if (!on(1) && on(2) && marked(2) && !on(3)) {
        // An implied node between two kept controls stays implied.
        if (!(!marked(1) && !marked(3) && p[2]->IsVirtual())) {
          const TCurveFitResult fit = MergeQuadraticsSimple(c(0), c(1), c(2), c(3), c(4));
          if (fit.Found) {
            p[1]->MarkForDeletion();
            p[1]->MarkProcessed();
            p[3]->MarkForDeletion();
            p[3]->MarkProcessed();
            p[2]->Coordinate = fit.Control1;
            p[2]->OnCurve = false;
            p[2]->Flags.Clear();
            DeleteByFlag(ttpfProcessed);
            continue;
          }
        }
      } else if (on(0) && on(1) && marked(1) && !on(2)) {
        // A node between a line and a curve.
        const TCoordinatePoint m = MidPoint(c(0), c(1));
        const TCurveFitResult fit = MergeQuadraticsSimple(c(0), m, c(1), c(2), c(3));
        if (fit.Found) p[2]->Coordinate = fit.Control1;
      } else if (!on(1) && on(2) && marked(2) && on(3)) {
        // A node between a curve and a line.
        const TCoordinatePoint m = MidPoint(c(2), c(3));
        const TCurveFitResult fit = MergeQuadraticsSimple(c(0), c(1), c(2), m, c(3));
        if (fit.Found) p[1]->Coordinate = fit.Control1;
      }
      ++i;
    }
  }

  DeleteByFlag(ttpfMarkForDeletion);

  if (!cubic) return;
  // A control point left alone between two nodes gets a partner on the
  // side where the outline had a control point before.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TTrueTypePoint* previous = RealPoint(i - 1);
    const TTrueTypePoint* point = RealPoint(i);
    const TTrueTypePoint* next = RealPoint(i + 1);
    if (!previous->OnCurve || point->OnCurve || !next->OnCurve) continue;
    if (previous->Flags.Contains(ttpfNextIsOff)) {
      InsertNewCoordinatePoint(i + 1, next->Coordinate, false);
    } else if (next->Flags.Contains(ttpfPrevIsOff)) {
      InsertNewCoordinatePoint(i, previous->Coordinate, false);
    }
  }
}

// ---- duplicate knots

void TContour::CheckDuplicateKnots(int32_t aElementIndex, TPointSelection& aDuplicateKnots) const {
  const int32_t n = Count();
  if (fBezierCurve != bcQuadraticTTF || n <= 2) return;
  auto same = [](const TTrueTypePoint* a, const TTrueTypePoint* b) {
    return TIntersecting::SameRoundedPoint(a->Coordinate, b->Coordinate);
  };
  const TTrueTypePoint* a = fItems.back();
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePoint* b = fItems[static_cast<size_t>(i)];
    const TTrueTypePoint* c = fItems[static_cast<size_t>((i + 1) % n)];
    if (!b->OnCurve && (!a->OnCurve || !c->OnCurve) && (same(b, a) || same(b, c))) {
      // A recorded duplicate is not used as the next point's predecessor.
      aDuplicateKnots.AddSelection(aElementIndex, i);
    } else {
      a = b;
    }
  }
}

// ---- point order and the first segment

void TContour::ChangeDirection() {
  if (Count() <= 2) return;
  Reverse();
  Move(Count() - 1, 0);
}

void TContour::PerformSingleStroke() {
  if (!fClosed || Count() <= 2) return;
  const TTrueTypePoint& first = *fItems.front();
  if (first.OnCurve && fItems.back()->OnCurve) AddCopy(first);
}

void TContour::AddPoint(double TheT) {
  // The list's range error for fewer than three points.
  const TTrueTypePoint* end = Get(2);
  const TTrueTypePoint* start = Get(0);
  TTrueTypePoint* control = Get(1);
  if (!start->OnCurve || control->OnCurve || !end->OnCurve || !(TheT >= 0.001 && TheT <= 0.999)) return;
  constexpr double kTangentStep = 0.001;
  const TCoordinatePoint p0 = start->Coordinate;
  const TCoordinatePoint p1 = control->Coordinate;
  const TCoordinatePoint p2 = end->Coordinate;
  const TCoordinatePoint b = PointOnQuadratic(p0, p1, p2, TheT);
  const TLineDouble tangent{PointOnQuadratic(p0, p1, p2, TheT - kTangentStep),
                            PointOnQuadratic(p0, p1, p2, TheT + kTangentStep)};
  TCoordinatePoint crossing;
  if (TIntersecting::IntersectingFullLines({p0, p1}, tangent, crossing))
    InsertNewCoordinatePoint(1, ClampPointToRange(crossing), false);
  control->Coordinate = b;
  control->OnCurve = true;
  if (TIntersecting::IntersectingFullLines(tangent, {p1, p2}, crossing))
    InsertNewCoordinatePoint(IndexOf(control) + 1, ClampPointToRange(crossing), false);
}

}  // namespace quillane

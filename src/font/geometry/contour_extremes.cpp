// TContour: nodes at curve extremes, the first inflection, the bounding
// boxes and the quick direction estimate built on the extremes.
#include <memory>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Equality here is the tolerant IsEqual, so pieces that shrink to almost nothing in a cut count as
// collapsed.
bool Same(const TCoordinatePoint& a, const TCoordinatePoint& b) { return a.IsEqual(b); }

// The tracking of which source points the rebuilt contour has received, so
// that points no segment covers (the tail of an open contour, a lone cubic
// control point, a run of three controls) are carried over instead of lost.
class TCoverage {
 public:
  // Keeps references to the source and the state, so both must outlive it. For each segment the
  // order is BeginSegment, the segment's own points, EndSegment; Finish comes once, after the
  // walk. Any other order would put carried-over points in the wrong place.
  TCoverage(const TContour& aSource, TContourIterationExtremes& aData)
      : fSource(aSource), fData(aData), fCount(aSource.Count()) {}

  // Before a segment's points are appended: fills the gap since the last
  // segment.
  void BeginSegment(const TContourSegment& aSegment) {
    // For an implied start, FirstIndex names the control point before it, which the previous
    // segment has already delivered, so the first point still to come is one further on.
    const int32_t start = Wrap(aSegment.FirstIndex + (aSegment.FirstPointVirtual() ? 1 : 0));
    if (!fStarted) {
      fStarted = true;
      fFirstStart = start;
      // An open contour's leading points are copied at once, since nothing comes round to them
      // later. A closed one leaves them to Finish, which fills the ring up to fFirstStart.
      if (!fSource.Closed()) AppendRange(0, start);
    } else {
      // Usually fNext equals start and nothing is copied; only points that no segment covers leave
      // a gap here.
      AppendRange(fNext, start);
    }
  }
  // After the segment: its end is the next segment's start, unless it is an
  // implied point, whose control follows.
  void EndSegment(const TContourSegment& aSegment) {
    if (aSegment.SegmentType == stPoint) {
      fNext = Wrap(aSegment.FirstIndex + 1);
    } else {
      fNext = Wrap(aSegment.LastIndex + (aSegment.LastPointVirtual() ? 1 : 0));
    }
  }
  // After the walk: the points after the last segment (an open contour up
  // to its end, a closed one round to the first segment).
  void Finish() {
    if (!fStarted) return;
    if (fSource.Closed()) {
      // When the last segment ends where the first began, both indexes agree and nothing is added.
      AppendRange(fNext, fFirstStart);
    } else if (fNext != 0) {
      // With 6 points and a last segment ending at index 5, fNext is 5 and the end node is copied
      // here, as segments append only their start. An fNext of 0 means the walk has already passed
      // the last point.
      AppendRange(fNext, fCount);
    }
  }

 private:
  int32_t Wrap(int32_t aIndex) const { return fCount == 0 ? 0 : aIndex % fCount; }
  // The points aFrom, aFrom + 1, ... up to aTo (excluded), wrapping.
  void AppendRange(int32_t aFrom, int32_t aTo) {
    // In a ring of 5, from 3 to 1 copies 3, 4 and 0. Equal ends copy nothing, so a full lap cannot
    // be requested, and the guard limits the loop to one lap.
    int32_t i = aFrom;
    for (int32_t guard = 0; guard < fCount && Wrap(i) != Wrap(aTo); ++guard, ++i) {
      const TTrueTypePoint& point = *fSource[Wrap(i)];
      fData.PerformAddToContour(point.Coordinate, point.OnCurve);
    }
  }

  const TContour& fSource;
  TContourIterationExtremes& fData;
  int32_t fCount = 0;
  bool fStarted = false;
  int32_t fFirstStart = 0;
  int32_t fNext = 0;
};

// The implied start of a quadratic segment is an extreme itself when the
// two controls around it line up with it (by rounded value) in X (or Y) and
// the curve turns back there.
bool ImpliedStartIsExtreme(const TContourSegment& aSegment, TContourIterationExtremes& aData) {
  const TCoordinatePoint p1 = aSegment.Point1();
  // Without Local only points outside the given box are of interest, so an implied start inside it
  // is dismissed early.
  if (!(aData.Local || !TIntersecting::PointInRect(aData.BoundingBox, p1))) return false;
  // The neighbour is fetched afresh from the contour, so rounding has to be applied to it here
  // before its points are compared.
  TContourSegment previous = aSegment.GetPrevSegment();
  if (aData.Round) previous.RoundAllIncludingVirtual();
  const TCoordinatePoint p2 = aSegment.Point2();
  const TCoordinatePoint p3 = aSegment.Point3();
  const TCoordinatePoint control = previous.PointBeforeLast();
  const TCoordinatePoint before = previous.Point1();
  bool extreme = false;
  // The product is positive when the curve lies on the same side before and after the node. With
  // p1.X = 10, before.X = 4 and p3.X = 6 it is (-4) * (-6) = 24, a turn back. With p3.X = 16 it is
  // 6 * (-6) = -36, and the curve passes through.
  if (TIntersecting::SameRoundedValue(p1.X, p2.X) && TIntersecting::SameRoundedValue(p1.X, control.X) &&
      (p3.X - p1.X) * (before.X - p1.X) > 0) {
    aData.AddToExtremeList(p1);
    extreme = true;
  }
  if (TIntersecting::SameRoundedValue(p1.Y, p2.Y) && TIntersecting::SameRoundedValue(p1.Y, control.Y) &&
      (p3.Y - p1.Y) * (before.Y - p1.Y) > 0) {
    aData.AddToExtremeList(p1);
    extreme = true;
  }
  return extreme;
}

// Whether the curve is cut at the extreme parameter aT (always at the end).
template <class TPointAt>
bool CutAt(const TContourIterationExtremes& aData, bool aLast, double aT, TPointAt aPointAt) {
  return aLast || aData.Local || !TIntersecting::PointInRect(aData.BoundingBox, aPointAt(aT));
}

void ExtremesQuadratic(const TContourSegment& aSegment, TContourIterationExtremes& aData) {
  const TCoordinatePoint p1 = aSegment.Point1();
  const TCoordinatePoint p2 = aSegment.Point2();
  const TCoordinatePoint p3 = aSegment.Point3();
  const bool impliedStart = aSegment.FirstPointVirtual();
  // The call also records the point as an extreme, so it is made once and its answer kept for the
  // branch without inner extremes.
  const bool extremeStart = impliedStart && ImpliedStartIsExtreme(aSegment, aData);

  TExtremes extremes;
  TIntersecting::CalcExtremesQuadratic(extremes, aSegment.ToBezierRecQuadratic());
  if (extremes.Count() == 0) {
    // An implied start that is no extreme may stay implied: both controls around it are unchanged,
    // so their midpoint is still the same node. The segment's end is left out because the next
    // segment or the coverage adds it.
    if (extremeStart || !impliedStart) aData.PerformAddToContour(p1, true);
    aData.PerformAddToContour(p2, false);
    return;
  }
  const int32_t n = extremes.Count();
  double from = 0;
  // The cuts must come in ascending order, as each piece runs from the previous cut to the next.
  // Extremes at 0.3 and 0.7 give the pieces 0 to 0.3, 0.3 to 0.7 and 0.7 to 1; the extra round k
  // == n makes the last one.
  for (int32_t k = 0; k <= n; ++k) {
    const bool last = k == n;
    const double t = last ? 1 : extremes[k];
    // Skipping a cut leaves "from" where it was, so the next piece spans the skipped extreme and
    // no part of the curve is lost.
    if (!CutAt(aData, last, t, [&](double x) { return PointOnQuadratic(p1, p2, p3, x); })) continue;
    const TBezierQuadratic piece = SubQuadratic(p1, p2, p3, from, t);
    const TCoordinatePoint& e = piece.PointA;
    const TCoordinatePoint& f = piece.PointB;
    const TCoordinatePoint& g = piece.PointC;
    if (!Same(e, f) && !Same(f, g)) {
      // The start is written as a real node even if it was implied: cutting moves the control, so
      // the midpoint rule would no longer yield this place.
      aData.PerformAddToContour(e, true);
      aData.PerformAddToContour(f, false);
      // Only cuts count as extremes here, not the segment's original ends. An inner cut is offered
      // twice, as the end of one piece and the start of the next.
      if (!Same(e, p1)) aData.AddToExtremeList(e);
      if (!Same(g, aSegment.LastPoint())) aData.AddToExtremeList(g);
      // An implied end becomes a real node: the curve no longer ends at
      // the midpoint of its own control and the next one.
      if (last && aSegment.LastPointVirtual()) aData.PerformAddToContour(g, true);
    } else if (!Same(e, f) || !Same(f, g)) {
      // The control coincides with one end, so the piece is straight and needs just its start. If
      // all three points coincide the piece has no extent and is dropped.
      aData.PerformAddToContour(e, true);
    }
    from = t;
  }
}

void ExtremesCubic(const TContourSegment& aSegment, TContourIterationExtremes& aData) {
  const TCoordinatePoint p1 = aSegment.Point1();
  const TCoordinatePoint p2 = aSegment.Point2();
  const TCoordinatePoint p3 = aSegment.Point3();
  const TCoordinatePoint p4 = aSegment.Point4();
  TExtremes extremes;
  TIntersecting::CalcExtremesCubic(extremes, p1, p2, p3, p4);
  // Nodes of a cubic are written as on-curve points in each case, so there is no implied start or
  // end to look after as in the quadratic version.
  if (extremes.Count() == 0) {
    aData.PerformAddToContour(p1, true);
    aData.PerformAddToContour(p2, false);
    aData.PerformAddToContour(p3, false);
    return;
  }
  const int32_t n = extremes.Count();
  double from = 0;
  for (int32_t k = 0; k <= n; ++k) {
    const bool last = k == n;
    const double t = last ? 1 : extremes[k];
    if (!CutAt(aData, last, t, [&](double x) { return PointOnCubic(p1, p2, p3, p4, x); })) continue;
    const TBezierCubic piece = SubCubic(p1, p2, p3, p4, from, t);
    const TCoordinatePoint& e = piece.PointA;
    const TCoordinatePoint& f = piece.PointB;
    const TCoordinatePoint& h = piece.PointC;
    const TCoordinatePoint& g = piece.PointD;
    // Four cases follow. Both controls on the end, or both on the start, make the piece straight,
    // and only its start is written. All four points together write nothing. Anything else stays a
    // curve with two controls.
    if (!Same(e, f) || !Same(e, h)) {
      if (Same(f, g) && Same(h, g)) {
        aData.PerformAddToContour(e, true);
      } else {
        aData.PerformAddToContour(e, true);
        aData.PerformAddToContour(f, false);
        aData.PerformAddToContour(h, false);
        if (!Same(e, p1)) aData.AddToExtremeList(e);
        if (!Same(g, p4)) aData.AddToExtremeList(g);
      }
    } else if (!Same(f, g) || !Same(h, g)) {
      aData.PerformAddToContour(e, true);
    }
    from = t;
  }
}

void ExtremesSegmentProc(const TContourSegment& aSegment, TContourIterationExtremes& aData) {
  switch (aSegment.SegmentType) {
    case stPoint:
    case stLine:
      // Only the start is written; the end arrives as the start of the next segment or through the
      // coverage.
      aData.PerformAddToContour(aSegment.Point1(), true);
      break;
    case stQuadratic:
      ExtremesQuadratic(aSegment, aData);
      break;
    case stCubic:
      ExtremesCubic(aSegment, aData);
      break;
    default:
      break;
  }
}


// Shared by the plain and the skewed walk. The first box replaces the state's initial one instead
// of being merged with it, since merging would stretch the result to include a place the outline
// may never touch.
template <class TState>
void MergeSegmentBox(TState& aData, const TDoubleRect& aBox) {
  aData.BoundingBox = aData.SegmentCount == 0 ? aBox : TIntersecting::MergeBoundingBoxes(aData.BoundingBox, aBox);
  ++aData.SegmentCount;
}

}  // namespace

// A segment's box with the extremes of its curve.
TDoubleRect SegmentVisualBox(const TSegmentGeometry& aSegment) {
  // Curves are measured by the path they take, not by their controls. The quadratic (0, 0), (50,
  // 100), (100, 0) peaks at Y = 50, so its box ends there and not at 100.
  switch (aSegment.SegmentType) {
    case stPoint:
      return TIntersecting::MakeBoundingBoxFromSinglePoint(aSegment.Point1());
    case stLine:
      return TIntersecting::MakeBoundingBox(aSegment.Point1(), aSegment.Point2());
    case stQuadratic:
      return TIntersecting::MakeBoundingBoxFromQuadratic(aSegment.ToBezierRecQuadratic());
    case stCubic:
      return TIntersecting::MakeBoundingBoxFromCubic(aSegment.Point1(), aSegment.Point2(), aSegment.Point3(),
                                                     aSegment.Point4());
    default:
      return {};
  }
}

// Rebuilds the outline in a separate contour during the walk and takes it over at the end, so the
// points being walked are not changed underneath the iteration. With PerformMethod false this
// contour stays as it is, and the caller gets just the answer and the list of extremes. The box
// matters only when Local is false.
bool TContour::InsertOnCurveExtremePoints(bool PerformMethod, TCoordinateList* TheIntersectingPoints, bool Local,
                                          bool aRound, const TDoubleRect& TheVisualGlyphBoundingBox) {
  TContourIterationExtremes data(fBezierCurve);
  data.Contour->SetClosed(fClosed);
  data.PerformMethod = PerformMethod;
  data.ExtremePoints = TheIntersectingPoints;
  data.Local = Local;
  data.Round = aRound;
  data.BoundingBox = TheVisualGlyphBoundingBox;
  TCoverage coverage(*this, data);
  IterateSegments(
      [&coverage](const TContourSegment& aSegment, TContourIterationExtremes& aData, bool&) {
        coverage.BeginSegment(aSegment);
        ExtremesSegmentProc(aSegment, aData);
        coverage.EndSegment(aSegment);
      },
      data);
  // Without an extreme the rebuilt contour is discarded, so the missing tail does not matter.
  // Otherwise Finish must run before Assign, or an open contour would lose its last points.
  if (data.ExtremesCount == 0) return false;
  coverage.Finish();
  if (PerformMethod) Assign(*data.Contour);
  return true;
}

TInflectionItem TContour::FindFirstInflection() const {
  TContourIterationFirstInflection data;
  data.Inflection.Init();
  IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationFirstInflection& aData, bool& Abort) {
        // A quadratic curve cannot change the sense of its bend, so only cubic segments can hold
        // an inflection.
        if (aSegment.SegmentType != stCubic) return;
        TExtremes inflections;
        if (!CubicInflections(aSegment.ToBezierRecCubic(), inflections)) return;
        aData.Inflection.Found = true;
        // Index and T belong together: T is the parameter within the segment that starts at Index,
        // not a position along the whole contour.
        aData.Inflection.Index = aSegment.FirstIndex;
        aData.Inflection.T = inflections[0];
        Abort = true;
      },
      data);
  return data.Inflection;
}

TDoubleRect TContour::CalculateFullBoundingBox() const {
  if (fItems.empty()) return {};
  // The box starts from a real point, as merging into a default box could stretch it beyond the
  // outline.
  TDoubleRect box = TIntersecting::MakeBoundingBoxFromSinglePoint(fItems.front()->Coordinate);
  for (const TTrueTypePoint* point : fItems) box = TIntersecting::MergeBoundingBoxAndPoint(box, point->Coordinate);
  return box;
}

TDoubleRect TContour::CalculateBoundingBoxOn() const {
  TDoubleRect box;
  if (fItems.empty()) return box;
  bool first = true;
  auto add = [&](const TCoordinatePoint& aPoint) {
    box = first ? TIntersecting::MakeBoundingBoxFromSinglePoint(aPoint)
                : TIntersecting::MergeBoundingBoxAndPoint(box, aPoint);
    first = false;
  };
  // Two neighbouring off-curve points imply a node halfway between them only in quadratic
  // outlines. In a cubic one they are the two controls of one curve, and their midpoint need not
  // lie on it.
  const bool quadratic = fBezierCurve == bcQuadraticTTF;
  // Starting with the last point as predecessor brings in the node implied between the last and
  // the first point. Controls at (10, 20) and (30, 40) contribute (20, 30).
  const TTrueTypePoint* previous = fItems.back();
  for (const TTrueTypePoint* point : fItems) {
    if (point->OnCurve) {
      add(point->Coordinate);
    } else if (quadratic && !previous->OnCurve) {
      add(MidPoint(previous->Coordinate, point->Coordinate));
    }
    previous = point;
  }
  return box;
}

TDoubleRect TContour::CalculateVisualBoundingBox() const {
  TContourIterationBounding data;
  IterateSegments([](const TContourSegment& aSegment, TContourIterationBounding& aData,
                     bool&) { MergeSegmentBox(aData, SegmentVisualBox(aSegment)); },
                  data);
  return data.BoundingBox;
}

TDoubleRect TContour::VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const {
  TContourIterationBoundingSkewed data(aSkewRecord);
  IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationBoundingSkewed& aData, bool&) {
        // The skew is applied to a copy of the segment, before its box is taken. Skewing moves a
        // curve's extremes to other places, so skewing the corners of the finished box would
        // generally give too large a result.
        TSegmentGeometry segment = aSegment;
        segment.fPoint1 = TransformPoint(aData.fMatrix, segment.fPoint1);
        segment.fPoint2 = TransformPoint(aData.fMatrix, segment.fPoint2);
        segment.fPoint3 = TransformPoint(aData.fMatrix, segment.fPoint3);
        segment.fPoint4 = TransformPoint(aData.fMatrix, segment.fPoint4);
        MergeSegmentBox(aData, SegmentVisualBox(segment));
      },
      data);
  return data.BoundingBox;
}

bool TContour::IsTiny() const {
  const TDoubleRect box = CalculateFullBoundingBox();
  // Both sides must be below the limit: a sliver 0.05 wide and 5 high is not tiny.
  return RectWidth(box) < 0.1 && RectHeight(box) < 0.1;
}

std::unique_ptr<TContour> TContour::CopyWithExtremes() const {
  auto copy = std::make_unique<TContour>(fBezierCurve);
  copy->Assign(*this);
  // Local is true, so every extreme is cut and the empty box is not consulted. The result is
  // ignored on purpose: without extremes the copy simply keeps the original points.
  copy->InsertOnCurveExtremePoints(true, nullptr, true, false, TDoubleRect{});
  return copy;
}

TContourDirection TContour::TryGetContourDirection() const {
  // There is no undecided answer here, unlike in ContourDirection: a turn of 0, as from a copy
  // with fewer than three points, counts as clockwise, and -10 is already counter-clockwise.
  return CopyWithExtremes()->CalcContourAngleInternal() >= 0 ? cdClockwise : cdCounterClockwise;
}

}  // namespace quillane

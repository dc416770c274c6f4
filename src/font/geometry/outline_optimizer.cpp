/*
 * Works on whole contours in three ways that share small curve helpers. The polygon code walks a
 * contour with a pen, maps the points to destination space and halves curves until the pieces are
 * short, either storing points or widening a box. The simplifier copies a contour into runs cut at
 * extremes, corners and straight pieces, merges neighbouring curves inside a run, and only then
 * clears the contour and writes the runs back. The proximity test flattens the contours once,
 * sorts their vertices into grid cells and answers distance queries from the cells around a
 * contour. Callers set the public transformation fields before adding outlines.
 */
#include "font/geometry/outline_optimizer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "font/primitives/geometry.h"
#include "runtime/diagnostics/performance_manager.h"

namespace quillane {

namespace {

// The point array grows by this many points at a time.
constexpr int32_t kBufferGrowth = 5000;
// Each level of subdivision halves the parameter range of a piece; legitimate
// outlines need far fewer levels (a chord of a million units at k = 1 needs
// 20), and the limit keeps an infinite coordinate from recursing without end.
constexpr int32_t kMaxSubdivisionDepth = 20;
// Two half chords whose directions differ by less than this (radians) count
// as one straight piece.
constexpr double kStraightAngle = 0.003;
// The bounds' subdivision stops at this parameter step.
constexpr double kMinBoundsStep = 0.0001;

// The weights u², 2tu and t² sum to 1. At t = 0.5 they are 0.25, 0.5 and 0.25, so the curve's
// middle lies halfway between the control and the middle of the chord.
TCoordinatePoint QuadraticPoint(const TCoordinatePoint& p0, const TCoordinatePoint& p1, const TCoordinatePoint& p2,
                                double t) {
  const double u = 1 - t;
  return {u * u * p0.X + 2 * t * u * p1.X + t * t * p2.X, u * u * p0.Y + 2 * t * u * p1.Y + t * t * p2.Y};
}

double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// m lies beyond both a and b in x or in y.
bool StrictExtreme(const TCoordinatePoint& a, const TCoordinatePoint& m, const TCoordinatePoint& b) {
  // The comparisons are strict, so a plateau is no extreme: with a = (0, 0) and m = (5, 3), b =
  // (10, 0) gives true through y, but b = (10, 3) gives false.
  return (m.X > a.X && m.X > b.X) || (m.X < a.X && m.X < b.X) || (m.Y > a.Y && m.Y > b.Y) ||
         (m.Y < a.Y && m.Y < b.Y);
}

}  // namespace

// ---- TPolyPolyGon

void TPolyPolyGon::Clear() {
  fNumberOfPoints = 0;
  fNumberOfContours = 0;
  fTmpNumberOfPoints = 0;
  fPolysArray.clear();
  fPolysArray.shrink_to_fit();
  fPolyCountsArray.clear();
  fPolyCountsArray.shrink_to_fit();
  // Must fall to 0 together with the array: StorePoint resizes only when the count passes this
  // size, so a stale value would let it index an empty array.
  FBufferSize = 0;
}

// Points and controls are mapped before a curve is subdivided, so chord lengths are measured in
// destination units and not in contour units.
TCoordinatePoint TPolyPolyGon::MapToDestination(const TCoordinatePoint& aPoint) const {
  TCoordinatePoint p = CalculateExactBounding ? aPoint : aPoint.Round();
  // Both coordinates are read from the old p before it is replaced, so the swap needs no
  // temporary.
  if (scale01 != 0 && scale10 != 0) p = {scale10 * p.Y, scale01 * p.X};
  p.X *= xscale;
  p.Y *= yscale;
  p.X += OffsetX;
  p.Y += OffsetY;
  return {Origin.X + Scale * p.X, Origin.Y - Scale * p.Y};
}

// Counts the point twice: once for the whole array and once for the current contour, which lets
// AddOutlines record the polygon's size or take the points back.
void TPolyPolyGon::StorePoint(const TCoordinatePoint& aPoint) {
  ++fNumberOfPoints;
  ++fTmpNumberOfPoints;
  // One growth step is enough because the count rises by one per call. Point 5001 of a fresh array
  // raises the size from 5000 to 10000.
  if (fNumberOfPoints > FBufferSize) {
    FBufferSize += kBufferGrowth;
    fPolysArray.resize(static_cast<size_t>(FBufferSize));
  }
  fPolysArray[static_cast<size_t>(fNumberOfPoints - 1)] = aPoint.AsPoint();
}

void TPolyPolyGon::UpdateBounds(const TCoordinatePoint& aPoint) {
  // The first point after the flag is set replaces the box instead of widening it, so values left
  // from before have no influence.
  if (StartCalculateBoundingRect) {
    MinX = MaxX = aPoint.X;
    MinY = MaxY = aPoint.Y;
    StartCalculateBoundingRect = false;
    return;
  }
  MinX = std::min(MinX, aPoint.X);
  MaxX = std::max(MaxX, aPoint.X);
  MinY = std::min(MinY, aPoint.Y);
  MaxY = std::max(MaxY, aPoint.Y);
}

// Needs at least one point, which both callers ensure by requiring two. For on-curve points A, B,
// C the pen starts at A; reaching B stores A, reaching C stores B, and the closing line stores C.
// The start is therefore not repeated at the end; CloseOutline adds it where a closed array is
// wanted.
template <class TStore, class TCurve>
void TPolyPolyGon::Walk(const TContour& TheContour, TStore&& aStore, TCurve&& aCurve) {
  const int32_t n = TheContour.Count();
  auto point = [&](int32_t i) -> const TTrueTypePoint& { return *TheContour[i]; };
  // A line stores the pen and moves it; the end of a piece is stored only as
  // the start of the next one.
  auto lineTo = [&](const TCoordinatePoint& p) {
    aStore(MapToDestination(fPreviousPoint));
    fPreviousPoint = p;
  };
  auto quadTo = [&](const TCoordinatePoint& c, const TCoordinatePoint& e) {
    const TCoordinatePoint t0 = MapToDestination(fPreviousPoint);
    const TCoordinatePoint t1 = MapToDestination(c);
    const TCoordinatePoint t2 = MapToDestination(e);
    aStore(t0);
    aCurve(t0, t1, t2);
    fPreviousPoint = e;
  };

  int32_t i = 0;
  // The pen needs an on-curve start. When the first point is a control, the last point serves if
  // it is on the curve, otherwise the middle between the two; the walk then begins at index 0 so
  // that the first control is still used.
  if (point(0).OnCurve) {
    fPreviousPoint = point(0).Coordinate;
    i = 1;
  } else if (point(n - 1).OnCurve) {
    fPreviousPoint = point(n - 1).Coordinate;
  } else {
    fPreviousPoint = MidPoint(point(0).Coordinate, point(n - 1).Coordinate);
  }
  const TCoordinatePoint first = point(0).Coordinate;
  while (i < n) {
    const TTrueTypePoint& p = point(i);
    if (p.OnCurve) {
      lineTo(p.Coordinate);
      if (i + 1 == n) lineTo(first);
      ++i;
      continue;
    }
    // A control in the last position takes point 0 as its neighbour, which closes the contour with
    // a curve.
    const TTrueTypePoint& q = point(i + 1 == n ? 0 : i + 1);
    if (q.OnCurve) {
      quadTo(p.Coordinate, q.Coordinate);
      if (i + 2 == n) lineTo(first);
      i += 2;
    } else {
      // Two controls in a row imply a node halfway between them. The index moves by one only,
      // because q is the control of the next piece.
      quadTo(p.Coordinate, MidPoint(p.Coordinate, q.Coordinate));
      ++i;
    }
  }
}

// a and b are the curve points at t - 2dt and t + 2dt, and m halves that range. The first call has
// t = 0.5 and dt = 0.25, covering 0 to 1; its left half gets t = 0.25 and dt = 0.125, covering 0
// to 0.5. Left half, m, right half is the order along the curve, so the stored points need no
// sorting. The ends are left to Walk.
void TPolyPolyGon::Subdivide(const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2,
                             const TCoordinatePoint& a, const TCoordinatePoint& b, double t, double dt, double k,
                             int32_t aDepth) {
  const TCoordinatePoint m = QuadraticPoint(t0, t1, t2, t);
  // The two half chords point the same way: the piece is straight.
  if (std::fabs(std::atan2(a.Y - m.Y, a.X - m.X) - std::atan2(m.Y - b.Y, m.X - b.X)) < kStraightAngle) return;
  // At the depth limit the middle is still stored; only the further halving stops.
  const bool deeper = aDepth < kMaxSubdivisionDepth;
  if (deeper && k * Distance(a, m) > 1) Subdivide(t0, t1, t2, a, m, t - dt, dt / 2, k, aDepth + 1);
  StorePoint(m);
  if (deeper && k * Distance(m, b) > 1) Subdivide(t0, t1, t2, m, b, t + dt, dt / 2, k, aDepth + 1);
}

// Follows the same halving as Subdivide but has no test for straightness and no scale factor: a
// piece is split while its chord is longer than one destination unit. Starting at 0.25, dt falls
// below the limit after twelve halvings, which bounds the recursion.
void TPolyPolyGon::SubdivideBounds(const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2,
                                   const TCoordinatePoint& a, const TCoordinatePoint& b, double t, double dt) {
  const TCoordinatePoint m = QuadraticPoint(t0, t1, t2, t);
  if (Distance(a, m) > 1 && dt > kMinBoundsStep) SubdivideBounds(t0, t1, t2, a, m, t - dt, dt / 2);
  UpdateBounds(m);
  if (Distance(m, b) > 1 && dt > kMinBoundsStep) SubdivideBounds(t0, t1, t2, m, b, t + dt, dt / 2);
}

// The parameter Scale hides the field of the same name. It sets only how finely curves are split;
// the mapping of points still uses the field.
void TPolyPolyGon::AddOutlines(const TContour& TheContour, double Scale) {
  fTmpNumberOfPoints = 0;
  if (TheContour.Count() < 2) return;
  const double k = std::max(Scale, MinScale);
  Walk(
      TheContour, [this](const TCoordinatePoint& p) { StorePoint(p); },
      [this, k](const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2) {
        // A chord that is short enough adds no inner points. A contour of one node and one control
        // has a chord of length 0, so it stores a single point and is dropped below.
        if (k * Distance(t0, t2) > 1) Subdivide(t0, t1, t2, t0, t2, 0.5, 0.25, k, 1);
      });
  if (fTmpNumberOfPoints >= 2) {
    ++fNumberOfContours;
    fPolyCountsArray.push_back(fTmpNumberOfPoints);
  } else {
    // Only the count goes back. The slots keep their old values until later points overwrite them,
    // and the buffer keeps its size.
    fNumberOfPoints -= fTmpNumberOfPoints;
  }
}

TDoubleRect TPolyPolyGon::CalculateBoundingRect(const TContour& TheContour) {
  CalculateExactBounding = true;
  MinX = MinY = MaxX = MaxY = 0;
  if (TheContour.Count() > 0) {
    const TCoordinatePoint first = MapToDestination(TheContour[0]->Coordinate);
    // This is the result for a contour of a single point. For longer ones the flag below makes the
    // first walked point restart the box, since point 0 may be a control that lies outside the
    // curve.
    MinX = MaxX = first.X;
    MinY = MaxY = first.Y;
    StartCalculateBoundingRect = true;
  }
  if (TheContour.Count() >= 2) {
    Walk(
        TheContour, [this](const TCoordinatePoint& p) { UpdateBounds(p); },
        [this](const TCoordinatePoint& t0, const TCoordinatePoint& t1, const TCoordinatePoint& t2) {
          if (Distance(t0, t2) > 1) SubdivideBounds(t0, t1, t2, t0, t2, 0.5, 0.25);
        });
  }
  // With Origin (0, 0), Scale 1, unit axis scales and no offsets, heights 0 to 700 are mapped to
  // -700 to 0, so Top comes out as 0 and Bottom as 700.
  return {MinX, -MaxY, MaxX, -MinY};
}

void TPolyPolyGon::CloseOutline() {
  if (fNumberOfPoints <= 0) return;
  // The array is trimmed to the stored points plus the closing one, and the
  // buffer size follows, so that points stored later grow it again.
  FBufferSize = fNumberOfPoints + 1;
  fPolysArray.resize(static_cast<size_t>(FBufferSize));
  fPolysArray[static_cast<size_t>(fNumberOfPoints)] = fPolysArray[0];
  ++fNumberOfPoints;
  if (!fPolyCountsArray.empty()) ++fPolyCountsArray.back();
}

// ---- TOutlineSegment

TTrueTypePoint& TOutlineSegment::At(int32_t aIndex, int32_t aOffset) {
  // The sum is taken in 64 bits so that it cannot overflow. The remainder keeps the sign of the
  // dividend, hence the correction: index 0 with offset -2 in a run of 7 gives -2, then 5. The run
  // must not be empty.
  const int64_t n = Count();
  int64_t i = (int64_t{aIndex} + aOffset) % n;
  if (i < 0) i += n;
  return Points[static_cast<size_t>(i)];
}

void TOutlineSegment::AddFirst() {
  if (Points.empty()) return;
  const TTrueTypePoint first = Points.front();
  Points.push_back(first);
}

void TOutlineSegment::AddSegment(const TOutlineSegment& aSegment) {
  const std::vector<TTrueTypePoint> points = aSegment.Points;  // a run may absorb itself
  Points.insert(Points.end(), points.begin(), points.end());
}

void TOutlineSegment::Assign(const TOutlineSegment& aOutlineSegment) {
  if (&aOutlineSegment != this) Points = aOutlineSegment.Points;
}

void TOutlineSegment::AddToContour(TContour& aContour) const {
  // The last point is left out because the next run begins with it, or, for a single run, because
  // it is the copy added by AddFirst. Writing i + 1 on the left keeps an empty run from wrapping
  // the unsigned size.
  for (size_t i = 0; i + 1 < Points.size(); ++i) aContour.AddCopy(Points[i]);
}

bool TOutlineSegment::MergePass(double aTolerance) {
  return fBezierCurve == bcCubicCFF ? MergeCubicPass(aTolerance) : MergeQuadraticPass(aTolerance);
}

// The windows stop at the run's end: a run starts and ends on the curve, so a
// window across its end never matches, except for the last run of an open
// contour, whose end is not joined to its start.
bool TOutlineSegment::MergeQuadraticPass(double aTolerance) {
  bool merged = false;
  // Looks for two curves that meet at a node: on, off, on, off, on. A merge turns these five
  // points into three, and the loop then moves past the new curve, so one pass does not merge it
  // again with its successor.
  for (int32_t i = 0; i + 4 < Count(); ++i) {
    const TTrueTypePoint& p0 = At(i, 0);
    const TTrueTypePoint& p1 = At(i, 1);
    const TTrueTypePoint& p2 = At(i, 2);
    const TTrueTypePoint& p3 = At(i, 3);
    const TTrueTypePoint& p4 = At(i, 4);
    if (!(p0.OnCurve && !p1.OnCurve && p2.OnCurve && !p3.OnCurve && p4.OnCurve)) continue;
    // A node at an extreme stays, since replacing it could move the outline's outermost point away
    // from a node.
    if (StrictExtreme(p0.Coordinate, p2.Coordinate, p4.Coordinate)) continue;
    if (TIntersecting::IsInflection(p0.Coordinate, p1.Coordinate, p2.Coordinate, p3.Coordinate, p4.Coordinate))
      continue;
    const TCurveFitResult fit =
        MergeQuadratics(p0.Coordinate, p1.Coordinate, p2.Coordinate, p3.Coordinate, p4.Coordinate, true);
    // The negated comparison also rejects an error that is not a number.
    if (!fit.Found || !(fit.Error < aTolerance)) continue;
    Points[static_cast<size_t>(i + 1)].Coordinate = fit.Control1;
    // Removes the shared node and the second control; the first control already holds the fitted
    // position.
    Points.erase(Points.begin() + i + 2, Points.begin() + i + 4);
    merged = true;
  }
  return merged;
}

bool TOutlineSegment::MergeCubicPass(double aTolerance) {
  // Two cubic pieces that share a node take seven points.
  if (Count() < 7) return false;
  bool merged = false;
  int32_t i = 0;
  while (i + 6 < Count()) {
    // Points are looked up again at each use, so no reference is held across the erase below.
    auto point = [&](int32_t k) -> TTrueTypePoint& { return At(i, k); };
    auto c = [&](int32_t k) { return point(k).Coordinate; };
    const bool pattern = point(0).OnCurve && !point(1).OnCurve && !point(2).OnCurve && point(3).OnCurve &&
                         !point(4).OnCurve && !point(5).OnCurve && point(6).OnCurve;
    if (pattern && !StrictExtreme(c(0), c(3), c(6))) {
      const TCurveFitResult fit = GetJoinBezierCubic(c(0), c(1), c(2), c(3), c(4), c(5), c(6), false, aTolerance);
      if (fit.Found && fit.Error <= aTolerance) {
        point(1).Coordinate = fit.Control1;
        point(1).MarkReal();
        point(2).Coordinate = fit.Control2;
        point(2).MarkReal();
        // Seven points become four: the start, the two fitted controls and the end. The index
        // stays, so the next window starts with the merged curve.
        Points.erase(Points.begin() + i + 3, Points.begin() + i + 6);
        merged = true;
        continue;  // the longer curve may take the next piece too
      }
    }
    ++i;
  }
  return merged;
}

void TOutlineSegment::Cleanup() {
  if (fBezierCurve != bcQuadraticTTF) return;
  // A control point near the middle of its chord: the piece is straight.
  constexpr double kStraightControl = 0.75;
  if (Count() > 2) {
    // Running from the back keeps the indices still to be visited valid after an erase. The first
    // and last points are not candidates, because the neighbouring runs join there.
    for (int32_t n = Count() - 2; n >= 1; --n) {
      const TTrueTypePoint& a = Points[static_cast<size_t>(n - 1)];
      const TTrueTypePoint& m = Points[static_cast<size_t>(n)];
      const TTrueTypePoint& b = Points[static_cast<size_t>(n + 1)];
      // A quadratic strays from its chord by at most half the distance between control and chord
      // middle, so dropping the control moves the outline by less than 0.375. A control at (5,
      // 0.5) over a chord from (0, 0) to (10, 0) goes; one at (2, 0) stays, although it lies on
      // the chord.
      if (a.OnCurve && !m.OnCurve && b.OnCurve &&
          Distance(m.Coordinate, MidPoint(a.Coordinate, b.Coordinate)) < kStraightControl)
        Points.erase(Points.begin() + n);
    }
  }
  if (Count() >= 3) {
    for (int32_t n = Count() - 2; n >= 1; --n) {
      if (n > Count() - 2) continue;
      // The offsets wrap within the run, so for n = 1 the point two back is the run's last one.
      if (TIntersecting::IsRedundantOnBetweenOffs(At(n, -2), At(n, -1), At(n, 0), At(n, 1), At(n, 2)))
        Points.erase(Points.begin() + n);
    }
  }
}

// Merging happens on a copy, so a poor result can be discarded. Runs shorter than five points are
// left as they are, without the cleanup either.
void TOutlineSegment::OptimizeSegment(double aTolerance) {
  if (Count() < 5) return;
  TPerformanceManager::StartTimer("OptimizeSegment");
  // A Tolerance left at its default 0 still works as 0.25.
  const double tolerance = std::clamp(aTolerance, 0.25, 500.0);
  TOutlineSegment copy(fBezierCurve);
  copy.Assign(*this);
  // Reversing the points makes the same forward pass merge from the other end; the second reversal
  // restores the direction before the finer pass.
  std::reverse(copy.Points.begin(), copy.Points.end());
  const bool merged = copy.MergePass(tolerance);
  std::reverse(copy.Points.begin(), copy.Points.end());
  if (merged) copy.MergePass(tolerance / 2);
  copy.Cleanup();
  // The run itself is cleaned too, so the comparison below shows what merging gained beyond the
  // cleanup. On a tie the unmerged points stay.
  Cleanup();
  if (copy.Count() < Count()) Assign(copy);
  TPerformanceManager::PauseTimer("OptimizeSegment");
}

// ---- TOutlineOptimizer

void TOutlineOptimizer::OptimizeOutline(TContour& aContour) {
  // Runs of an earlier call would otherwise be written into this contour.
  Segments.clear();
  // A contour of another curve kind is left unchanged, and Segments stays empty.
  switch (aContour.BezierCurve()) {
    case bcQuadraticTTF:
      OptimizeQuadratic(aContour);
      break;
    case bcCubicCFF:
      OptimizeCubic(aContour);
      break;
    default:
      break;
  }
}

// The runs are held by pointer, so a reference to one stays valid while Segments grows. The
// cutters rely on this, and they add points to the old run before they open a new one.
TOutlineSegment& TOutlineOptimizer::NewRun(TBezierCurve aBezierCurve) {
  Segments.push_back(std::make_unique<TOutlineSegment>(aBezierCurve));
  return *Segments.back();
}

void TOutlineOptimizer::CloseCut(bool aClosed) {
  if (Segments.size() == 1) {
    // No cut was found, so the whole contour is one run. Repeating its first point gives the last
    // piece an end, which AddToContour drops again.
    Segments.front()->AddFirst();
    return;
  }
  // An empty last run means that the contour ended exactly at a cut. It may stay, as it adds
  // nothing when the contour is rebuilt.
  if (Segments.empty() || Segments.back()->IsEmpty() || !aClosed) return;
  // The last run goes on into the first.
  std::unique_ptr<TOutlineSegment> last = std::move(Segments.back());
  Segments.pop_back();
  // The unfinished run lacks its end node, which is the first point of the first run, so joining
  // them duplicates nothing. Runs A, B, C become C+A, B, and the rebuilt contour starts where C
  // started.
  last->AddSegment(*Segments.front());
  Segments.front() = std::move(last);
}

void TOutlineOptimizer::CutQuadratic(const TContour& aContour) {
  const int32_t n = aContour.Count();
  // Cutting starts at a node, so that each window has the node in p[0].
  int32_t index = aContour[0]->OnCurve ? 0 : 1;
  NewRun(bcQuadraticTTF);
  while (index < n) {
    const TTrueTypePoint* p[5];
    for (int32_t k = 0; k < 5; ++k) p[k] = aContour.PointNear(index, k);
    TOutlineSegment& run = *Segments.back();
    // A straight piece ends the run, and its end node starts the next one.
    if (p[1]->OnCurve) {
      run.AddPoint(*p[0]);
      run.AddPoint(*p[1]);
      NewRun(bcQuadraticTTF);
      index += 1;
    } else if (p[3]->OnCurve) {
      run.AddPoint(*p[0]);
      run.AddPoint(*p[1]);
      run.AddPoint(*p[2]);
      NewRun(bcQuadraticTTF);
      index += 2;
    } else {
      run.AddPoint(*p[0]);
      // The end node p[2] is added only when the run is cut here; otherwise the next step adds it
      // as its own p[0], and adding it now would duplicate it.
      run.AddPoint(*p[1]);
      if (StrictExtreme(p[0]->Coordinate, p[2]->Coordinate, p[4]->Coordinate)) {
        run.AddPoint(*p[2]);
        NewRun(bcQuadraticTTF);
      }
      index += 2;
    }
  }
  CloseCut(aContour.Closed());
}

void TOutlineOptimizer::CutCubic(const TContour& aContour) {
  constexpr double kSameNode = 0.1;
  constexpr double kSmoothBend = 10;
  const int32_t n = aContour.Count();
  // Takes the first node among the leading points. If neither of the first two is on the curve,
  // they are taken as the two controls of one cubic and the node is expected at index 2.
  int32_t index = 2;
  if (aContour[0]->OnCurve) {
    index = 0;
  } else if (aContour[1]->OnCurve) {
    index = 1;
  }
  NewRun(bcCubicCFF);
  while (index < n) {
    const TTrueTypePoint* p[7];
    for (int32_t k = 0; k < 7; ++k) p[k] = aContour.PointNear(index, k);
    TOutlineSegment& run = *Segments.back();
    auto add = [&](int32_t aLast) {
      for (int32_t k = 0; k <= aLast; ++k) run.AddPoint(*p[k]);
    };
    if (p[1]->OnCurve) {
      add(1);
      NewRun(bcCubicCFF);
      index += 1;
      continue;
    }
    if (p[4]->OnCurve) {
      add(3);
      NewRun(bcCubicCFF);
      index += 3;
      continue;
    }
    const TCoordinatePoint& node = p[3]->Coordinate;
    // A joint stays inside a run only if it is smooth and apart from its neighbours. An angle of
    // 172 degrees bends by 8 and is kept; 165 bends by 15 and is cut. Nodes that nearly coincide
    // are cut as well.
    const bool cut = StrictExtreme(p[0]->Coordinate, node, p[6]->Coordinate) ||
                     TIntersecting::SamePoint(node, p[0]->Coordinate, kSameNode) ||
                     TIntersecting::SamePoint(node, p[6]->Coordinate, kSameNode) ||
                     std::fabs(aContour.AngleAtIndex(aContour.RealIndex(index + 3)) - 180) > kSmoothBend;
    if (cut) {
      add(3);
      NewRun(bcCubicCFF);
    } else {
      // The joint p[3] is left for the next step, which adds it as its p[0].
      add(2);
    }
    index += 3;
  }
  CloseCut(aContour.Closed());
}

void TOutlineOptimizer::Rebuild(TContour& aContour) {
  // The runs are finished before the contour is cleared. They own copies of the points, so
  // clearing loses nothing, and writing them in order restores the sequence.
  for (const std::unique_ptr<TOutlineSegment>& run : Segments) run->OptimizeSegment(Tolerance);
  aContour.Clear();
  for (const std::unique_ptr<TOutlineSegment>& run : Segments) run->AddToContour(aContour);
}

void TOutlineOptimizer::OptimizeQuadratic(TContour& aContour) {
  if (aContour.Count() < 2) return;
  aContour.MarkAllOrg();
  aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
  aContour.AddOnCurvesBetweenOffCurves();

  // Flat joints: two curves joined by a short straight piece that both
  // curves nearly continue become one node at the piece's middle.
  if (aContour.Count() > 4) {
    // The count is read at each step because a joined pair shortens the contour.
    for (int32_t i = 0; i < aContour.Count(); ++i) {
      TTrueTypePoint* p[6];
      for (int32_t k = 0; k < 6; ++k) p[k] = aContour.PointNear(i, k);
      if (!(p[0]->OnCurve && !p[1]->OnCurve && p[2]->OnCurve && p[3]->OnCurve && !p[4]->OnCurve && p[5]->OnCurve))
        continue;
      // Each curve is imagined to run on to the far end of the straight piece, and the near node
      // is measured against the line from that curve's middle. For (0, 0), (40, 20), (80, 20),
      // (84, 20) the middle is (41, 15) and the node (80, 20) lies about 0.46 off the line. With a
      // mirrored curve on the other side and Tolerance 1, both nodes become one at (82, 20).
      const TCoordinatePoint q1 = QuadraticPoint(p[0]->Coordinate, p[1]->Coordinate, p[3]->Coordinate, 0.5);
      const double d1 = TIntersecting::DistancePointToLine(p[2]->Coordinate, {q1, p[3]->Coordinate});
      const TCoordinatePoint q2 = QuadraticPoint(p[5]->Coordinate, p[4]->Coordinate, p[2]->Coordinate, 0.5);
      const double d2 = TIntersecting::DistancePointToLine(p[3]->Coordinate, {q2, p[2]->Coordinate});
      if (d1 < Tolerance && d2 < Tolerance) {
        p[2]->Coordinate = MidPoint(p[2]->Coordinate, p[3]->Coordinate);
        aContour.Delete(aContour.IndexOf(p[3]));
      }
    }
  }

  // Joining the flat joints has moved nodes, so extremes are sought again; CutQuadratic can cut
  // only at existing nodes.
  aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
  aContour.AddOffCurvesBetweenOnCurves();
  if (aContour.Count() >= 5) {
    // Must be read before Rebuild, which clears the contour and starts it with a node.
    const bool startsOff = !aContour[0]->OnCurve;
    CutQuadratic(aContour);
    Rebuild(aContour);
    // The runs began at the first node: the start point goes back in front.
    if (aContour.Closed() && startsOff) aContour.SetFirstPoint(aContour.Count() - 1);
  }
  aContour.DeleteRedundantPoints(0.25, 0.25);
  aContour.FixDuplicateKnots();
}

void TOutlineOptimizer::OptimizeCubic(TContour& aContour) {
  if (aContour.Count() < 2) return;
  if (ForceOnCurveExtremePoints) aContour.InsertOnCurveExtremePoints(true, nullptr, true, true, TDoubleRect{});
  aContour.AddOffCurvesBetweenOnCurves();
  // With fewer than seven points there are no two cubics to merge, so only the final deletion
  // applies.
  if (aContour.Count() >= 7) {
    CutCubic(aContour);
    Rebuild(aContour);
  }
  aContour.DeleteRedundantPoints(0.25, 0.25);
}

// ---- flattening for distances

bool FlattenContourForDistance(const TContour& aContour, std::vector<TPoint>& aVertices) {
  aVertices.clear();
  // Font units, y flipped, pieces about ten units long.
  TPolyPolyGon polygons;
  polygons.Origin = {0, 0};
  polygons.Scale = 1;
  polygons.OffsetX = 0;
  polygons.OffsetY = 0;
  polygons.xscale = 1;
  polygons.yscale = 1;
  polygons.scale01 = 0;
  polygons.scale10 = 0;
  polygons.DestRect = {};
  // Must be lowered as well: the default of 1 would raise the factor 0.1 passed below to 1 and
  // give pieces about ten times shorter.
  polygons.MinScale = 0.1;
  polygons.AddOutlines(aContour, 0.1);
  if (polygons.NumberOfPolygons() != 1) return false;
  const std::vector<TPoint>& points = polygons.PolysArray();
  // The array is as long as the buffer, so only the used part is copied. A contour of 3 points
  // still has 5000 entries there.
  aVertices.assign(points.begin(), points.begin() + polygons.NumberOfPoints());
  return true;
}

// ---- TContourProximity

namespace {

// Rounds towards minus infinity.
int64_t ProximityFloorDivide(int64_t aValue, int64_t aDivisor) {
  // Integer division truncates towards zero, which would put -4 and 4 into the same cell of size
  // 5. Here -7 / 5 gives -1 with a remainder, so the result is -2.
  const int64_t q = aValue / aDivisor;
  return (aValue % aDivisor != 0 && (aValue < 0) != (aDivisor < 0)) ? q - 1 : q;
}

}  // namespace

TContourProximity::TContourProximity(const TOutlineContours& aContours, double aDistance) : fDistance(aDistance) {
  const auto count = static_cast<size_t>(aContours.Count());
  fVertices.resize(count);
  fMeasured.assign(count, 0);
  fPresent.assign(count, 1);
  for (size_t k = 0; k < count; ++k) {
    if (FlattenContourForDistance(*aContours[static_cast<int32_t>(k)], fVertices[k]) && !fVertices[k].empty()) {
      fMeasured[k] = 1;
      ++fMeasuredPresent;
    }
  }
  // Two 32-bit points lie less than 2^33 apart; a distance of no number
  // keeps every contour (nothing compares greater than it).
  if (!(fDistance >= 0) || fDistance >= 8589934592.0) {
    // Set only for a distance too large for the grid. For a negative one or one that is not a
    // number it stays false, and FartherThanDistance decides those cases before it looks at the
    // grid, which is not built in either case.
    fEverything = fDistance >= 0;
    return;
  }
  // A vertex pair within the distance differs by at most its whole part on
  // each axis: within fReach - 1.
  fReach = static_cast<int64_t>(std::floor(fDistance)) + 1;
  fCellSize = fReach;
  size_t vertices = 0;
  for (size_t k = 0; k < count; ++k)
    if (fMeasured[k]) vertices += fVertices[k].size();
  std::vector<std::pair<uint64_t, TVertex>> keyed;
  keyed.reserve(vertices);
  for (size_t k = 0; k < count; ++k) {
    if (!fMeasured[k]) continue;
    for (const TPoint& p : fVertices[k])
      keyed.push_back({CellKey(ProximityFloorDivide(p.X, fCellSize), ProximityFloorDivide(p.Y, fCellSize)),
                       {static_cast<int32_t>(k), p}});
  }
  // Stable: within a cell the vertices keep the order of the contours.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  fGrid.reserve(keyed.size());
  fCells.reserve(keyed.size());
  // Each group of equal keys becomes one half-open range. Keys 3, 3, 8 give the ranges 0 to 2 and
  // 2 to 3, and since fGrid is filled in the same order, the positions hold for both arrays.
  for (size_t i = 0; i < keyed.size();) {
    size_t end = i;
    while (end < keyed.size() && keyed[end].first == keyed[i].first) fGrid.push_back(keyed[end++].second);
    fCells.emplace(keyed[i].first, std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(i), static_cast<uint32_t>(end)});
    i = end;
  }
}

uint64_t TContourProximity::CellKey(int64_t aColumn, int64_t aRow) const {
  // Columns and rows of 32-bit coordinates fit in 32 bits.
  return (static_cast<uint64_t>(static_cast<uint32_t>(aColumn)) << 32) | static_cast<uint32_t>(aRow);
}

bool TContourProximity::AnyVertexWithinDistance(int32_t aIndex) const {
  for (const TPoint& a : fVertices[static_cast<size_t>(aIndex)]) {
    // The cell size equals the reach, so the search covers three columns and three rows: the
    // vertex's own cell and its direct neighbours.
    const int64_t column0 = ProximityFloorDivide(int64_t{a.X} - fReach, fCellSize);
    const int64_t column1 = ProximityFloorDivide(int64_t{a.X} + fReach, fCellSize);
    const int64_t row0 = ProximityFloorDivide(int64_t{a.Y} - fReach, fCellSize);
    const int64_t row1 = ProximityFloorDivide(int64_t{a.Y} + fReach, fCellSize);
    for (int64_t column = column0; column <= column1; ++column)
      for (int64_t row = row0; row <= row1; ++row) {
        const auto cell = fCells.find(CellKey(column, row));
        if (cell == fCells.end()) continue;
        for (uint32_t i = cell->second.first; i < cell->second.second; ++i) {
          const TVertex& v = fGrid[i];
          // Removed contours keep their vertices in the grid and are skipped here, so Remove does
          // not have to rebuild it.
          if (v.Contour == aIndex || !fPresent[static_cast<size_t>(v.Contour)]) continue;
          // The same measure as DistanceBetweenContours, bit for bit.
          const TPoint& b = v.Point;
          if (std::hypot(static_cast<double>(a.X) - b.X, static_cast<double>(a.Y) - b.Y) <= fDistance) return true;
        }
      }
  }
  return false;
}

bool TContourProximity::FartherThanDistance(int32_t aIndex) const {
  const auto k = static_cast<size_t>(aIndex);
  // A contour that is removed, was not measured or has no other measured contour left has no
  // distance to compare, so the answer is false.
  if (!fMeasured[k] || !fPresent[k] || fMeasuredPresent < 2) return false;
  // Any measured distance exceeds a negative limit, giving true; with a limit that is not a number
  // both comparisons fail, giving false.
  if (!(fDistance >= 0)) return fDistance < 0;
  if (fEverything) return false;
  return !AnyVertexWithinDistance(aIndex);
}

void TContourProximity::Remove(int32_t aIndex) {
  const auto k = static_cast<size_t>(aIndex);
  // A second removal must not lower the count again, as FartherThanDistance uses it to tell
  // whether a partner is left.
  if (!fPresent[k]) return;
  fPresent[k] = 0;
  if (fMeasured[k]) --fMeasuredPresent;
}

}  // namespace quillane

#include "templates/tracing/outline_fitting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "font/geometry/intersecting.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// i mod n after adding n: every index of the ring lands in 0 .. n - 1,
// whatever its sign.
int32_t Wrap(int64_t aIndex, int32_t n) {
  const int64_t r = aIndex % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

double SquaredDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  const double dx = a.X - b.X;
  const double dy = a.Y - b.Y;
  return dx * dx + dy * dy;
}

// The key-point pass over one coordinate.
template <class TValueOf>
void MarkKeyPointsPass(TTracedContour& aContour, TValueOf aValueOf) {
  const int32_t n = static_cast<int32_t>(aContour.size());
  auto V = [&](int64_t k) { return aValueOf(aContour[static_cast<size_t>(Wrap(k, n))]); };
  auto mark = [&](int64_t k) { aContour[static_cast<size_t>(Wrap(k, n))].IsOncurve = true; };

  int32_t idx = 0;
  int32_t loopStart = 0;
  bool firstRunSeen = false;
  // Runs tile the ring, so the walk returns to its first run after at most
  // n steps; the bound only guards against a ring without any run.
  for (int64_t guard = 0; guard <= 2 * int64_t{n}; ++guard) {
    if (V(idx - 1) == V(idx)) {
      idx = Wrap(idx + 1, n);
    } else {
      int32_t runLength = 1;
      while (runLength < n && V(int64_t{idx} + runLength) == V(idx)) ++runLength;
      const int64_t l = int64_t{idx} + runLength - 1;
      const int64_t f = l + 1;
      if (!firstRunSeen) {
        loopStart = idx;
        firstRunSeen = true;
      }
      const double c = V(idx - 1);
      const double g = V(f);
      const int64_t m = runLength - 1;
      if (c == g || m >= 4) {
        int64_t t = 1;
        while (t < n && V(idx - 1 - t) == c) ++t;
        int64_t v = 1;
        while (v < n && V(f + v) == g) ++v;
        if (c == g || static_cast<double>(t) / static_cast<double>(m) < 0.2 ||
            static_cast<double>(v) / static_cast<double>(m) < 0.2) {
          const int64_t A = (3 * (t - 1)) / 2;
          const int64_t B = (3 * (v - 1)) / 2;
          if (A + B > m) {
            mark(idx + ((3 * m * t) / 2) / (A + B));
          } else {
            mark(idx + A);
            mark(l - B);
          }
        }
      }
      idx = Wrap(f, n);
    }
    if (idx == loopStart) return;
  }
}

// The control point held in the box of the two ends with rounded limits,
// the lower limit tested first.
TCoordinatePoint ClampControl(const TCoordinatePoint& P0, const TCoordinatePoint& P2, TCoordinatePoint C) {
  const double lowX = RoundToInt(std::min(P0.X, P2.X));
  const double highX = RoundToInt(std::max(P0.X, P2.X));
  const double lowY = RoundToInt(std::min(P0.Y, P2.Y));
  const double highY = RoundToInt(std::max(P0.Y, P2.Y));
  if (C.X < lowX) {
    C.X = lowX;
  } else if (C.X > highX) {
    C.X = highX;
  }
  if (C.Y < lowY) {
    C.Y = lowY;
  } else if (C.Y > highY) {
    C.Y = highY;
  }
  return C;
}

// The nearest-point walk takes at most this many steps along a curve.
constexpr size_t kMaxCurveSteps = 1000;

// The parameters of the nearest-point walk for one step (1 / Divisor),
// accumulated from 0 as the walk steps, and the weights of each in
// B(u) = (1 - u)^2 P0 + 2u(1 - u) C + u^2 P2: they depend on the step alone,
// so the fits of a contour share them. Filled as far as a walk has needed
// them.
struct TCurveStepTable {
  int64_t Divisor = 0;
  size_t Filled = 0;
  std::array<double, kMaxCurveSteps + 1> U;
  std::array<double, kMaxCurveSteps + 1> A;
  std::array<double, kMaxCurveSteps + 1> B;
  std::array<double, kMaxCurveSteps + 1> C;
};

// A few tables per thread that traces, chosen by the divisor.
TCurveStepTable& CurveStepTable(int64_t aDivisor) {
  static thread_local std::unique_ptr<std::array<TCurveStepTable, 4>> tables;
  if (!tables) tables = std::make_unique<std::array<TCurveStepTable, 4>>();
  TCurveStepTable& table = (*tables)[static_cast<size_t>(aDivisor) % tables->size()];
  if (table.Divisor != aDivisor) {
    table.Divisor = aDivisor;
    table.Filled = 0;
  }
  return table;
}

constexpr std::array<TCoordinatePoint, 8> kSearchDirections{{
    {1, 1}, {0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}}};

}  // namespace

void MarkKeyPoints(TTracedContour& aContour) {
  if (aContour.empty()) return;
  MarkKeyPointsPass(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.X; });
  MarkKeyPointsPass(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.Y; });
}

TSegmentFit EvaluateControlPoint(const TTracedContour& aContour, int32_t i, int32_t j, TCoordinatePoint aControl,
                                 double aErrorLimit) {
  const int32_t n = static_cast<int32_t>(aContour.size());
  const TCoordinatePoint P0 = aContour[static_cast<size_t>(Wrap(i, n))].Coordinate;
  const TCoordinatePoint P2 = aContour[static_cast<size_t>(Wrap(j, n))].Coordinate;

  const TCoordinatePoint C = ClampControl(P0, P2, aControl);
  TSegmentFit result;
  result.Control = C;
  result.MaxDistance = -1;
  // The parameter step of the nearest-point search: finer for longer
  // curves, never finer than 1 / 1000.
  const double length = TIntersecting::DistanceBetweenPoints(P0, C) + TIntersecting::DistanceBetweenPoints(C, P2);
  int64_t stepCount = (int64_t{RoundToInt(length)} + 20) * 5;
  if (stepCount == 0) stepCount = 1;
  const int64_t stepDivisor = std::min<int64_t>(stepCount + 1, 1000);
  const double step = 1.0 / static_cast<double>(stepDivisor);
  TCurveStepTable& table = CurveStepTable(stepDivisor);

  // The walks of all points run along one sequence of parameters: 0, then
  // each the one before plus step (accumulated, so a walk that resumes at
  // the previous point's parameter continues that very sequence). Each
  // curve point of the sequence is computed once, when a walk first gets
  // there, and kept for the walks of the following points.
  // One buffer per thread: nothing is allocated or cleared per call.
  static thread_local std::array<TCoordinatePoint, kMaxCurveSteps + 1> curve;
  size_t computed = 0;
  size_t k0 = 0;
  double sum = 0;
  double run = 0;
  const int32_t span = Wrap(int64_t{j} - i, n);
  // Error divides the sum by (k + 1)^2 with k the number of points between
  // the ends, known from the start: the sum only grows, so a partial sum
  // clearly beyond the limit (a margin far above rounding) decides the
  // comparison.
  const double divisor = static_cast<double>(std::max(span - 1, 0) + 1);
  const double sumLimit = aErrorLimit * (divisor * divisor) * (1 + 1e-9);
  bool beyondLimit = false;
  // The index of point i + offset, stepped round the ring.
  size_t index = static_cast<size_t>(Wrap(i, n));
  for (int32_t offset = 1; offset < span; ++offset) {
    if (++index == static_cast<size_t>(n)) index = 0;
    const TCoordinatePoint& Q = aContour[index].Coordinate;
    // Forward from the previous point's parameter, stopping at the first
    // step that does not come closer.
    double best = 9999999;
    size_t bestStep = k0;
    bool taken = false;
    for (size_t k = k0;; ++k) {
      if (k == computed) {
        if (k > kMaxCurveSteps) break;
        if (k == table.Filled) {
          const double u = k == 0 ? 0.0 : table.U[k - 1] + step;
          const double v = 1 - u;
          table.U[k] = u;
          table.A[k] = v * v;
          table.B[k] = 2 * u * v;
          table.C[k] = u * u;
          ++table.Filled;
        }
        // The sequence ends at the first parameter beyond 1 (never later
        // than kMaxCurveSteps steps: step is at least 1 / kMaxCurveSteps).
        if (!(table.U[k] <= 1)) break;
        const double a = table.A[k];
        const double b = table.B[k];
        const double c = table.C[k];
        curve[k] = {a * P0.X + b * C.X + c * P2.X, a * P0.Y + b * C.Y + c * P2.Y};
        ++computed;
      }
      const double d = SquaredDistance(Q, curve[k]);
      if (d >= best) break;
      best = d;
      bestStep = k;
      taken = true;
    }
    // Not reached for points of a cell: the walk starts at a parameter
    // accepted before (or at 0), never beyond 1.
    if (!taken) best = SquaredDistance(Q, curve[k0]);
    k0 = bestStep;
    const double d = best;
    if (d < 0.1) {
      run = 0;
    } else {
      run += d;
      result.MaxRun = std::max(result.MaxRun, run);
    }
    result.MaxDistance = std::max(result.MaxDistance, d);
    double weighted = d;
    const int32_t fromEnd = span - offset;
    if (offset == 1 || fromEnd == 1) weighted *= 3;
    if (offset == 2 || fromEnd == 2) weighted *= 2;
    sum += weighted;
    if (sum > sumLimit) {
      beyondLimit = true;
      break;
    }
  }
  result.Error = beyondLimit ? std::numeric_limits<double>::infinity() : sum / (divisor * divisor);
  result.Straight = (P0.X == C.X && C.X == P2.X) || (P0.Y == C.Y && C.Y == P2.Y);
  return result;
}

TSegmentFit FitSegment(const TTracedContour& aContour, int32_t i, int32_t j, int32_t aSmoothFilter) {
  const int32_t n = static_cast<int32_t>(aContour.size());
  const TLineDouble chord{aContour[static_cast<size_t>(Wrap(i, n))].Coordinate,
                          aContour[static_cast<size_t>(Wrap(j, n))].Coordinate};
  const int32_t span = Wrap(int64_t{j} - i, n);
  double largest = 0;
  TCoordinatePoint farthest;
  for (int32_t offset = 1; offset < span; ++offset) {
    const TCoordinatePoint& point = aContour[static_cast<size_t>(Wrap(int64_t{i} + offset, n))].Coordinate;
    const double d = TIntersecting::DistancePointToLine(point, chord);
    if (d > largest) {
      largest = d;
      farthest = point;
    }
  }

  TSegmentFit best;
  if (largest == 0) {
    best.Straight = true;
    best.Control = CoordinatePoint(RoundToInt(chord[0].X), RoundToInt(chord[0].Y));
    best.Accepted = true;
    return best;
  }

  TCoordinatePoint candidate = CoordinatePoint(RoundToInt(farthest.X), RoundToInt(farthest.Y));
  best = EvaluateControlPoint(aContour, i, j, candidate);
  // Candidates that clamp onto a control point measured before cannot
  // improve on the best so far (it was no better then, and the best only
  // improves): they are not measured again.
  std::array<TCoordinatePoint, 64> measured;
  size_t measuredCount = 0;
  measured[measuredCount++] = best.Control;
  // The candidates move by e in eight directions around the best position
  // so far; e starts at half the stretch and halves every round.
  for (double e = (span + 1) / 2.0; e >= 0.2; e /= 2) {
    const TCoordinatePoint centre = candidate;
    for (const TCoordinatePoint& direction : kSearchDirections) {
      const TCoordinatePoint position{centre.X + e * direction.X, centre.Y + e * direction.Y};
      const TCoordinatePoint clamped = ClampControl(chord[0], chord[1], position);
      if (std::find(measured.begin(), measured.begin() + measuredCount, clamped) != measured.begin() + measuredCount)
        continue;
      if (measuredCount < measured.size()) measured[measuredCount++] = clamped;
      const TSegmentFit fit = EvaluateControlPoint(aContour, i, j, position, best.Error);
      if (fit.Error < best.Error) {
        best = fit;
        candidate = position;
      }
    }
  }
  best.Accepted = best.Error <= cFitMaximumError &&
                  best.MaxDistance <= aSmoothFilter / 4.0 + cFitMaximumDistance && best.MaxRun <= cFitMaximumRun;
  return best;
}

bool FitTracedContours(const TTracedContours& aContours, int32_t aSmoothFilter, TOutlineContours& aResult,
                       const std::function<void(int32_t)>& aProgress, const std::function<bool()>& aTerminated) {
  if (aContours.empty()) return true;
  int64_t total = 0;
  for (const TTracedContour& contour : aContours) total += static_cast<int64_t>(contour.size());
  int64_t done = 0;

  for (const TTracedContour& P : aContours) {
    TContour& target = *aResult.AddNew(bcQuadraticTTF);
    const int32_t n = static_cast<int32_t>(P.size());
    if (n == 0) continue;
    auto isKey = [&](int32_t k) { return P[static_cast<size_t>(k)].IsOncurve; };
    auto emit = [&](const TCoordinatePoint& aPoint, bool aOnCurve) {
      target.AddCopy(TTrueTypePoint(aPoint, aOnCurve));
    };

    int32_t s = 0;
    while (s < n && !isKey(s)) ++s;
    if (s == n) s = 0;
    const int32_t start = s;
    bool terminated = false;
    do {
      const int32_t cur = s;
      // The next key point, but no further than the start.
      int32_t next = Wrap(int64_t{cur} + 1, n);
      bool endIsKey = isKey(next);
      while (!endIsKey) {
        next = Wrap(int64_t{next} + 1, n);
        if (next == start) break;
        endIsKey = isKey(next);
      }
      const int32_t len = Wrap(int64_t{next} - cur + 1, n);
      if (len <= 1) {
        emit(P[static_cast<size_t>(cur)].Coordinate, true);
        s = next;
      } else {
        TSegmentFit best = FitSegment(P, cur, next, aSmoothFilter);
        int32_t bestNext = next;
        if (!best.Accepted) {
          // Halving search for the longest stretch from cur that fits. The
          // end is held in offsets from cur and kept at least one point
          // beyond it, so that a stretch never wraps round the ring.
          int32_t h = len > 2 ? len / 2 : 0;
          int32_t offset = std::max(len - 1 - h, 1);
          TSegmentFit fit = FitSegment(P, cur, Wrap(int64_t{cur} + offset, n), aSmoothFilter);
          bestNext = Wrap(int64_t{cur} + offset, n);
          best = TSegmentFit{};
          if (fit.Accepted) best = fit;
          while (h >= 1) {
            const int32_t step = (h + 1) / 2;
            h -= step;
            if (fit.Accepted || offset == 1) {
              offset += step;
            } else {
              offset = std::max(offset - step, 1);
            }
            const int32_t candidate = Wrap(int64_t{cur} + offset, n);
            fit = FitSegment(P, cur, candidate, aSmoothFilter);
            if (fit.Accepted) {
              best = fit;
              bestNext = candidate;
            }
          }
        }
        if (best.Accepted) {
          emit(P[static_cast<size_t>(cur)].Coordinate, true);
          if (!best.Straight) emit(best.Control, false);
        } else if (endIsKey) {
          emit(P[static_cast<size_t>(cur)].Coordinate, true);
        }
        s = bestNext;
      }
      if (s != start && aProgress) {
        const double fraction = static_cast<double>(Wrap(int64_t{s} - start, n) + done) / static_cast<double>(total);
        aProgress(11 + static_cast<int32_t>(std::nearbyint(fraction * 88)));
      }
      terminated = aTerminated && aTerminated();
    } while (s != start && !terminated);
    if (terminated) return false;
    done += n;
  }
  return true;
}

void TracedContoursToOutline(const TTracedContours& aContours, TOutlineContours& aResult) {
  for (const TTracedContour& traced : aContours) {
    TContour& target = *aResult.AddNew(bcQuadraticTTF);
    for (const TAdvancedTrueTypePoint& point : traced) target.AddCopy(TTrueTypePoint(point.Coordinate, true));
  }
}

}  // namespace quillane

#include "templates/tracing/outline_fitting.h"
#include "rtl/processor_features.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The box of a stretch's two ends with rounded limits, which holds its
// control points.
struct TControlBox {
  double LowX = 0;
  double HighX = 0;
  double LowY = 0;
  double HighY = 0;

  TControlBox(const TCoordinatePoint& P0, const TCoordinatePoint& P2)
      : LowX(RoundToInt(std::min(P0.X, P2.X))),
        HighX(RoundToInt(std::max(P0.X, P2.X))),
        LowY(RoundToInt(std::min(P0.Y, P2.Y))),
        HighY(RoundToInt(std::max(P0.Y, P2.Y))) {}

  // The lower limit tested first.
  TCoordinatePoint Clamp(TCoordinatePoint C) const {
    if (C.X < LowX) {
      C.X = LowX;
    } else if (C.X > HighX) {
      C.X = HighX;
    }
    if (C.Y < LowY) {
      C.Y = LowY;
    } else if (C.Y > HighY) {
      C.Y = HighY;
    }
    return C;
  }
};

// The nearest-point walk takes at most this many steps along a curve.
constexpr size_t kMaxCurveSteps = 1000;

// The weights of P0, C and P2 in B(u) = (1 - u)^2 P0 + 2u(1 - u) C + u^2 P2
// for each parameter of the walk with one step (1 / divisor): the
// parameters are accumulated from 0 (each the one before plus the step)
// and end at the last that is not beyond 1. They depend on the step alone,
// so every fit shares them. Each weight has an array of its own, with
// zeros after the steps so that four neighbouring steps can always be read
// together.
constexpr size_t kCurveStepPadding = 3;

struct TCurveStepWeights {
  size_t Count = 0;
  // A, B and C, each Count values and kCurveStepPadding zeros.
  const double* Values = nullptr;

  const double* A() const { return Values; }
  const double* B() const { return Values + (Count + kCurveStepPadding); }
  const double* C() const { return Values + 2 * (Count + kCurveStepPadding); }
};

// Room for the weights of every divisor 1 .. kMaxCurveSteps, divisor D at
// most D + 1 steps, each table at an offset of its own in one block that is
// reserved once and never cleared: only the tables a walk has used are ever
// written, so only their pages take memory, and nothing is allocated per
// table.
constexpr size_t CurveStepWeightsOffset(size_t aDivisor) {
  // 3 (d + 1 + kCurveStepPadding) values for each divisor d below aDivisor.
  return 3 * ((aDivisor - 1) * aDivisor / 2 + (1 + kCurveStepPadding) * (aDivisor - 1));
}

// The weights of every divisor a walk has used, per thread that traces,
// made in full when a walk first needs them.
const TCurveStepWeights& CurveStepWeights(int64_t aDivisor) {
  struct TTables {
    std::unique_ptr<double[]> Block{new double[CurveStepWeightsOffset(kMaxCurveSteps + 1)]};
    std::array<TCurveStepWeights, kMaxCurveSteps + 1> Weights{};
  };
  static thread_local std::unique_ptr<TTables> tables;
  if (!tables) tables = std::make_unique<TTables>();
  const size_t divisor = static_cast<size_t>(aDivisor);
  TCurveStepWeights& weights = tables->Weights[divisor];
  if (weights.Count == 0) {
    const double step = 1.0 / static_cast<double>(aDivisor);
    // The parameters first, then the weights of each in place.
    double* A = tables->Block.get() + CurveStepWeightsOffset(divisor);
    size_t count = 0;
    double u = 0;
    for (size_t k = 0; k <= kMaxCurveSteps && k <= divisor; ++k) {
      if (k > 0) u += step;
      if (!(u <= 1)) break;
      A[count++] = u;
    }
    double* B = A + (count + kCurveStepPadding);
    double* C = B + (count + kCurveStepPadding);
    for (size_t k = count; k-- > 0;) {
      const double parameter = A[k];
      const double v = 1 - parameter;
      A[k] = v * v;
      B[k] = 2 * parameter * v;
      C[k] = parameter * parameter;
    }
    for (size_t k = count; k < count + kCurveStepPadding; ++k) {
      A[k] = 0;
      B[k] = 0;
      C[k] = 0;
    }
    weights.Count = count;
    weights.Values = A;
  }
  return weights;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLANE_FIT_AVX2 1
std::atomic<bool> gWideFitWalkAllowed{true};
// Whether this processor runs the four-lane walk, and it is allowed.
bool FitWalkHasAvx2() {
  return ProcessorHasAvx2() && gWideFitWalkAllowed.load(std::memory_order_relaxed);
}
#endif

// One point's nearest squared distance added to a fit's figures: the run
// of distances of 0.1 and more, the largest distance and the weighted sum.
// True when the sum went beyond aSumLimit.
inline bool AddNearestDistance(double aDistance, double aFactor, double aSumLimit, double& aRun, double& aSum,
                               TSegmentFit& aResult) {
  if (aDistance < 0.1) {
    aRun = 0;
  } else {
    aRun += aDistance;
    aResult.MaxRun = std::max(aResult.MaxRun, aRun);
  }
  aResult.MaxDistance = std::max(aResult.MaxDistance, aDistance);
  aSum += aDistance * aFactor;
  return aSum > aSumLimit;
}

// One stretch of a contour, from point i to point j, as every evaluation
// of its control points reads it: the ends, the box of the controls, and
// the points between with the factor of each one's squared distance (3
// next to an end, 2 two points from one, both for a point that is both).
class TFittedStretch {
 public:
  // The points are copied into a buffer of the thread, which the next
  // stretch made on that thread reuses: one stretch at a time per thread.
  TFittedStretch(const TTracedContour& aContour, int32_t i, int32_t j)
      : fP0(aContour[static_cast<size_t>(Wrap(i, static_cast<int32_t>(aContour.size())))].Coordinate),
        fP2(aContour[static_cast<size_t>(Wrap(j, static_cast<int32_t>(aContour.size())))].Coordinate),
        fBox(fP0, fP2) {
    const int32_t n = static_cast<int32_t>(aContour.size());
    fSpan = Wrap(int64_t{j} - i, n);
    // Error divides the sum by (k + 1)^2 with k the number of points
    // between the ends.
    fDivisor = static_cast<double>(std::max(fSpan - 1, 0) + 1);
    // One buffer per thread, grown when a longer stretch comes: nothing is
    // allocated per fit.
    static thread_local std::vector<TStretchPoint> buffer;
    const size_t count = static_cast<size_t>(std::max(fSpan - 1, 0));
    if (buffer.size() < count) buffer.resize(count);
    size_t index = static_cast<size_t>(Wrap(i, n));
    for (int32_t offset = 1; offset < fSpan; ++offset) {
      if (++index == static_cast<size_t>(n)) index = 0;
      TStretchPoint& point = buffer[static_cast<size_t>(offset - 1)];
      point.Q = aContour[index].Coordinate;
      // (d x 3) x 2 is d x 6 exactly: doubling never rounds.
      const int32_t fromEnd = fSpan - offset;
      point.Factor = 1;
      if (offset == 1 || fromEnd == 1) point.Factor *= 3;
      if (offset == 2 || fromEnd == 2) point.Factor *= 2;
    }
    fPoints = buffer.data();
  }

  const TCoordinatePoint& P0() const { return fP0; }
  const TCoordinatePoint& P2() const { return fP2; }
  const TControlBox& Box() const { return fBox; }

  TSegmentFit Evaluate(TCoordinatePoint aControl, double aErrorLimit) const;

 private:
#if defined(QUILLANE_FIT_AVX2)
  // The points' walks of Evaluate, four steps at a time; true when the sum
  // went beyond aSumLimit.
  __attribute__((target("avx2"))) bool WalkPointsAvx2(const TCurveStepWeights& aWeights, TCoordinatePoint C,
                                                      double aSumLimit, TSegmentFit& aResult, double& aSum) const;
#endif

  struct TStretchPoint {
    TCoordinatePoint Q;
    double Factor;
  };
  TCoordinatePoint fP0;
  TCoordinatePoint fP2;
  TControlBox fBox;
  int32_t fSpan = 0;
  double fDivisor = 1;
  const TStretchPoint* fPoints = nullptr;
};

TSegmentFit TFittedStretch::Evaluate(TCoordinatePoint aControl, double aErrorLimit) const {
  const TCoordinatePoint P0 = fP0;
  const TCoordinatePoint P2 = fP2;
  const TCoordinatePoint C = fBox.Clamp(aControl);
  TSegmentFit result;
  result.Control = C;
  result.MaxDistance = -1;
  // The parameter step of the nearest-point search: finer for longer
  // curves, never finer than 1 / 1000.
  const double length = TIntersecting::DistanceBetweenPoints(P0, C) + TIntersecting::DistanceBetweenPoints(C, P2);
  int64_t stepCount = (int64_t{RoundToInt(length)} + 20) * 5;
  if (stepCount == 0) stepCount = 1;
  const int64_t stepDivisor = std::min<int64_t>(stepCount + 1, static_cast<int64_t>(kMaxCurveSteps));
  const TCurveStepWeights& weights = CurveStepWeights(stepDivisor);
  const double* wA = weights.A();
  const double* wB = weights.B();
  const double* wC = weights.C();
  // The walk ends at the first parameter beyond 1 (never later than
  // kMaxCurveSteps steps: the step is at least 1 / kMaxCurveSteps).
  const size_t end = weights.Count;

  // The squared distances of Q to the curve points of steps k and k + 1,
  // each computed as the curve point first and then its distance: the same
  // operations in the same order for every walk, two steps side by side.
#if defined(__SSE2__)
  const __m128d p0x = _mm_set1_pd(P0.X);
  const __m128d p0y = _mm_set1_pd(P0.Y);
  const __m128d cx = _mm_set1_pd(C.X);
  const __m128d cy = _mm_set1_pd(C.Y);
  const __m128d p2x = _mm_set1_pd(P2.X);
  const __m128d p2y = _mm_set1_pd(P2.Y);
  auto distancesAt = [&](const TCoordinatePoint& Q, size_t k, double& d0, double& d1) {
    const __m128d a = _mm_loadu_pd(wA + k);
    const __m128d b = _mm_loadu_pd(wB + k);
    const __m128d c = _mm_loadu_pd(wC + k);
    const __m128d x = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, p0x), _mm_mul_pd(b, cx)), _mm_mul_pd(c, p2x));
    const __m128d y = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, p0y), _mm_mul_pd(b, cy)), _mm_mul_pd(c, p2y));
    const __m128d dx = _mm_sub_pd(_mm_set1_pd(Q.X), x);
    const __m128d dy = _mm_sub_pd(_mm_set1_pd(Q.Y), y);
    const __m128d d = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
    d0 = _mm_cvtsd_f64(d);
    d1 = _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
  };
#else
  auto distanceAt = [&](const TCoordinatePoint& Q, size_t k) {
    const double dx = Q.X - (wA[k] * P0.X + wB[k] * C.X + wC[k] * P2.X);
    const double dy = Q.Y - (wA[k] * P0.Y + wB[k] * C.Y + wC[k] * P2.Y);
    return dx * dx + dy * dy;
  };
  auto distancesAt = [&](const TCoordinatePoint& Q, size_t k, double& d0, double& d1) {
    d0 = distanceAt(Q, k);
    d1 = distanceAt(Q, k + 1);
  };
#endif

  size_t k0 = 0;
  double sum = 0;
  double run = 0;
  // The sum only grows, so a partial sum clearly beyond the limit (a margin
  // far above rounding) decides the comparison.
  const double sumLimit = aErrorLimit * (fDivisor * fDivisor) * (1 + 1e-9);
  bool beyondLimit = false;
#if defined(QUILLANE_FIT_AVX2)
  if (FitWalkHasAvx2()) {
    beyondLimit = WalkPointsAvx2(weights, C, sumLimit, result, sum);
    result.Error = beyondLimit ? std::numeric_limits<double>::infinity() : sum / (fDivisor * fDivisor);
    result.Straight = (P0.X == C.X && C.X == P2.X) || (P0.Y == C.Y && C.Y == P2.Y);
    return result;
  }
#endif
  const int32_t count = fSpan - 1;
  for (int32_t p = 0; p < count; ++p) {
    const TCoordinatePoint& Q = fPoints[p].Q;
    // Forward from the previous point's parameter, stopping at the first
    // step that does not come closer. The walk starts at a parameter
    // accepted before (or at 0), never beyond 1; a first distance beyond
    // every distance a cell can give keeps it there.
    double best = 0;
    double next = 0;
    distancesAt(Q, k0, best, next);
    if (!(best >= 9999999)) {
      // next is the distance of step k0 + 1 (when there is one).
      for (size_t k = k0 + 1; k < end; k += 2) {
        if (next >= best) break;
        best = next;
        k0 = k;
        if (k + 1 == end) break;
        double d = 0;
        distancesAt(Q, k + 1, d, next);
        if (d >= best) break;
        best = d;
        k0 = k + 1;
      }
    }
    if (AddNearestDistance(best, fPoints[p].Factor, sumLimit, run, sum, result)) {
      beyondLimit = true;
      break;
    }
  }
  result.Error = beyondLimit ? std::numeric_limits<double>::infinity() : sum / (fDivisor * fDivisor);
  result.Straight = (P0.X == C.X && C.X == P2.X) || (P0.Y == C.Y && C.Y == P2.Y);
  return result;
}

#if defined(QUILLANE_FIT_AVX2)
// A curve's three points, each coordinate in four lanes.
struct TWideCurve {
  __m256d P0X, P0Y, CX, CY, P2X, P2Y;
};

// The squared distances of Q to the curve points of steps k .. k + 3, each
// lane with the operations, in the order, of the two-lane walk.
__attribute__((target("avx2"), always_inline)) inline __m256d StepDistancesAvx2(const double* wA, const double* wB,
                                                                                const double* wC, size_t k,
                                                                                const TWideCurve& aCurve,
                                                                                __m256d qx, __m256d qy) {
  const __m256d a = _mm256_loadu_pd(wA + k);
  const __m256d b = _mm256_loadu_pd(wB + k);
  const __m256d c = _mm256_loadu_pd(wC + k);
  const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, aCurve.P0X), _mm256_mul_pd(b, aCurve.CX)),
                                  _mm256_mul_pd(c, aCurve.P2X));
  const __m256d y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, aCurve.P0Y), _mm256_mul_pd(b, aCurve.CY)),
                                  _mm256_mul_pd(c, aCurve.P2Y));
  const __m256d dx = _mm256_sub_pd(qx, x);
  const __m256d dy = _mm256_sub_pd(qy, y);
  return _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
}

bool TFittedStretch::WalkPointsAvx2(const TCurveStepWeights& aWeights, TCoordinatePoint C, double aSumLimit,
                                    TSegmentFit& aResult, double& aSum) const {
  const double* wA = aWeights.A();
  const double* wB = aWeights.B();
  const double* wC = aWeights.C();
  const size_t end = aWeights.Count;
  const TCoordinatePoint P0 = fP0;
  const TCoordinatePoint P2 = fP2;
  const TWideCurve curve{_mm256_set1_pd(P0.X), _mm256_set1_pd(P0.Y), _mm256_set1_pd(C.X),
                         _mm256_set1_pd(C.Y),  _mm256_set1_pd(P2.X), _mm256_set1_pd(P2.Y)};
  size_t k0 = 0;
  double sum = 0;
  double run = 0;
  // The figures are kept here and written once: the same maxima of the
  // same values in the same order.
  TSegmentFit figures;
  figures.MaxRun = aResult.MaxRun;
  figures.MaxDistance = aResult.MaxDistance;
  auto finish = [&](bool aBeyondLimit) {
    aResult.MaxRun = figures.MaxRun;
    aResult.MaxDistance = figures.MaxDistance;
    aSum = sum;
    return aBeyondLimit;
  };
  const int32_t count = fSpan - 1;
  for (int32_t p = 0; p < count; ++p) {
    const TCoordinatePoint& Q = fPoints[p].Q;
    const __m256d qx = _mm256_set1_pd(Q.X);
    const __m256d qy = _mm256_set1_pd(Q.Y);
    // The lanes at or beyond the walk's end stop it.
    auto beyondEnd = [&](size_t k) { return k + 4 > end ? (0xFu << (end - k)) & 0xFu : 0u; };
    // Forward from the previous point's step, stopping at the first step
    // that does not come closer: in each block of four steps, the first
    // lane not below the lane before it, or the first at or beyond the
    // walk's end. The first block starts at the previous point's step,
    // which is taken whatever its distance; a distance beyond every
    // distance a cell can give keeps the walk there.
    size_t k = k0;
    __m256d d = StepDistancesAvx2(wA, wB, wC, k, curve, qx, qy);
    double best = _mm256_cvtsd_f64(d);
    if (!(best >= 9999999)) {
      // The first block compares its lanes 1 .. 3 with the lanes before.
      uint32_t stop = static_cast<uint32_t>(_mm256_movemask_pd(
                          _mm256_cmp_pd(d, _mm256_permute4x64_pd(d, _MM_SHUFFLE(2, 1, 0, 0)), _CMP_GE_OQ))) &
                      ~1u;
      stop |= beyondEnd(k);
      // A block without a stop ends at least four steps before the end;
      // the next compares its first lane with the block's last.
      __m256d last = d;
      while (stop == 0) {
        k += 4;
        if (k >= end) break;
        d = StepDistancesAvx2(wA, wB, wC, k, curve, qx, qy);
        // [last 3, d 0, d 1, d 2]
        const __m256d before = _mm256_shuffle_pd(_mm256_permute2f128_pd(last, d, 0x21), d, 0x5);
        stop = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(d, before, _CMP_GE_OQ))) | beyondEnd(k);
        if (stop != 0) break;
        last = d;
      }
      // The step taken: the lane before the stopping one, which for a
      // block's first lane (or a walk that ran to its end) is the last
      // lane of the block before.
      alignas(32) double lanes[4];
      if (stop == 0 || (stop & 1u) != 0) {
        _mm256_store_pd(lanes, last);
        best = lanes[3];
        k0 = k - 1;
      } else {
        _mm256_store_pd(lanes, d);
        const uint32_t taken = static_cast<uint32_t>(__builtin_ctz(stop));
        best = lanes[taken - 1];
        k0 = k + taken - 1;
      }
    }
    if (AddNearestDistance(best, fPoints[p].Factor, aSumLimit, run, sum, figures)) return finish(true);
  }
  return finish(false);
}
#endif

// The control points one search has measured, for the test whether a
// candidate clamps onto one of them: a small open-addressed table per
// thread, emptied for each search by a new stamp instead of being cleared.
class TMeasuredControls {
 public:
  TMeasuredControls() {
    TTable& table = Table();
    if (++table.Stamp == 0) {
      for (TSlot& slot : table.Slots) slot.Stamp = 0;
      table.Stamp = 1;
    }
    table.Count = 0;
    fTable = &table;
  }

  // True when aPoint was added before (equal as doubles); otherwise adds it
  // while the table has room and gives false.
  bool SeenOrAdd(const TCoordinatePoint& aPoint) {
    TTable& table = *fTable;
    // Zero's two signs are equal points: both hash as +0.
    const double x = aPoint.X + 0.0;
    const double y = aPoint.Y + 0.0;
    uint64_t xBits = 0;
    uint64_t yBits = 0;
    std::memcpy(&xBits, &x, sizeof xBits);
    std::memcpy(&yBits, &y, sizeof yBits);
    size_t index = static_cast<size_t>(((xBits * 0x9E3779B97F4A7C15ull) ^ yBits) * 0xC2B2AE3D27D4EB4Full >> 56) &
                   (kSlotCount - 1);
    for (;; index = (index + 1) & (kSlotCount - 1)) {
      TSlot& slot = table.Slots[index];
      if (slot.Stamp != table.Stamp) {
        if (table.Count >= kMaxEntries) return false;
        slot.Stamp = table.Stamp;
        slot.Point = aPoint;
        ++table.Count;
        return false;
      }
      if (slot.Point == aPoint) return true;
    }
  }

 private:
  static constexpr size_t kSlotCount = 256;
  // A quarter of the slots stays empty, so that every probe ends.
  static constexpr size_t kMaxEntries = 192;
  struct TSlot {
    TCoordinatePoint Point;
    uint32_t Stamp = 0;
  };
  struct TTable {
    std::array<TSlot, kSlotCount> Slots{};
    uint32_t Stamp = 0;
    size_t Count = 0;
  };
  static TTable& Table() {
    static thread_local TTable table;
    return table;
  }
  TTable* fTable = nullptr;
};

constexpr std::array<TCoordinatePoint, 8> kSearchDirections{{
    {1, 1}, {0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}}};

}  // namespace

void SetWideFitWalk(bool aAllowed) {
#if defined(QUILLANE_FIT_AVX2)
  gWideFitWalkAllowed.store(aAllowed, std::memory_order_relaxed);
#else
  (void)aAllowed;
#endif
}

void MarkKeyPoints(TTracedContour& aContour) {
  if (aContour.empty()) return;
  MarkKeyPointsPass(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.X; });
  MarkKeyPointsPass(aContour, [](const TAdvancedTrueTypePoint& p) { return p.Coordinate.Y; });
}

TSegmentFit EvaluateControlPoint(const TTracedContour& aContour, int32_t i, int32_t j, TCoordinatePoint aControl,
                                 double aErrorLimit) {
  return TFittedStretch(aContour, i, j).Evaluate(aControl, aErrorLimit);
}

TSegmentFit FitSegment(const TTracedContour& aContour, int32_t i, int32_t j, int32_t aSmoothFilter) {
  const TFittedStretch stretch(aContour, i, j);
  const int32_t n = static_cast<int32_t>(aContour.size());
  const TLineDouble chord{stretch.P0(), stretch.P2()};
  const int32_t span = Wrap(int64_t{j} - i, n);
  // The distances to the chord as TIntersecting::DistancePointToLine gives
  // them, with the line's slope and intercept worked out once.
  double slope = 0;
  double intercept = 0;
  bool vertical = false;
  LineSlopeIntercept(DoubleRect(chord[0].X, chord[0].Y, chord[1].X, chord[1].Y), slope, intercept, vertical);
  const double norm = vertical ? 1 : std::sqrt(slope * slope + 1);
  double largest = 0;
  TCoordinatePoint farthest;
  size_t index = static_cast<size_t>(Wrap(i, n));
  for (int32_t offset = 1; offset < span; ++offset) {
    if (++index == static_cast<size_t>(n)) index = 0;
    const TCoordinatePoint& point = aContour[index].Coordinate;
    const double d = vertical ? std::fabs(point.X - chord[0].X) : std::fabs(slope * point.X - point.Y + intercept) / norm;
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
  best = stretch.Evaluate(candidate, std::numeric_limits<double>::infinity());
  // Candidates that clamp onto a control point measured before cannot
  // improve on the best so far (it was no better then, and the best only
  // improves): they are not measured again. Which of them are remembered
  // changes only how many are measured, never the result.
  TMeasuredControls measured;
  measured.SeenOrAdd(best.Control);
  // The candidates move by e in eight directions around the best position
  // so far; e starts at half the stretch and halves every round.
  for (double e = (span + 1) / 2.0; e >= 0.2; e /= 2) {
    const TCoordinatePoint centre = candidate;
    for (const TCoordinatePoint& direction : kSearchDirections) {
      const TCoordinatePoint position{centre.X + e * direction.X, centre.Y + e * direction.Y};
      const TCoordinatePoint clamped = stretch.Box().Clamp(position);
      if (measured.SeenOrAdd(clamped)) continue;
      const TSegmentFit fit = stretch.Evaluate(position, best.Error);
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
  // The ends one halving search has fitted, with their fits (a search makes
  // about two fits per halving of the stretch).
  std::array<int32_t, 80> fittedOffsets{};
  std::array<TSegmentFit, 80> fittedResults{};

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
          // The search may come back to an end it has fitted (the first
          // one included): a fit depends on its stretch alone, so those
          // are looked up instead of fitted again.
          int32_t fittedCount = 0;
          fittedOffsets[fittedCount] = len - 1;
          fittedResults[fittedCount++] = best;
          auto fitAt = [&](int32_t aOffset) {
            for (int32_t k = 0; k < fittedCount; ++k)
              if (fittedOffsets[static_cast<size_t>(k)] == aOffset) return fittedResults[static_cast<size_t>(k)];
            const TSegmentFit result = FitSegment(P, cur, Wrap(int64_t{cur} + aOffset, n), aSmoothFilter);
            if (fittedCount < static_cast<int32_t>(fittedOffsets.size())) {
              fittedOffsets[static_cast<size_t>(fittedCount)] = aOffset;
              fittedResults[static_cast<size_t>(fittedCount++)] = result;
            }
            return result;
          };
          int32_t h = len > 2 ? len / 2 : 0;
          int32_t offset = std::max(len - 1 - h, 1);
          TSegmentFit fit = fitAt(offset);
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
            fit = fitAt(offset);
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

// This file's switch ends with it (unity batches compile later files after
// it).
#undef QUILLANE_FIT_AVX2

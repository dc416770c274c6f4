#include "templates/metrics/optical_metrics.h"
#include "rtl/processor_features.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLANE_OPTICAL_WIDE_LANES 1
#endif

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/element_drawing.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "platform/cairo_canvas.h"
#include "runtime/services/utilities.h"

namespace quillane {

namespace {

constexpr int32_t kRasterHeight = 400;
// Pixels per em: half the raster height.
constexpr double kRasterEmFraction = 0.5;
constexpr int32_t kMinRasterWidth = 3;
constexpr int32_t kMaxRasterWidth = 2000;
// A pixel whose grey over white is below this is ink.
constexpr uint8_t kInkGray = 200;
// Where minD starts: farther than any two raster pixels.
constexpr double kNoDistance = 1234567;
// The bands around the nearest distance, in pixels.
constexpr double kNearBand = 18;
constexpr double kMainBand = 15;
constexpr double kNarrowBand = 3;
// The search halves its step down to this.
constexpr double kSearchPrecision = 0.01;
// The shift of every measurement against the search position, in pixels.
constexpr double kSearchOffset = 2;
// Pair values against one partner may differ by this part of the em at
// most; the spread of the differences must stay under the second part.
constexpr double kSimilarMaxDifference = 0.025;
constexpr double kSimilarMaxSpread = 0.01;

}  // namespace

// ---- TEdgeInfo

void TEdgeInfo::ProcessMatch(const TEdgeInfo& aOther, double aDistance) {
  if (CloseBy.Found && !(aDistance < CloseBy.Distance)) return;
  CloseBy.Found = true;
  CloseBy.Coordinate = aOther.Coordinate;
  CloseBy.Distance = aDistance;
}

// ---- nearest edges

namespace optical_metrics_search {

// Envelope segments within this many pixels of a query's column are all
// measured. With every horizontal offset of a measurement (columns and
// shift) and every row difference within M pixels, the measured squared
// distances are within about 1.5e-15 M^2 of the exact ones, so two edges the
// rounded comparison could order either way have exact squared distances
// within about 3.5e-15 M^2 and cross within half that of the query: far
// inside the window. An edge that only touches the envelope passes exactly
// through a segment end, because the lines' coefficients are integers: at a
// segment end the exact difference of any other line is 0 or at least 1 / X
// (X: the target's widest column), and near the end it changes by at most
// 2X times the distance, which the bound below keeps far smaller. The
// segment ends are kept in single precision: below 131,072 that moves them
// by less than 4e-3, inside the window, and farther ends are farther from
// every query than their rounding.
constexpr double kEnvelopeWindow = 1e-2;
// The envelopes are used when M <= kEnvelopeMaxOffset and X * M <=
// kEnvelopeMaxProduct (X^2 * 3.5e-15 M^2 <= 0.1); beyond (far beyond any
// glyph raster) every edge is compared.
constexpr double kEnvelopeMaxOffset = 65536;
constexpr double kEnvelopeMaxProduct = 5e6;
// Left-out edges lie this much beyond the later band ends, more than any
// rounding of a measured distance moves it (with a part of its size for
// far offsets).
constexpr double kTrimSlack = 1e-7;


// Whether the lane loops may run four distances at a time (AVX2) where the
// processor has it; the narrow loops give the same doubles.
std::atomic<bool> gWideLanesAllowed{true};

inline bool WideLanes() {
#if defined(QUILLANE_OPTICAL_WIDE_LANES)
  return ProcessorHasAvx2() && gWideLanesAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace optical_metrics_search

bool TCharacterRaster::WideLanes() { return optical_metrics_search::WideLanes(); }

void TCharacterRaster::AllowWideLanes(bool aAllowed) {
  optical_metrics_search::gWideLanesAllowed.store(aAllowed, std::memory_order_relaxed);
}

void TProfileRowEnvelopes::Reset(const TSideCoordinateList& aEdges) {
  fByColumn.resize(aEdges.size());
  for (size_t i = 0; i < aEdges.size(); ++i) fByColumn[i] = static_cast<uint32_t>(i);
  std::stable_sort(fByColumn.begin(), fByColumn.end(), [&](uint32_t a, uint32_t b) {
    return aEdges[a].Coordinate.X < aEdges[b].Coordinate.X;
  });
  fColumnBegin.clear();
  for (size_t i = 0; i < fByColumn.size(); ++i)
    if (i == 0 || aEdges[fByColumn[i]].Coordinate.X != aEdges[fByColumn[i - 1]].Coordinate.X)
      fColumnBegin.push_back(static_cast<uint32_t>(i));
  fColumnBegin.push_back(static_cast<uint32_t>(fByColumn.size()));
  fByColumnRow.resize(fByColumn.size());
  for (size_t i = 0; i < fByColumn.size(); ++i) fByColumnRow[i] = aEdges[fByColumn[i]].Coordinate.Y;
  const size_t columns = fColumnBegin.size() - 1;
  fColumnNearest.resize(columns);
  for (size_t g = 0; g < columns; ++g) {
    TColumnNearest& column = fColumnNearest[g];
    column.X = aEdges[fByColumn[fColumnBegin[g]]].Coordinate.X;
    // No row yet: the first row built moves the cursor.
    column.At = fColumnBegin[g];
    column.First = 1;
    column.Last = 0;
  }
  fWidest = 0;
  fLargest = 0;
  for (const TEdgeInfo& edge : aEdges) {
    fWidest = std::max(fWidest, std::abs(edge.Coordinate.X));
    fLargest = std::max({fLargest, std::abs(edge.Coordinate.X), std::abs(edge.Coordinate.Y)});
  }
  fRowBegin.clear();
  fRowCount.clear();
  fSegments.clear();
}

void TProfileRowEnvelopes::MoveColumnCursor(size_t aColumn, int32_t aRow) {
  // The nearest row of the column: its edges are in row order, and of two
  // equally near the upper (the earlier edge) is taken. So the edge at
  // rows y[i] stays the nearest while 2 * row <= y[i] + y[i + 1] and 2 *
  // row > y[i - 1] + y[i]: from the rows First = floor((y[i - 1] + y[i]) /
  // 2) + 1 to Last = floor((y[i] + y[i + 1]) / 2) (no bound at the column's
  // ends). Walked to from the last row's edge (rows are mostly asked for in
  // order).
  TColumnNearest& column = fColumnNearest[aColumn];
  const uint32_t first = fColumnBegin[aColumn];
  const uint32_t last = fColumnBegin[aColumn + 1];
  const int64_t twice = 2 * int64_t{aRow};
  const int32_t* rows = fByColumnRow.data();
  uint32_t at = column.At;
  while (at + 1 < last && twice > int64_t{rows[at]} + rows[at + 1]) ++at;
  while (at > first && twice <= int64_t{rows[at - 1]} + rows[at]) --at;
  column.At = at;
  column.Edge = fByColumn[at];
  column.Row = rows[at];
  // Rows are never negative: the halves are floors.
  column.First = at > first ? static_cast<int32_t>((int64_t{rows[at - 1]} + rows[at]) / 2 + 1)
                            : std::numeric_limits<int32_t>::min();
  column.Last = at + 1 < last ? static_cast<int32_t>((int64_t{rows[at]} + rows[at + 1]) / 2)
                              : std::numeric_limits<int32_t>::max();
}

void TProfileRowEnvelopes::BuildRow(int32_t aRow) {
  struct TLine {
    int64_t X;
    int64_t K;  // x^2 + dy^2
    uint32_t Edge;
  };
  // Built rows are few hundred per profile: a buffer per thread.
  static thread_local std::vector<TLine> hullBuffer;
  const auto row = static_cast<size_t>(aRow);
  if (row >= fRowCount.size()) {
    fRowBegin.resize(row + 1, 0);
    fRowCount.resize(row + 1, -1);
  }
  const size_t columns = fColumnNearest.size();
  if (hullBuffer.size() < columns) hullBuffer.resize(columns);
  TLine* hull = hullBuffer.data();
  size_t size = 0;
  for (size_t g = 0; g < columns; ++g) {
    if (aRow < fColumnNearest[g].First || aRow > fColumnNearest[g].Last) MoveColumnCursor(g, aRow);
    const TColumnNearest& column = fColumnNearest[g];
    const int64_t dy = column.Row - aRow;
    const TLine c{column.X, column.X * column.X + dy * dy, column.Edge};
    // Columns rise, so slopes (-2x) fall: the usual monotone hull. The last
    // line goes only when it is strictly above the other two everywhere
    // (the crossing of the new line with the one before it lies strictly
    // left of the last line's), in exact integers.
    while (size >= 2) {
      const TLine& a = hull[size - 2];
      const TLine& b = hull[size - 1];
      if ((c.K - a.K) * (b.X - a.X) < (b.K - a.K) * (c.X - a.X))
        --size;
      else
        break;
    }
    hull[size++] = c;
  }
  const size_t begin = fSegments.size();
  fRowBegin[row] = static_cast<int32_t>(begin);
  fRowCount[row] = static_cast<int32_t>(size);
  fSegments.resize(begin + size);
  TSegment* segments = fSegments.data() + begin;
  for (size_t i = 0; i < size; ++i) {
    segments[i].Edge = hull[i].Edge;
    segments[i].Start = i == 0 ? -std::numeric_limits<float>::infinity()
                               : static_cast<float>(static_cast<double>(hull[i].K - hull[i - 1].K) /
                                                    static_cast<double>(2 * (hull[i].X - hull[i - 1].X)));
  }
}

namespace optical_metrics_search {

// The last segment starting at or before aColumn (the first starts at minus
// infinity, the starts never fall): from aHint a few steps either way, then
// by halves.
inline size_t EnvelopeSegmentAt(const TProfileRowEnvelopes::TSegment* aRow, size_t aCount, double aColumn,
                                size_t aHint) {
  size_t at = aHint < aCount ? aHint : 0;
  if (aRow[at].Start <= aColumn) {
    for (int32_t step = 0; step < 4; ++step) {
      if (at + 1 == aCount || aColumn < aRow[at + 1].Start) return at;
      ++at;
    }
  } else {
    // aRow[at] starts after the column, so at > 0 and a start at or before
    // it lies below.
    for (int32_t step = 0; step < 4; ++step) {
      --at;
      if (aRow[at].Start <= aColumn) return at;
    }
  }
  return static_cast<size_t>(
      std::upper_bound(aRow + 1, aRow + aCount, aColumn,
                       [](double v, const TProfileRowEnvelopes::TSegment& s) { return v < s.Start; }) -
      aRow - 1);
}

// The nearest of the target edges offered to one query edge, the first of
// equal distances kept; the distance by the formula of the full comparison.
template <bool kQueryOnLeft>
struct TNearestEdgeOffer {
  int32_t Qx;
  int32_t Qy;
  const TEdgeInfo* Target;
  double W;
  double Shift;
  double Best = std::numeric_limits<double>::infinity();
  size_t BestIndex = 0;

  double DistanceTo(const TPoint& aT) const {
    const double dx = (kQueryOnLeft ? aT.X - Qx : Qx - aT.X) + W + Shift;
    const double dy = Qy - aT.Y;
    return std::sqrt(dx * dx + dy * dy);
  }
  void Offer(size_t aIndex) {
    const double d = DistanceTo(Target[aIndex].Coordinate);
    if (d < Best || (d == Best && aIndex < BestIndex)) {
      Best = d;
      BestIndex = aIndex;
    }
  }
};

// The segment of a row envelope under aColumn (aHint updated to it), then
// its neighbours whose common end lies within the window: the first and
// last segment to compare.
inline std::pair<size_t, size_t> EnvelopeWindowAt(const TProfileRowEnvelopes::TSegment* aRow, size_t aCount,
                                                  double aColumn, uint32_t& aHint) {
  const double low = aColumn - kEnvelopeWindow;
  const double high = aColumn + kEnvelopeWindow;
  const size_t at = EnvelopeSegmentAt(aRow, aCount, aColumn, aHint);
  aHint = static_cast<uint32_t>(at);
  size_t first = at;
  while (first > 0 && aRow[first].Start >= low) --first;
  size_t last = at;
  while (last + 1 < aCount && aRow[last + 1].Start <= high) ++last;
  return {first, last};
}

template <bool kQueryOnLeft>
void NearestEdgesOneWay(const TSideCoordinateList& aQuery, const TSideCoordinateList& aTarget,
                        TProfileRowEnvelopes& aTargetEnvelopes, uint32_t* aHints, bool aUseEnvelope, double aW,
                        double aShift, double* aDistances, uint32_t* aPartners, double& aMinD) {
  const TEdgeInfo* query = aQuery.data();
  const size_t queryCount = aQuery.size();
  const TEdgeInfo* target = aTarget.data();
  const size_t targetCount = aTarget.size();
  double minD = aMinD;
  for (size_t e = 0; e < queryCount; ++e) {
    const int32_t qx = query[e].Coordinate.X;
    const int32_t qy = query[e].Coordinate.Y;
    TNearestEdgeOffer<kQueryOnLeft> nearest{qx, qy, target, aW, aShift};
    if (aUseEnvelope && qy >= 0) {
      // The query's column in the target's coordinates.
      const double p = kQueryOnLeft ? qx - aW - aShift : qx + aW + aShift;
      size_t count = 0;
      const TProfileRowEnvelopes::TSegment* row = aTargetEnvelopes.Row(qy, count);
      const auto [low, high] = EnvelopeWindowAt(row, count, p, aHints[e]);
      for (size_t k = low; k <= high; ++k) nearest.Offer(row[k].Edge);
    } else {
      for (size_t i = 0; i < targetCount; ++i) nearest.Offer(i);
    }
    aDistances[e] = nearest.Best;
    if (aPartners != nullptr) aPartners[e] = static_cast<uint32_t>(nearest.BestIndex);
    if (nearest.Best < minD) minD = nearest.Best;
  }
  aMinD = minD;
}

// Where a side keeps its partners' spans and offsets (TPairScratch::TSide),
// taken once per measurement.
struct TKeptSpans {
  double* Low;
  double* High;
  double* Offset;
  double* RowSquare;
};

// The partner of query edge aIndex at the target's column aColumn when the
// partner the side keeps no longer answers: looked up in the target's row
// envelope as NearestEdgesOneWay does, and kept with its span when it is
// the only candidate. Returns the distance, by the formula of the full
// comparison.
template <bool kQueryOnLeft>
double LookUpKeptPartner(const TEdgeInfo& aQuery, const TSideCoordinateList& aTarget,
                         TProfileRowEnvelopes& aTargetEnvelopes, uint32_t& aHint, double aW, double aShift,
                         double aColumn, const TKeptSpans& aSpans, size_t aIndex) {
  const int32_t qx = aQuery.Coordinate.X;
  const int32_t qy = aQuery.Coordinate.Y;
  const TEdgeInfo* target = aTarget.data();
  TNearestEdgeOffer<kQueryOnLeft> nearest{qx, qy, target, aW, aShift};
  if (qy < 0) {
    // Rows above the raster have no envelope: every edge is compared, and
    // the span stays empty.
    for (size_t i = 0; i < aTarget.size(); ++i) nearest.Offer(i);
    return nearest.Best;
  }
  size_t count = 0;
  const TProfileRowEnvelopes::TSegment* row = aTargetEnvelopes.Row(qy, count);
  const auto [low, high] = EnvelopeWindowAt(row, count, aColumn, aHint);
  if (low != high) {
    // Several candidates: compared, and the span left as it was (it still
    // holds for the columns it was made for).
    for (size_t k = low; k <= high; ++k) nearest.Offer(row[k].Edge);
    return nearest.Best;
  }
  const TPoint& partner = target[row[low].Edge].Coordinate;
  aSpans.Low[aIndex] = low == 0 ? -std::numeric_limits<double>::infinity() : static_cast<double>(row[low].Start);
  aSpans.High[aIndex] =
      low + 1 == count ? std::numeric_limits<double>::infinity() : static_cast<double>(row[low + 1].Start);
  // The same operations as TNearestEdgeOffer::DistanceTo, the shift added
  // last.
  const double offset = static_cast<double>(kQueryOnLeft ? partner.X - qx : qx - partner.X) + aW;
  const double dy = qy - partner.Y;
  const double rowSquare = dy * dy;
  aSpans.Offset[aIndex] = offset;
  aSpans.RowSquare[aIndex] = rowSquare;
  const double dx = offset + aShift;
  return std::sqrt(dx * dx + rowSquare);
}

#if defined(QUILLANE_OPTICAL_WIDE_LANES)
// The kept partners' lane loop of KeptNearestOneWay four edges at a time,
// from edge aBegin on: the same operations on each edge, so the same
// doubles. Returns where it stopped (aBegin and a multiple of four edges);
// aMinD takes the smallest kept distance, the misses are listed in order.
__attribute__((target("avx2"))) size_t KeptDistancesWide(const TCharacterRaster::TPairScratch::TSide& aSide,
                                                          size_t aBegin, size_t aEnd, double aShift,
                                                          double aToColumn, double* aDistances,
                                                          std::vector<uint32_t>& aMisses, double& aMinD) {
  const double* column = aSide.Column.data();
  const double* low = aSide.Low.data();
  const double* high = aSide.High.data();
  const double* offset = aSide.Offset.data();
  const double* rowSquare = aSide.RowSquare.data();
  const __m256d shift = _mm256_set1_pd(aShift);
  const __m256d columnShift = _mm256_set1_pd(aToColumn);
  const __m256d window = _mm256_set1_pd(kEnvelopeWindow);
  __m256d nearest = _mm256_set1_pd(kNoDistance);
  size_t e = aBegin;
  for (; e + 4 <= aEnd; e += 4) {
    const __m256d p = _mm256_add_pd(_mm256_loadu_pd(column + e), columnShift);
    const __m256d inside =
        _mm256_and_pd(_mm256_cmp_pd(_mm256_loadu_pd(low + e), _mm256_sub_pd(p, window), _CMP_LT_OQ),
                      _mm256_cmp_pd(_mm256_loadu_pd(high + e), _mm256_add_pd(p, window), _CMP_GT_OQ));
    const __m256d dx = _mm256_add_pd(_mm256_loadu_pd(offset + e), shift);
    const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_loadu_pd(rowSquare + e)));
    _mm256_storeu_pd(aDistances + e, d);
    nearest = _mm256_min_pd(nearest, _mm256_blendv_pd(nearest, d, inside));
    const int kept = _mm256_movemask_pd(inside);
    if (kept != 15)
      for (int32_t lane = 0; lane < 4; ++lane)
        if ((kept & (1 << lane)) == 0) aMisses.push_back(static_cast<uint32_t>(e + static_cast<size_t>(lane)));
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, nearest);
  aMinD = std::min({aMinD, lanes[0], lanes[1], lanes[2], lanes[3]});
  return e;
}
#endif

// Every query edge's nearest distance into aSide.Distances: from the
// partner the side keeps while the query's column lies inside its span by
// the window (the very tests of the envelope search), otherwise looked up.
// The kept partner's distance is (offset + shift)^2 + row square, the same
// operations as the full comparison's, two edges at a time; the edges
// whose partners must be looked up are listed and looked up after.
// When the side keeps nothing yet (Fresh), every partner is looked up.
// Returns the smallest of the distances (kNoDistance when none is
// smaller).
template <bool kQueryOnLeft>
double KeptNearestOneWay(const TSideCoordinateList& aQuery, const TSideCoordinateList& aTarget,
                         TProfileRowEnvelopes& aTargetEnvelopes, uint32_t* aHints, double aW, double aShift,
                         TCharacterRaster::TPairScratch::TSide& aSide) {
  const bool fresh = aSide.Fresh;
  aSide.Fresh = false;
  // A fresh side measures every edge.
  const size_t begin = fresh ? 0 : aSide.Begin;
  const size_t end = fresh ? aQuery.size() : aSide.End;
  // The query's column is (qx - w) - shift on the left, (qx + w) + shift on
  // the right; a - b is a + (-b) exactly.
  const double toColumn = kQueryOnLeft ? -aShift : aShift;
  const double* column = aSide.Column.data();
  const double* low = aSide.Low.data();
  const double* high = aSide.High.data();
  const double* offset = aSide.Offset.data();
  const double* rowSquare = aSide.RowSquare.data();
  double* distances = aSide.Distances.data();
  std::vector<uint32_t>& misses = aSide.Misses;
  misses.clear();
  double minD = kNoDistance;
  if (!fresh) {
    size_t e = begin;
#if defined(QUILLANE_OPTICAL_WIDE_LANES)
    if (WideLanes()) e = KeptDistancesWide(aSide, begin, end, aShift, toColumn, distances, misses, minD);
#endif
#if defined(__SSE2__)
    const __m128d shift = _mm_set1_pd(aShift);
    const __m128d columnShift = _mm_set1_pd(toColumn);
    const __m128d window = _mm_set1_pd(kEnvelopeWindow);
    __m128d nearest = _mm_set1_pd(kNoDistance);
    for (; e + 2 <= end; e += 2) {
      const __m128d p = _mm_add_pd(_mm_loadu_pd(column + e), columnShift);
      const __m128d inside = _mm_and_pd(_mm_cmplt_pd(_mm_loadu_pd(low + e), _mm_sub_pd(p, window)),
                                        _mm_cmpgt_pd(_mm_loadu_pd(high + e), _mm_add_pd(p, window)));
      const __m128d dx = _mm_add_pd(_mm_loadu_pd(offset + e), shift);
      const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_loadu_pd(rowSquare + e)));
      _mm_storeu_pd(distances + e, d);
      // Lanes to be looked up count with their own distance later.
      nearest = _mm_min_pd(nearest, _mm_or_pd(_mm_and_pd(inside, d), _mm_andnot_pd(inside, nearest)));
      const int kept = _mm_movemask_pd(inside);
      if (kept != 3) {
        if ((kept & 1) == 0) misses.push_back(static_cast<uint32_t>(e));
        if ((kept & 2) == 0) misses.push_back(static_cast<uint32_t>(e + 1));
      }
    }
    double lanes[2];
    _mm_storeu_pd(lanes, nearest);
    minD = std::min({minD, lanes[0], lanes[1]});
#endif
    for (; e < end; ++e) {
      const double p = column[e] + toColumn;
      if (low[e] < p - kEnvelopeWindow && high[e] > p + kEnvelopeWindow) {
        const double dx = offset[e] + aShift;
        distances[e] = std::sqrt(dx * dx + rowSquare[e]);
        if (distances[e] < minD) minD = distances[e];
      } else {
        misses.push_back(static_cast<uint32_t>(e));
      }
    }
  }
  // The spans are written through pointers taken once (building a row
  // does not move them).
  const TKeptSpans spans{aSide.Low.data(), aSide.High.data(), aSide.Offset.data(), aSide.RowSquare.data()};
  const TEdgeInfo* query = aQuery.data();
  // Fresh: every edge in order, without listing them.
  const size_t lookUps = fresh ? end : misses.size();
  const uint32_t* missed = misses.data();
  for (size_t i = 0; i < lookUps; ++i) {
    const size_t e = fresh ? i : missed[i];
    if (fresh) {
      // A pair's first measurement starts each search where the row above
      // found its partner: neighbouring rows' envelopes are much alike.
      if (e > 0) aHints[e] = aHints[e - 1];
      spans.Low[e] = std::numeric_limits<double>::infinity();
      spans.High[e] = -std::numeric_limits<double>::infinity();
    }
    distances[e] = LookUpKeptPartner<kQueryOnLeft>(query[e], aTarget, aTargetEnvelopes, aHints[e], aW, aShift,
                                                   column[e] + toColumn, spans, e);
    if (distances[e] < minD) minD = distances[e];
  }
  return minD;
}

}  // namespace optical_metrics_search

// The result is what comparing every pair gives, bit for bit: each
// candidate's distance is computed by the same formula, and the candidates
// are every edge whose exact distance is within rounding of the nearest
// (see kEnvelopeWindow). Equal distances are decided by list order, as the
// pairwise offers were. A partner kept from an earlier measurement passed
// the same tests against the same segment ends when it was found.
bool TCharacterRaster::EnvelopesHold(int32_t aQueryLargest, const TProfileRowEnvelopes& aTargetEnvelopes, double aW,
                                     double aShift) {
  // Every column and row difference is within twice the largest
  // coordinate, so every offset within M below.
  const double largest = std::max(aQueryLargest, aTargetEnvelopes.Largest());
  const double offsets = 4 * largest + std::abs(aW + aShift);
  return offsets <= optical_metrics_search::kEnvelopeMaxOffset &&
         (aTargetEnvelopes.Widest() + 1.0) * offsets <= optical_metrics_search::kEnvelopeMaxProduct;
}

void TCharacterRaster::FindNearestEdges(const TSideCoordinateList& aQuery, const TSideCoordinateList& aTarget,
                                        int32_t aQueryLargest, TProfileRowEnvelopes& aTargetEnvelopes,
                                        std::vector<uint32_t>& aHints, bool aQueryOnLeft, double aW, double aShift,
                                        double* aDistances, uint32_t* aPartners, double& aMinD) {
  if (aTarget.empty()) return;
  const bool useEnvelope = EnvelopesHold(aQueryLargest, aTargetEnvelopes, aW, aShift);
  aHints.resize(aQuery.size(), 0);
  using optical_metrics_search::NearestEdgesOneWay;
  const auto run = aQueryOnLeft ? NearestEdgesOneWay<true> : NearestEdgesOneWay<false>;
  run(aQuery, aTarget, aTargetEnvelopes, aHints.data(), useEnvelope, aW, aShift, aDistances, aPartners, aMinD);
}

// ---- TCharacterRaster

void TCharacterRaster::PrepareOutline(TFontContainer& aFontContainer, TBaseLayer* aLayer, TCairoCanvas& aCanvas,
                                      int32_t aHeight, double aScaleFactor) {
  TBitmap32& bitmap = aCanvas.Bitmap();
  TGlyphContainer* glyph = aFontContainer.Glyph(fGlyphIndex);
  const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aLayer);
  TGlyphLayerNew& layer = instance->Layer();
  const TDoubleRect box = layer.Outline().BoundingBoxInk();
  fOutlineWidth = box.Right - box.Left;
  const int32_t x0 = 1 - RoundToInt(box.Left * aScaleFactor);
  const int32_t width = std::clamp(RoundToInt(fOutlineWidth * aScaleFactor) + 2, kMinRasterWidth, kMaxRasterWidth);
  bitmap.SetSize(width + 1, aHeight);

  TOutlineDrawOptions options;
  aFontContainer.InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_Winding, true, false);
  options.DrawLine = false;
  options.FillBackground = true;
  options.BackgroundColor = 0xFFFFFFFFu;
  TOutlinePositionScaleTransformData place;
  place.Layer = aLayer;
  place.Origin = {static_cast<float>(x0), static_cast<float>(RoundToInt(0.75 * aHeight))};
  place.Scale = aScaleFactor;
  layer.DrawOnBitmap(aCanvas, options, place);
  Build(bitmap);
}

void TCharacterRaster::Build(const TBitmap32& aBitmap) {
  static std::atomic<uint64_t> serials{0};
  fSerial = ++serials;
  fActualHeight = aBitmap.Height();
  fSideCoordinatesLeft.clear();
  fSideCoordinatesRight.clear();
  // Only the outermost ink of a row matters: each row is read from both
  // ends, and the white background is passed over without its grey.
  const auto isInk = [](TColor32 aPixel) { return aPixel != 0xFFFFFFFFu && AlphaColorToGray(aPixel) < kInkGray; };
  const int32_t width = aBitmap.Width();
  for (int32_t y = 0; y < aBitmap.Height(); ++y) {
    const TColor32* row = aBitmap.ScanLine(y);
    int32_t first = 0;
    while (first < width && !isInk(row[first])) ++first;
    if (first == width) continue;
    int32_t last = width - 1;
    while (!isInk(row[last])) --last;
    fSideCoordinatesLeft.emplace_back(first, y);
    fSideCoordinatesRight.emplace_back(last, y);
  }
  // The tables end with the glyph's last row of ink (both sides have the
  // same rows).
  const size_t tableRows =
      fSideCoordinatesLeft.empty() ? 0 : static_cast<size_t>(fSideCoordinatesLeft.back().Coordinate.Y) + 1;
  fRowColumnsLeft.assign(tableRows, std::numeric_limits<double>::quiet_NaN());
  fRowColumnsRight.assign(tableRows, std::numeric_limits<double>::quiet_NaN());
  for (const TEdgeInfo& edge : fSideCoordinatesLeft)
    fRowColumnsLeft[static_cast<size_t>(edge.Coordinate.Y)] = edge.Coordinate.X;
  for (const TEdgeInfo& edge : fSideCoordinatesRight)
    fRowColumnsRight[static_cast<size_t>(edge.Coordinate.Y)] = edge.Coordinate.X;
  fEnvelopesLeft.Reset(fSideCoordinatesLeft);
  fEnvelopesRight.Reset(fSideCoordinatesRight);
  CalculateSymmetry();
}

void TCharacterRaster::CalculateSymmetry() {
  fSymmetric = 0;
  const size_t count = fSideCoordinatesLeft.size();
  if (count == 0 || fUnitsPerEm <= 0) return;
  // Twice the ink centre of every row.
  std::vector<double> centres(count);
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    centres[i] = static_cast<double>(fSideCoordinatesLeft[i].Coordinate.X) + fSideCoordinatesRight[i].Coordinate.X;
    sum += centres[i];
  }
  const double mean = sum / static_cast<double>(count);
  double squares = 0;
  for (const double s : centres) squares += (s - mean) * (s - mean);
  const double sd = std::sqrt(squares / static_cast<double>(count));
  const double symmetric = 1 - 10 * sd / fUnitsPerEm;
  fSymmetric = symmetric < 0.99 ? 0 : symmetric;
}

namespace optical_metrics_search {

// The scratch of the measurements of one thread: distances and partners of
// the right edges (of the left glyph) and of the left edges.
struct TMeasureScratch {
  std::vector<double> Right;
  std::vector<double> Left;
  std::vector<uint32_t> RightPartners;
  std::vector<uint32_t> LeftPartners;
};

TMeasureScratch& MeasureScratch() {
  static thread_local TMeasureScratch scratch;
  return scratch;
}

}  // namespace optical_metrics_search

bool TCharacterRaster::MeasureOpticalDistance(TCharacterRaster& aChar, double aScaleFactor, double aShift,
                                              double& aDistance) {
  TSideCoordinateList& right = fSideCoordinatesRight;
  TSideCoordinateList& left = aChar.fSideCoordinatesLeft;
  left.Reset();
  right.Reset();
  // Without ink on either side no edge finds a partner.
  if (right.empty() || left.empty()) return false;
  const double w = fOutlineWidth * aScaleFactor;
  optical_metrics_search::TMeasureScratch& scratch = optical_metrics_search::MeasureScratch();
  scratch.Right.resize(right.size());
  scratch.Left.resize(left.size());
  scratch.RightPartners.resize(right.size());
  scratch.LeftPartners.resize(left.size());
  double minD = kNoDistance;
  // Every edge's nearest partner on the other side; the smallest of all
  // distances is the smallest of the right edges' nearest ones.
  FindNearestEdges(right, left, fEnvelopesRight.Largest(), aChar.fEnvelopesLeft, fHintsRight, true, w, aShift,
                   scratch.Right.data(), scratch.RightPartners.data(), minD);
  double unused = kNoDistance;
  FindNearestEdges(left, right, aChar.fEnvelopesLeft.Largest(), fEnvelopesRight, aChar.fHintsLeft, false, w, aShift,
                   scratch.Left.data(), scratch.LeftPartners.data(), unused);
  for (size_t e = 0; e < right.size(); ++e) {
    TCloseByInfo& closeBy = right[e].CloseBy;
    closeBy.Found = true;
    closeBy.Coordinate = left[scratch.RightPartners[e]].Coordinate;
    closeBy.Distance = scratch.Right[e];
  }
  for (size_t e = 0; e < left.size(); ++e) {
    TCloseByInfo& closeBy = left[e].CloseBy;
    closeBy.Found = true;
    closeBy.Coordinate = right[scratch.LeftPartners[e]].Coordinate;
    closeBy.Distance = scratch.Left[e];
  }
  return OpticalDistanceOfNearest(scratch.Left.data(), left.size(), scratch.Right.data(), right.size(), minD,
                                  aDistance);
}

void TCharacterRaster::TPairScratch::TSide::Reset(size_t aCount) {
  // The first measurement looks every partner up and writes the rest
  // (empty spans where it keeps none).
  Column.resize(aCount);
  Low.resize(aCount);
  High.resize(aCount);
  Offset.resize(aCount);
  RowSquare.resize(aCount);
  Distances.resize(aCount);
  Begin = 0;
  End = aCount;
  Fresh = true;
}

bool TCharacterRaster::PairScratchHolds(const TCharacterRaster& aChar, double aScaleFactor,
                                        const TPairScratch& aScratch) const {
  return aScratch.fLeftSerial == fSerial && aScratch.fRightSerial == aChar.fSerial &&
         aScratch.fRight.Column.size() == fSideCoordinatesRight.size() &&
         aScratch.fLeft.Column.size() == aChar.fSideCoordinatesLeft.size() &&
         aScratch.fWidth == fOutlineWidth * aScaleFactor;
}

void TCharacterRaster::ClaimPairScratch(const TCharacterRaster& aChar, double aScaleFactor,
                                        TPairScratch& aScratch) const {
  const TSideCoordinateList& right = fSideCoordinatesRight;
  const TSideCoordinateList& left = aChar.fSideCoordinatesLeft;
  const double w = fOutlineWidth * aScaleFactor;
  aScratch.fRight.Reset(right.size());
  aScratch.fLeft.Reset(left.size());
  for (size_t e = 0; e < right.size(); ++e) aScratch.fRight.Column[e] = right[e].Coordinate.X - w;
  for (size_t e = 0; e < left.size(); ++e) aScratch.fLeft.Column[e] = left[e].Coordinate.X + w;
  aScratch.fLeftSerial = fSerial;
  aScratch.fRightSerial = aChar.fSerial;
  aScratch.fWidth = w;
  aScratch.fLiveLow = -std::numeric_limits<double>::infinity();
  aScratch.fLiveHigh = std::numeric_limits<double>::infinity();
}

namespace optical_metrics_search {

// Leaves the side's edges at either end out while their distances are at
// least aBeyond.
void TrimBeyond(TCharacterRaster::TPairScratch::TSide& aSide, double aBeyond) {
  const double* distances = aSide.Distances.data();
  while (aSide.Begin < aSide.End && distances[aSide.Begin] >= aBeyond) ++aSide.Begin;
  while (aSide.End > aSide.Begin && distances[aSide.End - 1] >= aBeyond) --aSide.End;
}

}  // namespace optical_metrics_search

bool TCharacterRaster::NearestDistancesKept(TCharacterRaster& aChar, double aScaleFactor, double aShift,
                                            TPairScratch& aScratch, double& aMinD) {
  const TSideCoordinateList& right = fSideCoordinatesRight;
  const TSideCoordinateList& left = aChar.fSideCoordinatesLeft;
  if (right.empty() || left.empty()) return false;
  const double w = fOutlineWidth * aScaleFactor;
  // Partners of other glyphs, or of these before they were built anew, are
  // forgotten; so are offsets made with another width.
  if (!PairScratchHolds(aChar, aScaleFactor, aScratch)) ClaimPairScratch(aChar, aScaleFactor, aScratch);
  // Edges left out for other shifts are measured again; their kept
  // partners still answer for the columns they were kept for.
  if (!(aScratch.fLiveLow <= aShift && aShift <= aScratch.fLiveHigh)) {
    aScratch.fRight.Revive();
    aScratch.fLeft.Revive();
    aScratch.fLiveLow = -std::numeric_limits<double>::infinity();
    aScratch.fLiveHigh = std::numeric_limits<double>::infinity();
  }
  fHintsRight.resize(right.size(), 0);
  aChar.fHintsLeft.resize(left.size(), 0);
  // The smallest of all distances is the smallest of the right edges'
  // nearest ones.
  double minD = kNoDistance;
  if (EnvelopesHold(fEnvelopesRight.Largest(), aChar.fEnvelopesLeft, w, aShift))
    minD = optical_metrics_search::KeptNearestOneWay<true>(right, left, aChar.fEnvelopesLeft, fHintsRight.data(), w,
                                                            aShift, aScratch.fRight);
  else
    FindNearestEdges(right, left, fEnvelopesRight.Largest(), aChar.fEnvelopesLeft, fHintsRight, true, w, aShift,
                     aScratch.fRight.Distances.data(), nullptr, minD);
  if (EnvelopesHold(aChar.fEnvelopesLeft.Largest(), fEnvelopesRight, w, aShift)) {
    optical_metrics_search::KeptNearestOneWay<false>(left, right, fEnvelopesRight, aChar.fHintsLeft.data(), w, aShift,
                                                      aScratch.fLeft);
  } else {
    double unused = kNoDistance;
    FindNearestEdges(left, right, aChar.fEnvelopesLeft.Largest(), fEnvelopesRight, aChar.fHintsLeft, false, w,
                     aShift, aScratch.fLeft.Distances.data(), nullptr, unused);
  }
  aMinD = minD;
  return true;
}

bool TCharacterRaster::MeasureOpticalDistanceOnly(TCharacterRaster& aChar, double aScaleFactor, double aShift,
                                                  double& aDistance, TPairScratch& aScratch) {
  double minD = kNoDistance;
  if (!NearestDistancesKept(aChar, aScaleFactor, aShift, aScratch, minD)) return false;
  const TPairScratch::TSide& left = aScratch.fLeft;
  const TPairScratch::TSide& right = aScratch.fRight;
  return OpticalDistanceOfNearest(left.Distances.data() + left.Begin, left.End - left.Begin,
                                  right.Distances.data() + right.Begin, right.End - right.Begin, minD, aDistance);
}

namespace optical_metrics_search {

// What the weighing of a measurement's nearest distances counts, exactly,
// and its weighted sum, estimated: the weights' sines come from a
// polynomial, and the terms are added in any order.
struct TWeighingEstimate {
  int64_t N = 0;
  int64_t C0 = 0;
  int64_t C1 = 0;
  int64_t C2 = 0;
  int64_t C3 = 0;
  double Weighted = 0;
};

// sin(aAngle) for 0 <= aAngle <= pi (a little beyond by rounding), within
// 6e-8: the angle folded onto [0, pi/2] (pi - a is exact there) and the
// Taylor series to the 11th power, whose remainder is below 5.7e-8.
constexpr double kSineTaylor[] = {1.0, -1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800};
constexpr int32_t kSineTerms = 6;

inline double EstimatedWeight(double aDistance, double aMinD) {
  double t = (aDistance - aMinD) * (std::numbers::pi / kMainBand);
  t = std::min(t, std::numbers::pi - t);
  const double u = t * t;
  double sine = kSineTaylor[kSineTerms - 1];
  for (int32_t k = kSineTerms - 2; k >= 0; --k) sine = sine * u + kSineTaylor[k];
  sine *= t;
  return aDistance * (0.7 + 0.4 * sine);
}

// The counts below each band limit (as in EstimateWeighing) and the
// estimated sum of a run of distances.
struct TWeighingCounts {
  int64_t BelowMinD = 0;
  int64_t BelowBand1 = 0;
  int64_t BelowBand2 = 0;
  int64_t BelowBand3 = 0;
  int64_t UpToMainEnd = 0;
  int64_t BelowNearEnd = 0;
  double Weighted = 0;
};

#if defined(QUILLANE_OPTICAL_WIDE_LANES)
// EstimateWeighing's lane loop four distances at a time; returns the
// distances done (a multiple of four).
__attribute__((target("avx2"))) size_t EstimateWeighingWide(const double* aDistances, size_t aCount, double aMinD,
                                                             TWeighingCounts& aInto) {
  __m256i vBelowMinD = _mm256_setzero_si256();
  __m256i vBelowBand1 = _mm256_setzero_si256();
  __m256i vBelowBand2 = _mm256_setzero_si256();
  __m256i vBelowBand3 = _mm256_setzero_si256();
  __m256i vUpToMainEnd = _mm256_setzero_si256();
  __m256i vBelowNearEnd = _mm256_setzero_si256();
  __m256d weighted = _mm256_setzero_pd();
  const __m256d vMinD = _mm256_set1_pd(aMinD);
  const __m256d vNearEnd = _mm256_set1_pd(aMinD + kNearBand);
  const __m256d vMainEnd = _mm256_set1_pd(aMinD + kMainBand);
  const __m256d vBand1 = _mm256_set1_pd(aMinD + kNarrowBand);
  const __m256d vBand2 = _mm256_set1_pd(aMinD + 2 * kNarrowBand);
  const __m256d vBand3 = _mm256_set1_pd(aMinD + 3 * kNarrowBand);
  const __m256d vAngle = _mm256_set1_pd(std::numbers::pi / kMainBand);
  const __m256d vPi = _mm256_set1_pd(std::numbers::pi);
  size_t i = 0;
  for (; i + 4 <= aCount; i += 4) {
    const __m256d d = _mm256_loadu_pd(aDistances + i);
    // Distances from the near band on count nowhere (every other limit
    // lies below it).
    const __m256d nearMask = _mm256_cmp_pd(d, vNearEnd, _CMP_LT_OQ);
    if (_mm256_movemask_pd(nearMask) == 0) continue;
    const __m256d lowMask = _mm256_cmp_pd(d, vMinD, _CMP_LT_OQ);
    const __m256d mainMask = _mm256_cmp_pd(d, vMainEnd, _CMP_LE_OQ);
    vBelowMinD = _mm256_sub_epi64(vBelowMinD, _mm256_castpd_si256(lowMask));
    vUpToMainEnd = _mm256_sub_epi64(vUpToMainEnd, _mm256_castpd_si256(mainMask));
    vBelowBand1 = _mm256_sub_epi64(vBelowBand1, _mm256_castpd_si256(_mm256_cmp_pd(d, vBand1, _CMP_LT_OQ)));
    vBelowBand2 = _mm256_sub_epi64(vBelowBand2, _mm256_castpd_si256(_mm256_cmp_pd(d, vBand2, _CMP_LT_OQ)));
    vBelowBand3 = _mm256_sub_epi64(vBelowBand3, _mm256_castpd_si256(_mm256_cmp_pd(d, vBand3, _CMP_LT_OQ)));
    vBelowNearEnd = _mm256_sub_epi64(vBelowNearEnd, _mm256_castpd_si256(nearMask));
    const __m256d weighMask = _mm256_andnot_pd(lowMask, mainMask);
    if (_mm256_movemask_pd(weighMask) == 0) continue;
    __m256d t = _mm256_mul_pd(_mm256_sub_pd(d, vMinD), vAngle);
    t = _mm256_min_pd(t, _mm256_sub_pd(vPi, t));
    const __m256d u = _mm256_mul_pd(t, t);
    __m256d sine = _mm256_set1_pd(kSineTaylor[kSineTerms - 1]);
    for (int32_t k = kSineTerms - 2; k >= 0; --k)
      sine = _mm256_add_pd(_mm256_mul_pd(sine, u), _mm256_set1_pd(kSineTaylor[k]));
    sine = _mm256_mul_pd(sine, t);
    const __m256d weight =
        _mm256_mul_pd(d, _mm256_add_pd(_mm256_set1_pd(0.7), _mm256_mul_pd(_mm256_set1_pd(0.4), sine)));
    weighted = _mm256_add_pd(weighted, _mm256_and_pd(weighMask, weight));
  }
  // The lambdas of the two-lane loop cannot take these lanes (they are not
  // compiled for AVX2): each count is stored and added up here.
  int64_t* const counts[] = {&aInto.BelowMinD,   &aInto.BelowBand1,  &aInto.BelowBand2,
                             &aInto.BelowBand3,  &aInto.UpToMainEnd, &aInto.BelowNearEnd};
  const __m256i sums[] = {vBelowMinD, vBelowBand1, vBelowBand2, vBelowBand3, vUpToMainEnd, vBelowNearEnd};
  for (size_t c = 0; c < std::size(sums); ++c) {
    int64_t v[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), sums[c]);
    *counts[c] += v[0] + v[1] + v[2] + v[3];
  }
  double w[4];
  _mm256_storeu_pd(w, weighted);
  aInto.Weighted += (w[0] + w[1]) + (w[2] + w[3]);
  return i;
}
#endif

// The counts and the estimated sum over aCount distances, added to aInto.
// The distances are square roots, never negative. The band limits rise
// (minD <= band1 <= band2 <= band3 <= mainEnd < nearEnd, rounding keeps
// the order), so each count is the difference of two counts of distances
// below a limit: n = #(d < nearEnd), c0 = #(d <= mainEnd) - #(d < minD),
// c1 = #(d < band1) - #(d < minD), c2 = #(d < band2) - #(d < band1), c3 =
// #(d < band3) - #(d < band2). Lanes none of whose distances lies below
// nearEnd add to no count (nor to the sum) and are passed over.
void EstimateWeighing(const double* aDistances, size_t aCount, double aMinD, TWeighingEstimate& aInto) {
  const double nearEnd = aMinD + kNearBand;
  const double mainEnd = aMinD + kMainBand;
  const double band1 = aMinD + kNarrowBand;
  const double band2 = aMinD + 2 * kNarrowBand;
  const double band3 = aMinD + 3 * kNarrowBand;
  TWeighingCounts counts;
  size_t i = 0;
#if defined(QUILLANE_OPTICAL_WIDE_LANES)
  if (WideLanes()) i = EstimateWeighingWide(aDistances, aCount, aMinD, counts);
#endif
  int64_t& belowMinD = counts.BelowMinD;
  int64_t& belowBand1 = counts.BelowBand1;
  int64_t& belowBand2 = counts.BelowBand2;
  int64_t& belowBand3 = counts.BelowBand3;
  int64_t& upToMainEnd = counts.UpToMainEnd;
  int64_t& belowNearEnd = counts.BelowNearEnd;
  aInto.Weighted += counts.Weighted;
#if defined(__SSE2__)
  // Each count gains the lane masks (all ones: minus one) of the distances
  // it takes.
  __m128i vBelowMinD = _mm_setzero_si128();
  __m128i vBelowBand1 = _mm_setzero_si128();
  __m128i vBelowBand2 = _mm_setzero_si128();
  __m128i vBelowBand3 = _mm_setzero_si128();
  __m128i vUpToMainEnd = _mm_setzero_si128();
  __m128i vBelowNearEnd = _mm_setzero_si128();
  __m128d weighted = _mm_setzero_pd();
  const __m128d vMinD = _mm_set1_pd(aMinD);
  const __m128d vNearEnd = _mm_set1_pd(nearEnd);
  const __m128d vMainEnd = _mm_set1_pd(mainEnd);
  const __m128d vBand1 = _mm_set1_pd(band1);
  const __m128d vBand2 = _mm_set1_pd(band2);
  const __m128d vBand3 = _mm_set1_pd(band3);
  const __m128d vAngle = _mm_set1_pd(std::numbers::pi / kMainBand);
  const __m128d vPi = _mm_set1_pd(std::numbers::pi);
  for (; i + 2 <= aCount; i += 2) {
    const __m128d d = _mm_loadu_pd(aDistances + i);
    const __m128d nearMask = _mm_cmplt_pd(d, vNearEnd);
    if (_mm_movemask_pd(nearMask) == 0) continue;
    const __m128d lowMask = _mm_cmplt_pd(d, vMinD);
    const __m128d mainMask = _mm_cmple_pd(d, vMainEnd);
    vBelowMinD = _mm_sub_epi64(vBelowMinD, _mm_castpd_si128(lowMask));
    vUpToMainEnd = _mm_sub_epi64(vUpToMainEnd, _mm_castpd_si128(mainMask));
    vBelowBand1 = _mm_sub_epi64(vBelowBand1, _mm_castpd_si128(_mm_cmplt_pd(d, vBand1)));
    vBelowBand2 = _mm_sub_epi64(vBelowBand2, _mm_castpd_si128(_mm_cmplt_pd(d, vBand2)));
    vBelowBand3 = _mm_sub_epi64(vBelowBand3, _mm_castpd_si128(_mm_cmplt_pd(d, vBand3)));
    vBelowNearEnd = _mm_sub_epi64(vBelowNearEnd, _mm_castpd_si128(nearMask));
    const __m128d weighMask = _mm_andnot_pd(lowMask, mainMask);
    if (_mm_movemask_pd(weighMask) == 0) continue;
    __m128d t = _mm_mul_pd(_mm_sub_pd(d, vMinD), vAngle);
    t = _mm_min_pd(t, _mm_sub_pd(vPi, t));
    const __m128d u = _mm_mul_pd(t, t);
    __m128d sine = _mm_set1_pd(kSineTaylor[kSineTerms - 1]);
    for (int32_t k = kSineTerms - 2; k >= 0; --k)
      sine = _mm_add_pd(_mm_mul_pd(sine, u), _mm_set1_pd(kSineTaylor[k]));
    sine = _mm_mul_pd(sine, t);
    const __m128d weight = _mm_mul_pd(d, _mm_add_pd(_mm_set1_pd(0.7), _mm_mul_pd(_mm_set1_pd(0.4), sine)));
    // Lanes outside the band add +0 whatever their weight.
    weighted = _mm_add_pd(weighted, _mm_and_pd(weighMask, weight));
  }
  const auto lanes = [](__m128i aLanes) {
    int64_t v[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), aLanes);
    return v[0] + v[1];
  };
  belowMinD += lanes(vBelowMinD);
  belowBand1 += lanes(vBelowBand1);
  belowBand2 += lanes(vBelowBand2);
  belowBand3 += lanes(vBelowBand3);
  upToMainEnd += lanes(vUpToMainEnd);
  belowNearEnd += lanes(vBelowNearEnd);
  double w[2];
  _mm_storeu_pd(w, weighted);
  aInto.Weighted += w[0] + w[1];
#endif
  for (; i < aCount; ++i) {
    const double d = aDistances[i];
    belowMinD += d < aMinD;
    belowBand1 += d < band1;
    belowBand2 += d < band2;
    belowBand3 += d < band3;
    upToMainEnd += d <= mainEnd;
    belowNearEnd += d < nearEnd;
    if (aMinD <= d && d <= mainEnd) aInto.Weighted += EstimatedWeight(d, aMinD);
  }
  aInto.N += belowNearEnd;
  aInto.C0 += upToMainEnd - belowMinD;
  aInto.C1 += belowBand1 - belowMinD;
  aInto.C2 += belowBand2 - belowBand1;
  aInto.C3 += belowBand3 - belowBand2;
}

}  // namespace optical_metrics_search

namespace optical_metrics_search {

// Whether the optical distance of the right profile (of the left glyph)
// against the left profile at aShift is surely at most aLimit, from the
// edges that have a partner on their own row alone (aRight and aLeft: the
// profiles' columns per row). Such a partner is one of the candidates of
// the full comparison and its distance is computed by the same formula, so
// each of these edges' nearest distance is at most it: the smallest of
// them, m, is at least minD, and each below the near band (kNearBand <=
// minD + kNearBand) counts in n, so n >= k. Every weighed distance is minD
// + 15 t / pi for an angle t in [0, pi], and its weight (minD + 15 t / pi)
// (0.7 + 0.4 sin t) is at most 1.1 minD + F, F the largest (15 t / pi) (0.7
// + 0.4 sin t) (11.2501 near t = 0.85 pi; kWeightBeyondNearest is above
// it); so the mean of the weights is at most 1.1 m + kWeightBeyondNearest
// (the crowding factors only lower it), and the optical distance at most
// that over (k / H + 0.5). The roundings of the weighing move that by less
// than (c0 + 10) ulps, far below the margin of 1e-9 for fewer than a
// million edges.
constexpr double kWeightBeyondNearest = 11.26;
static_assert(kMainBand == 15, "kWeightBeyondNearest bounds the weights of a band of 15 pixels");

bool SameRowBoundAtMost(const std::vector<double>& aRight, const std::vector<double>& aLeft, size_t aFirstRow,
                        double aW, double aShift, int32_t aHeight, double aLimit) {
  if (aHeight <= 0 || aRight.size() + aLeft.size() >= 500000) return false;
  // The rows both glyphs have ink on, from the later first row: a row
  // without ink holds a NaN, which makes its square a NaN that neither
  // comparison takes.
  const size_t rows = std::min(aRight.size(), aLeft.size());
  const double* right = aRight.data();
  const double* left = aLeft.data();
  int64_t k = 0;
  double nearestSquare = std::numeric_limits<double>::infinity();
  for (size_t y = aFirstRow; y < rows; ++y) {
    // TNearestEdgeOffer::DistanceTo with the query on the left, the row
    // difference 0 (the columns are small integers: their difference is
    // exact): the square root is taken of dx * dx alone, and it is below
    // kNearBand where dx * dx is below 323.9 (the root of 324 is 18
    // exactly, and a root rounds monotonically).
    const double dx = (left[y] - right[y]) + aW + aShift;
    const double square = dx * dx;
    nearestSquare = square < nearestSquare ? square : nearestSquare;
    k += square < 323.9 ? 2 : 0;
  }
  if (k == 0) return false;
  // The smallest of these distances, as the formula gives it.
  const double m = std::sqrt(nearestSquare);
  const double bound = (1.1 * m + kWeightBeyondNearest) / (static_cast<double>(k) / aHeight + 0.5);
  return bound * (1 + 1e-9) <= aLimit;
}

}  // namespace optical_metrics_search

// The estimate differs from the full weighing only in the weighted sum:
// each weight's sine is within 6e-8 of the library's (which is within an
// ulp of the sine), so each weight, at least 0.7 times its distance, is
// within 3.5e-8 of its part, relatively; adding at most N positive terms in
// any order moves the sum by less than 2.3e-16 N of it, and the divisions
// and factors after it are the same operations on the same counts (a few
// ulps more). So the two optical distances are within (1e-7 + 1e-15 N) of
// each other, relatively, with a wide margin; outside that the estimate
// decides, inside it the full weighing does.
bool TCharacterRaster::OpticalDistanceAtMost(TCharacterRaster& aChar, double aScaleFactor, double aShift,
                                             double aLimit, TPairScratch& aScratch, bool& aFound,
                                             double aLaterReach) {
  aFound = false;
  // A pair's first measurement (its glyphs overlapping) is often surely
  // below the limit from the rows both glyphs share: then no partner is
  // looked up (the next measurement, far from this one, looks them up).
  if (!PairScratchHolds(aChar, aScaleFactor, aScratch)) {
    // Tried once per pair: the scratch is the pair's from here on, with
    // nothing kept.
    ClaimPairScratch(aChar, aScaleFactor, aScratch);
    const TSideCoordinateList& right = fSideCoordinatesRight;
    const TSideCoordinateList& left = aChar.fSideCoordinatesLeft;
    if (!right.empty() && !left.empty() &&
        optical_metrics_search::SameRowBoundAtMost(
            fRowColumnsRight, aChar.fRowColumnsLeft,
            static_cast<size_t>(std::max(right.front().Coordinate.Y, left.front().Coordinate.Y)),
            fOutlineWidth * aScaleFactor, aShift, fActualHeight, aLimit)) {
      aFound = true;
      return true;
    }
  }
  double minD = kNoDistance;
  if (!NearestDistancesKept(aChar, aScaleFactor, aShift, aScratch, minD)) return false;
  if (aLaterReach > 0) {
    // A nearest distance moves by no more than the shift does, and so does
    // the smallest of them: an edge beyond the near band by twice the reach
    // stays beyond it at every later shift (the slack covers the roundings
    // of both distances and of the band's end). The edges at either end of
    // a side go; the ones between stay, for the loops' sake.
    const double beyond = minD + kNearBand + 2 * aLaterReach;
    const double limit = beyond + optical_metrics_search::kTrimSlack + 1e-12 * beyond;
    optical_metrics_search::TrimBeyond(aScratch.fRight, limit);
    optical_metrics_search::TrimBeyond(aScratch.fLeft, limit);
    aScratch.fLiveLow = std::max(aScratch.fLiveLow, aShift - aLaterReach);
    aScratch.fLiveHigh = std::min(aScratch.fLiveHigh, aShift + aLaterReach);
  }
  const double* left = aScratch.fLeft.Distances.data() + aScratch.fLeft.Begin;
  const double* right = aScratch.fRight.Distances.data() + aScratch.fRight.Begin;
  const size_t leftCount = aScratch.fLeft.End - aScratch.fLeft.Begin;
  const size_t rightCount = aScratch.fRight.End - aScratch.fRight.Begin;
  optical_metrics_search::TWeighingEstimate estimate;
  optical_metrics_search::EstimateWeighing(left, leftCount, minD, estimate);
  optical_metrics_search::EstimateWeighing(right, rightCount, minD, estimate);
  if (estimate.N <= 0 || fActualHeight <= 0) return false;
  aFound = true;
  const auto c0 = static_cast<int32_t>(estimate.C0);
  const auto c1 = static_cast<int32_t>(estimate.C1);
  const auto c2 = static_cast<int32_t>(estimate.C2);
  const auto c3 = static_cast<int32_t>(estimate.C3);
  double d0 = c0 > 0 ? estimate.Weighted / c0 : 0;
  if (0.3 * c0 > c1 + c2) d0 *= 0.95;
  if (0.4 * c0 > c1 + c2 + c3) d0 *= 0.95;
  const double estimated = d0 / (static_cast<double>(static_cast<int32_t>(estimate.N)) / fActualHeight + 0.5);
  const double margin = estimated * (1e-7 + 1e-15 * static_cast<double>(estimate.C0));
  if (estimated - aLimit > margin) return false;
  if (aLimit - estimated > margin) return true;
  double distance = 0;
  return OpticalDistanceOfNearest(left, leftCount, right, rightCount, minD, distance) && distance <= aLimit;
}

bool TCharacterRaster::OpticalDistanceOfNearest(const double* aLeft, size_t aLeftCount, const double* aRight,
                                                size_t aRightCount, double aMinD, double& aDistance) const {
  const double minD = aMinD;
  int32_t n = 0;
  int32_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
  double weighted = 0;
  // Neighbouring rows often lie at the same distance, and an edge and its
  // partner usually find each other: a weight, a pure function of the
  // distance here, is kept for later edges of that very distance (a small
  // table indexed by the distance's bits).
  struct TWeightSlot {
    uint64_t Bits = ~uint64_t{0};
    double Weight = 0;
  };
  std::array<TWeightSlot, 64> weights;
  // The band limits, each computed once as the comparisons used them.
  const double nearEnd = minD + kNearBand;
  const double mainEnd = minD + kMainBand;
  const double band1 = minD + kNarrowBand;
  const double band2 = minD + 2 * kNarrowBand;
  const double band3 = minD + 3 * kNarrowBand;
  // The left edges' distances, then the right edges', in list order: the
  // weighted sum adds them in the order the comparison did.
  for (const auto& [distances, count] : {std::pair{aLeft, aLeftCount}, std::pair{aRight, aRightCount}}) {
    for (size_t i = 0; i < count; ++i) {
      const double distance = distances[i];
      // Edges from the near band on count nowhere (and the bands below
      // all end before it).
      if (!(distance < nearEnd)) continue;
      if (0 <= distance) ++n;
      // Everything below counts only from the nearest distance on.
      if (!(minD <= distance)) continue;
      if (distance <= mainEnd) {
        ++c0;
        uint64_t bits = 0;
        std::memcpy(&bits, &distance, sizeof bits);
        TWeightSlot& slot = weights[(bits * 0x9E3779B97F4A7C15ull) >> 58];
        if (slot.Bits != bits) {
          slot.Bits = bits;
          slot.Weight = distance * (0.7 + 0.4 * std::sin(std::numbers::pi * (distance - minD) / kMainBand));
        }
        weighted += slot.Weight;
      }
      if (distance < band1)
        ++c1;
      else if (distance < band2)
        ++c2;
      else if (distance < band3)
        ++c3;
    }
  }
  double d0 = c0 > 0 ? weighted / c0 : 0;
  // Many rows close to the nearest one, few right at it: the pair looks
  // more crowded than its average says.
  if (0.3 * c0 > c1 + c2) d0 *= 0.95;
  if (0.4 * c0 > c1 + c2 + c3) d0 *= 0.95;
  if (n <= 0 || fActualHeight <= 0) return false;
  aDistance = d0 / (static_cast<double>(n) / fActualHeight + 0.5);
  return true;
}

TPairMetrics TCharacterRaster::CalculateOpticalDistance(TCharacterRaster& aChar, double aScaleFactor,
                                                        double aFaultFactor1) {
  TPairMetrics result;
  double b = 0;
  double c = aFaultFactor1;
  bool found = false;
  // The measurements' shifts converge: most edges keep their partners from
  // one to the next. The scratch's buffers serve every pair of the thread.
  static thread_local TPairScratch scratch;
  do {
    // Every later measurement lies within 2c of this one (c + c / 2 + ...).
    if (OpticalDistanceAtMost(aChar, aScaleFactor, b - kSearchOffset, aFaultFactor1, scratch, found, 2 * c))
      b += c;
    else
      b -= c;
    ++result.Measurements;
    c /= 2;
  } while (!(c < kSearchPrecision));
  result.Shift = b;
  if (found) {
    result.Found = true;
    result.KernValue = RoundToInt(b / aScaleFactor);
  }
  return result;
}

// ---- TCharList

void TCharList::AddRange(int32_t aStart, int32_t aEnd) {
  for (int64_t c = aStart; c <= aEnd; ++c) push_back(static_cast<int32_t>(c));
}

// ---- TOpticalMetrics

TOpticalMetrics::TOpticalMetrics(TFontContainer* aFontContainer, TBaseLayer* aLayer)
    : fFontContainer(aFontContainer), fLayerInstance(std::make_unique<TBaseLayerInstance>()) {
  fLayerInstance->SetLayer(aLayer);
  fCanvas = std::make_unique<TCairoCanvas>(fBitmap);
  SetRasterHeight(kRasterHeight);
}

TOpticalMetrics::~TOpticalMetrics() {
  fKerningPairs.clear();
  fCanvas.reset();
  fCharacterRasterObjectList.clear();
  fLayerInstance.reset();
}

TBaseLayer* TOpticalMetrics::Layer() const { return fLayerInstance->Layer(); }

void TOpticalMetrics::CheckUnitsPerEm() const {
  if (fFontContainer == nullptr || fFontContainer->GlobalMetrics().UnitsPerEm <= 0)
    RaiseFontException("The optical metrics need a font with a positive number of units per em");
}

void TOpticalMetrics::SetRasterHeight(int32_t) {
  CheckUnitsPerEm();
  fBitmapHeight = kRasterHeight;
  fScaleFactor = fBitmapHeight * kRasterEmFraction / fFontContainer->GlobalMetrics().UnitsPerEm;
}

void TOpticalMetrics::ClearKernPairs() {
  fKernPairByGlyphs.clear();
  fKerningPairs.clear();
}

void TOpticalMetrics::SetFaultFactor1(double aValue) {
  if (aValue == fFaultFactor1) return;
  fFaultFactor1 = aValue;
  ClearKernPairs();
}

void TOpticalMetrics::SetUpemPerc(double aValue) {
  aValue = std::clamp(aValue, 0.05, 0.5);
  if (aValue == fUpemPerc) return;
  fUpemPerc = aValue;
  ClearKernPairs();
}

void TOpticalMetrics::SetMarginPerc(double aValue) {
  aValue = std::max(aValue, 0.03);
  if (aValue == fMarginPerc) return;
  fMarginPerc = aValue;
  ClearKernPairs();
}

void TOpticalMetrics::SetFaultFactor2(double aValue) {
  if (aValue == fFaultFactor2) return;
  fFaultFactor2 = aValue;
  ClearKernPairs();
}

void TOpticalMetrics::Clear() {
  fRasterByGlyph.clear();
  fCharacterRasterObjectList.clear();
  ClearKernPairs();
}

void TOpticalMetrics::BuildChar(int32_t aGlyphIndex) {
  if (aGlyphIndex == -1 || FindCharacterRaster(aGlyphIndex) != nullptr) return;
  CheckUnitsPerEm();
  fCharacterRasterObjectList.push_back(
      std::make_unique<TCharacterRaster>(aGlyphIndex, fFontContainer->GlobalMetrics().UnitsPerEm));
  fRasterByGlyph.emplace(aGlyphIndex, fCharacterRasterObjectList.back().get());
  fCharacterRasterObjectList.back()->PrepareOutline(*fFontContainer, Layer(), *fCanvas, fBitmapHeight,
                                                    fScaleFactor);
}

TCharacterRaster* TOpticalMetrics::FindCharacterRaster(int32_t aGlyphIndex) const {
  const auto found = fRasterByGlyph.find(aGlyphIndex);
  return found == fRasterByGlyph.end() ? nullptr : found->second;
}

void TOpticalMetrics::DoProgress(const std::string& aAction, double aProgress) {
  if (ProgressEvent) ProgressEvent(this, aAction, aProgress);
}

bool TOpticalMetrics::DoCheckTerminated() {
  bool terminate = false;
  if (CheckTerminatedEvent) CheckTerminatedEvent(this, terminate);
  return terminate;
}

// ---- pair values

namespace {

uint64_t OpticalKernPairKey(int32_t aGlyphIndexLeft, int32_t aGlyphIndexRight) {
  return (uint64_t{static_cast<uint32_t>(aGlyphIndexLeft)} << 32) | static_cast<uint32_t>(aGlyphIndexRight);
}

}  // namespace

TKernPair* TOpticalMetrics::FindKernPair(int32_t aGlyphIndexLeft, int32_t aGlyphIndexRight) const {
  const auto found = fKernPairByGlyphs.find(OpticalKernPairKey(aGlyphIndexLeft, aGlyphIndexRight));
  return found == fKernPairByGlyphs.end() ? nullptr : found->second;
}

TKernPair* TOpticalMetrics::KernValueOfGlyphIndexes(int32_t aGlyphIndex1, int32_t aGlyphIndex2,
                                                    int32_t aUnicodeValue1, int32_t aUnicodeValue2) {
  BuildChar(aGlyphIndex1);
  BuildChar(aGlyphIndex2);
  TCharacterRaster* left = FindCharacterRaster(aGlyphIndex1);
  TCharacterRaster* right = FindCharacterRaster(aGlyphIndex2);
  if (left != nullptr && right != nullptr) {
    if (TKernPair* cached = FindKernPair(aGlyphIndex1, aGlyphIndex2)) return cached;
  }
  auto pair = std::make_unique<TKernPair>();
  pair->CodePointLeft = aUnicodeValue1;
  pair->CodePointRight = aUnicodeValue2;
  pair->GlyphIndexLeft = aGlyphIndex1;
  pair->GlyphIndexRight = aGlyphIndex2;
  if (left != nullptr && right != nullptr) {
    const TPairMetrics metrics = left->CalculateOpticalDistance(*right, fScaleFactor, fFaultFactor1);
    pair->Found = metrics.Found;
    pair->Value = metrics.KernValue;
  }
  fKerningPairs.push_back(std::move(pair));
  // A repeated pair (glyph index -1) keeps finding its first entry.
  fKernPairByGlyphs.emplace(OpticalKernPairKey(aGlyphIndex1, aGlyphIndex2), fKerningPairs.back().get());
  return fKerningPairs.back().get();
}

namespace {

// The glyph the first component of aGlyph places; aGlyph itself when it
// places none.
TGlyphContainer* FirstMemberGlyph(TGlyphContainer* aGlyph, TGlyphLayerMaster& aLayer) {
  TOutlineComponent* component = nullptr;
  if (!aLayer.Outline().Elements().FindFirstComponent(component) || component == nullptr) return aGlyph;
  TGlyphContainer* member = component->Component().GetGlyph();
  return member != nullptr ? member : aGlyph;
}

}  // namespace

TKernPair* TOpticalMetrics::KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2) {
  TGlyphContainer* glyph1 = nullptr;
  TGlyphContainer* glyph2 = nullptr;
  if (!fFontContainer->GlyphByCodepoint(aUnicodeValue1, glyph1) || glyph1 == nullptr) return nullptr;
  if (!fFontContainer->GlyphByCodepoint(aUnicodeValue2, glyph2) || glyph2 == nullptr) return nullptr;
  if (UseBaseGlyphMetrics) {
    TGlyphLayerMaster* layer1 = glyph1->Layers().FindByLayer(Layer());
    TGlyphLayerMaster* layer2 = glyph2->Layers().FindByLayer(Layer());
    if (layer1 == nullptr || layer2 == nullptr) return nullptr;
    // An accented letter spaced like its base letter kerns like it too.
    if (layer1->Metrics().UseBaseRight()) glyph1 = FirstMemberGlyph(glyph1, *layer1);
    if (layer2->Metrics().UseBaseLeft()) glyph2 = FirstMemberGlyph(glyph2, *layer2);
  }
  const int32_t index1 = glyph1->GlyphIndex();
  const int32_t index2 = glyph2->GlyphIndex();
  if (TKernPair* cached = FindKernPair(index1, index2)) return cached;
  return KernValueOfGlyphIndexes(index1, index2, aUnicodeValue1, aUnicodeValue2);
}

// ---- similar glyphs

bool TOpticalMetrics::IsSimilarGlyph(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                                     bool aRequireSameBearings, bool aAsLeft) {
  TGlyphLayerMaster* layer1 = aGlyph1->Layers().FindByLayer(Layer());
  TGlyphLayerMaster* layer2 = aGlyph2->Layers().FindByLayer(Layer());
  if (layer1 == nullptr || layer2 == nullptr) return false;
  if (aRequireSameBearings) {
    const bool same = aAsLeft ? layer1->Metrics().IntValueRSB() == layer2->Metrics().IntValueRSB()
                              : layer1->Metrics().IntValueLSB() == layer2->Metrics().IntValueLSB();
    if (!same) return false;
  }
  const int32_t code1 = aGlyph1->FirstCodePoint();
  const int32_t code2 = aGlyph2->FirstCodePoint();
  const TUnicodeMapping* info1 = UnicodeCodePointInfo(code1);
  const TUnicodeMapping* info2 = UnicodeCodePointInfo(code2);
  if (info1 == nullptr || info2 == nullptr || info1->GeneralCategory != info2->GeneralCategory) return false;

  const double em = fFontContainer->GlobalMetrics().UnitsPerEm;
  std::vector<int64_t> differences;
  int64_t sum = 0;
  for (const int32_t c : aChars) {
    const TKernPair* p = aAsLeft ? KernValueOfChars(code1, c) : KernValueOfChars(c, code1);
    const TKernPair* q = aAsLeft ? KernValueOfChars(code2, c) : KernValueOfChars(c, code2);
    if (p == nullptr || q == nullptr || !p->Found || !q->Found) continue;
    const int64_t d = int64_t{p->Value} - q->Value;
    if (std::abs(static_cast<double>(d)) > kSimilarMaxDifference * em) return false;
    differences.push_back(d);
    sum += d;
  }
  if (differences.empty()) return false;
  const auto count = static_cast<int64_t>(differences.size());
  const int64_t mean = sum / count;
  int64_t squares = 0;
  for (const int64_t d : differences) squares += (d - mean) * (d - mean);
  const double sd = std::sqrt(static_cast<double>(squares) / static_cast<double>(count));
  return sd < kSimilarMaxSpread * em;
}

bool TOpticalMetrics::IsSimilarGlyphLeft(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                                         bool aRequireSameBearings) {
  return IsSimilarGlyph(aGlyph1, aGlyph2, aChars, aRequireSameBearings, true);
}

bool TOpticalMetrics::IsSimilarGlyphRight(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2,
                                          const TCharList& aChars, bool aRequireSameBearings) {
  return IsSimilarGlyph(aGlyph1, aGlyph2, aChars, aRequireSameBearings, false);
}

TGlyphClass* TOpticalMetrics::FindMatchingGlyphClassLeft(const TGlyphClassList& aGlyphClasses,
                                                         TGlyphContainer* aGlyph, const TCharList& aChars,
                                                         bool aRequireSameBearings) {
  for (int32_t i = 0; i < aGlyphClasses.ItemCount(); ++i) {
    TGlyphClass* glyphClass = aGlyphClasses.GetItem(i);
    if (IsSimilarGlyphLeft(glyphClass->PrimaryGlyph(), aGlyph, aChars, aRequireSameBearings)) return glyphClass;
  }
  return nullptr;
}

TGlyphClass* TOpticalMetrics::FindMatchingGlyphClassRight(const TGlyphClassList& aGlyphClasses,
                                                          TGlyphContainer* aGlyph, const TCharList& aChars,
                                                          bool aRequireSameBearings) {
  for (int32_t i = 0; i < aGlyphClasses.ItemCount(); ++i) {
    TGlyphClass* glyphClass = aGlyphClasses.GetItem(i);
    if (IsSimilarGlyphRight(glyphClass->PrimaryGlyph(), aGlyph, aChars, aRequireSameBearings)) return glyphClass;
  }
  return nullptr;
}

void TOpticalMetrics::RouteEvents(std::function<void(const std::string& aAction, double aProgress)> aProgress,
                                  std::function<bool()> aTerminated) {
  ProgressEvent = [aProgress](TOpticalMetrics*, const std::string& aAction, double aValue) {
    if (aProgress) aProgress(aAction, aValue);
  };
  CheckTerminatedEvent = [aTerminated](TOpticalMetrics*, bool& aDoTerminate) {
    if (aTerminated) aDoTerminate = aTerminated();
  };
}

}  // namespace quillane

// This file's switch ends with it (unity batches compile later files after
// it).
#undef QUILLANE_OPTICAL_WIDE_LANES

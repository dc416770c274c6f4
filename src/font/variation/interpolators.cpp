#include "font/variation/interpolators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "font/glyph/anchor_layers.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Advances are held to 32 bits when rounded: the difference of two needs 33.
double IntDifference(int32_t a, int32_t b) { return static_cast<double>(int64_t{a} - b); }

// The region search depends on nothing but the masters' tuples, in their
// order, and the tuple it places; the glyphs of a font mostly share their
// masters, and a save prepares an interpolation for every glyph. The regions
// found are kept for each set of masters the operation meets (in the work
// meter's thread state, dropped as the next operation opens, so that an
// operation's units never depend on what ran before it), the tuples compared
// bit for bit: glyphs of a few sets take turns (a glyph drawn at every
// master beside one drawn at fewer), and each set's regions are searched
// once. The generation moves whenever a prepare takes another set or the
// memo is dropped; a prepare that finds another generation there (one its
// own work started, say) searches without them. Past cMaxRegionSets sets
// all are dropped.
using TKeptRegions = std::map<std::vector<uint64_t>, std::optional<std::pair<TVarTuple, TVarTuple>>>;

constexpr size_t cMaxRegionSets = 64;

struct TRegionMemo : work_meter_detail::TThreadState::TExtension {
  uint64_t Generation = 1;  // an interpolator not prepared holds 0
  std::map<std::vector<uint64_t>, TKeptRegions> Sets;
  TKeptRegions* Current = nullptr;

  void Drop() noexcept {
    Sets.clear();
    Current = nullptr;
    ++Generation;
  }
  void OperationOpens() noexcept override { Drop(); }
};

constexpr auto cRegionMemoSlot = work_meter_detail::TThreadState::esRegionSearches;

TRegionMemo& RegionMemo() {
  auto* memo = static_cast<TRegionMemo*>(work_meter_detail::tState.Extensions[cRegionMemoSlot]);
  if (memo == nullptr) [[unlikely]] {
    auto made = std::make_unique<TRegionMemo>();
    memo = made.get();
    work_meter_detail::SetThreadExtension(cRegionMemoSlot, std::move(made));
  }
  return *memo;
}

// Where a master's coordinate lies on one axis: below, at or above zero
// (none of them for NaN), and the same against the placed coordinate, each
// as the comparers of the geometry see it.
constexpr uint8_t cKindNone = 3;

uint8_t SideOf(double aValue, double aReference) {
  // SameValueFine's test, inline: a region search asks it twice for every
  // master on every axis. Not the same within the tolerance, less and
  // greater are the plain comparisons (LessValue and GreaterValue).
  if (std::fabs(aValue - aReference) <= cFineTolerance) return 1;
  if (aValue < aReference) return 0;
  if (aValue > aReference) return 2;
  return cKindNone;
}

uint8_t KindOf(double aPlaced, double aValue) {
  return static_cast<uint8_t>(SideOf(aValue, 0) * 4 + SideOf(aValue, aPlaced));
}

// KindOf for finite coordinates, without branches: their difference is
// never NaN, and below zero exactly where the value is less.
uint8_t FiniteKindOf(double aPlaced, double aValue) {
  const auto side = [](double aDifference) {
    return static_cast<uint8_t>((aDifference >= -cFineTolerance) + (aDifference > cFineTolerance));
  };
  return static_cast<uint8_t>(side(aValue) * 4 + side(aValue - aPlaced));
}

// One axis of a pair: can the two coordinates a and b (by their kinds)
// bracket the placed coordinate (at the default or not), and how well?
// Never across the default, never both on one side. -1 where they cannot,
// else the score.
constexpr int8_t RegionAxisStep(bool aPlacedAtZero, uint8_t aKindA, uint8_t aKindB) {
  const uint8_t zeroA = aKindA / 4, zeroB = aKindB / 4, placedA = aKindA % 4, placedB = aKindB % 4;
  if (aPlacedAtZero) return zeroA == 1 && zeroB == 1 ? 0 : -1;
  if ((zeroA == 0 && zeroB == 2) || (zeroA == 2 && zeroB == 0)) return -1;
  if (placedA == 1) return placedB == 1 ? -1 : 2;
  if ((placedA == 2 && placedB == 2) || (placedA == 0 && placedB == 0)) return -1;
  return placedB == 1 ? 2 : 3;
}

// The steps of every pair of kinds, the placed coordinate at the default
// (the second half) or not, 16 x a + b: the searches look them up.
struct TRegionAxisSteps {
  int8_t Step[2][256];
};

constexpr TRegionAxisSteps MakeRegionAxisSteps() {
  TRegionAxisSteps steps{};
  for (int z = 0; z < 2; ++z)
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 16; ++b)
        steps.Step[z][a * 16 + b] = RegionAxisStep(z == 1, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
  return steps;
}

constexpr TRegionAxisSteps cRegionAxisSteps = MakeRegionAxisSteps();

const int8_t* RegionAxisStepsAt(double aPlaced) { return cRegionAxisSteps.Step[SameValueFine(aPlaced, 0) ? 1 : 0]; }

void AppendTupleBits(std::vector<uint64_t>& aBits, const TVarTuple& aTuple) {
  aBits.push_back(static_cast<uint64_t>(aTuple.Count()));
  for (const double v : aTuple) aBits.push_back(std::bit_cast<uint64_t>(v));
}

}  // namespace

// ---- the solve

void TGlyphLayerInterpolatorBase::DoPrepare() {
  CollectMasters();
  TWorkMeter::Charge(wkInterpolation, fMasters.Count(), TWorkStep::Interpolation);
  std::vector<uint64_t> bits;
  size_t words = 0;
  for (int32_t i = 0; i < fMasters.Count(); ++i) words += 1 + static_cast<size_t>(fMasters.Items(i)->Tuple().Count());
  bits.reserve(words);
  for (int32_t i = 0; i < fMasters.Count(); ++i) AppendTupleBits(bits, fMasters.Items(i)->Tuple());
  TRegionMemo& memo = RegionMemo();
  auto set = memo.Sets.find(bits);
  if (set == memo.Sets.end()) {
    if (memo.Sets.size() >= cMaxRegionSets) {
      memo.Sets.clear();
      memo.Current = nullptr;
    }
    set = memo.Sets.emplace(std::move(bits), TKeptRegions()).first;
  }
  if (&set->second != memo.Current) {
    memo.Current = &set->second;
    ++memo.Generation;
  }
  fRegionMemoGeneration = memo.Generation;
  if (fMasters.Count() > 0) {
    TFontMaster* origin = GetOriginMaster();
    TFontMasterReferenceList others;
    for (int32_t i = 0; i < fMasters.Count(); ++i)
      if (fMasters.Items(i) != origin) others.Add(fMasters.Items(i));
    if (origin != nullptr) others.SortByOrigin(*origin);
    for (int32_t i = 0; i < others.Count(); ++i) AddMasterHeader(others.Items(i));
  }
  FinishHeaders();
}

bool TGlyphLayerInterpolatorBase::PlaceHeader(const TFontMaster& aMaster, TVariationRegion& aHeader) const {
  std::optional<std::pair<TVarTuple, TVarTuple>> region;
  const auto search = [&] {
    TVarTuple start, end;
    if (FindRegion(aMaster, start, end)) region.emplace(std::move(start), std::move(end));
  };
  TRegionMemo& memo = RegionMemo();
  if (fRegionMemoGeneration == memo.Generation) {
    std::vector<uint64_t> key;
    key.reserve(1 + static_cast<size_t>(aMaster.Tuple().Count()));
    AppendTupleBits(key, aMaster.Tuple());
    TKeptRegions& regions = *memo.Current;
    const auto kept = regions.find(key);
    if (kept != regions.end()) {
      region = kept->second;
    } else {
      search();
      regions.emplace(std::move(key), region);
    }
  } else {
    search();
  }
  if (!region) return false;
  aHeader.StartTuple().Assign(region->first);
  aHeader.EndTuple().Assign(region->second);
  return true;
}

// Every pair of masters in turn: the best score, then the smallest
// distance, the last pair of equals winning.
void TGlyphLayerInterpolatorBase::FindRegionByPairs(const TVarTuple& t, const TFontMaster*& aBestP,
                                                    const TFontMaster*& aBestQ) const {
  int32_t bestScore = -1;
  double bestDistance = 123456789012345.0;
  // Each pair is compared on every axis.
  TWorkMeter::Charge(wkVisit, int64_t{fMasters.Count()} * fMasters.Count() * std::max(t.Count(), 1),
                     TWorkStep::InterpolationRegions);
  for (int32_t pi = 0; pi < fMasters.Count(); ++pi) {
    const TVarTuple& p = fMasters.Items(pi)->Tuple();
    for (int32_t qi = 0; qi < fMasters.Count(); ++qi) {
      const TVarTuple& q = fMasters.Items(qi)->Tuple();
      bool valid = true;
      int32_t score = 0;
      double distance = 0;
      for (int32_t i = 0; i < t.Count(); ++i) {
        const double ti = t[i], a = p[i], b = q[i];
        const int8_t step = RegionAxisStepsAt(ti)[KindOf(ti, a) * 16 + KindOf(ti, b)];
        valid = step >= 0;
        if (!valid) break;
        score += step;
        distance += (ti - a) * (ti - a) + (ti - b) * (ti - b);
      }
      if (!valid) continue;
      if (score > bestScore || (score == bestScore && distance <= bestDistance)) {
        bestScore = score;
        bestDistance = distance;
        aBestP = fMasters.Items(pi);
        aBestQ = fMasters.Items(qi);
      }
    }
  }
}

// The same choice without testing every pair. A pair's validity and score
// depend on each axis only on where its two coordinates lie against zero
// and against the placed coordinate: the masters fall into a few groups of
// equal kinds, and only pairs of groups are tested. Within the best pairs
// of groups the distance decides: on one axis the sum of the two squares
// rounds monotonically, so the smallest comes from the two smallest squares
// and the last pair that reaches it is found in one pass; on more axes the
// pairs of those groups are measured as above. False (nothing chosen) where
// a coordinate is no finite number or a master lacks an axis: the pairs
// decide there.
bool TGlyphLayerInterpolatorBase::FindRegionByKinds(const TVarTuple& t, const TFontMaster*& aBestP,
                                                    const TFontMaster*& aBestQ) const {
  const int32_t n = fMasters.Count();
  const int32_t axes = t.Count();
  const size_t width = static_cast<size_t>(axes);
  for (int32_t i = 0; i < axes; ++i)
    if (!std::isfinite(t[i])) return false;
  // Each master's kinds, and the squares of its distances from the placed
  // coordinate that the distances of pairs add up, a row per master.
  std::vector<uint8_t> kinds(static_cast<size_t>(n) * width);
  std::vector<double> squares(kinds.size());
  const std::vector<double>& placed = t.Items();
  for (int32_t m = 0; m < n; ++m) {
    const TVarTuple& p = fMasters.Items(m)->Tuple();
    if (p.Count() < axes) return false;
    const std::vector<double>& coordinates = p.Items();
    const size_t row = static_cast<size_t>(m) * width;
    for (size_t i = 0; i < width; ++i) {
      const double v = coordinates[i];
      if (!std::isfinite(v)) return false;
      kinds[row + i] = FiniteKindOf(placed[i], v);
      const double d = placed[i] - v;
      squares[row + i] = d * d;
    }
  }
  const auto kindsOf = [&](int32_t aMaster) { return kinds.data() + static_cast<size_t>(aMaster) * width; };
  // The groups, numbered in the order of their first masters: a table of
  // twice as many slots as masters, each row found by a hash of its kinds.
  std::vector<int32_t> groupOf(static_cast<size_t>(n));
  std::vector<int32_t> firstOf;
  {
    const size_t mask = std::bit_ceil(2 * static_cast<size_t>(n) + 1) - 1;
    std::vector<int32_t> slots(mask + 1, -1);
    for (int32_t m = 0; m < n; ++m) {
      const uint8_t* row = kindsOf(m);
      uint64_t hash = 14695981039346656037ull;
      for (size_t i = 0; i < width; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
      for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        int32_t& group = slots[slot];
        if (group < 0) {
          group = static_cast<int32_t>(firstOf.size());
          firstOf.push_back(m);
        } else if (!std::equal(row, row + width, kindsOf(firstOf[static_cast<size_t>(group)]))) {
          continue;
        }
        groupOf[static_cast<size_t>(m)] = group;
        break;
      }
    }
  }
  const size_t groups = firstOf.size();
  // Each group's masters in list order, side by side.
  std::vector<int32_t> memberStart(groups + 1, 0);
  for (const int32_t g : groupOf) ++memberStart[static_cast<size_t>(g) + 1];
  for (size_t g = 0; g < groups; ++g) memberStart[g + 1] += memberStart[g];
  std::vector<int32_t> members(static_cast<size_t>(n));
  {
    std::vector<int32_t> next(memberStart.begin(), memberStart.end() - 1);
    for (int32_t m = 0; m < n; ++m) {
      int32_t& at = next[static_cast<size_t>(groupOf[static_cast<size_t>(m)])];
      members[static_cast<size_t>(at++)] = m;
    }
  }
  // The valid pairs of groups with the best score. Each master's kinds and
  // each pair of groups take a step per axis: on many axes that is most of
  // the search.
  const int64_t steps = std::max(axes, 1);
  TWorkMeter::Charge(wkVisit, (n + static_cast<int64_t>(groups * groups)) * (steps - 1), TWorkStep::InterpolationRegions);
  // For the group on the left of a pair, each axis' steps against the kinds
  // of the group on the right.
  std::vector<const int8_t*> axisSteps(width), stepsOf(width);
  for (size_t i = 0; i < width; ++i) axisSteps[i] = RegionAxisStepsAt(placed[i]);
  // The groups of each kind on each axis, as sets of bits: a left group's
  // valid partners are those whose kind on every axis has a step, found a
  // word of 64 groups at a time; only they are scored.
  const size_t words = (groups + 63) / 64;
  std::vector<uint64_t> ofKind(width * 16 * words);
  const auto kindSet = [&](size_t aAxis, size_t aKind) { return ofKind.data() + (aAxis * 16 + aKind) * words; };
  for (size_t h = 0; h < groups; ++h) {
    const uint8_t* right = kindsOf(firstOf[h]);
    for (size_t i = 0; i < width; ++i) kindSet(i, right[i])[h / 64] |= uint64_t{1} << (h % 64);
  }
  std::vector<uint64_t> partners(words);
  int32_t bestScore = -1;
  std::vector<std::pair<size_t, size_t>> best;
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* left = kindsOf(firstOf[g]);
    for (size_t i = 0; i < width; ++i) stepsOf[i] = axisSteps[i] + static_cast<ptrdiff_t>(left[i]) * 16;
    std::fill(partners.begin(), partners.end(), ~uint64_t{0});
    if (groups % 64 != 0) partners.back() = (uint64_t{1} << (groups % 64)) - 1;
    for (size_t i = 0; i < width; ++i) {
      for (size_t w = 0; w < words; ++w) {
        uint64_t valid = 0;
        for (size_t k = 0; k < 16; ++k)
          if (stepsOf[i][k] >= 0) valid |= kindSet(i, k)[w];
        partners[w] &= valid;
      }
    }
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = partners[w]; bits != 0; bits &= bits - 1) {
        const size_t h = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        const uint8_t* right = kindsOf(firstOf[h]);
        int32_t score = 0;
        for (size_t i = 0; i < width; ++i) score += stepsOf[i][right[i]];
        if (score < bestScore) continue;
        if (score > bestScore) best.clear();
        bestScore = score;
        best.emplace_back(g, h);
      }
    }
  }
  // The masters sorted into groups, the pairs of groups tested, and below
  // the pairs of masters measured.
  auto pairsTested = n + static_cast<int64_t>(groups * groups);
  if (best.empty()) {
    TWorkMeter::Charge(wkVisit, pairsTested, TWorkStep::InterpolationRegions);
    return true;
  }
  const auto distance = [&](int32_t aP, int32_t aQ) {
    const double* p = squares.data() + static_cast<size_t>(aP) * width;
    const double* q = squares.data() + static_cast<size_t>(aQ) * width;
    double d = 0;
    for (size_t i = 0; i < width; ++i) d += p[i] + q[i];
    return d;
  };
  // The smallest distance, and the last pair in list order that has it.
  double bestDistance = 0;
  int32_t bestPi = -1, bestQi = -1;
  const auto offer = [&](double aDistance, int32_t aPi, int32_t aQi) {
    if (bestPi < 0 || aDistance < bestDistance ||
        (aDistance == bestDistance && std::pair(aPi, aQi) > std::pair(bestPi, bestQi))) {
      bestDistance = aDistance;
      bestPi = aPi;
      bestQi = aQi;
    }
  };
  const auto square = [&](int32_t aM) { return squares[static_cast<size_t>(aM)]; };
  const auto membersOf = [&](size_t aGroup) {
    return std::span<const int32_t>(members.data() + memberStart[aGroup],
                                    static_cast<size_t>(memberStart[aGroup + 1] - memberStart[aGroup]));
  };
  for (const auto& [g, h] : best) {
    const std::span<const int32_t> ps = membersOf(g);
    const std::span<const int32_t> qs = membersOf(h);
    if (axes != 1) {
      pairsTested += static_cast<int64_t>(ps.size() * qs.size()) * steps;
      for (const int32_t pi : ps)
        for (const int32_t qi : qs) offer(distance(pi, qi), pi, qi);
      continue;
    }
    pairsTested += static_cast<int64_t>(ps.size() + qs.size());
    double smallestQ = square(qs[0]);
    for (const int32_t qi : qs) smallestQ = std::min(smallestQ, square(qi));
    double smallest = square(ps[0]) + smallestQ;
    for (const int32_t pi : ps) smallest = std::min(smallest, square(pi) + smallestQ);
    // The last p that reaches the smallest sum with some q, then its last q.
    for (auto p = ps.rbegin(); p != ps.rend(); ++p) {
      const double sp = square(*p);
      if (sp + smallestQ != smallest) continue;
      for (auto q = qs.rbegin(); q != qs.rend(); ++q) {
        if (sp + square(*q) == smallest) {
          offer(smallest, *p, *q);
          break;
        }
      }
      break;
    }
  }
  TWorkMeter::Charge(wkVisit, pairsTested, TWorkStep::InterpolationRegions);
  aBestP = fMasters.Items(bestPi);
  aBestQ = fMasters.Items(bestQi);
  return true;
}

bool TGlyphLayerInterpolatorBase::FindRegion(const TFontMaster& aMaster, TVarTuple& aStart, TVarTuple& aEnd) const {
  const TVarTuple& t = aMaster.Tuple();
  const TFontMaster* bestP = nullptr;
  const TFontMaster* bestQ = nullptr;
  if (!FindRegionByKinds(t, bestP, bestQ)) FindRegionByPairs(t, bestP, bestQ);
  if (bestP == nullptr) return false;
  aStart.Assign(bestP->Tuple());
  aEnd.Assign(bestQ->Tuple());
  for (int32_t i = 0; i < aStart.Count() && i < aEnd.Count(); ++i) {
    if (aStart[i] > aEnd[i]) {
      const double s = aStart[i];
      aStart.Put(i, aEnd[i]);
      aEnd.Put(i, s);
    }
  }
  return true;
}

// ---- glyph layers

TFontMaster* TGlyphLayerInterpolatorEx::GetOriginMaster() {
  TGlyphLayerMaster* layer = fLayers->DefaultMaster();
  return layer != nullptr ? layer->Master() : nullptr;
}

void TGlyphLayerInterpolatorEx::CollectMasters() {
  for (TGlyphLayerMaster* layer : *fLayers) {
    TFontMaster* master = layer->Master();
    if (!layer->Ignore() && master != nullptr && master->Enabled()) fMasters.Add(master);
  }
}

TGlyphLayerInterpolator::TGlyphLayerInterpolator(TVariationAxes* aVariationAxes, TGlyphLayers& aLayers)
    : TGlyphLayerInterpolatorEx(aVariationAxes, aLayers), fTupleVariationHeaders(&aLayers) {}

bool TGlyphLayerInterpolator::InterpolateLayer(TBaseGlyphLayer& aGlyphOutlineLayer) {
  return fTupleVariationHeaders.InterpolateFromDeltas(aGlyphOutlineLayer, true);
}

void TGlyphLayerInterpolator::AddMasterHeader(TFontMaster* aMaster) {
  TGlyphLayerMaster* layer = fLayers->FindByLayer(aMaster);
  if (layer == nullptr || layer->Ignore()) return;
  TGlyphLayerInterpolated temp(fLayers, aMaster->Tuple());
  if (layer->CompatibilityIssues().Contains(lciOutlines) || !fTupleVariationHeaders.InterpolateFromDeltas(temp, false)) {
    const TVarTuple& peak = layer->BaseLayer()->Tuple();
    auto header = std::make_unique<TTupleVariationHeader>(fLayers, peak, peak, peak, fVariationAxes);
    header->SetIncompatible(true);
    if (PlaceHeader(*aMaster, *header)) fTupleVariationHeaders.Add(std::move(header));
    return;
  }
  const TVarTuple& peak = aMaster->Tuple();
  auto header = std::make_unique<TTupleVariationHeader>(fLayers, peak, peak, peak, fVariationAxes);
  TDeltaList& deltas = header->Deltas();
  TOutlineElements& mine = layer->Outline().Elements();
  TOutlineElements& made = temp.Outline().Elements();
  const TOutlineContours& madeContours = made.OutlineContours();
  const TOutlineContours& myContours = mine.OutlineContours();
  for (int32_t c = 0; c < madeContours.Count(); ++c) {
    const TContour& madeContour = *madeContours[c];
    const TContour& myContour = *myContours[c];
    for (int32_t j = 0; j < madeContour.Count(); ++j) {
      const TCoordinatePoint a = myContour[j]->Coordinate, b = madeContour[j]->Coordinate;
      deltas.AddDelta(a.X - b.X, a.Y - b.Y);
    }
  }
  const TOutlineComponents& madeMembers = made.OutlineComponents();
  const TOutlineComponents& myMembers = mine.OutlineComponents();
  for (int32_t j = 0; j < madeMembers.Count(); ++j) {
    const TCompositeMember& a = *myMembers[j];
    const TCompositeMember& b = *madeMembers[j];
    deltas.AddDelta(a.offsetX - b.offsetX, a.offsetY - b.offsetY);
    header->Transform().push_back(
        {a.xScale - b.xScale, a.yScale - b.yScale, a.scale01 - b.scale01, a.scale10 - b.scale10});
  }
  const TOutlineMetrics& m = layer->Metrics();
  const TOutlineMetrics& tm = temp.Metrics();
  deltas.AddDelta(m.HorizontalOffset() - tm.HorizontalOffset(), 0);
  deltas.AddDelta(IntDifference(m.IntValueAW(), tm.IntValueAW()), 0);
  deltas.AddDelta(0, m.VerticalOffset() - tm.VerticalOffset());
  deltas.AddDelta(0, IntDifference(m.IntValueAH(), tm.IntValueAH()));
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fTupleVariationHeaders.Add(std::move(header));
}

// ---- advance widths

TGlyphLayerInterpolatorAdvanceWidth::TGlyphLayerInterpolatorAdvanceWidth(TVariationAxes* aVariationAxes,
                                                                         TGlyphLayers& aLayers)
    : TGlyphLayerInterpolatorEx(aVariationAxes, aLayers),
      fTupleVariationHeaders(aLayers.DefaultMaster() != nullptr ? aLayers.DefaultMaster()->BaseLayer() : nullptr) {}

void TGlyphLayerInterpolatorAdvanceWidth::AddMasterHeader(TFontMaster* aMaster) {
  TGlyphLayerMaster* layer = fLayers->FindByLayer(aMaster);
  TGlyphLayerMaster* defaultLayer = fLayers->DefaultMaster();
  if (layer == nullptr || defaultLayer == nullptr) return;
  const TVarTuple& tuple = layer->BaseLayer()->Tuple();
  TGlyphLayerInterpolated temp(fLayers, tuple);
  fTupleVariationHeaders.InterpolateFromDeltas(temp, false, *defaultLayer);
  auto header = std::make_unique<TTupleVariationHeaderAdvanceWidth>(tuple, tuple, tuple, fVariationAxes);
  const double difference = IntDifference(layer->Metrics().IntValueAW(), temp.Metrics().IntValueAW());
  header->SetDeltaAdvanceWidth(RoundToInt(difference), layer->Metrics().ValueAW() - temp.Metrics().ValueAW());
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fTupleVariationHeaders.Add(std::move(header));
}

// ---- anchors

bool TAnchorVariationHeaderEx::Useless() const {
  for (const TCoordinatePoint& d : fDeltas)
    if (std::fabs(d.X) >= 0.5 || std::fabs(d.Y) >= 0.5) return false;
  return true;
}

void TAnchorVariationHeaderEx::Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple,
                                     bool aAllowExtrapolation) const {
  const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
  if (SameValueCoarse(s, 0)) return;
  if (fDeltas.size() > aCombinedDeltas.size()) RaiseListIndexError();
  // The sums are kept in single precision.
  for (size_t k = 0; k < fDeltas.size(); ++k) {
    TCoordinatePoint& sum = aCombinedDeltas[k];
    sum.X = static_cast<float>(sum.X + fDeltas[k].X * s);
    sum.Y = static_cast<float>(sum.Y + fDeltas[k].Y * s);
  }
}

void TAnchorVariationHeaderEx::BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault,
                                           const TVarAnchorLayerMaster& aMasterPeak) {
  const TOTGPOSAnchorList& defaults = aMasterDefault.Anchors();
  for (int32_t k = 0; k < defaults.Count(); ++k) {
    TCoordinatePoint delta{0, 0};
    TOTGPOSAnchor* peak = nullptr;
    if (IsValidAnchor(&defaults.Items(k)) && aMasterPeak.Anchors().ValidAnchor(k, peak)) {
      const TPoint diff = peak->Diff(defaults.Items(k));
      delta = {static_cast<double>(diff.X), static_cast<double>(diff.Y)};
    }
    fDeltas.push_back(delta);
  }
}

const TCoordinatePoint& TAnchorVariationHeaderEx::GetSingleDelta(int32_t aComponentIndex) const {
  if (aComponentIndex < 0 || static_cast<size_t>(aComponentIndex) >= fDeltas.size()) RaiseListIndexError();
  return fDeltas[static_cast<size_t>(aComponentIndex)];
}

double TAnchorVariationHeadersEx::CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const {
  const TAnchorVariationHeaderEx& other = Items(aOtherIndex);
  double error = 0;
  const TCoordinatePointList& di = Items(aIndex).Deltas();
  for (int32_t k = 0; k < static_cast<int32_t>(di.size()); ++k) {
    const TCoordinatePoint& dj = other.GetSingleDelta(k);
    error = std::max(error, std::fabs(aFactor * dj.X - di[static_cast<size_t>(k)].X));
    error = std::max(error, std::fabs(aFactor * dj.Y - di[static_cast<size_t>(k)].Y));
  }
  return error;
}

void TAnchorVariationHeadersEx::InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer, bool aAllowExtrapolation) const {
  const auto* defaultLayer = dynamic_cast<const TVarAnchorLayerMaster*>(Default());
  if (defaultLayer == nullptr) return;
  TCoordinatePointList sums(static_cast<size_t>(defaultLayer->Anchors().Count()));
  const TVarTuple& tuple = aLayer.BaseLayer()->Tuple();
  ChargeApplication(tuple.Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Apply(sums, tuple, aAllowExtrapolation);
  TOTGPOSAnchorList& anchors = aLayer.Anchors();
  anchors.Assign(defaultLayer->Anchors());
  for (int32_t k = 0; k < anchors.Count(); ++k)
    anchors.Items(k).Move(sums[static_cast<size_t>(k)].X, sums[static_cast<size_t>(k)].Y);
}

TAnchorLayerInterpolator::TAnchorLayerInterpolator(TVariationAxes* aVariationAxes, TVarAnchorLayers& aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(&aLayers), fAnchorVariationHeaders(aLayers.DefaultMaster()) {}

TFontMaster* TAnchorLayerInterpolator::GetOriginMaster() {
  TVarAnchorLayerPrimary* layer = fLayers->DefaultMaster();
  return layer != nullptr ? layer->Master() : nullptr;
}

void TAnchorLayerInterpolator::CollectMasters() {
  for (int32_t i = 0; i < fLayers->Count(); ++i) {
    const TVarAnchorLayerPrimary& layer = fLayers->Items(i);
    TFontMaster* master = layer.Master();
    if (!layer.Ignore() && master != nullptr && master->Enabled() && layer.Anchors().ContainsExistingAnchors())
      fMasters.Add(master);
  }
}

void TAnchorLayerInterpolator::AddMasterHeader(TFontMaster* aMaster) {
  TVarAnchorLayerPrimary* layer = fLayers->FindByLayer(aMaster);
  if (layer == nullptr) return;
  const TVarTuple& tuple = layer->BaseLayer()->Tuple();
  TVarAnchorLayerInterpolated temp(tuple);
  fAnchorVariationHeaders.InterpolateFromDeltas(temp, false);
  auto header = std::make_unique<TAnchorVariationHeaderEx>(tuple, tuple, tuple, fVariationAxes);
  header->BuildDeltas(temp, *layer);
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fAnchorVariationHeaders.Add(std::move(header));
}

// ---- font metrics

void TFontMetricsHeaders::InterpolateFromDeltas(TVariationMetrics& aMetrics, bool aAllowExtrapolation) const {
  TSingleList sums;
  for (int32_t i = 0; i < cVariationMetricCount; ++i) sums.Add(0);
  ChargeApplication(aMetrics.Tuple().Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Apply(sums, aMetrics.Tuple(), aAllowExtrapolation);
  if (const auto* def = dynamic_cast<const TVariationMetrics*>(Default())) aMetrics.Assign(*def);
  for (int32_t i = 0; i < cVariationMetricCount; ++i)
    aMetrics.ProcessDeltaAt(static_cast<TVariationMetricIndex>(i), static_cast<int32_t>(std::nearbyint(sums[i])));
}

void TFontMetricsExHeaders::InterpolateFromDeltas(TMetricsExtended& aMetrics, bool aAllowExtrapolation) const {
  TSingleList sums;
  for (int32_t i = 0; i < 4; ++i) sums.Add(0);
  ChargeApplication(aMetrics.Tuple().Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Apply(sums, aMetrics.Tuple(), aAllowExtrapolation);
  if (const auto* def = dynamic_cast<const TMetricsExtended*>(Default())) aMetrics.Assign(*def);
  aMetrics.SetAscender(aMetrics.Ascender() + static_cast<int32_t>(std::nearbyint(sums[0])));
  aMetrics.SetDescender(aMetrics.Descender() + static_cast<int32_t>(std::nearbyint(sums[1])));
  aMetrics.SetLineGap(aMetrics.LineGap() + static_cast<int32_t>(std::nearbyint(sums[2])));
  aMetrics.SetItalicAngle(aMetrics.ItalicAngle() + double{sums[3]});
}

namespace {

TObjectEx* DefaultMetrics(TFontMasters& aMasters) {
  return aMasters.DefaultMaster() != nullptr ? &aMasters.DefaultMaster()->Metrics() : nullptr;
}

TObjectEx* DefaultMetricsEx(TFontMasters& aMasters) {
  return aMasters.DefaultMaster() != nullptr ? &aMasters.DefaultMaster()->MetricsEx() : nullptr;
}

void CollectPrimaryMasters(TFontMasters& aMasters, TFontMasterReferenceList& aList) {
  for (int32_t i = 0; i < aMasters.Count(); ++i) {
    TFontMaster& master = aMasters.Items(i);
    if (master.Enabled() && master.IsPrimary()) aList.Add(&master);
  }
}

}  // namespace

TFontMetricsInterpolator::TFontMetricsInterpolator(TVariationAxes* aVariationAxes, TFontMasters& aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fFontMasters(&aMasters), fFontMetricsHeaders(DefaultMetrics(aMasters)) {}

TFontMaster* TFontMetricsInterpolator::GetOriginMaster() { return fFontMasters->DefaultMaster(); }

void TFontMetricsInterpolator::CollectMasters() { CollectPrimaryMasters(*fFontMasters, fMasters); }

void TFontMetricsInterpolator::AddMasterHeader(TFontMaster* aMaster) {
  const TVarTuple& peak = aMaster->Tuple();
  TVariationMetricsInterpolated temp(peak);
  fFontMetricsHeaders.InterpolateFromDeltas(temp, false);
  auto header = std::make_unique<TFontMetricsHeader>(peak, peak, peak, fVariationAxes);
  for (int32_t i = 0; i < cVariationMetricCount; ++i) {
    const auto index = static_cast<TVariationMetricIndex>(i);
    header->Deltas().Add(aMaster->Metrics().ValueAt(index) - temp.ValueAt(index));
  }
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fFontMetricsHeaders.Add(std::move(header));
}

TFontMetricsExInterpolator::TFontMetricsExInterpolator(TVariationAxes* aVariationAxes, TFontMasters& aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fFontMasters(&aMasters),
      fFontMetricsExHeaders(DefaultMetricsEx(aMasters)) {}

TFontMaster* TFontMetricsExInterpolator::GetOriginMaster() { return fFontMasters->DefaultMaster(); }

void TFontMetricsExInterpolator::CollectMasters() { CollectPrimaryMasters(*fFontMasters, fMasters); }

void TFontMetricsExInterpolator::AddMasterHeader(TFontMaster* aMaster) {
  const TVarTuple& peak = aMaster->Tuple();
  TVariationMetricsExInterpolated temp(peak);
  fFontMetricsExHeaders.InterpolateFromDeltas(temp, false);
  auto header = std::make_unique<TFontMetricsExHeader>(peak, peak, peak, fVariationAxes);
  header->BuildDeltas(temp, aMaster->MetricsEx());
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fFontMetricsExHeaders.Add(std::move(header));
}

}  // namespace quillane

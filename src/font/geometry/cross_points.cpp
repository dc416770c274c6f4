// The match lists of the curve crossings.
#include "font/geometry/cross_points.h"

#include <algorithm>
#include <cmath>

#include "font/geometry/intersecting.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Parameters of one crossing found twice differ by rounding only.
constexpr double kSameParameter = 0.01;
// Two crossings closer than this are one.
constexpr double kMergeDistance = 0.5;

bool SameParameter(double a, double b) { return std::fabs(a - b) <= kSameParameter; }

bool AtCurveEnd(double t) { return SameValueFine(t, 0) || SameValueFine(t, 1); }

bool Excluded(const TCoordinateList& aExcludes, const TCoordinatePoint& aPoint) {
  for (const TCoordinatePoint& p : aExcludes)
    if (TIntersecting::SamePointEx(p, aPoint)) return true;
  return false;
}

// Walks the sorted neighbours from the back; aDropSecond decides, for two
// that lie too close, whether the second (else the first) goes.
template <class TMatch, class TDropSecond>
void MergeNeighbours(std::vector<TMatch>& aMatches, TDropSecond aDropSecond) {
  for (int64_t i = static_cast<int64_t>(aMatches.size()) - 2; i >= 0; --i) {
    const auto index = static_cast<size_t>(i);
    if (TIntersecting::DistanceBetweenPoints(aMatches[index].CrossPoint, aMatches[index + 1].CrossPoint) >=
        kMergeDistance)
      continue;
    const size_t gone = aDropSecond(aMatches[index]) ? index + 1 : index;
    aMatches.erase(aMatches.begin() + static_cast<std::ptrdiff_t>(gone));
  }
}

}  // namespace

bool TIntersectingMatchLineBezier::IsEqual(const TIntersectingMatchLineBezier& aOther) const {
  return SameParameter(CrossT, aOther.CrossT) && TIntersecting::SamePoint(CrossPoint, aOther.CrossPoint, 0.01);
}

bool TIntersectingMatchBeziers::IsEqual(const TIntersectingMatchBeziers& aOther) const {
  return SameParameter(CrossT1, aOther.CrossT1) && SameParameter(CrossT2, aOther.CrossT2) &&
         TIntersecting::SamePoint(CrossPoint, aOther.CrossPoint, 0.01);
}

// ---- TIntersectingLineBezier

void TIntersectingLineBezier::AddMatch(double aCrossT, const TCoordinatePoint& aCrossPoint) {
  const TIntersectingMatchLineBezier m{aCrossPoint, aCrossT};
  switch (Match.size()) {
    case 0:
      Match.push_back(m);
      break;
    case 1: {
      const double t0 = Match[0].CrossT;
      if (Exists(aCrossT, aCrossPoint)) {
        // The same crossing found again: keep the one nearer the curve end
        // it lies at.
        if ((aCrossT > 0.5 && aCrossT >= t0) || (aCrossT <= 0.5 && aCrossT < t0)) Match[0] = m;
      } else if (aCrossT >= t0) {
        Match.push_back(m);
      } else {
        Match.insert(Match.begin(), m);
      }
      break;
    }
    case 2:
      if (aCrossT < Match[0].CrossT) {
        Match.insert(Match.begin(), m);
      } else if (aCrossT > Match[1].CrossT) {
        Match.push_back(m);
      } else {
        Match.insert(Match.begin() + 1, m);
      }
      break;
    case 3:
      if (aCrossT < Match[0].CrossT) {
        Match[0] = m;
      } else if (aCrossT > Match[2].CrossT) {
        Match[2] = m;
      }
      break;
    default:
      break;
  }
}

bool TIntersectingLineBezier::Exists(double aCrossT, const TCoordinatePoint& aCrossPoint) const {
  return std::any_of(Match.begin(), Match.end(), [&](const TIntersectingMatchLineBezier& m) {
    return SameParameter(m.CrossT, aCrossT) && TIntersecting::SamePointEx(m.CrossPoint, aCrossPoint);
  });
}

void TIntersectingLineBezier::Exclude(const TCoordinateList& aExcludes) {
  std::erase_if(Match, [&](const TIntersectingMatchLineBezier& m) { return Excluded(aExcludes, m.CrossPoint); });
}

void TIntersectingLineBezier::Consolidate(bool aOnlyHeadOrTail) {
  if (Match.size() < 2) return;
  if (aOnlyHeadOrTail)
    std::erase_if(Match, [](const TIntersectingMatchLineBezier& m) { return !AtCurveEnd(m.CrossT); });
  if (Match.size() < 2) return;
  std::stable_sort(Match.begin(), Match.end(),
                   [](const TIntersectingMatchLineBezier& a, const TIntersectingMatchLineBezier& b) {
                     return a.CrossT < b.CrossT;
                   });
  MergeNeighbours(Match, [](const TIntersectingMatchLineBezier& aFirst) { return aFirst.CrossT < 0.5; });
}

// ---- TIntersectingBeziers

void TIntersectingBeziers::AddMatch(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) {
  Match.push_back({aCrossPoint, aCrossT1, aCrossT2, aCrossT1 * aCrossT2});
}

bool TIntersectingBeziers::Exists(double aCrossT1, double aCrossT2, const TCoordinatePoint& aCrossPoint) const {
  return std::any_of(Match.begin(), Match.end(), [&](const TIntersectingMatchBeziers& m) {
    return SameParameter(m.CrossT1, aCrossT1) && SameParameter(m.CrossT2, aCrossT2) &&
           TIntersecting::SamePointEx(m.CrossPoint, aCrossPoint);
  });
}

void TIntersectingBeziers::Exclude(const TCoordinateList& aExcludes) {
  std::erase_if(Match, [&](const TIntersectingMatchBeziers& m) { return Excluded(aExcludes, m.CrossPoint); });
}

void TIntersectingBeziers::Consolidate(bool aOnlyHeadOrTail) {
  if (aOnlyHeadOrTail)
    std::erase_if(Match, [](const TIntersectingMatchBeziers& m) {
      return !AtCurveEnd(m.CrossT1) && !AtCurveEnd(m.CrossT2);
    });
  if (Match.size() < 2) return;
  std::stable_sort(Match.begin(), Match.end(),
                   [](const TIntersectingMatchBeziers& a, const TIntersectingMatchBeziers& b) {
                     return a.Score < b.Score;
                   });
  MergeNeighbours(Match, [](const TIntersectingMatchBeziers& aFirst) { return aFirst.Score < 0.25; });
}

}  // namespace quillane

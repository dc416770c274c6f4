// The match lists of the curve crossings.
#include "font/geometry/cross_points.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "font/geometry/contour.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/working_contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Parameters of one crossing found twice differ by rounding only.
constexpr double kSameParameter = 0.01;
// Two crossings closer than this are one.
constexpr double kMergeDistance = 0.5;

// Only the plain difference counts, so the parameters 0 and 1 of a curve that closes on itself
// stay distinct although both lie at the same point.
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
  // The index is signed because an empty list starts at -2 and a single match at -1, and both must
  // skip the loop; an unsigned index would wrap around. aMatches must be sorted already, as only
  // adjacent entries are compared.
  for (int64_t i = static_cast<int64_t>(aMatches.size()) - 2; i >= 0; --i) {
    const auto index = static_cast<size_t>(i);
    if (TIntersecting::DistanceBetweenPoints(aMatches[index].CrossPoint, aMatches[index + 1].CrossPoint) >=
        kMergeDistance)
      continue;
    const size_t gone = aDropSecond(aMatches[index]) ? index + 1 : index;
    // Whichever of the two goes, the survivor ends up at index, so the next step compares it with
    // the match before it. Points at x = 0, 0.3 and 0.6 with parameters 0.1, 0.2 and 0.3 thus
    // shrink to the one at 0: the third falls to the second, then the second to the first.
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
  // The size of the list picks the insertion rule, so the order by CrossT holds after each call
  // without a sort. It relies on Match being sorted on entry.
  const TIntersectingMatchLineBezier m{aCrossPoint, aCrossT};
  switch (Match.size()) {
    case 0:
      Match.push_back(m);
      break;
    case 1: {
      const double t0 = Match[0].CrossT;
      // The nearer end is judged by the new parameter. Beside a match at 0.995, the same point
      // found at 0.999 replaces it, while one found at 0.99 is dropped because it lies further
      // from 1.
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
        // Exists is not asked once two matches are held. A parameter equal to either of them also
        // goes between the two, which keeps the order intact.
        Match.insert(Match.begin() + 1, m);
      }
      break;
    case 3:
      // The outer entries are overwritten in place, so the length stays three and the middle match
      // survives. With 0.1, 0.4 and 0.9 held, 0.05 gives 0.05, 0.4, 0.9, while 0.5 changes
      // nothing.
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
  // A lone match returns here before the head-or-tail filter, so it stays even when it lies in the
  // middle of the curve. The variant for two curves filters first and can drop its only match.
  if (Match.size() < 2) return;
  if (aOnlyHeadOrTail)
    std::erase_if(Match, [](const TIntersectingMatchLineBezier& m) { return !AtCurveEnd(m.CrossT); });
  if (Match.size() < 2) return;
  std::stable_sort(Match.begin(), Match.end(),
                   [](const TIntersectingMatchLineBezier& a, const TIntersectingMatchLineBezier& b) {
                     return a.CrossT < b.CrossT;
                   });
  // Below 0.5 the first of two close matches is nearer to t = 0 and stays; from 0.5 on the second
  // is nearer to t = 1. Of 0.02 and 0.05 the match at 0.02 remains, of 0.90 and 0.95 the one at
  // 0.95.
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
  // One curve end is enough to stay: a match at t1 = 1 and t2 = 0.3 is kept, and one at 0.4 and
  // 0.3 goes.
  if (aOnlyHeadOrTail)
    std::erase_if(Match, [](const TIntersectingMatchBeziers& m) {
      return !AtCurveEnd(m.CrossT1) && !AtCurveEnd(m.CrossT2);
    });
  if (Match.size() < 2) return;
  std::stable_sort(Match.begin(), Match.end(),
                   [](const TIntersectingMatchBeziers& a, const TIntersectingMatchBeziers& b) {
                     return a.Score < b.Score;
                   });
  // The limit 0.25 is the score of a crossing in the middle of both curves, 0.5 x 0.5. Parameters
  // 0.1 and 0.9 score 0.09, so the first match of such a close pair stays.
  MergeNeighbours(Match, [](const TIntersectingMatchBeziers& aFirst) { return aFirst.Score < 0.25; });
}

}  // namespace quillane

// ---- the crossing step of the boolean operations

namespace quillane {

namespace {

[[noreturn]] void RaiseMixedCurves() { RaiseContourOperationError("Cannot combine cubic with quadratic curves"); }

void ConnectIfEqual(TTrueTypePointMSI* aFirst, TContourMSI* aFirstSource, TTrueTypePointMSI* aSecond,
                    TContourMSI* aSecondSource) {
  // Either point may be null, and nothing happens then. The connection is tested from aFirst only,
  // which suffices as long as links are made in pairs, as the two calls below do.
  if (aFirst == nullptr || aSecond == nullptr || !aFirst->IsEqual(*aSecond) || aFirst->IsConnectedWithPoint(aSecond))
    return;
  aFirst->ConnectToOtherContour(aSecondSource, aSecond);
  aSecond->ConnectToOtherContour(aFirstSource, aFirst);
}

// The point of aSegment's contour at aCross: its last point when that lies
// there (within 0.001, or within 1e-7 with aExactEnd), otherwise a new node
// inserted after its first point, splitting a curve at aT.
TTrueTypePointMSI* PointAtCrossing(const TContourMSISegment& aSegment, const TCoordinatePoint& aCross, double aT,
                                   bool aExactEnd) {
  TTrueTypePointMSI* last = aSegment.PointMSILast;
  if (last != nullptr && (aExactEnd ? last->Coordinate.IsEqual(aCross) : TIntersecting::SamePointEx(last->Coordinate, aCross))) {
    last->MarkReal();
    return last;
  }
  TContourMSI& contour = *aSegment.Source;
  // The index is looked up from the point each time instead of being taken from the segment,
  // because earlier insertions into the same contour may have shifted it. A first point that is
  // not found yields null, and nothing is inserted.
  const int32_t k = aSegment.PointMSIFirst != nullptr ? contour.IndexOf(aSegment.PointMSIFirst) : -1;
  if (k < 0) return nullptr;
  // The unique_ptr owns the new point until Insert has returned, so a throwing Insert does not
  // leak it; from then on the contour holds it. Each call inserts at k + 1, so new points must be
  // added in reverse order.
  auto insert = [&](const TCoordinatePoint& aAt, bool aOnCurve) {
    auto point = std::make_unique<TTrueTypePointMSI>(aAt, aOnCurve);
    TTrueTypePointMSI* raw = point.get();
    contour.Insert(k + 1, raw);
    point.release();
    return raw;
  };
  switch (aSegment.SegmentType) {
    case stLine:
      return insert(aCross, true);
    case stQuadratic: {
      // The split is computed before the contour changes, since it needs the old control point.
      // That control then becomes the one of the second half, and the two insertions give first
      // point, split[1], crossing, split[3], last point.
      const TQuadraticSplit split = SplitQuadraticAt(aSegment.ToBezierRecQuadratic(), aT);
      // A virtual end point is implied halfway between two controls. One of these controls moves
      // now, so the end must become a real point or it could no longer be derived from them.
      aSegment.PointMSIFirst->MarkReal();
      if (last != nullptr) last->MarkReal();
      contour.RealPoint(k + 1)->Coordinate = split[3];
      // The node takes aCross itself and not the point computed by the split, so that the nodes
      // made on both contours for one crossing have identical coordinates.
      TTrueTypePointMSI* cross = insert(aCross, true);
      insert(split[1], false);
      return cross;
    }
    case stCubic: {
      const TCubicSplit split = SplitCubicAt(aSegment.ToBezierRecCubic(), aT);
      aSegment.PointMSIFirst->MarkReal();
      if (last != nullptr) last->MarkReal();
      // The two existing controls move to the second half before anything is inserted, while k + 1
      // and k + 2 still address them. The result reads first point, split[1], split[2], crossing,
      // split[4], split[5], last point.
      contour.RealPoint(k + 2)->Coordinate = split[5];
      contour.RealPoint(k + 1)->Coordinate = split[4];
      TTrueTypePointMSI* cross = insert(aCross, true);
      insert(split[2], false);
      insert(split[1], false);
      return cross;
    }
    default:
      return nullptr;
  }
}

// Makes the crossing a point of both contours and connects the two points.
void RecordCrossing(TContourMSIIterationIntersecting& I, const TCoordinatePoint& aCross, const TContourMSISegment& G1,
                    double aT1, bool aExact1, const TContourMSISegment& G2, double aT2, bool aExact2) {
  TTrueTypePointMSI* p1 = PointAtCrossing(G1, aCross, aT1, aExact1);
  TTrueTypePointMSI* p2 = PointAtCrossing(G2, aCross, aT2, aExact2);
  // Two nodes that are already connected mean a crossing handled before. Returning without
  // ProcessMatch leaves Intersecting unset, so the same segment is not read again endlessly for
  // it.
  if (p1 == nullptr || p2 == nullptr || p1->IsConnectedWithPoint(p2)) return;
  p1->ConnectToOtherContour(G2.Source, p2);
  p2->ConnectToOtherContour(G1.Source, p1);
  I.ProcessMatch(aCross, G1, G2);
}

void IntersectLineLine(TContourMSIIterationIntersecting& I, const TContourMSISegment& G1,
                       const TContourMSISegment& G2, const TCoordinateList& X) {
  TCoordinatePoint cross;
  if (TIntersecting::IntersectingLines(G1.ToLine(), G2.ToLine(), X, cross))
    RecordCrossing(I, cross, G1, 0, false, G2, 0, false);
}

// G1 must be the line and G2 the curve, whichever contour they come from; the caller swaps them as
// needed. The 0 passed as the line's parameter is unused, as a line is not split by parameter.
void IntersectLineCurve(TContourMSIIterationIntersecting& I, const TContourMSISegment& G1,
                        const TContourMSISegment& G2, const TCoordinateList& X) {
  TIntersectingLineBezier matches;
  const bool quadratic = G2.SegmentType == stQuadratic;
  if (quadratic) {
    TIntersecting::IntersectingBezierWithDoubleLine(G2.ToBezierRecQuadratic(), G1.ToLine(), X,
                                                    I.TheIntersectingPoints, matches);
  } else {
    TIntersecting::IntersectingBezierCubicWithDoubleLine(G2.ToBezierRecCubic(), G1.ToLine(), X,
                                                         I.TheIntersectingPoints, matches);
  }
  if (!matches.FoundIt()) return;
  // Only the first match is used, because splitting the curve invalidates the other parameters.
  // After a split at 0.4, a crossing at 0.7 lies at (0.7 - 0.4) / 0.6 = 0.5 of the second part; it
  // is found anew when the segments are read again.
  const TIntersectingMatchLineBezier m = matches.Match[0];
  RecordCrossing(I, m.CrossPoint, G1, 0, false, G2, m.CrossT, quadratic);
}

// Both curves must be of the same kind, which the caller ensures: the type of G1 alone selects the
// routine for both. CrossT1 belongs to G1 and CrossT2 to G2.
void IntersectCurveCurve(TContourMSIIterationIntersecting& I, const TContourMSISegment& G1,
                         const TContourMSISegment& G2, const TCoordinateList& X) {
  TIntersectingBeziers matches;
  if (G1.SegmentType == stQuadratic) {
    TIntersecting::IntersectingBeziers(G1.ToBezierRecQuadratic(), G2.ToBezierRecQuadratic(), X,
                                       I.TheIntersectingPoints, matches);
  } else {
    TIntersecting::IntersectingBeziersCubic(G1.ToBezierRecCubic(), G2.ToBezierRecCubic(), X, I.TheIntersectingPoints,
                                            matches);
  }
  if (!matches.FoundIt()) return;
  const TIntersectingMatchBeziers m = matches.Match[0];
  RecordCrossing(I, m.CrossPoint, G1, m.CrossT1, false, G2, m.CrossT2, false);
}

// S, a segment of the second contour, against the segment R of the first
// held by the state.
void IntersectSegmentProc(const TContourMSISegment& S, TContourMSIIterationIntersecting& I, bool& aStop) {
  const TContourMSISegment R = I.Segment;
  TCoordinateList X;
  if (S.Source == R.Source) {
    // A segment does not cross itself, and neighbours share their node.
    if (R.FirstIndex == S.FirstIndex) return;
    if (R.FirstIndex == S.LastIndex) X.AddCoordinateUnique(R.Point1());
    if (R.LastIndex == S.FirstIndex) X.AddCoordinateUnique(R.LastPoint());
  }
  // This runs before the start points are excluded below: nodes that already coincide are linked
  // here, as the crossing test will not report a meeting of two starts.
  I.EqualUnconnected(S);
  // A crossing at a segment's start is found by the segment that ends there.
  if (R.PointMSIFirst != nullptr) X.AddCoordinateUnique(R.PointMSIFirst->Coordinate);
  if (S.PointMSIFirst != nullptr) X.AddCoordinateUnique(S.PointMSIFirst->Coordinate);

  const TSegmentType r = R.SegmentType;
  const TSegmentType s = S.SegmentType;
  if (r == stLine) {
    if (s == stLine) {
      IntersectLineLine(I, R, S, X);
    } else if (s == stQuadratic || s == stCubic) {
      IntersectLineCurve(I, R, S, X);
    }
  } else if (r == stQuadratic || r == stCubic) {
    if (s == stLine) {
      IntersectLineCurve(I, S, R, X);
    } else if (s == r) {
      IntersectCurveCurve(I, S, R, X);
    } else if (s == stQuadratic || s == stCubic) {
      RaiseMixedCurves();
    }
  }
  // A recorded crossing has changed at least the connections and usually the points of the
  // contours, so the iteration ends and R is read afresh. A mere touch does not stop it.
  aStop = I.Intersecting;
}

}  // namespace

// Needed before each segment: if Intersecting stayed set from the previous one, the caller would
// go back to the same index again and again. Segment is left alone and has to be set by the
// caller.
void TContourMSIIterationIntersecting::Init() {
  TheIntersectingPoints.Clear();
  TouchingPoints.Clear();
  Intersecting = false;
  SimilarCurve = false;
}

// Tries all four pairings of the end points, since the two segments may run in opposite
// directions. The result is true whether or not anything was connected.
bool TContourMSIIterationIntersecting::EqualUnconnected(const TContourMSISegment& aSegment) {
  ConnectIfEqual(Segment.PointMSIFirst, Segment.Source, aSegment.PointMSIFirst, aSegment.Source);
  ConnectIfEqual(Segment.PointMSIFirst, Segment.Source, aSegment.PointMSILast, aSegment.Source);
  ConnectIfEqual(Segment.PointMSILast, Segment.Source, aSegment.PointMSIFirst, aSegment.Source);
  ConnectIfEqual(Segment.PointMSILast, Segment.Source, aSegment.PointMSILast, aSegment.Source);
  return true;
}

void TContourMSIIterationIntersecting::ProcessMatch(const TCoordinatePoint& aCrossPoint,
                                                    const TContourMSISegment& aSegment1,
                                                    const TContourMSISegment& aSegment2) {
  TCrossArea area1;
  TCrossArea area2;
  // Without an area for both segments, as when the point lies inside a curve, the touching test is
  // skipped and the point counts as a crossing. A line from (0, 0) to (10, 0) met at (5, 0) gives
  // the area (0, 0), (5, 0), (10, 0).
  const bool areas = BuildCrossArea(aCrossPoint, aSegment1, area1) && BuildCrossArea(aCrossPoint, aSegment2, area2);
  if (areas && TIntersecting::TouchingCrossAreas(area1, area2)) {
    TouchingPoints.AddCoordinateUnique(aCrossPoint);
    return;
  }
  Intersecting = true;
  TheIntersectingPoints.AddCoordinateUnique(aCrossPoint);
}

bool TContourMSIList::PrepairConnectionsBetweenTwoContours(TContourMSI* aContourA, TContourMSI* aContourB,
                                                           int32_t aMaxCount, bool aOpen) {
  TContourMSIIterationIntersecting I;
  bool result = true;
  int32_t index = 0;
  while (index < aContourA->Count()) {
    // The loop may return to the same index after each crossing, so its number of passes is not
    // bounded by the initial point count.
    CheckTimeout();
    const int32_t saved = index;
    // GetSegment moves index on to the next segment, which is why the old value is saved first and
    // why the loop has no increment of its own.
    const TContourMSISegment segment = aContourA->GetSegment(index);
    // In an open contour, a segment whose reading carries index to the end of the list or past it
    // is not tested; in a closed one it is.
    if (aOpen && index >= aContourA->Count()) break;
    if (segment.SegmentType == stLine || segment.SegmentType == stQuadratic || segment.SegmentType == stCubic) {
      I.Init();
      I.Segment = segment;
      aContourB->IterateSegments(
          [](const TContourMSISegment& aSegment, TContourMSIIterationIntersecting& aData, bool& aStop) {
            IntersectSegmentProc(aSegment, aData, aStop);
          },
          I);
      // The stretch now ends at the new crossing: read it again.
      if (I.Intersecting) index = saved;
    }
    // Each crossing can add points to aContourB, so its size serves as the limit on growth. On
    // false, the nodes and connections made so far remain in both contours.
    if (aContourB->Count() > aMaxCount) {
      result = false;
      break;
    }
  }
  return result;
}

}  // namespace quillane

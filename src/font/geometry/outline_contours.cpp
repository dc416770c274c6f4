/*
 * Works on the contours of one outline through fItems, the pointer list inherited from TValueList,
 * and leaves the geometry of a single contour to TContour. Removal passes through Notify, where an
 * owning set frees the contour, while reordering rotates the pointers in place and bypasses it.
 * The merged boxes share one helper that takes a filter for the contours and a function giving
 * each box. CompatibleExtended records its findings in the contours themselves, and OrderBySVG
 * first gathers pair relations in a TContourPairs and then peels off contours pass by pass. The
 * index checks and set sizes tested at the start of a method are what its later loops rely on.
 */
#include "font/geometry/outline_contours.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "font/geometry/contour_pairs.h"
#include "font/geometry/intersecting.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/geometry.h"
#include "rtl/work_meter.h"

namespace quillane {

// Clear has to run here, not in the base destructor: by then the object is no longer a
// TOutlineContours, virtual calls no longer reach the Notify below, and the contours would not be
// freed.
TOutlineContours::~TOutlineContours() { Clear(); }

// Only cnRemoved frees, so an extracted contour survives and passes to whoever extracted it. The
// base class is notified first, while the pointer still refers to a live contour.
void TOutlineContours::Notify(TContour* const& aItem, TCollectionNotification aAction) {
  TValueList<TContour*>::Notify(aItem, aAction);
  if (fOwnsObjects && aAction == cnRemoved) delete aItem;
}

// The unique_ptr keeps hold of the contour until Add has returned, so an exception while the list
// grows does not leak it. With OwnsObjects off, the set will not free the contour and the caller
// must see to that.
TContour* TOutlineContours::AddNew(TBezierCurve aBezierCurve) {
  auto contour = std::make_unique<TContour>(aBezierCurve);
  Add(contour.get());
  return contour.release();
}

// The new contour is in the set before its points are copied, so an exception from Assign leaves
// it there, still owned. aSource may belong to this very set: growing the list moves pointers, not
// contours, and the reference stays valid.
TContour* TOutlineContours::AddDuplicateFrom(const TContour& aSource) {
  TContour* contour = AddNew(aSource.BezierCurve());
  contour->Assign(aSource);
  return contour;
}

void TOutlineContours::AddContours(const TOutlineContours& aOutlineContours) {
  // The count is taken first, so adding a set to itself copies each contour
  // once.
  const int32_t count = aOutlineContours.Count();
  for (int32_t i = 0; i < count; ++i) AddDuplicateFrom(*aOutlineContours[i]);
}

void TOutlineContours::Assign(const TOutlineContours& Source) {
  // Without this test Clear would destroy the contours that are about to be copied.
  if (&Source == this) return;
  Clear();
  AddContours(Source);
}

namespace {

// Merges the boxes of the contours that aTakesPart accepts: the first one's
// box grown by the others; (0, 0, 0, 0) when none takes part.
template <class TTakesPart, class TBoxOf>
bool MergeBoxes(const std::vector<TContour*>& aContours, size_t aFirst, size_t aEnd, TTakesPart aTakesPart,
                TBoxOf aBoxOf, TDoubleRect& aResult) {
  // The first accepted box replaces aResult instead of being merged with it. Starting from a zero
  // box would drag the origin in: boxes spanning x 100..200 and 300..400 must give 100..400, not
  // 0..400. When no contour is accepted, aResult keeps its former value.
  bool found = false;
  for (size_t i = aFirst; i < aEnd; ++i) {
    const TContour& contour = *aContours[i];
    if (!aTakesPart(contour)) continue;
    const TDoubleRect box = aBoxOf(contour);
    aResult = found ? TIntersecting::MergeBoundingBoxes(aResult, box) : box;
    found = true;
  }
  return found;
}

template <class TTakesPart, class TBoxOf>
TDoubleRect MergedBoxes(const std::vector<TContour*>& aContours, TTakesPart aTakesPart, TBoxOf aBoxOf) {
  TDoubleRect result;
  MergeBoxes(aContours, 0, aContours.size(), aTakesPart, aBoxOf, result);
  return result;
}

bool EveryContour(const TContour&) { return true; }
bool MoreThanOnePoint(const TContour& aContour) { return aContour.Count() > 1; }
bool MoreThanTwoPoints(const TContour& aContour) { return aContour.Count() > 2; }
TDoubleRect VisualBox(const TContour& aContour) { return aContour.CalculateVisualBoundingBox(); }

// The direction a contour of that curve kind runs when it is a counter.
bool IsCounter(const TContour& aContour) {
  // An outer contour runs the opposite way: counter-clockwise for CFF cubics, clockwise otherwise.
  // Any direction value other than the expected one counts as not a counter.
  const TContourDirection counterDirection =
      aContour.BezierCurve() == bcCubicCFF ? cdClockwise : cdCounterClockwise;
  return aContour.ContourDirectionTmp() == counterDirection;
}

}  // namespace

// Rotating the range keeps every pointer in the list, so no removal is notified and nothing is
// freed. With A B C D, moving 2 to 0 gives C A B D, and moving 0 to 2 gives B C A D. Both indexes
// must be checked before the iterators are formed.
void TOutlineContours::MoveContour(int32_t aFrom, int32_t aTo) {
  CheckIndex(aFrom);
  CheckIndex(aTo);
  const auto from = fItems.begin() + aFrom;
  const auto to = fItems.begin() + aTo;
  if (aFrom > aTo) {
    std::rotate(to, from, from + 1);
  } else if (aFrom < aTo) {
    std::rotate(from, from + 1, to + 1);
  }
}

void TOutlineContours::TransMatrix(const TCM& aTransformationMatrix) {
  for (TContour* contour : fItems) contour->TransMatrix(aTransformationMatrix);
}

void TOutlineContours::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance) {
  for (TContour* contour : fItems) {
    if (contour->BezierCurve() != aBezierCurve) contour->SetBezierCurve(aBezierCurve, aTolerance);
  }
}

bool TOutlineContours::AllBezierCurves(TBezierCurve aValue) const {
  return std::all_of(fItems.begin(), fItems.end(),
                     [aValue](const TContour* c) { return c->BezierCurve() == aValue; });
}

TInterpolationIssues TOutlineContours::Compatible(const TOutlineContours& aOutlineContours) const {
  // The later loops index both sets with the same i, so equal counts must be settled first. Each
  // check runs over all contours before the next begins: if contour 0 differs in closedness and
  // contour 1 in point count, the point count is reported.
  if (Count() != aOutlineContours.Count()) return {lciOutlines};
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    if (Get(i)->Count() != aOutlineContours[i]->Count()) return {lciOutlines, lciOutlineContourMismatch};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!Get(i)->CompatibleNodes(*aOutlineContours[i])) return {lciOutlineNodeType};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!Get(i)->CompatibleFlavour(*aOutlineContours[i])) return {lciOutlines, lciOutlineContourFlavour};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (Get(i)->Closed() != aOutlineContours[i]->Closed()) return {lciOutlines};
  }
  return {};
}

TInterpolationIssuesExtended TOutlineContours::CompatibleExtended(const TOutlineContours& aOutlineContours) {
  for (TContour* contour : fItems) {
    contour->RecommendedStartPoint = 0;
    contour->RecommendedChangeDirection = false;
    contour->RecommendedSwap = false;
  }
  // Sets of different sizes should not get here; only the contours that
  // have a partner are compared.
  const int32_t n = std::min(Count(), aOutlineContours.Count());
  bool swapFound = false;
  bool directionFound = false;
  bool startFound = false;
  for (int32_t i = 0; i < n; ++i) {
    TContour& ci = *Get(i);
    const TContour& di = *aOutlineContours[i];
    // The contour is measured against its own partner first; this result is reused for every j
    // below. If it is not valid, the contour gets no recommendation of any kind.
    const TComparedContours rii = ci.CompareEx(di);
    if (rii.Valid) {
      if (!rii.SameDirection) {
        ci.RecommendedChangeDirection = true;
        directionFound = true;
      }
      if (rii.StartIndex != 0) {
        ci.RecommendedStartPoint = rii.StartIndex;
        startFound = true;
      }
    }
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const TContour& cj = *Get(j);
      const TContour& dj = *aOutlineContours[j];
      const TComparedContours rij = ci.CompareEx(dj);
      if (!rij.Valid || !rii.Valid) continue;
      const TComparedContours rji = cj.CompareEx(di);
      const TComparedContours rjj = cj.CompareEx(dj);
      if (!rji.Valid || !rjj.Valid) {
        ci.RecommendedSwap = true;
        swapFound = true;
        continue;
      }
      // An own pairing whose scores add up to no more than half the crossed sum is kept without
      // looking at distances. With crossed scores of 50 and 50, own scores of 10 and 10 end here
      // (40 <= 100), while 30 and 30 go on (120 > 100).
      if ((rii.Score + rjj.Score) * 2 <= rij.Score + rji.Score) continue;
      // Each set gets its own reference point, midway between the centres of its two contours, and
      // all four distances below use the same two points.
      const TCoordinatePoint p1 = MidPoint(ci.CalcCenter(), cj.CalcCenter());
      const TCoordinatePoint p2 = MidPoint(di.CalcCenter(), dj.CalcCenter());
      const double dii = TContour::ContourMatchDistance(rii, ci, di, p1, p2);
      const double djj = TContour::ContourMatchDistance(rjj, cj, dj, p1, p2);
      const double dij = TContour::ContourMatchDistance(rij, ci, dj, p1, p2);
      const double dji = TContour::ContourMatchDistance(rji, cj, di, p1, p2);
      const double g = (dij + dji) / 2;
      // Both own distances must exceed the mean of the crossed ones. For crossed distances 10 and
      // 20 the mean is 15: own distances 18 and 16 flag a swap, 18 and 14 do not. Only ci is
      // flagged, as cj is judged when the outer loop reaches it.
      if (dii > g && djj > g) {
        ci.RecommendedSwap = true;
        swapFound = true;
      }
    }
  }
  // The result names a single finding, but the fields of the contours keep all of them, so a
  // caller can still read a direction or start recommendation after a swap was reported.
  if (swapFound) return {lciOutlineContourSwapped};
  if (directionFound) return {lciOutlineContourDirection};
  if (startFound) return {lciOutlineContourStart};
  return {};
}

std::string TOutlineContours::ToPath(bool aSingleLine, const std::string& aFill) const {
  std::string data;
  for (const TContour* contour : fItems) {
    const std::string path = contour->ToPath(aSingleLine);
    if (path.empty()) continue;
    // The test looks at the text gathered so far and not at the index, so leading contours with no
    // path data do not cause a leading blank.
    if (!data.empty()) data += ' ';
    data += path;
  }
  std::string result = "<path d=\"" + data + "\"";
  if (aFill.empty()) {
    result += " />";
  } else {
    result += " " + aFill + "/>";
  }
  return result;
}

void TOutlineContours::DeleteEmptyContours() {
  std::vector<TContour*> empty;
  // Erasing straight from fItems bypasses the list's own notification, so Notify is called by hand
  // below. That waits until erase_if is done, when the list no longer holds any pointer about to
  // be freed. The remaining contours keep their order.
  std::erase_if(fItems, [&empty](TContour* aContour) {
    if (aContour->Count() != 0) return false;
    empty.push_back(aContour);
    return true;
  });
  for (TContour* contour : empty) Notify(contour, cnRemoved);
}

// In each pair the second contour is the one that must come earlier, usually the container. A
// contour that is second in no remaining pair is free and goes to the front; later passes then put
// its containers ahead of it. If A holds B and B holds C, the passes move C, then B, then A, which
// gives A B C.
void TOutlineContours::OrderBySVG() {
  TContourPairs pairs;
  const int32_t n = Count();
  // Every pair of contours is compared.
  TWorkMeter::Charge(wkCompare, static_cast<int64_t>(n) * (n - 1) / 2, TWorkStep::ContourPairs);
  for (int32_t i = 0; i < n; ++i) {
    const TContour* ci = Get(i);
    for (int32_t j = i + 1; j < n; ++j) {
      const TContour* cj = Get(j);
      TCoordinateList touching;
      if (ci->OverlapsWithContourInternaly(*cj, false, nullptr, &touching)) {
        const bool counterI = IsCounter(*ci);
        const bool counterJ = IsCounter(*cj);
        // The counter is entered as the second of the pair and so ends up ahead of the contour it
        // crosses. When neither is a counter the direction decides nothing, and both orders are
        // entered as cmThroughMaybe.
        if (counterJ && !counterI) {
          pairs.AddPair(ci, cj, cmThroughDir);
        } else if (counterI && !counterJ) {
          pairs.AddPair(cj, ci, cmThroughDir);
        } else if (!counterI && !counterJ) {
          pairs.AddPair(cj, ci, cmThroughMaybe);
          pairs.AddPair(ci, cj, cmThroughMaybe);
        }
        continue;
      }
      TCoordinatePoint point;
      // Containment is judged by one point that is not in the touching list, first for cj inside
      // ci, then the other way round. Contours that lie apart pass neither test and get no pair.
      if (cj->GetPointNotInList(touching, point) && ci->PointInContourInternally(point, 0)) {
        pairs.AddPair(cj, ci, cmInside);
      } else if (ci->GetPointNotInList(touching, point) && cj->PointInContourInternally(point, 0)) {
        pairs.AddPair(ci, cj, cmInside);
      }
    }
  }
  pairs.FixCertains();

  // The work list holds the contours from last to first and is walked from
  // its end, so each pass meets them in set order.
  std::vector<TContour*> work(fItems.rbegin(), fItems.rend());
  while (!work.empty()) {
    std::vector<TContour*> free;
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
      if (!pairs.SecondContains(*it)) free.push_back(*it);
    }
    // Contours that contain each other in a cycle (two crossing contours
    // neither of which is a counter) never become free: they stay where
    // they are, behind the ordered ones.
    if (free.empty()) break;
    // Every free contour goes to index 0, so the last one moved stands first: A B C, all free,
    // becomes C B A. The index is looked up anew each time because earlier moves have shifted the
    // positions.
    for (TContour* contour : free) {
      MoveContour(IndexOf(contour), 0);
      pairs.MarkForRemovalFirstContains(contour);
    }
    std::erase_if(work, [&free](TContour* c) { return std::find(free.begin(), free.end(), c) != free.end(); });
    // Dropping the pairs of the contours just placed is what makes their containers free in the
    // next pass. Each pass takes at least one contour out of work, so the loop ends.
    pairs.RemoveMarked();
  }
}

TDoubleRect TOutlineContours::CalculateGlyfBoundingBox(int32_t ContourIndex) const {
  return Get(ContourIndex)->CalculateFullBoundingBox();
}

TDoubleRect TOutlineContours::CalculateVisualBoundingBox(int32_t ContourIndex) const {
  return Get(ContourIndex)->CalculateVisualBoundingBox();
}

TDoubleRect TOutlineContours::VisualBoundingBoxSkewed(int32_t aIndex, const TSkewRecord& aSkewRecord) const {
  return Get(aIndex)->VisualBoundingBoxSkewed(aSkewRecord);
}

TDoubleRect TOutlineContours::CalculateContourGlyfBoundings() const {
  return MergedBoxes(fItems, EveryContour, [](const TContour& c) { return c.CalculateFullBoundingBox(); });
}

TDoubleRect TOutlineContours::CalculateContourOnBoundings() const {
  return MergedBoxes(fItems, EveryContour, [](const TContour& c) { return c.CalculateBoundingBoxOn(); });
}

TDoubleRect TOutlineContours::CalculateContourVisualBoundings() const {
  return MergedBoxes(fItems, MoreThanOnePoint, VisualBox);
}

TDoubleRect TOutlineContours::CalculateContourRevSlantedBoundings(double aAngle) const {
  // PerformPoint keeps its default here, so all contours are skewed about the origin, unlike in
  // VisualBoundingBoxRangeSkewed.
  TSkewRecord skew;
  skew.AngleX = aAngle;
  return MergedBoxes(fItems, MoreThanTwoPoints, [&skew](const TContour& c) { return c.VisualBoundingBoxSkewed(skew); });
}

TBoundingRects TOutlineContours::CalcBoundings(double aAngle) const {
  TBoundingRects result;
  result.Init();
  result.BoundingBoxPoint = CalculateContourGlyfBoundings();
  result.BoundingBoxInk = CalculateContourVisualBoundings();
  result.BoundingBoxOn = CalculateContourOnBoundings();
  // The angle is compared in degrees and converted to radians only for the call, 12 degrees
  // becoming about 0.209. The two branches also filter differently: a contour of exactly two
  // points counts in the ink box but not in the skewed one.
  if (std::fabs(aAngle) <= 1e-4) {
    result.BoundingBoxRevSlanted = result.BoundingBoxInk;
  } else {
    result.BoundingBoxRevSlanted = CalculateContourRevSlantedBoundings(aAngle * std::numbers::pi / 180.0);
  }
  return result;
}

bool TOutlineContours::VisualBoundingBoxRange(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount) const {
  if (aIndex == 0 && aCount == 0) aCount = Count();
  // The sum is formed in 64 bits so that a large index and count cannot overflow. In a set of 5,
  // index 3 with count 2 passes and count 3 fails. An empty set fails too, since its expanded
  // count is still 0.
  if (aIndex < 0 || aCount <= 0 || int64_t{aIndex} + aCount > Count()) return false;
  TDoubleRect box;
  if (!MergeBoxes(fItems, static_cast<size_t>(aIndex), static_cast<size_t>(aIndex) + static_cast<size_t>(aCount),
                  MoreThanTwoPoints, VisualBox, box))
    return false;
  aBoundingBox = box;
  return true;
}

bool TOutlineContours::VisualBoundingBoxRangeSkewed(TDoubleRect& aBoundingBox, int32_t aIndex, int32_t aCount,
                                                    double aAngleX) const {
  TDoubleRect plain;
  // This call validates the range and makes sure that at least one contour takes part, which is
  // why the result of MergeBoxes further down needs no test.
  if (!VisualBoundingBoxRange(plain, aIndex, aCount)) return false;
  if (aAngleX == 0) {
    aBoundingBox = plain;
    return true;
  }
  // The count was expanded only in the callee's own copy, so the shorthand for all contours has to
  // be resolved again here.
  if (aIndex == 0 && aCount == 0) aCount = Count();
  TSkewRecord skew;
  // One centre, that of the whole range, serves every contour, so the contours keep their places
  // relative to each other when skewed.
  skew.PerformPoint = DoubleRectCenter(plain);
  skew.AngleX = aAngleX;
  TDoubleRect skewed;
  MergeBoxes(fItems, static_cast<size_t>(aIndex), static_cast<size_t>(aIndex) + static_cast<size_t>(aCount),
             MoreThanTwoPoints, [&skew](const TContour& c) { return c.VisualBoundingBoxSkewed(skew); }, skewed);
  aBoundingBox = skewed;
  return true;
}

double TOutlineContours::CalculateMinDistanceBetweenContours(int32_t aIndex) const {
  const TContour& contour = *Get(aIndex);
  // A negative result means no distance found yet, and negative distances are passed over: -1, 12
  // and 7 give 7.
  double result = -1;
  for (int32_t k = 0; k < Count(); ++k) {
    if (k == aIndex) continue;
    const double d = contour.DistanceBetweenContours(*Get(k));
    if (d >= 0 && (result < 0 || d < result)) result = d;
  }
  return result;
}

bool TOutlineContours::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                             double TheMaximumRedundantOnCurvePointDistance,
                                             double TheMaximumRedundantOffCurvePointDistance) {
  bool changed = false;
  // Every contour is cleaned, also after one has changed.
  for (TContour* contour : fItems) {
    if (contour->RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                       TheMaximumRedundantOnCurvePointDistance,
                                       TheMaximumRedundantOffCurvePointDistance))
      changed = true;
  }
  return changed;
}

}  // namespace quillane

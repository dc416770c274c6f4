/*
 * Checks whether two outlines can be interpolated and, in the extended form, advises how to line
 * up their contours. The plain check compares structure and stops at the first kind of difference.
 * The extended check compares contours by position and across positions, writes its advice into
 * the contours of the first outline and returns one issue for the whole. The outline methods pass
 * both checks on to the element lists, which add the issues of the components.
 */
#include "font/glyph/compatibility.h"

#include <cmath>
#include <vector>

#include "font/glyph/element_list.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

bool CompatibleNodes(const TContour& a, const TContour& b) {
  // Equal counts are needed before the loop, which uses one index for both contours.
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i) {
    if (a[i]->OnCurve != b[i]->OnCurve) return false;
  }
  return true;
}

// The average of the contour's points.
TCoordinatePoint Center(const TContour& aContour) {
  TCoordinatePoint sum;
  // Avoids a division by zero; a contour without points has its centre at the default point.
  if (aContour.Empty()) return sum;
  for (const TTrueTypePoint* point : aContour) {
    sum.X += point->Coordinate.X;
    sum.Y += point->Coordinate.Y;
  }
  return {sum.X / aContour.Count(), sum.Y / aContour.Count()};
}

TCoordinatePoint Middle(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

}  // namespace

TComparedContours CompareContoursForInterpolation(const TContour& aContour, const TContour& aOther) {
  return aContour.CompareEx(aOther);
}

TInterpolationIssues CompatibleContours(const TOutlineContours& aContours, const TOutlineContours& aOther) {
  if (aContours.Count() != aOther.Count()) return {lciOutlines};
  const int32_t n = aContours.Count();
  // Each kind of difference gets its own pass over all contours, so the order of the passes
  // decides what is reported: a point count that differs in the last contour wins over a curve
  // flavour that differs in the first.
  for (int32_t i = 0; i < n; ++i) {
    if (aContours[i]->Count() != aOther[i]->Count()) return {lciOutlines, lciOutlineContourMismatch};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (!CompatibleNodes(*aContours[i], *aOther[i])) return {lciOutlineNodeType};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (aContours[i]->BezierCurve() != aOther[i]->BezierCurve()) return {lciOutlines, lciOutlineContourFlavour};
  }
  for (int32_t i = 0; i < n; ++i) {
    if (aContours[i]->Closed() != aOther[i]->Closed()) return {lciOutlines};
  }
  return {};
}

TInterpolationIssuesExtended CompatibleContoursExtended(const TOutlineContours& aContours,
                                                       const TOutlineContours& aOther) {
  // With unequal counts only the leading contours are compared; the surplus ones of the first
  // outline just have their old advice cleared.
  const int32_t n = std::min(aContours.Count(), aOther.Count());
  for (TContour* contour : aContours) {
    contour->RecommendedStartPoint = 0;
    contour->RecommendedChangeDirection = false;
    contour->RecommendedSwap = false;
  }
  bool swapped = false;
  bool direction = false;
  bool start = false;
  for (int32_t i = 0; i < n; ++i) {
    TContour& ci = *aContours[i];
    const TComparedContours rii = CompareContoursForInterpolation(ci, *aOther[i]);
    // Direction and start point are taken only from a valid comparison. A contour can carry both
    // kinds of advice at once.
    if (rii.Valid) {
      if (!rii.SameDirection) {
        ci.RecommendedChangeDirection = true;
        direction = true;
      }
      if (rii.StartIndex != 0) {
        ci.RecommendedStartPoint = rii.StartIndex;
        start = true;
      }
    }
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const TContour& cj = *aContours[j];
      const TComparedContours rij = CompareContoursForInterpolation(ci, *aOther[j]);
      if (!rij.Valid || !rii.Valid) continue;
      const TComparedContours rji = CompareContoursForInterpolation(cj, *aOther[i]);
      const TComparedContours rjj = CompareContoursForInterpolation(cj, *aOther[j]);
      if (!rji.Valid || !rjj.Valid) {
        ci.RecommendedSwap = true;
        swapped = true;
        continue;
      }
      // The pairing by position stands when its scores add up to at most half of the crossed ones.
      // Own scores of 10 and 12 give 44, so crossed scores of 30 and 20 end the test here, while
      // 20 and 20 lead on to the distances.
      if ((rii.Score + rjj.Score) * 2 <= rij.Score + rji.Score) continue;
      const TCoordinatePoint p1 = Middle(Center(ci), Center(cj));
      const TCoordinatePoint p2 = Middle(Center(*aOther[i]), Center(*aOther[j]));
      const double dii = TContour::ContourMatchDistance(rii, ci, *aOther[i], p1, p2);
      const double djj = TContour::ContourMatchDistance(rjj, cj, *aOther[j], p1, p2);
      const double g = (TContour::ContourMatchDistance(rij, ci, *aOther[j], p1, p2) + TContour::ContourMatchDistance(rji, cj, *aOther[i], p1, p2)) / 2;
      // Both distances by position must exceed the average of the crossed ones: 30 and 25 against
      // crossed 8 and 12, average 10, recommend a swap. Only ci is marked, as cj meets the same
      // test on its own turn.
      if (dii > g && djj > g) {
        ci.RecommendedSwap = true;
        swapped = true;
      }
    }
  }
  // One issue is returned, with a swap before direction and direction before start point; the
  // advice stored in the contours stays complete.
  if (swapped) return {lciOutlineContourSwapped};
  if (direction) return {lciOutlineContourDirection};
  if (start) return {lciOutlineContourStart};
  return {};
}

// ---- the element list and the outline

TInterpolationIssues TOutlineElements::Compatible(TOutlineElements& aElements) {
  const TInterpolationIssues contours = CompatibleContours(OutlineContours(), aElements.OutlineContours());
  return contours | OutlineComponents().Compatible(aElements.OutlineComponents());
}

// Not symmetric: the contour advice is written to this list's contours, not to those of aElements.
TInterpolationIssuesExtended TOutlineElements::CompatibleEx(TOutlineElements& aElements) {
  const TInterpolationIssuesExtended contours =
      CompatibleContoursExtended(OutlineContours(), aElements.OutlineContours());
  return contours | OutlineComponents().CompatibleExtended(aElements.OutlineComponents());
}

TInterpolationIssues TOutlineBase::Compatible(TOutlineBase& aOutline) {
  return Elements().Compatible(aOutline.Elements());
}

TInterpolationIssuesExtended TOutlineBase::CompatibleEx(TOutlineBase& aOutline) {
  return Elements().CompatibleEx(aOutline.Elements());
}

}  // namespace quillane

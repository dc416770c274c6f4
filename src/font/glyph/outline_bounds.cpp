#include "font/glyph/outline_bounds.h"

#include <cmath>
#include <numbers>

#include "font/geometry/intersecting.h"
#include "font/primitives/geometry.h"

namespace quillane::outline_bounds {

namespace {

TDoubleRect Merge(const TDoubleRect& aBox, const TCoordinatePoint& aPoint) {
  return TIntersecting::MergeBoundingBoxAndPoint(aBox, aPoint);
}

// Grows aBox by the points where one coordinate of the quadratic turns
// inside (0, 1).
void AddQuadraticExtremes(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                          TDoubleRect& aBox) {
  auto add = [&](double a0, double a1, double a2) {
    const double denominator = a0 - 2 * a1 + a2;
    if (denominator == 0) return;
    const double t = (a0 - a1) / denominator;
    if (t > 0 && t < 1) aBox = Merge(aBox, PointOnQuadratic(P0, P1, P2, t));
  };
  add(P0.X, P1.X, P2.X);
  add(P0.Y, P1.Y, P2.Y);
}

// The cubic's derivative is quadratic per coordinate: up to two turning
// points each.
void AddCubicExtremes(const TBezierCubic& aCurve, TDoubleRect& aBox) {
  auto addAt = [&](double t) {
    if (t > 0 && t < 1) aBox = Merge(aBox, PointOnCubic(aCurve, t));
  };
  auto add = [&](double p0, double p1, double p2, double p3) {
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    if (a == 0) {
      if (b != 0) addAt(-c / b);
      return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return;
    const double root = std::sqrt(discriminant);
    addAt((-b + root) / (2 * a));
    addAt((-b - root) / (2 * a));
  };
  add(aCurve.PointA.X, aCurve.PointB.X, aCurve.PointC.X, aCurve.PointD.X);
  add(aCurve.PointA.Y, aCurve.PointB.Y, aCurve.PointC.Y, aCurve.PointD.Y);
}

TDoubleRect SegmentBox(const TSegmentGeometry& aSegment) {
  switch (aSegment.SegmentType) {
    case stPoint:
      return TIntersecting::MakeBoundingBoxFromSinglePoint(aSegment.Point1());
    case stLine:
      return TIntersecting::MakeBoundingBox(aSegment.Point1(), aSegment.Point2());
    case stQuadratic: {
      TDoubleRect box = TIntersecting::MakeBoundingBox(aSegment.Point1(), aSegment.Point3());
      AddQuadraticExtremes(aSegment.Point1(), aSegment.Point2(), aSegment.Point3(), box);
      return box;
    }
    case stCubic: {
      TDoubleRect box = TIntersecting::MakeBoundingBox(aSegment.Point1(), aSegment.Point4());
      AddCubicExtremes(aSegment.ToBezierRecCubic(), box);
      return box;
    }
    default:
      return {};
  }
}

TDoubleRect VisualBox(const TContour& aContour, const TCM* aMatrix) {
  TContourIterationBounding state;
  if (aContour.Count() == 0) return state.BoundingBox;
  aContour.IterateSegments(
      [aMatrix](const TContourSegment& aSegment, TContourIterationBounding& aData, bool&) {
        TSegmentGeometry segment = aSegment;
        if (aMatrix != nullptr) {
          segment.fPoint1 = TransformPoint(*aMatrix, segment.fPoint1);
          segment.fPoint2 = TransformPoint(*aMatrix, segment.fPoint2);
          segment.fPoint3 = TransformPoint(*aMatrix, segment.fPoint3);
          segment.fPoint4 = TransformPoint(*aMatrix, segment.fPoint4);
        }
        const TDoubleRect box = SegmentBox(segment);
        aData.BoundingBox = aData.SegmentCount == 0 ? box : TIntersecting::MergeBoundingBoxes(aData.BoundingBox, box);
        ++aData.SegmentCount;
      },
      state);
  return state.BoundingBox;
}

// Merges the box of every contour that aTakesPart accepts.
template <class TTakesPart, class TBoxOf>
TDoubleRect MergedBoxes(const TOutlineContours& aContours, TTakesPart aTakesPart, TBoxOf aBoxOf) {
  TDoubleRect result;
  bool first = true;
  for (const TContour* contour : aContours) {
    if (!aTakesPart(*contour)) continue;
    const TDoubleRect box = aBoxOf(*contour);
    result = first ? box : TIntersecting::MergeBoundingBoxes(result, box);
    first = false;
  }
  return result;
}

}  // namespace

TDoubleRect ContourFullBox(const TContour& aContour) {
  if (aContour.Count() == 0) return {};
  TDoubleRect box = TIntersecting::MakeBoundingBoxFromSinglePoint(aContour[0]->Coordinate);
  for (const TTrueTypePoint* point : aContour) box = Merge(box, point->Coordinate);
  return box;
}

TDoubleRect ContourOnBox(const TContour& aContour) {
  TDoubleRect box;
  bool first = true;
  auto add = [&](const TCoordinatePoint& aPoint) {
    box = first ? TIntersecting::MakeBoundingBoxFromSinglePoint(aPoint) : Merge(box, aPoint);
    first = false;
  };
  const int32_t count = aContour.Count();
  if (count == 0) return box;
  const TTrueTypePoint* previous = aContour[count - 1];
  const bool quadratic = aContour.BezierCurve() == bcQuadraticTTF;
  for (const TTrueTypePoint* point : aContour) {
    if (point->OnCurve) {
      add(point->Coordinate);
    } else if (quadratic && !previous->OnCurve) {
      add(MidPoint(previous->Coordinate, point->Coordinate));
    }
    previous = point;
  }
  return box;
}

TDoubleRect ContourVisualBox(const TContour& aContour) { return VisualBox(aContour, nullptr); }

TDoubleRect ContourVisualBoxTransformed(const TContour& aContour, const TCM& aMatrix) {
  return VisualBox(aContour, &aMatrix);
}

TDoubleRect ContourSetVisualBox(const TOutlineContours& aContours) {
  return MergedBoxes(
      aContours, [](const TContour& c) { return c.Count() > 1; }, ContourVisualBox);
}

TBoundingRects ContourSetBoundings(const TOutlineContours& aContours, double aAngle) {
  TBoundingRects result;
  result.Init();
  auto everyContour = [](const TContour&) { return true; };
  result.BoundingBoxPoint = MergedBoxes(aContours, everyContour, ContourFullBox);
  result.BoundingBoxInk = ContourSetVisualBox(aContours);
  result.BoundingBoxOn = MergedBoxes(aContours, everyContour, ContourOnBox);
  if (std::fabs(aAngle) <= 1e-4) {
    result.BoundingBoxRevSlanted = result.BoundingBoxInk;
  } else {
    TSkewRecord skew;
    skew.AngleX = aAngle * std::numbers::pi / 180.0;
    const TCM matrix = skew.Matrix();
    result.BoundingBoxRevSlanted = MergedBoxes(
        aContours, [](const TContour& c) { return c.Count() > 2; },
        [&matrix](const TContour& c) { return ContourVisualBoxTransformed(c, matrix); });
  }
  return result;
}

bool ContourSetVisualBoxRangeSkewed(const TOutlineContours& aContours, TDoubleRect& aBox, int32_t aIndex,
                                    int32_t aCount, double aAngleX) {
  if (aIndex == 0 && aCount == 0) aCount = aContours.Count();
  if (aIndex < 0 || aCount <= 0 || int64_t{aIndex} + aCount > aContours.Count()) return false;
  auto measure = [&](auto aBoxOf, TDoubleRect& aResult) {
    bool found = false;
    for (int32_t i = aIndex; i < aIndex + aCount; ++i) {
      const TContour& contour = *aContours[i];
      if (contour.Count() <= 2) continue;
      const TDoubleRect box = aBoxOf(contour);
      aResult = found ? TIntersecting::MergeBoundingBoxes(aResult, box) : box;
      found = true;
    }
    return found;
  };
  TDoubleRect plain;
  if (!measure(ContourVisualBox, plain)) return false;
  if (aAngleX == 0) {
    aBox = plain;
    return true;
  }
  TSkewRecord skew;
  skew.PerformPoint = DoubleRectCenter(plain);
  skew.AngleX = aAngleX;
  const TCM matrix = skew.Matrix();
  TDoubleRect skewed;
  measure([&matrix](const TContour& c) { return ContourVisualBoxTransformed(c, matrix); }, skewed);
  aBox = skewed;
  return true;
}

}  // namespace quillane::outline_bounds

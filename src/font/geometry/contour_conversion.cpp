// TContour: conversion between quadratic and cubic curves (also compatibly
// across the masters of a variable font), the compatibility tests of two
// contours, the alignment search that pairs their points, and exact
// equality.
#include <cmath>
#include <cstdint>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Runs aWork with the contour closed, so that every segment, the closing
// one of an open contour included, is visited; the flag is restored also
// when aWork raises.
template <class TWork>
void WithContourClosed(TContour& aContour, TWork&& aWork) {
  struct TRestore {
    TContour& Contour;
    bool Closed;
    ~TRestore() { Contour.SetClosed(Closed); }
  } restore{aContour, aContour.Closed()};
  aContour.SetClosed(true);
  aWork();
}

void ConvertBezierSegmentProc(const TContourSegment& aSegment, TContourIterationConvertBezier& aData, bool& /*Abort*/) {
  TContour& target = *aData.Contour;
  switch (aSegment.SegmentType) {
    case stPoint:
    case stLine:
      target.AddNewCoordinatePoint(aSegment.Point1(), true);
      break;
    case stQuadratic:
      target.AddCubicABC(QuadraticToCubic(aSegment.Point1(), aSegment.Point2(), aSegment.Point3()));
      break;
    case stCubic:
      AddCubicAsQuadratics(target, aSegment.ToBezierRecCubic(), aData.Tolerance);
      break;
    default:
      break;
  }
}

// Builds the converted points in the walk's own contour, then takes them
// over and reverses the order. Nothing changes when the walk raises.
template <class TData, class TStep>
void ConvertWith(TContour& aContour, TData& aData, TStep&& aStep) {
  WithContourClosed(aContour, [&] {
    aContour.IterateSegments(aStep, aData);
    aContour.Assign(*aData.Contour);
    aContour.Reverse();
  });
}

// ---- the alignment of two contours

class TContourAlignment {
 public:
  TContourAlignment(const TContour& aContour1, const TContour& aContour2)
      : fContour1(aContour1),
        fContour2(aContour2),
        fCentre1(aContour1.CalcCenter()),
        fCentre2(aContour2.CalcCenter()),
        fBox1(aContour1.CalculateVisualBoundingBox()),
        fBox2(aContour2.CalculateVisualBoundingBox()) {}

  // Both visual boxes are at least 1.5 wide and high.
  bool BoxesLargeEnough() const {
    constexpr double kMinimumSide = 1.5;
    return !(RectWidth(fBox1) < kMinimumSide || RectHeight(fBox1) < kMinimumSide ||
             RectWidth(fBox2) < kMinimumSide || RectHeight(fBox2) < kMinimumSide);
  }

  // The score of pairing point i of the first contour with point aStart + i
  // (aSameDirection) or aStart - i of the second; false when a pair differs
  // in its on-curve flag.
  bool Score(int32_t aStart, bool aSameDirection, double& aScore) const {
    const int32_t n = fContour1.Count();
    auto second = [&](int32_t i) {
      return fContour2.RealPoint(static_cast<int32_t>(aSameDirection ? int64_t{aStart} + i : int64_t{aStart} - i));
    };
    const TTrueTypePoint* previous1 = fContour1.RealPoint(-1);
    const TTrueTypePoint* previous2 = second(-1);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
      const TTrueTypePoint* p1 = fContour1[i];
      const TTrueTypePoint* p2 = second(i);
      if (p1->OnCurve != p2->OnCurve) return false;
      sum += CentredDistance(MidPoint(previous1->Coordinate, p1->Coordinate),
                             MidPoint(previous2->Coordinate, p2->Coordinate)) +
             BoxWeightedDistance(p1->Coordinate, p2->Coordinate);
      previous1 = p1;
      previous2 = p2;
    }
    aScore = sum;
    return true;
  }

 private:
  double CentredDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) const {
    return TIntersecting::DistanceBetweenPoints(a.Subtract(fCentre1), b.Subtract(fCentre2));
  }

  // The point's place in its own contour's visual box, 0 .. 1 each way.
  static TCoordinatePoint RelativePosition(const TCoordinatePoint& aPoint, const TDoubleRect& aBox) {
    const double width = RectWidth(aBox);
    const double height = RectHeight(aBox);
    return {SameValueCoarse(width, 0) ? 0 : (aPoint.X - aBox.Left) / width,
            SameValueCoarse(height, 0) ? 0 : (aBox.Bottom - aPoint.Y) / height};
  }

  double BoxWeightedDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) const {
    const double apart = TIntersecting::DistanceBetweenPoints(RelativePosition(a, fBox1), RelativePosition(b, fBox2));
    return (1 + apart) * CentredDistance(a, b);
  }

  const TContour& fContour1;
  const TContour& fContour2;
  TCoordinatePoint fCentre1;
  TCoordinatePoint fCentre2;
  TDoubleRect fBox1;
  TDoubleRect fBox2;
};

// Scores below the kept one by this much replace it.
constexpr double kScoreMargin = 1e-7;

TComparedContours Aligned(int32_t aStart, bool aSameDirection, double aScore) {
  TComparedContours result;
  result.Init();
  result.StartIndex = aStart;
  result.SameDirection = aSameDirection;
  result.Score = aScore;
  return result;
}

}  // namespace

// ---- conversion

void TContour::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
  if (aBezierCurve == fBezierCurve) return;
  TContourIterationConvertBezier data(aBezierCurve);
  data.Tolerance = aTolerance;
  ConvertWith(*this, data, ConvertBezierSegmentProc);
}

void TContour::CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance,
                                            std::vector<TQuadraticPieces>* aFits) {
  TContourIterationCompatConvertInit data;
  data.Tolerance = aTolerance;
  data.MaxSegments = &aMaxSegments;
  data.Fits = aFits;
  if (aFits != nullptr) aFits->clear();
  WithContourClosed(*this, [&] {
    IterateSegments([this](const TContourSegment& aSegment, TContourIterationCompatConvertInit& aData,
                           bool& Abort) { CompatConvertInitSegmentProc(aSegment, aData, Abort); },
                    data);
  });
}

void TContour::CompatConvertToQuadraticApply(TIntegerList& aMaxSegments, double aTolerance,
                                             const std::vector<TQuadraticPieces>* aFits) {
  // A quadratic contour has nothing to convert; walking it would read its
  // quadratics as cubics.
  if (fBezierCurve == bcQuadraticTTF) return;
  TContourIterationCompatConvertApply data(bcQuadraticTTF);
  data.Tolerance = aTolerance;
  data.MaxSegments = &aMaxSegments;
  data.Fits = aFits;
  ConvertWith(*this, data,
              [this](const TContourSegment& aSegment, TContourIterationCompatConvertApply& aData, bool& Abort) {
                CompatConvertApplySegmentProc(aSegment, aData, Abort);
              });
}

// ---- compatibility

bool TContour::CompatibleNodes(const TContour& aContour) const {
  if (Count() != aContour.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    if (fItems[static_cast<size_t>(i)]->OnCurve != aContour.fItems[static_cast<size_t>(i)]->OnCurve) return false;
  }
  return true;
}

bool TContour::CompatibleFlavour(const TContour& aContour) const { return fBezierCurve == aContour.fBezierCurve; }

bool TContour::CompatibleAngles(const TContour& aContour) const {
  const int32_t n = Count();
  if (n != aContour.Count() || n == 0) return false;
  constexpr double kRightAngle = 90;
  constexpr double kAngleMargin = 15;
  const TTrueTypePoint* previous1 = fItems.back();
  const TTrueTypePoint* previous2 = aContour.fItems.back();
  int32_t turned = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TTrueTypePoint* p1 = fItems[static_cast<size_t>(i)];
    const TTrueTypePoint* p2 = aContour.fItems[static_cast<size_t>(i)];
    if (!p1->Coordinate.IsEqual(previous1->Coordinate) && !p2->Coordinate.IsEqual(previous2->Coordinate)) {
      double e = std::fabs(PointAngleDegrees(previous1->Coordinate, p1->Coordinate) -
                           PointAngleDegrees(previous2->Coordinate, p2->Coordinate));
      if (e > 180) e = 360 - e;
      if (std::fabs(e - kRightAngle) < kAngleMargin) ++turned;
    }
    previous1 = p1;
    previous2 = p2;
  }
  return turned < n / 6.0;
}

TComparedContours TContour::CompareEx(const TContour& aContour) const {
  TComparedContours result;
  result.Init();
  result.Valid = false;
  const int32_t n = Count();
  if (n == 0 || n != aContour.Count()) return result;
  const TContourAlignment alignment(*this, aContour);
  if (!alignment.BoxesLargeEnough()) return result;

  double score = 0;
  // Contours of fewer than three distinct points have no shape to align:
  // the plain pairing is taken when it keeps the on-curve pattern.
  if ((DiverseCount() < 3 || aContour.DiverseCount() < 3) && alignment.Score(0, true, score))
    return Aligned(0, true, score);

  bool validSame = false;
  bool validReverse = false;
  TComparedContours same;
  TComparedContours reverse;
  for (const bool sameDirection : {true, false}) {
    bool& valid = sameDirection ? validSame : validReverse;
    TComparedContours& best = sameDirection ? same : reverse;
    for (int32_t k = 0; k < n; ++k) {
      if (!alignment.Score(k, sameDirection, score)) continue;
      if (!valid || best.Score - score > kScoreMargin) {
        best = Aligned(k, sameDirection, score);
        valid = true;
      }
    }
  }
  if (!validSame && !validReverse) return result;
  if (!validReverse) return same;
  if (!validSame) return reverse;
  // The reverse pairing wins only where the two contours really run
  // opposite ways.
  if (same.Score - reverse.Score > kScoreMargin && !IsTiny() && !aContour.IsTiny()) {
    const TContourDirection direction1 = ContourDirectionSure();
    const TContourDirection direction2 = aContour.ContourDirectionSure();
    const bool agree = (direction1 == cdClockwise && direction2 == cdClockwise) ||
                       (direction1 == cdCounterClockwise && direction2 == cdCounterClockwise);
    if (!agree) return reverse;
  }
  return same;
}

double TContour::ContourMatchDistance(const TComparedContours& aComparedContours, const TContour& A,
                                      const TContour& B, const TCoordinatePoint& aReferenceA,
                                      const TCoordinatePoint& aReferenceB) {
  const int32_t n = A.Count();
  if (n == 0 || n != B.Count()) return -1;
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t j = aComparedContours.SameDirection ? int64_t{aComparedContours.StartIndex} + i
                                                      : int64_t{aComparedContours.StartIndex} - i;
    const TCoordinatePoint& pa = A[i]->Coordinate;
    const TCoordinatePoint& pb = B.RealPoint(static_cast<int32_t>(j % n))->Coordinate;
    sum += TIntersecting::DistanceBetweenPoints(aReferenceA.Subtract(pa), aReferenceB.Subtract(pb));
  }
  return sum;
}

bool TContour::Equals(const TContour& OtherContour) const {
  const int32_t n = Count();
  if (fBezierCurve != OtherContour.fBezierCurve || n == 0 || n != OtherContour.Count()) return false;
  auto match = [](const TTrueTypePoint* a, const TTrueTypePoint* b) {
    return a->OnCurve == b->OnCurve && TIntersecting::SameRoundedPoint(a->Coordinate, b->Coordinate);
  };
  auto matchFrom = [&](int32_t a, bool aForward) {
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = aForward ? (a + k) % n : (n + a - k) % n;
      if (!match(fItems[static_cast<size_t>(i)], OtherContour.fItems[static_cast<size_t>(k)])) return false;
    }
    return true;
  };
  for (int32_t a = 0; a < n; ++a) {
    if (matchFrom(a, true)) return true;
  }
  for (int32_t a = 0; a < n; ++a) {
    if (matchFrom(a, false)) return true;
  }
  return false;
}

}  // namespace quillane

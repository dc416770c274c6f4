// MathEx: equations, inflections, arc length, degree elevation and the
// cubic-to-quadratic conversion.
#include "font/geometry/math_ex.h"

#include <cmath>
#include <numbers>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// A coefficient this small counts as zero in the quadratic solver.
constexpr double kZeroCoefficient = 1e-12;

// The step of the arc-length samples, added up from t = 0.
constexpr double kLengthStep = 0.001;

// The sample step of the approximation error, and the ranges it samples,
// the middle ones first: they usually show a poor fit soonest.
constexpr double kErrorStep = 0.02;
constexpr double kErrorRanges[][2] = {{0.2, 0.3}, {0.7, 0.8}, {0.45, 0.55}, {0, 0.2},
                                      {0.3, 0.45}, {0.55, 0.7}, {0.8, 1}};
// Reported when a sample of the cubic finds no point of the quadratic
// within the tolerance.
constexpr double kNotFoundError = 9999;
// A fit is taken when its error is below this.
constexpr double kFitLimit = 10;
// A cubic whose control polygon is shorter than this fits any quadratic.
constexpr double kTinyPolygon = 0.1;
// The conversion splits a cubic at most this deep.
constexpr int32_t kMaxConversionDepth = 20;
constexpr int32_t kMaxCompatiblePieces = 20;
// A cubic of absurd size (coordinates of 1e30, say) would need pieces beyond
// counting before each fits; past this many the pieces take their best
// control points as they are. Drawn glyphs need a handful.
constexpr int32_t kMaxQuadraticPieces = 100;

double ControlPolygonLength(const TBezierCubic& c) {
  return PointDistance(c.PointA, c.PointB) + PointDistance(c.PointB, c.PointC) + PointDistance(c.PointC, c.PointD);
}

TCoordinatePoint Transformed(const TCM& m, const TCoordinatePoint& p) {
  return {m[0][0] * p.X + m[0][1] * p.Y + m[0][2], m[1][0] * p.X + m[1][1] * p.Y + m[1][2]};
}

bool PointIsFinite(const TCoordinatePoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// Cuts aCount pieces of equal parameter length off the cubic, one after
// the other (the first at 1/aCount of the whole, the next at 1/(aCount - 1)
// of the rest, ...), and hands each to aPiece; stops when aPiece returns
// false. True when every piece was accepted.
template <class TPiece>
bool ForEachEqualPiece(const TBezierCubic& aCubic, int32_t aCount, TPiece aPiece) {
  TBezierCubic rest = aCubic;
  for (int32_t k = aCount; k >= 1; --k) {
    const TCubicSplit split = SplitCubicAt(rest, 1.0 / k);
    if (!aPiece(CubicSplitFirst(split))) return false;
    rest = CubicSplitSecond(split);
  }
  return true;
}

// aControls, when given, gets the control point of each piece that fits.
bool AllPiecesFit(const TBezierCubic& aCubic, int32_t aCount, double aTolerance,
                  std::vector<TCoordinatePoint>* aControls = nullptr) {
  if (aControls != nullptr) aControls->clear();
  return ForEachEqualPiece(aCubic, aCount, [&](const TBezierCubic& piece) {
    const TCurveFitResult fit = CubicPieceToQuadratic(piece, aTolerance);
    if (fit.Found && aControls != nullptr) aControls->push_back(fit.Control1);
    return fit.Found;
  });
}

bool SameCubic(const TBezierCubic& a, const TBezierCubic& b) {
  const auto same = [](const TCoordinatePoint& p, const TCoordinatePoint& q) { return p.X == q.X && p.Y == q.Y; };
  return same(a.PointA, b.PointA) && same(a.PointB, b.PointB) && same(a.PointC, b.PointC) && same(a.PointD, b.PointD);
}

void AppendQuadraticPiece(TContour& aContour, const TBezierCubic& aPiece, const TCurveFitResult& aFit) {
  aContour.AddCopy(TTrueTypePoint(aPiece.PointA, true));
  aContour.AddCopy(TTrueTypePoint(aFit.Control1, false));
}

void AddCubicAsQuadraticsStep(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, double aRangeStart,
                              double aRangeLength, int32_t aDepth) {
  ++aDepth;
  if (TIntersecting::FlatCubic(aCubic, aRangeLength) || aDepth > kMaxConversionDepth) {
    aContour.AddCopy(TTrueTypePoint(aCubic.PointA, true));
    return;
  }
  TExtremes inflections;
  if (CubicInflections(aCubic, inflections)) {
    const double t = inflections[0];
    const TCubicSplit split = SplitCubicAt(aCubic, t);
    AddCubicAsQuadraticsStep(aContour, CubicSplitFirst(split), aTolerance, aRangeStart, aRangeLength * t, aDepth);
    AddCubicAsQuadraticsStep(aContour, CubicSplitSecond(split), aTolerance, aRangeStart + aRangeLength * t,
                             aRangeLength * (1 - t), aDepth);
    return;
  }
  // Pieces shrink with their number, and one whose control polygon is
  // shorter than 0.1 always fits; the count is capped all the same.
  int32_t n = 1;
  TQuadraticPieces found{aCubic, {}};
  while (n < kMaxQuadraticPieces && !AllPiecesFit(aCubic, n, aTolerance, &found.Controls)) ++n;
  AddCubicAsQuadraticPieces(aContour, aCubic, aTolerance, n, &found);
}

}  // namespace

// ---- equations, inflections, length

bool SolveQuadraticEquation(double a, double b, double c, TValueList<double>& aSolutions) {
  if (std::fabs(a) <= kZeroCoefficient) {
    if (std::fabs(b) <= kZeroCoefficient) return false;
    aSolutions.Add(-c / b);
    return true;
  }
  const double halfB = b / 2;
  const double e = halfB * halfB - a * c;
  if (e < 0) return false;
  // The root of the larger magnitude first, the other from the product of
  // the roots: no cancellation.
  const double root = std::sqrt(e);
  const double q = halfB < 0 ? -(halfB - root) : -(halfB + root);
  aSolutions.Add(q / a);
  if (std::fabs(q) > kZeroCoefficient) aSolutions.Add(c / q);
  return true;
}

TBezierCubic AlignCubicToChord(const TBezierCubic& aCubic) {
  const TCoordinatePoint& start = aCubic.PointA;
  const TCoordinatePoint& end = aCubic.PointD;
  // The turn from the horizontal through the start to the chord.
  const double turn = TurnAngleDegrees({end.X, start.Y}, start, end);
  TCM m = IdentityMatrix();
  MatrixRotate(m, turn * std::numbers::pi / 180);
  MatrixTranslate(m, -start.X, -start.Y);
  return {Transformed(m, aCubic.PointA), Transformed(m, aCubic.PointB), Transformed(m, aCubic.PointC),
          Transformed(m, aCubic.PointD)};
}

bool CubicInflections(const TBezierCubic& aCubic, TExtremes& aExtremes) {
  const TBezierCubic aligned = AlignCubicToChord(aCubic);
  const double x2 = aligned.PointB.X;
  const double y2 = aligned.PointB.Y;
  const double x3 = aligned.PointC.X;
  const double y3 = aligned.PointC.Y;
  const double x4 = aligned.PointD.X;
  const double a = x3 * y2;
  const double b = x4 * y2;
  const double c = x2 * y3;
  const double d = x4 * y3;
  TSolutions roots;
  SolveQuadraticEquation(18 * (-3 * a + 2 * b + 3 * c - d), 18 * (3 * a - b - 3 * c), 18 * (c - a), roots);
  bool any = false;
  for (const double t : roots) {
    if (t >= 0.01 && t <= 0.99) {
      aExtremes.Add(t);
      any = true;
    }
  }
  return any;
}

double PolynomialCurveLength(double ax, double bx, double cx, double dx, double ay, double by, double cy,
                             double dy) {
  auto at = [&](double t) {
    return TCoordinatePoint{ax * t * t * t + bx * t * t + cx * t + dx, ay * t * t * t + by * t * t + cy * t + dy};
  };
  double length = 0;
  TCoordinatePoint previous = at(0);
  for (double t = kLengthStep; t <= 1; t += kLengthStep) {
    const TCoordinatePoint p = at(t);
    length += PointDistance(previous, p);
    previous = p;
  }
  return length;
}

double QuadraticArcLength(const TBezierQuadratic& aCurve) {
  const TCoordinatePoint& A = aCurve.PointA;
  const TCoordinatePoint& B = aCurve.PointB;
  const TCoordinatePoint& C = aCurve.PointC;
  return PolynomialCurveLength(0, C.X - 2 * B.X + A.X, 2 * B.X - 2 * A.X, A.X, 0, C.Y - 2 * B.Y + A.Y,
                               2 * B.Y - 2 * A.Y, A.Y);
}

double CubicArcLength(const TBezierCubic& aCurve) {
  const TCoordinatePoint& A = aCurve.PointA;
  const TCoordinatePoint& B = aCurve.PointB;
  const TCoordinatePoint& C = aCurve.PointC;
  const TCoordinatePoint& D = aCurve.PointD;
  return PolynomialCurveLength(D.X - 3 * C.X + 3 * B.X - A.X, 3 * C.X - 6 * B.X + 3 * A.X, 3 * B.X - 3 * A.X, A.X,
                               D.Y - 3 * C.Y + 3 * B.Y - A.Y, 3 * C.Y - 6 * B.Y + 3 * A.Y, 3 * B.Y - 3 * A.Y, A.Y);
}

// ---- degree elevation

TBezierCubic QuadraticToCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2) {
  return {P0,
          {(P0.X + 2 * P1.X) / 3, (P0.Y + 2 * P1.Y) / 3},
          {(2 * P1.X + P2.X) / 3, (2 * P1.Y + P2.Y) / 3},
          P2};
}

// ---- cubic to quadratics

TCoordinatePoint CubicStartTangentPoint(const TBezierCubic& aCubic) {
  return {1.5 * aCubic.PointB.X - 0.5 * aCubic.PointA.X, 1.5 * aCubic.PointB.Y - 0.5 * aCubic.PointA.Y};
}

TCoordinatePoint CubicEndTangentPoint(const TBezierCubic& aCubic) {
  return {1.5 * aCubic.PointC.X - 0.5 * aCubic.PointD.X, 1.5 * aCubic.PointC.Y - 0.5 * aCubic.PointD.Y};
}

bool CubicTangentCrossing(const TBezierCubic& aCubic, TCoordinatePoint& aCrossing) {
  if (TIntersecting::SamePointEx(aCubic.PointA, aCubic.PointB) ||
      TIntersecting::SamePointEx(aCubic.PointD, aCubic.PointC))
    return false;
  return TIntersecting::IntersectingFullLines({aCubic.PointA, aCubic.PointB}, {aCubic.PointD, aCubic.PointC},
                                              aCrossing);
}

double QuadraticApproximationError(const TBezierQuadratic& aQuadratic, const TBezierCubic& aCubic,
                                   double aTolerance) {
  double m = 0;
  for (const auto& range : kErrorRanges) {
    for (double t = range[0]; t <= range[1]; t += kErrorStep) {
      const TNearestPointOnBezierQuadraticResult nearest =
          TIntersecting::FindNearestPointOnBezierMargin(aQuadratic, PointOnCubic(aCubic, t), 0, 1, aTolerance);
      m = nearest.Found ? std::max(m, nearest.Distance) : kNotFoundError;
      if (m >= aTolerance) return m;
    }
  }
  return m;
}

TCurveFitResult CubicPieceToQuadratic(const TBezierCubic& aCubic, double aTolerance) {
  TCurveFitResult result;
  // A control point beyond either end along the chord makes a quadratic
  // that runs back past that end before it turns (tangents nearly parallel
  // cross far away): the error, measured from the cubic to the quadratic,
  // does not see it, so such a point never fits.
  const TCoordinatePoint& a = aCubic.PointA;
  const TCoordinatePoint& d = aCubic.PointD;
  const double chord = (d.X - a.X) * (d.X - a.X) + (d.Y - a.Y) * (d.Y - a.Y);
  auto errorOf = [&](const TCoordinatePoint& x) {
    const double along = (x.X - a.X) * (d.X - a.X) + (x.Y - a.Y) * (d.Y - a.Y);
    if (along < 0 || along > chord) return kNotFoundError;
    return QuadraticApproximationError({aCubic.PointA, x, aCubic.PointD}, aCubic, aTolerance);
  };
  TCoordinatePoint x;
  if (CubicTangentCrossing(aCubic, x)) {
    const double error = errorOf(x);
    if (error < kFitLimit) {
      result.Found = true;
      result.Error = error;
      result.Control1 = x;
      return result;
    }
  }
  const TCoordinatePoint c1 = CubicStartTangentPoint(aCubic);
  const TCoordinatePoint c2 = CubicEndTangentPoint(aCubic);
  x = MidPoint(c1, c2);
  if (ControlPolygonLength(aCubic) < kTinyPolygon) {
    result.Found = true;
    result.Error = 0;
    result.Control1 = x;
    return result;
  }
  // An axis-parallel tangent stays exactly axis-parallel (the end tangent
  // wins when both are).
  auto axisParallel = [](const TCoordinatePoint& p, const TCoordinatePoint& q) {
    return TIntersecting::SameValueEx(p.X, q.X) || TIntersecting::SameValueEx(p.Y, q.Y);
  };
  if (axisParallel(aCubic.PointA, aCubic.PointB)) x = c1;
  if (axisParallel(aCubic.PointC, aCubic.PointD)) x = c2;
  result.Error = errorOf(x);
  result.Found = result.Error < kFitLimit;
  result.Control1 = x;
  return result;
}

void AddCubicAsQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance) {
  // The piece search below only ends for a curve of finite size.
  if (!PointIsFinite(aCubic.PointA) || !PointIsFinite(aCubic.PointB) || !PointIsFinite(aCubic.PointC) || !PointIsFinite(aCubic.PointD))
    RaiseFontException("Cannot convert a cubic curve whose coordinates are not finite numbers");
  AddCubicAsQuadraticsStep(aContour, aCubic, aTolerance, 0, 1, 0);
}

int32_t MaxQuadraticPieces(const TBezierCubic& aCubic, double aTolerance, TQuadraticPieces* aFound) {
  std::vector<TCoordinatePoint>* const controls = aFound != nullptr ? &aFound->Controls : nullptr;
  if (aFound != nullptr) aFound->Cubic = aCubic;
  for (int32_t n = 1; n <= kMaxCompatiblePieces; ++n)
    if (AllPiecesFit(aCubic, n, aTolerance, controls)) return n;
  if (controls != nullptr) controls->clear();
  return kMaxCompatiblePieces + 1;
}

void AddCubicAsQuadraticPieces(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, int32_t aCount,
                               const TQuadraticPieces* aFound) {
  if (aCount < 1) return;
  // The same cubic cut into the same count gives the same pieces: the fits
  // found while counting are the ones fitting again would give.
  const bool found = aFound != nullptr && aFound->Controls.size() == static_cast<size_t>(aCount) &&
                     SameCubic(aFound->Cubic, aCubic);
  size_t k = 0;
  ForEachEqualPiece(aCubic, aCount, [&](const TBezierCubic& piece) {
    if (found) {
      TCurveFitResult fit;
      fit.Control1 = aFound->Controls[k++];
      AppendQuadraticPiece(aContour, piece, fit);
    } else {
      AppendQuadraticPiece(aContour, piece, CubicPieceToQuadratic(piece, aTolerance));
    }
    return true;
  });
}

}  // namespace quillane

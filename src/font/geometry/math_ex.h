// MathEx: the numeric side of the curve code: roots of quadratic equations,
// inflections and arc length of curves, degree elevation, and the
// approximation of a cubic by quadratics that turns a cubic outline into a
// TrueType one.
//
// Nothing here keeps state. The parameter lists (TSolutions, TExtremes) and
// the contour that receives converted points belong to the caller; the
// routines append to them and never clear them unless said so.
#pragma once

#include <cstdint>
#include <vector>

#include "font/geometry/intersecting.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TContour;

// Roots of an equation, in the order the solver finds them.
class TSolutions : public TValueList<double> {};
// Curve parameters: extremes, inflections.
class TExtremes : public TValueList<double> {};

// The outcome of fitting one curve in place of others: whether a fit was
// found, its error (or score), and the one or two control points of the
// new curve (a quadratic uses Control1 only).
struct TCurveFitResult {
  bool Found = false;
  double Error = 0;
  TCoordinatePoint Control1;
  TCoordinatePoint Control2;
};

// ---- equations, inflections, length

// Appends the real roots of a t^2 + b t + c = 0 to aSolutions; true when
// there is at least one. With |a| <= 1e-12 the equation is linear (no root
// when b is zero too). The roots are not sorted, a double root is appended
// twice, and the list is not cleared first.
bool SolveQuadraticEquation(double a, double b, double c, TValueList<double>& aSolutions);
// The cubic moved so that its start is the origin and turned so that its
// end lies on the X axis.
TBezierCubic AlignCubicToChord(const TBezierCubic& aCubic);
// Appends the parameters of the cubic's inflections that lie within
// [0.01, 0.99], in the solver's order; true when this call appended any.
bool CubicInflections(const TBezierCubic& aCubic, TExtremes& aExtremes);
// The length of the curve x(t) = ax t^3 + bx t^2 + cx t + dx, y(t) likewise,
// as the sum of chords between samples taken every 0.001 from t = 0 while
// t <= 1 (the step is added up, so the last sample lies near t = 0.999).
double PolynomialCurveLength(double ax, double bx, double cx, double dx, double ay, double by, double cy, double dy);
double QuadraticArcLength(const TBezierQuadratic& aCurve);
double CubicArcLength(const TBezierCubic& aCurve);

// ---- degree elevation

// The exact cubic of a quadratic: P0, (P0 + 2 P1)/3, (2 P1 + P2)/3, P2.
TBezierCubic QuadraticToCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2);

// ---- cubic to quadratics

// 1.5 B - 0.5 A and 1.5 C - 0.5 D: where the quadratic that keeps the
// cubic's start (end) tangent would put its control point.
TCoordinatePoint CubicStartTangentPoint(const TBezierCubic& aCubic);
TCoordinatePoint CubicEndTangentPoint(const TBezierCubic& aCubic);
// The crossing of the start tangent (A to B) and the end tangent (D to C);
// false when either tangent has no direction (its points within 0.001) or
// the two lines do not cross.
bool CubicTangentCrossing(const TBezierCubic& aCubic, TCoordinatePoint& aCrossing);
// How far the cubic strays from the quadratic: the largest distance from
// points of the cubic (t in steps of 0.02, the middle ranges first) to the
// quadratic, each located within aTolerance; 9999 when one is not found
// there. Sampling stops as soon as the result reaches aTolerance.
double QuadraticApproximationError(const TBezierQuadratic& aQuadratic, const TBezierCubic& aCubic,
                                   double aTolerance);
// The control point of one quadratic standing for the cubic (same ends) in
// Control1, its error, and Found when the error is below 10. A cubic whose
// control polygon is shorter than 0.1 always fits (error 0).
TCurveFitResult CubicPieceToQuadratic(const TBezierCubic& aCubic, double aTolerance);
// Appends to aContour the on-curve and control points of quadratics that
// replace the cubic within aTolerance, splitting first at inflections; the
// cubic's end point is not appended (it starts what follows). A cubic with a
// coordinate that is not a finite number raises FontException.
void AddCubicAsQuadratics(TContour& aContour, const TBezierCubic& aCubic, double aTolerance);
// The pieces of one cubic that all fit, as MaxQuadraticPieces found them:
// the cubic and the control point of each piece (none when no count fits).
struct TQuadraticPieces {
  TBezierCubic Cubic;
  std::vector<TCoordinatePoint> Controls;
};
// The smallest number (1 .. 20) of equal-parameter pieces that each fit as
// one quadratic within aTolerance; 21 when none does. aFound, when given,
// gets the pieces of that count.
int32_t MaxQuadraticPieces(const TBezierCubic& aCubic, double aTolerance, TQuadraticPieces* aFound = nullptr);
// Appends the cubic as exactly aCount equal-parameter quadratic pieces (the
// start and the control point of each), whether each fits or not. Nothing
// for a count below 1. Pieces MaxQuadraticPieces found for the same cubic
// and count (aFound) are taken as they are instead of being fitted again.
void AddCubicAsQuadraticPieces(TContour& aContour, const TBezierCubic& aCubic, double aTolerance, int32_t aCount,
                               const TQuadraticPieces* aFound = nullptr);

}  // namespace quillane

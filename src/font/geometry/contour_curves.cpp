// The curve routines of the contour module that the segments and the point
// queries rest on: curve points, points near a curve's ends, and the
// smoothness of a node.
#include "font/geometry/contour.h"

namespace quillane {

TCoordinatePoint PointOnQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                  double t) {
  const double u = 1 - t;
  const double a = u * u;
  const double b = 2 * t * u;
  const double c = t * t;
  return {a * P0.X + b * P1.X + c * P2.X, a * P0.Y + b * P1.Y + c * P2.Y};
}

TCoordinatePoint PointOnQuadratic(const TBezierQuadratic& aCurve, double t) {
  return PointOnQuadratic(aCurve.PointA, aCurve.PointB, aCurve.PointC, t);
}

TCoordinatePoint PointOnCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              const TCoordinatePoint& P3, double t) {
  const double u = 1 - t;
  const double a = u * u * u;
  const double b = 3 * u * u * t;
  const double c = 3 * u * t * t;
  const double d = t * t * t;
  return {a * P0.X + b * P1.X + c * P2.X + d * P3.X, a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y};
}

TCoordinatePoint PointOnCubic(const TBezierCubic& aCurve, double t) {
  return PointOnCubic(aCurve.PointA, aCurve.PointB, aCurve.PointC, aCurve.PointD, t);
}

namespace {

template <class TCurve, class TPointAt>
TCoordinatePoint PointNearStart(const TCurve& aCurve, TPointAt aPointAt) {
  double t = 0.5;
  TCoordinatePoint p;
  while (true) {
    p = aPointAt(aCurve, t);
    if (t < 1e-4) break;
    const double d = TIntersecting::DistanceBetweenPoints(aCurve.PointA, p);
    t /= 2;
    if (d < 0.02) break;
  }
  return p;
}

}  // namespace

TCoordinatePoint QuadraticPointNearStart(const TBezierQuadratic& aCurve) {
  return PointNearStart(aCurve, [](const TBezierQuadratic& c, double t) { return PointOnQuadratic(c, t); });
}

TCoordinatePoint CubicPointNearStart(const TBezierCubic& aCurve) {
  return PointNearStart(aCurve, [](const TBezierCubic& c, double t) { return PointOnCubic(c, t); });
}

TCoordinatePoint QuadraticPointNearEnd(const TBezierQuadratic& aCurve) {
  TBezierQuadratic reversed = aCurve;
  reversed.Swap();
  return QuadraticPointNearStart(reversed);
}

TCoordinatePoint CubicPointNearEnd(const TBezierCubic& aCurve) {
  TBezierCubic reversed = aCurve;
  reversed.Swap();
  return CubicPointNearStart(reversed);
}

TCoordinatePoint MirrorPoint(const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
  return {2 * P2.X - P3.X, 2 * P2.Y - P3.Y};
}

TCoordinatePoint G1CounterpartPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                    const TCoordinatePoint& P3) {
  const double d12 = TIntersecting::DistanceBetweenPoints(P1, P2);
  const double d23 = TIntersecting::DistanceBetweenPoints(P2, P3);
  if (d12 > 0.5 && d23 > 0.5) {
    return {P2.X - (P3.X - P2.X) * d12 / d23, P2.Y - (P3.Y - P2.Y) * d12 / d23};
  }
  return P1;
}

int32_t SmoothnessClass(const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
  const double margin = TIntersecting::DistanceBetweenPoints(P1, P2) / 40;
  if (TIntersecting::SamePoint(MirrorPoint(P2, P3), P1, margin)) return 2;
  if (TIntersecting::SamePoint(G1CounterpartPoint(P1, P2, P3), P1, margin)) return 1;
  return 0;
}

}  // namespace quillane

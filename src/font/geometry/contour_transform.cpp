// Point transforms of a contour: the selected points move by an offset (or
// are placed at a coordinate) while the rules an outline editor offers keep
// the curve in shape around them.
//
// The work is split in two passes over the triples (a, b, c) of consecutive
// points, taken round the ring with b in the middle. The prepare pass looks
// at the outline as it stands and marks what each rule must do; the perform
// pass moves the points and then applies the marked rules in a fixed order
// (on/off-curve switches, alignment, continuity, nodes kept in line), each
// rule seeing the points as the earlier ones left them.
#include <cmath>
#include <cstdint>
#include <vector>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

bool Has(const TTrueTypePoint& aPoint, TTrueTypePointFlag aFlag) { return aPoint.Flags.Contains(aFlag); }
bool Selected(const TTrueTypePoint& aPoint) { return Has(aPoint, ttpfSelected); }
void Mark(TTrueTypePoint& aPoint, TTrueTypePointFlag aFlag) { aPoint.Flags.Include(aFlag); }

bool Within(double aValue, double aTarget, double aMargin) { return std::fabs(aValue - aTarget) <= aMargin; }

// A direction brought into [-45, 315], so that each axis direction has one
// neighbourhood that does not wrap.
double AxisRange(double aDegrees) {
  if (aDegrees < -45) aDegrees += 360;
  if (aDegrees > 315) aDegrees -= 360;
  return aDegrees;
}

bool NearHorizontal(double aDegrees) { return Within(aDegrees, 90, 10) || Within(aDegrees, 270, 10); }
bool NearVertical(double aDegrees) { return Within(aDegrees, 0, 10) || Within(aDegrees, 180, 10); }

TCoordinatePoint Midpoint(const TCoordinatePoint& p, const TCoordinatePoint& q) {
  return {(p.X + q.X) / 2, (p.Y + q.Y) / 2};
}

TCoordinatePoint OffsetPoint(const TCoordinatePoint& p, double aDX, double aDY) { return {p.X + aDX, p.Y + aDY}; }

// The foot of q on the line p - r; false when p and r coincide.
bool PerpendicularFoot(const TCoordinatePoint& p, const TCoordinatePoint& q, const TCoordinatePoint& r,
                       TCoordinatePoint& aFoot) {
  const double dx = r.X - p.X;
  const double dy = r.Y - p.Y;
  const double length2 = dx * dx + dy * dy;
  if (length2 < 1e-12) return false;
  const double t = ((q.X - p.X) * dx + (q.Y - p.Y) * dy) / length2;
  aFoot = {p.X + t * dx, p.Y + t * dy};
  return true;
}

// A control point onto the horizontal (or vertical) through the node,
// keeping its distance from the node and its side.
void OntoAxisThrough(TCoordinatePoint& aPoint, const TCoordinatePoint& aNode, bool aVertical) {
  const double distance = PointDistance(aPoint, aNode);
  if (aVertical) {
    aPoint = {aNode.X, aPoint.Y < aNode.Y ? aNode.Y - distance : aNode.Y + distance};
  } else {
    aPoint = {aPoint.X < aNode.X ? aNode.X - distance : aNode.X + distance, aNode.Y};
  }
}

bool MostlyVertical(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo) {
  return std::fabs(aTo.Y - aFrom.Y) > std::fabs(aTo.X - aFrom.X);
}

}  // namespace

void AlignPointsQuadratic(TTrueTypePoint& a, TTrueTypePoint& b, TTrueTypePoint& c) {
  const bool alignY = std::fabs(a.Coordinate.X - c.Coordinate.X) > std::fabs(a.Coordinate.Y - c.Coordinate.Y);
  auto value = [alignY](TTrueTypePoint& p) -> double& { return alignY ? p.Coordinate.Y : p.Coordinate.X; };
  const double target = std::nearbyint((value(a) + value(b) + value(c)) / 3);
  if (std::nearbyint(value(a)) == target && std::nearbyint(value(b)) == target && std::nearbyint(value(c)) == target)
    return;
  value(a) = target;
  value(b) = target;
  value(c) = target;
}

void AlignHandlesCubic(TTrueTypePoint& a, const TTrueTypePoint& b, TTrueTypePoint& c) {
  bool vertical = false;
  if (!a.OnCurve && !c.OnCurve) {
    vertical = MostlyVertical(a.Coordinate, c.Coordinate);
  } else if (!a.OnCurve) {
    vertical = MostlyVertical(b.Coordinate, c.Coordinate);
  } else if (!c.OnCurve) {
    vertical = MostlyVertical(a.Coordinate, b.Coordinate);
  } else {
    return;
  }
  if (!a.OnCurve) OntoAxisThrough(a.Coordinate, b.Coordinate, vertical);
  if (!c.OnCurve) OntoAxisThrough(c.Coordinate, b.Coordinate, vertical);
}

void ProjectOntoChord(const TCoordinatePoint& a, TCoordinatePoint& b, const TCoordinatePoint& c) {
  TCoordinatePoint foot;
  if (!PerpendicularFoot(a, b, c, foot)) return;
  if (std::fabs(foot.X - b.X) < 0.5 && std::fabs(foot.Y - b.Y) < 0.5) return;
  b = foot;
}

void ProjectOntoLine(const TCoordinatePoint& p, TCoordinatePoint& q, const TCoordinatePoint& r) {
  TCoordinatePoint foot;
  if (PerpendicularFoot(p, q, r, foot)) q = foot;
}

bool TContour::AlmostHorizontalOrVerticalAtIndex(int32_t aIndex) const {
  const TContourSegment segment = GetSegmentAt(aIndex);
  if (segment.SegmentType == stUndefined || segment.SegmentType == stPoint) return false;
  const TContourSegment previous = segment.GetPrevSegment();
  const double alpha = AxisRange(PointAngleDegrees(segment.Point2(), segment.Point1()));
  const double beta = AxisRange(PointAngleDegrees(previous.PointBeforeLast(), previous.LastPoint()));
  return (NearHorizontal(alpha) && NearHorizontal(beta)) || (NearVertical(alpha) && NearVertical(beta));
}

void TContour::TransformSelectedPointsPrepare(TPointActions aActions) {
  const int32_t n = Count();
  if (n < 3) return;
  const bool cubic = BezierCurve() == bcCubicCFF;
  for (int32_t i = 0; i < n; ++i) {
    TTrueTypePoint& a = *RealPoint(i);
    TTrueTypePoint& b = *RealPoint(i + 1);
    TTrueTypePoint& c = *RealPoint(i + 2);
    const int32_t bIndex = RealIndex(i + 1);

    // Smoothness, alignment and forced tangents around a node near the
    // selection.
    if (b.OnCurve && (Selected(a) || Selected(b) || Selected(c))) {
      if (SmoothnessClass(a.Coordinate, b.Coordinate, c.Coordinate) != 0) Mark(b, ttpIsSmooth);
      if (Within(AngleAtIndex(bIndex), 180, 30)) {
        if (aActions.Contains(paForceAlign) && AlmostHorizontalOrVerticalAtIndex(bIndex)) {
          const bool alignA = !a.OnCurve && (Selected(a) || Selected(b));
          const bool alignC = !c.OnCurve && (Selected(c) || Selected(b));
          if (alignA || alignC) {
            Mark(a, ttpfAlign);
            Mark(b, ttpfAlign);
            Mark(c, ttpfAlign);
          }
        } else if (aActions.Contains(paForceAlign) || aActions.Contains(paSetForceG1)) {
          if (!cubic) {
            Mark(b, ttpfG1);
          } else if (a.OnCurve || c.OnCurve) {
            if (!a.OnCurve && (Selected(a) || Selected(b))) Mark(a, ttpfG1);
            if (!c.OnCurve && (Selected(c) || Selected(b))) Mark(c, ttpfG1);
          } else if ((Selected(a) && Selected(c)) || Selected(b)) {
            Mark(a, ttpfG1BS);
            Mark(c, ttpfG1BS);
          } else if (Selected(a)) {
            Mark(a, ttpfG1);
          } else if (Selected(c)) {
            Mark(c, ttpfG1);
          }
        }
      }
    }

    // The handles of a cubic node: the one opposite a moved handle follows
    // it, or both follow their moved node.
    if (!cubic || a.OnCurve || !b.OnCurve || c.OnCurve) continue;
    if (!Selected(b)) {
      TTrueTypePoint* target = nullptr;
      if (Selected(a) && !Selected(c)) target = &c;
      else if (Selected(c) && !Selected(a)) target = &a;
      if (target == nullptr) continue;
      if (aActions.Contains(paMoveForceC1)) {
        Mark(*target, ttpfC1);
        continue;
      }
      const int32_t smoothness = SmoothnessClass(a.Coordinate, b.Coordinate, c.Coordinate);
      if (smoothness == 1) {
        if (aActions.Contains(paMoveForceG1) || aActions.Contains(paKeepG1)) Mark(*target, ttpfG1);
      } else if (smoothness == 2) {
        if (aActions.Contains(paKeepC1)) Mark(*target, ttpfC1);
      } else if (aActions.Contains(paMoveForceG1)) {
        Mark(*target, ttpfG1);
      }
    } else if (!aActions.Contains(paSet)) {
      if (aActions.Contains(paMoveForceC1)) {
        Mark(a, ttpfC1BS);
        Mark(c, ttpfC1BS);
      } else if (aActions.Contains(paMoveForceG1)) {
        Mark(a, ttpfG1BS);
        Mark(c, ttpfG1BS);
      } else if (!Selected(a) && !Selected(c) && !aActions.Contains(paForceAlign) &&
                 !aActions.Contains(paKeepOnInLine) &&
                 (aActions.Contains(paKeepG1) || aActions.Contains(paKeepC1))) {
        Mark(a, ttpfSelected);
        Mark(c, ttpfSelected);
      }
    }
  }
}

void TContour::TransformSelectedPointsPerform(double aOffsetX, double aOffsetY, TPointActions aActions) {
  const int32_t n = Count();
  const bool cubic = BezierCurve() == bcCubicCFF;
  // The positions before the transform: handles that follow their node and
  // handles kept in their direction are measured from these.
  std::vector<TCoordinatePoint> before(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) before[static_cast<size_t>(i)] = Get(i)->Coordinate;

  for (TTrueTypePoint* point : *this) {
    if (!Selected(*point)) continue;
    TCoordinatePoint& p = point->Coordinate;
    if (aActions.Contains(paSetPosX)) {
      p.X = aOffsetX;
      if (aActions.Contains(paSetPosY)) p.Y = aOffsetY;
    } else if (aActions.Contains(paSetPosY)) {
      p.Y = aOffsetY;
    } else {
      p.X += aOffsetX;
      p.Y += aOffsetY;
    }
    if (aActions.Contains(paSetForceRound)) p = {std::nearbyint(p.X), std::nearbyint(p.Y)};
  }
  if (n < 3) return;

  // Switching between on-curve and off-curve.
  for (int32_t i = 0; i < n; ++i) {
    TTrueTypePoint& a = *RealPoint(i);
    TTrueTypePoint& b = *RealPoint(i + 1);
    TTrueTypePoint& c = *RealPoint(i + 2);
    if (!Selected(b)) continue;
    if (aActions.Contains(paSetOnCurve) && !b.OnCurve) {
      if (!cubic) {
        b.OnCurve = true;
      } else {
        // A cubic handle is retracted into its node instead.
        if (a.OnCurve) b.Coordinate = a.Coordinate;
        if (c.OnCurve) b.Coordinate = c.Coordinate;
      }
    } else if (aActions.Contains(paSetOffCurve) && b.OnCurve && !cubic) {
      b.OnCurve = false;
    }
  }

  if (aActions.Contains(paForceAlign)) {
    for (int32_t i = 0; i < n; ++i) {
      TTrueTypePoint& p = *RealPoint(i);
      TTrueTypePoint& q = *RealPoint(i + 1);
      if (!p.OnCurve || !q.OnCurve || !Has(p, ttpfAlign) || !Has(q, ttpfAlign)) continue;
      const TCoordinatePoint m = Midpoint(p.Coordinate, q.Coordinate);
      const double half = PointDistance(p.Coordinate, q.Coordinate) / 2;
      if (MostlyVertical(p.Coordinate, q.Coordinate)) {
        const double sign = p.Coordinate.Y <= q.Coordinate.Y ? 1 : -1;
        p.Coordinate = {m.X, m.Y - sign * half};
        q.Coordinate = {m.X, m.Y + sign * half};
      } else {
        const double sign = p.Coordinate.X <= q.Coordinate.X ? 1 : -1;
        p.Coordinate = {m.X - sign * half, m.Y};
        q.Coordinate = {m.X + sign * half, m.Y};
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      TTrueTypePoint& a = *RealPoint(i);
      TTrueTypePoint& b = *RealPoint(i + 1);
      TTrueTypePoint& c = *RealPoint(i + 2);
      if (!b.OnCurve || (a.OnCurve && c.OnCurve)) continue;
      if (!Has(a, ttpfAlign) || !Has(b, ttpfAlign) || !Has(c, ttpfAlign)) continue;
      if (cubic) AlignHandlesCubic(a, b, c);
      else AlignPointsQuadratic(a, b, c);
    }
  }

  // Continuity at the nodes.
  for (int32_t i = 0; i < n; ++i) {
    TTrueTypePoint& a = *RealPoint(i);
    TTrueTypePoint& b = *RealPoint(i + 1);
    TTrueTypePoint& c = *RealPoint(i + 2);
    if (!cubic) {
      if (Has(b, ttpfG1)) ProjectOntoChord(a.Coordinate, b.Coordinate, c.Coordinate);
      continue;
    }
    if (!b.OnCurve) continue;
    if (!a.OnCurve && !c.OnCurve) {
      const bool bothC1 = Has(a, ttpfC1BS) && Has(c, ttpfC1BS);
      const bool bothG1 = Has(a, ttpfG1BS) && Has(c, ttpfG1BS);
      if (bothC1 || bothG1) {
        // Both handles follow the node from where they stood, so a handle
        // that was itself selected does not move twice.
        const TCoordinatePoint a0 = OffsetPoint(before[static_cast<size_t>(RealIndex(i))], aOffsetX, aOffsetY);
        const TCoordinatePoint c0 = OffsetPoint(before[static_cast<size_t>(RealIndex(i + 2))], aOffsetX, aOffsetY);
        if (bothC1) {
          a.Coordinate = Midpoint(a0, MirrorPoint(b.Coordinate, c0));
          c.Coordinate = Midpoint(c0, MirrorPoint(b.Coordinate, a0));
        } else {
          a.Coordinate = Midpoint(a0, G1CounterpartPoint(a0, b.Coordinate, c0));
          c.Coordinate = Midpoint(c0, G1CounterpartPoint(c0, b.Coordinate, a0));
        }
      } else {
        if (Has(a, ttpfC1)) a.Coordinate = MirrorPoint(b.Coordinate, c.Coordinate);
        if (Has(c, ttpfC1)) c.Coordinate = MirrorPoint(b.Coordinate, a.Coordinate);
      }
    }
    if (Has(a, ttpfG1)) a.Coordinate = G1CounterpartPoint(a.Coordinate, b.Coordinate, c.Coordinate);
    if (Has(c, ttpfG1)) c.Coordinate = G1CounterpartPoint(c.Coordinate, b.Coordinate, a.Coordinate);
  }

  // Nodes kept on the line between their handles, handles kept in line.
  if (!aActions.Contains(paKeepOnInLine) || !cubic) return;
  for (int32_t i = 0; i < n; ++i) {
    TTrueTypePoint& a = *RealPoint(i);
    TTrueTypePoint& b = *RealPoint(i + 1);
    TTrueTypePoint& c = *RealPoint(i + 2);
    if (a.OnCurve || !b.OnCurve || c.OnCurve) continue;
    const bool sa = Selected(a);
    const bool sb = Selected(b);
    const bool sc = Selected(c);
    if (sa && !sb && !sc) {
      if (Has(b, ttpIsSmooth)) ProjectOntoLine(b.Coordinate, a.Coordinate, c.Coordinate);
      else ProjectOntoLine(before[static_cast<size_t>(RealIndex(i))], a.Coordinate, b.Coordinate);
    } else if (!sa && sb && !sc) {
      ProjectOntoLine(a.Coordinate, b.Coordinate, c.Coordinate);
    } else if (!sa && !sb && sc) {
      if (Has(b, ttpIsSmooth)) ProjectOntoLine(a.Coordinate, c.Coordinate, b.Coordinate);
      else ProjectOntoLine(before[static_cast<size_t>(RealIndex(i + 2))], c.Coordinate, b.Coordinate);
    }
  }
}

}  // namespace quillane

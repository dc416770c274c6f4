#include "font/glyph/element_drawing.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/path_sink.h"
#include "font/primitives/geometry.h"

namespace quillane {

TCM TOutlinePositionScaleTransformData::Matrix() const {
  TCM matrix = IdentityMatrix();
  MatrixTranslate(matrix, Origin.X, Origin.Y);
  MatrixScale(matrix, Scale, -Scale);
  return matrix;
}

namespace {

// The points a contour is traced from: its own, or those of the copy a
// component's decomposition would hold: every point moved by each member
// matrix in turn (TTrueTypePoint::TransMatrix, innermost member first) and,
// when reversed, in the order TContour::ChangeDirection leaves them (more
// than two points: the first stays first, the others reversed; reversing
// twice restores the order).
class TTracedPoints {
 public:
  explicit TTracedPoints(const TContour& aContour) : fContour(aContour) {}
  TTracedPoints(const TContour& aContour, std::span<const TCM* const> aMatrices, bool aReversed)
      : fContour(aContour), fMatrices(aMatrices), fReversed(aReversed && aContour.Count() > 2) {}

  const TContour& Contour() const { return fContour; }
  int32_t Count() const { return fContour.Count(); }
  // 0 <= aIndex < Count().
  TTrueTypePoint At(int32_t aIndex) const {
    const int32_t source = fReversed && aIndex > 0 ? fContour.Count() - aIndex : aIndex;
    TTrueTypePoint point = *fContour[source];
    for (const TCM* matrix : fMatrices) point.TransMatrix(*matrix);
    return point;
  }

 private:
  const TContour& fContour;
  std::span<const TCM* const> fMatrices;
  bool fReversed = false;
};

class TContourTracer {
 public:
  TContourTracer(const TTracedPoints& aPoints, TPathSink& aSink, const TCM& aMatrix)
      : fPoints(aPoints), fSink(aSink), fMatrix(aMatrix), fCount(aPoints.Count()) {}

  // From the last point towards the first. Two control points in a row
  // imply the on-curve point halfway between them.
  void TraceQuadraticBackwards() {
    if (TraceSinglePoint()) return;
    int32_t i = fCount - 1;
    TCoordinatePoint start;
    if (At(fCount - 1).OnCurve) {
      start = At(fCount - 1).Coordinate;
      i = fCount - 2;
    } else if (At(0).OnCurve) {
      start = At(0).Coordinate;
    } else {
      start = MidPoint(At(0).Coordinate, At(fCount - 1).Coordinate);
    }
    fSink.MoveTo(Map(start));
    while (i >= 0) {
      const TTrueTypePoint point = At(i);
      --i;
      if (point.OnCurve) {
        fSink.LineTo(Map(point.Coordinate));
        continue;
      }
      const TTrueTypePoint next = At(i);
      if (next.OnCurve) {
        fSink.QuadCurveTo(Map(point.Coordinate), Map(next.Coordinate));
        --i;
      } else {
        fSink.QuadCurveTo(Map(point.Coordinate), Map(MidPoint(point.Coordinate, next.Coordinate)));
      }
    }
  }

  // From the first on-curve point of the first two (else from the last
  // point) forwards; a control point starts a curve over it and the next two
  // points.
  void TraceCubicForwards() {
    if (TraceSinglePoint()) return;
    int32_t i = 0;
    TCoordinatePoint start;
    if (At(0).OnCurve) {
      start = At(0).Coordinate;
      i = 1;
    } else if (At(1).OnCurve) {
      start = At(1).Coordinate;
      i = 2;
    } else {
      start = At(fCount - 1).Coordinate;
    }
    fSink.MoveTo(Map(start));
    while (i < fCount) {
      const TTrueTypePoint point = At(i);
      if (point.OnCurve) {
        fSink.LineTo(Map(point.Coordinate));
        ++i;
      } else {
        fSink.CurveTo(Map(point.Coordinate), Map(At(i + 1).Coordinate), Map(At(i + 2).Coordinate));
        i += 3;
      }
    }
  }

 private:
  // One point: a line of length 0 at it.
  bool TraceSinglePoint() {
    if (fCount != 1) return false;
    const TPointF point = Map(At(0).Coordinate);
    fSink.MoveTo(point);
    fSink.LineTo(point);
    return true;
  }

  // Addressed around the ring: -1 is the last point. Nearly every lookup
  // lies inside the ring and needs no division.
  TTrueTypePoint At(int64_t aIndex) const {
    if (aIndex >= 0 && aIndex < fCount) return fPoints.At(static_cast<int32_t>(aIndex));
    const int64_t wrapped = ((aIndex % fCount) + fCount) % fCount;
    return fPoints.At(static_cast<int32_t>(wrapped));
  }

  TPointF Map(const TCoordinatePoint& aPoint) const { return TransformToPointF(aPoint, fMatrix); }

  const TTracedPoints& fPoints;
  TPathSink& fSink;
  const TCM& fMatrix;
  int32_t fCount = 0;
};

// A contour's figure in the closed sink (closed, or every contour under
// ocmClose) or the open one.
void AddTracedContourToPath(const TTracedPoints& aPoints, TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                            const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  const TContour& contour = aPoints.Contour();
  if (contour.Count() == 0) return;
  const bool closed = contour.Closed() || aOutlineDrawOptions.OpenContourMode == ocmClose;
  TPathSink& sink = closed ? aPathDataClosed : aPathDataOpen;
  TContourTracer tracer(aPoints, sink, aMatrix);
  if (contour.BezierCurve() == bcQuadraticTTF) {
    tracer.TraceQuadraticBackwards();
  } else {
    tracer.TraceCubicForwards();
  }
  if (closed) aPathDataClosed.ClosePath();
}

}  // namespace

void TOutlinePath::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                             const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  AddTracedContourToPath(TTracedPoints(Contour()), aPathDataClosed, aPathDataOpen, aOutlineDrawOptions, aMatrix);
}

void TOutlineComponent::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                                  const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  TGlyphContainer* glyph = Component().GetGlyph();
  if (glyph == nullptr) return;
  // The glyph's contours traced through the member matrices: the very
  // points of a decomposed copy, without making one per drawing.
  const TCM member = Component().Matrix();
  const TCM* const matrices[] = {&member};
  const bool reversed = Component().OppositeDirection;
  const auto trace = [&](const TContour& aContour, std::span<const TCM* const> aMatrices, bool aReversed) {
    AddTracedContourToPath(TTracedPoints(aContour, aMatrices, aReversed), aPathDataClosed, aPathDataOpen,
                           aOutlineDrawOptions, aMatrix);
  };
  const TLayerInstance instance(glyph->Layers(), BaseLayer());
  TOutlineElements& elements = instance.Layer().Outline().Elements();
  for (int32_t i = 0; i < elements.Count(); ++i) {
    const TOutlineElement* element = elements.Element(i);
    if (const TOutlinePath* path = element->AsPath()) {
      trace(path->Contour(), matrices, reversed);
      continue;
    }
    // A component of the glyph: its decomposition, as the copy would hold it.
    const TOutlineComponent* component = element->AsComponent();
    if (component == nullptr) continue;
    const TCompositeMember& inner = component->Component();
    TGlyphContainer* innerGlyph = inner.GetGlyph();
    if (innerGlyph == nullptr) continue;
    const TCM innerMatrix = inner.Matrix();
    const std::vector<const TCM*> innerMatrices{&innerMatrix, &member};
    const TLayerInstance innerInstance(innerGlyph->Layers(), component->BaseLayer());
    innerInstance.Layer().Outline().VisitSimpleContours(innerMatrices, reversed != inner.OppositeDirection, trace);
  }
}

void TOutlineElements::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                                 const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  for (TOutlineElement* element : fItems) {
    element->AddToPath(aPathDataClosed, aPathDataOpen, aOutlineDrawOptions, aMatrix);
  }
}

}  // namespace quillane

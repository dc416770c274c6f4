#include "font/glyph/element_drawing.h"

#include <memory>
#include <utility>

#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/path_sink.h"
#include "font/primitives/geometry.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

TCM TOutlinePositionScaleTransformData::Matrix() const {
  TCM matrix = IdentityMatrix();
  MatrixTranslate(matrix, Origin.X, Origin.Y);
  MatrixScale(matrix, Scale, -Scale);
  return matrix;
}

TPointF TransformToPointF(const TCoordinatePoint& aPoint, const TCM& aMatrix) {
  return TransformPoint(aMatrix, aPoint).AsPointF();
}

namespace {

class TContourTracer {
 public:
  TContourTracer(const TContour& aContour, TPathSink& aSink, const TCM& aMatrix)
      : fContour(aContour), fSink(aSink), fMatrix(aMatrix), fCount(aContour.Count()) {}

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
      const TTrueTypePoint& point = At(i);
      --i;
      if (point.OnCurve) {
        fSink.LineTo(Map(point.Coordinate));
        continue;
      }
      const TTrueTypePoint& next = At(i);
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
      const TTrueTypePoint& point = At(i);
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

  // Addressed around the ring: -1 is the last point.
  const TTrueTypePoint& At(int64_t aIndex) const {
    const int64_t wrapped = ((aIndex % fCount) + fCount) % fCount;
    return *fContour[static_cast<int32_t>(wrapped)];
  }

  TPointF Map(const TCoordinatePoint& aPoint) const { return TransformToPointF(aPoint, fMatrix); }

  const TContour& fContour;
  TPathSink& fSink;
  const TCM& fMatrix;
  int32_t fCount = 0;
};

}  // namespace

void TOutlinePath::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                             const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  const TContour& contour = Contour();
  if (contour.Count() == 0) return;
  const bool closed = contour.Closed() || aOutlineDrawOptions.OpenContourMode == ocmClose;
  TPathSink& sink = closed ? aPathDataClosed : aPathDataOpen;
  TContourTracer tracer(contour, sink, aMatrix);
  if (contour.BezierCurve() == bcQuadraticTTF) {
    tracer.TraceQuadraticBackwards();
  } else {
    tracer.TraceCubicForwards();
  }
  if (closed) aPathDataClosed.ClosePath();
}

void TOutlineComponent::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                                  const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  TGlyphContainer* glyph = Component().GetGlyph();
  if (glyph == nullptr) return;
  auto copy = std::make_unique<TOutlineElements>(Parent() != nullptr ? Parent()->Parent() : nullptr);
  {
    const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(BaseLayer());
    instance->Layer().Outline().Elements().Decompose(*copy);
  }
  copy->TransMatrix(Component().Matrix());
  if (Component().OppositeDirection) copy->ChangeContourDirections();
  copy->AddToPath(aPathDataClosed, aPathDataOpen, aOutlineDrawOptions, aMatrix);
  TGarbageCollector::Collect(std::move(copy));
}

void TOutlineElements::AddToPath(TPathSink& aPathDataClosed, TPathSink& aPathDataOpen,
                                 const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  for (TOutlineElement* element : fItems) {
    element->AddToPath(aPathDataClosed, aPathDataOpen, aOutlineDrawOptions, aMatrix);
  }
}

}  // namespace quillane

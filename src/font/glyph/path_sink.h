// TPathSink: where element drawing puts an outline as path commands, in
// canvas coordinates with single-precision points: move, line, quadratic
// curve, cubic curve and close. The glyph painters hand it two sinks, one
// for the closed contours (filled) and one for the open ones (stroked).
//
// TCanvasPathSink fills the canvas's own path data (platform/cairo_canvas.h),
// which the canvas then fills or strokes.
#pragma once

#include "platform/cairo_canvas.h"
#include "rtl/types.h"

namespace quillane {

class TPathSink {
 public:
  virtual ~TPathSink() = default;
  virtual void MoveTo(const TPointF& aPoint) = 0;
  virtual void LineTo(const TPointF& aPoint) = 0;
  virtual void QuadCurveTo(const TPointF& aControlPoint, const TPointF& aEndPoint) = 0;
  virtual void CurveTo(const TPointF& aControlPoint1, const TPointF& aControlPoint2, const TPointF& aEndPoint) = 0;
  virtual void ClosePath() = 0;
};

class TCanvasPathSink final : public TPathSink {
 public:
  // The sink appends to aPath, which must outlive it.
  explicit TCanvasPathSink(TCanvasPath& aPath) : fPath(aPath) {}

  TCanvasPath& Path() const { return fPath; }

  void MoveTo(const TPointF& aPoint) override { fPath.MoveTo(aPoint); }
  void LineTo(const TPointF& aPoint) override { fPath.LineTo(aPoint); }
  void QuadCurveTo(const TPointF& aControlPoint, const TPointF& aEndPoint) override {
    fPath.QuadCurveTo(aControlPoint, aEndPoint);
  }
  void CurveTo(const TPointF& aControlPoint1, const TPointF& aControlPoint2, const TPointF& aEndPoint) override {
    fPath.CurveTo(aControlPoint1, aControlPoint2, aEndPoint);
  }
  void ClosePath() override { fPath.ClosePath(); }

 private:
  TCanvasPath& fPath;
};

}  // namespace quillane

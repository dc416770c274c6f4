/*
 * Draws paths, ellipses, lines and SVG documents straight into a bitmap's memory through cairo.
 * The outermost BeginScene wraps the pixels in a cairo surface and context, the drawing methods
 * share them, and the matching EndScene flushes and frees them. Path drawing replays the recorded
 * commands through ApplyPath, sets antialiasing and colour, then fills or strokes. Clear instead
 * writes to the bitmap itself, so it has to keep cairo informed of the change.
 */
#include "platform/cairo_canvas.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace quillane {

// ---- TCairoCanvas

TCairoCanvas::TCairoCanvas(TBitmap32& aBitmap) : fBitmap(aBitmap) {}

// Setting the count to 1 lets a single EndScene release everything, however deep the nesting. At
// depth 3 a plain EndScene would only lower the count to 2 and leave the surface and context
// allocated.
TCairoCanvas::~TCairoCanvas() {
  if (fSceneCount > 0) {
    fSceneCount = 1;
    EndScene();
  }
}

// The members are set only once both cairo objects have proved good, so a false result leaves no
// scene open and needs no EndScene. A nested call only counts: it keeps the context and the
// transform in force.
bool TCairoCanvas::BeginScene() {
  if (fSceneCount > 0) {
    ++fSceneCount;
    return true;
  }
  if (fBitmap.Empty()) return false;
  // ARGB32 rows are 4 bytes a pixel with no padding, as in the bitmap.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, fBitmap.Width());
  // Cairo must step through rows exactly as the bitmap does: a width of 100 needs a stride of 400.
  // For a width it cannot handle cairo reports -1, which fails here too.
  if (stride != fBitmap.Width() * 4) return false;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(fBitmap.Bits()),
                                                                 CAIRO_FORMAT_ARGB32, fBitmap.Width(),
                                                                 fBitmap.Height(), stride);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // Cairo returns an object even on failure, with the error as its status, so it still has to be
    // destroyed.
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_t* context = cairo_create(surface);
  if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    return false;
  }
  fSurface = surface;
  fContext = context;
  fSceneCount = 1;
  return true;
}

// Only the call that brings the count to 0 releases anything; at depth 2 it falls to 1 and the
// outer scene goes on drawing. The flush comes first so that pending drawing reaches the pixels
// before the surface goes.
void TCairoCanvas::EndScene() {
  if (fSceneCount == 0) return;
  if (--fSceneCount > 0) return;
  cairo_surface_flush(fSurface);
  cairo_destroy(fContext);
  cairo_surface_destroy(fSurface);
  fContext = nullptr;
  fSurface = nullptr;
}

void TCairoCanvas::CheckScene() const {
  if (fSceneCount == 0) throw ECanvasError("Canvas drawing outside BeginScene and EndScene");
}

// Cairo takes components from 0 to 1, not premultiplied. Alpha 128 at opacity 0.5 becomes 128 /
// 255 * 0.5, about 0.25.
void TCairoCanvas::SetSourceColor(TColor32 aColor, float aOpacity) {
  cairo_set_source_rgba(fContext, RedComponent(aColor) / 255.0, GreenComponent(aColor) / 255.0,
                        BlueComponent(aColor) / 255.0, AlphaComponent(aColor) / 255.0 * aOpacity);
}

// Replaces the context's current path with aPath and leaves it there for the caller to fill or
// stroke. Points pass through the transform in force now, so the transform must be set beforehand.
void TCairoCanvas::ApplyPath(const TCanvasPath& aPath) {
  cairo_new_path(fContext);
  // Cairo has no quadratic curves: each becomes the cubic curve of the same
  // shape, which needs the point the curve starts from.
  double startX = 0;
  double startY = 0;
  double currentX = 0;
  double currentY = 0;
  bool hasCurrent = false;
  // Supplies the missing move to (0, 0). This can happen only before the first point of the path,
  // because hasCurrent stays set after a close.
  const auto ensureCurrent = [&] {
    if (hasCurrent) return;
    cairo_move_to(fContext, 0, 0);
    startX = startY = currentX = currentY = 0;
    hasCurrent = true;
  };
  for (const TCanvasPathCommand& command : aPath.Commands()) {
    const TPointF* p = command.Points.data();
    switch (command.Kind) {
      case pcMoveTo:
        cairo_move_to(fContext, p[0].X, p[0].Y);
        startX = currentX = p[0].X;
        startY = currentY = p[0].Y;
        hasCurrent = true;
        break;
      case pcLineTo:
        ensureCurrent();
        cairo_line_to(fContext, p[0].X, p[0].Y);
        currentX = p[0].X;
        currentY = p[0].Y;
        break;
      case pcQuadCurveTo: {
        ensureCurrent();
        const double cx = p[0].X;
        const double cy = p[0].Y;
        const double ex = p[1].X;
        const double ey = p[1].Y;
        // Each cubic control point lies two thirds of the way from an end point to the quadratic
        // control point. From (0, 0) with control (3, 3) to (6, 0), they are (2, 2) and (4, 2).
        cairo_curve_to(fContext, currentX + 2.0 / 3.0 * (cx - currentX), currentY + 2.0 / 3.0 * (cy - currentY),
                       ex + 2.0 / 3.0 * (cx - ex), ey + 2.0 / 3.0 * (cy - ey), ex, ey);
        currentX = ex;
        currentY = ey;
        break;
      }
      case pcCurveTo:
        ensureCurrent();
        cairo_curve_to(fContext, p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y);
        currentX = p[2].X;
        currentY = p[2].Y;
        break;
      case pcClosePath:
        if (!hasCurrent) break;
        cairo_close_path(fContext);
        // Closing puts cairo's current point back at the figure's start. The tracked point must
        // follow, or a quadratic curve right after a close would be computed from the wrong place.
        currentX = startX;
        currentY = startY;
        break;
    }
  }
}

void TCairoCanvas::Clear(TColor32 aColor) {
  CheckScene();
  // Written as given: cairo would store the colour premultiplied, and a
  // background of alpha 0 would lose its colour bytes.
  cairo_surface_flush(fSurface);
  // The bitmap is written directly, so the transform plays no part. The flush before it keeps
  // earlier drawing from landing on top of the new background.
  fBitmap.Clear(aColor);
  // Tells cairo that the pixels changed without it, so that later blending does not use stale
  // contents.
  cairo_surface_mark_dirty(fSurface);
}

// Rule and antialiasing are set again at each fill, because every outermost scene has a fresh
// context and FillEllipse sets a rule of its own. cairo_fill also consumes the path.
void TCairoCanvas::FillPath(const TCanvasPath& aPath, TColor32 aColor, float aOpacity) {
  CheckScene();
  ApplyPath(aPath);
  cairo_set_fill_rule(fContext, fFillRule == frEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(fContext, fAntialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  SetSourceColor(aColor, aOpacity);
  cairo_fill(fContext);
}

void TCairoCanvas::StrokePath(const TCanvasPath& aPath, TColor32 aColor, float aThickness, float aOpacity) {
  CheckScene();
  ApplyPath(aPath);
  cairo_set_antialias(fContext, fAntialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(fContext, aThickness);
  cairo_set_line_cap(fContext, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(fContext, CAIRO_LINE_JOIN_ROUND);
  SetSourceColor(aColor, aOpacity);
  cairo_stroke(fContext);
}

void TCairoCanvas::FillRect(const TRectF& aRect, TColor32 aColor, float aOpacity) {
  TCanvasPath path;
  path.MoveTo({aRect.Left, aRect.Top});
  path.LineTo({aRect.Right, aRect.Top});
  path.LineTo({aRect.Right, aRect.Bottom});
  path.LineTo({aRect.Left, aRect.Bottom});
  path.ClosePath();
  FillPath(path, aColor, aOpacity);
}

// Draws a unit circle stretched to the rectangle. For x from 10 to 30 and y from 0 to 10 the
// centre is (20, 5) and the radii are 10 and 5.
void TCairoCanvas::FillEllipse(const TRectF& aRect, TColor32 aColor, float aOpacity) {
  CheckScene();
  const double width = aRect.Right - aRect.Left;
  const double height = aRect.Bottom - aRect.Top;
  cairo_new_path(fContext);
  // A scale of 0 cannot be inverted and would put the context into a lasting error state, stopping
  // all later drawing in the scene.
  if (width == 0 || height == 0) return;
  cairo_save(fContext);
  cairo_translate(fContext, aRect.Left + width / 2, aRect.Top + height / 2);
  cairo_scale(fContext, width / 2, height / 2);
  cairo_arc(fContext, 0, 0, 1, 0, 2 * G_PI);
  // The path is not part of the saved state, so the ellipse survives while the caller's transform
  // comes back.
  cairo_restore(fContext);
  cairo_set_fill_rule(fContext, CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(fContext, fAntialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  SetSourceColor(aColor, aOpacity);
  cairo_fill(fContext);
}

// Equal end points still leave a mark: the round caps make a dot aThickness across.
void TCairoCanvas::DrawLine(const TPointF& aFrom, const TPointF& aTo, TColor32 aColor, float aThickness,
                            float aOpacity) {
  TCanvasPath path;
  path.MoveTo(aFrom);
  path.LineTo(aTo);
  StrokePath(path, aColor, aThickness, aOpacity);
}

std::array<double, 6> TCairoCanvas::Transform() const {
  CheckScene();
  cairo_matrix_t m;
  cairo_get_matrix(fContext, &m);
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Replaces the current transform rather than multiplying into it. The matrix must be invertible,
// or cairo refuses it and the context stays in error.
void TCairoCanvas::SetTransform(const std::array<double, 6>& aMatrix) {
  CheckScene();
  cairo_matrix_t m;
  cairo_matrix_init(&m, aMatrix[0], aMatrix[1], aMatrix[2], aMatrix[3], aMatrix[4], aMatrix[5]);
  cairo_set_matrix(fContext, &m);
}

bool TCairoCanvas::DrawSvgDocument(const std::vector<uint8_t>& aBytes, int32_t aUnitsPerEm, double aScale,
                                   double aOriginX, double aOriginY) {
  CheckScene();
  if (aBytes.empty()) return false;
  // Without a base file the document cannot load any other file.
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(aBytes.data(), aBytes.size(), &error);
  if (error != nullptr) g_error_free(error);
  if (handle == nullptr) return false;
  cairo_matrix_t m;
  cairo_matrix_init(&m, aScale, 0, 0, aScale, aOriginX, aOriginY);
  // Set only after the document has been read, so a failed read leaves the caller's transform
  // alone. With 1000 units per em and a scale of 0.05, the viewport covers 50 by 50 pixels.
  cairo_set_matrix(fContext, &m);
  const RsvgRectangle viewport{0, 0, static_cast<double>(aUnitsPerEm), static_cast<double>(aUnitsPerEm)};
  error = nullptr;
  rsvg_handle_render_document(handle, fContext, &viewport, &error);
  // A rendering error is dropped and does not change the result; part of the document may already
  // be drawn.
  if (error != nullptr) g_error_free(error);
  g_object_unref(handle);
  cairo_identity_matrix(fContext);
  return true;
}

}  // namespace quillane

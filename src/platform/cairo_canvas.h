// The engine's drawing canvas: path data and a canvas that fills and strokes
// it into a TBitmap32 through cairo. The glyph drawing, the rasters of
// optical metrics and spot removal and the off-screen glyph bitmaps draw on
// it; none of them sees cairo.
//
// Path data (TCanvasPath) is a list of commands with single-precision points
// in canvas pixels (x to the right, y downwards): move, line, quadratic
// curve, cubic curve and close. A path may hold several figures; each move
// starts one. A curve or line without a move before it starts at (0, 0).
//
// The canvas draws straight into the bitmap's pixels (cairo's ARGB32 has the
// same layout as the bitmap: $AARRGGBB words, row-major). Clear writes its
// colour exactly as given, alpha included. Fills and strokes blend over the
// pixels the way cairo does (premultiplied): on a background whose alpha is
// $FF (the usual opaque white) every pixel stays an ordinary opaque colour,
// and on a background of alpha 0 the colour bytes still hold the blend with
// the background's colour. Code that judges pixels as "dark" by their whole
// 32-bit value (below $00808080) was written for a drawing layer that
// leaves alpha 0: it reads RgbOfPixel, the pixel with its alpha byte
// masked, or IsDarkPixel.
//
// Drawing happens between BeginScene and EndScene; scenes nest, and only the
// outermost pair binds and releases the bitmap. The bitmap must keep its
// size while a scene is open. Drawing outside a scene raises
// ECanvasError.
//
// Every fill and stroke takes an opacity (0 to 1) that is multiplied into
// the alpha of its colour.
//
// SVG documents are drawn by librsvg; a document is read from its bytes
// alone and never loads another file.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bitmap32.h"
#include "rtl/exception.h"
#include "rtl/types.h"

// The cairo context, kept out of the callers' sight.
struct _cairo;
struct _cairo_surface;

namespace quillane {

QUILLANE_EXCEPTION(ECanvasError, Exception);

enum TCanvasPathCommandKind : uint8_t { pcMoveTo, pcLineTo, pcQuadCurveTo, pcCurveTo, pcClosePath };

struct TCanvasPathCommand {
  TCanvasPathCommandKind Kind = pcMoveTo;
  // pcMoveTo, pcLineTo: Points[0]. pcQuadCurveTo: the control point, then
  // the end point. pcCurveTo: two control points, then the end point.
  // pcClosePath: none.
  std::array<TPointF, 3> Points{};
  bool operator==(const TCanvasPathCommand&) const = default;
};

class TCanvasPath {
 public:
  // Inline: a glyph drawing adds every outline point through these.
  void MoveTo(const TPointF& aPoint) { fCommands.push_back({pcMoveTo, {aPoint}}); }
  void LineTo(const TPointF& aPoint) { fCommands.push_back({pcLineTo, {aPoint}}); }
  void QuadCurveTo(const TPointF& aControlPoint, const TPointF& aEndPoint) {
    fCommands.push_back({pcQuadCurveTo, {aControlPoint, aEndPoint}});
  }
  void CurveTo(const TPointF& aControlPoint1, const TPointF& aControlPoint2, const TPointF& aEndPoint) {
    fCommands.push_back({pcCurveTo, {aControlPoint1, aControlPoint2, aEndPoint}});
  }
  void ClosePath() { fCommands.push_back({pcClosePath, {}}); }
  void Clear() { fCommands.clear(); }

  bool Empty() const { return fCommands.empty(); }
  int32_t Count() const { return static_cast<int32_t>(fCommands.size()); }
  const std::vector<TCanvasPathCommand>& Commands() const { return fCommands; }

 private:
  std::vector<TCanvasPathCommand> fCommands;
};

// Non-zero winding, or even-odd ("alternate").
enum TCanvasFillRule : uint8_t { frNonZero, frEvenOdd };

// The colour bytes of a pixel without its alpha byte.
constexpr uint32_t RgbOfPixel(TColor32 aPixel) { return aPixel & 0x00FFFFFFu; }
// The pixel's colour bytes, read as one number, are below $00808080.
constexpr bool IsDarkPixel(TColor32 aPixel) { return RgbOfPixel(aPixel) < 0x00808080u; }

class TCairoCanvas {
 public:
  // The canvas draws on aBitmap, which must outlive it.
  explicit TCairoCanvas(TBitmap32& aBitmap);
  TCairoCanvas(const TCairoCanvas&) = delete;
  TCairoCanvas& operator=(const TCairoCanvas&) = delete;
  // Ends a scene still open.
  ~TCairoCanvas();

  TBitmap32& Bitmap() const { return fBitmap; }
  int32_t Width() const { return fBitmap.Width(); }
  int32_t Height() const { return fBitmap.Height(); }

  // False, with nothing begun, for a bitmap without pixels; otherwise opens
  // (or nests) a scene.
  bool BeginScene();
  // Closes the innermost scene; the outermost one writes everything into
  // the bitmap. Nothing happens without an open scene.
  void EndScene();
  bool InScene() const { return fSceneCount > 0; }

  // The rule of the following fills (non-zero at first).
  TCanvasFillRule FillRule() const { return fFillRule; }
  void SetFillRule(TCanvasFillRule aFillRule) { fFillRule = aFillRule; }
  // Anti-aliased edges (on at first); without, a pixel is covered or not by
  // its centre.
  bool Antialias() const { return fAntialias; }
  void SetAntialias(bool aAntialias) { fAntialias = aAntialias; }

  // Every pixel becomes exactly aColor (replaced, not blended).
  void Clear(TColor32 aColor);
  // Fills the figures of aPath (open ones closed implicitly) with aColor
  // blended over the pixels, by the current fill rule.
  void FillPath(const TCanvasPath& aPath, TColor32 aColor, float aOpacity = 1.0f);
  // Strokes aPath with aColor, a line aThickness pixels wide with round caps
  // and joins.
  void StrokePath(const TCanvasPath& aPath, TColor32 aColor, float aThickness, float aOpacity = 1.0f);
  // Fills the rectangle.
  void FillRect(const TRectF& aRect, TColor32 aColor, float aOpacity = 1.0f);
  // Fills the ellipse inscribed in aRect.
  void FillEllipse(const TRectF& aRect, TColor32 aColor, float aOpacity = 1.0f);
  // A straight line from aFrom to aTo, aThickness pixels wide.
  void DrawLine(const TPointF& aFrom, const TPointF& aTo, TColor32 aColor, float aThickness, float aOpacity = 1.0f);

  // The transform of the following drawing: (xx, yx, xy, yy, x0, y0), a
  // point (x, y) going to (xx x + xy y + x0, yx x + yy y + y0). The identity
  // at the start of every outermost scene.
  std::array<double, 6> Transform() const;
  void SetTransform(const std::array<double, 6>& aMatrix);

  // Draws the SVG document held in aBytes with a viewport of aUnitsPerEm
  // square under the transform (aScale, 0, 0, aScale, aOriginX, aOriginY),
  // then sets the identity transform. False, with nothing drawn and the
  // transform unchanged, when the bytes are no usable SVG document; true
  // means only that the document could be read.
  bool DrawSvgDocument(const std::vector<uint8_t>& aBytes, int32_t aUnitsPerEm, double aScale, double aOriginX,
                       double aOriginY);

 private:
  // Raises ECanvasError outside a scene.
  void CheckScene() const;
  void ApplyPath(const TCanvasPath& aPath);
  void SetSourceColor(TColor32 aColor, float aOpacity);

  TBitmap32& fBitmap;
  _cairo_surface* fSurface = nullptr;
  _cairo* fContext = nullptr;
  int32_t fSceneCount = 0;
  TCanvasFillRule fFillRule = frNonZero;
  bool fAntialias = true;
};

}  // namespace quillane

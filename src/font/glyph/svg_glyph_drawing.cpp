/*
 * Draws a glyph's SVG document on the canvas, with the background and guides beneath it when
 * called for a whole glyph. The calls narrow down to DrawSvgStream, which reads the stream into
 * memory and passes the bytes to the canvas.
 */
#include "font/glyph/svg_glyph_drawing.h"

#include <vector>

#include "font/glyph/glyph_drawing.h"
#include "platform/cairo_canvas.h"
#include "rtl/streams.h"

namespace quillane {

bool DrawSvgGlyph(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm,
                  const TOutlineDrawOptions& aOutlineDrawOptions,
                  const TOutlinePositionScaleTransformData& aTransform) {
  if (!aCanvas.BeginScene()) return false;
  // The destructor runs after the return expression, so the scene ends once the document is drawn,
  // and also when drawing throws.
  struct TEndScene {
    TCairoCanvas& Canvas;
    ~TEndScene() { Canvas.EndScene(); }
  } endScene{aCanvas};
  DrawGlyphBackground(aCanvas, aOutlineDrawOptions);
  DrawMetricGuides(aCanvas, aOutlineDrawOptions, aTransform.Matrix());
  return DrawCanvasSvgDocument(aCanvas, aSvgStream, aUnitsPerEm, aTransform.Scale, aTransform.Origin);
}

bool DrawCanvasSvgDocument(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm, double aScale,
                           const TPointF& aOrigin) {
  return DrawSvgStream(aCanvas, aSvgStream, aUnitsPerEm, aScale, aOrigin.X, aOrigin.Y);
}

bool DrawSvgStream(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm, double aScale, double aOriginX,
                   double aOriginY) {
  const int64_t size = aSvgStream.Size();
  if (size <= 0 || size > kMaxSvgDocumentSize) return false;
  aSvgStream.SetPosition(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Read may deliver fewer bytes than asked for; the buffer is cut to what arrived.
  bytes.resize(static_cast<size_t>(aSvgStream.Read(bytes.data(), size)));
  return aCanvas.DrawSvgDocument(bytes, aUnitsPerEm, aScale, aOriginX, aOriginY);
}

}  // namespace quillane

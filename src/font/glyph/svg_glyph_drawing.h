// Drawing the SVG document of an OpenType SVG colour glyph. The document's
// coordinate system has its origin on the baseline at the glyph origin and
// y growing downwards, one user unit per font unit; it is drawn with a
// viewport of units per em square under the transform (Scale, 0, 0, Scale,
// Origin.X, Origin.Y) of the position/scale record.
#pragma once

#include <cstdint>

#include "font/glyph/element_drawing.h"
#include "font/primitives/font_records.h"
#include "rtl/types.h"

namespace quillane {

class TCairoCanvas;
class TStream;

// The largest SVG document of one glyph that is drawn, in bytes.
constexpr int64_t kMaxSvgDocumentSize = 16384;

// In one scene: the background and the metric guides like every glyph,
// then the document. False, with nothing drawn, when the canvas refuses the
// scene; otherwise the result of DrawCanvasSvgDocument.
bool DrawSvgGlyph(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm,
                  const TOutlineDrawOptions& aOutlineDrawOptions,
                  const TOutlinePositionScaleTransformData& aTransform);
// DrawSvgStream at aScale and aOrigin.
bool DrawCanvasSvgDocument(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm, double aScale,
                           const TPointF& aOrigin);
// Draws the document read from position 0 of the stream. False, with
// nothing drawn, for an empty stream, one above kMaxSvgDocumentSize bytes
// or text that is no usable SVG document. True means only that the document
// could be read; afterwards the canvas transform is the identity (the one
// before is not restored).
bool DrawSvgStream(TCairoCanvas& aCanvas, TStream& aSvgStream, int32_t aUnitsPerEm, double aScale, double aOriginX,
                   double aOriginY);

}  // namespace quillane

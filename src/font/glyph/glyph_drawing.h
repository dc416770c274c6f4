// Drawing glyphs onto the engine's canvas: the background with the glyph's
// and the layer's tag colours, the metric guides (origin and advance lines
// with shaded margins, the baseline, all slanted for italics), the outline
// filled or stroked by the outline mode, underline and strikethrough bars,
// the nodes, and whole glyph runs under a time limit.
//
// T(x, y) below is a font point through the position/scale matrix:
// (Origin.X + Scale x, Origin.Y - Scale y), rounded to whole pixels like
// every point of the outline paths.
//
// The built-in glyph painter (BuiltInGlyphPainter) draws through these
// routines; it is what GlyphPainter() answers unless a test installed
// another.
#pragma once

#include <cstdint>

#include "font/glyph/element_drawing.h"
#include "font/glyph/glyph_layer.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/font_records.h"

namespace quillane {

class TBitmap32;
class TCairoCanvas;
class TOutlineElements;

// With FillBackground: the canvas cleared with BackgroundColor, then the
// tag colours (not 0) over it: with IncludeLayerTag the glyph's on the left
// half and the layer's on the right half, else the glyph's over all.
void DrawGlyphBackground(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions);
// With ShowMetrics: the origin line, the advance line with the margins
// outside the advance shaded (or a faint tint of the line colour over all
// for an advance of 0), and the baseline, slanted by SlantAngle about the
// origin on the baseline. The caller has begun the scene.
void DrawMetricGuides(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix);
// The whole glyph scene: background, guides, the outline, the bars and the
// nodes. FontException "Invalid GlyphOutlineMode" before anything is drawn
// for gomNotInitialized; nothing for a canvas without pixels.
void DrawOutline(TCairoCanvas& aCanvas, TOutlineElements& aElements, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TOutlinePositionScaleTransformData& aTransform);
// DrawGlyphBackground and DrawMetricGuides in one scene.
void DrawBackgroundAndMetrics(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                              const TOutlinePositionScaleTransformData& aTransform);
// The pixel width of a stroke aWidth wide: below a scale of 0.25 it grows
// with the scale (4 aWidth Scale); never below 1.
float ScaledStrokeWidth(float aWidth, const TOutlinePositionScaleTransformData& aTransform);
// Draws the run's glyphs on aBitmap at aScale, each at its draw position,
// and answers how many glyphs were visited: after more than 200 glyphs the
// drawing stops once more than a second has passed. Line breaks are
// counted, not drawn. 0 for a bitmap without pixels.
int32_t DrawGlyphRun(TBitmap32& aBitmap, TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelectedGlyphs,
                     double aScale, const TOutlineDrawOptions& aOutlineDrawOptions,
                     const TRunDrawColors& aRunDrawColors);

// The painter the glyph layers draw through unless another is installed.
IGlyphPainter& BuiltInGlyphPainter();

}  // namespace quillane

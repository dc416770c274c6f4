/*
 * Paints glyph outlines, with their background, metric guides, decoration bars and node marks, on
 * a Cairo canvas. DrawOutline is the core: it turns the elements into a closed and an open path,
 * then paints from the back to the front. DrawGlyphRun calls for the background once and has each
 * glyph's layer draw itself with options and a transform adjusted for that glyph. The built-in
 * painter offers the same drawing functions through IGlyphPainter and stacks colour layers by
 * repeated DrawOutline calls. What gets painted is switched by the options, so code that draws
 * several times on one canvas works on a copy and turns the background off after its first pass.
 * Scenes are opened by a guard in each function and nest when one function calls another.
 */
#include "font/glyph/glyph_drawing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "font/container/color_glyphs.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/bitmap_pool.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "font/glyph/path_sink.h"
#include "font/glyph/svg_glyph_drawing.h"
#include "font/variation/font_masters.h"
#include "platform/cairo_canvas.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"
#include "runtime/services/utilities.h"

namespace quillane {

namespace {

// How far the margin bands reach beyond the canvas, so that their slanted
// edges cross the whole canvas at any angle.
constexpr float kBandReach = 50000.0f;
// A glyph run is cut short after this many glyphs once the time is up.
constexpr int32_t kRunGlyphsBeforeTimeLimit = 200;
constexpr uint32_t kRunTimeLimitMs = 1000;

// Ends the scene it began, also when drawing raises.
class TSceneGuard {
 public:
  // A scene that did not begin must not be ended, so the result is kept for the destructor;
  // callers ask Begun() and leave without drawing when it is false.
  explicit TSceneGuard(TCairoCanvas& aCanvas) : fCanvas(aCanvas), fBegun(aCanvas.BeginScene()) {}
  ~TSceneGuard() {
    if (fBegun) fCanvas.EndScene();
  }
  TSceneGuard(const TSceneGuard&) = delete;
  TSceneGuard& operator=(const TSceneGuard&) = delete;
  bool Begun() const { return fBegun; }

 private:
  TCairoCanvas& fCanvas;
  bool fBegun = false;
};

TPointF MapPoint(double aX, double aY, const TCM& aMatrix) { return TransformToPointF({aX, aY}, aMatrix); }

// The filled rectangle between two mapped font points.
void FillBar(TCairoCanvas& aCanvas, const TPointF& aCorner1, const TPointF& aCorner2, TColor32 aColor) {
  // The matrix may flip or mirror the axes, so the mapped corners can come in any order; sorting
  // them gives a rectangle whose left and top are the smaller values.
  aCanvas.FillRect({std::min(aCorner1.X, aCorner2.X), std::min(aCorner1.Y, aCorner2.Y),
                    std::max(aCorner1.X, aCorner2.X), std::max(aCorner1.Y, aCorner2.Y)},
                   aColor);
}

void DrawNodes(TCairoCanvas& aCanvas, TOutlineElements& aElements, const TOutlineDrawOptions& aOptions,
               const TCM& aMatrix) {
  for (int32_t e = 0; e < aElements.Count(); ++e) {
    TOutlineElement* element = aElements.Element(e);
    // Only path elements have a contour of their own to mark, and the cast below relies on this
    // test.
    if (element->ElementType() != etPath) continue;
    const TContour& contour = static_cast<TOutlinePath*>(element)->Contour();
    for (int32_t i = 0; i < contour.Count(); ++i) {
      const TTrueTypePoint& point = *contour[i];
      const TPointF centre = TransformToPointF(point.Coordinate, aMatrix);
      // The radius is added after the mapping, in canvas units, so the node marks keep their size
      // at every zoom.
      const float radius = point.OnCurve ? aOptions.NodeRadiusOn : aOptions.NodeRadiusOff;
      aCanvas.FillEllipse({centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius},
                          aOptions.NodeColor);
    }
  }
}

// The two paths DrawOutline builds, one pair per thread reused from glyph
// to glyph; Take hands out the thread's pair, or a fresh pair while that
// one is in use (a drawing nested in another). Release clears and frees the
// pair, whatever happens.
class TDrawOutlinePaths {
 public:
  TCanvasPath Closed;
  TCanvasPath Open;

  static TDrawOutlinePaths& Take() {
    thread_local TDrawOutlinePaths reused;
    // The flag, not a lock, guards the pair: it is thread-local, so only a nested drawing on the
    // same thread can find it in use.
    if (!reused.fInUse) {
      reused.fInUse = true;
      return reused;
    }
    TDrawOutlinePaths* fresh = new TDrawOutlinePaths;
    fresh->fInUse = true;
    fresh->fOwned = true;
    return *fresh;
  }
  void Release() {
    // A fresh pair deletes itself here, so no reference to it or to its paths may be used after
    // Release.
    if (fOwned) {
      delete this;
      return;
    }
    Closed.Clear();
    Open.Clear();
    fInUse = false;
  }

 private:
  bool fInUse = false;
  bool fOwned = false;
};

// Gives the paths back when the drawing ends or raises.
class TDrawOutlinePathsRelease {
 public:
  explicit TDrawOutlinePathsRelease(TDrawOutlinePaths& aPaths) : fPaths(aPaths) {}
  ~TDrawOutlinePathsRelease() { fPaths.Release(); }
  TDrawOutlinePathsRelease(const TDrawOutlinePathsRelease&) = delete;
  TDrawOutlinePathsRelease& operator=(const TDrawOutlinePathsRelease&) = delete;

 private:
  TDrawOutlinePaths& fPaths;
};

}  // namespace

void DrawGlyphBackground(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions) {
  if (!aOutlineDrawOptions.FillBackground) return;
  TSceneGuard scene(aCanvas);
  if (!scene.Begun()) return;
  // Clear covers the whole canvas, so this has to run before anything else is drawn; the tag
  // colours then go over the background.
  aCanvas.Clear(aOutlineDrawOptions.BackgroundColor);
  const float width = static_cast<float>(aCanvas.Width());
  const float height = static_cast<float>(aCanvas.Height());
  const float centreX = width / 2;
  // With the layer tag included the canvas is split down the middle, glyph tag left and layer tag
  // right: a width of 101 splits at 50.5. A tag colour of 0 means no tag and leaves the background
  // showing in its part.
  if (aOutlineDrawOptions.IncludeLayerTag) {
    if (aOutlineDrawOptions.GlyphTagColor != 0) {
      aCanvas.FillRect({0, 0, centreX, height}, aOutlineDrawOptions.GlyphTagColor);
    }
    if (aOutlineDrawOptions.LayerTagColor != 0) {
      aCanvas.FillRect({centreX, 0, width, height}, aOutlineDrawOptions.LayerTagColor);
    }
  } else if (aOutlineDrawOptions.GlyphTagColor != 0) {
    aCanvas.FillRect({0, 0, width, height}, aOutlineDrawOptions.GlyphTagColor);
  }
}

void DrawMetricGuides(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions, const TCM& aMatrix) {
  if (!aOutlineDrawOptions.ShowMetrics) return;
  const TPointF p0 = MapPoint(aOutlineDrawOptions.SlantOffset, 0, aMatrix);
  const TRectF r{0, 0, static_cast<float>(aCanvas.Width()), static_cast<float>(aCanvas.Height())};
  // SlantAngle is in degrees. At 45 the factor is 1, so a guide point 100 units above the
  // baseline, where Y is smaller by 100, moves 100 to the left; on the baseline nothing moves.
  const double slant = std::tan(aOutlineDrawOptions.SlantAngle * std::numbers::pi / 180);
  // Shears x by the distance from the baseline, about the origin: a
  // positive angle leans the guides to the left above the baseline.
  const auto slanted = [&](float aX, float aY) {
    return TPointF{static_cast<float>(aX + (static_cast<double>(aY) - p0.Y) * slant), aY};
  };
  const auto addBand = [&](TCanvasPath& aPath, float aOuterX, float aInnerX) {
    aPath.MoveTo(slanted(aOuterX, r.Top));
    aPath.LineTo(slanted(aOuterX, r.Bottom));
    aPath.LineTo(slanted(aInnerX, r.Bottom));
    aPath.LineTo(slanted(aInnerX, r.Top));
    aPath.ClosePath();
  };
  TCanvasPath path;
  // The inner edge of this band is the slanted line through the glyph origin; its outer edge lies
  // far off the canvas.
  addBand(path, r.Left - kBandReach, p0.X);
  // Without an advance there is no right margin to shade. The whole canvas gets a faint tint
  // instead, and stroking the single band makes its inner edge visible as a line at the origin.
  if (aOutlineDrawOptions.AdvanceWidth == 0) {
    aCanvas.FillRect(r, aOutlineDrawOptions.LineColor, 0.04f);
    aCanvas.StrokePath(path, aOutlineDrawOptions.LineColor, 0.1f);
  } else {
    const TPointF p1 =
        MapPoint(static_cast<double>(aOutlineDrawOptions.SlantOffset) + aOutlineDrawOptions.AdvanceWidth, 0, aMatrix);
    // The second band mirrors the first from the advance position outwards, so filling both leaves
    // the glyph's own advance unshaded.
    addBand(path, r.Right + kBandReach, p1.X);
    aCanvas.FillPath(path, AdjustBrightness(aOutlineDrawOptions.BackgroundColor, -30), 0.4f);
  }
  aCanvas.DrawLine({r.Left, p0.Y}, {r.Right, p0.Y}, aOutlineDrawOptions.LineColor, 0.1f);
}

void DrawOutline(TCairoCanvas& aCanvas, TOutlineElements& aElements, const TOutlineDrawOptions& aOutlineDrawOptions,
                 const TOutlinePositionScaleTransformData& aTransform) {
  const TOutlineDrawOptions& o = aOutlineDrawOptions;
  const TCM matrix = aTransform.Matrix();
  // The canvas copies a path into its drawing at every fill and stroke and
  // keeps no reference to it, so the paths need no deferred freeing (the
  // collector's thread would be woken for every glyph drawn).
  // The thread's paths are reused (cleared, their storage kept); a drawing
  // nested in this one (a painter drawing from inside) takes paths of its
  // own.
  TDrawOutlinePaths& paths = TDrawOutlinePaths::Take();
  TCanvasPath* pathClosed = &paths.Closed;
  TCanvasPath* pathOpen = &paths.Open;
  // Stands directly after Take so that the pair is given back on each way out below, the early
  // returns and the exception for a bad mode included.
  const TDrawOutlinePathsRelease release(paths);
  TCanvasPathSink sinkClosed(*pathClosed);
  TCanvasPathSink sinkOpen(*pathOpen);
  aElements.AddToPath(sinkClosed, sinkOpen, o, matrix);

  // Checked before the scene begins, so an invalid mode raises with nothing painted, and does so
  // even for an empty canvas.
  if (o.GlyphOutlineMode != gomFMX_Winding && o.GlyphOutlineMode != gomFMX_Alternate &&
      o.GlyphOutlineMode != gomFMX_OpenContours) {
    RaiseFontException("Invalid GlyphOutlineMode");
  }
  if (aCanvas.Width() == 0 || aCanvas.Height() == 0) return;
  TSceneGuard scene(aCanvas);
  if (!scene.Begun()) return;
  DrawGlyphBackground(aCanvas, o);
  DrawMetricGuides(aCanvas, o, matrix);

  // Open contours left out of the drawing are in the open path too.
  const bool drawOpen = o.OpenContourMode != ocmExclude;
  // This mode fills nothing: contours are stroked in the fill colour with StrokeWidth, whereas the
  // line drawing further down uses LineColor and PenWidth.
  if (o.GlyphOutlineMode == gomFMX_OpenContours) {
    if (o.FillOutline) {
      const float width = ScaledStrokeWidth(o.StrokeWidth, aTransform);
      aCanvas.StrokePath(*pathClosed, o.FillColor, width);
      if (drawOpen) aCanvas.StrokePath(*pathOpen, o.FillColor, width);
    }
  } else {
    aCanvas.SetFillRule(o.GlyphOutlineMode == gomFMX_Alternate ? frEvenOdd : frNonZero);
    if (o.FillOutline) {
      aCanvas.FillPath(*pathClosed, o.FillColor);
      // Filling joins the ends of an open contour, so open contours are filled only in edit mode
      // and only when they are to be treated as closed.
      if (o.EditMode && o.OpenContourMode == ocmClose) aCanvas.FillPath(*pathOpen, o.FillColor);
    }
  }
  // Comes after the fill, which would otherwise cover the inner half of the line.
  if (o.DrawLine) {
    const float width = ScaledStrokeWidth(o.PenWidth, aTransform);
    aCanvas.StrokePath(*pathClosed, o.LineColor, width);
    if (o.EditMode && drawOpen) aCanvas.StrokePath(*pathOpen, o.LineColor, width);
  }

  if (o.ShowUnderline) {
    // The position is the top edge of the bar and the thickness goes down from it: position -100
    // with thickness 50 gives a bar from -100 to -150 in font units.
    FillBar(aCanvas, MapPoint(0, o.UnderlinePosition, matrix),
            MapPoint(o.AdvanceWidth, static_cast<double>(o.UnderlinePosition) - o.UnderlineThickness, matrix),
            o.LineColor);
  }
  if (o.ShowStrikethrough) {
    FillBar(aCanvas, MapPoint(0, o.StrikethroughPosition, matrix),
            MapPoint(o.AdvanceWidth, static_cast<double>(o.StrikethroughPosition) - o.StrikethroughSize, matrix),
            o.LineColor);
  }
  if (o.ShowNodes) DrawNodes(aCanvas, aElements, o, matrix);
}

void DrawBackgroundAndMetrics(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                              const TOutlinePositionScaleTransformData& aTransform) {
  TSceneGuard scene(aCanvas);
  if (!scene.Begun()) return;
  DrawGlyphBackground(aCanvas, aOutlineDrawOptions);
  DrawMetricGuides(aCanvas, aOutlineDrawOptions, aTransform.Matrix());
}

float ScaledStrokeWidth(float aWidth, const TOutlinePositionScaleTransformData& aTransform) {
  // Below a scale of 0.25 the width shrinks in proportion, and the factor 4 makes it meet the
  // constant width at exactly 0.25. A width of 8 at scale 0.1 gives 3.2; a width of 2 would give
  // 0.8 and is raised to the minimum of 1.
  if (aTransform.Scale < 0.25) return std::max(1.0f, static_cast<float>(aWidth * 4 * aTransform.Scale));
  return std::max(1.0f, aWidth);
}

int32_t DrawGlyphRun(TBitmap32& aBitmap, TGlyphRun& aGlyphRun, const TGlyphPositioningList* aSelectedGlyphs,
                     double aScale, const TOutlineDrawOptions& aOutlineDrawOptions,
                     const TRunDrawColors& aRunDrawColors) {
  if (aBitmap.Width() < 1 || aBitmap.Height() < 1) return 0;
  TCairoCanvas canvas(aBitmap);
  const uint32_t start = GetTickCount();
  TSceneGuard scene(canvas);
  if (!scene.Begun()) return 0;
  TOutlineDrawOptions options = aOutlineDrawOptions;
  DrawGlyphBackground(canvas, options);
  // Each glyph is drawn with these options; with the background left on, every glyph would wipe
  // out the ones before it.
  options.FillBackground = false;

  TOutlinePositionScaleTransformData transform;
  transform.Scale = aScale;
  int32_t count = 0;
  for (int32_t s = 0; s < aGlyphRun.Count(); ++s) {
    TScriptSegment& segment = aGlyphRun.Items(s);
    const TVariationMetrics& metrics = segment.MetricsInstance().Metrics();
    // Thickness and position come from the metrics of each segment, so the bars can change along a
    // run that mixes fonts or instances.
    if (aGlyphRun.Underline()) {
      options.ShowUnderline = true;
      options.UnderlineThickness = metrics.UnderlineThickness();
      options.UnderlinePosition = metrics.UnderlinePosition();
    }
    if (aGlyphRun.StrikeThrough()) {
      options.ShowStrikethrough = true;
      options.StrikethroughSize = metrics.StrikeoutSize();
      options.StrikethroughPosition = metrics.StrikeoutPosition();
    }
    transform.Layer = segment.LayerInstance().Layer();
    for (int32_t g = 0; g < segment.Count(); ++g) {
      TGlyphPositioning& position = segment.Items(g);
      // The positioning adjustment is part of the advance, so underline and strikethrough bars
      // span the width the glyph really takes up in the run.
      options.AdvanceWidth = position.AdvanceWidth() + position.XAdvance();
      if (!aRunDrawColors.KeepOptionsColor) options.FillColor = aRunDrawColors.GlyphColor;
      if (aSelectedGlyphs != nullptr &&
          std::find(aSelectedGlyphs->begin(), aSelectedGlyphs->end(), &position) != aSelectedGlyphs->end()) {
        // Selection goes before class colouring: a selected mark gets SelectedColor, not
        // MarkColor.
        options.FillColor = aRunDrawColors.SelectedColor;
      } else if (aRunDrawColors.ColorByGlyphClass) {
        options.FillColor = position.ActsAsMark() ? aRunDrawColors.MarkColor : aRunDrawColors.BaseColor;
      }
      transform.Origin = position.GetGlyphDrawPos();
      // A line break has nothing to draw but is still counted, so the result is a number of run
      // positions, not of painted glyphs.
      if (!position.IsNewLine()) position.Layer().DrawOnBitmap(canvas, options, transform);
      ++count;
      // Both limits must be passed: the first 200 glyphs are drawn however long they take, and
      // from the 201st on the run stops once more than 1000 ms have gone by. The unsigned
      // subtraction stays right when the tick counter wraps round to 0. A result below the run's
      // glyph count tells the caller that the rest was left out.
      if (count > kRunGlyphsBeforeTimeLimit && GetTickCount() - start > kRunTimeLimitMs) return count;
    }
  }
  return count;
}

// ---- the built-in painter

namespace {

// Keeps no state, which lets one instance serve all callers.
class TBuiltInGlyphPainter final : public IGlyphPainter {
 public:
  void DrawOutline(TCairoCanvas& aCanvas, TOutlineBase& aOutline, const TOutlineDrawOptions& aOptions,
                   const TOutlinePositionScaleTransformData& aTransform) override {
    // The namespace is needed because the member of the same name hides the free function inside
    // this class.
    quillane::DrawOutline(aCanvas, aOutline.Elements(), aOptions, aTransform);
  }

  // The layers bottom first, each in its palette colour when filled; only
  // the bottom layer paints the background and the guides.
  void DrawColorGlyphs(TCairoCanvas& aCanvas, TColorGlyphs& aColorGlyphs, const TOutlineDrawOptions& aOptions,
                       const TOutlinePositionScaleTransformData& aTransform, int32_t aPaletteIndex) override {
    TOutlineDrawOptions options = aOptions;
    // A glyph without colour layers has no bottom layer to paint the background and guides, so
    // they are drawn here.
    if (aColorGlyphs.Count() == 0) {
      DrawBackgroundAndMetrics(aCanvas, options, aTransform);
      return;
    }
    for (int32_t i = 0; i < aColorGlyphs.Count(); ++i) {
      const TColorGlyph& layer = aColorGlyphs.GetItem(i);
      TGlyphContainer* glyph = layer.Glyph();
      if (options.FillOutline) {
        options.FillColor =
            glyph->FontContainer()->Palettes().Items(aPaletteIndex).GetColor(layer.PaletteEntryIndex());
      }
      // The instance owns the layer whose outline is drawn, so it has to live until DrawOutline
      // returns.
      const std::unique_ptr<TLayerInstance> instance = glyph->Layers().InstanceNeededEx(aTransform.Layer);
      quillane::DrawOutline(aCanvas, instance->Layer().Outline().Elements(), options, aTransform);
      // DrawOutline clears the canvas when the background is on, so a second layer would erase the
      // first.
      options.FillBackground = false;
      options.ShowMetrics = false;
    }
  }

  void DrawSvgDocument(TCairoCanvas& aCanvas, TGlyphContainer& aGlyph, const TOutlineDrawOptions& aOptions,
                       const TOutlinePositionScaleTransformData& aTransform, int32_t aUnitsPerEm) override {
    DrawSvgGlyph(aCanvas, aGlyph.ColorSVGDocument(), aUnitsPerEm, aOptions, aTransform);
  }

  void DrawLayerOnBitmap(TBitmap32& aBitmap, TBaseGlyphLayer& aLayer, const TOutlineDrawOptions& aOptions,
                         const TOutlinePositionScaleTransformData& aTransform) override {
    // Unqualified, this call would find the member itself and recurse without end, as the
    // arguments are the same.
    quillane::DrawLayerOnBitmap(aBitmap, aLayer, aOptions, aTransform);
  }
};

}  // namespace

IGlyphPainter& BuiltInGlyphPainter() {
  // Built at the first call, which C++ makes safe across threads, and kept until the program ends;
  // callers must not delete it.
  static TBuiltInGlyphPainter painter;
  return painter;
}

}  // namespace quillane

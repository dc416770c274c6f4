/*
 * Draws small outlines, layers and glyph runs into bitmaps and checks single pixels or whole-image
 * coverage against values worked out from the transform. Most tests go through the real painter,
 * while the dispatch and run tests install a recording one, so that call counts, fill colours and
 * elapsed time can be read instead of pixels. The painter and the tick count are process-wide
 * settings, so scope and fixture destructors reset them before the next test. One group loads real
 * glyphs with FreeType and compares the fill with FreeType's own rasteriser.
 */
#include "font/glyph/glyph_drawing.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "font/container/color_glyphs.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "layer_test_support.h"
#include "platform/cairo_canvas.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"
#include "support/freetype_raster.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::Square;
using layer_test::TTwoMasterFont;
using outline_test::MakeContour;
using outline_test::TPt;

constexpr TColor32 kWhite = 0xFFFFFFFFu;
constexpr TColor32 kBlack = 0xFF000000u;

// Line drawing is switched off so that ink comes from the fill alone. Tests that want strokes,
// metrics, bars or nodes change the returned copy.
TOutlineDrawOptions WhiteBackground() {
  TOutlineDrawOptions options = InitOutlineDrawOptions(96);
  options.FillBackground = true;
  options.BackgroundColor = kWhite;
  options.DrawLine = false;
  return options;
}

// The origin is the pixel where font point (0, 0) lands. Font y grows upwards and pixel y
// downwards, so with At(5, 15, 0.1) the font point (100, 100) lands on pixel position (15, 5).
TOutlinePositionScaleTransformData At(float aX, float aY, double aScale) {
  TOutlinePositionScaleTransformData transform;
  transform.Origin = {aX, aY};
  transform.Scale = aScale;
  return transform;
}

// One channel is enough where the picture is grey, as with black ink or tint on white: 255 is bare
// background and lower values mean more ink.
int Red(const TBitmap32& aBitmap, int aX, int aY) { return RedComponent(aBitmap.Pixel(aX, aY)); }

// Records what the layers ask of the painter; each outline drawn advances
// the test clock by Step milliseconds.
class TRecordingPainter : public IGlyphPainter {
 public:
  void DrawOutline(TCairoCanvas&, TOutlineBase&, const TOutlineDrawOptions& aOptions,
                   const TOutlinePositionScaleTransformData&) override {
    // The canvas is left untouched, so tests using this painter judge calls and colours, not
    // pixels. FillColors gains one entry per call, in drawing order.
    ++Outlines;
    FillColors.push_back(aOptions.FillColor);
    Now += Step;
  }
  void DrawColorGlyphs(TCairoCanvas&, TColorGlyphs&, const TOutlineDrawOptions&,
                       const TOutlinePositionScaleTransformData&, int32_t) override {}
  void DrawSvgDocument(TCairoCanvas&, TGlyphContainer&, const TOutlineDrawOptions&,
                       const TOutlinePositionScaleTransformData&, int32_t) override {}
  void DrawLayerOnBitmap(TBitmap32&, TBaseGlyphLayer&, const TOutlineDrawOptions&,
                         const TOutlinePositionScaleTransformData&) override {
    ++Bitmaps;
  }

  int32_t Outlines = 0;
  int32_t Bitmaps = 0;
  std::vector<TAlphaColor> FillColors;
  uint32_t Now = 1000;
  // At zero the clock stands still, so a run cannot use up its time. A test sets a positive step
  // to make drawing appear slow without waiting.
  uint32_t Step = 0;
};

// Holds only the registration, not the painter, which must outlive the scope. The destructor
// installs null rather than the previous painter, so an inner scope would also end the effect of
// an outer one.
class TPainterScope {
 public:
  explicit TPainterScope(IGlyphPainter& aPainter) { SetGlyphPainter(&aPainter); }
  ~TPainterScope() { SetGlyphPainter(nullptr); }
};

TEST(GlyphDrawing, TheBuiltInPainterDrawsUnlessATestInstalledAnother) {
  TTwoMasterFont font;
  TGlyphLayerMaster& layer = font.Layer(0, 0);
  // Through At(5, 15, 0.1) the 100-unit square covers pixels 5 to 15 both ways: (10, 10) is inside
  // it and (2, 2) shows background.
  layer.Outline().Elements().AddPath(Square(0, 0, 100));
  TBitmap32 bitmap(20, 20);
  bitmap.Clear(kWhite);
  {
    TCairoCanvas canvas(bitmap);
    layer.DrawOnBitmap(canvas, WhiteBackground(), At(5, 15, 0.1));
  }
  EXPECT_EQ(bitmap.Pixel(10, 10), kBlack);
  EXPECT_EQ(bitmap.Pixel(2, 2), kWhite);

  TRecordingPainter painter;
  // From here on both layer calls must reach the recording painter: DrawOnBitmap takes a canvas
  // and counts as an outline, DrawAlpha takes a bitmap and counts as a bitmap.
  TPainterScope scope(painter);
  TCairoCanvas canvas(bitmap);
  layer.DrawOnBitmap(canvas, WhiteBackground(), At(5, 15, 0.1));
  layer.DrawAlpha(bitmap, WhiteBackground(), At(5, 15, 0.1));
  EXPECT_EQ(painter.Outlines, 1);
  EXPECT_EQ(painter.Bitmaps, 1);
}

TEST(GlyphDrawing, StrokeWidthsAndDrawOptions) {
  // The four results fit width times min(1, 4 * scale), with a floor of 1. Width 2 at 0.2 gives 2
  // * 0.8 = 1.6, width 3 at 0.25 keeps its full 3, and both 0.4 and 0.5 are raised to 1.
  EXPECT_FLOAT_EQ(ScaledStrokeWidth(1, At(0, 0, 0.1)), 1.0f);
  EXPECT_FLOAT_EQ(ScaledStrokeWidth(2, At(0, 0, 0.2)), 1.6f);
  EXPECT_FLOAT_EQ(ScaledStrokeWidth(3, At(0, 0, 0.25)), 3.0f);
  EXPECT_FLOAT_EQ(ScaledStrokeWidth(0.5f, At(0, 0, 1)), 1.0f);

  TTwoMasterFont font;
  font.Font().GlobalMetrics().UnitsPerEm = 2048;
  TOutlineDrawOptions options;
  font.Font().InitOutlineDrawOptions(options, 96, gdmColorCOLR, gomFMX_OpenContours, false, false);
  // For open contours the stroke width follows the em size: 2048 gives 8, or 16 in the later call
  // with both flags true. An em of 100 still gives 1, so the width does not drop to zero.
  EXPECT_EQ(options.StrokeWidth, 8);
  EXPECT_EQ(options.GlyphDrawMode, gdmColorCOLR);
  EXPECT_EQ(options.GlyphOutlineMode, gomFMX_OpenContours);
  EXPECT_FALSE(options.FillOutline);
  EXPECT_EQ(options.PaletteIndex, font.Font().ColorPaletteIndex());
  font.Font().InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_OpenContours, true, true);
  EXPECT_EQ(options.StrokeWidth, 16);
  font.Font().GlobalMetrics().UnitsPerEm = 100;
  font.Font().InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_OpenContours, true, false);
  EXPECT_EQ(options.StrokeWidth, 1);
  font.Font().InitOutlineDrawOptions(options, 96, gdmMonochrome, gomFMX_Winding, true, false);
  // The options object is reused and held 1 from the call before, so 10 shows that the winding
  // mode sets its own width instead of keeping what it finds.
  EXPECT_EQ(options.StrokeWidth, 10);
}

TEST(GlyphDrawing, AnUninitialisedOutlineModeRaisesBeforeAnythingIsDrawn) {
  TTwoMasterFont font;
  TOutlineElements& elements = font.Layer(0, 0).Outline().Elements();
  elements.AddPath(Square(0, 0, 100));
  TOutlineDrawOptions options = WhiteBackground();
  options.GlyphOutlineMode = gomNotInitialized;
  // Size 0 proves that the mode is checked even when there is no surface to draw on, so an early
  // return for empty bitmaps must not come before the check.
  for (int size : {0, 10}) {
    TBitmap32 bitmap(size, size);
    if (size > 0) bitmap.Clear(0xFF123456u);
    TCairoCanvas canvas(bitmap);
    try {
      DrawOutline(canvas, elements, options, At(0, 10, 0.1));
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid GlyphOutlineMode");
    }
    if (size > 0) {
      // At 0.1 the square would cover the whole 10 by 10 bitmap, and the background would be
      // white. The old colour therefore shows that neither was painted before the exception.
      EXPECT_EQ(bitmap.Pixel(5, 5), 0xFF123456u);
    }
  }
}

TEST(GlyphDrawing, TagColoursFillTheirHalves) {
  TBitmap32 bitmap(20, 10);
  TOutlineDrawOptions options = WhiteBackground();
  options.IncludeLayerTag = true;
  options.GlyphTagColor = 0xFFFF0000u;
  options.LayerTagColor = 0xFF0000FFu;
  TCairoCanvas canvas(bitmap);
  DrawBackgroundAndMetrics(canvas, options, At(0, 0, 1));
  // The bitmap is 20 pixels wide, so x 4 lies in the left half, which takes the glyph tag, and x
  // 15 in the right half, which takes the layer tag.
  EXPECT_EQ(bitmap.Pixel(4, 5), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(15, 5), 0xFF0000FFu);
  // A tag colour of 0 means no tag, and the plain background must then cover the halves painted
  // before.
  options.GlyphTagColor = options.LayerTagColor = 0;
  DrawBackgroundAndMetrics(canvas, options, At(0, 0, 1));
  EXPECT_EQ(bitmap.Pixel(4, 5), kWhite);
  options.IncludeLayerTag = false;
  options.GlyphTagColor = 0xFF00FF00u;
  DrawBackgroundAndMetrics(canvas, options, At(0, 0, 1));
  // Without the layer tag the glyph tag fills the full width, so its colour now also appears in
  // the right half.
  EXPECT_EQ(bitmap.Pixel(15, 5), 0xFF00FF00u);
}

// How far the left margin's shading reaches into a row, in pixels.
double ShadedWidth(const TBitmap32& aBitmap, int aRow, int aUpTo) {
  double width = 0;
  // A fully shaded margin pixel has red 243, 12 below white, so each contributes 1 and an
  // antialiased edge pixel contributes its fraction. aUpTo must lie between the two guides, or
  // shading from the right margin is added in.
  for (int x = 0; x < aUpTo; ++x) width += (255 - Red(aBitmap, x, aRow)) / 12.0;
  return width;
}

TEST(GlyphDrawing, MetricGuidesShadeTheMarginsOutsideTheAdvance) {
  TBitmap32 bitmap(100, 100);
  TOutlineDrawOptions options = WhiteBackground();
  options.ShowMetrics = true;
  options.LineColor = kBlack;
  TCairoCanvas canvas(bitmap);

  // Without an advance the whole canvas gets a faint tint of the line
  // colour and no margin is shaded.
  DrawBackgroundAndMetrics(canvas, options, At(30, 80, 0.1));
  EXPECT_NEAR(Red(bitmap, 10, 40), 245, 1);
  EXPECT_NEAR(Red(bitmap, 60, 40), 245, 1);
  EXPECT_NEAR(Red(bitmap, 90, 40), 245, 1);

  options.AdvanceWidth = 400;
  DrawBackgroundAndMetrics(canvas, options, At(30, 80, 0.1));
  // With the origin at x 30 and an advance of 400 * 0.1 = 40 pixels, the guides stand at x 30 and
  // 70. Pixels 10 and 85 are outside them and 50 is inside, which stays pure white.
  EXPECT_EQ(Red(bitmap, 10, 40), 243);
  EXPECT_EQ(Red(bitmap, 50, 40), 255);
  EXPECT_EQ(Red(bitmap, 85, 40), 243);
  EXPECT_NEAR(ShadedWidth(bitmap, 40, 50), 30, 0.3);

  // A positive angle leans the guides to the left above the baseline.
  options.SlantAngle = 45;
  DrawBackgroundAndMetrics(canvas, options, At(30, 80, 0.1));
  EXPECT_NEAR(ShadedWidth(bitmap, 75, 50) - ShadedWidth(bitmap, 65, 50), 10, 0.3);
  // The centre of row 75 is 4.5 pixels above the baseline at 80, and at 45 degrees the guide
  // shifts by the same amount: 30 - 4.5 = 25.5. Ten rows higher it has moved ten pixels more.
  EXPECT_NEAR(ShadedWidth(bitmap, 75, 50), 25.5, 0.3);
  options.SlantAngle = -45;
  DrawBackgroundAndMetrics(canvas, options, At(30, 80, 0.1));
  EXPECT_NEAR(ShadedWidth(bitmap, 65, 50) - ShadedWidth(bitmap, 75, 50), 10, 0.3);
}

TEST(GlyphDrawing, OverlapsFollowTheFillRule) {
  TTwoMasterFont font;
  TOutlineElements& elements = font.Layer(0, 0).Outline().Elements();
  elements.AddPath(Square(0, 0, 600));
  elements.AddPath(Square(300, 300, 600));
  TOutlineDrawOptions options = WhiteBackground();
  TBitmap32 bitmap(100, 100);
  TCairoCanvas canvas(bitmap);
  options.GlyphOutlineMode = gomFMX_Winding;
  DrawOutline(canvas, elements, options, At(0, 100, 0.1));
  // At 0.1 the squares overlap in pixels 30 to 60 across and 40 to 70 down. (45, 55) lies in the
  // overlap, which winding fills and even-odd leaves empty; (15, 85) lies in the first square
  // alone and is filled by both.
  EXPECT_EQ(bitmap.Pixel(45, 55), kBlack);
  EXPECT_EQ(bitmap.Pixel(15, 85), kBlack);
  options.GlyphOutlineMode = gomFMX_Alternate;
  DrawOutline(canvas, elements, options, At(0, 100, 0.1));
  EXPECT_EQ(bitmap.Pixel(45, 55), kWhite);
  EXPECT_EQ(bitmap.Pixel(15, 85), kBlack);
  EXPECT_EQ(canvas.FillRule(), frEvenOdd);

  // Open contours: the outline is stroked instead of filled.
  options.GlyphOutlineMode = gomFMX_OpenContours;
  options.StrokeWidth = 10;
  DrawOutline(canvas, elements, options, At(0, 100, 0.1));
  EXPECT_EQ(bitmap.Pixel(15, 85), kWhite);
  // DrawLine is still false, so the mode alone brings the stroke. The square's left edge runs
  // along x 0 and the stroke straddles it, inking column 0 while the interior stays white.
  EXPECT_EQ(bitmap.Pixel(0, 50), kBlack);
}

TEST(GlyphDrawing, BarsAndNodes) {
  TTwoMasterFont font;
  TOutlineElements& elements = font.Layer(0, 0).Outline().Elements();
  elements.AddPath(MakeContour({{100, 100}, {100, 500, false}, {500, 500}}));
  TOutlineDrawOptions options = WhiteBackground();
  // With filling off, the area inside the contour stays clear and the pixels around the nodes show
  // only the nodes.
  options.FillOutline = false;
  options.AdvanceWidth = 800;
  options.ShowUnderline = true;
  options.UnderlinePosition = -100;
  options.UnderlineThickness = 50;
  options.ShowNodes = true;
  options.NodeColor = 0xFFFF0000u;
  options.NodeRadiusOn = 3;
  options.NodeRadiusOff = 1.5;
  TBitmap32 bitmap(100, 100);
  TCairoCanvas canvas(bitmap);
  DrawOutline(canvas, elements, options, At(0, 80, 0.1));
  EXPECT_EQ(bitmap.Pixel(40, 91), kBlack);  // the underline, y 90 to 95
  EXPECT_EQ(bitmap.Pixel(40, 96), kWhite);
  // Font point (100, 100) maps to (10, 70) and the off-curve point (100, 500) to (10, 30). Radius
  // 3 reaches past pixel 11, but radius 1.5 ends at x 11.5, which leaves pixel 12 white.
  EXPECT_EQ(bitmap.Pixel(10, 70), 0xFFFF0000u);  // an on-curve node
  EXPECT_EQ(bitmap.Pixel(11, 70), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(12, 30), kWhite);  // the off-curve node is smaller
  EXPECT_EQ(bitmap.Pixel(10, 30), 0xFFFF0000u);
}

// ---- the fill compared with FreeType on real glyphs

struct TFreeTypeGlyph {
  std::vector<FT_Vector> Points;
  std::vector<char> Tags;
  std::vector<short> Ends;
};

TFreeTypeGlyph LoadDejaVuGlyph(char aCharacter) {
  TFreeTypeGlyph glyph;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // EXPECT is used because a fatal ASSERT needs a function returning void. If the font cannot be
  // opened, the result stays empty and the caller's check on Points stops the test.
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0)
      << "fonts-dejavu-core is needed";
  if (face != nullptr) {
    EXPECT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(aCharacter), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& outline = face->glyph->outline;
    // The arrays belong to the face's glyph slot and vanish with FT_Done_Face, so they are copied
    // first. Masking the tags with 3 keeps the on-curve and cubic bits and drops the other flags.
    glyph.Points.assign(outline.points, outline.points + outline.n_points);
    for (int i = 0; i < outline.n_points; ++i) glyph.Tags.push_back(static_cast<char>(outline.tags[i] & 3));
    glyph.Ends.assign(outline.contours, outline.contours + outline.n_contours);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return glyph;
}

// Takes the glyph by value because the points are overwritten and the vectors moved out, while the
// caller uses the same glyph again at the next scale.
std::vector<uint8_t> FreeTypeCoverage(TFreeTypeGlyph aGlyph, const TOutlinePositionScaleTransformData& aTransform,
                                      int aWidth, int aHeight) {
  // The points rounded to whole pixels as the outline paths round them.
  const TCM matrix = aTransform.Matrix();
  for (FT_Vector& p : aGlyph.Points) {
    const TPointF mapped = TransformToPointF({static_cast<double>(p.x), static_cast<double>(p.y)}, matrix);
    p.x = static_cast<FT_Pos>(mapped.X * 64);
    // FreeType outlines use 26.6 fixed point, 64 units to a pixel, with y growing upwards, so the
    // bitmap's downward y is flipped against the height. A point at y 30 in a bitmap 100 high
    // becomes 70 * 64 = 4480.
    p.y = static_cast<FT_Pos>((aHeight - mapped.Y) * 64);
  }
  testing_support::TFreeTypeOutline outline{std::move(aGlyph.Points), std::move(aGlyph.Tags), std::move(aGlyph.Ends)};
  return testing_support::FreeTypeGrayCoverage(std::move(outline), aWidth, aHeight);
}

TEST(GlyphDrawing, FilledGlyphsMatchFreeType) {
  for (char character : {'g', 'O', '&'}) {
    const TFreeTypeGlyph glyph = LoadDejaVuGlyph(character);
    ASSERT_FALSE(glyph.Points.empty());
    TTwoMasterFont font;
    TOutlineElements& elements = font.Layer(0, 0).Outline().Elements();
    size_t first = 0;
    for (short end : glyph.Ends) {
      auto contour = std::make_unique<TContour>(bcQuadraticTTF);
      for (size_t i = first; i <= static_cast<size_t>(end); ++i) {
        // Bit 0 of the tag marks an on-curve point; a clear bit makes it a quadratic control
        // point.
        contour->AddCopy(TTrueTypePoint({static_cast<double>(glyph.Points[i].x),
                                         static_cast<double>(glyph.Points[i].y)},
                                        (glyph.Tags[i] & 1) != 0));
      }
      elements.AddPath(std::move(contour));
      first = static_cast<size_t>(end) + 1;
    }
    for (double scale : {0.05, 0.3}) {
      SCOPED_TRACE(std::string(1, character) + " at " + std::to_string(scale));
      const int width = static_cast<int>(std::ceil(1500 * scale)) + 20;
      const int height = static_cast<int>(std::ceil(2400 * scale)) + 20;
      const TOutlinePositionScaleTransformData transform =
          At(10, static_cast<float>(std::nearbyint(10 + 1900 * scale)), scale);
      TBitmap32 bitmap(width, height);
      TCairoCanvas canvas(bitmap);
      DrawOutline(canvas, elements, WhiteBackground(), transform);
      const std::vector<uint8_t> reference = FreeTypeCoverage(glyph, transform, width, height);
      int inked = 0;
      int different = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int ours = 255 - Red(bitmap, x, y);
          const int theirs = reference[static_cast<size_t>(y * width + x)];
          if (theirs > 0) ++inked;
          // The two rasterisers may differ in antialiasing, so a pixel counts only when it is off
          // by more than a quarter of the range, and one pixel in a hundred may be.
          if (std::abs(ours - theirs) > 64) ++different;
        }
      }
      // Without a minimum of ink, two blank pictures would agree and the comparison would pass.
      EXPECT_GT(inked, 20);
      EXPECT_LE(different, width * height / 100);
    }
  }
}

// ---- colour layers

TEST(GlyphDrawing, ColourLayersDrawBottomFirstInTheirPaletteColours) {
  TTwoMasterFont font(4);
  font.Layer(1, 0).Outline().Elements().AddPath(Square(0, 0, 600));
  font.Layer(2, 0).Outline().Elements().AddPath(Square(300, 300, 600));
  font.Layer(3, 0).Outline().Elements().AddPath(Square(800, 0, 100));
  TFontPalette& palette = font.Font().Palettes().AddPalette();
  palette.AddColor(0xFFFF0000u);
  palette.SetForegroundColor(0xFF0000FFu);
  TColorGlyphs& layers = font.Glyph(0)->ColorGlyphs();
  layers.Add(font.Glyph(1), 0);
  // The three layers cover the three ways to find a colour: an index into the palette, the special
  // foreground entry, and index 7, which this palette does not have and which falls back to black.
  layers.Add(font.Glyph(2), kForegroundPaletteEntry);
  layers.Add(font.Glyph(3), 7);

  TBitmap32 bitmap(100, 100);
  TCairoCanvas canvas(bitmap);
  TOutlineDrawOptions options = WhiteBackground();
  // The built-in painter is called directly, so the result does not depend on which painter is
  // installed.
  BuiltInGlyphPainter().DrawColorGlyphs(canvas, layers, options, At(0, 100, 0.1), 0);
  EXPECT_EQ(bitmap.Pixel(15, 85), 0xFFFF0000u);
  EXPECT_EQ(bitmap.Pixel(45, 55), 0xFF0000FFu);  // the upper layer covers the lower
  EXPECT_EQ(bitmap.Pixel(85, 95), 0xFF000000u);  // an entry the palette lacks
  EXPECT_EQ(bitmap.Pixel(95, 5), kWhite);

  // Without filling every layer keeps the options' colour.
  options.FillOutline = false;
  options.DrawLine = true;
  options.LineColor = 0xFF00FF00u;
  BuiltInGlyphPainter().DrawColorGlyphs(canvas, layers, options, At(0, 100, 0.1), 0);
  // The point lies inside the first square, away from its outline, so it was red when filled and
  // shows background now.
  EXPECT_EQ(bitmap.Pixel(15, 85), kWhite);

  // No layers: the background alone.
  bitmap.Clear(0xFF123456u);
  layers.Clear();
  BuiltInGlyphPainter().DrawColorGlyphs(canvas, layers, WhiteBackground(), At(0, 100, 0.1), 0);
  // The bitmap was cleared to another colour first, so white proves that the background is painted
  // even with an empty layer list.
  EXPECT_EQ(bitmap.Pixel(50, 50), kWhite);
}

// ---- glyph runs

class GlyphRunDrawing : public ::testing::Test {
 protected:
  GlyphRunDrawing() : fFont(2), fScope(fPainter) {
    // The clock reads the painter's counter through this fixture, so the override must be removed
    // before the members are destroyed; the destructor body does that.
    SetTickCountOverride([this] { return fPainter.Now; });
    // Maps the line feed, character 10, to glyph 1, which makes that glyph a line break in the
    // runs below.
    fFont.Font().AddCharacter(10, 1);
    fOptions = WhiteBackground();
    fOptions.FillColor = 0xFF101010u;
    InitRunDrawColors(fColors);
    fColors.GlyphColor = 0xFF202020u;
  }
  ~GlyphRunDrawing() override { SetTickCountOverride(nullptr); }

  // The bitmap is thrown away, since the recording painter holds what the tests look at. The
  // return value counts the run's glyphs that were dealt with, line breaks included.
  int32_t Draw(TGlyphRun& aRun, const TGlyphPositioningList* aSelected = nullptr) {
    TBitmap32 bitmap(50, 50);
    return DrawGlyphRun(bitmap, aRun, aSelected, 0.1, fOptions, fColors);
  }

  TTwoMasterFont fFont;
  TRecordingPainter fPainter;
  // Must stay declared after fPainter: members are destroyed in reverse order, so the painter is
  // uninstalled while it still exists.
  TPainterScope fScope;
  TOutlineDrawOptions fOptions;
  TRunDrawColors fColors;
};

TEST_F(GlyphRunDrawing, ALongRunStopsWhenTheTimeIsUp) {
  TGlyphRun run(&fFont.Font());
  for (int i = 0; i < 1000; ++i) run.AddGlyph(fFont.Glyph(0), fFont.Master(0));
  // Count gives the stretches of glyphs sharing a master, not the glyphs, so a thousand additions
  // with one master still make 1.
  EXPECT_EQ(run.Count(), 1);
  fPainter.Step = 10;
  // At 10 ms per glyph, 200 glyphs take 2000 ms and one more is drawn before the run stops, which
  // fits a limit that must be exceeded, not just reached. With the clock standing still, all 1000
  // are drawn.
  EXPECT_EQ(Draw(run), 201);
  EXPECT_EQ(fPainter.Outlines, 201);
  fPainter.Step = 0;
  EXPECT_EQ(Draw(run), 1000);
  TBitmap32 empty;
  EXPECT_EQ(DrawGlyphRun(empty, run, nullptr, 0.1, fOptions, fColors), 0);
}

TEST_F(GlyphRunDrawing, LineBreaksAreCountedNotDrawnAndColoursFollowTheRunColours) {
  TGlyphRun run(&fFont.Font());
  run.AddGlyph(fFont.Glyph(0), fFont.Master(0));
  TGlyphPositioning& lineBreak = run.AddGlyph(fFont.Glyph(1), fFont.Master(0));
  TGlyphPositioning& last = run.AddGlyph(fFont.Glyph(0), fFont.Master(1));
  // The third glyph uses another master and so opens a second stretch. lineBreak is read after
  // that later addition, so the run must keep earlier positionings in place when it grows.
  EXPECT_EQ(run.Count(), 2);
  EXPECT_TRUE(lineBreak.IsNewLine());
  EXPECT_EQ(lineBreak.AdvanceWidth(), 0);

  // Three glyphs are counted but only two fill colours are recorded, because the line break does
  // not reach the painter.
  EXPECT_EQ(Draw(run), 3);
  EXPECT_EQ(fPainter.FillColors, (std::vector<TAlphaColor>{0xFF101010u, 0xFF101010u}));

  fPainter.FillColors.clear();
  // By default the run keeps the fill colour from the options, 0xFF101010; clearing the flag
  // switches to GlyphColor.
  fColors.KeepOptionsColor = false;
  Draw(run);
  EXPECT_EQ(fPainter.FillColors, (std::vector<TAlphaColor>{0xFF202020u, 0xFF202020u}));

  fPainter.FillColors.clear();
  // Selection goes by the address of the positioning, so of two entries for the same glyph only
  // the last turns red. That red comes from InitRunDrawColors, as the fixture sets no selection
  // colour.
  const TGlyphPositioningList selected{&last};
  Draw(run, &selected);
  EXPECT_EQ(fPainter.FillColors, (std::vector<TAlphaColor>{0xFF202020u, 0xFFFF0000u}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The off-screen road (a pooled bitmap drawn and copied back) gives the very
// pixels of drawing straight onto a canvas of the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "font/glyph/bitmap_pool.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_drawing.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"
#include "layer_test_support.h"
#include "platform/cairo_canvas.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;
using outline_test::MakeContour;

// Every pixel differs from its neighbours: a copy that shifts or drops
// rows shows.
void Pattern(TBitmap32& aBitmap) {
  // No two pixels of these images are alike, not only neighbours: a step right adds 7 and a step
  // down adds 131, so equal values would need columns 131 apart, and the widest image has 96.
  for (int32_t y = 0; y < aBitmap.Height(); ++y)
    for (int32_t x = 0; x < aBitmap.Width(); ++x)
      aBitmap.SetPixel(x, y, 0xFF000000u | static_cast<TColor32>((x * 7 + y * 131) & 0xFFFFFF));
}

// The first pixel that differs, as text; empty when none does.
std::string FirstDifference(const TBitmap32& aOurs, const TBitmap32& aExpected) {
  // The sizes are compared first because the loops below run to the bounds of aOurs and read
  // aExpected at the same places.
  if (aOurs.Width() != aExpected.Width() || aOurs.Height() != aExpected.Height()) return "size";
  for (int32_t y = 0; y < aOurs.Height(); ++y)
    for (int32_t x = 0; x < aOurs.Width(); ++x)
      if (aOurs.Pixel(x, y) != aExpected.Pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(aOurs.Pixel(x, y)) + " for " +
               std::to_string(aExpected.Pixel(x, y));
  return "";
}

TEST(OffscreenDrawing, PooledDrawingGivesThePixelsOfDrawingStraightOntoTheImage) {
  // Glyph 0: a curved contour and a square; glyph 1: glyph 0 placed twice.
  TTwoMasterFont font(2);
  TOutlineElements& simple = font.Layer(0, 0).Outline().Elements();
  simple.AddPath(MakeContour({{100, 0}, {0, 350, false}, {300, 700}, {650, 400, false}, {500, 0}}));
  simple.AddPath(outline_test::Square(150, 150, 200));
  TOutlineElements& composite = font.Layer(1, 0).Outline().Elements();
  for (const double dx : {0.0, 420.0}) {
    TCompositeMember& member = composite.AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(0));
    member.offsetX = dx;
    member.offsetY = 60;
  }

  struct Case {
    const char* Name;
    bool FillBackground;
    TColor32 Background;
    int32_t Width;
    int32_t Height;
  };
  // Only the last case turns the background fill off: the pattern then stays around the glyph, and
  // the pooled bitmap's copy must not disturb it.
  const Case cases[] = {
      {"white background", true, 0xFFFFFFFFu, 96, 96},
      {"tinted background", true, 0xFFFFEEDDu, 96, 96},
      {"transparent background", true, 0x00000000u, 40, 30},
      {"drawn over the image", false, 0xFFFFFFFFu, 64, 50},
  };
  for (const Case& c : cases) {
    for (int32_t glyph : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + ", glyph " + std::to_string(glyph));
      TOutlineDrawOptions options = InitOutlineDrawOptions(96);
      options.DrawLine = false;
      options.FillBackground = c.FillBackground;
      options.BackgroundColor = c.Background;
      TOutlinePositionScaleTransformData transform;
      // At 0.06 the 700 units of the curved contour's height come to 42 pixels, more than the 30
      // rows of the transparent case, so a drawing cut off by the image's edge is compared too.
      transform.Scale = 0.06;
      transform.Origin = {4, static_cast<float>(c.Height - 6)};

      TBitmap32 expected(c.Width, c.Height);
      // Both images start from the same pattern, so a pixel that just one of the two roads touches
      // shows up as a difference.
      Pattern(expected);
      {
        // The block ends the canvas's life before the pixels of expected are read.
        TCairoCanvas canvas(expected);
        font.Layer(glyph, 0).DrawOnBitmap(canvas, options, transform);
      }
      TBitmap32 ours(c.Width, c.Height);
      Pattern(ours);
      DrawLayerOnBitmap(ours, font.Layer(glyph, 0), options, transform);
      EXPECT_EQ(FirstDifference(ours, expected), "");
      // Two drawings without a glyph would match as well. Counting the pixels of exactly the fill
      // colour, which leaves out blended edges, shows that there was ink to compare.
      int32_t inked = 0;
      for (int32_t y = 0; y < c.Height; ++y)
        for (int32_t x = 0; x < c.Width; ++x) inked += ours.Pixel(x, y) == options.FillColor ? 1 : 0;
      EXPECT_GT(inked, 40);
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

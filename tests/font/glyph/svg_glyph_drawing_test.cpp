/*
 * Tests drawing a glyph's SVG document on a bitmap, at three levels: the bare document, the
 * document with background and metrics, and a glyph layer in SVG colour mode. All use a rectangle
 * of 500 by 1000 units at scale 0.05 with its origin at (100,200), so the same pixels can be
 * checked throughout. A refused document makes the draw call return false, yet the background is
 * still painted.
 */
#include "font/glyph/svg_glyph_drawing.h"

#include <gtest/gtest.h>

#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "layer_test_support.h"
#include "platform/cairo_canvas.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr TColor32 kWhite = 0xFFFFFFFFu;
constexpr TColor32 kBlack = 0xFF000000u;
constexpr TColor32 kRed = 0xFFFF0000u;

// A black rectangle from (0, -1000) to (500, 0), padded with a comment to
// aSize bytes.
std::string RectangleDocument(size_t aSize = 0) {
  const std::string head =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"0\" y=\"-1000\" width=\"500\" height=\"1000\" "
      "fill=\"#000000\"/>";
  const std::string tail = "</svg>";
  std::string document = head + tail;
  if (aSize > document.size()) {
    // The 7 bytes are the comment's own marks, four to open and three to close, so a padded aSize
    // has to exceed the bare document by at least 7.
    document = head + "<!--" + std::string(aSize - document.size() - 7, 'x') + "-->" + tail;
  }
  return document;
}

// Writing leaves the position at the end of the stream, so the drawing code cannot count on
// starting at the front.
void Fill(TMemoryStream& aStream, const std::string& aText) {
  aStream.Clear();
  aStream.WriteBuffer(aText.data(), static_cast<int64_t>(aText.size()));
}

TOutlinePositionScaleTransformData At(float aX, float aY, double aScale) {
  TOutlinePositionScaleTransformData transform;
  transform.Origin = {aX, aY};
  transform.Scale = aScale;
  return transform;
}

TEST(SvgGlyphDrawing, TheDocumentLandsUnderScaleAndOrigin) {
  TMemoryStream stream;
  Fill(stream, RectangleDocument());
  TBitmap32 bitmap(300, 300);
  bitmap.Clear(kWhite);
  TCairoCanvas canvas(bitmap);
  ASSERT_TRUE(canvas.BeginScene());
  // A transform set beforehand must not affect the result: it is replaced, not combined, and the
  // canvas comes back with the identity.
  canvas.SetTransform({2, 0, 0, 2, 5, 5});
  EXPECT_TRUE(DrawSvgStream(canvas, stream, 1000, 0.05, 100, 200));
  EXPECT_EQ(canvas.Transform(), (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  canvas.EndScene();
  for (int y = 140; y < 210; ++y) {
    for (int x = 90; x < 135; ++x) {
      // The width is 500 * 0.05 = 25 pixels from x = 100, the height 1000 * 0.05 = 50 pixels up
      // from y = 200.
      const bool inside = x >= 100 && x <= 124 && y >= 150 && y <= 199;
      ASSERT_EQ(bitmap.Pixel(x, y), inside ? kBlack : kWhite) << x << ", " << y;
    }
  }
}

TEST(SvgGlyphDrawing, OnlyUsableDocumentsUpToTheLimitAreDrawn) {
  TOutlineDrawOptions options = InitOutlineDrawOptions(96);
  options.FillBackground = true;
  options.BackgroundColor = kRed;
  options.ShowMetrics = true;
  options.AdvanceWidth = 500;
  struct TCase {
    std::string Document;
    bool Drawn;
  };
  const TCase cases[] = {
      {RectangleDocument(16384), true},
      {RectangleDocument(16385), false},
      {"", false},
      {"this is no SVG document", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Document.size());
    TMemoryStream stream;
    Fill(stream, c.Document);
    stream.SetPosition(stream.Size());
    TBitmap32 bitmap(300, 300);
    bitmap.Clear(kWhite);
    TCairoCanvas canvas(bitmap);
    EXPECT_EQ(DrawSvgGlyph(canvas, stream, 1000, options, At(100, 200, 0.05)), c.Drawn);
    EXPECT_EQ(bitmap.Pixel(110, 160), c.Drawn ? kBlack : kRed);
    // The advance of 500 units covers x from 100 to 125, so x = 50 lies in the margin, where
    // shading changes the red background.
    EXPECT_NE(bitmap.Pixel(50, 160), kRed);  // the shaded margin
    EXPECT_NE(bitmap.Pixel(50, 160), kWhite);
  }
  // A bitmap without pixels makes the call return false even for a good document.
  TBitmap32 empty;
  TCairoCanvas canvas(empty);
  TMemoryStream stream;
  Fill(stream, RectangleDocument());
  EXPECT_FALSE(DrawSvgGlyph(canvas, stream, 1000, options, At(100, 200, 0.05)));
}

TEST(SvgGlyphDrawing, ASvgGlyphLayerDrawsItsDocument) {
  layer_test::TTwoMasterFont font;
  // The em size matches the 1000 passed directly in the other tests, so the rectangle lands on the
  // same pixels.
  font.Font().GlobalMetrics().UnitsPerEm = 1000;
  Fill(font.Glyph(0)->ColorSVGDocument(), RectangleDocument());
  TOutlineDrawOptions options = InitOutlineDrawOptions(96);
  options.GlyphDrawMode = gdmColorSVG;
  options.FillBackground = true;
  options.BackgroundColor = kWhite;
  TBitmap32 bitmap(300, 300);
  TCairoCanvas canvas(bitmap);
  font.Layer(0, 0).DrawOnBitmap(canvas, options, At(100, 200, 0.05));
  EXPECT_EQ(bitmap.Pixel(110, 160), kBlack);
  // x = 130 is past the rectangle's right edge at 125, so the background fill shows.
  EXPECT_EQ(bitmap.Pixel(130, 160), kWhite);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The pixels of glyph drawing, pinned: each case draws glyphs through the
// off-screen road and compares a digest of the bitmap bytes with the value
// the drawing has always given. A faster drawing must give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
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
using outline_test::Square;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The pixel words, with the size, folded into aHash.
uint64_t Digest(const TBitmap32& aBitmap, uint64_t aHash = 14695981039346656037ull) {
  const auto add = [&aHash](uint32_t aWord) {
    aHash = (aHash ^ aWord) * 1099511628211ull;
    aHash ^= aHash >> 29;
  };
  add(static_cast<uint32_t>(aBitmap.Width()));
  add(static_cast<uint32_t>(aBitmap.Height()));
  for (int32_t y = 0; y < aBitmap.Height(); ++y) {
    const TColor32* row = aBitmap.ScanLine(y);
    for (int32_t x = 0; x < aBitmap.Width(); ++x) add(row[x]);
  }
  return aHash;
}

// Every pixel differs from its neighbours, half of them not opaque.
void Pattern(TBitmap32& aBitmap) {
  for (int32_t y = 0; y < aBitmap.Height(); ++y)
    for (int32_t x = 0; x < aBitmap.Width(); ++x)
      aBitmap.SetPixel(x, y, ((x + y) % 2 != 0 ? 0xFF000000u : 0x80000000u) |
                                 static_cast<TColor32>((x * 7 + y * 131) & 0x7F7F7F));
}

TOutlineDrawOptions FilledOptions() {
  TOutlineDrawOptions options = InitOutlineDrawOptions(96);
  options.DrawLine = false;
  options.FillBackground = true;
  options.BackgroundColor = 0xFFFFFFFFu;
  return options;
}

// Every glyph of DejaVu Sans at 6, 48 and 400 px (the last far beyond the
// bitmap), each on a cleared 96 x 96 bitmap, all digests chained.
TEST(GlyphPixels, EveryDejaVuGlyphAtThreeSizes) {
  ASSERT_TRUE(std::filesystem::exists(kDejaVuSans)) << "run scripts/deps.sh test";
  TFontContainer font;
  font.Init(false, 0);
  TOpenTypeImporter(font).ImportFromFile(kDejaVuSans);
  ASSERT_EQ(font.GlyphCount(), 6253);
  const int32_t unitsPerEm = font.GlobalMetrics().UnitsPerEm;
  const TOutlineDrawOptions options = FilledOptions();
  struct Case {
    double Pixels;
    TPointF Origin;
    uint64_t Expected;
  };
  const Case cases[] = {
      {6, {3, 80}, 3068728307518207756ull},
      {48, {16, 64}, 9103621438499113323ull},
      {400, {-150, 300}, 11418561303287144771ull},
  };
  TBitmap32 image(96, 96);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Pixels) + " px");
    TOutlinePositionScaleTransformData transform;
    transform.Scale = c.Pixels / unitsPerEm;
    transform.Origin = c.Origin;
    uint64_t hash = 14695981039346656037ull;
    int32_t inked = 0;
    for (int32_t i = 0; i < font.GlyphCount(); ++i) {
      TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster();
      ASSERT_NE(layer, nullptr);
      DrawLayerOnBitmap(image, *layer, options, transform);
      hash = Digest(image, hash);
      const TColor32* pixels = image.ScanLine(0);
      inked += std::any_of(pixels, pixels + 96 * 96, [](TColor32 aPixel) { return aPixel != 0xFFFFFFFFu; }) ? 1 : 0;
    }
    // Most glyphs leave ink even where the bitmap shows only a part.
    EXPECT_GT(inked, 4000);
    EXPECT_EQ(hash, c.Expected);
  }
}

// Made-up glyphs that reach the corners of the drawing: overlapping
// contours under both fill rules, cubic contours, components moved, scaled
// and reversed, a component of a composite, translucent colours, a picture
// kept under the glyph, and the outline stroked.
TEST(GlyphPixels, MadeUpGlyphsUnderEveryFillRuleAndBackground) {
  TTwoMasterFont font(4);
  // Glyph 0: a curved contour crossing a square, and a square inside a
  // square turning the same way (a hole only under even-odd).
  TOutlineElements& simple = font.Layer(0, 0).Outline().Elements();
  simple.AddPath(MakeContour({{100, 0}, {0, 350, false}, {300, 700}, {650, 400, false}, {500, 0}}));
  simple.AddPath(Square(150, 150, 400));
  simple.AddPath(Square(250, 250, 100));
  // Glyph 1: cubic contours, one of them overlapping itself.
  TOutlineElements& cubic = font.Layer(1, 0).Outline().Elements();
  cubic.AddPath(MakeContour({{50, 50}, {50, 600, false}, {700, 650, false}, {650, 50}}, bcCubicCFF));
  cubic.AddPath(MakeContour({{100, 300}, {900, 700, false}, {900, -100, false}, {100, 400}}, bcCubicCFF));
  // Glyph 2: glyph 0 moved, glyph 0 scaled and reversed, glyph 1 slanted.
  TOutlineElements& composite = font.Layer(2, 0).Outline().Elements();
  {
    TCompositeMember& member = composite.AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(0));
    member.offsetX = 420;
    member.offsetY = 60;
  }
  {
    TCompositeMember& member = composite.AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(0));
    member.xScale = 0.5;
    member.yScale = 0.75;
    member.OppositeDirection = true;
    member.offsetX = 100;
  }
  {
    TCompositeMember& member = composite.AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(1));
    member.scale01 = 0.3;
    member.offsetY = -200;
  }
  // Glyph 3: a composite of the composite beside a contour of its own.
  TOutlineElements& nested = font.Layer(3, 0).Outline().Elements();
  {
    TCompositeMember& member = nested.AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(2));
    member.xScale = 0.6;
    member.yScale = 0.6;
  }
  nested.AddPath(Square(600, 600, 300));

  struct Case {
    const char* Name;
    TGlyphOutlineMode Mode;
    bool FillBackground;
    TColor32 Background;
    TColor32 Fill;
    bool DrawLine;
    double Scale;
    uint64_t Expected;
  };
  const Case cases[] = {
      {"non-zero on white", gomFMX_Winding, true, 0xFFFFFFFFu, 0xFF000000u, false, 0.06, 221951202565247560ull},
      {"even-odd on white", gomFMX_Alternate, true, 0xFFFFFFFFu, 0xFF000000u, false, 0.06, 7976064485781408642ull},
      {"coloured on tint", gomFMX_Winding, true, 0xFFFFEEDDu, 0xFF2050C0u, false, 0.06, 12146493548830782322ull},
      {"translucent on white", gomFMX_Winding, true, 0xFFFFFFFFu, 0x80204080u, false, 0.06, 840504267937199240ull},
      {"on a transparent background", gomFMX_Winding, true, 0x00000000u, 0xFF000000u, false, 0.06, 3969625792343857654ull},
      {"over the picture", gomFMX_Winding, false, 0xFFFFFFFFu, 0xFF000000u, false, 0.06, 16829541130982854024ull},
      {"even-odd over the picture", gomFMX_Alternate, false, 0xFFFFFFFFu, 0xC0102030u, false, 0.06, 14446284756455097889ull},
      {"filled and stroked", gomFMX_Winding, true, 0xFFFFFFFFu, 0xFF808080u, true, 0.06, 3657214584845033954ull},
      {"open contours stroked", gomFMX_OpenContours, true, 0xFFFFFFFFu, 0xFF000000u, false, 0.06, 2912294140650476564ull},
      {"tiny", gomFMX_Winding, true, 0xFFFFFFFFu, 0xFF000000u, false, 0.004, 18002449238846283712ull},
      {"huge", gomFMX_Alternate, true, 0xFFFFFFFFu, 0xFF000000u, false, 0.7, 6843581205838741580ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOutlineDrawOptions options = FilledOptions();
    options.GlyphOutlineMode = c.Mode;
    options.FillBackground = c.FillBackground;
    options.BackgroundColor = c.Background;
    options.FillColor = c.Fill;
    options.DrawLine = c.DrawLine;
    options.LineColor = 0xFFC02020u;
    TOutlinePositionScaleTransformData transform;
    transform.Scale = c.Scale;
    transform.Origin = {5, 70};
    uint64_t hash = 14695981039346656037ull;
    for (int32_t glyph = 0; glyph < 4; ++glyph) {
      TBitmap32 image(80, 76);
      Pattern(image);
      DrawLayerOnBitmap(image, font.Layer(glyph, 0), options, transform);
      hash = Digest(image, hash);
    }
    EXPECT_EQ(hash, c.Expected);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

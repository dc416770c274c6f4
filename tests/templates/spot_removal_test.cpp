// Cleaning traced glyphs: the stroke measure on its raster, the removal of
// small isolated contours, the provisional side bearings and smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/outline_test_support.h"
#include "templates/font_template.h"
#include "templates/spot_removal.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;

std::unique_ptr<TContour> Rectangle(double x0, double y0, double x1, double y1) {
  return MakeContour({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// A new font in an open update, and the context the cleaning steps get.
class TGeneratedFont {
 public:
  TGeneratedFont() {
    fFont.Init(false, 0);
    fFont.BeginUpdate();
    Context.FontContainer = &fFont;
    Context.FontTemplate = &fTemplate;
  }
  ~TGeneratedFont() { fFont.EndUpdate(false); }
  TGeneratedFont(const TGeneratedFont&) = delete;
  TGeneratedFont& operator=(const TGeneratedFont&) = delete;

  // A glyph for the code point with these contours; its index.
  int32_t Add(int32_t aCodepoint, std::vector<std::unique_ptr<TContour>> aContours) {
    TGlyphContainer* glyph = fFont.AddCharacterEx(aCodepoint);
    for (auto& contour : aContours) Outline(glyph).Elements().AddPath(std::move(contour));
    return fFont.GlyphCount() - 1;
  }
  static TOutlineBase& Outline(TGlyphContainer* aGlyph) { return aGlyph->Layers().DefaultMaster()->Outline(); }
  TOutlineBase& Outline(int32_t aIndex) { return Outline(fFont.Glyph(aIndex)); }
  TFontContainer& Font() { return fFont; }

  TFontGenerationContext Context;

 private:
  TFontContainer fFont;
  TFontTemplate fTemplate;
};

std::vector<std::unique_ptr<TContour>> Contours(std::unique_ptr<TContour> a, std::unique_ptr<TContour> b = nullptr,
                                                std::unique_ptr<TContour> c = nullptr) {
  std::vector<std::unique_ptr<TContour>> result;
  for (auto* p : {&a, &b, &c})
    if (*p) result.push_back(std::move(*p));
  return result;
}

TEST(SpotRemoval, TheStrokeIsTheErosionThatTakesHalfTheInk) {
  const struct {
    const char* Name;
    double Width, Height;
    int32_t Expected;
  } cases[] = {
      // 81 x 401 pixels of ink (the outline is stroked 1 px wide): 19 rounds.
      {"an upright bar of 80 x 400", 80, 400, 38},
      // Drawn at half size: the same raster, the rounds count double.
      {"twice as large", 160, 800, 76},
      {"two units wide", 2, 400, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGeneratedFont f;
    const int32_t index = f.Add('f', Contours(Rectangle(100, 0, 100 + c.Width, c.Height)));
    EXPECT_EQ(MeasureStrokeWidth(f.Font(), index), c.Expected);
  }
  TGeneratedFont f;
  EXPECT_THROW(MeasureStrokeWidth(f.Font(), f.Font().GlyphCount()), Exception);
}

TEST(SpotRemoval, DarkMeansColourBytesBelowTheValueWhateverTheAlpha) {
  TBitmap32 raster(5, 5);
  raster.Clear(clWhite32);
  raster.SetPixel(1, 1, 0xFF000000u);  // opaque black, as the canvas draws
  raster.SetPixel(2, 1, 0xFF7F7F7Fu);  // grey 127
  raster.SetPixel(3, 1, 0xFF818181u);  // grey 129: light
  raster.SetPixel(0, 0, 0xFF000000u);  // the edge is never counted
  for (int32_t y = 2; y <= 3; ++y)
    for (int32_t x = 1; x <= 3; ++x) raster.SetPixel(x, y, 0x00000000u);
  EXPECT_EQ(CountDarkPixels(raster, kStrokeDarkValue), 2 + 6);
  // Every interior pixel touches a light one: one round clears them all,
  // and the edge stays as it is.
  ErodeDarkPixels(raster, kStrokeDarkValue);
  EXPECT_EQ(CountDarkPixels(raster, kStrokeDarkValue), 0);
  EXPECT_EQ(raster.Pixel(1, 1), 0x00FFFFFFu);
  EXPECT_EQ(raster.Pixel(0, 0), 0xFF000000u);
}

TEST(SpotRemoval, SmallContoursFarFromTheRestGoByTheStrokeWidth) {
  TGeneratedFont f;
  f.Add('f', Contours(Rectangle(0, 0, 80, 400)));
  // A letter of 400 x 600 with a speck 300 units to its right, and one with
  // a speck touching its corner (distances are measured between points).
  const int32_t far = f.Add('a', Contours(Rectangle(0, 0, 400, 600), Square(700, 300, 5)));
  const int32_t touching = f.Add('b', Contours(Rectangle(0, 0, 400, 600), Square(400, 600, 5)));
  // A lone speck is a glyph of one contour.
  const int32_t alone = f.Add('c', Contours(Square(0, 0, 5)));
  RemoveUnwantedSpots(f.Context);
  EXPECT_EQ(f.Outline(far).NumberOfContours(), 1);
  EXPECT_EQ(f.Outline(touching).NumberOfContours(), 2);
  EXPECT_EQ(f.Outline(alone).NumberOfContours(), 1);
  // Side bearings 60 and 80 for every glyph with contours, set before the
  // specks go: the glyph that lost its speck on the right keeps its advance.
  // The space has no contours and keeps its advance.
  for (int32_t i = 0; i < f.Font().GlyphCount(); ++i) {
    const TOutlineMetrics& metrics = *f.Font().Glyph(i)->DefaultMetrics();
    if (f.Outline(i).Elements().Count() == 0) continue;
    EXPECT_EQ(metrics.IntValueLSB(), 60) << i;
    EXPECT_EQ(metrics.IntValueRSB(), i == far ? 80 + 305 : 80) << i;
  }
  EXPECT_EQ(f.Font().Glyph(1)->DefaultMetrics()->IntValueAW(), 550);
}

TEST(SpotRemoval, WiderGlyphsLoseLargerContoursOnlyWhenTheyAreFarther) {
  // Stroke 38; with the glyphs below (.notdef included) the average
  // advance is near 955 units.
  TGeneratedFont f;
  f.Add('f', Contours(Rectangle(0, 0, 80, 400)));
  // A speck of 60 (between 1 and 2 strokes) 300 units off: too near for
  // the second pass (512), far enough at 600.
  const int32_t near = f.Add('w', Contours(Rectangle(0, 0, 800, 600), Square(1100, 300, 60)));
  const int32_t farther = f.Add('n', Contours(Rectangle(0, 0, 800, 600), Square(1400, 300, 60)));
  // The same far speck in a narrow glyph stays.
  const int32_t narrow = f.Add('i', Contours(Rectangle(0, 0, 100, 600), Square(700, 300, 60)));
  RemoveUnwantedSpots(f.Context);
  EXPECT_EQ(f.Outline(near).NumberOfContours(), 2);
  EXPECT_EQ(f.Outline(farther).NumberOfContours(), 1);
  EXPECT_EQ(f.Outline(narrow).NumberOfContours(), 2);
}

TEST(SpotRemoval, NothingGoesWithoutAReferenceLetter) {
  TGeneratedFont f;
  const int32_t far = f.Add('a', Contours(Rectangle(0, 0, 400, 600), Square(700, 300, 5)));
  RemoveUnwantedSpots(f.Context);
  EXPECT_EQ(f.Outline(far).NumberOfContours(), 2);
  EXPECT_EQ(f.Font().Glyph(far)->DefaultMetrics()->IntValueLSB(), 60);
}

TEST(SpotRemoval, SmoothingFollowsTheFilter) {
  for (const TSmoothType filter : {stNone, stExtreme}) {
    SCOPED_TRACE(static_cast<int>(filter));
    TGeneratedFont f;
    // A traced circle: 72 points on a radius of 300.
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    for (int32_t k = 0; k < 72; ++k) {
      const double a = -k * std::numbers::pi / 36;
      contour->AddCopy(TTrueTypePoint({400 + std::round(300 * std::cos(a)), 400 + std::round(300 * std::sin(a))}, true));
    }
    const int32_t index = f.Add('o', Contours(std::move(contour)));
    const int32_t before = f.Outline(index).NumberOfPoints();
    f.Context.Filter = filter;
    SmoothGlyphOutlines(f.Context);
    if (filter == stNone)
      EXPECT_EQ(f.Outline(index).NumberOfPoints(), before);
    else
      EXPECT_LT(f.Outline(index).NumberOfPoints(), before);
  }
}

TEST(SpotRemoval, MoveAndScaleTheDefaultOutline) {
  TGeneratedFont f;
  const int32_t index = f.Add('o', Contours(Rectangle(100, 100, 300, 200)));
  ScaleGlyphOutline(f.Font(), index, 2, 2, 1);  // about the ink centre (200, 150)
  TDoubleRect box = f.Outline(index).BoundingBox();
  EXPECT_DOUBLE_EQ(box.Left, 0);
  EXPECT_DOUBLE_EQ(box.Top, 50);
  ScaleGlyphOutline(f.Font(), index, 0.5, 0.5, 0);  // about the origin
  MoveGlyphOutline(f.Font(), index, 10, -25);
  box = f.Outline(index).BoundingBox();
  EXPECT_DOUBLE_EQ(box.Left, 10);
  EXPECT_DOUBLE_EQ(box.Top, 0);
  EXPECT_DOUBLE_EQ(box.Right, 210);
  EXPECT_DOUBLE_EQ(box.Bottom, 100);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

#include "platform/cairo_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "support/freetype_raster.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// ---- a small outline that both rasterisers draw

enum TSegKind { skLine, skQuad, skCubic };

struct TSeg {
  TSegKind Kind;
  std::vector<TPointF> Points;  // controls, then the end point
};

struct TFigure {
  TPointF Start;
  std::vector<TSeg> Segments;  // the last one ends at Start
};

using TShape = std::vector<TFigure>;

TCanvasPath ToCanvasPath(const TShape& aShape) {
  TCanvasPath path;
  for (const TFigure& figure : aShape) {
    path.MoveTo(figure.Start);
    for (const TSeg& s : figure.Segments) {
      if (s.Kind == skLine) path.LineTo(s.Points[0]);
      if (s.Kind == skQuad) path.QuadCurveTo(s.Points[0], s.Points[1]);
      if (s.Kind == skCubic) path.CurveTo(s.Points[0], s.Points[1], s.Points[2]);
    }
    path.ClosePath();
  }
  return path;
}

// FreeType's anti-aliased rendering of the shape: one coverage byte per
// pixel, rows top down like the canvas.
std::vector<uint8_t> FreeTypeCoverage(const TShape& aShape, int aSize, bool aEvenOdd) {
  testing_support::TFreeTypeOutline outline;
  outline.Flags = aEvenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
  std::vector<FT_Vector>& points = outline.Points;
  std::vector<char>& tags = outline.Tags;
  std::vector<short>& ends = outline.Ends;
  // Outline y runs upwards; pixel row 0 is the top row of the bitmap.
  const auto add = [&](const TPointF& p, char tag) {
    points.push_back({static_cast<FT_Pos>(std::lround(p.X * 64.0)),
                      static_cast<FT_Pos>(std::lround((aSize - p.Y) * 64.0))});
    tags.push_back(tag);
  };
  for (const TFigure& figure : aShape) {
    add(figure.Start, FT_CURVE_TAG_ON);
    for (size_t i = 0; i < figure.Segments.size(); ++i) {
      const TSeg& s = figure.Segments[i];
      const bool last = i + 1 == figure.Segments.size();
      if (s.Kind == skQuad) add(s.Points[0], FT_CURVE_TAG_CONIC);
      if (s.Kind == skCubic) {
        add(s.Points[0], FT_CURVE_TAG_CUBIC);
        add(s.Points[1], FT_CURVE_TAG_CUBIC);
      }
      // The contour closes itself: its end point is the start point.
      if (!last) add(s.Points.back(), FT_CURVE_TAG_ON);
    }
    ends.push_back(static_cast<short>(points.size() - 1));
  }
  return testing_support::FreeTypeGrayCoverage(std::move(outline), aSize, aSize);
}

// The canvas' rendering: black on opaque white, read back as coverage.
std::vector<uint8_t> CanvasCoverage(const TShape& aShape, int aSize, TCanvasFillRule aRule, bool aAntialias) {
  TBitmap32 bitmap(aSize, aSize);
  {
    TCairoCanvas canvas(bitmap);
    EXPECT_TRUE(canvas.BeginScene());
    canvas.Clear(clWhite32);
    canvas.SetFillRule(aRule);
    canvas.SetAntialias(aAntialias);
    canvas.FillPath(ToCanvasPath(aShape), clBlack32);
    canvas.EndScene();
  }
  std::vector<uint8_t> coverage;
  for (int y = 0; y < aSize; ++y) {
    for (int x = 0; x < aSize; ++x) {
      const TColor32 pixel = bitmap.Pixel(x, y);
      EXPECT_EQ(AlphaComponent(pixel), 0xFF);
      coverage.push_back(static_cast<uint8_t>(255 - GreenComponent(pixel)));
    }
  }
  return coverage;
}

int CountDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int aLevels) {
  int count = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(int{a[i]} - int{b[i]}) > aLevels) ++count;
  }
  return count;
}

int CountCovered(const std::vector<uint8_t>& a) {
  int count = 0;
  for (uint8_t v : a) count += v > 127 ? 1 : 0;
  return count;
}

constexpr int kSize = 128;

// An "o": an outer ring of quadratic arcs and a hole running the other way,
// so that both rules leave the hole empty.
TShape RingShape() {
  const auto ring = [](double cx, double cy, double r, bool reverse) {
    TFigure figure;
    const int n = 8;
    const double step = 2 * M_PI / n * (reverse ? -1 : 1);
    const auto at = [&](double angle, double radius) {
      return TPointF{static_cast<float>(cx + radius * std::cos(angle)),
                     static_cast<float>(cy + radius * std::sin(angle))};
    };
    figure.Start = at(0, r);
    for (int i = 0; i < n; ++i) {
      // The control point of an arc of angle a lies at r / cos(a / 2).
      const double mid = (i + 0.5) * step;
      figure.Segments.push_back({skQuad, {at(mid, r / std::cos(M_PI / n)), at((i + 1) * step, r)}});
    }
    figure.Segments.back().Points.back() = figure.Start;
    return figure;
  };
  return {ring(64, 64, 50.3, false), ring(64, 64, 27.7, true)};
}

// Two squares running the same way that overlap: the rules differ in the
// overlap. The second figure is a cubic blob.
TShape OverlapShape() {
  TFigure a{{10.5f, 10.5f}, {{skLine, {{80.5f, 10.5f}}}, {skLine, {{80.5f, 80.5f}}}, {skLine, {{10.5f, 80.5f}}},
                             {skLine, {{10.5f, 10.5f}}}}};
  TFigure b{{45.2f, 45.2f},
            {{skCubic, {{90.0f, 30.0f}, {130.0f, 60.0f}, {118.3f, 118.3f}}},
             {skCubic, {{80.0f, 125.0f}, {30.0f, 110.0f}, {45.2f, 45.2f}}}}};
  return {a, b};
}

TEST(CairoCanvas, FillMatchesFreeTypeWithBothRules) {
  struct TCase {
    const char* Name;
    TShape Shape;
    TCanvasFillRule Rule;
  };
  const TCase cases[] = {{"ring, non-zero", RingShape(), frNonZero},
                         {"ring, even-odd", RingShape(), frEvenOdd},
                         {"overlap, non-zero", OverlapShape(), frNonZero},
                         {"overlap, even-odd", OverlapShape(), frEvenOdd}};
  const int allowed = kSize * kSize / 100;  // 1 % of the pixels
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> canvas = CanvasCoverage(c.Shape, kSize, c.Rule, true);
    const std::vector<uint8_t> reference = FreeTypeCoverage(c.Shape, kSize, c.Rule == frEvenOdd);
    EXPECT_GT(CountCovered(reference), 2000);
    EXPECT_LE(CountDifferences(canvas, reference, 64), allowed);
  }
  // The comparison sees the rule: the overlap drawn with the wrong one
  // differs in far more pixels.
  const std::vector<uint8_t> nonZero = CanvasCoverage(OverlapShape(), kSize, frNonZero, true);
  const std::vector<uint8_t> evenOdd = FreeTypeCoverage(OverlapShape(), kSize, true);
  EXPECT_GT(CountDifferences(nonZero, evenOdd, 64), 5 * allowed);
}

TEST(CairoCanvas, WithoutAntialiasingPixelsAreCoveredOrNotByTheirCentre) {
  const int allowed = kSize * kSize / 100;
  for (const TCanvasFillRule rule : {frNonZero, frEvenOdd}) {
    const std::vector<uint8_t> canvas = CanvasCoverage(OverlapShape(), kSize, rule, false);
    for (uint8_t v : canvas) ASSERT_TRUE(v == 0 || v == 255);
    const std::vector<uint8_t> reference = FreeTypeCoverage(OverlapShape(), kSize, rule == frEvenOdd);
    // Only pixels whose coverage is near one half may land either way.
    EXPECT_LE(CountDifferences(canvas, reference, 128), allowed);
  }
  // The square's edges lie on pixel centres (x.5): column 10 is inside
  // (its centre 10.5 is on the edge), column 9 outside.
  TBitmap32 bitmap(kSize, kSize);
  TCairoCanvas canvas(bitmap);
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(clWhite32);
  canvas.SetAntialias(false);
  canvas.FillPath(ToCanvasPath({OverlapShape()[0]}), clBlack32);
  canvas.EndScene();
  EXPECT_EQ(bitmap.Pixel(40, 40), clBlack32);
  EXPECT_EQ(bitmap.Pixel(9, 40), clWhite32);
  EXPECT_EQ(bitmap.Pixel(85, 40), clWhite32);
}

TEST(CairoCanvas, DarkTestReadsTheColourBytesOnly) {
  // A background whose alpha is 0, as the Windows drawing layer left it:
  // the covered pixel's colour bytes are dark, the rest stay white.
  TBitmap32 bitmap(16, 16);
  TCairoCanvas canvas(bitmap);
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(0x00FFFFFFu);
  TCanvasPath square;
  square.MoveTo({4, 4});
  square.LineTo({12, 4});
  square.LineTo({12, 12});
  square.LineTo({4, 12});
  square.ClosePath();
  canvas.FillPath(square, clBlack32);
  canvas.EndScene();
  EXPECT_TRUE(IsDarkPixel(bitmap.Pixel(8, 8)));
  EXPECT_FALSE(IsDarkPixel(bitmap.Pixel(1, 1)));
  EXPECT_EQ(RgbOfPixel(bitmap.Pixel(1, 1)), 0x00FFFFFFu);

  // On opaque white the raw value of a black pixel is not below $00808080,
  // the masked one is.
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(clWhite32);
  canvas.FillPath(square, clBlack32);
  canvas.EndScene();
  EXPECT_FALSE(bitmap.Pixel(8, 8) < 0x00808080u);
  EXPECT_TRUE(IsDarkPixel(bitmap.Pixel(8, 8)));
  EXPECT_FALSE(IsDarkPixel(Color32(0x80, 0x80, 0x80)));
  EXPECT_TRUE(IsDarkPixel(Color32(0x80, 0x80, 0x7F)));
}

TEST(CairoCanvas, ScenesNestAndDrawingNeedsOne) {
  TBitmap32 empty;
  TCairoCanvas none(empty);
  EXPECT_FALSE(none.BeginScene());
  EXPECT_FALSE(none.InScene());

  TBitmap32 bitmap(8, 8);
  bitmap.Clear(clBlack32);
  TCairoCanvas canvas(bitmap);
  EXPECT_THROW(canvas.Clear(clWhite32), ECanvasError);
  EXPECT_THROW(canvas.FillPath(TCanvasPath(), clWhite32), ECanvasError);
  canvas.EndScene();  // nothing open: nothing happens

  ASSERT_TRUE(canvas.BeginScene());
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(Color32(1, 2, 3, 4));
  canvas.EndScene();
  EXPECT_TRUE(canvas.InScene());
  canvas.EndScene();
  EXPECT_FALSE(canvas.InScene());
  // Clear replaces the pixels, alpha included.
  EXPECT_EQ(bitmap.Pixel(7, 7), Color32(1, 2, 3, 4));
}

TEST(CairoCanvas, StrokeAndPathCommands) {
  TCanvasPath path;
  path.MoveTo({2, 8});
  path.LineTo({30, 8});
  path.QuadCurveTo({1, 2}, {3, 4});
  path.CurveTo({5, 6}, {7, 8}, {9, 10});
  path.ClosePath();
  ASSERT_EQ(path.Count(), 5);
  EXPECT_EQ(path.Commands()[2], (TCanvasPathCommand{pcQuadCurveTo, {TPointF{1, 2}, TPointF{3, 4}}}));
  EXPECT_EQ(path.Commands()[4].Kind, pcClosePath);

  TCanvasPath line;
  line.MoveTo({2, 8});
  line.LineTo({30, 8});
  TBitmap32 bitmap(32, 16);
  TCairoCanvas canvas(bitmap);
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(clWhite32);
  canvas.StrokePath(line, clBlack32, 4);
  canvas.EndScene();
  // Four pixels thick about y = 8: rows 6 to 9.
  EXPECT_EQ(bitmap.Pixel(16, 6), clBlack32);
  EXPECT_EQ(bitmap.Pixel(16, 9), clBlack32);
  EXPECT_EQ(bitmap.Pixel(16, 4), clWhite32);
  EXPECT_EQ(bitmap.Pixel(16, 11), clWhite32);
  // The round cap reaches 2 pixels beyond the end of the line.
  EXPECT_NE(bitmap.Pixel(0, 8), clWhite32);
  EXPECT_TRUE(IsDarkPixel(bitmap.Pixel(1, 8)));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

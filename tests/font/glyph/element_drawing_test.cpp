/*
 * Checks how an element list is turned into canvas path data. Draw sends a list through AddToPath
 * into one path for closed and one for open contours, and Describe prints both as text, so the
 * expected strings fix the starting point, the direction and the order of the commands. Components
 * are drawn through small test fonts, including nested and circular ones. One test fills the path
 * on a Cairo bitmap and reads pixels back, and the last compares the drawing with ReferenceTrace,
 * a second and plainer form of the tracing rules, over generated contours.
 */
#include "font/glyph/element_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/glyph/element_list.h"
#include "font/glyph/path_sink.h"
#include "font/primitives/geometry.h"
#include "outline_test_support.h"
#include "platform/cairo_canvas.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;
using outline_test::TTestFont;

// The path data as text: M x,y / L x,y / Q cx,cy x,y / C ... / Z.
std::string Describe(const TCanvasPath& aPath) {
  std::string text;
  const auto point = [](const TPointF& p) {
    // std::to_string writes six decimals, so trailing zeros are cut and then a bare dot:
    // "0.500000" becomes "0.5" and "100.000000" becomes "100". The cut stops at the dot, which
    // protects the zeros of the whole number.
    const auto number = [](float v) {
      std::string s = std::to_string(v);
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
      return s;
    };
    return number(p.X) + "," + number(p.Y);
  };
  for (const TCanvasPathCommand& c : aPath.Commands()) {
    if (!text.empty()) text += ' ';
    switch (c.Kind) {
      case pcMoveTo: text += "M" + point(c.Points[0]); break;
      case pcLineTo: text += "L" + point(c.Points[0]); break;
      case pcQuadCurveTo: text += "Q" + point(c.Points[0]) + " " + point(c.Points[1]); break;
      case pcCurveTo:
        text += "C" + point(c.Points[0]) + " " + point(c.Points[1]) + " " + point(c.Points[2]);
        break;
      case pcClosePath: text += "Z"; break;
    }
  }
  return text;
}

// Draws the list with the identity matrix into a closed and an open path.
struct TDrawn {
  std::string Closed;
  std::string Open;
};

// AddToPath receives both sinks and chooses between them for each contour. Returning both texts
// lets a test check where a contour went and also that the other path stayed empty.
TDrawn Draw(TOutlineElements& aList, TOpenContourMode aMode = ocmOpen, const TCM& aMatrix = IdentityMatrix()) {
  TCanvasPath closed;
  TCanvasPath open;
  TCanvasPathSink closedSink(closed);
  TCanvasPathSink openSink(open);
  TOutlineDrawOptions options;
  options.OpenContourMode = aMode;
  aList.AddToPath(closedSink, openSink, options, aMatrix);
  return {Describe(closed), Describe(open)};
}

TEST(ElementDrawing, MatrixPutsTheOriginAndTurnsYDownwards) {
  TOutlinePositionScaleTransformData data;
  data.Origin = {100, 200};
  data.Scale = 0.5;
  const TCM matrix = data.Matrix();
  // Y is subtracted from the origin because canvas coordinates grow downwards: x = 100 + 0.5 * 10
  // = 105 and y = 200 - 0.5 * 20 = 190.
  EXPECT_EQ(TransformToPointF({10, 20}, matrix), (TPointF{105, 190}));
  // The transformed point is rounded to whole units, halves to even, and
  // narrowed to single precision.
  EXPECT_EQ(TransformToPointF({10.5, 11.5}, IdentityMatrix()), (TPointF{10, 12}));
  // 16777217 is 2 to the power of 24 plus 1, the first whole number a float can't hold, so it
  // becomes 16777216. The -0.4 rounds to zero.
  EXPECT_EQ(TransformToPointF({16777217, -0.4}, IdentityMatrix()), (TPointF{16777216.0f, 0}));
}

TEST(ElementDrawing, ContoursAreTracedAsThePathDataExpects) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TContour> Contour;
    const char* Closed;
  };
  // A quadratic contour starts at its last point if that is on the curve, else at its first, else
  // midway between the two, as in the case with two control points, where (0,0) and (10,10) give
  // (5,5). The same midpoint rule ends a curve between neighbouring control points. Cubic contours
  // have no implied points: two control points and an end point make up each curve.
  TCase cases[] = {
      // Quadratic contours run backwards from the last point.
      {"A B' C D'", MakeContour({{0, 0}, {10, 10, false}, {20, 0}, {10, -10, false}}), "M0,0 Q10,-10 20,0 Q10,10 0,0 Z"},
      {"last point on the curve starts", MakeContour({{0, 0}, {10, 10, false}, {20, 0}}), "M20,0 Q10,10 0,0 Z"},
      {"two control points B' D'", MakeContour({{0, 0, false}, {10, 10, false}}), "M5,5 Q10,10 5,5 Q0,0 5,5 Z"},
      {"lines", MakeContour({{0, 0}, {0, 10}, {10, 10}}), "M10,10 L0,10 L0,0 Z"},
      {"control points between on-curve points",
       MakeContour({{0, 0}, {5, 10, false}, {15, 10, false}, {20, 0}, {10, -5, false}}),
       "M0,0 Q10,-5 20,0 Q15,10 10,10 Q5,10 0,0 Z"},
      {"one point", MakeContour({{3, 4}}), "M3,4 L3,4 Z"},
      // Cubic contours run forwards.
      {"cubic B' C' E", MakeContour({{0, 10, false}, {10, 10, false}, {10, 0}}, bcCubicCFF),
       "M10,0 C0,10 10,10 10,0 Z"},
      {"cubic A B' C' D", MakeContour({{0, 0}, {0, 10, false}, {10, 10, false}, {10, 0}}, bcCubicCFF),
       "M0,0 C0,10 10,10 10,0 Z"},
      {"cubic starting at the second point, wrapping",
       MakeContour({{0, 10, false}, {0, 0}, {10, -10, false}, {20, -10, false}, {30, 0}, {20, 20, false}},
                   bcCubicCFF),
       "M0,0 C10,-10 20,-10 30,0 C20,20 0,10 0,0 Z"},
      {"cubic without on-curve points at 0 and 1",
       MakeContour({{0, 10, false}, {10, 10, false}, {10, 0}, {0, 0}}, bcCubicCFF), "M0,0 C0,10 10,10 10,0 L0,0 Z"},
      {"cubic one point", MakeContour({{3, 4}}, bcCubicCFF), "M3,4 L3,4 Z"},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A list of plain paths needs no outline or font behind it, hence the null owner.
    TOutlineElements list(nullptr);
    list.AddPath(std::move(c.Contour));
    const TDrawn drawn = Draw(list);
    EXPECT_EQ(drawn.Closed, c.Closed);
    EXPECT_EQ(drawn.Open, "");
  }
}

TEST(ElementDrawing, OpenContoursGoToTheOpenPathUnlessClosedByTheOptions) {
  TOutlineElements list(nullptr);
  list.AddPath(MakeContour({{0, 0}, {0, 10}}))->Contour().SetClosed(false);
  list.AddPath(Square(20, 0, 5));
  list.AddPath(bcQuadraticTTF);  // no points: nothing at all
  // With either mode the open contour lands in the open path, traced backwards from its last point
  // and without a closing Z.
  for (const TOpenContourMode mode : {ocmOpen, ocmExclude}) {
    const TDrawn drawn = Draw(list, mode);
    EXPECT_EQ(drawn.Open, "M0,10 L0,0");
    EXPECT_EQ(drawn.Closed, "M25,0 L25,5 L20,5 L20,0 Z");
  }
  // Now the open contour is closed with Z and joins the closed path, ahead of the square because
  // it comes first in the list.
  const TDrawn closed = Draw(list, ocmClose);
  EXPECT_EQ(closed.Open, "");
  EXPECT_EQ(closed.Closed, "M0,10 L0,0 Z M25,0 L25,5 L20,5 L20,0 Z");

  // A one-point open contour is a zero-length line in the open path.
  TOutlineElements dot(nullptr);
  dot.AddPath(MakeContour({{7, 7}}))->Contour().SetClosed(false);
  EXPECT_EQ(Draw(dot).Open, "M7,7 L7,7");
}

TEST(ElementDrawing, PointsPassThroughTheMatrix) {
  TOutlineElements list(nullptr);
  list.AddPath(MakeContour({{0, 0}, {10, 10, false}, {20, 0}}));
  TOutlinePositionScaleTransformData data;
  data.Origin = {100, 200};
  data.Scale = 0.5;
  // The on-curve last point (20,0) starts the contour at x = 100 + 0.5 * 20 = 110 and y = 200. The
  // control point (10,10) lands on (105,195).
  EXPECT_EQ(Draw(list, ocmOpen, data.Matrix()).Closed, "M110,200 Q105,195 100,200 Z");
}

TEST(ElementDrawing, ComponentsDrawADecomposedCopyOfTheirGlyph) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0, 100, 0).xScale = 2;
  font.AddComponent(2, 1, 0, 50);  // nested: g2 places g1 places g0
  // The scale applies before the offset: the square's right edge goes from 10 to 20 and then to
  // 120. For g2 the outer offset adds 50 to each y.
  EXPECT_EQ(Draw(font.Elements(1)).Closed, "M120,0 L120,10 L100,10 L100,0 Z");
  EXPECT_EQ(Draw(font.Elements(2)).Closed, "M120,50 L120,60 L100,60 L100,50 Z");
  // The referenced glyph is left as it was.
  EXPECT_EQ(outline_test::PointsOf(font.Elements(0).Element(0)->AsPath()->Contour()), "(0,0) (0,10) (10,10) (10,0)");
  // Drawing also leaves the component itself in place; only a copy is decomposed.
  EXPECT_EQ(font.Elements(1).Element(0)->AsComponent()->Component().offsetX, 100);
}

TEST(ElementDrawing, ComponentCyclesOfADamagedFontEnd) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(0, 1);
  font.AddComponent(1, 0, 100, 0);
  const TDrawn drawn = Draw(font.Elements(1));
  // Only the first 31 characters are compared, which is the one square moved by 100. How often the
  // cycle is followed after that is left open; what counts is that drawing ends.
  EXPECT_EQ(drawn.Closed.substr(0, 31), "M110,0 L110,10 L100,10 L100,0 Z");
}

TEST(ElementDrawing, AnOuterContourAndItsHoleFillAsARingWithTheNonZeroRule) {
  // A quadratic "o": the outer contour clockwise, the hole counter-clockwise,
  // as TrueType stores them. Traced backwards both turn round, and still run
  // against each other, so the non-zero rule leaves the hole empty.
  TOutlineElements list(nullptr);
  list.AddPath(MakeContour({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
  list.AddPath(MakeContour({{30, 30}, {70, 30}, {70, 70}, {30, 70}}));
  TCanvasPath closed;
  TCanvasPath open;
  TCanvasPathSink closedSink(closed);
  TCanvasPathSink openSink(open);
  TOutlinePositionScaleTransformData data;
  data.Origin = {10, 110};
  // Font (x, y) lands on pixel (10 + x, 110 - y), so the ring covers 10 to 110 and the hole 40 to
  // 80 in both directions of the 120-pixel bitmap.
  data.Scale = 1;
  list.AddToPath(closedSink, openSink, TOutlineDrawOptions(), data.Matrix());

  TBitmap32 bitmap(120, 120);
  TCairoCanvas canvas(bitmap);
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(clWhite32);
  // The rule matters here: if both contours ran the same way, the winding number in the hole would
  // be 2 and the hole would be filled. This makes the pixel test sensitive to the tracing
  // direction.
  canvas.SetFillRule(frNonZero);
  canvas.FillPath(closed, clBlack32);
  canvas.EndScene();
  EXPECT_TRUE(IsDarkPixel(bitmap.Pixel(25, 60)));    // the ring, font (15, 50)
  EXPECT_FALSE(IsDarkPixel(bitmap.Pixel(60, 60)));   // the hole, font (50, 50)
  EXPECT_FALSE(IsDarkPixel(bitmap.Pixel(115, 60)));  // outside
  EXPECT_TRUE(IsDarkPixel(bitmap.Pixel(60, 105)));   // the ring's bottom, font (50, 5)
}

// The tracing rules written out the plain way, every point looked up with
// a wrap-around index; a contour given as (x, y, on) triples.
struct TRefPoint {
  double X;
  double Y;
  bool On;
};

std::string ReferenceTrace(const std::vector<TRefPoint>& aPoints, bool aCubic) {
  TCanvasPath path;
  const int64_t n = static_cast<int64_t>(aPoints.size());
  // The remainder is taken twice because it can be negative in C++: with n = 4, index -1 gives -1
  // + 4 = 3, the last point. That is also why the index type is signed.
  const auto at = [&](int64_t i) { return aPoints[static_cast<size_t>(((i % n) + n) % n)]; };
  const auto map = [](double aX, double aY) { return TransformToPointF({aX, aY}, IdentityMatrix()); };
  const auto mid = [](const TRefPoint& a, const TRefPoint& b) {
    const TCoordinatePoint m = MidPoint({a.X, a.Y}, {b.X, b.Y});
    return TRefPoint{m.X, m.Y, true};
  };
  if (n == 1) {
    path.MoveTo(map(at(0).X, at(0).Y));
    path.LineTo(map(at(0).X, at(0).Y));
  } else if (!aCubic) {
    int64_t i = n - 1;
    TRefPoint start = at(n - 1).On ? at(n - 1) : at(0).On ? at(0) : mid(at(0), at(n - 1));
    // An on-curve last point has been used up as the start, so tracing goes on with the one before
    // it. Otherwise the last point is a control point that still has to be drawn, and i stays at n
    // - 1.
    if (at(n - 1).On) i = n - 2;
    path.MoveTo(map(start.X, start.Y));
    while (i >= 0) {
      const TRefPoint point = at(i--);
      if (point.On) {
        path.LineTo(map(point.X, point.Y));
        continue;
      }
      // i has already moved on, so at(i) is the following point in backward order. Behind point 0
      // it is -1 and wraps round to the last point.
      const TRefPoint next = at(i);
      const TRefPoint end = next.On ? next : mid(point, next);
      // An on-curve end point belongs to the curve just drawn. Without this step the loop would
      // add a line to it as well.
      if (next.On) --i;
      path.QuadCurveTo(map(point.X, point.Y), map(end.X, end.Y));
    }
  } else {
    // The start and the first index have to agree: from point 0 go on at 1, from point 1 go on at
    // 2, and with neither on the curve start at the last point and go on at 0.
    int64_t i = at(0).On ? 1 : at(1).On ? 2 : 0;
    const TRefPoint start = at(0).On ? at(0) : at(1).On ? at(1) : at(n - 1);
    path.MoveTo(map(start.X, start.Y));
    while (i < n) {
      const TRefPoint point = at(i);
      if (point.On) {
        path.LineTo(map(point.X, point.Y));
        ++i;
      } else {
        // The curve takes three points whatever the flags of the second and third say. Near the
        // end the lookup wraps: with six points and i = 5 it reads points 5, 0 and 1, and the step
        // of 3 then ends the loop.
        path.CurveTo(map(point.X, point.Y), map(at(i + 1).X, at(i + 1).Y), map(at(i + 2).X, at(i + 2).Y));
        i += 3;
      }
    }
  }
  path.ClosePath();
  return Describe(path);
}

TEST(ElementDrawing, TracingMatchesThePlainRulesOnVariedContours) {
  // Every on/off pattern of one to seven points, both curve kinds, as the
  // glyph's own contour and placed reversed by a component.
  uint32_t seed = 12345;
  // A small congruential generator with a fixed seed, so every run sees the same coordinates,
  // between -500 and 499. The unsigned arithmetic wraps by definition.
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 16) % 1000) - 500;
  };
  for (const bool cubic : {false, true}) {
    for (int32_t count = 1; count <= 7; ++count) {
      // Bit i of the pattern says whether point i is on the curve. Counts from one to seven give 2
      // + 4 + ... + 128 = 254 contours for each curve kind.
      for (uint32_t pattern = 0; pattern < (1u << count); ++pattern) {
        SCOPED_TRACE(std::string(cubic ? "cubic " : "quadratic ") + std::to_string(count) + " points, pattern " +
                     std::to_string(pattern));
        std::vector<TRefPoint> points;
        // Values in braces are evaluated from left to right, so x always takes its number from the
        // generator before y, and the points don't depend on the compiler.
        for (int32_t i = 0; i < count; ++i)
          points.push_back({static_cast<double>(next()), static_cast<double>(next()), ((pattern >> i) & 1u) != 0});
        TTestFont font(2);
        auto contour = std::make_unique<TContour>(cubic ? bcCubicCFF : bcQuadraticTTF);
        for (const TRefPoint& p : points) contour->AddCopy(TTrueTypePoint({p.X, p.Y}, p.On));
        font.Elements(0).AddPath(std::move(contour));
        // The component has no offset or scale, so the reversed direction is the one difference
        // from the glyph's own contour.
        font.AddComponent(1, 0).OppositeDirection = true;
        EXPECT_EQ(Draw(font.Elements(0)).Closed, ReferenceTrace(points, cubic));
        // Reversed: the first point stays first, the others run backwards.
        std::vector<TRefPoint> reversed = points;
        // With one or two points there is at most one behind the first, and reversing would change
        // nothing.
        if (count > 2) std::reverse(reversed.begin() + 1, reversed.end());
        EXPECT_EQ(Draw(font.Elements(1)).Closed, ReferenceTrace(reversed, cubic));
      }
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The pixel stages of the tracer: grey levels, threshold, smoothing,
// erosion and dilation, corner codes and the corner walk.
#include "templates/tracing/pixel_tracing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace tracing_test;

// An ink grid (1 ink, 0 background) from rows of '#' and '.'.
TDynamicIntegerArray InkGrid(const std::vector<std::string>& aRows) {
  const int32_t height = static_cast<int32_t>(aRows.size());
  const int32_t width = static_cast<int32_t>(aRows[0].size());
  TDynamicIntegerArray grid(width, height, 0);
  grid.SetAllowOutOfBoundingBox(true);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      grid.SetValue(x, y, aRows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? 1 : 0);
  return grid;
}

std::vector<std::string> Rows(const TDynamicIntegerArray& aGrid) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < aGrid.Columns(); ++y) {
    std::string row;
    for (int32_t x = 0; x < aGrid.Rows(); ++x) row += aGrid.GetValue(x, y) == 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

std::vector<TCoordinatePoint> Points(const TTracedContour& aContour) {
  std::vector<TCoordinatePoint> points;
  for (const TAdvancedTrueTypePoint& point : aContour) points.push_back(point.Coordinate);
  return points;
}

TTracedContours Trace(const std::vector<std::string>& aRows) {
  TDynamicIntegerArray codes = CornerCodeTracingGrid(InkGrid(aRows));
  TTracedContours contours;
  TracePixelContours(codes, contours);
  return contours;
}

TEST(TracingPixels, GreyLevelsAreTakenOverWhiteAndTransparentReadsAsBackground) {
  TBitmap32 picture(4, 1);
  picture.SetPixel(0, 0, Color32(0, 0, 0, 0));        // transparent black
  picture.SetPixel(1, 0, Color32(100, 100, 100));     // opaque grey: 255 - (255 x 155) shr 8 = 101
  picture.SetPixel(2, 0, Color32(255, 0, 0));         // red: L = 61 x 255 shr 8 = 60
  picture.SetPixel(3, 0, Color32(0, 0, 0, 128));      // half-transparent black
  const TDynamicIntegerArray grid = MakeTracingGrid(picture, 4, 1, false);
  EXPECT_EQ(grid.GetValue(0, 0), 255);
  EXPECT_EQ(grid.GetValue(1, 0), 101);
  EXPECT_EQ(grid.GetValue(2, 0), 255 - (255 * (255 - 60) >> 8));
  EXPECT_EQ(grid.GetValue(3, 0), 255 - (128 * 255 >> 8));
  EXPECT_EQ(grid.GetValue(-1, 0), 0);  // reads outside are allowed

  const TDynamicIntegerArray inverted = MakeTracingGrid(picture, 4, 1, true);
  EXPECT_EQ(inverted.GetValue(0, 0), 0);
  EXPECT_EQ(inverted.GetValue(1, 0), 154);
}

TEST(TracingPixels, ResizingAveragesTheCoveredPixels) {
  // A 4 x 2 picture drawn at half size: each cell averages a 2 x 2 block.
  const TBitmap32 picture = PictureFromRows({"##.#", "##.."});
  const TDynamicIntegerArray grid = MakeTracingGrid(picture, 2, 1, false);
  const int32_t black = 255 - (255 * 255 >> 8);  // 1: opaque black over white
  EXPECT_EQ(grid.GetValue(0, 0), black);
  EXPECT_EQ(grid.GetValue(1, 0), static_cast<int32_t>(std::nearbyint((3 * 255 + black) / 4.0)));
  // Drawn at double size: each pixel is repeated.
  const TDynamicIntegerArray doubled = MakeTracingGrid(picture, 8, 4, false);
  EXPECT_EQ(doubled.GetValue(5, 1), 255);
  EXPECT_EQ(doubled.GetValue(6, 1), black);
  EXPECT_EQ(doubled.GetValue(6, 3), 255);
}

TEST(TracingPixels, ThresholdSplitsBetweenTheThresholdAndTheNextLevel) {
  struct TCase {
    uint8_t Grey;
    uint8_t Threshold;
    bool Invert;
    int32_t Expected;
  };
  for (const TCase& c : {TCase{159, 159, false, 0}, TCase{160, 159, false, 255}, TCase{128, 128, false, 0},
                         TCase{129, 128, false, 255}, TCase{96, 159, true, 0}, TCase{97, 159, true, 255}}) {
    TDynamicIntegerArray grid(1, 1, c.Grey);
    ThresholdTracingGrid(grid, c.Threshold, c.Invert);
    EXPECT_EQ(grid.GetValue(0, 0), c.Expected) << int(c.Grey) << " against " << int(c.Threshold);
  }
  // The one-pass threshold and ink marking gives what the two passes give,
  // for every level, both ways round.
  for (const bool invert : {false, true}) {
    TDynamicIntegerArray twoPasses(16, 16, 0);
    for (int32_t k = 0; k < 256; ++k) twoPasses.SetValue(k / 16, k % 16, k);
    TDynamicIntegerArray onePass = twoPasses;
    ThresholdTracingGrid(twoPasses, 159, invert);
    MarkTracingInk(twoPasses);
    ThresholdTracingInk(onePass, 159, invert);
    for (int32_t k = 0; k < 256; ++k)
      ASSERT_EQ(onePass.GetValue(k / 16, k % 16), twoPasses.GetValue(k / 16, k % 16)) << k << " invert " << invert;
  }
}

TEST(TracingPixels, SmoothingDropsAnIsolatedPixelAndRoundsABlock) {
  // Thresholded grids hold 0 for ink and 255 for background.
  auto thresholded = [](const std::vector<std::string>& aRows) {
    TDynamicIntegerArray grid = InkGrid(aRows);
    for (int32_t x = 0; x < grid.Rows(); ++x)
      for (int32_t y = 0; y < grid.Columns(); ++y) grid.SetValue(x, y, grid.GetValue(x, y) == 1 ? 0 : 255);
    return grid;
  };
  const TDynamicIntegerArray single = SmoothTracingGrid(thresholded({".....", ".....", "..#..", ".....", "....."}), 1);
  EXPECT_EQ(Rows(single), (std::vector<std::string>{".....", ".....", ".....", ".....", "....."}));
  EXPECT_EQ(single.OutOfBoundingValue(), 0);

  const std::vector<std::string> block{".....", ".###.", ".###.", ".###.", "....."};
  EXPECT_EQ(Rows(SmoothTracingGrid(thresholded(block), 1)),
            (std::vector<std::string>{".....", "..#..", ".###.", "..#..", "....."}));
  // Outside the picture counts as background: a full picture loses its
  // corners.
  EXPECT_EQ(Rows(SmoothTracingGrid(thresholded({"###", "###", "###"}), 1)),
            (std::vector<std::string>{".#.", "###", ".#."}));
  // The large kernel needs more ink: a 3 x 3 block vanishes (its centre
  // has v div 84 = 36 x 255 div 84 = 109); of a 5 x 5 block the centre and
  // the middles of the sides (28 x 255 div 84 = 85) stay and the corners
  // (47 x 255 div 84 = 142) go.
  EXPECT_EQ(Rows(SmoothTracingGrid(thresholded(block), 2)), (std::vector<std::string>(5, ".....")));
  const std::vector<std::string> large = Rows(SmoothTracingGrid(
      thresholded({".........", ".........", "..#####..", "..#####..", "..#####..", "..#####..", "..#####..",
                   ".........", "........."}),
      2));
  EXPECT_EQ(large[4][4], '#');
  EXPECT_EQ(large[2][4], '#');
  EXPECT_EQ(large[2][2], '.');
}

TEST(TracingPixels, ErosionAndDilation) {
  const std::vector<std::string> line{".....", ".....", "..#..", "..#..", "..#..", ".....", "....."};
  TDynamicIntegerArray dilated = InkGrid(line);
  ErodeTracingGrid(dilated, 1);
  EXPECT_EQ(Rows(dilated),
            (std::vector<std::string>{".....", ".###.", ".###.", ".###.", ".###.", ".###.", "....."}));

  TDynamicIntegerArray eroded = InkGrid(line);
  ErodeTracingGrid(eroded, -1);
  EXPECT_EQ(Rows(eroded), (std::vector<std::string>(7, ".....")));

  // Erosion clears ink next to background and fills a background pixel that
  // has no background neighbour; the grid's border does not erode.
  TDynamicIntegerArray block = InkGrid({"#####", "#####", "##.##", "#####", "#####"});
  ErodeTracingGrid(block, -1);
  EXPECT_EQ(Rows(block), (std::vector<std::string>{"#####", "#...#", "#.#.#", "#...#", "#####"}));

  // Two passes, and a stop request between passes.
  TDynamicIntegerArray twice = InkGrid({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
  ErodeTracingGrid(twice, 2);
  EXPECT_EQ(Rows(twice)[1], ".#####.");
  TDynamicIntegerArray stopped = InkGrid({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
  ErodeTracingGrid(stopped, 2, [] { return true; });
  EXPECT_EQ(Rows(stopped)[1], ".......");
  EXPECT_EQ(Rows(stopped)[2], "..###..");
}

TEST(TracingPixels, CornerCodesMarkTheBoundaryCorners) {
  const TDynamicIntegerArray single = CornerCodeTracingGrid(InkGrid({".....", ".....", "..#..", ".....", "....."}));
  EXPECT_EQ(single.GetValue(2, 2), 1 + 2 + 8 + 32 + 128);
  EXPECT_EQ(single.GetValue(1, 2), 0);
  EXPECT_EQ(single.GetValue(-1, -1), 0);

  const TDynamicIntegerArray block = CornerCodeTracingGrid(InkGrid({"###", "###", "###"}));
  EXPECT_EQ(block.GetValue(1, 1), 1);                              // inside
  EXPECT_EQ(block.GetValue(0, 0), 1 + 2 + 8 + 128);                // outside the grid is background
  EXPECT_EQ(block.GetValue(1, 0), 1 + 2 + 8);                      // top edge
  EXPECT_EQ(block.GetValue(2, 2), 1 + 8 + 32 + 128);               // bottom-right corner
  // A diagonal neighbour alone makes a corner a boundary corner.
  const TDynamicIntegerArray notch = CornerCodeTracingGrid(InkGrid({"##", "#."}));
  EXPECT_EQ(notch.GetValue(0, 0), 1 + 2 + 8 + 32 + 128);
}

// The grey levels of a picture of runs (the same colour many times, then
// another), read pixel by pixel with the rule written out: a level taken
// over from the pixel before must be that pixel's own.
TEST(TracingPixels, RunsOfOneColourGiveEachPixelItsOwnLevel) {
  std::mt19937 random(1178);
  const std::vector<TColor32> colours{clWhite32, clBlack32, Color32(100, 150, 200), Color32(0, 0, 0, 0),
                                      Color32(30, 60, 90, 128), Color32(255, 0, 0), Color32(7, 7, 7, 255)};
  // Short runs, then rectangles of one colour (whole and partial blocks of
  // four rows and four columns).
  for (const auto& [width, blocky] : std::vector<std::pair<int32_t, bool>>{
           {1, false}, {5, false}, {37, false}, {4, true}, {9, true}, {37, true}}) {
    const int32_t height = 23;
    TBitmap32 picture(width, height);
    size_t colour = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (random() % 5 == 0) colour = random() % colours.size();
        picture.SetPixel(x, y, colours[colour]);
      }
    if (blocky)
      for (int32_t rectangle = 0; rectangle < 6; ++rectangle) {
        const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
        const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
        picture.FillRectS(x, y, x + 2 + static_cast<int32_t>(random() % 12), y + 2 + static_cast<int32_t>(random() % 12),
                          colours[random() % colours.size()]);
      }
    for (const bool invert : {false, true}) {
      const TDynamicIntegerArray grid = MakeTracingGrid(picture, width, height, invert);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const TColor32 c = picture.Pixel(x, y);
          const uint32_t l = (RedComponent(c) * 61u + GreenComponent(c) * 174u + BlueComponent(c) * 21u) >> 8;
          const int32_t grey = static_cast<uint8_t>(255u - ((AlphaComponent(c) * (255u - l)) >> 8));
          ASSERT_EQ(grid.GetValue(x, y), invert ? 255 - grey : grey) << x << ", " << y << " of " << width;
        }
    }
  }
}

// The codes of grids of every height from 1 to 40 (whole and partial
// blocks of the sixteen and eight cells the coder takes at once), with
// long runs of background and of ink and values other than 0 and 1, are
// those of the rule written out: 1 for ink (a value above 0), plus each
// corner that one of the three other pixels around it leaves on the
// boundary (outside the grid is background).
TEST(TracingPixels, CornerCodesFollowTheRuleOnEveryHeight) {
  std::mt19937 random(1978);
  for (int32_t height = 1; height <= 40; ++height)
    for (const int32_t width : {1, 3, 8}) {
      TDynamicIntegerArray ink(width, height, 0);
      for (int32_t x = 0; x < width; ++x) {
        int32_t value = 0;
        for (int32_t y = 0; y < height; ++y) {
          if (random() % 6 == 0) value = static_cast<int32_t>(random() % 4) - 1;
          ink.SetValue(x, y, value == 2 ? static_cast<int32_t>(random() % 400) : value);
        }
      }
      auto isInk = [&](int32_t x, int32_t y) {
        return x >= 0 && x < width && y >= 0 && y < height && ink.GetValue(x, y) > 0;
      };
      const TDynamicIntegerArray codes = CornerCodeTracingGrid(ink);
      for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
          int32_t expected = 0;
          if (isInk(x, y)) {
            expected = 1;
            if (!isInk(x - 1, y - 1) || !isInk(x, y - 1) || !isInk(x - 1, y)) expected += cCornerTopLeft;
            if (!isInk(x, y - 1) || !isInk(x + 1, y - 1) || !isInk(x + 1, y)) expected += cCornerTopRight;
            if (!isInk(x + 1, y) || !isInk(x + 1, y + 1) || !isInk(x, y + 1)) expected += cCornerBottomRight;
            if (!isInk(x - 1, y) || !isInk(x - 1, y + 1) || !isInk(x, y + 1)) expected += cCornerBottomLeft;
          }
          ASSERT_EQ(codes.GetValue(x, y), expected) << x << ", " << y << " of " << width << " x " << height;
        }
    }
}

// The codes written over the ink grid itself are those of a new grid, on
// grids that are not square, with values other than 0 and 1 (above 0 is
// ink), and the grid then reads outside as a new code grid does.
TEST(TracingPixels, CornerCodesInPlaceAreThoseOfANewGrid) {
  std::mt19937 random(78);
  for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 9}, {9, 1}, {13, 7}, {6, 17}}) {
    TDynamicIntegerArray ink(width, height, 0);
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) ink.SetValue(x, y, static_cast<int32_t>(random() % 5) - 1);
    const TDynamicIntegerArray expected = CornerCodeTracingGrid(ink);
    TDynamicIntegerArray codes = ink;
    codes.SetAllowOneBorderAroundActualArray(true);
    codes.SetOutOfBoundingValue(7);
    CornerCodeTracingGridInPlace(codes);
    for (int32_t x = -1; x <= width; ++x)
      for (int32_t y = -1; y <= height; ++y)
        ASSERT_EQ(codes.GetValue(x, y), expected.GetValue(x, y)) << x << ", " << y << " of " << width << " x " << height;
    EXPECT_FALSE(codes.AllowOneBorderAroundActualArray());
    EXPECT_TRUE(codes.AllowOutOfBoundingBox());
    EXPECT_EQ(codes.OutOfBoundingValue(), 0);
  }
}

TEST(TracingPixels, ASinglePixelTracesIntoItsFourCorners) {
  const TTracedContours contours = Trace({".....", ".....", "..#..", ".....", "....."});
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(Points(contours[0]), (std::vector<TCoordinatePoint>{{2, 2}, {3, 2}, {3, 3}, {2, 3}}));
  for (const TAdvancedTrueTypePoint& point : contours[0]) {
    EXPECT_TRUE(point.OnCurve);
    EXPECT_FALSE(point.IsOncurve);
  }
}

TEST(TracingPixels, ASquareTracesOnePointPerUnitStepClockwiseOnScreen) {
  const TTracedContours contours = Trace({"....", ".##.", ".##.", "...."});
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(Points(contours[0]), (std::vector<TCoordinatePoint>{
                                     {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}));
}

TEST(TracingPixels, ARingTracesItsOutlineAndItsHoleInOppositeDirections) {
  const TTracedContours contours = Trace({"......", ".####.", ".#..#.", ".#..#.", ".####.", "......"});
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_EQ(contours[0].size(), 16u);
  EXPECT_EQ(contours[1].size(), 8u);
  // The hole starts at the first scanned pixel with a corner left: the
  // bottom-right corner of pixel (1, 1).
  EXPECT_EQ(contours[1][0].Coordinate, (TCoordinatePoint{2, 2}));
  TPolygon outline;
  TPolygon hole;
  for (const auto& point : contours[0]) outline.push_back(point.Coordinate);
  for (const auto& point : contours[1]) hole.push_back(point.Coordinate);
  EXPECT_EQ(SignedArea(outline), 16);
  EXPECT_EQ(SignedArea(hole), -4);
}

TEST(TracingPixels, TheLastRowAndColumnStartNoContour) {
  EXPECT_TRUE(Trace({"....#", "....#", "....#", "....."}).empty());
  EXPECT_TRUE(Trace({".....", ".....", ".....", ".###."}).empty());
  // Ink reaching into the last column from a traceable pixel is traced
  // whole.
  const TTracedContours reaching = Trace({"...##", "...##", "....."});
  ASSERT_EQ(reaching.size(), 1u);
  EXPECT_EQ(reaching[0].size(), 8u);
}

TEST(TracingPixels, DiagonalNeighboursTraceSeparately) {
  const TTracedContours contours = Trace({"......", ".##...", ".##...", "...##.", "...##.", "......"});
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_EQ(contours[0].size(), 8u);
  EXPECT_EQ(contours[1].size(), 8u);
}

TEST(TracingPixels, TheFilterKeepsContoursOfSixToTheMaximumPoints) {
  TTracedContours contours = Trace({".........", ".#..##...", "......###", ".........", "..####..."});
  // Sizes: a single pixel (4), a domino (6), three in a row (8); the bottom
  // row starts nothing.
  ASSERT_EQ(contours.size(), 3u);
  FilterTracedContours(contours, 6, 7);
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(contours[0].size(), 6u);
}

// The corner walk with the scan written out plainly: every cell of the
// picture's rows in turn (y, then x, the last row and column left out),
// read through GetValue when the scan reaches it.
TTracedContours PlainPixelContours(TDynamicIntegerArray aCodes) {
  static constexpr int32_t kBits[4] = {cCornerTopLeft, cCornerTopRight, cCornerBottomRight, cCornerBottomLeft};
  TTracedContours contours;
  const int32_t width = aCodes.Rows();
  const int32_t height = aCodes.Columns();
  for (int32_t y = 0; y <= height - 2; ++y)
    for (int32_t x = 0; x <= width - 2; ++x) {
      int32_t code = aCodes.GetValue(x, y);
      if (code <= 1) continue;
      int32_t state = (code & cCornerTopLeft) != 0      ? 0
                      : (code & cCornerTopRight) != 0   ? 1
                      : (code & cCornerBottomLeft) != 0 ? 3
                                                        : 2;
      const int32_t startState = state;
      int32_t px = x;
      int32_t py = y;
      TTracedContour contour;
      for (int64_t steps = 0;; ++steps) {
        if (steps > int64_t{4} * width * height + 4) throw EBitmapTracingError("The pixel boundary does not close");
        const TAdvancedTrueTypePoint point(state == 1 || state == 2 ? px + 1 : px, state >= 2 ? py + 1 : py);
        if (contour.empty() ||
            (!(point.Coordinate == contour.back().Coordinate) && !(point.Coordinate == contour.front().Coordinate)))
          contour.push_back(point);
        if (px == x && py == y && state == startState && contour.size() > 1) break;
        code -= kBits[state];
        aCodes.SetValue(px, py, code);
        const bool last = code < 1;
        static constexpr int32_t kDx[4] = {0, 1, 0, -1};
        static constexpr int32_t kDy[4] = {-1, 0, 1, 0};
        static constexpr int32_t kMovedState[4] = {3, 0, 1, 2};
        if (aCodes.GetValue(px + kDx[state], py + kDy[state]) > 0) {
          px += kDx[state];
          py += kDy[state];
          state = kMovedState[state];
        } else {
          state = (state + 1) % 4;
        }
        code = aCodes.GetValue(px, py);
        if (last) break;
      }
      contours.push_back(std::move(contour));
    }
  return contours;
}

// Grids around the widths where a row of the scan's marks fills a 64-bit
// word, with blobs, holes, single pixels and ink on the last row and
// column, and grids of arbitrary values (the walk then follows whatever
// the codes say): the contours, their points and their order are those of
// the plain scan.
TEST(TracingPixels, TheScanFindsThePlainScansContours) {
  std::mt19937 random(6478);
  int64_t contoursCompared = 0;
  for (const auto& [width, height] :
       std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {1, 30}, {30, 1}, {2, 9}, {9, 2}, {63, 20}, {64, 21},
                                                {65, 22}, {66, 5}, {129, 40}, {40, 129}}) {
    for (int32_t round = 0; round < 3; ++round) {
      TDynamicIntegerArray ink(width, height, 0);
      ink.SetAllowOutOfBoundingBox(true);
      for (int32_t blob = 0; blob < 1 + width * height / 60; ++blob) {
        const int32_t cx = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
        const int32_t cy = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
        const int32_t r = static_cast<int32_t>(random() % 5);
        for (int32_t x = cx - r; x <= cx + r; ++x)
          for (int32_t y = cy - r; y <= cy + r; ++y)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + 1) ink.SetValue(x, y, round == 2 ? 0 : 1);
      }
      if (round == 2)  // speckle: many single pixels and diagonal touches
        for (int32_t x = 0; x < width; ++x)
          for (int32_t y = 0; y < height; ++y) ink.SetValue(x, y, random() % 3 == 0 ? 1 : 0);
      SCOPED_TRACE(::testing::Message() << width << " x " << height << ", round " << round);
      TDynamicIntegerArray codes = CornerCodeTracingGrid(ink);
      const TTracedContours expected = PlainPixelContours(codes);
      TTracedContours contours;
      TracePixelContours(codes, contours);
      ASSERT_EQ(contours.size(), expected.size());
      for (size_t c = 0; c < contours.size(); ++c) ASSERT_EQ(Points(contours[c]), Points(expected[c])) << c;
      contoursCompared += static_cast<int64_t>(contours.size());
    }
    // Arbitrary values: corner bits that do not close, negative cells.
    TDynamicIntegerArray odd(width, height, 0);
    odd.SetAllowOutOfBoundingBox(true);
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y) odd.SetValue(x, y, static_cast<int32_t>(random() % 300) - 40);
    TTracedContours expected;
    bool expectedThrows = false;
    try {
      expected = PlainPixelContours(odd);
    } catch (const EBitmapTracingError&) {
      expectedThrows = true;
    }
    TTracedContours contours;
    bool throws = false;
    try {
      TracePixelContours(odd, contours);
    } catch (const EBitmapTracingError&) {
      throws = true;
    }
    ASSERT_EQ(throws, expectedThrows);
    if (throws) continue;
    ASSERT_EQ(contours.size(), expected.size());
    for (size_t c = 0; c < contours.size(); ++c) ASSERT_EQ(Points(contours[c]), Points(expected[c])) << c;
  }
  EXPECT_GT(contoursCompared, 300);
}

TEST(TracingPixels, TooManyBoundaryPointsIsAnError) {
  // Isolated pixels on every other row and column: four points each.
  constexpr int32_t kSide = 1002;
  TDynamicIntegerArray grid(kSide, kSide, 0);
  grid.SetAllowOutOfBoundingBox(true);
  for (int32_t x = 0; x < kSide; x += 2)
    for (int32_t y = 0; y < kSide; y += 2) grid.SetValue(x, y, 1);
  TDynamicIntegerArray codes = CornerCodeTracingGrid(grid);
  TTracedContours contours;
  EXPECT_THROW(TracePixelContours(codes, contours), EBitmapTracingError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

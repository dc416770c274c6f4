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
  for (const int32_t width : {1, 5, 37}) {
    const int32_t height = 23;
    TBitmap32 picture(width, height);
    size_t colour = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        if (random() % 5 == 0) colour = random() % colours.size();
        picture.SetPixel(x, y, colours[colour]);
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

#include "templates/recognition/page_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/image_codecs.h"
#include "platform/image_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class TFakeWorker : public IPageRecognitionWorker {
 public:
  explicit TFakeWorker(int32_t aThreshold = 128) : Threshold(aThreshold) {}
  int32_t GetThreshold() const override { return Threshold; }
  void SetThreshold(int32_t aThreshold) override {
    Threshold = aThreshold;
    ++ThresholdChanges;
  }
  bool WorkerTerminated() const override { return Terminated; }
  bool WorkerErrorOccured() const override { return ErrorOccured; }

  int32_t Threshold;
  int ThresholdChanges = 0;
  bool Terminated = false;
  bool ErrorOccured = false;
};

TBitmap32 WhitePage(int32_t aWidth, int32_t aHeight) {
  TBitmap32 page(aWidth, aHeight);
  page.Clear(clWhite32);
  return page;
}

void Rect(TBitmap32& aPage, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom) {
  aPage.LineS(aLeft, aTop, aRight, aTop, clBlack32);
  aPage.LineS(aRight, aTop, aRight, aBottom, clBlack32);
  aPage.LineS(aRight, aBottom, aLeft, aBottom, clBlack32);
  aPage.LineS(aLeft, aBottom, aLeft, aTop, clBlack32);
}

int32_t BlackPixels(const TBitmap32& aPage) {
  int32_t n = 0;
  for (int32_t i = 0; i < aPage.Width() * aPage.Height(); ++i) n += aPage.Bits()[i] == clBlack32;
  return n;
}

TEST(PageThreshold, LuminanceAndCornerThreshold) {
  EXPECT_EQ(Luminance(clWhite32), 255);
  EXPECT_EQ(Luminance(0x00FFFFFFu), 255);  // alpha ignored
  EXPECT_EQ(Luminance(Color32(255, 0, 0)), 60);
  EXPECT_EQ(Luminance(Color32(0, 255, 0)), 173);
  EXPECT_EQ(Luminance(Color32(0, 0, 255)), 20);
  const std::pair<int32_t, int32_t> cases[] = {{128, 164}, {140, 170}, {170, 185}, {199, 199},
                                               {200, 201}, {255, 256}, {0, 100}};
  for (const auto& [threshold, corners] : cases) {
    EXPECT_EQ(BlackThresholdCornersOf(threshold), corners) << threshold;
    EXPECT_EQ(TFakeWorker(threshold).BlackThresholdCorners(), corners);
  }
}

TEST(PageThreshold, AutomaticThresholdFollowsTheDecisionTable) {
  constexpr TColor32 kGrey232 = Color32(232, 232, 232);
  constexpr TColor32 kPink = Color32(255, 200, 200);     // bright (213) and coloured
  constexpr TColor32 kMidGrey = Color32(128, 128, 128);  // mid-tone
  constexpr TColor32 kMidRed = Color32(200, 100, 100);   // mid-tone (123), coloured
  struct Share {
    TColor32 Color;
    int Percent;
  };
  const struct {
    const char* Name;
    std::vector<Share> Shares;
    int32_t Threshold;
  } cases[] = {
      {"dark page", {{clBlack32, 100}}, 128},
      {"grey paper", {{Color32(200, 200, 200), 100}}, 130},
      {"light, coloured, grey mid-tones", {{kGrey232, 85}, {kPink, 10}, {kMidGrey, 5}}, 140},
      {"light, coloured, coloured mid-tones", {{kGrey232, 85}, {kPink, 10}, {kMidRed, 5}}, 150},
      {"light, plain", {{kGrey232, 95}, {kMidGrey, 5}}, 170},
      {"light, coloured, no mid-tones", {{kGrey232, 90}, {kPink, 10}}, 170},
      {"white, coloured, grey mid-tones", {{clWhite32, 85}, {kPink, 10}, {kMidGrey, 5}}, 150},
      {"white, coloured, coloured mid-tones", {{clWhite32, 85}, {kPink, 10}, {kMidRed, 5}}, 170},
      {"white with a black frame", {{clWhite32, 90}, {clBlack32, 10}}, 200},
  };
  for (const auto& c : cases) {
    TBitmap32 page(100, 100);
    for (int32_t i = 0; i < 100 * 100; ++i) {
      int slot = (i % 100 * 7 + i / 100 * 13) % 100;  // the shares spread over the whole page
      for (const Share& share : c.Shares) {
        if (slot < share.Percent) {
          page.Bits()[i] = share.Color;
          break;
        }
        slot -= share.Percent;
      }
    }
    EXPECT_EQ(ComputeAutoThreshold(page), c.Threshold) << c.Name;
  }
}

// Pages of one or two pixels: 0.75 of the side rounds to the side itself,
// one past the last pixel.
TEST(PageThreshold, TinyPagesAreReadInsideTheirPixels) {
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {1, 7}, {6, 2}}) {
    TBitmap32 page = WhitePage(width, height);
    EXPECT_EQ(ComputeAutoThreshold(page), 200);
    TFakeWorker worker(-1);
    TBlackAndWhiteGrid grid;
    grid.SetSize(width, height);
    EXPECT_EQ(DetectTemplateFrame(worker, page, grid).Count, 0);
    EXPECT_EQ(worker.Threshold, 200);
  }
  EXPECT_EQ(ComputeAutoThreshold(TBitmap32()), 128);
}

// The tallies of the automatic threshold, written out from the rule a pixel
// at a time.
TPageToneCounts PlainToneCounts(const TBitmap32& aPage) {
  const int32_t x0 = static_cast<int32_t>(std::nearbyint(0.25 * aPage.Width()));
  const int32_t y0 = static_cast<int32_t>(std::nearbyint(0.25 * aPage.Height()));
  const int32_t x1 = std::min(static_cast<int32_t>(std::nearbyint(0.75 * aPage.Width())), aPage.Width() - 1);
  const int32_t y1 = std::min(static_cast<int32_t>(std::nearbyint(0.75 * aPage.Height())), aPage.Height() - 1);
  TPageToneCounts counts;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const TColor32 c = aPage.Pixel(x, y);
      const int32_t r = RedComponent(c);
      const int32_t g = GreenComponent(c);
      const int32_t b = BlueComponent(c);
      const bool coloured = std::abs(r - g) > 32 || std::abs(r - b) > 32 || std::abs(b - g) > 32;
      const int32_t l = (r * 61 + g * 174 + b * 21) / 256;
      if (l > 160) {
        counts.BrightSum += l;
        ++counts.Bright;
        counts.BrightColoured += coloured;
      } else if (l > 80) {
        ++counts.Mid;
        counts.MidColoured += coloured;
      }
    }
  return counts;
}

// Pixels on the rule's edges: greys of luminance 80, 81, 160 and 161, and
// channels that differ by 32 or 33 from such a grey, any alpha; window
// widths that leave every remainder of four.
TEST(PageThreshold, ToneCountsFollowThePixelRule) {
  std::mt19937 random(5);
  const int32_t edges[] = {79, 80, 81, 82, 159, 160, 161, 162, 0, 255};
  const int32_t steps[] = {-33, -32, -1, 0, 1, 32, 33};
  auto pick = [&](auto& aValues) { return aValues[random() % std::size(aValues)]; };
  for (int32_t width = 1; width <= 21; ++width) {
    for (int32_t height : {1, 3, 8}) {
      TBitmap32 page(width, height);
      for (int32_t i = 0; i < width * height; ++i) {
        const int32_t grey = random() % 3 == 0 ? static_cast<int32_t>(random() % 256) : pick(edges);
        auto channel = [&] { return static_cast<uint8_t>(std::clamp(grey + pick(steps), 0, 255)); };
        const uint8_t r = channel();
        const uint8_t g = random() % 2 ? static_cast<uint8_t>(grey) : channel();
        const uint8_t b = channel();
        page.Bits()[i] = Color32(r, g, b, static_cast<uint8_t>(random() % 256));
      }
      const TPageToneCounts expected = PlainToneCounts(page);
      const TPageToneCounts counts = CountPageTones(page);
      SCOPED_TRACE(::testing::Message() << width << " x " << height);
      EXPECT_EQ(counts.BrightSum, expected.BrightSum);
      EXPECT_EQ(counts.Bright, expected.Bright);
      EXPECT_EQ(counts.BrightColoured, expected.BrightColoured);
      EXPECT_EQ(counts.Mid, expected.Mid);
      EXPECT_EQ(counts.MidColoured, expected.MidColoured);
    }
  }
}

TEST(BlackAndWhiteGrid, BitsStorageAndOuterColour) {
  TBlackAndWhiteGrid grid;
  EXPECT_EQ(grid.OuterColor(), 0u);
  EXPECT_EQ(grid.GetPixelS(0, 0), 0u);  // no storage yet: everything is outside, which reads black
  grid.SetSize(33, 2);
  grid.Clear(clWhite32);
  grid.SetPixel(32, 1, clBlack32);
  EXPECT_EQ(grid.GetPixel(32, 1), clBlack32);
  EXPECT_EQ(grid.GetPixel(0, 1), clWhite32);
  EXPECT_EQ(grid.GetPixel(31, 1), clWhite32);
  grid.SetPixel(32, 1, 0x12345678u);  // anything but black sets the bit
  EXPECT_EQ(grid.GetPixel(32, 1), clWhite32);
  grid.SetPixelS(33, 0, clBlack32);  // outside: ignored
  grid.SetPixelS(-1, 0, clBlack32);
  EXPECT_EQ(grid.GetPixelS(33, 0), 0u);
  grid.SetOuterColor(clWhite32);
  EXPECT_EQ(grid.GetPixelS(0, -1), clWhite32);
  grid.Clear(clBlack32);
  EXPECT_EQ(grid.GetPixel(20, 0), clBlack32);

  grid.SetPixel(3, 0, clWhite32);
  test_support::TTempFolder folder;
  grid.SaveToFile(folder.File("grid.bmp"));
  TBitmap32 saved;
  LoadImageFile(folder.File("grid.bmp"), saved);
  ASSERT_EQ(saved.Width(), 33);
  EXPECT_EQ(saved.Pixel(3, 0), clWhite32);
  EXPECT_EQ(saved.Pixel(4, 0), clBlack32);

  grid.SetWidth(0);
  EXPECT_FALSE(grid.Contains(0, 0));
  grid.SetWidth(5);
  EXPECT_TRUE(grid.Contains(4, 1));
}

TEST(PageFrame, NeighbourTable) {
  const std::pair<int32_t, int32_t> eight[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(kNeighbourOffsets[i].dx, eight[i].first);
    EXPECT_EQ(kNeighbourOffsets[i].dy, eight[i].second);
  }
  std::set<std::pair<int32_t, int32_t>> wide;
  for (size_t i = kFirstWideNeighbour; i < kNeighbourOffsets.size(); ++i) {
    const auto [dx, dy] = kNeighbourOffsets[i];
    EXPECT_GT(dx * dx + dy * dy, 0);
    EXPECT_LE(dx * dx + dy * dy, 10);
    wide.insert({dy, dx});
    if (i > kFirstWideNeighbour) {
      const auto& p = kNeighbourOffsets[i - 1];
      EXPECT_LT(std::make_pair(p.dy, p.dx), std::make_pair(dy, dx));  // by row, then column
    }
  }
  EXPECT_EQ(wide.size(), 36u);
}

// A frame of one-pixel lines with a bar through the middle, all three
// horizontal lines cut by the same gap: either one region or two halves that
// are each too narrow to be a frame.
TEST(PageFrame, GapsOfUpToTwoPixelsJoin) {
  for (int32_t gap : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(gap);
    TBitmap32 page = WhitePage(100, 100);
    Rect(page, 10, 10, 89, 89);
    page.LineS(10, 50, 89, 50, clBlack32);
    page.FillRectS(48, 0, 48 + gap, 100, clWhite32);
    const int32_t framePixels = BlackPixels(page);
    page.SetPixel(96, 3, clBlack32);  // a speck that is no part of the frame
    TFakeWorker worker(128);
    TBlackAndWhiteGrid grid;
    grid.SetSize(100, 100);
    const TRegionStats frame = DetectTemplateFrame(worker, page, grid);
    if (gap >= 3) {
      EXPECT_EQ(frame.Count, 0);
      continue;
    }
    EXPECT_EQ(frame.Count, framePixels);
    EXPECT_EQ(frame.StartX, 10);
    EXPECT_EQ(frame.StartY, 10);
    EXPECT_EQ(frame.MinX, 10);
    EXPECT_EQ(frame.MaxX, 89);
    EXPECT_EQ(frame.MinY, 10);
    EXPECT_EQ(frame.MaxY, 89);
    EXPECT_TRUE(frame.Central);
    // The grid holds the frame region and nothing else.
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 100; ++x) {
        const bool inFrame = page.Pixel(x, y) == clBlack32 && !(x == 96 && y == 3);
        ASSERT_EQ(grid.GetPixel(x, y), inFrame ? clBlack32 : clWhite32) << x << "," << y;
      }
    }
  }
}

TEST(PageFrame, CentralSeedAloneDoesNotMakeARegionCentral) {
  // A lone pixel in the middle of the page: its fill adds nothing.
  TBitmap32 page = WhitePage(20, 20);
  page.SetPixel(10, 10, clBlack32);
  TBlackAndWhiteGrid grid;
  grid.SetSize(20, 20);
  grid.Clear(clWhite32);
  const TRegionStats dot = FloodFillRegion(page, grid, 10, 10, 164);
  EXPECT_EQ(dot.Count, 1);
  EXPECT_FALSE(dot.Central);
  EXPECT_EQ(grid.GetPixel(10, 10), clBlack32);
  // Its neighbour three pixels away is reached and is central.
  page.SetPixel(13, 10, clBlack32);
  grid.Clear(clWhite32);
  const TRegionStats pair = FloodFillRegion(page, grid, 10, 10, 164);
  EXPECT_EQ(pair.Count, 2);
  EXPECT_TRUE(pair.Central);
  EXPECT_EQ(pair.MaxX, 13);
}

TEST(PageFrame, ABlotOutsideTheCentralHalfIsNeverChosen) {
  TBitmap32 page = WhitePage(100, 100);
  page.FillRectS(0, 0, 100, 20, clBlack32);  // an L-shaped blot along two edges, far bigger than the frame
  page.FillRectS(0, 0, 20, 100, clBlack32);
  Rect(page, 30, 30, 95, 95);
  page.LineS(30, 60, 95, 60, clBlack32);
  TFakeWorker worker(128);
  TBlackAndWhiteGrid grid;
  grid.SetSize(100, 100);
  const TRegionStats frame = DetectTemplateFrame(worker, page, grid);
  EXPECT_EQ(frame.MinX, 30);
  EXPECT_EQ(frame.MaxY, 95);
  EXPECT_EQ(grid.GetPixel(0, 0), clWhite32);

  page.FillRectS(21, 21, 100, 100, clWhite32);  // the blot alone
  grid.SetSize(100, 100);
  EXPECT_EQ(DetectTemplateFrame(worker, page, grid).Count, 0);
}

TEST(PageFrame, OfTwoEqualRegionsTheFirstInColumnOrderWins) {
  // Two crosses of the same pixel count, both wide, tall and central.
  TBitmap32 page = WhitePage(100, 100);
  page.LineS(5, 30, 60, 30, clBlack32);
  page.LineS(30, 30, 30, 90, clBlack32);
  page.LineS(40, 70, 95, 70, clBlack32);
  page.LineS(70, 10, 70, 70, clBlack32);
  TBitmap32 mirrored = WhitePage(100, 100);
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x < 100; ++x) mirrored.SetPixel(99 - x, y, page.Pixel(x, y));
  }
  const struct {
    TBitmap32* Page;
    int32_t StartX, StartY;
  } cases[] = {{&page, 5, 30}, {&mirrored, 4, 70}};
  for (const auto& c : cases) {
    TFakeWorker worker(128);
    TBlackAndWhiteGrid grid;
    grid.SetSize(100, 100);
    const TRegionStats frame = DetectTemplateFrame(worker, *c.Page, grid);
    EXPECT_EQ(frame.Count, 116);
    EXPECT_EQ(frame.StartX, c.StartX);
    EXPECT_EQ(frame.StartY, c.StartY);
  }
}

// The frame search written out with the pixel-by-pixel flood: every dark
// pixel not yet flooded, in column order, seeds a flood; the largest wide,
// tall, central region wins and is flooded again alone. Without a winner
// the grid keeps every flooded pixel.
TRegionStats PlainFrameSearch(const TBitmap32& aPage, int32_t aThreshold, TBlackAndWhiteGrid& aGrid) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  aGrid.SetSize(width, height);
  aGrid.Clear(clWhite32);
  TRegionStats best;
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      if (Luminance(aPage.Pixel(x, y)) >= aThreshold || !aGrid.IsWhite(x, y)) continue;
      const TRegionStats region = FloodFillRegion(aPage, aGrid, x, y, aThreshold);
      if (best.Count < region.Count && region.MaxX - region.MinX > 0.5 * width &&
          region.MaxY - region.MinY > 0.5 * height && region.Central)
        best = region;
    }
  if (best.Count <= 0) return TRegionStats{};
  aGrid.Clear(clWhite32);
  return FloodFillRegion(aPage, aGrid, best.StartX, best.StartY, aThreshold);
}

// Pages of frames with gaps of up to three pixels, grid lines, specks and
// blots (some at the page's edges) in greys either side of the corner
// threshold, with heights about the 64-row words of the search's columns:
// the search gives the region, its statistics and the grid of the plain
// search.
TEST(PageFrame, SearchMatchesThePixelByPixelFlood) {
  std::mt19937 random(11);
  auto between = [&](int32_t aLow, int32_t aHigh) {
    return aLow + static_cast<int32_t>(random() % static_cast<uint32_t>(aHigh - aLow + 1));
  };
  // The corner threshold of 128 is 164: grey 163 is dark, 164 is not.
  const TColor32 inks[] = {clBlack32, Color32(163, 163, 163), Color32(164, 164, 164), Color32(90, 20, 200)};
  const std::pair<int32_t, int32_t> sizes[] = {{70, 64}, {90, 65}, {64, 130}, {33, 129}, {120, 200}, {200, 127}};
  int32_t framesFound = 0;
  for (const auto& [width, height] : sizes) {
    for (int32_t trial = 0; trial < 12; ++trial) {
      SCOPED_TRACE(::testing::Message() << width << " x " << height << " trial " << trial);
      TBitmap32 page = WhitePage(width, height);
      auto ink = [&] { return inks[random() % std::size(inks)]; };
      if (trial % 4 != 3) {
        const int32_t left = between(0, width / 5);
        const int32_t top = between(0, height / 5);
        const int32_t right = between(width * 4 / 5, width - 1);
        const int32_t bottom = between(height * 4 / 5, height - 1);
        Rect(page, left, top, right, bottom);
        page.LineS(left, (top + bottom) / 2, right, (top + bottom) / 2, clBlack32);
        page.LineS((left + right) / 2, top, (left + right) / 2, bottom, clBlack32);
        for (int32_t gap = 0; gap < 3; ++gap) {
          const int32_t x = between(0, width - 1);
          page.FillRectS(x, 0, x + between(1, 4), height, clWhite32);
        }
      }
      for (int32_t blot = between(0, 4); blot > 0; --blot) {
        const int32_t x = between(-3, width - 1);
        const int32_t y = between(-3, height - 1);
        page.FillRectS(x, y, x + between(1, 12), y + between(1, 40), ink());
      }
      for (int32_t speck = between(0, width * height / 20); speck > 0; --speck)
        page.SetPixel(between(0, width - 1), between(0, height - 1), ink());

      TBlackAndWhiteGrid expectedGrid;
      const TRegionStats expected = PlainFrameSearch(page, 164, expectedGrid);
      framesFound += expected.Count > 0;
      TFakeWorker worker(128);
      TBlackAndWhiteGrid grid;
      const TRegionStats frame = DetectTemplateFrame(worker, page, grid);
      EXPECT_EQ(frame.Count, expected.Count);
      EXPECT_EQ(frame.StartX, expected.StartX);
      EXPECT_EQ(frame.StartY, expected.StartY);
      EXPECT_EQ(frame.MinX, expected.MinX);
      EXPECT_EQ(frame.MaxX, expected.MaxX);
      EXPECT_EQ(frame.MinY, expected.MinY);
      EXPECT_EQ(frame.MaxY, expected.MaxY);
      EXPECT_EQ(frame.Central, expected.Central);
      int32_t differences = 0;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) differences += grid.IsWhite(x, y) != expectedGrid.IsWhite(x, y);
      EXPECT_EQ(differences, 0);
    }
  }
  // Both ways are taken: pages with a frame and pages without.
  EXPECT_GT(framesFound, 20);
  EXPECT_LT(framesFound, 72);
}

TEST(PageFrame, EdgeCasesAndStopFlags) {
  TBlackAndWhiteGrid grid;
  // One pixel wide, all black: never wider than half the page.
  TBitmap32 strip(1, 50);
  strip.Clear(clBlack32);
  TFakeWorker automatic(-1);
  grid.SetSize(1, 50);
  EXPECT_EQ(DetectTemplateFrame(automatic, strip, grid).Count, 0);
  EXPECT_EQ(strip.OuterColor(), clWhite32);

  TBitmap32 empty;
  EXPECT_EQ(DetectTemplateFrame(automatic, empty, grid).Count, 0);

  // A clear frame: the automatic threshold is taken once, then kept.
  TBitmap32 page = WhitePage(60, 60);
  Rect(page, 5, 5, 54, 54);
  page.LineS(5, 30, 54, 30, clBlack32);
  TFakeWorker worker(-1);
  grid.SetSize(3, 3);  // the grid is sized to the page
  EXPECT_GT(DetectTemplateFrame(worker, page, grid).Count, 0);
  EXPECT_EQ(grid.Width(), 60);
  EXPECT_EQ(worker.Threshold, 200);
  EXPECT_EQ(worker.ThresholdChanges, 1);
  EXPECT_GT(DetectTemplateFrame(worker, page, grid).Count, 0);
  EXPECT_EQ(worker.ThresholdChanges, 1);

  worker.Terminated = true;
  EXPECT_EQ(DetectTemplateFrame(worker, page, grid).Count, 0);
  worker.Terminated = false;
  worker.ErrorOccured = true;
  EXPECT_EQ(DetectTemplateFrame(worker, page, grid).Count, 0);
}

TEST(PageFrame, ThresholdDecidesWhatIsBlack) {
  // A frame of grey 150: black for the corner threshold of 128 (164), not of 0 (100).
  TBitmap32 page = WhitePage(60, 60);
  for (int32_t i = 5; i <= 54; ++i) {
    for (auto [x, y] : {std::pair{i, 5}, {i, 54}, {5, i}, {54, i}, {i, 30}}) page.SetPixel(x, y, Color32(150, 150, 150));
  }
  TBlackAndWhiteGrid grid;
  grid.SetSize(60, 60);
  TFakeWorker normal(128);
  EXPECT_GT(DetectTemplateFrame(normal, page, grid).Count, 0);
  TFakeWorker strict(0);
  EXPECT_EQ(DetectTemplateFrame(strict, page, grid).Count, 0);
  TFakeWorker everything(255);  // 256: every pixel, white included, is black
  const TRegionStats all = DetectTemplateFrame(everything, page, grid);
  EXPECT_EQ(all.Count, 60 * 60);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

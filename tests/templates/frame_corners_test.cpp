#include "templates/recognition/frame_corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class TFakeWorker : public IPageRecognitionWorker {
 public:
  TFakeWorker(int32_t aPage = 1, int32_t aPages = 1) : Page(aPage), Pages(aPages) {}
  int32_t GetThreshold() const override { return 128; }
  void SetThreshold(int32_t) override {}
  bool WorkerTerminated() const override { return false; }
  bool WorkerErrorOccured() const override { return !Codes.empty(); }
  int32_t WorkerPageIndex() const override { return Page; }
  int32_t WorkerPageCount() const override { return Pages; }
  void WorkerReportError(int32_t aCode, int32_t aPage, const std::string& aMessage) override {
    Codes.push_back(aCode);
    ErrorPages.push_back(aPage);
    Messages.push_back(aMessage);
  }

  int32_t Page;
  int32_t Pages;
  std::vector<int32_t> Codes;
  std::vector<int32_t> ErrorPages;
  std::vector<std::string> Messages;
};

// A worker that keeps no error state: errors escape as exceptions.
class TPlainWorker : public IPageRecognitionWorker {
 public:
  int32_t GetThreshold() const override { return 128; }
  void SetThreshold(int32_t) override {}
  bool WorkerTerminated() const override { return false; }
  bool WorkerErrorOccured() const override { return false; }
};

// A white grid (outer colour left as created) with the given black pixels.
TBlackAndWhiteGrid Grid(int32_t aWidth, int32_t aHeight, const std::vector<std::pair<int32_t, int32_t>>& aBlack = {}) {
  TBlackAndWhiteGrid grid;
  grid.SetSize(aWidth, aHeight);
  grid.Clear(clWhite32);
  for (const auto& [x, y] : aBlack) grid.SetPixel(x, y, clBlack32);
  return grid;
}

void BlackBlock(TBlackAndWhiteGrid& aGrid, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom) {
  for (int32_t y = aTop; y <= aBottom; ++y) {
    for (int32_t x = aLeft; x <= aRight; ++x) aGrid.SetPixel(x, y, clBlack32);
  }
}

void FrameOutline(TBlackAndWhiteGrid& aGrid, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom) {
  BlackBlock(aGrid, aLeft, aTop, aRight, aTop);
  BlackBlock(aGrid, aLeft, aBottom, aRight, aBottom);
  BlackBlock(aGrid, aLeft, aTop, aLeft, aBottom);
  BlackBlock(aGrid, aRight, aTop, aRight, aBottom);
}

TTemplateFrame Frame(TPoint aTopLeft, TPoint aTopRight, TPoint aBottomLeft, TPoint aBottomRight) {
  TTemplateFrame frame;
  frame.TopLeft = {true, aTopLeft.X, aTopLeft.Y};
  frame.TopRight = {true, aTopRight.X, aTopRight.Y};
  frame.BottomLeft = {true, aBottomLeft.X, aBottomLeft.Y};
  frame.BottomRight = {true, aBottomRight.X, aBottomRight.Y};
  return frame;
}

void ExpectCorner(const TCornerHit& aHit, int32_t aX, int32_t aY) {
  EXPECT_TRUE(aHit.Found);
  EXPECT_EQ(aHit.X, aX);
  EXPECT_EQ(aHit.Y, aY);
}

TEST(FrameCorners, WindowCountReadsTheOuterColourBeyondTheGrid) {
  EXPECT_EQ(WindowArea(0), 1);
  EXPECT_EQ(WindowArea(2), 25);
  TBlackAndWhiteGrid grid = Grid(4, 4, {{0, 0}, {1, 0}, {3, 3}});
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, -1, 128), 0);
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, 0, 128), 1);
  EXPECT_EQ(CountBlackInWindow(grid, 2, 2, 0, 128), 0);
  // The outer colour of a new grid is 0, which is black: five of the nine
  // pixels around the corner lie outside.
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, 1, 128), 5 + 2);
  grid.SetOuterColor(clWhite32);
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, 1, 128), 2);
  // Strictly darker than the threshold: black (0) is not below 0, and white
  // (255) is below 256.
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, 1, 0), 0);
  EXPECT_EQ(CountBlackInWindow(grid, 0, 0, 1, 256), 9);
}

// The window count against the pixel-by-pixel count, on random grids of
// widths about the 32-bit words of a row, windows from one pixel to wider
// than the grid, inside it and across every edge, outer colours dark and
// light, thresholds that make black, white, both or neither dark.
TEST(FrameCorners, WindowCountMatchesThePixelByPixelCount) {
  std::mt19937 random(3);
  for (const auto& [width, height] : {std::pair{1, 1}, {31, 5}, {32, 7}, {33, 4}, {70, 9}, {130, 3}}) {
    TBlackAndWhiteGrid grid;
    grid.SetSize(width, height);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) grid.SetPixel(x, y, random() % 3 == 0 ? clBlack32 : clWhite32);
    for (const TColor32 outer : {clWhite32, TColor32{0}, Color32(120, 120, 120)}) {
      grid.SetOuterColor(outer);
      for (int trial = 0; trial < 60; ++trial) {
        const int32_t radius = static_cast<int32_t>(random() % 40) - 1;
        const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(width + 80)) - 40;
        const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(height + 20)) - 10;
        const int32_t threshold = std::vector<int32_t>{0, 1, 128, 255, 256}[trial % 5];
        int64_t expected = 0;
        for (int64_t v = int64_t{y} - radius; v <= int64_t{y} + radius; ++v)
          for (int64_t u = int64_t{x} - radius; u <= int64_t{x} + radius; ++u) {
            const bool inside = u >= 0 && v >= 0 && u < width && v < height;
            const TColor32 colour =
                inside ? grid.GetPixel(static_cast<int32_t>(u), static_cast<int32_t>(v)) : outer;
            expected += Luminance(colour) < threshold;
          }
        ASSERT_EQ(CountBlackInWindow(grid, x, y, radius, threshold), expected)
            << width << " x " << height << " at " << x << "," << y << " radius " << radius << " threshold "
            << threshold << " outer " << outer;
      }
    }
  }
}

// A window of one pixel: each kind's hit is the first dark pixel of the
// nearest diagonal that has one (counted from its own corner, walked from
// the grid's top or bottom edge), within the depth; on random sparse grids.
TEST(FrameCorners, OnePixelWindowsHitTheFirstDarkPixelOfTheNearestDiagonal) {
  std::mt19937 random(4);
  const TFrameCornerKind kinds[] = {TFrameCornerKind::TopLeft, TFrameCornerKind::TopRight,
                                    TFrameCornerKind::BottomLeft, TFrameCornerKind::BottomRight};
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t width = 1 + static_cast<int32_t>(random() % 70);
    const int32_t height = 1 + static_cast<int32_t>(random() % 50);
    TBlackAndWhiteGrid grid;
    grid.SetSize(width, height);
    grid.Clear(clWhite32);
    grid.SetOuterColor(clWhite32);
    for (uint32_t dots = random() % 6; dots > 0; --dots)
      grid.SetPixel(static_cast<int32_t>(random() % static_cast<uint32_t>(width)),
                    static_cast<int32_t>(random() % static_cast<uint32_t>(height)), clBlack32);
    const int32_t depth = static_cast<int32_t>(random() % 120);
    for (const TFrameCornerKind kind : kinds) {
      const bool right = kind == TFrameCornerKind::TopRight || kind == TFrameCornerKind::BottomRight;
      const bool bottom = kind == TFrameCornerKind::BottomLeft || kind == TFrameCornerKind::BottomRight;
      // (diagonal, step along it) of the first hit.
      std::pair<int32_t, int32_t> best{depth + 1, 0};
      TCornerHit expected;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          if (grid.IsWhite(x, y)) continue;
          const int32_t across = right ? width - 1 - x : x;
          const int32_t down = bottom ? height - 1 - y : y;
          const std::pair<int32_t, int32_t> place{across + down, down};
          if (place < best) {
            best = place;
            expected = {true, x, y};
          }
        }
      const TCornerHit hit = FindCornerOnDiagonals(kind, grid, 0, depth, 128);
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << static_cast<int>(kind));
      EXPECT_EQ(hit.Found, expected.Found);
      if (expected.Found) ExpectCorner(hit, expected.X, expected.Y);
    }
  }
}

TEST(FrameCorners, EachKindWalksInFromItsOwnCorner) {
  // Four single pixels, each nearest to one corner along that corner's
  // diagonals; two of the top-left one's diagonal share it: the first met
  // (walking down to the left) is kept.
  TBlackAndWhiteGrid grid = Grid(40, 30, {{7, 3}, {3, 7}, {35, 2}, {1, 25}, {36, 24}});
  grid.SetOuterColor(clWhite32);
  ExpectCorner(FindCornerOnDiagonals(TFrameCornerKind::TopLeft, grid, 0, 100, 128), 7, 3);
  ExpectCorner(FindCornerOnDiagonals(TFrameCornerKind::TopRight, grid, 0, 100, 128), 35, 2);
  ExpectCorner(FindCornerOnDiagonals(TFrameCornerKind::BottomLeft, grid, 0, 100, 128), 1, 25);
  ExpectCorner(FindCornerOnDiagonals(TFrameCornerKind::BottomRight, grid, 0, 100, 128), 36, 24);
  // The top-left hit lies on diagonal 10: found up to that depth, not before.
  EXPECT_TRUE(FindCornerOnDiagonals(TFrameCornerKind::TopLeft, grid, 0, 10, 128).Found);
  EXPECT_FALSE(FindCornerOnDiagonals(TFrameCornerKind::TopLeft, grid, 0, 9, 128).Found);
  TBlackAndWhiteGrid white = Grid(40, 30);
  white.SetOuterColor(clWhite32);
  EXPECT_FALSE(FindCornerOnDiagonals(TFrameCornerKind::TopLeft, white, 0, 100, 128).Found);
}

TEST(FrameCorners, FirstHitDiagonalKeepsItsDarkestWindow) {
  // With radius 1 a hit needs 8 or 9 black pixels of 9. Blocks centred on
  // diagonal 15 (walked from (15, 0) down to the left) and one on 16.
  auto full = [](TBlackAndWhiteGrid& g, int32_t cx, int32_t cy) { BlackBlock(g, cx - 1, cy - 1, cx + 1, cy + 1); };
  auto eight = [](TBlackAndWhiteGrid& g, int32_t cx, int32_t cy) {
    BlackBlock(g, cx - 1, cy - 1, cx + 1, cy + 1);
    g.SetPixel(cx + 1, cy + 1, clWhite32);
  };
  struct Case {
    const char* Name;
    void (*First)(TBlackAndWhiteGrid&, int32_t, int32_t);
    void (*Second)(TBlackAndWhiteGrid&, int32_t, int32_t);
    TPoint Expected;
  };
  const Case cases[] = {
      {"darker first", full, eight, {11, 4}},
      {"darker later", eight, full, {5, 10}},
      {"equal: the first met", full, full, {11, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlackAndWhiteGrid grid = Grid(40, 40);
    grid.SetOuterColor(clWhite32);
    c.First(grid, 11, 4);
    c.Second(grid, 5, 10);
    full(grid, 8, 8);  // diagonal 16: the walk has stopped before it
    const TCornerHit hit = FindCornerOnDiagonals(TFrameCornerKind::TopLeft, grid, 1, 100, 128);
    ExpectCorner(hit, c.Expected.X, c.Expected.Y);
  }
}

TEST(FrameCorners, CellGridCornersLieBelowTheHeaderAndInsideTheSides) {
  // A frame from (0, 0) to (500, 1000) and a header of 1/16: the cell grid's
  // top edge is at 62.5 and its sides at 0.5 and 499.5, all rounded half to
  // even.
  TBlackAndWhiteGrid grid = Grid(501, 1001);
  FrameOutline(grid, 0, 0, 500, 1000);
  TFakeWorker worker;
  const TTemplateFrame frame = FindFrameCorners(&worker, grid, 1.0 / 16, 164);
  ASSERT_TRUE(frame.Found);
  EXPECT_EQ(frame.Deviation, 0.0);
  ExpectCorner(frame.TopLeft, 0, 62);
  ExpectCorner(frame.TopRight, 500, 62);
  ExpectCorner(frame.BottomLeft, 0, 1000);
  ExpectCorner(frame.BottomRight, 500, 1000);
  EXPECT_TRUE(worker.Codes.empty());
}

TEST(FrameCorners, CornersBeyondTheSearchDepthAreNotFound) {
  // 0.7 * 15 = 10.5 rounds (half to even) to a depth of 10.
  const struct {
    int32_t Left;
    bool Found;
  } cases[] = {{5, true}, {6, false}};
  for (const auto& c : cases) {
    TBlackAndWhiteGrid grid = Grid(15, 15);
    FrameOutline(grid, c.Left, 5, 13, 13);  // the top-left corner on diagonal Left + 5
    const TTemplateFrame frame = FindFrameCorners(nullptr, grid, 0.0, 164);
    EXPECT_EQ(frame.Found, c.Found) << c.Left;
  }
  // No grid, no frame.
  TBlackAndWhiteGrid empty;
  EXPECT_FALSE(FindFrameCorners(nullptr, empty, 0.0, 164).Found);
  EXPECT_EQ(empty.OuterColor(), clWhite32);
}

TEST(FrameCorners, WalksPastTheGridEdgeReadWhite) {
  // A grid much taller than wide: the top-left corner lies on diagonal 32,
  // whose walk starts far right of the grid. A new grid's outer colour (0)
  // would read as black there.
  TBlackAndWhiteGrid grid = Grid(10, 60);
  ASSERT_EQ(grid.OuterColor(), 0u);
  FrameOutline(grid, 2, 30, 8, 50);
  const TTemplateFrame frame = FindFrameCorners(nullptr, grid, 0.0, 164);
  EXPECT_EQ(grid.OuterColor(), clWhite32);
  ASSERT_TRUE(frame.Found);
  // With no header the cell grid's top corners are the frame's, 0.1 % inside.
  ExpectCorner(frame.TopLeft, 2, 30);
  ExpectCorner(frame.TopRight, 8, 30);
  ExpectCorner(frame.BottomLeft, 2, 50);
  ExpectCorner(frame.BottomRight, 8, 50);
}

TEST(FrameCorners, DeviationMeasuresHowFarTheEdgesAreFromARotatedRectangle) {
  const struct {
    const char* Name;
    std::vector<std::pair<int32_t, int32_t>> Corners;  // top-left, top-right, bottom-left, bottom-right
    double Deviation;
  } cases[] = {
      {"upright", {{10, 10}, {190, 10}, {10, 190}, {190, 190}}, 0.0},
      {"rotated", {{10, 10}, {190, 20}, {0, 190}, {180, 200}}, 0.0},
      // The bottom edge rises by 20 over 180: 6.3402 degrees, a quarter of
      // it in the mean.
      {"bottom edge tilted", {{10, 10}, {190, 10}, {10, 190}, {190, 170}}, 0.75 * 6.340191745909908},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBlackAndWhiteGrid grid = Grid(220, 220, c.Corners);
    const TTemplateFrame frame = FindFrameCorners(nullptr, grid, 0.0, 164);
    ASSERT_TRUE(frame.Found);
    EXPECT_NEAR(frame.Deviation, c.Deviation, 1e-9);
  }
}

TEST(FrameCorners, MappingInterpolatesTheQuadrilateral) {
  const TTemplateFrame frame = Frame({3, 7}, {411, -5}, {-9, 590}, {437, 611});
  // The corners come back exactly.
  EXPECT_EQ(MapTemplatePoint(frame, 0, 0), (TCoordinatePoint{3, 7}));
  EXPECT_EQ(MapTemplatePoint(frame, 1, 1), (TCoordinatePoint{437, 611}));
  EXPECT_EQ(MapTemplatePoint(frame, 1, 0), (TCoordinatePoint{411, -5}));
  EXPECT_EQ(MapTemplatePoint(frame, 0, 1), (TCoordinatePoint{-9, 590}));
  // Both lines follow the edges proportionally, so the crossing is the
  // bilinear point of the four corners, also beyond the frame.
  for (const auto& [u, v] : {std::pair{0.5, 0.5}, {0.25, 0.8}, {0.999, 0.0625}, {0.001, 1.0}, {-0.1, 1.2}}) {
    const double x = (1 - u) * (1 - v) * 3 + u * (1 - v) * 411 + (1 - u) * v * -9 + u * v * 437;
    const double y = (1 - u) * (1 - v) * 7 + u * (1 - v) * -5 + (1 - u) * v * 590 + u * v * 611;
    TCoordinatePoint p;
    TFakeWorker worker;
    ASSERT_TRUE(MapTemplatePoint(&worker, frame, u, v, p));
    EXPECT_NEAR(p.X, x, 1e-9) << u << " " << v;
    EXPECT_NEAR(p.Y, y, 1e-9) << u << " " << v;
  }
}

TEST(FrameCorners, UnmappablePointsReportError9) {
  const TTemplateFrame degenerate[] = {
      Frame({5, 5}, {5, 5}, {5, 5}, {5, 5}),          // one point
      Frame({0, 0}, {0, 0}, {0, 100}, {0, 100}),      // no width
      Frame({0, 0}, {50, 50}, {100, 100}, {150, 150}),  // all on one line
  };
  for (const TTemplateFrame& frame : degenerate) {
    SCOPED_TRACE(frame.TopRight.X);
    const struct {
      int32_t Page;
      int32_t Pages;
      const char* Message;
    } reports[] = {{1, 1, "Unable to process the template. Please make sure it is valid."},
                   {3, 4, "Unable to process template page 3. Please make sure it is valid."}};
    for (const auto& r : reports) {
      TFakeWorker worker(r.Page, r.Pages);
      TCoordinatePoint p{-1, -2};
      EXPECT_FALSE(MapTemplatePoint(&worker, frame, 0.5, 0.5, p));
      EXPECT_EQ(p, (TCoordinatePoint{-1, -2}));  // left unchanged
      ASSERT_EQ(worker.Codes, std::vector<int32_t>{9});
      EXPECT_EQ(worker.ErrorPages, std::vector<int32_t>{r.Page});
      EXPECT_EQ(worker.Messages[0], r.Message);
    }
    // Without a worker, or with one that keeps no error state, the error is raised.
    try {
      MapTemplatePoint(frame, 0.5, 0.5);
      ADD_FAILURE() << "no exception";
    } catch (const ETemplateRecognitionError& e) {
      EXPECT_EQ(e.ErrorCode(), 9);
      EXPECT_EQ(e.Message(), "Unable to process the template. Please make sure it is valid.");
    }
    TPlainWorker plain;
    TCoordinatePoint p;
    EXPECT_THROW(MapTemplatePoint(&plain, frame, 0.2, 0.3, p), ETemplateRecognitionError);
  }
}

TEST(FrameCorners, FrameWhoseCellGridCannotBeMappedIsNotFound) {
  // A single black pixel is every corner at once: the four corners are found,
  // but they span nothing.
  TBlackAndWhiteGrid grid = Grid(50, 10, {{25, 5}});
  TFakeWorker worker(2, 3);
  const TTemplateFrame frame = FindFrameCorners(&worker, grid, 0.1, 164);
  EXPECT_FALSE(frame.Found);
  ASSERT_FALSE(worker.Codes.empty());
  EXPECT_EQ(worker.Codes[0], 9);
  EXPECT_EQ(worker.Messages[0], "Unable to process template page 2. Please make sure it is valid.");
  EXPECT_THROW(FindFrameCorners(nullptr, grid, 0.1, 164), ETemplateRecognitionError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

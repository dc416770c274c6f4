#include "templates/recognition/page_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/image_codecs.h"

namespace quillane {

int32_t ComputeAutoThreshold(const TBitmap32& aPage) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  const int32_t x0 = static_cast<int32_t>(std::nearbyint(0.25 * width));
  const int32_t y0 = static_cast<int32_t>(std::nearbyint(0.25 * height));
  // 0.75 of a side of one or two pixels rounds to the side itself: the window
  // ends at the last pixel.
  const int32_t x1 = std::min(static_cast<int32_t>(std::nearbyint(0.75 * width)), width - 1);
  const int32_t y1 = std::min(static_cast<int32_t>(std::nearbyint(0.75 * height)), height - 1);

  int64_t sum = 0;
  int64_t bright = 0;
  int64_t brightColoured = 0;
  int64_t mid = 0;
  int64_t midColoured = 0;
  for (int32_t x = x0; x <= x1; ++x) {
    for (int32_t y = y0; y <= y1; ++y) {
      const TColor32 c = aPage.Pixel(x, y);
      const int32_t r = RedComponent(c);
      const int32_t g = GreenComponent(c);
      const int32_t b = BlueComponent(c);
      const bool coloured = std::abs(r - g) > 32 || std::abs(r - b) > 32 || std::abs(b - g) > 32;
      const int32_t l = Luminance(c);
      if (l > 160) {
        sum += l;
        ++bright;
        if (coloured) ++brightColoured;
      } else if (l > 80) {
        ++mid;
        if (coloured) ++midColoured;
      }
    }
  }

  if (bright == 0) return 128;
  const int64_t average = sum / bright;
  if (average < 224) return 130;
  const bool colouredPaper = static_cast<double>(brightColoured) / static_cast<double>(bright) > 0.01 && mid > 0;
  const bool colouredMidTones = mid > 0 && static_cast<double>(midColoured) / static_cast<double>(mid) > 0.5;
  if (average < 240) return colouredPaper ? (colouredMidTones ? 150 : 140) : 170;
  return colouredPaper ? (colouredMidTones ? 170 : 150) : 200;
}

// ---- TBlackAndWhiteGrid ----

void TBlackAndWhiteGrid::SetWidth(int32_t aWidth) {
  FWidth = aWidth;
  Reallocate();
}

void TBlackAndWhiteGrid::SetHeight(int32_t aHeight) {
  FHeight = aHeight;
  Reallocate();
}

void TBlackAndWhiteGrid::SetSize(int32_t aWidth, int32_t aHeight) {
  FWidth = aWidth;
  FHeight = aHeight;
  Reallocate();
}

void TBlackAndWhiteGrid::Reallocate() {
  if (FWidth <= 0 || FHeight <= 0) {
    FWordsPerRow = 0;
    Grid.clear();
    Grid.shrink_to_fit();
    return;
  }
  FWordsPerRow = static_cast<int32_t>((static_cast<int64_t>(FWidth) + 31) / 32);
  Grid.assign(static_cast<size_t>(FWordsPerRow) * static_cast<size_t>(FHeight), 0);
}

void TBlackAndWhiteGrid::SetPixel(int32_t aX, int32_t aY, TColor32 aValue) {
  const uint32_t bit = uint32_t{1} << (static_cast<uint32_t>(aX) & 31u);
  uint32_t& word = Grid[WordIndex(aX, aY)];
  if (aValue == clBlack32) {
    word &= ~bit;
  } else {
    word |= bit;
  }
}

void TBlackAndWhiteGrid::Clear(TColor32 aFillColor) {
  std::fill(Grid.begin(), Grid.end(), aFillColor == clBlack32 ? 0u : 0xFFFFFFFFu);
}

void TBlackAndWhiteGrid::SaveToFile(const std::string& aFileName) const {
  TBitmap32 picture(FWidth, FHeight);
  for (int32_t y = 0; y < FHeight; ++y) {
    for (int32_t x = 0; x < FWidth; ++x) picture.SetPixel(x, y, GetPixel(x, y));
  }
  WriteFileBytes(aFileName, EncodeBmp(picture, -1, 32));
}

// ---- flood fill ----

namespace {

class TRegionFlood {
 public:
  TRegionFlood(const TBitmap32& aPage, TBlackAndWhiteGrid& aGrid, int32_t aThreshold)
      : fPage(aPage),
        fGrid(aGrid),
        fThreshold(aThreshold),
        fCentralLeft(0.25 * aPage.Width()),
        fCentralRight(0.75 * aPage.Width()),
        fCentralTop(0.25 * aPage.Height()),
        fCentralBottom(0.75 * aPage.Height()) {}

  TRegionStats Run(int32_t aX, int32_t aY) {
    fStats = TRegionStats{};
    fStats.StartX = aX;
    fStats.StartY = aY;
    fStats.Count = 1;
    fStats.MinX = fStats.MaxX = aX;
    fStats.MinY = fStats.MaxY = aY;
    fStack.Clear();
    VisitRegionPixel(aX, aY);
    while (!fStack.Empty()) {
      const TNeigboursItem item = fStack.Pop();
      VisitRegionPixel(item.xCount, item.yCount);
    }
    return fStats;
  }

 private:
  // Marks one pixel and pushes its dark, unmarked wide neighbours, marking
  // each as it is pushed so that none enters the stack twice.
  void VisitRegionPixel(int32_t aX, int32_t aY) {
    fGrid.SetPixel(aX, aY, clBlack32);
    for (size_t i = kFirstWideNeighbour; i < kNeighbourOffsets.size(); ++i) {
      const int32_t nx = aX + kNeighbourOffsets[i].dx;
      const int32_t ny = aY + kNeighbourOffsets[i].dy;
      if (Luminance(fPage.PixelS(nx, ny)) >= fThreshold) continue;
      if (!fGrid.Contains(nx, ny) || !fGrid.IsWhite(nx, ny)) continue;
      fGrid.SetPixel(nx, ny, clBlack32);
      fStack.Add(nx, ny);
      ++fStats.Count;
      fStats.MinX = std::min(fStats.MinX, nx);
      fStats.MaxX = std::max(fStats.MaxX, nx);
      fStats.MinY = std::min(fStats.MinY, ny);
      fStats.MaxY = std::max(fStats.MaxY, ny);
      if (fCentralLeft <= nx && nx <= fCentralRight && fCentralTop <= ny && ny <= fCentralBottom) {
        fStats.Central = true;
      }
    }
  }

  const TBitmap32& fPage;
  TBlackAndWhiteGrid& fGrid;
  int32_t fThreshold;
  double fCentralLeft;
  double fCentralRight;
  double fCentralTop;
  double fCentralBottom;
  TRegionStats fStats;
  TProcessBlackNeigboursList fStack;
};

TRegionStats FindLargestFrameRegion(IPageRecognitionWorker& aWorker, const TBitmap32& aPage,
                                    TBlackAndWhiteGrid& aGrid) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  const int32_t threshold = aWorker.BlackThresholdCorners();
  aGrid.Clear(clWhite32);
  TRegionFlood flood(aPage, aGrid, threshold);
  TRegionStats best;
  for (int32_t x = 0; x < width; ++x) {
    if (aWorker.WorkerStopped()) return TRegionStats{};
    for (int32_t y = 0; y < height; ++y) {
      if (Luminance(aPage.Pixel(x, y)) >= threshold || !aGrid.IsWhite(x, y)) continue;
      const TRegionStats region = flood.Run(x, y);
      // Of equal regions the one met first in the scan stays.
      if (best.Count < region.Count && region.MaxX - region.MinX > 0.5 * width &&
          region.MaxY - region.MinY > 0.5 * height && region.Central) {
        best = region;
      }
    }
  }
  if (aWorker.WorkerStopped() || best.Count <= 0) return TRegionStats{};
  // Flood the winner alone, so that the grid holds nothing but the frame region.
  aGrid.Clear(clWhite32);
  return flood.Run(best.StartX, best.StartY);
}

}  // namespace

TRegionStats FloodFillRegion(const TBitmap32& aPage, TBlackAndWhiteGrid& aGrid, int32_t aX, int32_t aY,
                             int32_t aThreshold) {
  return TRegionFlood(aPage, aGrid, aThreshold).Run(aX, aY);
}

TRegionStats DetectTemplateFrame(IPageRecognitionWorker& aWorker, TBitmap32& aPage, TBlackAndWhiteGrid& aGrid) {
  aPage.SetOuterColor(clWhite32);
  if (aPage.Width() < 1 || aPage.Height() < 1) return TRegionStats{};
  // The grid must cover the page pixel for pixel.
  if (aGrid.Width() != aPage.Width() || aGrid.Height() != aPage.Height()) aGrid.SetSize(aPage.Width(), aPage.Height());
  if (aWorker.GetThreshold() == -1) aWorker.SetThreshold(ComputeAutoThreshold(aPage));
  return FindLargestFrameRegion(aWorker, aPage, aGrid);
}

}  // namespace quillane

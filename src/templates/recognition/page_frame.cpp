#include "templates/recognition/page_frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Counts and sums only: read row by row, as the pixels lie in memory.
  for (int32_t y = y0; y <= y1; ++y) {
    const TColor32* row = aPage.ScanLine(y);
    for (int32_t x = x0; x <= x1; ++x) {
      const TColor32 c = row[x];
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

// The dark pixels of a page (luminance below the threshold) that no flood
// has taken yet, one bit each, column by column: bit y of column x. Read in
// column order, the seed scan finds the next seed a word at a time, and the
// flood tests a neighbour with one bit instead of the pixel's luminance.
class TFrameSeedColumns {
 public:
  TFrameSeedColumns(const TBitmap32& aPage, int32_t aThreshold)
      : fWordsPerColumn((static_cast<size_t>(aPage.Height()) + 63) / 64),
        fBits(fWordsPerColumn * static_cast<size_t>(aPage.Width()), 0) {
    const int32_t width = aPage.Width();
#if defined(__SSE2__)
    // Luminance(c) < t exactly when 61 R + 174 G + 21 B < 256 t; the
    // threshold is clamped where that product could overflow (no pixel is
    // dark below 0 or light above 256 either way).
    const int32_t limit = std::clamp(aThreshold, 0, 257) * 256;
    const __m128i weights = _mm_setr_epi16(21, 174, 61, 0, 21, 174, 61, 0);
    const __m128i limits = _mm_set1_epi32(limit);
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int32_t y = 0; y < aPage.Height(); ++y) {
      const TColor32* row = aPage.ScanLine(y);
      const size_t word = static_cast<size_t>(y) / 64;
      const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(y) & 63u);
      uint64_t* columns = fBits.data() + word;
      int32_t x = 0;
#if defined(__SSE2__)
      // Four pixels at a time; most are paper, and only the dark ones are
      // marked.
      for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
        // Lanes 2k and 2k + 1 of low, then of high, are pixel k's B and G
        // part and its R part.
        const __m128i blueGreen = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i red = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i dark = _mm_cmplt_epi32(_mm_add_epi32(blueGreen, red), limits);
        for (auto mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(dark))); mask != 0; mask &= mask - 1)
          columns[static_cast<size_t>(x + std::countr_zero(mask)) * fWordsPerColumn] |= bit;
      }
#endif
      for (; x < width; ++x)
        if (Luminance(row[x]) < aThreshold) columns[static_cast<size_t>(x) * fWordsPerColumn] |= bit;
    }
  }

  size_t WordsPerColumn() const { return fWordsPerColumn; }
  // Bit (x, y) is bit x * ColumnBits() + y of the whole mask.
  int64_t ColumnBits() const { return static_cast<int64_t>(fWordsPerColumn) * 64; }
  bool TestBit(int64_t aBit) const { return (fBits[static_cast<size_t>(aBit) / 64] >> (aBit & 63)) & 1u; }
  uint64_t Word(int32_t aX, size_t aWord) const { return fBits[static_cast<size_t>(aX) * fWordsPerColumn + aWord]; }
  // Inside the page only.
  bool Test(int32_t aX, int32_t aY) const {
    return (fBits[Index(aX, aY)] >> (static_cast<uint32_t>(aY) & 63u)) & 1u;
  }
  void Reset(int32_t aX, int32_t aY) { fBits[Index(aX, aY)] &= ~(uint64_t{1} << (static_cast<uint32_t>(aY) & 63u)); }

 private:
  size_t Index(int32_t aX, int32_t aY) const {
    return static_cast<size_t>(aX) * fWordsPerColumn + static_cast<size_t>(aY) / 64;
  }

  size_t fWordsPerColumn;
  std::vector<uint64_t> fBits;
};

class TRegionFlood {
 public:
  // With aSeeds, which must hold exactly the page's dark pixels that are
  // white in the grid (the page read through a clip rectangle that covers
  // it), a neighbour is tested by its bit, and every pixel the flood marks
  // leaves the seeds.
  TRegionFlood(const TBitmap32& aPage, TBlackAndWhiteGrid& aGrid, int32_t aThreshold,
               TFrameSeedColumns* aSeeds = nullptr)
      : fPage(aPage),
        fGrid(aGrid),
        fThreshold(aThreshold),
        fSeeds(aSeeds),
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
    if (fSeeds) {
      fPixels.clear();
      fPixels.push_back({aX, aY});
      fSeeds->Reset(aX, aY);
    }
    VisitRegionPixel(aX, aY);
    while (!fStack.Empty()) {
      const TNeigboursItem item = fStack.Pop();
      VisitRegionPixel(item.xCount, item.yCount);
    }
    return fStats;
  }

  // With seeds: every pixel each flood marks is kept (Pixels()) as well.
  void SetSeeds(TFrameSeedColumns* aSeeds) {
    fSeeds = aSeeds;
    for (size_t i = 0; i < fBitOffsets.size(); ++i)
      fBitOffsets[i] = kNeighbourOffsets[kFirstWideNeighbour + i].dx * aSeeds->ColumnBits() +
                       kNeighbourOffsets[kFirstWideNeighbour + i].dy;
  }
  std::vector<TNeigboursItem>& Pixels() { return fPixels; }

 private:
  // A dark pixel of the grid that no flood has marked yet.
  bool Joins(int32_t aX, int32_t aY) const {
    if (fSeeds) return fGrid.Contains(aX, aY) && fSeeds->Test(aX, aY);
    if (Luminance(fPage.PixelS(aX, aY)) >= fThreshold) return false;
    return fGrid.Contains(aX, aY) && fGrid.IsWhite(aX, aY);
  }

  // Marks one pixel and pushes its dark, unmarked wide neighbours, marking
  // each as it is pushed so that none enters the stack twice.
  void VisitRegionPixel(int32_t aX, int32_t aY) {
    fGrid.SetPixel(aX, aY, clBlack32);
    // Three pixels from every edge, all wide neighbours lie in the grid:
    // each is tested by its bit's place in the seeds.
    const bool inner = fSeeds && aX >= 3 && aY >= 3 && aX < fGrid.Width() - 3 && aY < fGrid.Height() - 3;
    const int64_t bit = inner ? aX * fSeeds->ColumnBits() + aY : 0;
    for (size_t i = kFirstWideNeighbour; i < kNeighbourOffsets.size(); ++i) {
      if (inner && !fSeeds->TestBit(bit + fBitOffsets[i - kFirstWideNeighbour])) continue;
      const int32_t nx = aX + kNeighbourOffsets[i].dx;
      const int32_t ny = aY + kNeighbourOffsets[i].dy;
      if (!inner && !Joins(nx, ny)) continue;
      fGrid.SetPixel(nx, ny, clBlack32);
      if (fSeeds) {
        fSeeds->Reset(nx, ny);
        fPixels.push_back({nx, ny});
      }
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
  TFrameSeedColumns* fSeeds;
  double fCentralLeft;
  double fCentralRight;
  double fCentralTop;
  double fCentralBottom;
  TRegionStats fStats;
  TProcessBlackNeigboursList fStack;
  std::array<int64_t, kNeighbourOffsets.size() - kFirstWideNeighbour> fBitOffsets{};
  std::vector<TNeigboursItem> fPixels;
};

// Of equal regions the one met first in the scan stays.
void KeepLargerFrameRegion(TRegionStats& aBest, const TRegionStats& aRegion, int32_t aWidth, int32_t aHeight) {
  if (aBest.Count < aRegion.Count && aRegion.MaxX - aRegion.MinX > 0.5 * aWidth &&
      aRegion.MaxY - aRegion.MinY > 0.5 * aHeight && aRegion.Central) {
    aBest = aRegion;
  }
}

TRegionStats FindLargestFrameRegion(IPageRecognitionWorker& aWorker, const TBitmap32& aPage,
                                    TBlackAndWhiteGrid& aGrid) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  const int32_t threshold = aWorker.BlackThresholdCorners();
  aGrid.Clear(clWhite32);
  TRegionFlood flood(aPage, aGrid, threshold);
  TRegionStats best;
  const TPixelRect& clip = aPage.ClipRect();
  if (clip.Left == 0 && clip.Top == 0 && clip.Right == width && clip.Bottom == height) {
    // The page's dark pixels once, as bits; each seed of the scan (in
    // column order, every column from the top) is the next bit left. The
    // winner's pixels are kept: flooded again from its seed, it would mark
    // the very same pixels.
    TFrameSeedColumns seeds(aPage, threshold);
    flood.SetSeeds(&seeds);
    std::vector<TNeigboursItem> bestPixels;
    const size_t words = seeds.WordsPerColumn();
    for (int32_t x = 0; x < width; ++x) {
      if (aWorker.WorkerStopped()) return TRegionStats{};
      for (size_t w = 0; w < words; ++w) {
        for (uint64_t word = seeds.Word(x, w); word != 0;) {
          const int32_t bit = std::countr_zero(word);
          const int32_t y = static_cast<int32_t>(w * 64) + bit;
          const int32_t bestCount = best.Count;
          KeepLargerFrameRegion(best, flood.Run(x, y), width, height);
          if (best.Count != bestCount) std::swap(bestPixels, flood.Pixels());
          // The flood took this seed and maybe more of the word.
          word = bit == 63 ? 0 : seeds.Word(x, w) & (~uint64_t{0} << (bit + 1));
        }
      }
    }
    if (aWorker.WorkerStopped() || best.Count <= 0) return TRegionStats{};
    aGrid.Clear(clWhite32);
    for (const TNeigboursItem& pixel : bestPixels) aGrid.SetPixel(pixel.xCount, pixel.yCount, clBlack32);
    return best;
  }
  for (int32_t x = 0; x < width; ++x) {
    if (aWorker.WorkerStopped()) return TRegionStats{};
    for (int32_t y = 0; y < height; ++y) {
      if (Luminance(aPage.Pixel(x, y)) >= threshold || !aGrid.IsWhite(x, y)) continue;
      KeepLargerFrameRegion(best, flood.Run(x, y), width, height);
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

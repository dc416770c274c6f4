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

TPageToneCounts CountPageTones(const TBitmap32& aPage) {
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
    int32_t x = x0;
#if defined(__SSE2__)
    // Four pixels at a time, with the same integer tests; the lanes' counts
    // and sums are added up at the end of the row (a row's sum fits a lane).
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit32 = _mm_set1_epi8(32);
    const __m128i twoChannels = _mm_set1_epi32(0xFFFF);
    const __m128i oneChannel = _mm_set1_epi32(0xFF);
    const __m128i brightFloor = _mm_set1_epi32(160);
    const __m128i midFloor = _mm_set1_epi32(80);
    __m128i laneSum = zero;
    __m128i laneBright = zero;
    __m128i laneBrightColoured = zero;
    __m128i laneMid = zero;
    __m128i laneMidColoured = zero;
    auto absDiff = [](__m128i aA, __m128i aB) { return _mm_or_si128(_mm_subs_epu8(aA, aB), _mm_subs_epu8(aB, aA)); };
    for (; x + 3 <= x1; x += 4) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i l = _mm_srli_epi32(LuminanceSums4(pixels), 8);
      // Bytes 0 and 1 of a lane: |B - G| and |G - R|; then |B - R|. A
      // difference above 32 leaves something after subtracting 32.
      const __m128i neighbours = _mm_and_si128(_mm_subs_epu8(absDiff(pixels, _mm_srli_epi32(pixels, 8)), limit32),
                                               twoChannels);
      const __m128i apart = _mm_and_si128(_mm_subs_epu8(absDiff(pixels, _mm_srli_epi32(pixels, 16)), limit32),
                                          oneChannel);
      const __m128i plain = _mm_cmpeq_epi32(_mm_or_si128(neighbours, apart), zero);
      const __m128i isBright = _mm_cmpgt_epi32(l, brightFloor);
      const __m128i isMid = _mm_andnot_si128(isBright, _mm_cmpgt_epi32(l, midFloor));
      laneSum = _mm_add_epi32(laneSum, _mm_and_si128(isBright, l));
      laneBright = _mm_sub_epi32(laneBright, isBright);
      laneBrightColoured = _mm_sub_epi32(laneBrightColoured, _mm_andnot_si128(plain, isBright));
      laneMid = _mm_sub_epi32(laneMid, isMid);
      laneMidColoured = _mm_sub_epi32(laneMidColoured, _mm_andnot_si128(plain, isMid));
    }
    auto total = [](__m128i aLanes) {
      alignas(16) uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), aLanes);
      return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
    };
    sum += total(laneSum);
    bright += total(laneBright);
    brightColoured += total(laneBrightColoured);
    mid += total(laneMid);
    midColoured += total(laneMidColoured);
#endif
    for (; x <= x1; ++x) {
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

  return {sum, bright, brightColoured, mid, midColoured};
}

int32_t ComputeAutoThreshold(const TBitmap32& aPage) {
  const TPageToneCounts tones = CountPageTones(aPage);
  const int64_t sum = tones.BrightSum;
  const int64_t bright = tones.Bright;
  const int64_t brightColoured = tones.BrightColoured;
  const int64_t mid = tones.Mid;
  const int64_t midColoured = tones.MidColoured;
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

int64_t TBlackAndWhiteGrid::CountWhiteInRow(int32_t aY, int32_t aLeft, int32_t aRight) const {
  const uint32_t* row = Grid.data() + static_cast<size_t>(aY) * static_cast<size_t>(FWordsPerRow);
  const size_t first = static_cast<uint32_t>(aLeft) >> 5;
  const size_t last = static_cast<uint32_t>(aRight) >> 5;
  const uint32_t firstMask = ~0u << (static_cast<uint32_t>(aLeft) & 31u);
  const uint32_t lastMask = ~0u >> (31u - (static_cast<uint32_t>(aRight) & 31u));
  if (first == last) return std::popcount(row[first] & firstMask & lastMask);
  int64_t count = std::popcount(row[first] & firstMask) + std::popcount(row[last] & lastMask);
  for (size_t w = first + 1; w < last; ++w) count += std::popcount(row[w]);
  return count;
}

int32_t TBlackAndWhiteGrid::FirstBlackFromSide(int32_t aY, int32_t aReach, bool aFromRight) const {
  const uint32_t* row = Grid.data() + static_cast<size_t>(aY) * static_cast<size_t>(FWordsPerRow);
  if (!aFromRight) {
    const uint32_t lastWord = static_cast<uint32_t>(aReach) >> 5;
    for (uint32_t w = 0; w <= lastWord; ++w) {
      uint32_t black = ~row[w];
      if (w == lastWord) black &= ~0u >> (31u - (static_cast<uint32_t>(aReach) & 31u));
      if (black != 0) return static_cast<int32_t>(w * 32 + static_cast<uint32_t>(std::countr_zero(black)));
    }
    return -1;
  }
  const auto last = static_cast<uint32_t>(FWidth - 1);
  const auto first = static_cast<uint32_t>(FWidth - 1 - aReach);
  for (uint32_t w = last >> 5;; --w) {
    uint32_t black = ~row[w];
    if (w == last >> 5) black &= ~0u >> (31u - (last & 31u));
    if (w == first >> 5) black &= ~0u << (first & 31u);
    if (black != 0) return static_cast<int32_t>(last - (w * 32 + 31 - static_cast<uint32_t>(std::countl_zero(black))));
    if (w == first >> 5) return -1;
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
    const __m128i limits = _mm_set1_epi32(limit);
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
        const __m128i dark = _mm_cmplt_epi32(LuminanceSums4(pixels), limits);
        for (auto mask = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(dark))); mask != 0; mask &= mask - 1)
          columns[static_cast<size_t>(x + std::countr_zero(mask)) * fWordsPerColumn] |= bit;
      }
#endif
      for (; x < width; ++x)
        if (Luminance(row[x]) < aThreshold) columns[static_cast<size_t>(x) * fWordsPerColumn] |= bit;
    }
  }

  size_t WordsPerColumn() const { return fWordsPerColumn; }
  // Rows 64 aWord to 64 aWord + 63 of column aX.
  uint64_t Word(int32_t aX, size_t aWord) const { return fBits[static_cast<size_t>(aX) * fWordsPerColumn + aWord]; }
  // Inside the page only.
  void Reset(int32_t aX, int32_t aY) { fBits[Index(aX, aY)] &= ~(uint64_t{1} << (static_cast<uint32_t>(aY) & 63u)); }
  // The bits of aMask that are set in word aWord of column aX, cleared there.
  uint64_t TakeWord(int32_t aX, size_t aWord, uint64_t aMask) {
    uint64_t& word = fBits[static_cast<size_t>(aX) * fWordsPerColumn + aWord];
    const uint64_t taken = word & aMask;
    word &= ~taken;
    return taken;
  }

 private:
  size_t Index(int32_t aX, int32_t aY) const {
    return static_cast<size_t>(aX) * fWordsPerColumn + static_cast<size_t>(aY) / 64;
  }

  size_t fWordsPerColumn;
  std::vector<uint64_t> fBits;
};

// A column's stretch of frame-region pixels: column X, rows Top to Bottom.
struct TFrameRegionRun {
  int32_t X = 0;
  int32_t Top = 0;
  int32_t Bottom = 0;
};

// Takes the seeds of column aX from row aTop to aBottom (inside the page)
// out of aSeeds, handing each run of them to aRun(top, bottom); runs are
// whole across word boundaries.
template <class TRunSink>
void TakeFrameSeedRuns(TFrameSeedColumns& aSeeds, int32_t aX, int32_t aTop, int32_t aBottom, TRunSink&& aRun) {
  const size_t firstWord = static_cast<size_t>(aTop) / 64;
  const size_t lastWord = static_cast<size_t>(aBottom) / 64;
  int32_t runTop = -1;
  int32_t runBottom = -2;
  for (size_t w = firstWord; w <= lastWord; ++w) {
    uint64_t mask = ~uint64_t{0};
    if (w == firstWord) mask &= ~uint64_t{0} << (static_cast<uint32_t>(aTop) & 63u);
    if (w == lastWord) mask &= ~uint64_t{0} >> (63u - (static_cast<uint32_t>(aBottom) & 63u));
    uint64_t found = aSeeds.TakeWord(aX, w, mask);
    const auto base = static_cast<int32_t>(w * 64);
    while (found != 0) {
      const int32_t first = std::countr_zero(found);
      const int32_t length = std::countr_zero(~(found >> first));
      const int32_t top = base + first;
      if (top == runBottom + 1) {
        runBottom = top + length - 1;
      } else {
        if (runTop >= 0) aRun(runTop, runBottom);
        runTop = top;
        runBottom = top + length - 1;
      }
      found = first + length >= 64 ? 0 : found & (~uint64_t{0} << (first + length));
    }
  }
  if (runTop >= 0) aRun(runTop, runBottom);
}

// The flood of the frame search over the seeds, a column's run of pixels
// at a time: a pixel's wide neighbours in column x + dx are the rows within
// 3, 3, 2 and 1 of its own for |dx| = 0 to 3, so the neighbours of a run
// are one stretch of rows in each of seven columns. It takes the very
// pixels the pixel-by-pixel flood marks (the region is the same whatever
// the order of the visits) and gives the same statistics; the grid is left
// alone, the region's runs are kept instead (Runs()).
class TFrameRunFlood {
 public:
  TFrameRunFlood(TFrameSeedColumns& aSeeds, int32_t aWidth, int32_t aHeight)
      : fSeeds(aSeeds),
        fWidth(aWidth),
        fHeight(aHeight),
        fCentralLeft(0.25 * aWidth),
        fCentralRight(0.75 * aWidth),
        fCentralTop(std::ceil(0.25 * aHeight)),
        fCentralBottom(std::floor(0.75 * aHeight)) {}

  TRegionStats Run(int32_t aX, int32_t aY) {
    fStats = TRegionStats::Seed(aX, aY);
    fSeeds.Reset(aX, aY);
    fRuns.clear();
    fRuns.push_back({aX, aY, aY});
    fStack.clear();
    fStack.push_back({aX, aY, aY});
    while (!fStack.empty()) {
      const TFrameRegionRun run = fStack.back();
      fStack.pop_back();
      for (int32_t dx = -3; dx <= 3; ++dx) {
        const int32_t x = run.X + dx;
        if (x < 0 || x >= fWidth) continue;
        const int32_t reach = kFrameRunReach[static_cast<size_t>(dx < 0 ? -dx : dx)];
        TakeFrameSeedRuns(fSeeds, x, std::max(run.Top - reach, 0), std::min(run.Bottom + reach, fHeight - 1),
                          [&](int32_t aTop, int32_t aBottom) { AddRun(x, aTop, aBottom); });
      }
    }
    return fStats;
  }

  std::vector<TFrameRegionRun>& Runs() { return fRuns; }

 private:
  static constexpr std::array<int32_t, 4> kFrameRunReach = {3, 3, 2, 1};

  // A run the flood reached (never the seed).
  void AddRun(int32_t aX, int32_t aTop, int32_t aBottom) {
    fRuns.push_back({aX, aTop, aBottom});
    fStack.push_back({aX, aTop, aBottom});
    fStats.Count += aBottom - aTop + 1;
    fStats.MinX = std::min(fStats.MinX, aX);
    fStats.MaxX = std::max(fStats.MaxX, aX);
    fStats.MinY = std::min(fStats.MinY, aTop);
    fStats.MaxY = std::max(fStats.MaxY, aBottom);
    // The central rows are whole numbers from ceil(0.25 h) to floor(0.75 h).
    if (fCentralLeft <= aX && aX <= fCentralRight && aTop <= fCentralBottom && fCentralTop <= aBottom)
      fStats.Central = true;
  }

  TFrameSeedColumns& fSeeds;
  int32_t fWidth;
  int32_t fHeight;
  double fCentralLeft;
  double fCentralRight;
  double fCentralTop;
  double fCentralBottom;
  TRegionStats fStats;
  std::vector<TFrameRegionRun> fStack;
  std::vector<TFrameRegionRun> fRuns;
};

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
    fStats = TRegionStats::Seed(aX, aY);
    fStack.Clear();
    VisitRegionPixel(aX, aY);
    while (!fStack.Empty()) {
      const TNeigboursItem item = fStack.Pop();
      VisitRegionPixel(item.xCount, item.yCount);
    }
    return fStats;
  }

 private:
  // A dark pixel of the grid that no flood has marked yet.
  bool Joins(int32_t aX, int32_t aY) const {
    if (Luminance(fPage.PixelS(aX, aY)) >= fThreshold) return false;
    return fGrid.Contains(aX, aY) && fGrid.IsWhite(aX, aY);
  }

  // Marks one pixel and pushes its dark, unmarked wide neighbours, marking
  // each as it is pushed so that none enters the stack twice.
  void VisitRegionPixel(int32_t aX, int32_t aY) {
    fGrid.SetPixel(aX, aY, clBlack32);
    for (size_t i = kFirstWideNeighbour; i < kNeighbourOffsets.size(); ++i) {
      const int32_t nx = aX + kNeighbourOffsets[i].dx;
      const int32_t ny = aY + kNeighbourOffsets[i].dy;
      if (!Joins(nx, ny)) continue;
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

// Of equal regions the one met first in the scan stays.
void KeepLargerFrameRegion(TRegionStats& aBest, const TRegionStats& aRegion, int32_t aWidth, int32_t aHeight) {
  if (aBest.Count < aRegion.Count && aRegion.MaxX - aRegion.MinX > 0.5 * aWidth &&
      aRegion.MaxY - aRegion.MinY > 0.5 * aHeight && aRegion.Central) {
    aBest = aRegion;
  }
}

// Without a winner the pixel-by-pixel search leaves every pixel it flooded
// black in the grid: the page's dark pixels that are no longer seeds.
void MarkFloodedFramePixels(const TBitmap32& aPage, const TFrameSeedColumns& aSeeds, int32_t aThreshold,
                            TBlackAndWhiteGrid& aGrid) {
  const TFrameSeedColumns dark(aPage, aThreshold);
  for (int32_t x = 0; x < aPage.Width(); ++x)
    for (size_t w = 0; w < dark.WordsPerColumn(); ++w)
      for (uint64_t flooded = dark.Word(x, w) & ~aSeeds.Word(x, w); flooded != 0; flooded &= flooded - 1)
        aGrid.SetPixel(x, static_cast<int32_t>(w * 64) + std::countr_zero(flooded), clBlack32);
}

TRegionStats FindLargestFrameRegion(IPageRecognitionWorker& aWorker, const TBitmap32& aPage,
                                    TBlackAndWhiteGrid& aGrid) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  const int32_t threshold = aWorker.BlackThresholdCorners();
  aGrid.Clear(clWhite32);
  TRegionStats best;
  const TPixelRect& clip = aPage.ClipRect();
  if (clip.Left == 0 && clip.Top == 0 && clip.Right == width && clip.Bottom == height) {
    // The page's dark pixels once, as bits; each seed of the scan (in
    // column order, every column from the top) is the next bit left. The
    // winner's runs are kept: flooded again from its seed, it would mark
    // the very same pixels.
    TFrameSeedColumns seeds(aPage, threshold);
    TFrameRunFlood flood(seeds, width, height);
    std::vector<TFrameRegionRun> bestRuns;
    const size_t words = seeds.WordsPerColumn();
    for (int32_t x = 0; x < width; ++x) {
      if (aWorker.WorkerStopped()) {
        MarkFloodedFramePixels(aPage, seeds, threshold, aGrid);
        return TRegionStats{};
      }
      for (size_t w = 0; w < words; ++w) {
        for (uint64_t word = seeds.Word(x, w); word != 0;) {
          const int32_t bit = std::countr_zero(word);
          const int32_t y = static_cast<int32_t>(w * 64) + bit;
          const int32_t bestCount = best.Count;
          KeepLargerFrameRegion(best, flood.Run(x, y), width, height);
          if (best.Count != bestCount) std::swap(bestRuns, flood.Runs());
          // The flood took this seed and maybe more of the word.
          word = bit == 63 ? 0 : seeds.Word(x, w) & (~uint64_t{0} << (bit + 1));
        }
      }
    }
    if (aWorker.WorkerStopped() || best.Count <= 0) {
      MarkFloodedFramePixels(aPage, seeds, threshold, aGrid);
      return TRegionStats{};
    }
    for (const TFrameRegionRun& run : bestRuns)
      for (int32_t y = run.Top; y <= run.Bottom; ++y) aGrid.SetPixel(run.X, y, clBlack32);
    return best;
  }
  TRegionFlood flood(aPage, aGrid, threshold);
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

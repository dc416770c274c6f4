// The first stage of reading a completed template page: which pixels count as
// black, and where the printed frame is. The frame region (frame, grid lines
// and everything joined to them) is found by flood fill and left marked black
// in a one-bit page grid, which the corner search and the ink growth of the
// cells read afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/bitmap32.h"
#include "templates/recognition/recognition_worker.h"

namespace quillane {

// (R * 61 + G * 174 + B * 21) shr 8, alpha ignored. Every darker-than test
// compares it with a threshold by strict less-than.
constexpr int32_t Luminance(TColor32 aColor) {
  return static_cast<int32_t>((RedComponent(aColor) * 61u + GreenComponent(aColor) * 174u +
                               BlueComponent(aColor) * 21u) >> 8);
}

#if defined(__SSE2__)
// R * 61 + G * 174 + B * 21 of four $AARRGGBB pixels, one in each 32-bit
// lane: Luminance before its shift.
inline __m128i LuminanceSums4(__m128i aPixels) {
  const __m128i weights = _mm_setr_epi16(21, 174, 61, 0, 21, 174, 61, 0);
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(aPixels, zero), weights);
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(aPixels, zero), weights);
  // Lanes 2k and 2k + 1 of low, then of high, are pixel k's B and G part
  // and its R part.
  const __m128i blueGreen =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i red =
      _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(blueGreen, red);
}
#endif

// What the automatic threshold weighs, over the pixels of the page's central
// half (columns and rows from 0.25 to 0.75 of each side, rounded): bright
// pixels (luminance above 160) with the sum of their luminance, mid-tones
// (above 80), and of each those whose channels differ pairwise by more
// than 32.
struct TPageToneCounts {
  int64_t BrightSum = 0;
  int64_t Bright = 0;
  int64_t BrightColoured = 0;
  int64_t Mid = 0;
  int64_t MidColoured = 0;
};
TPageToneCounts CountPageTones(const TBitmap32& aPage);

// A threshold for the page from the central half of it: 128, 130, 140, 150,
// 170 or 200 by how bright and how coloured the paper and its mid-tones are.
int32_t ComputeAutoThreshold(const TBitmap32& aPage);

// One bit per page pixel, row-major, rows padded to 32-bit words; a set bit
// is white and a clear bit black.
class TBlackAndWhiteGrid {
 public:
  TBlackAndWhiteGrid() = default;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Resizing reallocates the storage (contents undefined until Clear); a
  // dimension of 0 or less releases it.
  void SetWidth(int32_t aWidth);
  void SetHeight(int32_t aHeight);
  void SetSize(int32_t aWidth, int32_t aHeight);

  // Inside the grid only (unchecked): $FFFFFFFF for white, $FF000000 for black.
  TColor32 GetPixel(int32_t aX, int32_t aY) const { return IsWhite(aX, aY) ? clWhite32 : clBlack32; }
  // $FF000000 makes the pixel black, any other value white.
  void SetPixel(int32_t aX, int32_t aY, TColor32 aValue);
  // Any coordinates: OuterColor outside the grid; writes there are ignored.
  TColor32 GetPixelS(int32_t aX, int32_t aY) const {
    return Contains(aX, aY) ? GetPixel(aX, aY) : FOuterColor;
  }
  void SetPixelS(int32_t aX, int32_t aY, TColor32 aValue) {
    if (Contains(aX, aY)) SetPixel(aX, aY, aValue);
  }
  bool Contains(int32_t aX, int32_t aY) const { return aX >= 0 && aX < FWidth && aY >= 0 && aY < FHeight; }
  bool IsWhite(int32_t aX, int32_t aY) const {
    return (Grid[WordIndex(aX, aY)] >> (static_cast<uint32_t>(aX) & 31u)) & 1u;
  }

  // The white pixels of row aY from column aLeft to aRight, all inside the
  // grid (aLeft <= aRight).
  int64_t CountWhiteInRow(int32_t aY, int32_t aLeft, int32_t aRight) const;

  // Of the first aReach + 1 pixels of row aY counted from its left end (from
  // its right end with aFromRight), the place of the first black one, 0 at
  // the end; -1 when all are white. 0 <= aReach < Width().
  int32_t FirstBlackFromSide(int32_t aY, int32_t aReach, bool aFromRight) const;

  // Every pixel black when aFillColor is $FF000000, else white.
  void Clear(TColor32 aFillColor);

  // 0 after creation, which reads as black.
  TColor32 OuterColor() const { return FOuterColor; }
  void SetOuterColor(TColor32 aColor) { FOuterColor = aColor; }

  // Diagnostic: the grid as a 32-bit BMP file.
  void SaveToFile(const std::string& aFileName) const;

 private:
  void Reallocate();
  size_t WordIndex(int32_t aX, int32_t aY) const {
    return static_cast<size_t>(aY) * static_cast<size_t>(FWordsPerRow) + (static_cast<uint32_t>(aX) >> 5);
  }

  int32_t FHeight = 0;
  int32_t FWidth = 0;
  int32_t FWordsPerRow = 0;
  std::vector<uint32_t> Grid;
  TColor32 FOuterColor = 0;
};

// One pixel waiting on a flood-fill stack.
struct TNeigboursItem {
  int32_t xCount = 0;
  int32_t yCount = 0;
};

// The explicit stack of the flood fills: push adds at the end, pop takes the
// last item. It lives on the heap, so no region can exhaust the thread's stack.
class TProcessBlackNeigboursList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  bool Empty() const { return fItems.empty(); }
  void Add(int32_t aX, int32_t aY) { fItems.push_back({aX, aY}); }
  const TNeigboursItem& GetNeigboursItem(int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
  void Delete(int32_t aIndex) { fItems.erase(fItems.begin() + aIndex); }
  // Takes the last item off.
  TNeigboursItem Pop() {
    const TNeigboursItem item = fItems.back();
    fItems.pop_back();
    return item;
  }
  void Clear() { fItems.clear(); }

 private:
  std::vector<TNeigboursItem> fItems;
};

struct TNeighbourOffset {
  int32_t dx = 0;
  int32_t dy = 0;
};

// Entries 0..7: the eight neighbours. Entries 8..43: the wide neighbourhood,
// every offset with 0 < dx² + dy² <= 10, by dy and then dx ascending. Reaching
// three pixels, it joins frame lines across gaps of up to two pixels.
inline constexpr int32_t kFirstWideNeighbour = 8;
inline constexpr std::array<TNeighbourOffset, 44> kNeighbourOffsets = {{
    {-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1},
    {-1, -3}, {0, -3}, {1, -3},
    {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2},
    {-3, -1}, {-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {3, -1},
    {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0},
    {-3, 1}, {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
    {-2, 2}, {-1, 2}, {0, 2}, {1, 2}, {2, 2},
    {-1, 3}, {0, 3}, {1, 3},
}};

// One flooded region. Count 0 means no region.
struct TRegionStats {
  int32_t StartX = 0;
  int32_t StartY = 0;
  int32_t Count = 0;
  int32_t MinX = 0;
  int32_t MaxX = 0;
  int32_t MinY = 0;
  int32_t MaxY = 0;
  // A pixel added by the fill (never the seed) lies in the central half of the page.
  bool Central = false;

  // The statistics of a region holding its seed alone.
  static TRegionStats Seed(int32_t aX, int32_t aY) {
    TRegionStats stats;
    stats.StartX = stats.MinX = stats.MaxX = aX;
    stats.StartY = stats.MinY = stats.MaxY = aY;
    stats.Count = 1;
    return stats;
  }
};

// Floods the region of page pixels darker than aThreshold joined to (aX, aY)
// through the wide neighbourhood, marking it black in the grid. The page is
// read through its clip rectangle; the grid has the page's size.
TRegionStats FloodFillRegion(const TBitmap32& aPage, TBlackAndWhiteGrid& aGrid, int32_t aX, int32_t aY,
                             int32_t aThreshold);

// Finds the frame region of the page: the largest region darker than the
// worker's corner threshold that is wider and taller than half the page and
// reaches into its central half. The grid (sized to the page) then holds
// exactly that region in black; Count 0 when there is none or the worker
// stopped. The page's outer colour becomes white; an automatic threshold (-1)
// is replaced by the page's ComputeAutoThreshold.
TRegionStats DetectTemplateFrame(IPageRecognitionWorker& aWorker, TBitmap32& aPage, TBlackAndWhiteGrid& aGrid);

}  // namespace quillane

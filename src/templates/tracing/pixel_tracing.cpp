#include "templates/tracing/pixel_tracing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/services/utilities.h"

namespace quillane {

namespace {

// A grid with reads outside allowed, the way every stage makes its grids.
TDynamicIntegerArray NewGrid(int32_t aWidth, int32_t aHeight, int32_t aOutOfBoundingValue) {
  TDynamicIntegerArray grid(aWidth, aHeight, 0);
  grid.SetAllowOutOfBoundingBox(true);
  grid.SetOutOfBoundingValue(aOutOfBoundingValue);
  return grid;
}

// One axis of an area-weighted resampling: for destination index d, the
// source indexes it covers and their weights (summing to 1).
struct TAxisSpan {
  int32_t First = 0;
  int32_t Last = 0;  // inclusive
  double FirstWeight = 0;
  double LastWeight = 0;  // used when Last > First
};

std::vector<TAxisSpan> AxisSpans(int32_t aSource, int32_t aDestination) {
  std::vector<TAxisSpan> spans(static_cast<size_t>(aDestination));
  const double ratio = static_cast<double>(aSource) / aDestination;
  for (int32_t d = 0; d < aDestination; ++d) {
    const double from = d * ratio;
    const double to = std::min<double>((d + 1) * ratio, aSource);
    TAxisSpan& span = spans[static_cast<size_t>(d)];
    span.First = std::min(static_cast<int32_t>(std::floor(from)), aSource - 1);
    span.Last = std::max(span.First, std::min(static_cast<int32_t>(std::ceil(to)) - 1, aSource - 1));
    const double width = to - from;
    if (span.Last == span.First) {
      span.FirstWeight = 1;
    } else {
      span.FirstWeight = (span.First + 1 - from) / width;
      span.LastWeight = (to - span.Last) / width;
    }
  }
  return spans;
}

double SpanWeight(const TAxisSpan& aSpan, int32_t aIndex, double aInnerWeight) {
  if (aIndex == aSpan.First) return aSpan.FirstWeight;
  if (aIndex == aSpan.Last) return aSpan.LastWeight;
  return aInnerWeight;
}

// The grey level of a pixel over white, as AlphaColorToGray gives it,
// inline for the per-pixel loops.
inline int32_t TracingGridGrey(TColor32 aColor) {
  const uint32_t l = (RedComponent(aColor) * 61u + GreenComponent(aColor) * 174u + BlueComponent(aColor) * 21u) >> 8;
  return static_cast<int32_t>(static_cast<uint8_t>(255u - ((AlphaComponent(aColor) * (255u - l)) >> 8)));
}

}  // namespace

TDynamicIntegerArray MakeTracingGrid(const TBitmap32& aPicture, int32_t aWidth, int32_t aHeight, bool aInvert) {
  // Both ways below write every cell, so the grid is not cleared first.
  TDynamicIntegerArray grid = TDynamicIntegerArray::ForOverwrite(aWidth, aHeight);
  grid.SetAllowOutOfBoundingBox(true);
  grid.SetOutOfBoundingValue(0);
  const int32_t sourceWidth = aPicture.Width();
  const int32_t sourceHeight = aPicture.Height();
  // The grid holds column x of the picture in its row x: cell (x, y) at
  // x * aHeight + y.
  int32_t* const cells = grid.Data();
  const size_t stride = static_cast<size_t>(aHeight);
  auto store = [&](int32_t x, int32_t y, int32_t aGrey) {
    cells[static_cast<size_t>(x) * stride + static_cast<size_t>(y)] = aInvert ? 255 - aGrey : aGrey;
  };

  if (sourceWidth == aWidth && sourceHeight == aHeight) {
    const int32_t flip = aInvert ? 255 : 0;
    // Pictures hold long runs of one colour (the paper, the ink of a black
    // and white cell): a pixel like the one before takes its level.
    TColor32 previous = aWidth > 0 && aHeight > 0 ? aPicture.ScanLine(0)[0] : 0;
    int32_t level = TracingGridGrey(previous) ^ flip;
    auto levelOf = [&](TColor32 aColor) {
      if (aColor != previous) {
        previous = aColor;
        level = TracingGridGrey(aColor) ^ flip;
      }
      return level;
    };
    int32_t y = 0;
#if defined(__SSE2__)
    // Four rows at a time: a block of 4 x 4 pixels of one colour (most of a
    // black and white cell) is four stores of four cells.
    for (; y + 4 <= aHeight; y += 4) {
      const TColor32* rows[4] = {aPicture.ScanLine(y), aPicture.ScanLine(y + 1), aPicture.ScanLine(y + 2),
                                 aPicture.ScanLine(y + 3)};
      int32_t* const block = cells + y;
      int32_t x = 0;
      for (; x + 4 <= aWidth; x += 4) {
        auto load = [&](int32_t aRow) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[aRow] + x)); };
        const __m128i first = load(0);
        const __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi32(first, _mm_shuffle_epi32(first, 0)), _mm_cmpeq_epi32(first, load(1))),
            _mm_and_si128(_mm_cmpeq_epi32(first, load(2)), _mm_cmpeq_epi32(first, load(3))));
        if (_mm_movemask_epi8(same) == 0xFFFF) {
          const __m128i levels = _mm_set1_epi32(levelOf(rows[0][x]));
          for (int32_t k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + static_cast<size_t>(x + k) * stride), levels);
          continue;
        }
        for (int32_t k = x; k < x + 4; ++k)
          for (int32_t r = 0; r < 4; ++r) block[static_cast<size_t>(k) * stride + static_cast<size_t>(r)] = levelOf(rows[r][k]);
      }
      for (; x < aWidth; ++x)
        for (int32_t r = 0; r < 4; ++r) block[static_cast<size_t>(x) * stride + static_cast<size_t>(r)] = levelOf(rows[r][x]);
    }
#endif
    for (; y < aHeight; ++y) {
      const TColor32* line = aPicture.ScanLine(y);
      int32_t* cell = cells + y;
      // 255 - g is 255 xor g for a grey level g of 0 .. 255.
      for (int32_t x = 0; x < aWidth; ++x, cell += stride) *cell = levelOf(line[x]);
    }
    return grid;
  }

  // Drawn at another size: each pixel of the grid covers a rectangle of the
  // picture, whose grey levels it averages by covered area.
  std::vector<uint8_t> greys(static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceHeight));
  for (int32_t y = 0; y < sourceHeight; ++y) {
    const TColor32* line = aPicture.ScanLine(y);
    for (int32_t x = 0; x < sourceWidth; ++x)
      greys[static_cast<size_t>(y) * static_cast<size_t>(sourceWidth) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(TracingGridGrey(line[x]));
  }
  const std::vector<TAxisSpan> columns = AxisSpans(sourceWidth, aWidth);
  const std::vector<TAxisSpan> rows = AxisSpans(sourceHeight, aHeight);
  const double innerX = static_cast<double>(aWidth) / sourceWidth;
  const double innerY = static_cast<double>(aHeight) / sourceHeight;
  for (int32_t y = 0; y < aHeight; ++y) {
    const TAxisSpan& row = rows[static_cast<size_t>(y)];
    for (int32_t x = 0; x < aWidth; ++x) {
      const TAxisSpan& column = columns[static_cast<size_t>(x)];
      double sum = 0;
      for (int32_t sy = row.First; sy <= row.Last; ++sy) {
        const double wy = SpanWeight(row, sy, innerY);
        const uint8_t* line = greys.data() + static_cast<size_t>(sy) * static_cast<size_t>(sourceWidth);
        for (int32_t sx = column.First; sx <= column.Last; ++sx) sum += wy * SpanWeight(column, sx, innerX) * line[sx];
      }
      store(x, y, std::clamp(static_cast<int32_t>(std::nearbyint(sum)), 0, 255));
    }
  }
  return grid;
}

namespace {

// The number of cells of a grid, every one of them inside it.
size_t TracingGridCellCount(const TDynamicIntegerArray& aGrid) {
  return static_cast<size_t>(aGrid.Rows()) * static_cast<size_t>(aGrid.Columns());
}

}  // namespace

void ThresholdTracingGrid(TDynamicIntegerArray& aGrid, uint8_t aThreshold, bool aInvert) {
  const int32_t t = aInvert ? 255 - aThreshold : aThreshold;
  int32_t* const cells = aGrid.Data();
  const size_t count = TracingGridCellCount(aGrid);
  for (size_t i = 0; i < count; ++i) cells[i] = t < cells[i] ? 255 : 0;
}

void MarkTracingInk(TDynamicIntegerArray& aGrid) {
  int32_t* const cells = aGrid.Data();
  const size_t count = TracingGridCellCount(aGrid);
  for (size_t i = 0; i < count; ++i) cells[i] = cells[i] != 255 ? 1 : 0;
}

void ThresholdTracingInk(TDynamicIntegerArray& aGrid, uint8_t aThreshold, bool aInvert) {
  const int32_t t = aInvert ? 255 - aThreshold : aThreshold;
  int32_t* const cells = aGrid.Data();
  const size_t count = TracingGridCellCount(aGrid);
  for (size_t i = 0; i < count; ++i) cells[i] = t < cells[i] ? 0 : 1;
}

TDynamicIntegerArray SmoothTracingGrid(const TDynamicIntegerArray& aGrid, int32_t aSmoothFilter) {
  const bool large = aSmoothFilter == 2;
  const TSmoothKernel& kernel = large ? cSmoothKernelK2 : cSmoothKernelK1;
  const int32_t radius = large ? 2 : 1;
  auto weight = [&](int32_t i, int32_t j) { return kernel[static_cast<size_t>(i + 2)][static_cast<size_t>(j + 2)]; };
  int32_t kernelSum = 0;
  for (int32_t i = -radius; i <= radius; ++i)
    for (int32_t j = -radius; j <= radius; ++j) kernelSum += weight(i, j);

  // Reads outside the picture are background while smoothing: a copy with
  // that out-of-bounds value leaves the caller's grid as it is.
  TDynamicIntegerArray source = aGrid;
  source.SetAllowOutOfBoundingBox(true);
  source.SetOutOfBoundingValue(255);
  TDynamicIntegerArray result(aGrid.Rows(), aGrid.Columns(), 0);
  result.SetAllowOutOfBoundingBox(aGrid.AllowOutOfBoundingBox());
  result.SetAllowOneBorderAroundActualArray(aGrid.AllowOneBorderAroundActualArray());
  result.SetOutOfBoundingValue(0);
  for (int32_t x = 0; x < aGrid.Rows(); ++x) {
    for (int32_t y = 0; y < aGrid.Columns(); ++y) {
      int32_t v = 0;
      for (int32_t i = -radius; i <= radius; ++i)
        for (int32_t j = -radius; j <= radius; ++j)
          v += weight(i, j) * source.GetValue(x + j, y + i);
      result.SetValue(x, y, v / kernelSum < 95 ? 1 : 0);
    }
  }
  return result;
}

void ErodeTracingGrid(TDynamicIntegerArray& aGrid, int32_t aErode, const std::function<bool()>& aTerminated) {
  const bool dilate = aErode > 0;
  const int64_t passes = aErode < 0 ? -int64_t{aErode} : aErode;
  const int32_t width = aGrid.Rows();
  const int32_t height = aGrid.Columns();
  for (int64_t pass = 0; pass < passes; ++pass) {
    if (pass > 0 && aTerminated && aTerminated()) return;
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        const bool ink = (aGrid.GetValue(x, y) & 1) != 0;
        if (ink != dilate) continue;
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
          for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
            if (nx != x || ny != y) aGrid.SetValue(nx, ny, aGrid.GetValue(nx, ny) | 2);
      }
    }
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t y = 0; y < height; ++y) {
        const int32_t value = aGrid.GetValue(x, y);
        if (dilate) {
          if (value > 1) aGrid.SetValue(x, y, 1);
        } else {
          aGrid.SetValue(x, y, value < 2 ? 1 : 0);
        }
      }
    }
  }
}

namespace {

// The corner codes of the aWidth x aHeight cells at aSource (ink: value
// above 0), written to aTarget, every cell of it; aTarget may be aSource.
void WriteTracingCornerCodes(const int32_t* aSource, int32_t aWidth, int32_t aHeight, int32_t* aTarget) {
  // The ink with a background border, so that the eight neighbours of every
  // pixel are plain reads; one buffer per thread, grown when a larger grid
  // comes, so that the cells of a page allocate nothing here.
  const size_t stride = static_cast<size_t>(aHeight) + 2;
  const size_t size = (static_cast<size_t>(aWidth) + 2) * stride;
  static thread_local std::vector<uint8_t> ink;
  if (ink.size() < size) ink.resize(size);
  std::fill(ink.begin(), ink.begin() + static_cast<std::ptrdiff_t>(stride), 0);
  std::fill(ink.begin() + static_cast<std::ptrdiff_t>(size - stride), ink.begin() + static_cast<std::ptrdiff_t>(size), 0);
  const size_t height = static_cast<size_t>(aHeight);
  for (size_t x = 0; x < static_cast<size_t>(aWidth); ++x) {
    const int32_t* column = aSource + x * height;
    uint8_t* target = ink.data() + (x + 1) * stride;
    target[0] = 0;
    size_t y = 0;
#if defined(__SSE2__)
    // Sixteen cells at a time: each test gives 0 or -1, packed into bytes
    // and masked to 0 or 1.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; y + 16 <= height; y += 16) {
      auto inkOf = [&](size_t aAt) {
        return _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(column + aAt)), zero);
      };
      const __m128i low = _mm_packs_epi32(inkOf(y), inkOf(y + 4));
      const __m128i high = _mm_packs_epi32(inkOf(y + 8), inkOf(y + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 1 + y), _mm_and_si128(_mm_packs_epi16(low, high), one));
    }
#endif
    for (; y < height; ++y) target[y + 1] = column[y] > 0 ? 1 : 0;
    target[height + 1] = 0;
  }

  for (size_t x = 0; x < static_cast<size_t>(aWidth); ++x) {
    // The ink of columns x - 1, x and x + 1, at y = 0 of the grid.
    const uint8_t* before = ink.data() + x * stride + 1;
    const uint8_t* here = before + stride;
    const uint8_t* after = here + stride;
    int32_t* column = aTarget + x * height;
    for (size_t y = 0; y < height; ++y) {
      // Eight cells of background at once (the paper, mostly).
      if (y + 8 <= height) {
        uint64_t eight = 0;
        std::memcpy(&eight, here + y, sizeof eight);
        if (eight == 0) {
          std::fill(column + y, column + y + 8, 0);
          y += 7;
          continue;
        }
      }
      if (here[y] == 0) {
        column[y] = 0;
        continue;
      }
      const bool left = before[y] == 0;
      const bool right = after[y] == 0;
      const bool up = here[y - 1] == 0;
      const bool down = here[y + 1] == 0;
      int32_t code = 1;
      if (before[y - 1] == 0 || up || left) code += cCornerTopLeft;
      if (up || after[y - 1] == 0 || right) code += cCornerTopRight;
      if (right || after[y + 1] == 0 || down) code += cCornerBottomRight;
      if (left || before[y + 1] == 0 || down) code += cCornerBottomLeft;
      column[y] = code;
    }
  }
}

}  // namespace

TDynamicIntegerArray CornerCodeTracingGrid(const TDynamicIntegerArray& aGrid) {
  TDynamicIntegerArray codes = NewGrid(aGrid.Rows(), aGrid.Columns(), 0);
  WriteTracingCornerCodes(aGrid.Data(), aGrid.Rows(), aGrid.Columns(), codes.Data());
  return codes;
}

void CornerCodeTracingGridInPlace(TDynamicIntegerArray& aGrid) {
  WriteTracingCornerCodes(aGrid.Data(), aGrid.Rows(), aGrid.Columns(), aGrid.Data());
  // The options of a grid made by CornerCodeTracingGrid.
  aGrid.SetAllowOneBorderAroundActualArray(false);
  aGrid.SetAllowOutOfBoundingBox(true);
  aGrid.SetOutOfBoundingValue(0);
}

void TracePixelContours(TDynamicIntegerArray& aCodes, TTracedContours& aContours) {
  static constexpr int32_t kStateBits[4] = {cCornerTopLeft, cCornerTopRight, cCornerBottomRight, cCornerBottomLeft};
  const int32_t width = aCodes.Rows();
  const int32_t height = aCodes.Columns();
  // Every step consumes one corner bit; a walk longer than all corners of
  // the grid can only come from a damaged grid.
  const int64_t maximumSteps = int64_t{4} * width * height + 4;
  int64_t totalPoints = 0;
  for (const TTracedContour& contour : aContours) totalPoints += static_cast<int64_t>(contour.size());

  const int32_t* const cells = aCodes.Data();
  if (width < 2 || height < 2) return;
  // The scan goes along the rows of the picture (y, then x), looking for a
  // cell above 1, but the grid keeps each column of the picture in one
  // piece. A walk only ever lowers the cells it writes (it takes a corner
  // bit off the value it read there), so the cells above 1 when the scan
  // reaches them are among those above 1 before it: those are marked first,
  // a bit per cell in the scan's order, column by column through memory,
  // and the scan visits the marked cells only, reading each again.
  const size_t scanWidth = static_cast<size_t>(width) - 1;
  const size_t scanHeight = static_cast<size_t>(height) - 1;
  const size_t wordsPerRow = (scanWidth + 63) / 64;
  static thread_local std::vector<uint64_t> marks;
  marks.assign(wordsPerRow * scanHeight, 0);
  for (size_t x = 0; x < scanWidth; ++x) {
    const int32_t* column = cells + x * static_cast<size_t>(height);
    uint64_t* word = marks.data() + x / 64;
    const uint64_t bit = uint64_t{1} << (x % 64);
    size_t y = 0;
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi32(1);
    for (; y + 4 <= scanHeight; y += 4) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + y));
      uint32_t above = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(values, one))));
      while (above != 0) {
        word[(y + static_cast<size_t>(__builtin_ctz(above))) * wordsPerRow] |= bit;
        above &= above - 1;
      }
    }
#endif
    for (; y < scanHeight; ++y)
      if (column[y] > 1) word[y * wordsPerRow] |= bit;
  }

  for (size_t index = 0; index < marks.size(); ++index) {
    for (uint64_t pending = marks[index]; pending != 0; pending &= pending - 1) {
      const int32_t y = static_cast<int32_t>(index / wordsPerRow);
      const int32_t x =
          static_cast<int32_t>((index % wordsPerRow) * 64 + static_cast<size_t>(__builtin_ctzll(pending)));
      // Cell (x, y) is at x * height + y; the walks below change the cells
      // that the scan reads later.
      const int32_t* cell = cells + static_cast<size_t>(x) * static_cast<size_t>(height) + static_cast<size_t>(y);
      if (*cell <= 1) continue;
      int32_t code = *cell;
      int32_t state = 2;
      if ((code & cCornerTopLeft) != 0) {
        state = 0;
      } else if ((code & cCornerTopRight) != 0) {
        state = 1;
      } else if ((code & cCornerBottomLeft) != 0) {
        state = 3;
      }
      const int32_t startX = x;
      const int32_t startY = y;
      const int32_t startState = state;
      int32_t px = x;
      int32_t py = y;
      TTracedContour contour;
      for (int64_t steps = 0;; ++steps) {
        if (steps > maximumSteps) throw EBitmapTracingError("The pixel boundary does not close");
        const int32_t cornerX = state == 1 || state == 2 ? px + 1 : px;
        const int32_t cornerY = state >= 2 ? py + 1 : py;
        const TAdvancedTrueTypePoint point(cornerX, cornerY);
        if (contour.empty() || (!(point.Coordinate == contour.back().Coordinate) &&
                                !(point.Coordinate == contour.front().Coordinate))) {
          if (++totalPoints > cMaximumTracedPoints)
            throw EBitmapTracingError("The picture traces into too many boundary points");
          contour.push_back(point);
        }
        if (px == startX && py == startY && state == startState && contour.size() > 1) break;
        code -= kStateBits[state];
        aCodes.SetValue(px, py, code);
        const bool last = code < 1;
        switch (state) {
          case 0:
            if (aCodes.GetValue(px, py - 1) > 0) {
              --py;
              state = 3;
            } else {
              state = 1;
            }
            break;
          case 1:
            if (aCodes.GetValue(px + 1, py) > 0) {
              ++px;
              state = 0;
            } else {
              state = 2;
            }
            break;
          case 2:
            if (aCodes.GetValue(px, py + 1) > 0) {
              ++py;
              state = 1;
            } else {
              state = 3;
            }
            break;
          default:
            if (aCodes.GetValue(px - 1, py) > 0) {
              --px;
              state = 2;
            } else {
              state = 0;
            }
            break;
        }
        code = aCodes.GetValue(px, py);
        if (last) break;
      }
      aContours.push_back(std::move(contour));
    }
  }
}

void FilterTracedContours(TTracedContours& aContours, int32_t aMinimumPoints, int32_t aMaximumPoints) {
  // The survivors keep their order, as deleting from the last contour to the
  // first would leave them, in one pass.
  std::erase_if(aContours, [&](const TTracedContour& aContour) {
    const int64_t count = static_cast<int64_t>(aContour.size());
    return count < aMinimumPoints || count > aMaximumPoints;
  });
}

}  // namespace quillane

#include "templates/cell_extraction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "templates/tracing/bitmap_to_contours.h"

namespace quillane {

namespace {

// The relative (u, v) points of a cell before mapping.
struct TRelativeCell {
  TCoordinatePoint Outer[4];  // top-left, top-right, bottom-right, bottom-left
  TCoordinatePoint Inner[4];
  TCoordinatePoint Baseline;
};

TRelativeCell RelativeCell(const TFontTemplate& aTemplate, int32_t aColumn, int32_t aRow, bool aSpan,
                           double aMargin) {
  const double columns = aTemplate.TableColumns;
  const double rows = aTemplate.TableRows;
  double captionTop = 0, captionLeft = 0, captionBottom = 0, captionRight = 0;
  const double caption = aTemplate.CellRatioCaption / 100;
  switch (aTemplate.CellCaptionPosition) {
    case kCaptionTop: captionTop = caption / rows; break;
    case kCaptionLeft: captionLeft = caption / columns; break;
    case kCaptionBottom: captionBottom = caption / rows; break;
    case kCaptionRight: captionRight = caption / columns; break;
    default: break;
  }
  const double left = aColumn / columns + 0.001;
  const double right = aSpan ? 0.999 : (aColumn + 1) / columns - 0.001;
  const double top = aRow / rows;
  const double bottom = (aRow + 1) / rows;
  TRelativeCell cell;
  cell.Outer[0] = {left + captionLeft, top + 0.001 + captionTop};
  cell.Outer[1] = {right - captionRight, top + 0.001 + captionTop};
  cell.Outer[2] = {right - captionRight, bottom - 0.001 - captionBottom};
  cell.Outer[3] = {left + captionLeft, bottom - 0.001 - captionBottom};
  cell.Inner[0] = {left + aMargin + captionLeft, top + 0.006 + captionTop};
  cell.Inner[1] = {right - aMargin - captionRight, top + 0.006 + captionTop};
  cell.Inner[2] = {right - aMargin - captionRight, bottom - 0.006 - captionBottom};
  cell.Inner[3] = {left + aMargin + captionLeft, bottom - 0.006 - captionBottom};
  const double across = aSpan ? aTemplate.SignatureColSpan() * 0.5 : 0.5;
  cell.Baseline = {(aColumn + across) / columns, (aRow + aTemplate.HeightBaseline()) / rows};
  return cell;
}

// A page pixel read through the page's clip rectangle, white outside it.
TColor32 PagePixel(const TBitmap32& aPage, int32_t aX, int32_t aY) {
  return aPage.InClip(aX, aY) ? aPage.Pixel(aX, aY) : clWhite32;
}

// Rounded half to even, held to a range whose products stay in 64 bits.
int64_t RoundedVertex(double aValue) {
  constexpr double kLimit = 1e9;
  if (!(aValue > -kLimit)) return static_cast<int64_t>(-kLimit);
  if (!(aValue < kLimit)) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(aValue));
}

int32_t RoundedBoxEdge(double aValue) {
  return static_cast<int32_t>(RoundedVertex(aValue));
}

// The luminances of a bitmap with a border of aPad white pixels all round,
// so that the filters read neighbours outside the bitmap as white.
class TPaddedLuminance {
 public:
  TPaddedLuminance(const TBitmap32& aBitmap, int32_t aPad)
      : fPad(aPad), fStride(aBitmap.Width() + 2 * aPad),
        fValues(static_cast<size_t>(fStride) * static_cast<size_t>(aBitmap.Height() + 2 * aPad), 255) {
    for (int32_t y = 0; y < aBitmap.Height(); ++y) {
      const TColor32* row = aBitmap.ScanLine(y);
      uint8_t* out = &fValues[Index(0, y)];
      for (int32_t x = 0; x < aBitmap.Width(); ++x) out[x] = static_cast<uint8_t>(Luminance(row[x]));
    }
  }
  // Any (x, y) within aPad of the bitmap.
  int32_t At(int32_t aX, int32_t aY) const { return fValues[Index(aX, aY)]; }

 private:
  size_t Index(int32_t aX, int32_t aY) const {
    return static_cast<size_t>(aY + fPad) * static_cast<size_t>(fStride) + static_cast<size_t>(aX + fPad);
  }

  int32_t fPad;
  int32_t fStride;
  std::vector<uint8_t> fValues;
};

// The dark neighbours of (x, y) among the eight.
int32_t DarkNeighbours(const TPaddedLuminance& aLuminance, int32_t aX, int32_t aY, int32_t aThreshold) {
  int32_t count = 0;
  for (int32_t i = 0; i < kFirstWideNeighbour; ++i) {
    const TNeighbourOffset& d = kNeighbourOffsets[static_cast<size_t>(i)];
    if (aLuminance.At(aX + d.dx, aY + d.dy) < aThreshold) ++count;
  }
  return count;
}

TColor32 BlackOrWhite(bool aBlack) { return aBlack ? clBlack32 : clWhite32; }

void SmoothPixel(const TPaddedLuminance& l, TBitmap32& aTarget, int32_t x, int32_t y, int32_t t) {
  auto dark = [&](int32_t ax, int32_t ay) { return l.At(ax, ay) < t ? 1 : 0; };
  const int32_t top = dark(x - 1, y - 1) + dark(x, y - 1) + dark(x + 1, y - 1);
  const int32_t bottom = dark(x - 1, y + 1) + dark(x, y + 1) + dark(x + 1, y + 1);
  const int32_t left = dark(x - 1, y - 1) + dark(x - 1, y) + dark(x - 1, y + 1);
  const int32_t right = dark(x + 1, y - 1) + dark(x + 1, y) + dark(x + 1, y + 1);
  // A lone bump on a straight edge goes.
  if (((top == 3 && bottom == 0) || (top == 0 && bottom == 3)) && left == 1 && right == 1) {
    aTarget.SetPixel(x, y, clWhite32);
    return;
  }
  if (((left == 3 && right == 0) || (left == 0 && right == 3)) && top == 1 && bottom == 1) {
    aTarget.SetPixel(x, y, clWhite32);
    return;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < kFirstWideNeighbour; ++i) {
    const TNeighbourOffset& d = kNeighbourOffsets[static_cast<size_t>(i)];
    sum += l.At(x + d.dx, y + d.dy);
  }
  aTarget.SetPixel(x, y, BlackOrWhite(sum / 8 <= 200 && l.At(x, y) < t));
}

constexpr int32_t kSuperKernel[5][5] = {
    {1, 2, 4, 2, 1}, {2, 4, 6, 4, 2}, {4, 6, 8, 6, 4}, {2, 4, 6, 4, 2}, {1, 2, 4, 2, 1}};
constexpr int32_t kSuperKernelSum = 84;

void SuperPixel(const TPaddedLuminance& l, TBitmap32& aTarget, int32_t x, int32_t y, int32_t t) {
  int32_t sum = 0;
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx) sum += kSuperKernel[dy + 2][dx + 2] * l.At(x + dx, y + dy);
  aTarget.SetPixel(x, y, BlackOrWhite(sum / kSuperKernelSum < t));
}

}  // namespace

double CellMargin(double aDeviation) {
  if (aDeviation > 0.5) return 0.024;
  if (aDeviation > 0.25) return 0.016;
  return 0.008;
}

double CellTraceScale(const TFontTemplate& aTemplate, const TTemplateFrame& aFrame, double aFontGenerationScale) {
  const double gridHeight = PointDistance(IntPointToCoordinate({aFrame.TopLeft.X, aFrame.TopLeft.Y}),
                                          IntPointToCoordinate({aFrame.BottomLeft.X, aFrame.BottomLeft.Y}));
  if (gridHeight <= 0) return 0;
  return aTemplate.TableRows * 2867.2 / gridHeight * 1.25 * aFontGenerationScale / 100;
}

TCellGeometry TemplateCellGeometry(const TFontTemplate& aTemplate, const TTemplateFrame& aFrame, int32_t aPage,
                                   int32_t aColumn, int32_t aRow, double aMargin, IPageRecognitionWorker* aWorker) {
  TCellGeometry geometry;
  const bool span = aTemplate.PartOfSignature(aPage, aColumn, aRow) == 0;
  const TRelativeCell cell = RelativeCell(aTemplate, aColumn, aRow, span, aMargin);
  auto map = [&](const TCoordinatePoint& aRelative, TCoordinatePoint& aPoint) {
    if (!aWorker) {
      aPoint = MapTemplatePoint(aFrame, aRelative.X, aRelative.Y);
      return true;
    }
    return MapTemplatePoint(aWorker, aFrame, aRelative.X, aRelative.Y, aPoint);
  };
  TCoordinatePoint* outer[4] = {&geometry.Outer.TopLeft, &geometry.Outer.TopRight, &geometry.Outer.BottomRight,
                                &geometry.Outer.BottomLeft};
  TCoordinatePoint* inner[4] = {&geometry.Inner.TopLeft, &geometry.Inner.TopRight, &geometry.Inner.BottomRight,
                                &geometry.Inner.BottomLeft};
  for (int i = 0; i < 4; ++i) {
    if (!map(cell.Outer[i], *outer[i]) || !map(cell.Inner[i], *inner[i])) return geometry;
  }
  if (!map(cell.Baseline, geometry.Baseline)) return geometry;
  geometry.Mapped = true;

  double minX = outer[0]->X, maxX = outer[0]->X, minY = outer[0]->Y, maxY = outer[0]->Y;
  for (const TCoordinatePoint* p : outer) {
    minX = std::min(minX, p->X);
    maxX = std::max(maxX, p->X);
    minY = std::min(minY, p->Y);
    maxY = std::max(maxY, p->Y);
  }
  geometry.Box = {RoundedBoxEdge(minX), RoundedBoxEdge(minY), RoundedBoxEdge(maxX), RoundedBoxEdge(maxY)};
  geometry.Offset = RoundedBoxEdge((geometry.Outer.BottomRight.Y + geometry.Outer.BottomLeft.Y) / 2 -
                                   geometry.Baseline.Y);
  return geometry;
}

TCellRegion::TCellRegion(const TCellQuadrilateral& aQuadrilateral) {
  const TCoordinatePoint* corners[4] = {&aQuadrilateral.TopLeft, &aQuadrilateral.TopRight,
                                        &aQuadrilateral.BottomRight, &aQuadrilateral.BottomLeft};
  for (int i = 0; i < 4; ++i) {
    // Doubled, so that pixel centres (x + 0.5) are whole numbers too.
    fX[i] = 2 * RoundedVertex(corners[i]->X);
    fY[i] = 2 * RoundedVertex(corners[i]->Y);
  }
}

TCellRegion::TRowCrossings TCellRegion::RowCrossings(int32_t aY) const {
  // As Contains below, with the side split into the part that holds the
  // column and the part that does not: (fX[i] - cx) dy + (cy - fY[i]) (fX[j]
  // - fX[i]) = (fX[i] dy + (cy - fY[i]) (fX[j] - fX[i])) - cx dy, the same
  // integer either way while the terms stay in 64 bits, as they do for the
  // corners of any page (well below 2^30 pixels).
  const int64_t cy = 2 * int64_t{aY} + 1;
  TRowCrossings row;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const int64_t dy = fY[j] - fY[i];
    if (dy == 0) continue;
    if (dy > 0 ? (cy < fY[i] || cy > fY[j]) : (cy < fY[j] || cy > fY[i])) continue;
    row.Constant[row.Count] = fX[i] * dy + (cy - fY[i]) * (fX[j] - fX[i]);
    row.Dy[row.Count] = dy;
    ++row.Count;
  }
  return row;
}

int64_t TCellRegion::LastColumnOfCrossing(int64_t aConstant, int64_t aDy) {
  // With m = 2x + 1 the doubled centre, the test is m |dy| < k, k the
  // constant with dy's sign folded in: m <= floor((k - 1) / |dy|), and x
  // then at most floor((that - 1) / 2).
  auto floorDivide = [](int64_t a, int64_t b) {  // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
  };
  const int64_t k = aDy > 0 ? aConstant : -aConstant;
  const int64_t d = aDy > 0 ? aDy : -aDy;
  return floorDivide(floorDivide(k - 1, d) - 1, 2);
}

bool TCellRegion::Contains(int32_t aX, int32_t aY) const {
  // The winding number of the centre from the edges crossing the ray to its
  // right. Centres have odd doubled coordinates and corners even ones, so a
  // centre never meets a corner's height; a centre on an edge sees only the
  // edges strictly to its right, which leaves it inside on a left edge and
  // outside on a right one.
  const int64_t cx = 2 * int64_t{aX} + 1;
  const int64_t cy = 2 * int64_t{aY} + 1;
  int32_t winding = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const int64_t dy = fY[j] - fY[i];
    if (dy == 0) continue;
    if (dy > 0 ? (cy < fY[i] || cy > fY[j]) : (cy < fY[j] || cy > fY[i])) continue;
    // crossing x > cx  <=>  (fX[i] - cx) * dy + (cy - fY[i]) * (fX[j] - fX[i]) > 0 for dy > 0.
    const int64_t side = (fX[i] - cx) * dy + (cy - fY[i]) * (fX[j] - fX[i]);
    if (dy > 0 ? side > 0 : side < 0) winding += dy > 0 ? 1 : -1;
  }
  return winding != 0;
}

namespace {

// A run of copied columns of one cell row, both ends included.
struct TCellColumnRun {
  int32_t First = 0;
  int32_t Last = 0;
};

// What copying a cell keeps between cells on one thread: once the largest
// cell has been copied, the scratch of the others needs no allocation.
struct TCellCopyScratch {
  std::vector<TCellColumnRun> Runs;    // every row's runs, row after row
  std::vector<int32_t> RowStart;        // row y's runs are RowStart[y] .. RowStart[y + 1] - 1
  std::vector<uint8_t> Decided;         // 1 for a pixel whose joining is decided
  std::vector<TNeigboursItem> Pending;  // joined pixels whose neighbours wait
  std::vector<TCellColumnRun> Common;   // runs of three rows at once
  std::vector<TCellColumnRun> Swap;
};

TCellCopyScratch& CellCopyScratch() {
  static thread_local TCellCopyScratch scratch;
  return scratch;
}

// aOut := the columns in both aA and aB (each sorted, not overlapping).
void IntersectCellRuns(const TCellColumnRun* aA, size_t aCountA, const TCellColumnRun* aB, size_t aCountB,
                       std::vector<TCellColumnRun>& aOut) {
  aOut.clear();
  size_t i = 0;
  size_t j = 0;
  while (i < aCountA && j < aCountB) {
    const int32_t first = std::max(aA[i].First, aB[j].First);
    const int32_t last = std::min(aA[i].Last, aB[j].Last);
    if (first <= last) aOut.push_back({first, last});
    if (aA[i].Last < aB[j].Last)
      ++i;
    else
      ++j;
  }
}

// The ink growth of a cell copied by CopyCellBitmap, with the same result
// as GrowCellInk: the cell is white (not dark: aThreshold <= 255) except
// for the copied runs of aScratch, where it holds the page's pixels or
// their black and white. A page pixel inside a copied run is then either
// ink of the cell already or lighter than the threshold, so only pixels
// outside the runs can join, and the first of them touch a dark pixel of a
// run that lies next to a pixel outside the runs. The growth starts from
// those pixels only and decides each pixel it reaches once; joined pixels
// are painted aPaint.
void GrowCopiedCellInk(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid, int32_t aLeft,
                       int32_t aTop, const TCellRegion& aOuterRegion, int32_t aThreshold, TColor32 aPaint,
                       TCellCopyScratch& aScratch) {
  const int32_t width = aCell.Width();
  const int32_t height = aCell.Height();
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (aScratch.Decided.size() < area) aScratch.Decided.resize(area);
  std::fill(aScratch.Decided.begin(), aScratch.Decided.begin() + static_cast<std::ptrdiff_t>(area), uint8_t{0});
  std::vector<TNeigboursItem>& pending = aScratch.Pending;
  pending.clear();
  TColor32* const bits = aCell.Bits();
  uint8_t* const decided = aScratch.Decided.data();

  // Decides the undecided neighbours of (aX, aY): a pixel joins when GrowCellInk
  // would take it; a dark pixel of the cell is ink already.
  auto reach = [&](int32_t aX, int32_t aY) {
    for (int32_t i = 0; i < kFirstWideNeighbour; ++i) {
      const TNeighbourOffset& d = kNeighbourOffsets[static_cast<size_t>(i)];
      const int32_t nx = aX + d.dx;
      const int32_t ny = aY + d.dy;
      if (static_cast<uint32_t>(nx) >= static_cast<uint32_t>(width) ||
          static_cast<uint32_t>(ny) >= static_cast<uint32_t>(height))
        continue;
      const size_t index = static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
      if (decided[index] != 0) continue;
      decided[index] = 1;
      if (Luminance(bits[index]) < aThreshold) continue;
      const int32_t px = nx + aLeft;
      const int32_t py = ny + aTop;
      if (!aOuterRegion.Contains(px, py)) continue;
      if (Luminance(PagePixel(aPage, px, py)) >= aThreshold) continue;
      if (aGrid.Contains(px, py) && !aGrid.IsWhite(px, py)) continue;
      bits[index] = aPaint;
      pending.push_back({nx, ny});
    }
  };

  // The pixels of a run whose eight neighbours all lie in runs (of the row
  // and the rows above and below) are passed over.
  const TCellColumnRun* runs = aScratch.Runs.data();
  const int32_t* rowStart = aScratch.RowStart.data();
  for (int32_t y = 0; y < height; ++y) {
    const TCellColumnRun* row = runs + rowStart[y];
    const size_t count = static_cast<size_t>(rowStart[y + 1] - rowStart[y]);
    if (count == 0) continue;
    std::vector<TCellColumnRun>& inner = aScratch.Common;
    inner.clear();
    if (y > 0 && y + 1 < height) {
      IntersectCellRuns(row, count, runs + rowStart[y - 1], static_cast<size_t>(rowStart[y] - rowStart[y - 1]),
                        aScratch.Swap);
      IntersectCellRuns(aScratch.Swap.data(), aScratch.Swap.size(), runs + rowStart[y + 1],
                        static_cast<size_t>(rowStart[y + 2] - rowStart[y + 1]), inner);
      for (TCellColumnRun& run : inner) {
        ++run.First;
        --run.Last;
      }
    }
    const TColor32* line = bits + static_cast<size_t>(y) * static_cast<size_t>(width);
    size_t next = 0;
    for (size_t r = 0; r < count; ++r) {
      for (int32_t x = row[r].First; x <= row[r].Last; ++x) {
        while (next < inner.size() && inner[next].Last < x) ++next;
        if (next < inner.size() && inner[next].First <= x) {
          x = inner[next].Last;
          continue;
        }
        if (Luminance(line[x]) < aThreshold) reach(x, y);
      }
    }
  }
  while (!pending.empty()) {
    const TNeigboursItem item = pending.back();
    pending.pop_back();
    reach(item.xCount, item.yCount);
  }
}

}  // namespace

void CopyCellBitmap(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid,
                    const TCellGeometry& aGeometry, int32_t aThreshold, TSmoothType aFilter) {
  const int32_t left = aGeometry.Box.Left;
  const int32_t top = aGeometry.Box.Top;
  // Every pixel is written below.
  aCell.SetSizeForOverwrite(aGeometry.Width(), aGeometry.Height());
  const TCellRegion outer(aGeometry.Outer);
  const TCellRegion inner(aGeometry.Inner);
  const bool filtered = aFilter == stExtreme || aFilter == stSmooth || aFilter == stSuper;
  // A threshold above white's luminance makes the paper ink: that case takes
  // the general steps.
  if (aThreshold > Luminance(clWhite32) || aCell.Empty()) {
    aCell.Clear(clWhite32);
    const TPixelRect& clip = aPage.ClipRect();
    for (int32_t y = std::max(top, clip.Top); y <= std::min(aGeometry.Box.Bottom, clip.Bottom - 1); ++y) {
      const TColor32* source = aPage.ScanLine(y);
      TColor32* target = aCell.ScanLine(y - top);
      TCellRegion::ForEachInsideRun(inner.RowCrossings(y), std::max(left, clip.Left),
                                    std::min(aGeometry.Box.Right, clip.Right - 1),
                                    [&](int32_t aFirst, int32_t aLast) {
                                      std::copy(source + aFirst, source + aLast + 1, target + (aFirst - left));
                                    });
    }
    GrowCellInk(aCell, aPage, aGrid, left, top, outer, aThreshold);
    if (!filtered) {
      BinariseCellBitmap(aCell, aCell, aThreshold, aFilter);
      return;
    }
    TBitmap32 source(aCell);
    BinariseCellBitmap(source, aCell, aThreshold, aFilter);
    return;
  }

  // The inner region's pixels are copied run by run (those outside the
  // page's clip rectangle read white, as the cleared cell already is).
  // Without a filter every pixel is decided by itself alone, so the runs are
  // made black and white as they are copied (a run of one colour judged
  // once), the grown ink is painted in its black and white, and the white
  // rest of the cell is white already.
  TCellCopyScratch& scratch = CellCopyScratch();
  const int32_t height = aCell.Height();
  scratch.Runs.clear();
  scratch.RowStart.assign(static_cast<size_t>(height) + 1, 0);
  const TPixelRect& clip = aPage.ClipRect();
  const int32_t firstRow = std::max(top, clip.Top);
  const int32_t lastRow = std::min(aGeometry.Box.Bottom, clip.Bottom - 1);
  const int32_t width = aCell.Width();
  for (int32_t y = top; y <= aGeometry.Box.Bottom; ++y) {
    scratch.RowStart[static_cast<size_t>(y - top)] = static_cast<int32_t>(scratch.Runs.size());
    TColor32* target = aCell.ScanLine(y - top);
    if (y < firstRow || y > lastRow) {
      std::fill(target, target + width, clWhite32);
      continue;
    }
    const TColor32* source = aPage.ScanLine(y);
    // The pixels between the runs are white.
    int32_t whiteFrom = 0;
    TCellRegion::ForEachInsideRun(
        inner.RowCrossings(y), std::max(left, clip.Left), std::min(aGeometry.Box.Right, clip.Right - 1),
        [&](int32_t aFirst, int32_t aLast) {
          const int32_t first = aFirst - left;
          const int32_t last = aLast - left;
          std::fill(target + whiteFrom, target + first, clWhite32);
          whiteFrom = last + 1;
          if (!scratch.Runs.empty() && scratch.RowStart[static_cast<size_t>(y - top)] <
                                           static_cast<int32_t>(scratch.Runs.size()) &&
              scratch.Runs.back().Last + 1 == first) {
            scratch.Runs.back().Last = last;
          } else {
            scratch.Runs.push_back({first, last});
          }
          if (filtered) {
            std::copy(source + aFirst, source + aLast + 1, target + first);
            return;
          }
          int32_t x = aFirst;
#if defined(__SSE2__)
          // Four pixels at a time, with the same integer luminance.
          const __m128i threshold = _mm_set1_epi32(aThreshold);
          const __m128i blackBits = _mm_set1_epi32(static_cast<int32_t>(clWhite32 ^ clBlack32));
          const __m128i white = _mm_set1_epi32(static_cast<int32_t>(clWhite32));
          for (; x + 3 <= aLast; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            const __m128i dark = _mm_cmplt_epi32(_mm_srli_epi32(LuminanceSums4(pixels), 8), threshold);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + (x - left)),
                             _mm_xor_si128(white, _mm_and_si128(dark, blackBits)));
          }
          if (x > aLast) return;
#endif
          TColor32 previous = source[x];
          TColor32 result = BlackOrWhite(Luminance(previous) < aThreshold);
          for (; x <= aLast; ++x) {
            if (source[x] != previous) {
              previous = source[x];
              result = BlackOrWhite(Luminance(previous) < aThreshold);
            }
            target[x - left] = result;
          }
        });
    std::fill(target + whiteFrom, target + width, clWhite32);
  }
  scratch.RowStart[static_cast<size_t>(height)] = static_cast<int32_t>(scratch.Runs.size());
  GrowCopiedCellInk(aCell, aPage, aGrid, left, top, outer, aThreshold,
                    filtered ? kGrownInkColor : BlackOrWhite(Luminance(kGrownInkColor) < aThreshold), scratch);
  if (!filtered) {
    // As BinariseCellBitmap leaves a cell.
    aCell.SetOuterColor(clWhite32);
    return;
  }
  TBitmap32 source(aCell);
  BinariseCellBitmap(source, aCell, aThreshold, aFilter);
}

namespace {

// The state of one ink growth: the cell, what it reads of the page, the
// pixels already visited and the stack of pixels still to visit.
class TCellInkGrowth {
 public:
  TCellInkGrowth(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid, int32_t aLeft,
                 int32_t aTop, const TCellRegion& aOuterRegion, int32_t aThreshold)
      : fCell(aCell), fPage(aPage), fGrid(aGrid), fLeft(aLeft), fTop(aTop), fOuter(aOuterRegion),
        fThreshold(aThreshold) {
    fVisited.SetSize(aCell.Width(), aCell.Height());
    fVisited.Clear(clWhite32);
  }

  // Every ink pixel of the cell is marked and waits on the stack.
  void Seed() {
    const int32_t width = fCell.Width();
    const int32_t height = fCell.Height();
    if (width <= 0 || height <= 0) return;
    const TColor32* bits = fCell.Bits();
    // Runs of one colour (the paper above all) are judged once.
    TColor32 previous = bits[0];
    bool dark = Luminance(previous) < fThreshold;
    for (int32_t x = 0; x < width; ++x) {
      const TColor32* pixel = bits + x;
      for (int32_t y = 0; y < height; ++y, pixel += width) {
        if (*pixel != previous) {
          previous = *pixel;
          dark = Luminance(previous) < fThreshold;
        }
        if (dark) {
          fVisited.SetPixel(x, y, clBlack32);
          fStack.Add(x, y);
        }
      }
    }
  }

  void Run() {
    while (!fStack.Empty()) {
      const TNeigboursItem item = fStack.Pop();
      VisitCellInkPixel(item.xCount, item.yCount);
    }
  }

 private:
  // Marks the pixel and paints and pushes its neighbours that continue the
  // ink; a neighbour is marked only when it is visited, so it may wait on
  // the stack twice.
  void VisitCellInkPixel(int32_t aX, int32_t aY) {
    fVisited.SetPixel(aX, aY, clBlack32);
    for (int32_t i = 0; i < kFirstWideNeighbour; ++i) {
      const TNeighbourOffset& d = kNeighbourOffsets[static_cast<size_t>(i)];
      const int32_t nx = aX + d.dx;
      const int32_t ny = aY + d.dy;
      if (!Takes(nx, ny)) continue;
      fCell.SetPixel(nx, ny, kGrownInkColor);
      fStack.Add(nx, ny);
    }
  }

  bool Takes(int32_t aX, int32_t aY) const {
    if (!fVisited.Contains(aX, aY) || !fVisited.IsWhite(aX, aY)) return false;
    const int32_t px = aX + fLeft;
    const int32_t py = aY + fTop;
    if (!fOuter.Contains(px, py)) return false;
    if (Luminance(PagePixel(fPage, px, py)) >= fThreshold) return false;
    // The frame region (printed lines and what touches them) is never ink.
    return !fGrid.Contains(px, py) || fGrid.IsWhite(px, py);
  }

  TBitmap32& fCell;
  const TBitmap32& fPage;
  const TBlackAndWhiteGrid& fGrid;
  int32_t fLeft;
  int32_t fTop;
  const TCellRegion& fOuter;
  int32_t fThreshold;
  TBlackAndWhiteGrid fVisited;
  TProcessBlackNeigboursList fStack;
};

}  // namespace

void GrowCellInk(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid, int32_t aLeft,
                 int32_t aTop, const TCellRegion& aOuterRegion, int32_t aThreshold) {
  TCellInkGrowth growth(aCell, aPage, aGrid, aLeft, aTop, aOuterRegion, aThreshold);
  growth.Seed();
  growth.Run();
}

void BinariseCellBitmap(TBitmap32& aSource, TBitmap32& aTarget, int32_t aThreshold, TSmoothType aFilter) {
  aTarget.SetSize(aSource.Width(), aSource.Height());
  if (aSource.Empty()) return;
  aSource.SetOuterColor(clWhite32);
  aTarget.SetOuterColor(clWhite32);
  const int32_t width = aSource.Width();
  const int32_t height = aSource.Height();
  switch (aFilter) {
    case stExtreme:
      NeighbourVotePass(1, aSource, aTarget, aThreshold, 1);
      NeighbourVotePass(0, aTarget, aSource, aThreshold, 3);
      NeighbourVotePass(0, aSource, aTarget, aThreshold, 1);
      NeighbourVotePass(1, aTarget, aSource, aThreshold, 3);
      NeighbourVotePass(1, aSource, aTarget, aThreshold, 4);
      return;
    case stSmooth:
    case stSuper: {
      const TPaddedLuminance luminance(aSource, 2);
      for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) {
          if (aFilter == stSmooth)
            SmoothPixel(luminance, aTarget, x, y, aThreshold);
          else
            SuperPixel(luminance, aTarget, x, y, aThreshold);
        }
      return;
    }
    default: {
      // Pixel by pixel (aSource may be aTarget), a run of one colour judged
      // once.
      const TColor32* source = aSource.Bits();
      TColor32* target = aTarget.Bits();
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
      TColor32 previous = source[0];
      TColor32 result = BlackOrWhite(Luminance(previous) < aThreshold);
      for (size_t i = 0; i < count; ++i) {
        if (source[i] != previous) {
          previous = source[i];
          result = BlackOrWhite(Luminance(previous) < aThreshold);
        }
        target[i] = result;
      }
      return;
    }
  }
}

void NeighbourVotePass(int32_t aMode, const TBitmap32& aSource, TBitmap32& aTarget, int32_t aThreshold,
                       int32_t aLimit) {
  aTarget.SetSize(aSource.Width(), aSource.Height());
  const TPaddedLuminance luminance(aSource, 1);
  for (int32_t x = 0; x < aSource.Width(); ++x)
    for (int32_t y = 0; y < aSource.Height(); ++y) {
      const bool dark = luminance.At(x, y) < aThreshold;
      const int32_t n = DarkNeighbours(luminance, x, y, aThreshold);
      const bool black = aMode == 1 ? (dark || n >= aLimit) : (dark && 8 - n < aLimit);
      aTarget.SetPixel(x, y, BlackOrWhite(black));
    }
}

void TTracerSlot::Attach(TBitmapToContours* aTracer) {
  std::lock_guard<std::mutex> guard(fLock);
  fTracer = aTracer;
  if (fTerminated && fTracer) fTracer->Terminate();
}

void TTracerSlot::Detach() {
  std::lock_guard<std::mutex> guard(fLock);
  fTracer = nullptr;
}

void TTracerSlot::Terminate() {
  std::lock_guard<std::mutex> guard(fLock);
  fTerminated = true;
  if (fTracer) fTracer->Terminate();
}

void TraceCellBitmap(const TBitmap32& aCell, double aScale, int32_t aOffset, int32_t aErode, TOutlineBase& aOutline,
                     TTracerSlot* aSlot) {
  TBitmapToContours tracer;
  tracer.SetErode(aErode);
  tracer.SetThreshold(kCellTraceThreshold);
  tracer.SetSmoothFilter(0);
  tracer.SetPixelTrace(false);
  tracer.SetInvertBitmap(false);
  tracer.SetMultiplier(aScale * 1.5);
  // With the origin at the image's left bottom, the cell's bottom edge lies
  // aOffset pixels below the baseline: the written baseline lands on y = 0.
  const double shift = std::nearbyint(aOffset * tracer.Multiplier());
  const int32_t shiftY = std::abs(shift) < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(shift) : 0;
  tracer.SetGlyphPosition({0, -shiftY});
  tracer.SetBitmapPositionOrigin(bpoLeftBottom);
  tracer.SetBitmapPositionType(bptImage);
  tracer.ConversionBitmapOrg().Assign(aCell);
  struct TDetach {
    TTracerSlot* Slot;
    ~TDetach() {
      if (Slot) Slot->Detach();
    }
  } detach{aSlot};
  if (aSlot) aSlot->Attach(&tracer);
  tracer.ExecuteWithoutMultiThreadingEx();
  if (tracer.Contours().Count() > 0) aOutline.Elements().AddContours(tracer.Contours());
}

}  // namespace quillane

// The steps that cut one cell out of a page: its place on the page, the
// pixel regions of its quadrilaterals, the ink followed into the band, the
// four filters and the trace into glyph contours.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "font/geometry/contour.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "templates/built_in_templates.h"
#include "templates/cell_extraction.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using tracing_test::PictureFromRows;

TColor32 Grey(uint8_t aLevel) { return Color32(aLevel, aLevel, aLevel); }

// '#' where the bitmap is black, '.' where white, '?' for anything else.
std::vector<std::string> RowsOf(const TBitmap32& aBitmap) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < aBitmap.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < aBitmap.Width(); ++x) {
      const TColor32 c = aBitmap.Pixel(x, y);
      row += c == clBlack32 ? '#' : c == clWhite32 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> Binarised(const std::vector<std::string>& aRows, int32_t aThreshold, TSmoothType aFilter) {
  TBitmap32 source = PictureFromRows(aRows);
  TBitmap32 target;
  BinariseCellBitmap(source, target, aThreshold, aFilter);
  return RowsOf(target);
}

class TWorker : public IPageRecognitionWorker {
 public:
  int32_t GetThreshold() const override { return 128; }
  void SetThreshold(int32_t) override {}
  bool WorkerTerminated() const override { return false; }
  bool WorkerErrorOccured() const override { return !Errors.empty(); }
  void WorkerReportError(int32_t aCode, int32_t aPage, const std::string& aMessage) override {
    Errors += std::to_string(aCode) + " " + std::to_string(aPage) + ": " + aMessage + "\n";
  }
  std::string Errors;
};

TTemplateFrame Frame(int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom) {
  TTemplateFrame frame;
  frame.Found = true;
  frame.TopLeft = {true, aLeft, aTop};
  frame.TopRight = {true, aRight, aTop};
  frame.BottomLeft = {true, aLeft, aBottom};
  frame.BottomRight = {true, aRight, aBottom};
  return frame;
}

// ---- place on the page

TEST(CellGeometry, MarginGrowsWithTheFramesDeviation) {
  const struct {
    double Deviation;
    double Margin;
  } cases[] = {{0, 0.008}, {0.25, 0.008}, {0.2501, 0.016}, {0.5, 0.016}, {0.5001, 0.024}, {0.74, 0.024}};
  for (const auto& c : cases) EXPECT_EQ(CellMargin(c.Deviation), c.Margin) << c.Deviation;
}

TEST(CellGeometry, ACellIs5376UnitsTallAndTheScaleSettingMultipliesIt) {
  const auto t = CreateBuiltInTemplate(0);
  const TTemplateFrame frame = Frame(100, 300, 1300, 1700);  // grid 1400 pixels tall
  const double cellPixels = 1400.0 / t->TableRows;
  EXPECT_NEAR(CellTraceScale(*t, frame, 100) * 1.5 * cellPixels, 5376, 1e-6);
  EXPECT_NEAR(CellTraceScale(*t, frame, 200) * 1.5 * cellPixels, 2 * 5376, 1e-6);
  EXPECT_EQ(CellTraceScale(*t, Frame(5, 5, 5, 5), 100), 0);
}

TEST(CellGeometry, OrdinaryCellsLeaveOutTheCaptionAndKeepClearOfTheGridLines) {
  const auto t = CreateBuiltInTemplate(0);
  ASSERT_EQ(t->CellCaptionPosition, kCaptionTop);
  const TTemplateFrame frame = Frame(0, 0, 1000, 1100);
  const double w = 1000.0 / t->TableColumns;
  const double h = 1100.0 / t->TableRows;
  const double caption = t->CellRatioCaption / 100 * h;
  const TCellGeometry g = TemplateCellGeometry(*t, frame, 1, 2, 3, 0.008, nullptr);
  ASSERT_TRUE(g.Mapped);
  EXPECT_NEAR(g.Outer.TopLeft.X, 2 * w + 1, 1e-9);
  EXPECT_NEAR(g.Outer.TopLeft.Y, 3 * h + 1.1 + caption, 1e-9);
  EXPECT_NEAR(g.Outer.BottomRight.X, 3 * w - 1, 1e-9);
  EXPECT_NEAR(g.Outer.BottomRight.Y, 4 * h - 1.1, 1e-9);
  EXPECT_NEAR(g.Inner.TopLeft.X, 2 * w + 1 + 8, 1e-9);
  EXPECT_NEAR(g.Inner.TopRight.Y, 3 * h + 6.6 + caption, 1e-9);
  EXPECT_NEAR(g.Inner.BottomLeft.Y, 4 * h - 6.6, 1e-9);
  EXPECT_NEAR(g.Baseline.X, 2.5 * w, 1e-9);
  EXPECT_NEAR(g.Baseline.Y, (3 + t->HeightBaseline()) * h, 1e-9);
  EXPECT_EQ(g.Box, (TRect{RoundToInt(2 * w + 1), RoundToInt(3 * h + 1.1 + caption), RoundToInt(3 * w - 1),
                          RoundToInt(4 * h - 1.1)}));
  EXPECT_EQ(g.Offset, RoundToInt(4 * h - 1.1 - (3 + t->HeightBaseline()) * h));
}

TEST(CellGeometry, CaptionOnEachSideIsLeftOut) {
  auto t = CreateBuiltInTemplate(0);
  const TTemplateFrame frame = Frame(0, 0, 1000, 1100);
  const double w = 1000.0 / t->TableColumns;
  const double h = 1100.0 / t->TableRows;
  const double c = t->CellRatioCaption / 100;
  const struct {
    int32_t Position;
    double Left, Top, Right, Bottom;  // change of the outer edges
  } cases[] = {{kCaptionTop, 0, c * h, 0, 0},
               {kCaptionLeft, c * w, 0, 0, 0},
               {kCaptionBottom, 0, 0, 0, -c * h},
               {kCaptionRight, 0, 0, -c * w, 0},
               {kCaptionNone, 0, 0, 0, 0}};
  t->CellCaptionPosition = kCaptionNone;
  const TCellGeometry bare = TemplateCellGeometry(*t, frame, 1, 0, 0, 0.008, nullptr);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Position);
    t->CellCaptionPosition = k.Position;
    const TCellGeometry g = TemplateCellGeometry(*t, frame, 1, 0, 0, 0.008, nullptr);
    EXPECT_NEAR(g.Outer.TopLeft.X - bare.Outer.TopLeft.X, k.Left, 1e-9);
    EXPECT_NEAR(g.Inner.TopLeft.Y - bare.Inner.TopLeft.Y, k.Top, 1e-9);
    EXPECT_NEAR(g.Inner.BottomRight.X - bare.Inner.BottomRight.X, k.Right, 1e-9);
    EXPECT_NEAR(g.Outer.BottomRight.Y - bare.Outer.BottomRight.Y, k.Bottom, 1e-9);
  }
}

TEST(CellGeometry, SignatureSpanRunsToTheGridsRightEdgeWithItsBaselineInTheMiddle) {
  const auto t = CreateBuiltInTemplate(0);
  ASSERT_TRUE(t->Signature());
  const TTemplateFrame frame = Frame(0, 0, 1000, 1100);
  const int32_t row = t->TableRows - 1;
  int32_t first = -1;
  for (int32_t column = 0; column < t->TableColumns && first < 0; ++column)
    if (t->PartOfSignature(1, column, row) == 0) first = column;
  ASSERT_GE(first, 0);
  const double w = 1000.0 / t->TableColumns;
  const TCellGeometry span = TemplateCellGeometry(*t, frame, 1, first, row, 0.008, nullptr);
  EXPECT_NEAR(span.Outer.TopLeft.X, first * w + 1, 1e-9);
  EXPECT_NEAR(span.Outer.TopRight.X, 999, 1e-9);
  EXPECT_NEAR(span.Inner.BottomRight.X, 999 - 8, 1e-9);
  EXPECT_NEAR(span.Baseline.X, (first + t->SignatureColSpan() * 0.5) * w, 1e-9);
  // A later cell of the span alone is an ordinary cell.
  const TCellGeometry later = TemplateCellGeometry(*t, frame, 1, first + 1, row, 0.008, nullptr);
  EXPECT_NEAR(later.Outer.TopRight.X, (first + 2) * w - 1, 1e-9);
}

TEST(CellGeometry, AFrameThatCannotMapReportsError9) {
  const auto t = CreateBuiltInTemplate(0);
  TWorker worker;
  const TCellGeometry g = TemplateCellGeometry(*t, Frame(5, 5, 5, 5), 1, 0, 0, 0.008, &worker);
  EXPECT_FALSE(g.Mapped);
  EXPECT_EQ(worker.Errors, "9 1: Unable to process the template. Please make sure it is valid.\n");
  EXPECT_THROW(TemplateCellGeometry(*t, Frame(5, 5, 5, 5), 1, 0, 0, 0.008, nullptr), ETemplateRecognitionError);
}

// ---- pixel regions

std::vector<std::string> RegionRows(const TCellRegion& aRegion, int32_t aWidth, int32_t aHeight) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < aHeight; ++y) {
    std::string row;
    for (int32_t x = 0; x < aWidth; ++x) row += aRegion.Contains(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(CellRegion, RoundedCornersWithLeftAndTopEdgesInside) {
  // (2.5, 1.4) rounds to (2, 1) and (5.5, 4.5) to (6, 4), halves to even.
  const TCellRegion region({{2.5, 1.4}, {5.5, 1.4}, {5.5, 4.5}, {2.5, 4.5}});
  EXPECT_EQ(RegionRows(region, 8, 6), (std::vector<std::string>{"........", "..####..", "..####..", "..####..",
                                                                 "........", "........"}));
}

// The copy of a cell tests its pixels row by row, with each row's edge
// crossings worked out once: the same answer as Contains for every pixel,
// on rectangles, slanted, concave, twisted (self-crossing) and degenerate
// quadrilaterals, corners on half pixels included.
TEST(CellRegion, RowByRowTestAgreesWithContainsEverywhere) {
  const TCellQuadrilateral quads[] = {
      {{2.5, 1.4}, {5.5, 1.4}, {5.5, 4.5}, {2.5, 4.5}},
      {{20, 8}, {20, 0}, {14, 0}, {6, 8}},
      {{1, 1}, {18, 3}, {9, 5}, {2, 17}},      // concave
      {{1, 1}, {18, 17}, {18, 1}, {1, 17}},    // twisted
      {{3, 3}, {3, 3}, {12, 9.5}, {12, 9.5}},  // a line
      {{-4, -2.5}, {25.5, 0.5}, {23, 21}, {0.5, 19.5}},
  };
  for (size_t q = 0; q < std::size(quads); ++q) {
    const TCellRegion region(quads[q]);
    int32_t inside = 0;
    for (int32_t y = -6; y < 26; ++y) {
      const TCellRegion::TRowCrossings row = region.RowCrossings(y);
      for (int32_t x = -6; x < 28; ++x) {
        EXPECT_EQ(TCellRegion::ContainsOnRow(row, x), region.Contains(x, y))
            << "quad " << q << " (" << x << ", " << y << ")";
        inside += region.Contains(x, y) ? 1 : 0;
      }
      // The inside runs of every stretch of the row cover the same pixels.
      for (const auto& [from, to] : {std::pair{-6, 27}, std::pair{0, 12}, std::pair{5, 5}, std::pair{9, 26}}) {
        std::string byColumn;
        std::string byRun(static_cast<size_t>(to - from + 1), '.');
        for (int32_t x = from; x <= to; ++x) byColumn += TCellRegion::ContainsOnRow(row, x) ? '#' : '.';
        int32_t previousLast = from - 1;
        TCellRegion::ForEachInsideRun(row, from, to, [&](int32_t aFirst, int32_t aLast) {
          EXPECT_GT(aFirst, previousLast);
          EXPECT_LE(aFirst, aLast);
          previousLast = aLast;
          for (int32_t x = aFirst; x <= aLast; ++x) byRun[static_cast<size_t>(x - from)] = '#';
        });
        EXPECT_EQ(byRun, byColumn) << "quad " << q << " row " << y << " columns " << from << " .. " << to;
      }
    }
    if (q != 4) {
      EXPECT_GT(inside, 0) << "quad " << q;
    }
  }
}

TEST(CellRegion, QuadrilateralsSharingASlantedEdgeSplitThePixelsExactly) {
  // Two quadrilaterals tiling 0..20 x 0..8 along the edge from (14, 0) to
  // (6, 8), which passes through the centres of the pixels (13 - y, y); the
  // second is given turning the other way.
  const TCellRegion left({{0, 0}, {14, 0}, {6, 8}, {0, 8}});
  const TCellRegion right({{20, 8}, {20, 0}, {14, 0}, {6, 8}});
  int32_t both = 0;
  int32_t neither = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      both += left.Contains(x, y) && right.Contains(x, y);
      neither += !left.Contains(x, y) && !right.Contains(x, y);
    }
  EXPECT_EQ(both, 0);
  EXPECT_EQ(neither, 0);
  // A centre on the edge belongs to the quadrilateral on its right.
  EXPECT_TRUE(right.Contains(10, 3));
  EXPECT_TRUE(left.Contains(9, 3));
  EXPECT_FALSE(left.Contains(-1, 5));
  EXPECT_FALSE(right.Contains(20, 5));
  EXPECT_FALSE(left.Contains(3, 8));
}

// ---- ink into the band

// A 60 x 40 page: a cell whose inner quadrilateral is 15..42 x 10..29 and
// outer 10..47 x 5..34 (box 10..48 x 5..35), and a printed line in the frame
// region at column aLine (none when negative).
struct TBandPage {
  TBitmap32 Page{60, 40};
  TBlackAndWhiteGrid Grid;
  TCellGeometry Geometry;

  explicit TBandPage(int32_t aLine) {
    Page.Clear(clWhite32);
    Grid.SetSize(60, 40);
    Grid.Clear(clWhite32);
    if (aLine >= 0) {
      Page.FillRectS(aLine, 0, aLine + 1, 40, clBlack32);
      for (int32_t y = 0; y < 40; ++y) Grid.SetPixel(aLine, y, clBlack32);
    }
    Geometry.Mapped = true;
    Geometry.Outer = {{10, 5}, {48, 5}, {48, 35}, {10, 35}};
    Geometry.Inner = {{15, 10}, {43, 10}, {43, 30}, {15, 30}};
    Geometry.Box = {10, 5, 48, 35};
  }
  // Black columns x1..x2 (inclusive) on rows 20 and 21.
  void Stroke(int32_t aX1, int32_t aX2) { Page.FillRectS(aX1, 20, aX2 + 1, 22, clBlack32); }
  std::string CellRow(int32_t aPageRow) {
    TBitmap32 cell;
    CopyCellBitmap(cell, Page, Grid, Geometry, 128, stNone);
    return RowsOf(cell)[static_cast<size_t>(aPageRow - Geometry.Box.Top)];
  }
};

TEST(CellInk, StrokeCrossingIntoTheBandIsKeptWhole) {
  TBandPage page(-1);
  page.Stroke(25, 45);  // ends in the band, inner edge at 43
  // Cell columns 0..38 are page columns 10..48.
  EXPECT_EQ(page.CellRow(20), std::string(15, '.') + std::string(21, '#') + std::string(3, '.'));
}

TEST(CellInk, StrokeStopsAtThePrintedLineAndTheOuterEdge) {
  TBandPage atLine(46);
  atLine.Stroke(25, 55);
  EXPECT_EQ(atLine.CellRow(20), std::string(15, '.') + std::string(21, '#') + std::string(3, '.'));
  TBandPage beyond(-1);
  beyond.Stroke(25, 55);  // the outer quadrilateral ends before column 48
  EXPECT_EQ(beyond.CellRow(21), std::string(15, '.') + std::string(23, '#') + ".");
}

TEST(CellInk, InkOnlyInTheBandIsNotTaken) {
  TBandPage page(-1);
  page.Page.FillRectS(11, 7, 14, 9, clBlack32);  // in the band, touching no cell ink
  TBitmap32 cell;
  CopyCellBitmap(cell, page.Page, page.Grid, page.Geometry, 128, stNone);
  for (const std::string& row : RowsOf(cell)) EXPECT_EQ(row.find('#'), std::string::npos);
}

TEST(CellInk, GrownPixelsAreDarkGreenBeforeTheFilter) {
  TBandPage page(-1);
  page.Stroke(40, 44);
  TBitmap32 cell(39, 31);
  cell.Clear(clWhite32);
  const TCellRegion inner(page.Geometry.Inner);
  for (int32_t x = 10; x <= 48; ++x)
    for (int32_t y = 5; y <= 35; ++y)
      if (inner.Contains(x, y)) cell.SetPixel(x - 10, y - 5, page.Page.Pixel(x, y));
  GrowCellInk(cell, page.Page, page.Grid, 10, 5, TCellRegion(page.Geometry.Outer), 128);
  EXPECT_EQ(cell.Pixel(32, 15), clBlack32);  // page (42, 20), copied
  EXPECT_EQ(cell.Pixel(33, 15), kGrownInkColor);
  EXPECT_EQ(cell.Pixel(34, 16), kGrownInkColor);
  EXPECT_EQ(cell.Pixel(35, 15), clWhite32);
  EXPECT_EQ(Luminance(kGrownInkColor), 86);
}

// The cell made by the steps one after the other, each in its plainest
// form: the inner region's pixels copied one by one, GrowCellInk, then
// BinariseCellBitmap into a separate target.
TBitmap32 PlainCell(const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid, const TCellGeometry& aGeometry,
                    int32_t aThreshold, TSmoothType aFilter) {
  const int32_t left = aGeometry.Box.Left;
  const int32_t top = aGeometry.Box.Top;
  TBitmap32 cell(aGeometry.Width(), aGeometry.Height());
  cell.Clear(clWhite32);
  const TCellRegion inner(aGeometry.Inner);
  for (int32_t y = top; y <= aGeometry.Box.Bottom; ++y)
    for (int32_t x = left; x <= aGeometry.Box.Right; ++x)
      if (inner.Contains(x, y) && aPage.InClip(x, y)) cell.SetPixel(x - left, y - top, aPage.Pixel(x, y));
  GrowCellInk(cell, aPage, aGrid, left, top, TCellRegion(aGeometry.Outer), aThreshold);
  TBitmap32 target;
  BinariseCellBitmap(cell, target, aThreshold, aFilter);
  return target;
}

// A scanned-looking page for the comparison: light paper with noise, grey
// and dark strokes that wander from the cell's middle out through the band,
// specks, printed lines in the frame region (which ends short of the page's
// right and bottom edges), and a clip rectangle that sometimes cuts the
// cell.
struct TRandomCellPage {
  TBitmap32 Page{72, 64};
  TBlackAndWhiteGrid Grid;
  TCellGeometry Geometry;

  explicit TRandomCellPage(uint32_t aSeed) {
    std::mt19937 random(aSeed);
    auto draw = [&](int32_t aLow, int32_t aHigh) { return std::uniform_int_distribution<int32_t>(aLow, aHigh)(random); };
    for (int32_t y = 0; y < Page.Height(); ++y)
      for (int32_t x = 0; x < Page.Width(); ++x) {
        const int32_t level = draw(0, 9) == 0 ? draw(150, 255) : draw(225, 255);
        Page.SetPixel(x, y, Color32(static_cast<uint8_t>(level), static_cast<uint8_t>(std::min(255, level + draw(-8, 8) + 8)),
                                    static_cast<uint8_t>(level)));
      }
    for (int32_t stroke = draw(2, 7); stroke > 0; --stroke) {
      int32_t x = draw(25, 45);
      int32_t y = draw(22, 40);
      const uint8_t level = static_cast<uint8_t>(draw(0, 3) == 0 ? draw(70, 180) : draw(0, 60));
      const int32_t dx = draw(-1, 1);
      const int32_t dy = dx == 0 ? (draw(0, 1) == 0 ? -1 : 1) : draw(-1, 1);
      for (int32_t step = draw(10, 40); step > 0; --step) {
        Page.FillRectS(x, y, x + draw(1, 2), y + draw(1, 2), Grey(level));
        x += dx + (draw(0, 3) == 0 ? draw(-1, 1) : 0);
        y += dy + (draw(0, 3) == 0 ? draw(-1, 1) : 0);
      }
    }
    for (int32_t speck = draw(5, 25); speck > 0; --speck)
      Page.SetPixel(draw(0, Page.Width() - 1), draw(0, Page.Height() - 1), Grey(static_cast<uint8_t>(draw(0, 120))));
    Grid.SetSize(Page.Width() - draw(0, 12), Page.Height() - draw(0, 12));
    Grid.Clear(clWhite32);
    for (int32_t line = draw(0, 3); line > 0; --line) {
      const bool vertical = draw(0, 1) == 0;
      const int32_t at = draw(6, vertical ? 66 : 58);
      for (int32_t k = 0; k < (vertical ? Page.Height() : Page.Width()); ++k) {
        const int32_t x = vertical ? at : k;
        const int32_t y = vertical ? k : at;
        Page.SetPixel(x, y, clBlack32);
        if (Grid.Contains(x, y)) Grid.SetPixel(x, y, clBlack32);
      }
    }
    if (draw(0, 2) == 0) Page.SetClipRect({draw(0, 20), draw(0, 20), draw(50, 72), draw(44, 64)});

    auto jitter = [&](double aX, double aY, int32_t aBy) {
      return TCoordinatePoint{aX + draw(-aBy, aBy) + draw(0, 3) / 4.0, aY + draw(-aBy, aBy) + draw(0, 3) / 4.0};
    };
    // Sometimes the cell hangs over the page's left or top edge.
    const int32_t shift = draw(0, 3) == 0 ? -12 : 0;
    const double l = 8 + shift, t = 6 + shift, r = 62, b = 56;
    const int32_t margin = draw(2, 9);
    Geometry.Mapped = true;
    Geometry.Outer = {jitter(l, t, 3), jitter(r, t, 3), jitter(r, b, 3), jitter(l, b, 3)};
    Geometry.Inner = {jitter(l + margin, t + margin, 3), jitter(r - margin, t + margin, 3),
                      jitter(r - margin, b - margin, 3), jitter(l + margin, b - margin, 3)};
    if (draw(0, 5) == 0) std::swap(Geometry.Inner.TopRight, Geometry.Inner.BottomRight);  // twisted
    const TCoordinatePoint* corners[4] = {&Geometry.Outer.TopLeft, &Geometry.Outer.TopRight,
                                          &Geometry.Outer.BottomRight, &Geometry.Outer.BottomLeft};
    double minX = corners[0]->X, maxX = corners[0]->X, minY = corners[0]->Y, maxY = corners[0]->Y;
    for (const TCoordinatePoint* p : corners) {
      minX = std::min(minX, p->X);
      maxX = std::max(maxX, p->X);
      minY = std::min(minY, p->Y);
      maxY = std::max(maxY, p->Y);
    }
    Geometry.Box = {static_cast<int32_t>(std::nearbyint(minX)), static_cast<int32_t>(std::nearbyint(minY)),
                    static_cast<int32_t>(std::nearbyint(maxX)), static_cast<int32_t>(std::nearbyint(maxY))};
  }
};

TEST(CellInk, CopiedCellsEqualThePlainStepsForEveryThresholdAndFilter) {
  // Thresholds around the grown ink's luminance (86) and white's (255); above
  // 255 the paper itself is dark.
  const int32_t thresholds[] = {0, 1, 86, 87, 128, 159, 200, 255, 256};
  const TSmoothType filters[] = {stNone, stSmooth, stSuper, stExtreme};
  int64_t grown = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const TRandomCellPage page(seed);
    for (const int32_t threshold : thresholds) {
      // A cell bitmap reused from a larger cell, as the worker reuses one.
      TBitmap32 cell(90, 90);
      cell.Clear(clBlack32);
      const TBitmap32 plainNone = PlainCell(page.Page, page.Grid, page.Geometry, threshold, stNone);
      for (const TSmoothType filter : filters) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", threshold " << threshold << ", filter "
                                          << static_cast<int>(filter));
        const TBitmap32 plain = PlainCell(page.Page, page.Grid, page.Geometry, threshold, filter);
        CopyCellBitmap(cell, page.Page, page.Grid, page.Geometry, threshold, filter);
        ASSERT_EQ(cell.Width(), plain.Width());
        ASSERT_EQ(cell.Height(), plain.Height());
        EXPECT_EQ(cell.OuterColor(), plain.OuterColor());
        int32_t differing = 0;
        for (int32_t y = 0; y < plain.Height(); ++y)
          for (int32_t x = 0; x < plain.Width(); ++x) differing += cell.Pixel(x, y) != plain.Pixel(x, y);
        EXPECT_EQ(differing, 0);
      }
      // How much ink the band gave, so that the cases are known to grow some.
      TBitmap32 copiedOnly(page.Geometry.Width(), page.Geometry.Height());
      copiedOnly.Clear(clWhite32);
      const TCellRegion inner(page.Geometry.Inner);
      for (int32_t y = 0; y < copiedOnly.Height(); ++y)
        for (int32_t x = 0; x < copiedOnly.Width(); ++x) {
          const int32_t px = x + page.Geometry.Box.Left;
          const int32_t py = y + page.Geometry.Box.Top;
          if (inner.Contains(px, py) && page.Page.InClip(px, py)) copiedOnly.SetPixel(x, y, page.Page.Pixel(px, py));
        }
      TBitmap32 binarised;
      BinariseCellBitmap(copiedOnly, binarised, threshold, stNone);
      for (int32_t y = 0; y < plainNone.Height(); ++y)
        for (int32_t x = 0; x < plainNone.Width(); ++x) grown += plainNone.Pixel(x, y) != binarised.Pixel(x, y);
    }
  }
  EXPECT_GT(grown, 1000);
}

// ---- filters

TEST(CellFilters, NoneDividesAtTheThreshold) {
  TBitmap32 source(2, 1);
  source.SetPixel(0, 0, Grey(159));
  source.SetPixel(1, 0, Grey(160));
  TBitmap32 target;
  BinariseCellBitmap(source, target, 160, stNone);
  EXPECT_EQ(RowsOf(target), std::vector<std::string>{"#."});
  BinariseCellBitmap(source, target, 161, stNone);
  EXPECT_EQ(RowsOf(target), std::vector<std::string>{"##"});
}

TEST(CellFilters, NoneWorksInPlace) {
  // Runs of one colour and single pixels between them; the cell as its own
  // source gives what a separate target gets.
  TBitmap32 source(7, 3);
  const TColor32 colours[] = {Grey(10), Grey(200), Grey(159), Grey(160), kGrownInkColor, clWhite32};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 7; ++x) source.SetPixel(x, y, colours[static_cast<size_t>((x / 2 + y * 3) % 6)]);
  TBitmap32 target;
  TBitmap32 copy(source);
  BinariseCellBitmap(copy, target, 160, stNone);
  BinariseCellBitmap(source, source, 160, stNone);
  EXPECT_EQ(RowsOf(source), RowsOf(target));
  EXPECT_EQ(RowsOf(source), (std::vector<std::string>{"##..##.", "..##..#", "##..##."}));
}

TEST(CellFilters, SuperDropsAnIsolatedPixelUpToThreshold230) {
  const std::vector<std::string> dot = {".....", ".....", "..#..", ".....", "....."};
  EXPECT_EQ(Binarised(dot, 230, stSuper)[2], ".....");
  EXPECT_EQ(Binarised(dot, 231, stSuper)[2], "..#..");
  // A stroke of three columns stays; its mean at the centre is well below 128.
  const std::vector<std::string> stroke = {"..###..", "..###..", "..###..", "..###..", "..###.."};
  EXPECT_EQ(Binarised(stroke, 128, stSuper)[2], "..###..");
}

TEST(CellFilters, SmoothRemovesBumpsAndSpecksButKeepsStrokes) {
  const std::vector<std::string> rows = {
      "#######...",  //
      "#######...",  //
      "...#......",  // a bump under a straight edge
      "..........",  //
      "........#.",  // a speck
      "..........",
  };
  EXPECT_EQ(Binarised(rows, 128, stSmooth),
            (std::vector<std::string>{"#######...", "#######...", "..........", "..........", "..........",
                                      ".........."}));
  // The same bump beside a vertical edge.
  const std::vector<std::string> side = {"##....", "##....", "###...", "##....", "##...."};
  EXPECT_EQ(Binarised(side, 128, stSmooth)[2], "##....");
}

TEST(CellFilters, ExtremeDropsSpecksFillsPinholesAndEndsInTheTarget) {
  std::vector<std::string> rows(14, std::string(14, '.'));
  rows[1][12] = '#';  // a speck
  for (int y = 3; y <= 9; ++y)
    for (int x = 2; x <= 8; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  rows[6][5] = '.';  // a pinhole
  TBitmap32 source = PictureFromRows(rows);
  TBitmap32 target;
  BinariseCellBitmap(source, target, 128, stExtreme);
  const std::vector<std::string> result = RowsOf(target);
  EXPECT_EQ(result[1][12], '.');
  EXPECT_EQ(result[6][5], '#');
  EXPECT_EQ(result[6].substr(3, 5), "#####");
  // The source served as the scratch bitmap of the passes.
  EXPECT_NE(RowsOf(source), rows);
}

TEST(CellFilters, NeighbourVotesGrowAndShrinkByTheirLimit) {
  // The centre pixel of each picture, with n dark neighbours.
  const struct {
    int32_t Mode;
    int32_t Limit;
    std::vector<std::string> Rows;
    char Centre;
  } cases[] = {
      {1, 3, {"##.", "#..", "..."}, '#'},  // light, 3 dark neighbours
      {1, 3, {"##.", "...", "..."}, '.'},  // light, 2
      {1, 1, {"#..", "...", "..."}, '#'},
      {0, 3, {"###", "##.", "..."}, '.'},  // dark, 4 light neighbours
      {0, 3, {"###", "###", "#.."}, '#'},  // dark, 2 light
      {0, 1, {"###", "###", "###"}, '#'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Rows));
    // A white border all round, so that the outside plays no part.
    std::vector<std::string> framed = {"....."};
    for (const std::string& row : c.Rows) framed.push_back("." + row + ".");
    framed.push_back(".....");
    TBitmap32 target;
    NeighbourVotePass(c.Mode, PictureFromRows(framed), target, 128, c.Limit);
    EXPECT_EQ(RowsOf(target)[2][2], c.Centre);
  }
}

// ---- trace

TEST(CellTrace, TheCellsBaselineLandsOnZeroAtTheCellScale) {
  // A box whose bottom edge lies 10 pixels above the cell's bottom edge;
  // offset 10 puts it on the baseline. Scale 2: 3 units per pixel.
  std::vector<std::string> rows(40, std::string(30, '.'));
  for (int y = 10; y < 30; ++y)
    for (int x = 5; x < 25; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
  const TBitmap32 cell = PictureFromRows(rows);
  TOutlineBase outline(nullptr);
  TraceCellBitmap(cell, 2.0, 10, 0, outline);
  ASSERT_EQ(outline.Elements().Count(), 1);
  const TDoubleRect box = outline.Elements().OutlineContours()[0]->CalculateFullBoundingBox();
  EXPECT_NEAR(box.Top, 0, 1e-9);
  EXPECT_NEAR(box.Bottom, 60, 1e-9);
  EXPECT_NEAR(box.Left, 15, 1e-9);
  EXPECT_NEAR(box.Right, 75, 1e-9);
  // Appended to what the outline held.
  TraceCellBitmap(cell, 2.0, 10, 0, outline);
  EXPECT_EQ(outline.Elements().Count(), 2);
}

TEST(CellTrace, AStoppedSlotStopsTheTraceAndAddsNothing) {
  const TBitmap32 cell = PictureFromRows({"......", ".####.", ".####.", ".####.", "......"});
  TTracerSlot slot;
  slot.Terminate();
  TOutlineBase outline(nullptr);
  TraceCellBitmap(cell, 1.0, 0, 0, outline, &slot);
  EXPECT_EQ(outline.Elements().Count(), 0);
  TraceCellBitmap(cell, 1.0, 0, 0, outline);
  EXPECT_EQ(outline.Elements().Count(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

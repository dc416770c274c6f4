// The generated completed pages go through frame detection as scans would.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "templates/built_in_templates.h"
#include "templates/recognition/page_frame.h"
#include "templates/support/generation_run.h"
#include "templates/support/template_page_generator.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::TPointD;
using test_support::TScanDistortion;
using test_support::TShapeKind;
using test_support::TTemplatePageGenerator;
using test_support::TThresholdWorker;

TEST(TemplatePages, UndistortedPageGivesTheFrameRegion) {
  const struct {
    int32_t Template;
    int32_t Page;
    double Dpi;
  } cases[] = {{0, 1, 100}, {1, 2, 100}, {2, 1, 150}, {0, 1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Template * 1000 + c.Dpi);
    const auto t = CreateBuiltInTemplate(c.Template);
    TTemplatePageGenerator generator(*t, c.Page, c.Dpi);
    generator.AddShape(0, 0, TShapeKind::Ring);
    generator.AddShape(1, 2, TShapeKind::Cross);
    generator.AddShape(0, 3, TShapeKind::Hook);
    TBitmap32 page = generator.Render();
    const auto& l = generator.Layout();
    TThresholdWorker worker;
    TBlackAndWhiteGrid grid;
    grid.SetSize(page.Width(), page.Height());
    const TRegionStats frame = DetectTemplateFrame(worker, page, grid);
    EXPECT_EQ(worker.GetThreshold(), 200);  // clean white paper, black print
    ASSERT_GT(frame.Count, 0);
    const int32_t half = l.FramePen / 2;
    EXPECT_EQ(frame.MinX, l.Left - half);
    EXPECT_EQ(frame.MaxX, l.Right - half + l.FramePen - 1);
    EXPECT_EQ(frame.MinY, l.Top - half);
    EXPECT_EQ(frame.MaxY, l.Bottom - half + l.FramePen - 1);
    // The first frame pixel in column order is the top-left corner of the frame line.
    EXPECT_EQ(frame.StartX, l.Left - half);
    EXPECT_EQ(frame.StartY, l.Top - half);
    // The writing in the cells is not part of the frame region.
    const int32_t ringX = l.Left + static_cast<int32_t>(0.3 * l.CellWidth);
    const int32_t ringY = l.GridTop + static_cast<int32_t>(l.CellHeight * (std::max(t->HeightCap(), 0.2) +
                                                                          std::min(t->HeightBaseline(), 0.8)) / 2);
    bool ink = false;
    for (int32_t dx = -3; dx <= 3; ++dx) ink = ink || Luminance(page.Pixel(ringX + dx, ringY)) < 100;
    EXPECT_TRUE(ink);
    for (int32_t dx = -3; dx <= 3; ++dx) EXPECT_EQ(grid.GetPixel(ringX + dx, ringY), clWhite32);
  }
}

// Letters written in a face of one's choosing over a page printed by other
// means: the face's own letters, DejaVu Sans for a character the face
// lacks, and the printed page untouched wherever nothing is written.
TEST(TemplatePages, LettersInAChosenFaceOverAPrintedPage) {
  const char* const humorSans = "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf";
  if (!std::filesystem::exists(humorSans)) GTEST_SKIP() << "fonts-humor-sans is not installed";
  const auto t = CreateBuiltInTemplate(0);
  TTemplatePageGenerator dejaVu(*t, 1, 100);
  TTemplatePageGenerator chosen(*t, 1, 100);
  chosen.SetLetterFont(humorSans);
  for (TTemplatePageGenerator* generator : {&dejaVu, &chosen}) {
    generator->AddLetter(0, 0, 'A');
    generator->AddLetter(1, 0, 0x2122);  // the trade mark sign, which Humor Sans lacks
  }
  const auto& l = dejaVu.Layout();
  TBitmap32 printed(l.PageWidth, l.PageHeight);
  printed.Clear(Color32(200, 210, 220));
  const TBitmap32 inDejaVu = dejaVu.RenderOver(printed);
  const TBitmap32 inChosen = chosen.RenderOver(printed);
  // Per cell of the first row (and the rest of the page): pixels written
  // in the chosen face, and pixels where the two pages differ.
  std::array<int32_t, 3> ink{};
  std::array<int32_t, 3> differ{};
  for (int32_t y = 0; y < l.PageHeight; ++y)
    for (int32_t x = 0; x < l.PageWidth; ++x) {
      const bool firstRow = y >= l.GridTop && y < l.GridTop + l.CellHeight;
      const int32_t column = firstRow && x >= l.Left ? (x - l.Left) / l.CellWidth : 2;
      const size_t at = static_cast<size_t>(std::min(column, 2));
      if (inChosen.Pixel(x, y) != printed.Pixel(x, y)) ++ink[at];
      if (inChosen.Pixel(x, y) != inDejaVu.Pixel(x, y)) ++differ[at];
    }
  EXPECT_GT(ink[0], 50);
  EXPECT_GT(differ[0], 50);  // "A" in Humor Sans, not in DejaVu Sans
  EXPECT_GT(ink[1], 20);
  EXPECT_EQ(differ[1], 0);  // the trade mark sign in DejaVu Sans
  EXPECT_EQ(ink[2], 0);
  EXPECT_EQ(differ[2], 0);
}

TEST(TemplatePages, ScannedPagesKeepTheirFrame) {
  const auto t = CreateBuiltInTemplate(0);
  TTemplatePageGenerator generator(*t, 1, 100);
  generator.AddShape(4, 4, TShapeKind::Bar);
  generator.SetGuideLines(true);
  const TBitmap32 printed = generator.Render();
  const auto& l = generator.Layout();
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const TScanDistortion distortion = TScanDistortion::FromSeed(seed);
    TBitmap32 scan = TTemplatePageGenerator::Distort(printed, distortion);
    TThresholdWorker worker;
    TBlackAndWhiteGrid grid;
    grid.SetSize(scan.Width(), scan.Height());
    const TRegionStats frame = DetectTemplateFrame(worker, scan, grid);
    ASSERT_GT(frame.Count, 0);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const TPointD corner : {TPointD{double(l.Left), double(l.Top)}, TPointD{double(l.Right), double(l.Top)},
                                 TPointD{double(l.Left), double(l.Bottom)}, TPointD{double(l.Right), double(l.Bottom)}}) {
      const TPointD p = TTemplatePageGenerator::MapPoint(distortion, printed.Width(), printed.Height(), corner);
      minX = std::min(minX, p.X);
      maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y);
      maxY = std::max(maxY, p.Y);
    }
    // Within the line width, the resampling and a speck that may touch the frame.
    EXPECT_NEAR(frame.MinX, minX, 5);
    EXPECT_NEAR(frame.MaxX, maxX, 5);
    EXPECT_NEAR(frame.MinY, minY, 5);
    EXPECT_NEAR(frame.MaxY, maxY, 5);
  }
}

TEST(TemplatePages, DistortionIsRepeatableAndWithinItsRanges) {
  for (uint32_t seed = 1; seed < 20; ++seed) {
    const TScanDistortion d = TScanDistortion::FromSeed(seed);
    EXPECT_LE(std::abs(d.RotationDegrees), 2.0);
    EXPECT_GE(d.Scale, 0.9);
    EXPECT_LE(d.Scale, 1.1);
  }
  TBitmap32 page(40, 30);
  page.Clear(clWhite32);
  page.FillRectS(10, 10, 30, 20, clBlack32);
  const TScanDistortion d = TScanDistortion::FromSeed(5);
  const TBitmap32 a = TTemplatePageGenerator::Distort(page, d);
  const TBitmap32 b = TTemplatePageGenerator::Distort(page, d);
  EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + 40 * 30, b.Bits()));
  // With no distortion at all the page comes back unchanged.
  const TBitmap32 same = TTemplatePageGenerator::Distort(page, TScanDistortion{});
  EXPECT_TRUE(std::equal(page.Bits(), page.Bits() + 40 * 30, same.Bits()));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

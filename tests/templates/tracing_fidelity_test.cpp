// Fidelity of the whole trace: letters of a real font drawn into cells at
// several sizes are traced with the template thread's settings, the contours
// are rasterised back onto the cell grid and compared with the ink the
// tracer saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace tracing_test;

TEST(TracingFidelity, TracedLettersRedrawTheirInkWithTheRightOutlinesAndHoles) {
  if (!std::filesystem::exists(DejaVuSansPath())) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::vector<TGlyphCell> cells = MakeFidelityCells(DejaVuSansPath());
  ASSERT_GE(cells.size(), 50u);

  int64_t totalInk = 0;
  int64_t totalXor = 0;
  int64_t totalPoints = 0;
  int64_t totalContours = 0;
  double worstRatio = 0;
  std::string worstCell;
  for (const TGlyphCell& cell : cells) {
    SCOPED_TRACE(cell.Name);
    const TMask ink = InkMask(cell.Picture, 159);
    const TTraceResult traced = TraceLikeTemplates(cell.Picture);
    const int64_t difference = XorCount(ink, traced.Traced);
    for (const TContour* contour : *traced.Contours) totalPoints += contour->Count();
    totalContours += traced.Contours->Count();
    totalInk += ink.Count();
    totalXor += difference;
    const double ratio = static_cast<double>(difference) / static_cast<double>(ink.Count());
    if (ratio > worstRatio) {
      worstRatio = ratio;
      worstCell = cell.Name;
    }

    const TTopology expected = ExpectedTopology(ink);
    int32_t outlines = 0;
    int32_t holes = 0;
    for (const TPolygon& polygon : traced.Polygons) (SignedArea(polygon) > 0 ? outlines : holes) += 1;
    EXPECT_EQ(outlines, expected.Outlines);
    EXPECT_EQ(holes, expected.Holes);
  }
  const double overall = static_cast<double>(totalXor) / static_cast<double>(totalInk);
  const double pointsPerContour = static_cast<double>(totalPoints) / static_cast<double>(totalContours);
  std::printf("fidelity: %zu cells, %.4f of the ink differs (worst %s: %.4f), %.2f points per contour\n",
              cells.size(), overall, worstCell.c_str(), worstRatio, pointsPerContour);
  // Measured: 0.0285 overall, 0.073 in the worst cell (Q at 52 pixels),
  // 14.83 points per contour (16.2 before redundant points are removed).
  // The differences are single pixels along the edges, where a curve passes
  // a pixel centre on the other side; a shift by one pixel, a lost curve, a
  // staircase left unfitted or cleaning left out breaks these bounds.
  EXPECT_LT(overall, 0.04);
  EXPECT_LT(worstRatio, 0.10) << worstCell;
  EXPECT_LT(pointsPerContour, 16);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

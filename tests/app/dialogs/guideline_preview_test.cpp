// The positioning dialog's preview geometry on a 200 x 260 paint box.
#include "app/dialogs/guideline_preview.h"

#include <gtest/gtest.h>

#include "templates/font_template.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 260;

// Keeps the order of the preview's own list, so the caption line comes first even where it lies
// lowest, as in the "bottom" case. Vertical lines are left out.
std::vector<int32_t> HorizontalLines(const TGuidelinePreview& aPreview) {
  std::vector<int32_t> ys;
  for (const TPreviewLine& line : aPreview.Lines)
    if (line.Y1 == line.Y2) ys.push_back(line.Y1);
  return ys;
}

TEST(GuidelinePreview, ThePageHeaderLine) {
  const TGuidelinePreview page = PagePreview(kWidth, kHeight, 1, 15);
  // Right and bottom are exclusive: the frame ends at 194, the header line at pixel 193.
  EXPECT_EQ(page.Frame, (TRect{6, 5, 194, 255}));
  ASSERT_EQ(page.Lines.size(), 1u);
  // The frame is 250 high and the header takes 1 part of 16: 15.6 rounds to 16, and 5 + 16 = 21.
  // The label's band reaches 20 to either side, from 1 to 41.
  EXPECT_EQ(page.Lines[0], (TPreviewLine{6, 21, 193, 21}));
  ASSERT_EQ(page.Labels.size(), 1u);
  EXPECT_EQ(page.Labels[0].Text, "Header");
  EXPECT_EQ(page.Labels[0].Band, (TRect{6, 1, 194, 41}));
  // No header at all, or no grid: no line.
  EXPECT_TRUE(PagePreview(kWidth, kHeight, 0, 15).Lines.empty());
  EXPECT_TRUE(PagePreview(kWidth, kHeight, 1, 0).Lines.empty());
  EXPECT_TRUE(PagePreview(kWidth, kHeight, 0, 0).Lines.empty());
}

TEST(GuidelinePreview, CaptionBandsAndGuideLines) {
  struct TCase {
    const char* Name;
    TCellPreviewRatios Ratios;
    std::vector<int32_t> Lines;  // horizontal lines, caption line first
  };
  // For the defaults the caption takes 20 % of 250, so its line is at 5 + 50 = 55. The other 200
  // are shared by 24 + 12 + 20 + 14 + 10 = 80 parts, 2.5 each. The sums 24, 36, 56 and 70 give 60,
  // 90, 140 and 175 below the caption line: 115, 145, 195 and 230. A zero x-height loses its line,
  // and a sum of zero gives no lines.
  const TCase cases[] = {
      {"defaults", {kCaptionTop, 20, 24, 12, 20, 14, 10}, {55, 115, 145, 195, 230}},
      // 12.6 % previews as 13 %: R(32.5) = 32.
      {"rounded caption", {kCaptionTop, 12.6, 24, 12, 20, 14, 10}, {37, 102, 135, 190, 228}},
      {"zero x-height", {kCaptionTop, 20, 24, 0, 20, 14, 10}, {55, 126, 184, 226}},
      {"no caption", {kCaptionNone, 20, 24, 12, 20, 14, 10}, {80, 117, 180, 224}},  // R(112.5) = 112
      {"bottom", {kCaptionBottom, 20, 24, 12, 20, 14, 10}, {205, 65, 95, 145, 180}},
      {"all zero", {kCaptionNone, 20, 0, 0, 0, 0, 0}, {}},
  };
  for (const TCase& c : cases) {
    const TGuidelinePreview cell = CellPreview(kWidth, kHeight, c.Ratios);
    EXPECT_EQ(HorizontalLines(cell), c.Lines) << c.Name;
  }
  const TGuidelinePreview defaults = CellPreview(kWidth, kHeight, {kCaptionTop, 20, 24, 12, 20, 14, 10});
  ASSERT_TRUE(defaults.HasCaption);
  // The caption's centre: midway between 6 and 194, and midway between 5 and 55.
  EXPECT_EQ(defaults.Caption.X, 100);
  EXPECT_EQ(defaults.Caption.Y, 30);
  EXPECT_EQ(defaults.Caption.Angle, 0);
  ASSERT_EQ(defaults.Labels.size(), 4u);
  EXPECT_EQ(defaults.Labels[1].Text, "x-Height");
  EXPECT_EQ(defaults.Labels[1].Band, (TRect{6, 125, 194, 165}));
  EXPECT_EQ(CellPreview(kWidth, kHeight, {kCaptionTop, 20, 24, 0, 20, 14, 10}).Labels.size(), 3u);
}

TEST(GuidelinePreview, SideCaptionsTurnAndNarrowTheCell) {
  const TGuidelinePreview left = CellPreview(kWidth, kHeight, {kCaptionLeft, 12.6, 24, 12, 20, 14, 10});
  ASSERT_FALSE(left.Lines.empty());
  // A side caption takes its share of the width: 13 % of 188 is 24.4, so the line is at 6 + 24 =
  // 30 and the caption's centre at 18. On the right it is 194 - 24 = 170, with the centre at 182.
  EXPECT_EQ(left.Lines[0], (TPreviewLine{30, 5, 30, 254}));
  EXPECT_EQ(left.Caption.X, 18);
  EXPECT_EQ(left.Caption.Y, 130);
  EXPECT_EQ(left.Caption.Angle, 90);
  // The guide lines start right of the band; x-height at R(112.5) = 112.
  EXPECT_EQ(left.Lines[2], (TPreviewLine{30, 117, 193, 117}));

  const TGuidelinePreview right = CellPreview(kWidth, kHeight, {kCaptionRight, 12.6, 24, 12, 20, 14, 10});
  EXPECT_EQ(right.Lines[0], (TPreviewLine{170, 5, 170, 254}));
  EXPECT_EQ(right.Caption.X, 182);
  EXPECT_EQ(right.Caption.Angle, 270);
  // The guide lines stop one pixel before the caption line at 170.
  EXPECT_EQ(right.Lines[1].X2, 169);
}

TEST(GuidelinePreview, RotatedTextOrigins) {
  EXPECT_EQ(RotatedTextOrigin(100, 50, 0, 41, 15), (TPoint{80, 43}));
  // At 90 degrees width and height change places: half the height, 7, goes off x, and half the
  // width, 20, is added to y, since the text runs upwards.
  EXPECT_EQ(RotatedTextOrigin(18, 130, 90, 41, 15), (TPoint{11, 150}));
  EXPECT_EQ(RotatedTextOrigin(100, 50, 180, 41, 15), (TPoint{80, 65}));
  EXPECT_EQ(RotatedTextOrigin(182, 130, 270, 41, 15), (TPoint{189, 110}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

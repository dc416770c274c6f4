/*
 * Turns ratios into the lines, labels and caption position of a preview, without painting. Both
 * previews start from the same inset frame and send their values through one step that keeps a
 * running sum, so the values must come in order from top to bottom. The cell preview first cuts
 * its caption band off the rectangle and spreads the guide lines over what is left.
 */
#include "app/dialogs/guideline_preview.h"

#include <cmath>

#include "templates/font_template.h"

namespace quillane {

namespace {

constexpr int32_t kInsetX = 6;
constexpr int32_t kInsetY = 5;
constexpr int32_t kLabelHalfHeight = 20;

// Round half to even.
int32_t R(double aValue) { return static_cast<int32_t>(std::nearbyint(aValue)); }

TRect Inset(int32_t aWidth, int32_t aHeight) {
  return {kInsetX, kInsetY, aWidth - kInsetX, aHeight - kInsetY};
}

// One guide line: the value joins the running sum; a sum strictly inside
// the total gives a line across aRect and its label. A value of 0 adds
// nothing and draws nothing.
void GuideLineStep(TGuidelinePreview& aPreview, const TRect& aRect, int32_t aValue, int64_t& aSum,
                   int64_t aTotal, const char* aLabel) {
  if (aValue == 0) return;
  aSum += aValue;
  // A sum of 0 or of the whole total would put the line on the rectangle's edge. The test for a
  // zero total also guards the division below.
  if (aSum == 0 || aSum == aTotal || aTotal == 0) return;
  // With 24, 12, 20, 14 and 10 the total is 80; over a height of 160 the sums 24, 36, 56 and 70
  // give offsets 48, 72, 112 and 140.
  const int32_t y = aRect.Top + R(static_cast<double>(aSum) / static_cast<double>(aTotal) * (aRect.Bottom - aRect.Top));
  aPreview.Lines.push_back({aRect.Left, y, aRect.Right - 1, y});
  aPreview.Labels.push_back({aLabel, {aRect.Left, y - kLabelHalfHeight, aRect.Right, y + kLabelHalfHeight}});
}

}  // namespace

TGuidelinePreview PagePreview(int32_t aWidth, int32_t aHeight, int32_t aTopHeader, int32_t aHeaderBottom) {
  TGuidelinePreview preview;
  preview.Frame = Inset(aWidth, aHeight);
  int64_t sum = 0;
  // Values 1 and 15 in a box 210 high give 1 / 16 * 200 = 12.5, rounded to the even 12, so the
  // line is at 5 + 12 = 17. A bottom value of 0 makes sum and total equal and leaves the line out.
  GuideLineStep(preview, preview.Frame, aTopHeader, sum, static_cast<int64_t>(aTopHeader) + aHeaderBottom, "Header");
  return preview;
}

TGuidelinePreview CellPreview(int32_t aWidth, int32_t aHeight, const TCellPreviewRatios& aRatios) {
  TGuidelinePreview preview;
  preview.Frame = Inset(aWidth, aHeight);
  TRect rect = preview.Frame;
  const int64_t total = static_cast<int64_t>(aRatios.HeaderAscender) + aRatios.AscenderxHeight +
                        aRatios.xHeightBaseline + aRatios.BaselineDescender + aRatios.DescenderBottom;
  if (aRatios.CaptionPosition != kCaptionNone) {
    // The percentage is rounded before it is used, so 20.5 counts as 20 and 21.5 as 22.
    const double p = R(aRatios.Caption);
    const double h = p / 100.0 * (rect.Bottom - rect.Top);
    const double w = p / 100.0 * (rect.Right - rect.Left);
    TPreviewCaption& caption = preview.Caption;
    caption.Text = "Caption";
    switch (aRatios.CaptionPosition) {
      case kCaptionLeft: {
        const int32_t x = rect.Left + R(w);
        preview.Lines.push_back({x, rect.Top, x, rect.Bottom - 1});
        // The caption is placed before rect shrinks, since its centre is measured in the full
        // frame. In a box 212 wide at 20 percent, w is 40: the divider is at 46, the caption at
        // 26, and the guide lines start at 46.
        caption.X = rect.Left + R(w / 2);
        caption.Y = (rect.Top + rect.Bottom) / 2;
        caption.Angle = 90;
        rect.Left = x;
        break;
      }
      case kCaptionBottom: {
        const int32_t y = rect.Bottom - R(h);
        preview.Lines.push_back({rect.Left, y, rect.Right - 1, y});
        caption.X = (rect.Left + rect.Right) / 2;
        caption.Y = rect.Bottom - R(h / 2);
        rect.Bottom = y;
        break;
      }
      case kCaptionRight: {
        const int32_t x = rect.Right - R(w);
        preview.Lines.push_back({x, rect.Top, x, rect.Bottom - 1});
        caption.X = rect.Right - R(w / 2);
        caption.Y = (rect.Top + rect.Bottom) / 2;
        caption.Angle = 270;
        rect.Right = x;
        break;
      }
      // Top, and any value without a case of its own.
      default: {
        const int32_t y = rect.Top + R(h);
        preview.Lines.push_back({rect.Left, y, rect.Right - 1, y});
        caption.X = (rect.Left + rect.Right) / 2;
        caption.Y = rect.Top + R(h / 2);
        rect.Top = y;
        break;
      }
    }
    preview.HasCaption = true;
  }
  int64_t sum = 0;
  // sum carries over from call to call. DescenderBottom counts in the total but has no step, as
  // its line would be the bottom edge.
  GuideLineStep(preview, rect, aRatios.HeaderAscender, sum, total, "Ascender");
  GuideLineStep(preview, rect, aRatios.AscenderxHeight, sum, total, "x-Height");
  GuideLineStep(preview, rect, aRatios.xHeightBaseline, sum, total, "Baseline");
  GuideLineStep(preview, rect, aRatios.BaselineDescender, sum, total, "Descender");
  return preview;
}

TPoint RotatedTextOrigin(int32_t aX, int32_t aY, int32_t aAngle, int32_t aTextWidth, int32_t aTextHeight) {
  switch (aAngle) {
    case 90:
      // The turned text runs upwards from its origin, so the origin is the lower left corner of
      // the upright box. A text of 60 x 16 centred at (26, 105) starts at (18, 135) and covers x
      // 18 to 34, y 75 to 135.
      return {aX - aTextHeight / 2, aY + aTextWidth / 2};
    case 180:
      return {aX - aTextWidth / 2, aY + aTextHeight};
    case 270:
      // Here the text runs downwards, so the origin is the upper right corner of the upright box.
      return {aX + aTextHeight / 2, aY - aTextWidth / 2};
    default:
      return {aX - aTextWidth / 2, aY - aTextHeight / 2};
  }
}

}  // namespace quillane

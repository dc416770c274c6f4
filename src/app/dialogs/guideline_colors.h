// The colour buttons of the four guide lines printed in template cells: the
// brightness rule that flags colours too dark for handwriting recognition,
// the lightening that fixes them, the swatch a button paints and the light
// colours its menu offers.
#pragma once

#include <QMenu>
#include <QToolButton>
#include <array>
#include <cstdint>

#include "platform/bitmap32.h"

namespace quillane {

// Below this brightness a guide line may be taken for handwriting.
inline constexpr int32_t kMinGuideLineBrightness = 192;

// (R x 61 + G x 174 + B x 21) div 256, system colours resolved first.
int32_t ColorBrightness(TColor aColor);
// Adds 2 to red, green and blue (each capped at 255) until the brightness
// reaches kMinGuideLineBrightness; a light colour comes back unchanged.
TColor LightenColor(TColor aColor);
// A disabled button's swatch: each channel (c x 96 + face x 160) div 256.
TColor FadedSwatchColor(TColor aColor, TColor aButtonFace);

// The swatch in a button's rectangle (left, top, right, bottom; right and
// bottom exclusive) at a pixel density: the frame inset by s(6) left and
// right, s(5) top and bottom, with s(10) more on the right for the arrow;
// the fill inset by s(1) from the frame. s(n) = n x ppi div 96.
struct TSwatchRects {
  TRect Frame;
  TRect Fill;
};
TSwatchRects SwatchRects(const TRect& aButton, int32_t aPPI);
// The frame's pen: red 172, green 168, blue 153.
inline constexpr TColor kSwatchFrameColor = RGBColor(172, 168, 153);

struct TGuideLineMenuColor {
  const char* Caption;
  TColor Color;
};
// "Default" (yellow) and the seven light colours, in menu order.
inline constexpr std::array<TGuideLineMenuColor, 8> kGuideLineMenuColors{{
    {"Default", RGBColor(255, 255, 0)},
    {"Yellow", RGBColor(255, 255, 0)},
    {"Light Yellow", RGBColor(255, 255, 153)},
    {"Light Green", RGBColor(204, 255, 204)},
    {"Light Turquoise", RGBColor(204, 255, 255)},
    {"Sky Blue", RGBColor(166, 202, 240)},
    {"Light Red", RGBColor(255, 174, 174)},
    {"Light Gray", RGBColor(224, 224, 224)},
}};

// A tool button whose drop-down menu opens on a click and whose face is a
// swatch of its colour (faded while disabled).
class TGuidelineColorButton : public QToolButton {
  Q_OBJECT

 public:
  explicit TGuidelineColorButton(QWidget* aParent = nullptr);
  TColor Color() const { return fColor; }
  void SetColor(TColor aColor);

 protected:
  void paintEvent(QPaintEvent* aEvent) override;

 private:
  TColor fColor = RGBColor(255, 255, 153);
};

}  // namespace quillane

/*
 * Works out guide line colours and paints them as button swatches. The free functions do the
 * integer colour and rectangle arithmetic. The button keeps one colour and at paint time fetches
 * its layout and, while disabled, its faded shade from them.
 */
#include "app/dialogs/guideline_colors.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "app/controls/form_helpers.h"
#include "templates/recognition/wic_image_ex.h"

namespace quillane {

// The weights add up to 256, so the result stays within 0 to 255: white gives 255, yellow 255 *
// 235 / 256 = 234.
int32_t ColorBrightness(TColor aColor) {
  uint8_t r = 0, g = 0, b = 0;
  ColorToRGBComponents(aColor, r, g, b);
  return (r * 61 + g * 174 + b * 21) / 256;
}

TColor LightenColor(TColor aColor) {
  // The loop ends for any colour because the channels climb towards white, whose brightness of 255
  // is above the limit. Blue (0, 0, 255) starts at 20 and stops at (188, 188, 255) with 193.
  TColor color = aColor;
  while (ColorBrightness(color) < kMinGuideLineBrightness) color = AdjustColorChannels(color, 2);
  return color;
}

TColor FadedSwatchColor(TColor aColor, TColor aButtonFace) {
  uint8_t r = 0, g = 0, b = 0, fr = 0, fg = 0, fb = 0;
  ColorToRGBComponents(aColor, r, g, b);
  ColorToRGBComponents(aButtonFace, fr, fg, fb);
  // 96 + 160 = 256 keeps the blend within a byte: channel 255 on face 240 gives 62880 / 256 = 245.
  auto fade = [](int32_t aChannel, int32_t aFace) { return static_cast<uint8_t>((aChannel * 96 + aFace * 160) / 256); };
  return RGBColor(fade(r, fr), fade(g, fg), fade(b, fb));
}

TSwatchRects SwatchRects(const TRect& aButton, int32_t aPPI) {
  auto s = [aPPI](int32_t n) { return n * aPPI / 96; };
  TSwatchRects rects;
  // Each inset is scaled and cut to a whole number by itself, so at 120 per inch s(6) + s(10) is 7
  // + 12 = 19, while s(16) would be 20.
  rects.Frame = {aButton.Left + s(6), aButton.Top + s(5), aButton.Right - s(6) - s(10), aButton.Bottom - s(5)};
  rects.Fill = {rects.Frame.Left + s(1), rects.Frame.Top + s(1), rects.Frame.Right - s(1), rects.Frame.Bottom - s(1)};
  return rects;
}

namespace {

QColor GuideToQColor(TColor aColor) {
  uint8_t r = 0, g = 0, b = 0;
  ColorToRGBComponents(aColor, r, g, b);
  return QColor(r, g, b);
}

}  // namespace

TGuidelineColorButton::TGuidelineColorButton(QWidget* aParent) : QToolButton(aParent) {
  setPopupMode(QToolButton::InstantPopup);
  setAutoRaise(true);
}

void TGuidelineColorButton::SetColor(TColor aColor) {
  fColor = aColor;
  update();
}

void TGuidelineColorButton::paintEvent(QPaintEvent* aEvent) {
  QToolButton::paintEvent(aEvent);
  // Qt paints in logical pixels: the swatch is laid out at 96 per inch.
  const TSwatchRects rects = SwatchRects({0, 0, width(), height()}, 96);
  TColor brush = fColor;
  if (!isEnabled()) {
    const QColor face = palette().color(QPalette::Active, QPalette::Button);
    brush = FadedSwatchColor(fColor, RGBColor(face.red(), face.green(), face.blue()));
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const TRect& f = rects.Frame;
  painter.setPen(QPen(GuideToQColor(kSwatchFrameColor), 0));
  painter.setBrush(Qt::NoBrush);
  // A GDI frame covers right - 1 and bottom - 1; Qt's drawRect one pixel more.
  painter.drawRect(QRect(f.Left, f.Top, f.Right - f.Left - 1, f.Bottom - f.Top - 1));
  const TRect& i = rects.Fill;
  // fillRect leaves out the right and bottom edges, so unlike the frame it needs no - 1.
  painter.fillRect(QRect(i.Left, i.Top, i.Right - i.Left, i.Bottom - i.Top), GuideToQColor(brush));
}

}  // namespace quillane

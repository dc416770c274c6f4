/*
 * Measures a text against a box independently of the screen's resolution, handing back the needed
 * size through the same parameters that brought the box.
 */
#include "translation/qt/text_fits_qt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

namespace quillane {

bool TextFitsQt(int32_t& w, int32_t& h, const std::string& aText, bool aWordWrap) {
  // An image of 96 dots per inch is the device, whatever the screen's.
  constexpr int kDotsPerMeter96 = 3780;  // 96 / 0.0254, rounded
  QImage device(1, 1, QImage::Format_ARGB32);
  device.setDotsPerMeterX(kDotsPerMeter96);
  device.setDotsPerMeterY(kDotsPerMeter96);
  const QFontMetrics metrics(QApplication::font(), &device);
  // Only the direction the text may grow in gets slack: wrapped, 100 x 20 becomes 100 x 220, so
  // lines still break at w.
  const QRect bounds = aWordWrap ? QRect(0, 0, w, h + 200) : QRect(0, 0, w + 200, h);
  const int flags = Qt::TextShowMnemonic | (aWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
  const QRect needed = metrics.boundingRect(bounds, flags, QString::fromStdString(aText));
  // Compared before w and h are overwritten, which happens even when the text does not fit.
  const bool fits = w >= needed.width() && h >= needed.height();
  w = needed.width();
  h = needed.height();
  return fits;
}

}  // namespace quillane

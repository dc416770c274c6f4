// A paint device that keeps a log of what is painted on it instead of
// pixels: lines, polylines, texts and pictures, each with the pen (width
// and colour), the font and the rectangle. A polyline of two points is
// logged as a line: that is how a picture records one. It has 2540 dots per inch on
// Letter paper, so one device unit is 1/100 mm.
#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

namespace quillane::testing {

enum class TRecordedKind { Line, Polyline, Text, Picture, Other };

struct TRecordedItem {
  TRecordedKind Kind = TRecordedKind::Other;
  // Line: the two ends; polyline: every point.
  std::vector<QPointF> Points;
  QPen Pen;
  QFont Font;
  QString Text;
  // Text: from the baseline's start, ascent above to descent below; picture:
  // its target.
  QRectF Rect;
  // Picture: the size of the image or pixmap drawn.
  QSize PictureSize;

  double PenWidth() const { return Pen.widthF(); }
  QColor Color() const { return Pen.color(); }
};

class TRecordingPaintDevice : public QPaintDevice {
 public:
  static constexpr int kDpi = 2540;
  static constexpr int kWidth = 21590;
  static constexpr int kHeight = 27940;

  TRecordingPaintDevice();
  ~TRecordingPaintDevice() override;

  QPaintEngine* paintEngine() const override;
  std::vector<TRecordedItem> Items;

  // Queries on the log.
  std::vector<TRecordedItem> OfKind(TRecordedKind aKind) const;
  std::vector<QString> Texts() const;
  // The first text item with exactly that text; nullptr when none.
  const TRecordedItem* FindText(const QString& aText) const;
  // The line from aFrom to aTo (either way round); nullptr when none.
  const TRecordedItem* FindLine(QPointF aFrom, QPointF aTo) const;

 protected:
  int metric(PaintDeviceMetric aMetric) const override;

 private:
  std::unique_ptr<QPaintEngine> fEngine;
};

}  // namespace quillane::testing

/*
 * Records painting as data instead of pixels. A QPainter opened on the device is handed the
 * engine, which keeps the latest pen, font and transform and turns draw calls into entries
 * appended to the device's Items in painting order. Geometry is mapped through the transform as it
 * is recorded, so tests compare device coordinates. The query methods at the end search that list
 * after painting.
 */
#include "app/support/recording_paint_device.h"

#include <QPaintEngineState>
#include <QPainterPath>
#include <QTextItem>
#include <climits>

namespace quillane::testing {

namespace {

class TRecordingEngine : public QPaintEngine {
 public:
  // With AllFeatures claimed, QPainter passes primitives on without emulating transforms itself,
  // so the draw methods here must apply fTransform.
  explicit TRecordingEngine(TRecordingPaintDevice* aDevice) : QPaintEngine(AllFeatures), fDevice(aDevice) {}

  // Items is not cleared here, so a second painter on the same device adds to what the first one
  // recorded.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }

  // Only the parts flagged dirty are copied; the others keep their earlier value, which still
  // applies to the next primitive.
  void updateState(const QPaintEngineState& aState) override {
    if (aState.state() & DirtyPen) fPen = aState.pen();
    if (aState.state() & DirtyFont) fFont = aState.font();
    if (aState.state() & DirtyTransform) fTransform = aState.transform();
  }

  void drawLines(const QLineF* aLines, int aCount) override {
    for (int i = 0; i < aCount; ++i) {
      TRecordedItem item = Item(TRecordedKind::Line);
      item.Points = {fTransform.map(aLines[i].p1()), fTransform.map(aLines[i].p2())};
      fDevice->Items.push_back(item);
    }
  }
  // Forwards to the floating-point overload, which does the mapping, so a point is transformed
  // once.
  void drawLines(const QLine* aLines, int aCount) override {
    for (int i = 0; i < aCount; ++i) {
      const QLineF line(aLines[i]);
      drawLines(&line, 1);
    }
  }

  void drawPolygon(const QPointF* aPoints, int aCount, PolygonDrawMode aMode) override {
    // A picture records a line as a polyline of two points.
    TRecordedItem item = Item(aMode != PolylineMode ? TRecordedKind::Other
                              : aCount == 2         ? TRecordedKind::Line
                                                    : TRecordedKind::Polyline);
    // A polyline of two points thus has the same form as an item from drawLines, and FindLine can
    // match either.
    for (int i = 0; i < aCount; ++i) item.Points.push_back(fTransform.map(aPoints[i]));
    fDevice->Items.push_back(item);
  }
  void drawPolygon(const QPoint* aPoints, int aCount, PolygonDrawMode aMode) override {
    std::vector<QPointF> points(aPoints, aPoints + aCount);
    drawPolygon(points.data(), aCount, aMode);
  }

  void drawTextItem(const QPointF& aPoint, const QTextItem& aItem) override {
    TRecordedItem item = Item(TRecordedKind::Text);
    item.Font = aItem.font();
    item.Text = aItem.text();
    // aPoint lies on the baseline, so the box starts one ascent higher: baseline (100, 200),
    // ascent 30, descent 10 and width 80 give (100, 170) sized 80 x 40 before mapping.
    item.Rect = fTransform.mapRect(
        QRectF(aPoint.x(), aPoint.y() - aItem.ascent(), aItem.width(), aItem.ascent() + aItem.descent()));
    fDevice->Items.push_back(item);
  }

  void drawPixmap(const QRectF& aRect, const QPixmap& aPixmap, const QRectF&) override {
    Picture(aRect, aPixmap.size());
  }
  void drawImage(const QRectF& aRect, const QImage& aImage, const QRectF&, Qt::ImageConversionFlags) override {
    Picture(aRect, aImage.size());
  }
  void drawTiledPixmap(const QRectF& aRect, const QPixmap& aPixmap, const QPointF&) override {
    Picture(aRect, aPixmap.size());
  }
  void drawRects(const QRectF* aRects, int aCount) override {
    for (int i = 0; i < aCount; ++i) {
      TRecordedItem item = Item(TRecordedKind::Other);
      item.Rect = fTransform.mapRect(aRects[i]);
      fDevice->Items.push_back(item);
    }
  }
  // Only the bounding box is kept, not the outline.
  void drawPath(const QPainterPath& aPath) override {
    TRecordedItem item = Item(TRecordedKind::Other);
    item.Rect = fTransform.mapRect(aPath.boundingRect());
    fDevice->Items.push_back(item);
  }

 private:
  TRecordedItem Item(TRecordedKind aKind) const {
    TRecordedItem item;
    item.Kind = aKind;
    item.Pen = fPen;
    item.Font = fFont;
    return item;
  }
  void Picture(const QRectF& aRect, const QSize& aSize) {
    TRecordedItem item = Item(TRecordedKind::Picture);
    item.Rect = fTransform.mapRect(aRect);
    // The source's own size, kept beside the painted rectangle so that the scaling can be worked
    // out; for a tiled pixmap it is the size of one tile.
    item.PictureSize = aSize;
    fDevice->Items.push_back(item);
  }

  // Not owned: the device owns this engine and so outlives it.
  TRecordingPaintDevice* fDevice;
  QPen fPen;
  QFont fFont;
  QTransform fTransform;
};

}  // namespace

TRecordingPaintDevice::TRecordingPaintDevice() : fEngine(std::make_unique<TRecordingEngine>(this)) {}

TRecordingPaintDevice::~TRecordingPaintDevice() = default;

QPaintEngine* TRecordingPaintDevice::paintEngine() const { return fEngine.get(); }

int TRecordingPaintDevice::metric(PaintDeviceMetric aMetric) const {
  switch (aMetric) {
    case PdmWidth: return kWidth;
    case PdmHeight: return kHeight;
    // Integer division at 100 units per millimetre: 2150 would give 21.
    case PdmWidthMM: return kWidth / 100;
    case PdmHeightMM: return kHeight / 100;
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return kDpi;
    case PdmDevicePixelRatio: return 1;
    // Qt divides this metric by the same scale, so the ratio comes out as 1.
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return QPaintDevice::metric(aMetric);
  }
}

std::vector<TRecordedItem> TRecordingPaintDevice::OfKind(TRecordedKind aKind) const {
  std::vector<TRecordedItem> result;
  for (const TRecordedItem& item : Items)
    if (item.Kind == aKind) result.push_back(item);
  return result;
}

std::vector<QString> TRecordingPaintDevice::Texts() const {
  std::vector<QString> result;
  for (const TRecordedItem& item : Items)
    if (item.Kind == TRecordedKind::Text) result.push_back(item.Text);
  return result;
}

// Returns the first exact match in painting order, or null. The pointer leads into Items, so use
// it before painting more.
const TRecordedItem* TRecordingPaintDevice::FindText(const QString& aText) const {
  for (const TRecordedItem& item : Items)
    if (item.Kind == TRecordedKind::Text && item.Text == aText) return &item;
  return nullptr;
}

// Matches either direction, in mapped coordinates: a line (0, 0) to (10, 0) painted under a
// translation of (5, 5) is found as (5, 5) to (15, 5).
const TRecordedItem* TRecordingPaintDevice::FindLine(QPointF aFrom, QPointF aTo) const {
  for (const TRecordedItem& item : Items) {
    if (item.Kind != TRecordedKind::Line) continue;
    if ((item.Points[0] == aFrom && item.Points[1] == aTo) || (item.Points[0] == aTo && item.Points[1] == aFrom))
      return &item;
  }
  return nullptr;
}

}  // namespace quillane::testing

// A page image shown at a zoom in a scroll area: a zoom in percent kept
// between ZoomMin and ZoomMax and stepped by ZoomStep, or fitted to the
// viewport's width, height or both.
#pragma once

#include <QImage>
#include <QScrollArea>
#include <functional>

class QLabel;

namespace quillane {

enum TZoomState : int32_t { zsZoomOther, zsZoomToWidth, zsZoomToHeight, zsZoomToFit };

class TPagePreview : public QScrollArea {
  Q_OBJECT

 public:
  explicit TPagePreview(QWidget* aParent = nullptr);

  void SetImage(const QImage& aImage);
  const QImage& Image() const { return fImage; }

  int32_t Zoom() const { return fZoom; }
  // Clamped to ZoomMin..ZoomMax; makes the state zsZoomOther.
  void SetZoom(int32_t aZoom);
  TZoomState ZoomState() const { return fZoomState; }
  void SetZoomState(TZoomState aState);
  int32_t ZoomMin = 10;
  int32_t ZoomMax = 1000;
  int32_t ZoomStep = 10;

  std::function<void()> OnZoomChange;
  // Called for every key pressed on the preview.
  std::function<void(QKeyEvent*)> OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;

 private:
  void Relayout();

  QImage fImage;
  QLabel* fPage = nullptr;
  int32_t fZoom = 100;
  TZoomState fZoomState = zsZoomOther;
};

}  // namespace quillane

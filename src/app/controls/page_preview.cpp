#include "app/controls/page_preview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace quillane {

TPagePreview::TPagePreview(QWidget* aParent) : QScrollArea(aParent), fPage(new QLabel) {
  fPage->setAlignment(Qt::AlignCenter);
  setWidget(fPage);
  setAlignment(Qt::AlignCenter);
  setFocusPolicy(Qt::StrongFocus);
}

void TPagePreview::SetImage(const QImage& aImage) {
  fImage = aImage;
  Relayout();
}

void TPagePreview::SetZoom(int32_t aZoom) {
  const int32_t zoom = std::clamp(aZoom, ZoomMin, ZoomMax);
  const bool changed = zoom != fZoom || fZoomState != zsZoomOther;
  fZoom = zoom;
  fZoomState = zsZoomOther;
  Relayout();
  if (changed && OnZoomChange) OnZoomChange();
}

void TPagePreview::SetZoomState(TZoomState aState) {
  const bool changed = aState != fZoomState;
  fZoomState = aState;
  Relayout();
  if (changed && OnZoomChange) OnZoomChange();
}

void TPagePreview::keyPressEvent(QKeyEvent* aEvent) {
  if (OnKeyDown) OnKeyDown(aEvent);
  if (!aEvent->isAccepted() || !OnKeyDown) QScrollArea::keyPressEvent(aEvent);
}

void TPagePreview::resizeEvent(QResizeEvent* aEvent) {
  QScrollArea::resizeEvent(aEvent);
  if (fZoomState != zsZoomOther) Relayout();
}

void TPagePreview::Relayout() {
  if (fImage.isNull()) {
    fPage->clear();
    fPage->resize(0, 0);
    return;
  }
  const QSize view = viewport()->size();
  double scale = fZoom / 100.0;
  const double toWidth = static_cast<double>(view.width()) / fImage.width();
  const double toHeight = static_cast<double>(view.height()) / fImage.height();
  switch (fZoomState) {
    case zsZoomToWidth: scale = toWidth; break;
    case zsZoomToHeight: scale = toHeight; break;
    case zsZoomToFit: scale = std::min(toWidth, toHeight); break;
    case zsZoomOther: break;
  }
  if (fZoomState != zsZoomOther)
    fZoom = std::clamp(static_cast<int32_t>(std::nearbyint(scale * 100)), ZoomMin, ZoomMax);
  const QSize size(std::max(1, static_cast<int>(fImage.width() * scale)),
                   std::max(1, static_cast<int>(fImage.height() * scale)));
  fPage->setPixmap(QPixmap::fromImage(fImage.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  fPage->resize(size);
}

}  // namespace quillane

/*
 * Shows one page at a zoom inside a scroll area, and records, prints or rasterises documents of
 * several pages. All page drawing by callers goes through one painter, fCanvas, which OpenCanvas
 * points at a fresh QPicture or at the printer; CloseCanvas files the finished picture in fPages.
 * fState guards the order of calls: BeginDoc and BeginEdit need the ready state, and EndDoc and
 * EndEdit return to it. Relayout turns the image, or else the first recorded page, into the
 * label's pixmap, and also works out the percentage of a fitted zoom.
 */
#include "app/controls/page_preview.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPixmap>
#include <QPrinter>
#include <algorithm>
#include <utility>
#include <cmath>

#include "rtl/exception.h"

namespace quillane {

TPagePreview::TPagePreview(QWidget* aParent) : QScrollArea(aParent), fPage(new QLabel) {
  fPage->setAlignment(Qt::AlignCenter);
  // The scroll area takes ownership of the label. It does not resize its widget by default, so
  // Relayout sets the label's size.
  setWidget(fPage);
  setAlignment(Qt::AlignCenter);
  setFocusPolicy(Qt::StrongFocus);
}

TPagePreview::~TPagePreview() {
  // Members die in reverse order, so fOwnPrinter would go before fCanvas. Ending here keeps the
  // painter from outliving its device when a page is still open.
  if (fCanvas.isActive()) fCanvas.end();
}

namespace {

// Letter in 1/100 mm and in screen pixels.
constexpr int32_t kLetterWidthHiMetric = 21590;
constexpr int32_t kLetterHeightHiMetric = 27940;
constexpr double kHiMetricPerInch = 2540.0;
constexpr double kPixelsPerInch = 96.0;

}  // namespace

void TPagePreview::SetPaperSize(const QSize& aSize) {
  // An invalid size stands for Letter, which PaperSize then works out in the current unit.
  fPaperSize = aSize.isEmpty() ? QSize() : aSize;
  Relayout();
}

QSize TPagePreview::PaperSize() const {
  // A size that was set is returned as given; it is not converted when Units changes.
  if (fPaperSize.isValid()) return fPaperSize;
  if (Units == mmHiMetric) return QSize(kLetterWidthHiMetric, kLetterHeightHiMetric);
  // 21590 x 96 / 2540 = 816 and 27940 x 96 / 2540 = 1056 pixels.
  return QSize(static_cast<int>(std::nearbyint(kLetterWidthHiMetric * kPixelsPerInch / kHiMetricPerInch)),
               static_cast<int>(std::nearbyint(kLetterHeightHiMetric * kPixelsPerInch / kHiMetricPerInch)));
}

int32_t TPagePreview::ConvertX(double aHundredthsMM) const {
  if (Units == mmHiMetric) return static_cast<int32_t>(std::nearbyint(aHundredthsMM));
  // 1000 (10 mm) is 37.8 pixels and becomes 38.
  return static_cast<int32_t>(std::nearbyint(aHundredthsMM * kPixelsPerInch / kHiMetricPerInch));
}

int32_t TPagePreview::ConvertY(double aHundredthsMM) const { return ConvertX(aHundredthsMM); }

QPrinter* TPagePreview::Printer() {
  if (fExternalPrinter != nullptr) return fExternalPrinter;
  // Created on first need and then kept, so settings made on it last as long as the preview.
  if (!fOwnPrinter) {
    fOwnPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    fOwnPrinter->setPageSize(QPageSize(QPageSize::Letter));
  }
  return fOwnPrinter.get();
}

QRect TPagePreview::PrinterPageBounds() {
  const QPageLayout layout = Printer()->pageLayout();
  const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
  const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
  // The margins are taken off the full paper because the layout's own paint rectangle ignores them
  // once OpenCanvas has set full-page mode.
  const QRectF area = paper.marginsRemoved(margins);
  auto unit = [this](double aMM) { return ConvertX(aMM * 100.0); };
  const int32_t left = unit(area.left());
  const int32_t top = unit(area.top());
  // The size is the difference of the rounded edges, so the right and bottom edges land where they
  // would if converted alone. On Letter with 6.35 mm side margins, the edges 24 and 792 give a
  // width of 768.
  return QRect(left, top, unit(area.right()) - left, unit(area.bottom()) - top);
}

void TPagePreview::OpenCanvas() {
  const double unitsPerInch = Units == mmHiMetric ? kHiMetricPerInch : kPixelsPerInch;
  if (DirectPrint) {
    QPrinter* printer = Printer();
    // One painter session spans the whole print job; from the second page on it is already active.
    if (!fCanvas.isActive()) {
      // Coordinates count from the paper's corner, not the printable area's.
      printer->setFullPage(true);
      if (!fCanvas.begin(printer)) throw Exception("The printer could not be opened");
    }
    // scale multiplies into the current transform, so without the reset the second page would be
    // scaled twice. At 1200 dpi and 96 units per inch the factor is 12.5.
    fCanvas.resetTransform();
    fCanvas.scale(printer->logicalDpiX() / unitsPerInch, printer->logicalDpiY() / unitsPerInch);
  } else {
    // Recorded in the document's unit; played back scaled to the target.
    fRecording = QPicture();
    fCanvas.begin(&fRecording);
  }
  // The printer's painter carries its pen and brush from page to page; this gives each page the
  // same start.
  fCanvas.setPen(QPen(Qt::black));
  fCanvas.setBrush(Qt::NoBrush);
}

void TPagePreview::CloseCanvas() {
  if (DirectPrint) return;
  // The picture is complete only once its painter has ended, so this comes before it is stored.
  fCanvas.end();
  // EndEdit must therefore leave fState and fEditIndex alone until this has run.
  if (fState == psEditing && fEditIndex >= 0 && fEditIndex < PageCount())
    fPages[static_cast<size_t>(fEditIndex)] = fRecording;
  else
    fPages.push_back(fRecording);
  fRecording = QPicture();
}

void TPagePreview::BeginDoc() {
  if (fState != psReady) throw Exception("The preview is busy");
  // Printing directly leaves the recorded pages, and so the page on show, untouched.
  if (!DirectPrint) fPages.clear();
  fState = DirectPrint ? psPrinting : psCreating;
  try {
    OpenCanvas();
  } catch (...) {
    // A printer that fails to open must not leave the preview busy, or every later BeginDoc would
    // throw.
    fState = psReady;
    throw;
  }
}

void TPagePreview::NewPage() {
  // Ignored when no document is open, and during an edit, which covers a single page.
  if (fState != psCreating && fState != psPrinting) return;
  if (DirectPrint) {
    // The painter stays active on the printer; OpenCanvas then only resets its transform, pen and
    // brush.
    Printer()->newPage();
    OpenCanvas();
    return;
  }
  CloseCanvas();
  OpenCanvas();
}

void TPagePreview::EndDoc() {
  if (fState != psCreating && fState != psPrinting) return;
  if (DirectPrint) {
    // Ending the painter finishes the print job.
    if (fCanvas.isActive()) fCanvas.end();
  } else {
    CloseCanvas();
  }
  fState = psReady;
  Relayout();
}

void TPagePreview::Clear() {
  // Unlike BeginDoc, a busy preview is ignored here without an exception.
  if (fState != psReady) return;
  fPages.clear();
  Relayout();
}

void TPagePreview::BeginEdit(int32_t aIndex) {
  if (fState != psReady) throw Exception("The preview is busy");
  if (aIndex < 0 || aIndex >= PageCount()) throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  fState = psEditing;
  fEditIndex = aIndex;
  const bool direct = DirectPrint;
  // An edit is always recorded, so the flag is off just while OpenCanvas chooses its device. The
  // page starts empty, and the old picture stays in fPages until EndEdit.
  DirectPrint = false;
  OpenCanvas();
  DirectPrint = direct;
}

void TPagePreview::EndEdit() {
  if (fState != psEditing) return;
  const bool direct = DirectPrint;
  DirectPrint = false;
  CloseCanvas();
  DirectPrint = direct;
  fState = psReady;
  fEditIndex = -1;
  Relayout();
}

void TPagePreview::PlayPage(int32_t aIndex, QPainter& aPainter, const QRectF& aTarget) const {
  // An index outside the recorded pages throws from Page before the painter is touched.
  PlayPicture(Page(aIndex), PaperSize(), aPainter, aTarget);
}

void TPagePreview::PlayPicture(const QPicture& aPage, const QSize& aPaper, QPainter& aPainter,
                               const QRectF& aTarget) {
  const QSize paper = aPaper;
  aPainter.save();
  aPainter.translate(aTarget.topLeft());
  // Maps paper units to the target: paper 816 wide on a target 408 wide is scaled by 0.5.
  aPainter.scale(aTarget.width() / paper.width(), aTarget.height() / paper.height());
  // Playing a picture scales it by the target's logical density over the
  // picture's own; the target rectangle already says how large it is.
  QPicture page = aPage;
  // A 96 dpi picture played on a 1200 dpi device would grow 12.5 times; scaling by 96 / 1200 first
  // cancels that.
  if (const QPaintDevice* device = aPainter.device(); device != nullptr && device->logicalDpiX() > 0 &&
                                                      device->logicalDpiY() > 0)
    aPainter.scale(static_cast<double>(page.logicalDpiX()) / device->logicalDpiX(),
                   static_cast<double>(page.logicalDpiY()) / device->logicalDpiY());
  // play is not a const method, hence the copy of the page.
  page.play(&aPainter);
  aPainter.restore();
}

QImage TPagePreview::RenderPage(int32_t aIndex, int32_t aWidth, int32_t aHeight) const {
  // A side of 0 would make a null image that cannot be painted.
  QImage image(std::max(1, aWidth), std::max(1, aHeight), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and a recorded page brings no background of its own.
  image.fill(Qt::white);
  PaintPage(Page(aIndex), PaperSize(), image);
  return image;
}

void TPagePreview::PaintPage(const QPicture& aPage, const QSize& aPaper, QImage& aOnto) {
  QPainter painter(&aOnto);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  PlayPicture(aPage, aPaper, painter, QRectF(0, 0, aOnto.width(), aOnto.height()));
}

QImage TPagePreview::BlankShownPage() const {
  // Uses the same calculation as Relayout, which accepts the prepared image only if the pixel
  // sizes match.
  const QSize pixels = ShownAt(PaperNaturalSize()).Pixels;
  QImage image(pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

QImage TPagePreview::ReplayableImage(const QImage& aImage) {
  const int limitMegabytes = QImageReader::allocationLimit();
  // A limit of 0 means the toolkit checks nothing.
  if (aImage.isNull() || limitMegabytes <= 0) return aImage;
  // Replaying decodes the image again, in a format of at least 32 bits a
  // pixel (more for a deeper image), rows padded to 4 bytes.
  const double bytesPerPixel = std::max(4, aImage.depth() / 8);
  const double limit = static_cast<double>(limitMegabytes) * 1024 * 1024;
  // Computed in double, since the byte count of a large image can exceed an int.
  const double bytes = bytesPerPixel * aImage.width() * aImage.height();
  if (bytes <= limit) return aImage;
  // A little below the limit, so that rounding never tips the copy over.
  const double scale = std::sqrt(limit * 0.98 / bytes);
  // Both sides shrink, hence the square root. With a limit of 256 MB, a 10000 x 10000 image at 4
  // bytes a pixel gets scale 0.811 and becomes 8109 x 8109, about 263 million bytes against 268
  // million allowed.
  const QSize size(std::max(1, static_cast<int>(aImage.width() * scale)),
                   std::max(1, static_cast<int>(aImage.height() * scale)));
  return aImage.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TPagePreview::DrawReplayableImage(QPainter& aCanvas, const QRectF& aTarget, const QImage& aImage) {
  aCanvas.setRenderHint(QPainter::SmoothPixmapTransform);
  aCanvas.drawImage(aTarget, ReplayableImage(aImage));
}

void TPagePreview::DrawImage(const QRectF& aTarget, const QImage& aImage) {
  QPainter* canvas = Canvas();
  if (canvas == nullptr) return;
  // The state is tested as well because during an edit DirectPrint may be true while the canvas is
  // still recording.
  if (DirectPrint && fState == psPrinting) {
    canvas->setRenderHint(QPainter::SmoothPixmapTransform);
    canvas->drawImage(aTarget, aImage);
  } else {
    DrawReplayableImage(*canvas, aTarget, aImage);
  }
}

QPicture TPagePreview::RecordImagePage(const QRectF& aTarget, const QImage& aImage, const QSize& aMostPixels) {
  QPicture page;
  QPainter canvas(&page);
  canvas.setPen(QPen(Qt::black));
  canvas.setBrush(Qt::NoBrush);
  // One side over the bound is enough: 4000 x 3000 within 2000 x 2000 becomes 2000 x 1500. An
  // empty bound means no scaling here.
  const bool larger = aImage.width() > aMostPixels.width() || aImage.height() > aMostPixels.height();
  DrawReplayableImage(canvas, aTarget,
                      larger && !aMostPixels.isEmpty()
                          ? aImage.scaled(aMostPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : aImage);
  // Must come before the return, so that the picture handed back is complete.
  canvas.end();
  return page;
}

void TPagePreview::SetRecordedPage(const QPicture& aPage, const QImage& aShown) {
  if (fState != psReady) return;
  fPages = {aPage};
  // Set before Relayout, which takes it and leaves fPrepared empty.
  fPrepared = aShown;
  Relayout();
}

QPixmap TPagePreview::ShownPage() const { return fPage->pixmap(); }

QSize TPagePreview::NaturalSize() const {
  // An image wins over recorded pages. With neither, the null image's empty size makes Relayout
  // clear the label.
  if (!fImage.isNull() || fPages.empty()) return fImage.size();
  return PaperNaturalSize();
}

QSize TPagePreview::PaperNaturalSize() const {
  const QSize paper = PaperSize();
  if (Units == mmPixel) return paper;
  return QSize(static_cast<int>(std::nearbyint(paper.width() * kPixelsPerInch / kHiMetricPerInch)),
               static_cast<int>(std::nearbyint(paper.height() * kPixelsPerInch / kHiMetricPerInch)));
}

void TPagePreview::SetImage(const QImage& aImage) {
  fImage = aImage;
  Relayout();
}

void TPagePreview::SetZoom(int32_t aZoom) {
  const int32_t zoom = std::clamp(aZoom, ZoomMin, ZoomMax);
  // Leaving a fitted state counts as a change even at the same percentage.
  const bool changed = zoom != fZoom || fZoomState != zsZoomOther;
  fZoom = zoom;
  fZoomState = zsZoomOther;
  Relayout();
  // Called after the layout, so the handler sees the final zoom.
  if (changed && OnZoomChange) OnZoomChange();
}

void TPagePreview::SetZoomState(TZoomState aState) {
  const bool changed = aState != fZoomState;
  // Going back to zsZoomOther keeps the percentage the last fit left in fZoom.
  fZoomState = aState;
  Relayout();
  if (changed && OnZoomChange) OnZoomChange();
}

void TPagePreview::keyPressEvent(QKeyEvent* aEvent) {
  if (OnKeyDown) OnKeyDown(aEvent);
  // Key events arrive accepted, so a handler must call ignore() on keys it does not use, or the
  // scroll area never gets them.
  if (!aEvent->isAccepted() || !OnKeyDown) QScrollArea::keyPressEvent(aEvent);
}

void TPagePreview::resizeEvent(QResizeEvent* aEvent) {
  QScrollArea::resizeEvent(aEvent);
  if (fZoomState == zsZoomOther) return;
  // A fitted page takes another zoom: whoever shows it is told.
  const int32_t before = fZoom;
  Relayout();
  // Compares whole percentages, so a resize too small to change the rounded value stays silent.
  if (fZoom != before && OnZoomChange) OnZoomChange();
}

// Both sides of aNatural must be above 0, as they are divided by. Letter at 816 x 1056 in a 408 x
// 600 viewport fits at min(0.5, 0.568) = 0.5, giving 408 x 528 logical pixels and, at ratio 1.5,
// 612 x 792 device pixels.
TPagePreview::TShown TPagePreview::ShownAt(const QSize& aNatural) const {
  const QSize view = viewport()->size();
  double scale = fZoom / 100.0;
  const double toWidth = static_cast<double>(view.width()) / aNatural.width();
  const double toHeight = static_cast<double>(view.height()) / aNatural.height();
  switch (fZoomState) {
    case zsZoomToWidth: scale = toWidth; break;
    case zsZoomToHeight: scale = toHeight; break;
    case zsZoomToFit: scale = std::min(toWidth, toHeight); break;
    case zsZoomOther: break;
  }
  const QSize size(std::max(1, static_cast<int>(aNatural.width() * scale)),
                   std::max(1, static_cast<int>(aNatural.height() * scale)));
  // Drawn at the screen's device pixels, so that a dense screen shows a sharp
  // page rather than an enlarged one.
  const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
  const QSize pixels(std::max(1, static_cast<int>(std::ceil(size.width() * ratio))),
                     std::max(1, static_cast<int>(std::ceil(size.height() * ratio))));
  return {scale, size, pixels, ratio};
}

void TPagePreview::Relayout() {
  const QSize natural = NaturalSize();
  // Taken out on every layout, even one that returns early, so a prepared image serves once at
  // most.
  const QImage prepared = std::exchange(fPrepared, QImage());
  if (natural.isEmpty()) {
    fPage->clear();
    fPage->resize(0, 0);
    return;
  }
  const TShown shown = ShownAt(natural);
  // Only the reported percentage is clamped; a page fitted at 5 % is drawn at that size while
  // Zoom() gives ZoomMin.
  if (fZoomState != zsZoomOther)
    fZoom = std::clamp(static_cast<int32_t>(std::nearbyint(shown.Scale * 100)), ZoomMin, ZoomMax);
  QImage image;
  if (!fImage.isNull()) {
    image = fImage.scaled(shown.Pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else if (prepared.size() == shown.Pixels) {
    // Without a prepared image the size is 0 x 0, which never matches, since shown.Pixels is at
    // least 1 x 1.
    image = prepared;
  } else {
    ++fPagesPlayedToShow;
    image = RenderPage(0, shown.Pixels.width(), shown.Pixels.height());
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  // Makes the pixmap's logical size match the label; otherwise a dense screen would show it
  // enlarged by the ratio.
  pixmap.setDevicePixelRatio(shown.Ratio);
  fPage->setPixmap(pixmap);
  fPage->resize(shown.Size);
}

}  // namespace quillane

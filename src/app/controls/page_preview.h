// A page shown at a zoom in a scroll area: a zoom in percent kept between
// ZoomMin and ZoomMax and stepped by ZoomStep, or fitted to the viewport's
// width, height or both.
//
// The page is either an image (SetImage) or a recorded document: pages
// drawn through Canvas() between BeginDoc and EndDoc (or replaced between
// BeginEdit and EndEdit) are kept as QPictures in the document's unit and
// shown, printed or rasterised from there. With DirectPrint the canvas paints
// the printer instead, one printer page per document page.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPrinter;

namespace quillane {

enum TZoomState : int32_t { zsZoomOther, zsZoomToWidth, zsZoomToHeight, zsZoomToFit };

// What the document side is doing.
enum TPreviewState : int32_t { psReady, psCreating, psPrinting, psSaving, psEditing };
// The document's unit: screen pixels (96 per inch) or 1/100 mm.
enum TPreviewUnits : int32_t { mmPixel, mmHiMetric };

class TPagePreview : public QScrollArea {
  Q_OBJECT

 public:
  explicit TPagePreview(QWidget* aParent = nullptr);
  ~TPagePreview() override;

  void SetImage(const QImage& aImage);
  const QImage& Image() const { return fImage; }
  // The picture of the page as shown, at the screen's device pixels.
  QPixmap ShownPage() const;

  int32_t Zoom() const { return fZoom; }
  // Clamped to ZoomMin..ZoomMax; makes the state zsZoomOther.
  void SetZoom(int32_t aZoom);
  TZoomState ZoomState() const { return fZoomState; }
  void SetZoomState(TZoomState aState);
  int32_t ZoomMin = 10;
  int32_t ZoomMax = 1000;
  int32_t ZoomStep = 10;

  // The document side.
  TPreviewUnits Units = mmPixel;
  // The paper in the document's unit: Letter (8.5 x 11 inches) unless set.
  QSize PaperSize() const;
  // Another paper in the document's unit; an empty size restores Letter.
  void SetPaperSize(const QSize& aSize);
  // The whole paper, from (0, 0).
  QRect PageBounds() const { return QRect(QPoint(0, 0), PaperSize()); }
  // The printer's printable area in the document's unit.
  QRect PrinterPageBounds();
  // Lengths in 1/100 mm into the document's unit, rounded.
  int32_t ConvertX(double aHundredthsMM) const;
  int32_t ConvertY(double aHundredthsMM) const;
  // The canvas paints the printer rather than the recorded pages.
  bool DirectPrint = false;
  // The printer of DirectPrint and PrinterPageBounds: the one given (not
  // owned), else one of our own on Letter paper.
  QPrinter* Printer();
  void SetPrinter(QPrinter* aPrinter) { fExternalPrinter = aPrinter; }

  TPreviewState State() const { return fState; }
  // Starts a document: the recorded pages are dropped (unless printing
  // directly) and page 1 is opened on the canvas.
  void BeginDoc();
  // Closes the page on the canvas and opens the next one.
  void NewPage();
  // Closes the document; the state is ready again, also when drawing failed.
  void EndDoc();
  // Drops every recorded page.
  void Clear();
  // Opens recorded page aIndex (from 0) for drawing anew; EndEdit keeps it.
  void BeginEdit(int32_t aIndex);
  void EndEdit();
  // The painter of the open page, in the document's unit; nullptr when no
  // page is open.
  QPainter* Canvas() { return fCanvas.isActive() ? &fCanvas : nullptr; }
  // Draws aImage over aTarget on the open page (nothing when none is open).
  // A recorded page keeps its images encoded and decodes them on every
  // replay, where the toolkit refuses an image larger than its allocation
  // limit (the page would show blank): such an image is recorded as a copy
  // scaled to fit the limit. Printing directly draws the image itself.
  void DrawImage(const QRectF& aTarget, const QImage& aImage);
  // aImage itself when a recorded page can replay it, else a copy scaled
  // proportionally to the largest size whose decoded pixels stay within
  // the toolkit's image allocation limit.
  static QImage ReplayableImage(const QImage& aImage);
  // A page showing aImage over aTarget (in the document's unit), the image
  // first scaled proportionally to fit within aMostPixels when it is larger.
  // A picture is a plain paint device, so this runs on any thread: a large
  // page is scaled and encoded apart from the window's thread, which then
  // only shows the result (SetRecordedPage).
  static QPicture RecordImagePage(const QRectF& aTarget, const QImage& aImage, const QSize& aMostPixels);
  // A white image of the device pixels a recorded page of the paper would be
  // shown at now, for PaintPage to draw on apart from the window's thread.
  QImage BlankShownPage() const;
  // aPage played over the whole of aOnto, aPaper (in the document's unit)
  // stretched over it; runs on any thread.
  static void PaintPage(const QPicture& aPage, const QSize& aPaper, QImage& aOnto);
  // Makes aPage the whole document, as BeginDoc, drawing and EndDoc would
  // (nothing while the document side is busy). aShown, aPage already painted
  // by PaintPage on BlankShownPage, is shown as it is when the view has not
  // changed since, so that the window's thread need not play the page.
  void SetRecordedPage(const QPicture& aPage, const QImage& aShown = QImage());
  // How many times a recorded page was played to be shown.
  int64_t PagesPlayedToShow() const { return fPagesPlayedToShow; }

  int32_t PageCount() const { return static_cast<int32_t>(fPages.size()); }
  const QPicture& Page(int32_t aIndex) const { return fPages.at(static_cast<size_t>(aIndex)); }
  // Plays recorded page aIndex into aTarget (device coordinates of aPainter),
  // the paper stretched over it.
  void PlayPage(int32_t aIndex, QPainter& aPainter, const QRectF& aTarget) const;
  // Recorded page aIndex on a white aWidth x aHeight image.
  QImage RenderPage(int32_t aIndex, int32_t aWidth, int32_t aHeight) const;

  std::function<void()> OnZoomChange;
  // Called for every key pressed on the preview.
  std::function<void(QKeyEvent*)> OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;

 private:
  void Relayout();
  static void DrawReplayableImage(QPainter& aCanvas, const QRectF& aTarget, const QImage& aImage);
  void OpenCanvas();
  void CloseCanvas();
  // The size at 100 %: the image's, or the paper's in screen pixels.
  QSize NaturalSize() const;
  QSize PaperNaturalSize() const;
  // What a page of aNatural size is shown at by the zoom state and the view:
  // its scale, its size in logical pixels, and in device pixels.
  struct TShown {
    double Scale;
    QSize Size;
    QSize Pixels;
    qreal Ratio;
  };
  TShown ShownAt(const QSize& aNatural) const;
  static void PlayPicture(const QPicture& aPage, const QSize& aPaper, QPainter& aPainter, const QRectF& aTarget);

  QImage fImage;
  // The page as SetRecordedPage was given it drawn, until the next layout.
  QImage fPrepared;
  int64_t fPagesPlayedToShow = 0;
  QSize fPaperSize;
  std::vector<QPicture> fPages;
  QPicture fRecording;
  QPainter fCanvas;
  TPreviewState fState = psReady;
  int32_t fEditIndex = -1;
  bool fPrinterPageOpen = false;
  QPrinter* fExternalPrinter = nullptr;
  std::unique_ptr<QPrinter> fOwnPrinter;
  QLabel* fPage = nullptr;
  int32_t fZoom = 100;
  TZoomState fZoomState = zsZoomOther;
};

}  // namespace quillane

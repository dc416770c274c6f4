// The completed-template preview: the current completed page with fit
// width, fit page, a zoom box, a 180-degree turn and a copy to the
// clipboard. The owner (the main window) holds the page image and the page
// list and is called back whenever the frame changes what it shows.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QToolBar>

#include "app/controls/page_preview.h"
#include "translation/qt/base_forms.h"
#include "translation/qt/components.h"

namespace quillane {

class TBitmap32;
class TMPPages;

class IFramePreviewOwner {
 public:
  virtual ~IFramePreviewOwner() = default;
  // The page on show; width 0 means none.
  virtual TBitmap32& TemplateImage() = 0;
  // The completed pages; nullptr when there is no list.
  virtual TMPPages* MPPages() = 0;
  virtual void UpdateGUI() = 0;
  virtual void NewCompletedTemplate() = 0;
  // Asked before the frame turns the page, which drops the owner's
  // generated font: false keeps the page as it is.
  virtual bool MayTurnPage() { return true; }
  virtual void UpdateCompletedTemplate() = 0;
};

class TFramePreview : public TOVBaseFrame {
  Q_OBJECT

 public:
  // The items of the zoom box, by index.
  enum TZoomItem : int { ziZoom400, ziZoom200, ziZoom100, ziZoom50, ziZoom10, ziFitWidth, ziFitPage };

  TFramePreview(QWidget* aParent, IFramePreviewOwner* aOwner);

  void btnCompletedTemplateFitWidthClick();
  void btnCompletedTemplateFitPageClick();
  void btnCompletedTemplateRotate180Click();
  void btnCompletedTemplateCopyClick();
  void cbPrintPreviewCompletedZoomClick(int aIndex);
  void cbPrintPreviewCompletedZoomKeyPress();
  void ppTemplateCompletedKeyDown(QKeyEvent* aEvent);
  void pnlPreviewResize();
  // Shows the zoom and the fit checks; the items work and the page shows
  // exactly when aEnabled, the info label otherwise.
  void UpdateGUI(bool aEnabled);
  // The zoom and its state into the settings.
  void SaveGUI();

  QGroupBox* gbCompletedTemplatePreview = nullptr;
  QToolBar* tbCompletedTemplate = nullptr;
  TAction* btnCompletedTemplateFitWidth = nullptr;
  TAction* btnCompletedTemplateFitPage = nullptr;
  TAction* btnCompletedTemplateRotate180 = nullptr;
  TAction* btnCompletedTemplateCopy = nullptr;
  QComboBox* cbPrintPreviewCompletedZoom = nullptr;
  QWidget* pnlPreview = nullptr;
  QLabel* lblCompletedTemplateInfo = nullptr;
  TPagePreview* ppTemplateCompleted = nullptr;

 protected:
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  IFramePreviewOwner* fOwner;
};

// The page image as a QImage (ARGB32, the same pixel layout).
QImage BitmapToImage(const TBitmap32& aBitmap);
// An image as a page bitmap, drawn on white (transparency blended away).
void ImageToBitmap(const QImage& aImage, TBitmap32& aBitmap);

}  // namespace quillane

// The positioning dialog: the page header band, the caption band of a cell
// and its four guide lines of one template, as relative weights, with a
// schematic preview of the page and of a cell that follows every change.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>

#include "app/dialogs/guideline_preview.h"
#include "translation/qt/base_forms.h"

class QPainter;

namespace quillane {

class TFontTemplate;

// A box its owner paints.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* aParent = nullptr) : QWidget(aParent) {}
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
};

// Paints a preview on a white box: the frame, the lines, the labels and
// the turned caption, in black.
void PaintGuidelinePreview(QPainter& aPainter, int32_t aWidth, int32_t aHeight, const TGuidelinePreview& aPreview);

class TGuidelineRatioForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int32_t kHelpContext = 1182;
  static constexpr int kPreviewWidth = 200;
  static constexpr int kPreviewHeight = 260;

  explicit TGuidelineRatioForm(QWidget* aOwner = nullptr);

  // The controls from the template, enabled unless it is read-only.
  void Initialize();
  // The controls into the template; the caller calls it after OK only.
  void Finalize();
  void btnDefaultClick();

  TGuidelinePreview PagePreviewNow() const;
  TGuidelinePreview CellPreviewNow() const;

  // The template edited, not owned.
  TFontTemplate* TheFontTemplate = nullptr;

  QSpinBox* edPageRatioTopHeader = nullptr;
  QSpinBox* edPageRatioHeaderBottom = nullptr;
  QComboBox* cbCaptionPosition = nullptr;
  QDoubleSpinBox* edRatioCaption = nullptr;
  QSpinBox* edRatioHeaderAscender = nullptr;
  QSpinBox* edRatioAscenderxHeight = nullptr;
  QSpinBox* edRatioxHeightBaseline = nullptr;
  QSpinBox* edRatioBaselineDescender = nullptr;
  QSpinBox* edRatioDescenderBottom = nullptr;
  TPaintBox* pbPagePreview = nullptr;
  TPaintBox* pbCellPreview = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 private:
  void SetCaptionSize(double aValue);
  // The spin box rounds to its decimals: the template's own value is kept
  // until the user changes the caption size.
  double fCaptionSize = 20.0;
  bool fCaptionEdited = false;
  bool fSettingCaption = false;
};

}  // namespace quillane

// The metrics dialog: the glyph spacing factor and the width treatment of
// digits used when the side bearings are recomputed optically, with a
// preview of a sample text twice: first with the font's current metrics,
// then with every neighbouring pair moved to the optical distance the
// factor gives.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>
#include <string>

#include "translation/qt/base_forms.h"

namespace quillane {

class TBaseLayer;
class TFontContainer;
class TOpenTypeFeatureTagRecList;
class TOpticalMetrics;

class TAdjustMetricsForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int32_t kHelpContext = 1185;
  static constexpr const char* kPreviewInfo = "Preview based on glyph spacing factor ";
  static constexpr const char* kDefaultPreviewText = "Preview Text";

  // Neither the font nor the layer is owned.
  TAdjustMetricsForm(QWidget* aOwner, TFontContainer* aFontContainer, TBaseLayer* aLayer);
  ~TAdjustMetricsForm() override;

  // The settings into the controls, then the preview once.
  void Initialize();
  // The controls into the settings; the caller calls it after OK only.
  void Finalize();
  // Redraws the preview with the factor and the text shown now.
  void UpdatePreview();

  TOpticalMetrics& OpticalMetrics() const { return *fOpticalMetrics; }
  // The factor the spin edit holds, as an integer.
  int32_t Factor() const { return seOpticalFactor->value(); }

  QSpinBox* seOpticalFactor = nullptr;
  QComboBox* cbFigures = nullptr;
  QGroupBox* gbPreview = nullptr;
  QLineEdit* edPreview = nullptr;
  QPushButton* btnUpdatePreview = nullptr;
  QLabel* lblPreviewInfo = nullptr;
  QLabel* imPreview = nullptr;
  QLabel* lblNote = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnOk = nullptr;

 private:
  int32_t PixelsPerInch() const;
  // Draws both lines onto aImage (already filled and framed).
  void DrawPreviewRuns(class TBitmap32& aImage, int32_t aFactor);

  TFontContainer* fFontContainer = nullptr;
  TBaseLayer* fLayer = nullptr;
  std::unique_ptr<TOpticalMetrics> fOpticalMetrics;
  std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTags;
};

}  // namespace quillane

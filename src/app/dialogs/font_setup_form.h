// The font setup dialog: the family name, the style and the conversion
// settings (weight, threshold, filter) of a generation run. It refuses an
// empty name, cuts the name to 31 characters and warns when a font of the
// same full name is installed already. Its choices are kept in the settings
// between runs.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "font/primitives/font_records.h"
#include "templates/cell_extraction.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TFontGenerateSetupForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int32_t kHelpContext = 1090;
  static constexpr const char* kNameMissing =
      "The font name is not specified. Please fill in the font name field and try again.";
  static constexpr const char* kNameInstalled =
      "A font with the same font name '%s' is already installed. We suggest you fill in a unique font name, as it "
      "is not possible to install more than one font with the same font name. Do you want to fill in another name?";

  explicit TFontGenerateSetupForm(QWidget* aOwner = nullptr);

  // The edit's text, trimmed; set trimmed.
  std::string FontName() const;
  void SetFontName(const std::string& aValue);
  TFontSubfamilyStyle FontStyle() const;
  void SetFontStyle(TFontSubfamilyStyle aValue);
  // -2..2 by the weight list.
  int32_t Boldening() const;
  // 130, 170 or 200, -1 for "Auto".
  int32_t Threshold() const;
  TSmoothType Filter() const;

  // Loads the controls from the settings; Finalize stores them back.
  void Initialize();
  void Finalize();

  // Shows or hides the advanced groups by the check box, resizing the form.
  void cbShowAdvancedClick();
  // Closes with OK when the name is usable.
  void btnOkClick();
  void btnHelpClick();

  QGroupBox* gbFontSettings = nullptr;
  QLineEdit* edFontName = nullptr;
  QGroupBox* gbAdvFontSettings = nullptr;
  QComboBox* cbFontStyle = nullptr;
  QGroupBox* gbConversionSettings = nullptr;
  QComboBox* cbThreshold = nullptr;
  QComboBox* cbFilter = nullptr;
  QComboBox* cbWeight = nullptr;
  QWidget* pnlBottom = nullptr;
  QCheckBox* cbShowAdvanced = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnOk = nullptr;

 protected:
  void DoCreate() override;
};

// aName cut to its first aCount UTF-16 units; a pair cut in two loses its
// lone half.
std::string CutToUtf16Units(const std::string& aName, int32_t aCount);

}  // namespace quillane

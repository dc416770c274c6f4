// The options dialog: the user-level settings on six pages (General,
// Template, Rebrand, Personalize, Sample, Warnings). Initialize loads the
// controls from the settings and Finalize stores them; the caller calls
// Finalize only after OK. A change of language and loading or resetting the
// template logo take effect at once, whatever the dialog's result.
#pragma once

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <string>

#include "app/controls/text_samples.h"
#include "app/dialogs/guideline_colors.h"
#include "app/dialogs/sample_text_page.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TOptionsForm : public TOVBaseForm {
  Q_OBJECT

 public:
  // The guide lines, in the order of their controls.
  enum TGuideLine : uint8_t { glAscender, glxHeight, glBaseline, glDescender };
  static constexpr int kGuideLineCount = 4;
  static constexpr int kMarginCount = 4;  // top, bottom, left, right
  static constexpr const char* kLogoFileName = "customlogo.png";
  static constexpr const char* kDefaultSubtitle = "Add a personal touch to your computer";

  explicit TOptionsForm(QWidget* aOwner = nullptr);

  void Initialize();
  void Finalize();

  // The working colour of a guide line; setting it outside loading questions
  // a dark colour 100 ms later.
  TColor GuideLineColor(int aLine) const { return fColors.at(static_cast<size_t>(aLine)); }
  void SetGuideLineColor(int aLine, TColor aColor);
  TColor ColorGuideLineAscender() const { return GuideLineColor(glAscender); }
  TColor ColorGuideLinexHeight() const { return GuideLineColor(glxHeight); }
  TColor ColorGuideLineBaseline() const { return GuideLineColor(glBaseline); }
  TColor ColorGuideLineDescender() const { return GuideLineColor(glDescender); }

  // The working margin (inches) of index 0 top, 1 bottom, 2 left, 3 right.
  double MarginInches(int aIndex) const { return fMargins.at(static_cast<size_t>(aIndex)); }
  // The file the dialog writes a loaded logo to.
  static std::string CustomLogoFileName();
  // The help topic of a page.
  static int32_t PageHelpContext(int aPage);

  // Loads a picture as the template logo (drawn on white, written as
  // customlogo.png); a failure changes nothing. True when it took.
  bool LoadLogo(const std::string& aFileName);
  void LoadLogoClick();
  void ResetLogoClick();
  void EditNamingField(QLineEdit* aEdit, const std::string& aTitle);

  TSampleList fSamples;
  QLabel* DefaultLogo = nullptr;
  bool InUserInteractionMode = false;
  TGuidelineColorButton* btnColorGuideLine = nullptr;

  QTabWidget* tcOptions = nullptr;
  // General
  QComboBox* cbMeasurementUnits = nullptr;
  QComboBox* cbTemplateCaptions = nullptr;
  QCheckBox* cbOnStartupShowWelcome = nullptr;
  QDoubleSpinBox* edFontScale = nullptr;
  QCheckBox* cbIncludePredefinedDiacriticalMarks = nullptr;
  QCheckBox* cbPrintGuideLine = nullptr;
  QComboBox* cbLanguage = nullptr;
  // Template
  std::array<QCheckBox*, kGuideLineCount> cbGuideLines{};
  std::array<TGuidelineColorButton*, kGuideLineCount> btnColorGuideLines{};
  std::array<QMenu*, kGuideLineCount> pmGuideLines{};
  std::array<QDoubleSpinBox*, kMarginCount> edMargins{};
  std::array<QLabel*, kMarginCount> lblMarginUnits{};
  QComboBox* cbSamples = nullptr;
  QTimer* tmColor = nullptr;
  // Rebrand
  QLineEdit* edTemplateTitle = nullptr;
  QLineEdit* edTemplateSubtitle = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* btnTemplateLogoLoad = nullptr;
  QPushButton* btnTemplateLogoClear = nullptr;
  // Personalize
  QLineEdit* edNamingCopyright = nullptr;
  QLineEdit* edNamingTrademark = nullptr;
  QLineEdit* edNamingFontDesigner = nullptr;
  QLineEdit* edNamingFontDesignerLink = nullptr;
  QLineEdit* edNamingLicenseAgreement = nullptr;
  QLineEdit* edNamingLicenseAgreementLink = nullptr;
  std::array<QToolButton*, 4> btnNamingEdit{};
  std::array<QToolButton*, 2> btnNamingLink{};
  QComboBox* cbFontEmbedding = nullptr;
  // Sample
  TSampleTextPage* SamplePage = nullptr;
  // Warnings
  QCheckBox* cbWarnBeforeTemplateSelection = nullptr;
  QCheckBox* cbWarnBeforeReplacePage = nullptr;
  QCheckBox* cbWarnBeforeTemplatePageTooSmall = nullptr;
  QCheckBox* cbWarnMissingPages = nullptr;
  QCheckBox* cbWarnInformLoad = nullptr;
  QComboBox* cbUpdateInterval = nullptr;
  // Buttons
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildTemplatePage();
  QWidget* BuildRebrandPage();
  QWidget* BuildPersonalizePage();
  QWidget* BuildWarningsPage();
  void ApplyScaledImages();
  void FillLanguages();
  void LanguageSelected(int aIndex);
  void ShowMargins();
  void UnitSelected();
  void MarginEdited(int aIndex);
  void UpdateColorButtons();
  void CheckColorDarkness();
  void MenuAboutToShow(int aLine);
  void MoreColors(int aLine);

  std::array<TColor, kGuideLineCount> fColors{};
  std::array<double, kMarginCount> fMargins{};
  int32_t fUnit = 0;
  bool fCreating = true;
  bool fScreenWatched = false;
};

}  // namespace quillane

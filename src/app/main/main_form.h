// The main window as far as start-up builds it: the four step pages of the
// page control (tabs hidden, switched only by code), the template choice,
// the completed-template preview and the font page's sample text; its
// creation loads the settings, the languages, the text samples, the
// templates and the placement, and its destruction saves what it changed.
#pragma once

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <memory>

#include "app/controls/preview_frame.h"
#include "app/controls/text_samples.h"
#include "platform/bitmap32.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TFontTemplates;
class TFontTemplate;
class TMPPages;
class TStringList;

class TMainFormQuillane : public TOVBaseMainForm, public IFramePreviewOwner {
  Q_OBJECT

 public:
  static constexpr const char* kPlacementKey = "Software\\Orvanta\\Quillane\\9.0\\Position\\Main Window";
  static constexpr const char* kResetQuestion =
      "Holding down the CTRL key on starting Quillane allows you to reset several settings.\r\n\r\n"
      "Do you want to reset these settings?";
  static constexpr const char* kCustomSampleText = "Custom Sample Text";

  explicit TMainFormQuillane(QWidget* aParent = nullptr);
  ~TMainFormQuillane() override;

  // The localization, then the placement (reset when asked at start).
  void AfterConstruction();

  void InitializeMainForm();
  void ApplyStartupSettings();
  void LoadTextSamples();
  void FillSampleCombo();
  void ApplyCaptionFormat();
  void ApplyScaledImages();
  void FormAfterMonitorDpiChanged();
  // The density the window's images are chosen for: its screen's.
  int32_t CurrentPPI() const;

  // IFramePreviewOwner
  TBitmap32& TemplateImage() override { return FTemplateImage; }
  TMPPages* MPPages() override { return FMPPages.get(); }
  void UpdateGUI() override;
  void NewCompletedTemplate() override {}
  void UpdateCompletedTemplate() override {}

  bool ShowStepHints = false;
  bool fFactoryDefaults = false;
  bool fInSetSampleText = false;
  bool IsFirstTime = true;
  bool FIsNewGeneratedFont = false;
  std::unique_ptr<TSampleList> fSamples;
  std::unique_ptr<TFontTemplates> TheFontTemplates;
  std::unique_ptr<TMPPages> FMPPages;
  std::unique_ptr<TStringList> FilesToBeOpened;
  std::unique_ptr<TStringList> TheImageNames;
  TBitmap32 FTemplateImage;
  std::string TheFontName2;

  QTabWidget* pcMain = nullptr;
  QWidget* tsEmptyTemplate = nullptr;
  QWidget* tsCompletedTemplateSP = nullptr;
  QWidget* tsCompletedTemplateMP = nullptr;
  QWidget* tsFont = nullptr;
  QComboBox* cbTemplateEmpty = nullptr;
  QSpinBox* seFontSize = nullptr;
  QComboBox* cbSampleText2 = nullptr;
  QPlainTextEdit* mmFontPreview = nullptr;
  TFramePreview* FPreviewFrame = nullptr;

 protected:
  // FormCreate.
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

 private:
  void FormShow();
  void FormDestroy();
  QWidget* AddPage(const char* aName, const char* aHeaderName, const char* aTitle);

  bool fCreating = true;
  bool fShown = false;
  std::optional<bool> fVisibleAtClose;
};

}  // namespace quillane

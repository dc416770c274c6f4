// The main window for the step tests: the data modules it needs, a collected
// exception handler, templates of any page count, page files and the
// warning box answered through its modal loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/window_placement.h"
#include "app/dialogs/wide_warning_form.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "app/main/main_form.h"
#include "font/container/font_container.h"
#include "font/container/unicode/global_font_data.h"
#include "platform/image_codecs.h"
#include "platform/temp_dir.h"
#include "rtl/string_list.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "templates/recognition/mp_pages.h"
#include "translation/qt/form_localization.h"

namespace quillane::testing {

// What reached the application's exception handler.
inline std::vector<std::string>& HandledExceptions() {
  static std::vector<std::string> messages;
  return messages;
}

// The settings the step tests change, restored afterwards.
struct TStepSettings {
  bool WarnBeforeReplacePage, WarnInformLoad, WarnBeforeTemplatePageTooSmall, WarnBeforeEmptyTemplateChange;
  bool PrintGuideLinesPage, PrintFirstTime;
  std::string LastKnownFolderSaveTemplateEmpty, LastKnownFolderSaveTemplateCompleted;
  int32_t LastTemplateUsed;

  static TStepSettings Take() {
    const TAppSettings& s = AppSettings();
    return {s.WarnBeforeReplacePage, s.WarnInformLoad, s.WarnBeforeTemplatePageTooSmall,
            s.WarnBeforeEmptyTemplateChange, s.PrintGuideLinesPage, s.PrintFirstTime,
            s.LastKnownFolderSaveTemplateEmpty, s.LastKnownFolderSaveTemplateCompleted, s.LastTemplateUsed};
  }
  void Restore() const {
    TAppSettings& s = AppSettings();
    s.WarnBeforeReplacePage = WarnBeforeReplacePage;
    s.WarnInformLoad = WarnInformLoad;
    s.WarnBeforeTemplatePageTooSmall = WarnBeforeTemplatePageTooSmall;
    s.WarnBeforeEmptyTemplateChange = WarnBeforeEmptyTemplateChange;
    s.PrintGuideLinesPage = PrintGuideLinesPage;
    s.PrintFirstTime = PrintFirstTime;
    s.LastKnownFolderSaveTemplateEmpty = LastKnownFolderSaveTemplateEmpty;
    s.LastKnownFolderSaveTemplateCompleted = LastKnownFolderSaveTemplateCompleted;
    s.LastTemplateUsed = LastTemplateUsed;
  }
};

// A warning box that was shown, and how it was answered.
struct TWarningSeen {
  std::string Caption;
  std::string Message;
  bool YesNo = false;
};

class TMainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    SetLangFolderSource([](std::string&) { return false; });
    // Ctrl pressed in one test must not ask the start-up question later.
    SetModifierSource([] { return Qt::KeyboardModifiers(); });
    SetMonitorAreaSource([] { return std::vector<TMonitor>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}; });
    fSavedSettings = TStepSettings::Take();
    fFontData = std::make_unique<TdmGlobalNon>();
    fIcons.reset(CreateForm<Tdm>(nullptr));
    HandledExceptions().clear();
    fSavedHandler = TExceptionHandler::ApplicationOnException();
    TExceptionHandler::SetApplicationOnException(
        [](const std::exception& aException) { HandledExceptions().push_back(aException.what()); });
    NewForm();
  }
  void TearDown() override {
    fForm.reset();
    // The window saved its settings when it closed.
    fSavedSettings.Restore();
    AppSettings().SaveToFile();
    TExceptionHandler::SetApplicationOnException(fSavedHandler);
    SetLangFolderSource({});
    SetModifierSource({});
    SetMonitorAreaSource({});
    fSavedSettings.Restore();
  }

  // A new window (it reads the settings file).
  void NewForm() {
    fForm.reset();
    fForm.reset(CreateForm<TMainFormQuillane>(nullptr));
    // The first-idle work (update check, welcome window) has tests of its own.
    fForm->IsFirstTime = false;
    // Small test pages; the size question has a test of its own.
    AppSettings().WarnBeforeTemplatePageTooSmall = false;
  }

  // Adds a template of aPages pages (2 x 2 cells, no signature) and
  // chooses it.
  void ChooseTemplate(int32_t aPages) {
    auto added = std::make_unique<TFontTemplate>();
    added->SetName("Test " + std::to_string(aPages));
    added->TableColumns = 2;
    added->TableRows = 2;
    for (int32_t i = 0; i < 4 * aPages; ++i) added->Characters().Add(65 + i);
    fForm->TheFontTemplates->Add(std::move(added));
    fForm->cbTemplateEmpty->addItem("test");
    fForm->cbTemplateEmpty->setCurrentIndex(fForm->cbTemplateEmpty->count() - 1);
    ASSERT_EQ(fForm->LogicalTotalPages, aPages);
  }

  // A page picture of one colour written as aName (its format by the
  // extension: .png, .jpg or .bmp).
  std::string PageFile(const std::string& aName, int32_t aWidth, int32_t aHeight, TColor32 aColor) const {
    TBitmap32 bitmap(aWidth, aHeight);
    bitmap.Clear(aColor);
    const std::string name = fFolder / aName;
    const std::string ext = name.substr(name.rfind('.'));
    WriteFileBytes(name, ext == ".png"   ? EncodePng(bitmap)
                         : ext == ".bmp" ? EncodeBmp(bitmap, 300)
                                         : EncodeJpeg(bitmap, 95, 300));
    return name;
  }

  // Answers every warning box with aYes (checking the box when asked) and
  // records what it said.
  void AnswerWarnings(bool aYes, bool aDontShowAgain = false) {
    auto* timer = new QTimer(fForm.get());
    QObject::connect(timer, &QTimer::timeout, timer, [this, aYes, aDontShowAgain] {
      auto* box = qobject_cast<TWideWarningForm*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      Warnings.push_back({box->windowTitle().toStdString(), box->lblMessage->text().toStdString(),
                          box->btnNo->isVisibleTo(box)});
      if (aDontShowAgain) box->cbDontShowAgain->setChecked(true);
      (aYes || !box->btnNo->isVisibleTo(box) ? box->btnYes : box->btnNo)->click();
    });
    timer->start(5);
  }

  // Runs the idle handler until the queue is empty.
  void OpenQueued() {
    while (fForm->FilesToBeOpened->Count() > 0) fForm->ApplicationIdle();
  }

  void GiveFont() { fForm->fFontContainer = std::make_unique<TFontContainer>(); }

  std::string Caption() const { return fForm->FPreviewFrame->gbCompletedTemplatePreview->title().toStdString(); }
  std::string Line(int32_t aIndex) const { return fForm->CompletedTemplateLines().value(aIndex).toStdString(); }
  TMPPage& Page(int32_t aIndex) const { return fForm->FMPPages->GetItem(aIndex); }

  TTempDir fFolder;
  std::vector<TWarningSeen> Warnings;
  TStepSettings fSavedSettings{};
  std::unique_ptr<TdmGlobalNon> fFontData;
  std::unique_ptr<Tdm> fIcons;
  std::unique_ptr<TMainFormQuillane> fForm;
  TExceptionHandler::TExceptionEvent fSavedHandler = nullptr;
};

}  // namespace quillane::testing

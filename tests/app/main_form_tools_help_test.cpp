// The main window's Tools and Help menus and its first-idle work: the
// update check and the welcome window, the help and web pages, the options
// dialog, and the template editor's result taken over (also when the
// templates file cannot be written).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/dialogs/options_form.h"
#include "app/dialogs/template_editor_form.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/main/help.h"
#include "app/support/font_step_support.h"
#include "app/support/main_form_fixture.h"
#include "app/update/update_form.h"
#include "font/primitives/value_formatting.h"
#include "platform/process_launcher.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using testing::TRecordingPresenter;

class ToolsHelp : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    TMainFormFixture::SetUp();
    fSavedWelcome = AppSettings().OptionsOnStartupShowWelcome;
    fSavedCaptionFormat = AppSettings().TemplateCaptionFormat;
    fPresenter = std::make_shared<TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
    SetLaunchHook([this](const std::string&, const std::vector<std::string>& aArgs) {
      Launched.insert(Launched.end(), aArgs.begin(), aArgs.end());
      return true;
    });
  }
  void TearDown() override {
    TUpdateForm::FreeFormEx();
    SetLaunchHook({});
    SetMessageDialogPresenter(nullptr);
    AppSettings().OptionsOnStartupShowWelcome = fSavedWelcome;
    AppSettings().TemplateCaptionFormat = fSavedCaptionFormat;
    SetValueDisplayMode(fSavedCaptionFormat == 0 ? 0 : 1);
    std::error_code ignored;
    if (fs::is_directory(TFontTemplates::TemplatesFileName(), ignored))
      fs::remove_all(TFontTemplates::TemplatesFileName(), ignored);
    TMainFormFixture::TearDown();
  }
  // Runs aAction on the modal dialog of class T that opens next.
  template <class T>
  static void OnModal(std::function<void(T*)> aAction) {
    QTimer::singleShot(0, [aAction] {
      auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr) return;
      QTimer::singleShot(3000, modal, [modal] {
        if (modal->isVisible()) modal->done(-1);
      });
      aAction(modal);
    });
  }
  QList<TWelcomeForm*> Welcomes() const { return fForm->findChildren<TWelcomeForm*>(); }
  // The template editor: Add, then OK.
  void AddTemplateThroughTheEditor() {
    OnModal<TTemplateEditorForm>([](TTemplateEditorForm* aEditor) {
      aEditor->btnAdd->click();
      aEditor->btnOk->click();
    });
    fForm->miToolsTemplateEditor->trigger();
  }

  bool fSavedWelcome = true;
  int32_t fSavedCaptionFormat = 0;
  std::shared_ptr<TRecordingPresenter> fPresenter;
  std::vector<std::string> Launched;
};

TEST_F(ToolsHelp, TheFirstIdleArmsTheUpdateCheckAndShowsTheWelcomeWhenAsked) {
  AppSettings().OptionsOnStartupShowWelcome = false;
  fForm->IsFirstTime = true;
  fForm->ApplicationIdle();
  ASSERT_NE(TUpdateForm::HeldForm(), nullptr);
  EXPECT_TRUE(TUpdateForm::HeldForm()->InBackground());
  EXPECT_TRUE(Welcomes().empty());

  AppSettings().OptionsOnStartupShowWelcome = true;
  NewForm();
  fForm->IsFirstTime = true;
  fForm->ApplicationIdle();
  ASSERT_EQ(Welcomes().size(), 1);
  TWelcomeForm* welcome = Welcomes().front();
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_FALSE(welcome->isModal());
  EXPECT_EQ(welcome->parentWidget(), fForm.get());
  // Only once.
  fForm->ApplicationIdle();
  EXPECT_EQ(Welcomes().size(), 1);
  // Closing it stores the box; the window closes later without touching it.
  welcome->cbShowStartup->setChecked(false);
  welcome->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Welcomes().empty());
  EXPECT_FALSE(AppSettings().OptionsOnStartupShowWelcome);
}

TEST_F(ToolsHelp, HelpAndWebPages) {
  fForm->miHelpContents->trigger();
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0],
            ApplicationTitleText() + " could not open the help file " + TSystemUtils::AppPath() + "Quillane.chm.");
  fForm->miOrvantaWebSite->trigger();
  fForm->miOnlineSupport->trigger();
  EXPECT_EQ(Launched, (std::vector<std::string>{WebLinkAddress(0, true), WebLinkAddress(1, true)}));
}

TEST_F(ToolsHelp, OptionsOkTakesTheSamplesAndTheCaptionFormatCancelKeepsThem) {
  const int32_t samples = fForm->fSamples->Count();
  ASSERT_GT(samples, 1);
  AppSettings().TemplateCaptionFormat = 0;
  SetValueDisplayMode(0);
  OnModal<TOptionsForm>([](TOptionsForm* aOptions) {
    aOptions->fSamples.Delete(0);
    aOptions->cbTemplateCaptions->setCurrentIndex(1);
    aOptions->btnCancel->click();
  });
  fForm->miToolsOptions->trigger();
  EXPECT_EQ(fForm->fSamples->Count(), samples);
  EXPECT_EQ(AppSettings().TemplateCaptionFormat, 0);
  EXPECT_EQ(ValueDisplayMode(), 0);

  OnModal<TOptionsForm>([](TOptionsForm* aOptions) {
    aOptions->fSamples.Delete(0);
    aOptions->cbTemplateCaptions->setCurrentIndex(1);
    aOptions->btnOK->click();
  });
  fForm->miToolsOptions->trigger();
  EXPECT_EQ(fForm->fSamples->Count(), samples - 1);
  EXPECT_EQ(AppSettings().TemplateCaptionFormat, 1);
  EXPECT_EQ(ValueDisplayMode(), 1);
  EXPECT_EQ(fForm->cbSampleText2->count(), samples);  // the samples and "Custom Sample Text"
}

TEST_F(ToolsHelp, TheTemplateEditorsResultIsSavedAndSelected) {
  const int32_t count = fForm->TheFontTemplates->Count();
  fForm->ShowFontStep();
  // Cancel changes nothing.
  OnModal<TTemplateEditorForm>([](TTemplateEditorForm* aEditor) {
    aEditor->btnAdd->click();
    aEditor->btnCancel->click();
  });
  fForm->miToolsTemplateEditor->trigger();
  EXPECT_EQ(fForm->TheFontTemplates->Count(), count);
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsFont);

  AddTemplateThroughTheEditor();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), count + 1);
  EXPECT_EQ(fForm->cbTemplateEmpty->count(), count + 1);
  EXPECT_EQ(fForm->cbTemplateEmpty->currentIndex(), count);
  EXPECT_EQ(fForm->cbTemplateEmpty->currentText().toStdString(), "New template (10x11) 1 page");
  EXPECT_EQ(fForm->ActiveFontTemplate, &fForm->TheFontTemplates->GetItem(count));
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsEmptyTemplate);
  EXPECT_TRUE(fPresenter->Messages.empty());
  TFontTemplates stored;
  stored.LoadFromFile();
  ASSERT_EQ(stored.Count(), count + 1);
  EXPECT_EQ(stored.GetItem(count).Name(), "New template");
}

TEST_F(ToolsHelp, ATemplatesFileThatCannotBeWrittenIsReportedAndTheListKept) {
  const int32_t count = fForm->TheFontTemplates->Count();
  const std::string file = TFontTemplates::TemplatesFileName();
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::create_directories(file + "/blocked");
  AddTemplateThroughTheEditor();
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0].rfind("The templates could not be saved to " + file + ".", 0), 0u)
      << fPresenter->Messages[0];
  EXPECT_EQ(fPresenter->Types[0], mtError);
  EXPECT_EQ(fForm->cbTemplateEmpty->count(), count + 1);
  EXPECT_EQ(fForm->cbTemplateEmpty->currentText().toStdString(), "New template (10x11) 1 page");
}

}  // namespace
}  // namespace quillane

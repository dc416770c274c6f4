// Not a test: the pictures a person looks at before a change to the windows
// is accepted, and the pictures of the README's walk-through. Disabled in
// every run; scripts/screenshots.sh runs it under Xvfb at scale 1 and 2,
// keeps the pictures outside the repository and copies the walk-through's
// pictures of scale 1 into docs/images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/adjust_metrics_form.h"
#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/template_editor_form.h"
#include "app/support/font_step_support.h"
#include "support/main_form_fixture.h"
#include "support/test_support.h"
#include "templates/support/template_page_generator.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

QString ShotsFolder() {
  const char* folder = std::getenv("QUILLANE_SHOTS_DIR");
  return folder != nullptr ? QString::fromLocal8Bit(folder) : QDir::tempPath();
}

class Screenshots : public testing::TMainFormFixture {
 protected:
  void Shoot(QWidget* aWindow, const char* aName) {
    aWindow->show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const QString dir = ShotsFolder();
    QDir().mkpath(dir);
    EXPECT_TRUE(aWindow->grab().save(dir + "/" + aName + ".png")) << aName;
    // Where it lies on the screen, frame included, for the person looking.
    const QRect frame = aWindow->frameGeometry();
    const QRect screen = aWindow->screen()->availableGeometry();
    std::printf("%s: frame %dx%d at %d,%d on %dx%d%s\n", aName, frame.width(), frame.height(), frame.x(), frame.y(),
                screen.width(), screen.height(), screen.contains(frame) ? "" : "  OUTSIDE THE SCREEN");
  }

  // The README's walk-through in the real window: the "Basic Character Set"
  // page written in every cell by the test page generator in place of a
  // scan, loaded through Load, generated through the real dialogs, metrics
  // adjusted, kerning added, saved as TrueType, WOFF2 and WOFF and
  // installed. The page and the fonts stay beside the pictures.
  void WalkThrough() {
    testing::UseAppFontconfig();
    TApplicationProgress progress;
    fForm->ProgressService = &progress;
    auto presenter = std::make_shared<testing::TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(presenter);
    const std::string folder = ShotsFolder().toStdString();

    int32_t index = -1;
    for (int32_t i = 0; i < fForm->TheFontTemplates->Count(); ++i)
      if (fForm->TheFontTemplates->GetItem(i).Name() == "Basic Character Set") index = i;
    ASSERT_GE(index, 0);
    fForm->cbTemplateEmpty->setCurrentIndex(index);
    fForm->ShowEmptyTemplateStep();
    Shoot(fForm.get(), "walk_1_template");

    const TFontTemplate& chosen = *fForm->ActiveFontTemplate;
    test_support::TTemplatePageGenerator generator(chosen, 1, 300);
    for (int32_t row = 0; row < chosen.TableRows; ++row)
      for (int32_t column = 0; column < chosen.TableColumns; ++column) {
        const int32_t codepoint = TemplateCellCodepoint(chosen, 1, column, row);
        if (chosen.PartOfSignature(1, column, row) < 0 && codepoint > 0)
          generator.AddLetter(column, row, codepoint);
      }
    test_support::TScanDistortion turned;
    turned.RotationDegrees = 0.5;
    const std::string pageFile = folder + "/completed_page.png";
    WriteFileBytes(pageFile, EncodePng(test_support::TTemplatePageGenerator::Distort(generator.Render(), turned)));

    // Load..., answered with the page.
    SetFileDialogHook([pageFile](TFileDialog& aDialog) {
      aDialog.FileName = pageFile;
      aDialog.Files = {pageFile};
      return true;
    });
    fForm->ShowCompletedTemplateStep();
    fForm->btnCompletedTemplateLoadSP->click();
    OpenQueued();
    ASSERT_TRUE(fForm->btnFontGenerate->isEnabled());
    Shoot(fForm.get(), "walk_2_completed_template");

    // The modal windows of Generate and Adjust Metrics, shot and answered.
    bool busy = false;
    auto* timer = new QTimer(fForm.get());
    QObject::connect(timer, &QTimer::timeout, timer, [this, &busy] {
      if (busy) return;
      busy = true;
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* setup = qobject_cast<TFontGenerateSetupForm*>(modal)) {
        setup->edFontName->setText("My Handwriting");
        Shoot(setup, "walk_3_font_setup");
        setup->btnOk->click();
      } else if (auto* metrics = qobject_cast<TAdjustMetricsForm*>(modal)) {
        Shoot(metrics, "walk_5_adjust_metrics");
        metrics->btnOk->click();
      }
      busy = false;
    });
    timer->start(20);
    fForm->btnFontGenerate->click();
    ASSERT_NE(fForm->fFontContainer, nullptr) << (presenter->Messages.empty() ? "" : presenter->Messages[0]);
    fForm->ShowFontStep();
    fForm->seFontSize->setValue(28);
    Shoot(fForm.get(), "walk_4_font");
    fForm->btnFontAdjustMetrics->click();
    fForm->btnFontAutoKern->click();
    delete timer;

    // Save Font and Save Web Font, answered with the proposed names in the
    // pictures' folder (the fonts of an earlier run removed first); then
    // Install.
    for (const char* ext : {".ttf", ".woff2", ".woff"}) std::remove((folder + "/My Handwriting" + ext).c_str());
    SetFileDialogHook([folder](TFileDialog& aDialog) {
      aDialog.FileName = folder + "/" + aDialog.FileName;
      return true;
    });
    EXPECT_TRUE(fForm->SaveFont());
    EXPECT_TRUE(fForm->SaveWebFont());
    fForm->sdWebFont->FilterIndex = 1;
    fForm->sdWebFont->FileName = "My Handwriting.woff";
    EXPECT_TRUE(fForm->SaveWebFont());
    SetFileDialogHook({});
    EXPECT_TRUE(fForm->InstallFont());
    for (const std::string& message : presenter->Messages) std::printf("message: %s\n", message.c_str());
    std::printf("fc-list: %s\n",
                testing_support::RunCommandTrimmed("fc-list : family file | grep 'My Handwriting'").c_str());
    fForm->ProgressService = nullptr;
    SetMessageDialogPresenter(nullptr);
  }
};

TEST_F(Screenshots, DISABLED_TheWindowsAPersonSees) {
  // Placed as at a first start on this screen.
  SetMonitorAreaSource({});
  ResetFormPosition(fForm.get());
  fForm->cbTemplateEmpty->setCurrentIndex(0);
  fForm->ShowEmptyTemplateStep();
  Shoot(fForm.get(), "main_step1_empty_template");
  fForm->ShowCompletedTemplateStep();
  Shoot(fForm.get(), "main_step2_completed_template");
  fForm->ShowFontStep();
  Shoot(fForm.get(), "main_step3_font");

  std::unique_ptr<TOptionsForm> options(CreateForm<TOptionsForm>(nullptr));
  options->Initialize();
  for (int page = 0; page < options->tcOptions->count(); ++page) {
    options->tcOptions->setCurrentIndex(page);
    Shoot(options.get(), ("options_page" + std::to_string(page + 1)).c_str());
  }
  options->hide();

  std::unique_ptr<TTemplateEditorForm> editor(CreateForm<TTemplateEditorForm>(nullptr));
  editor->Initialize();
  Shoot(editor.get(), "template_editor");
  editor->hide();

  std::unique_ptr<TAboutDialog> about(CreateForm<TAboutDialog>(nullptr));
  about->SetCredits(TMainFormQuillane::AboutCredits());
  Shoot(about.get(), "about");
  about->hide();

  std::unique_ptr<TFontGenerateSetupForm> setup(CreateForm<TFontGenerateSetupForm>(nullptr));
  Shoot(setup.get(), "font_setup");
  setup->hide();

  TApplicationProgress progress;
  std::unique_ptr<TGenerateOutlinesForm> generation(CreateForm<TGenerateOutlinesForm>(nullptr, nullptr, &progress));
  generation->setWindowTitle("Generating Font: Handwriting");
  generation->show();  // begins the progress
  progress.SetProgress(40);
  generation->lblInfo->setText("Tracing the characters of page 1");
  generation->lblTimeLeft->setText("About 33 seconds remaining.");
  Shoot(generation.get(), "generation_running");
  generation->ThreadError(nullptr, 3, 1, "Page 1 could not be read: no frame was found.");
  Shoot(generation.get(), "generation_failed");
  generation->btnCancel->click();
  generation.reset();

  WalkThrough();
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

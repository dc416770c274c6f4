// Not a test: the pictures a person looks at before a change to the windows
// is accepted. Disabled in every run; scripts/screenshots.sh runs it under
// Xvfb at scale 1 and 2 and keeps the pictures outside the repository.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/template_editor_form.h"
#include "support/main_form_fixture.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class Screenshots : public testing::TMainFormFixture {
 protected:
  void Shoot(QWidget* aWindow, const char* aName) {
    aWindow->show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const char* folder = std::getenv("QUILLANE_SHOTS_DIR");
    const QString dir = folder != nullptr ? QString::fromLocal8Bit(folder) : QDir::tempPath();
    QDir().mkpath(dir);
    EXPECT_TRUE(aWindow->grab().save(dir + "/" + aName + ".png")) << aName;
    // Where it lies on the screen, frame included, for the person looking.
    const QRect frame = aWindow->frameGeometry();
    const QRect screen = aWindow->screen()->availableGeometry();
    std::printf("%s: frame %dx%d at %d,%d on %dx%d%s\n", aName, frame.width(), frame.height(), frame.x(), frame.y(),
                screen.width(), screen.height(), screen.contains(frame) ? "" : "  OUTSIDE THE SCREEN");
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
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

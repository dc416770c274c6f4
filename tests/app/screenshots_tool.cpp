// Not a test: the pictures a person looks at before a change to the windows
// is accepted, and the pictures of the README's walk-through. Disabled in
// every run; scripts/screenshots.sh runs it under Xvfb at scale 1 and 2,
// keeps the pictures outside the repository and copies the walk-through's
// pictures of scale 1 into docs/images.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The handwriting the walk-through's page is written with: a face with small
// letters of its own (so that the a-z cells and the font made from them show
// small letters), read from its file rather than found by family, so that
// another font installed on the machine never takes its place.
const char* const kHandwriting = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf";

// The fontconfig configuration of the application tests (the sandbox's fonts
// folder, where Install puts the font), or, when scripts/screenshots.sh
// gives one of its own, the sandbox's fonts folder and cache over that one,
// so that the pictures keep to its fonts.
void UseShotsFontconfig() {
  const char* given = std::getenv("FONTCONFIG_FILE");
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (given == nullptr || data == nullptr || cache == nullptr) {
    testing::UseAppFontconfig();
    return;
  }
  const std::string fonts = std::string(data) + "/fonts";
  const std::string cacheDir = std::string(cache) + "/fontconfig";
  const std::string conf = std::string(cache) + "/fonts-shots.conf";
  if (conf == given) return;
  std::filesystem::create_directories(fonts);
  std::filesystem::create_directories(cacheDir);
  std::ofstream out(conf);
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      << "  <dir>" << fonts << "</dir>\n  <cachedir>" << cacheDir << "</cachedir>\n"
      << "  <include>" << given << "</include>\n</fontconfig>\n";
  out.close();
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
}

class Screenshots : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    testing::TMainFormFixture::SetUp();
    // A text cursor that blinks would be caught on or off by chance.
    fFlashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
  }
  void TearDown() override {
    QApplication::setCursorFlashTime(fFlashTime);
    testing::TMainFormFixture::TearDown();
  }

  // Where the window and the frame the window manager drew around it lie
  // on the screen, in the display's own pixels, as the X server tells
  // (xwininfo, and xprop for the frame's extents); empty while the window
  // has no frame.
  static QRect NativeFrame(QWidget* aWindow) {
    const std::string id = std::to_string(aWindow->winId());
    const std::string info = testing_support::RunCommand("xwininfo -id " + id + " 2>/dev/null; xprop -id " + id +
                                                         " _NET_FRAME_EXTENTS 2>/dev/null");
    auto number = [&info](const char* aLabel) {
      const size_t at = info.find(aLabel);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(aLabel));
    };
    const int x = number("Absolute upper-left X:");
    const int y = number("Absolute upper-left Y:");
    const int width = number("Width:");
    const int height = number("Height:");
    const size_t at = info.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
    int left = 0, right = 0, top = 0, bottom = 0;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || at == std::string::npos ||
        std::sscanf(info.c_str() + at, "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left, &right, &top,
                    &bottom) != 4 ||
        top <= 0)
      return QRect();
    return QRect(x - left, y - top, width + left + right, height + top + bottom);
  }

  // The main window as its own pixels; any other window with the frame and
  // title bar the window manager draws around it, taken from the screen
  // once the window manager has framed it and the picture no longer
  // changes (without a window manager, its own pixels too).
  static QPixmap Picture(QWidget* aWindow, bool aFramed) {
    if (!aFramed) return aWindow->grab();
    QRect frame;
    for (int i = 0; i < 100 && frame.isEmpty(); ++i) {
      QThread::msleep(10);
      QApplication::processEvents();
      frame = NativeFrame(aWindow);
    }
    if (frame.isEmpty()) return aWindow->grab();
    QImage last;
    for (int i = 0; i < 50; ++i) {
      QThread::msleep(20);
      for (int j = 0; j < 5; ++j) QApplication::processEvents();
      // The whole screen in its own pixels, cut to the frame.
      QImage picture = aWindow->screen()->grabWindow(0).toImage().copy(NativeFrame(aWindow));
      picture.setDevicePixelRatio(1);
      if (picture == last) break;
      last = picture;
    }
    return QPixmap::fromImage(last);
  }

  void Shoot(QWidget* aWindow, const char* aName) {
    aWindow->show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const QString dir = ShotsFolder();
    QDir().mkpath(dir);
    EXPECT_TRUE(Picture(aWindow, aWindow != fForm.get()).save(dir + "/" + aName + ".png")) << aName;
    // Where it lies on the screen, frame included, for the person looking.
    const QRect frame = aWindow->frameGeometry();
    const QRect screen = aWindow->screen()->availableGeometry();
    std::printf("%s: frame %dx%d at %d,%d on %dx%d%s\n", aName, frame.width(), frame.height(), frame.x(), frame.y(),
                screen.width(), screen.height(), screen.contains(frame) ? "" : "  OUTSIDE THE SCREEN");
  }

  // The README's walk-through in the real window: the "Basic Character Set"
  // page saved through Save As, written in every cell in Comic Neue by the
  // test page generator and turned a little in place of a scan, loaded
  // through Load, generated through the real dialogs, metrics adjusted,
  // kerning added, saved as TrueType, WOFF2 and WOFF and installed. The
  // pages and the fonts stay beside the pictures.
  void WalkThrough() {
    UseShotsFontconfig();
    ASSERT_TRUE(std::filesystem::exists(kHandwriting)) << "fonts-comic-neue is not installed";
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

    // The page as Save As writes it: header, captions and all.
    const std::string emptyFile = folder + "/empty_page.png";
    fForm->SaveTemplatePages(emptyFile, kSaveFormatPng, 300);
    TBitmap32 printed;
    TImageDecoder::Create(ReadFileBytes(emptyFile), emptyFile)->DecodeFrame(0, printed);
    const TFontTemplate& chosen = *fForm->ActiveFontTemplate;
    test_support::TTemplatePageGenerator generator(chosen, 1, 300);
    ASSERT_EQ(printed.Width(), generator.Layout().PageWidth);
    ASSERT_EQ(printed.Height(), generator.Layout().PageHeight);
    generator.SetLetterFont(kHandwriting);
    for (int32_t row = 0; row < chosen.TableRows; ++row)
      for (int32_t column = 0; column < chosen.TableColumns; ++column) {
        const int32_t codepoint = TemplateCellCodepoint(chosen, 1, column, row);
        if (chosen.PartOfSignature(1, column, row) < 0 && codepoint > 0)
          generator.AddLetter(column, row, codepoint);
      }
    test_support::TScanDistortion turned;
    turned.RotationDegrees = 0.5;
    const std::string pageFile = folder + "/completed_page.png";
    WriteFileBytes(pageFile,
                   EncodePng(test_support::TTemplatePageGenerator::Distort(generator.RenderOver(printed), turned)));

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

 private:
  int fFlashTime = 0;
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
  // The machine's figures and the year of the build pinned, so that the
  // picture is the same on every machine and in every year.
  about->lblWinVersion->setText("Linux 6.1 (x86_64)");
  about->lblMemory->setText("16 GB");
  about->lblCopyright->setText(QString::fromUtf8("Copyright \u00A9 2026 Orvanta"));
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

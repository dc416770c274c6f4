// The preview memo on a real X display (Xvfb with Qt's xcb platform): the
// private font draws the text, and the screen differs from the same text in
// the fallback face. The grab is kept in "artefacts" beside the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "app/support/under_xvfb.h"
#include "font/files/test_font.h"
#include "runtime/services/application_progress.h"
#include "support/main_form_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

void Wait(int aMilliseconds) {
  QEventLoop loop;
  QTimer::singleShot(aMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// The memo's part of the screen.
QImage MemoOnScreen(const QWidget& aMemo) {
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  return screen.copy(QRect(aMemo.mapToGlobal(QPoint(0, 0)), aMemo.size()));
}

int DarkPixels(const QImage& aImage) {
  int dark = 0;
  for (int y = 0; y < aImage.height(); ++y)
    for (int x = 0; x < aImage.width(); ++x)
      if (qGray(aImage.pixel(x, y)) < 96) ++dark;
  return dark;
}

class RealPreview : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      fRerun = true;
      return;
    }
    testing::TMainFormFixture::SetUp();
    fForm->ProgressService = &fProgress;
  }
  void TearDown() override {
    if (!fRerun) testing::TMainFormFixture::TearDown();
  }
  bool fRerun = false;
  TApplicationProgress fProgress;
};

TEST_F(RealPreview, ThePrivateFontDrawsTheMemo) {
  if (fRerun) {
    const std::string output = testing::RunUnderXvfb("RealPreview.*");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  fForm->fFontContainer = std::make_unique<TFontContainer>();
  test_font::MakeTestFont(*fForm->fFontContainer);
  // Line metrics, so that the lines stand apart on screen.
  TMetricsExtended& metrics = fForm->fFontContainer->FontMasters().DefaultMaster()->MetricsEx();
  metrics.SetAscender(800);
  metrics.SetDescender(-200);
  fForm->TheFullFontName2 = "Quillane Test";
  fForm->show();
  for (int i = 0; i < 100 && !fForm->windowHandle()->isExposed(); ++i) Wait(20);
  fForm->ShowFontStep();
  fForm->RefreshFontPreview();
  fForm->UpdateGUI();
  ASSERT_TRUE(fForm->FontPreview.Active);
  fForm->seFontSize->setValue(72);
  fForm->mmFontPreview->setPlainText("ABCD ABCD\nDCBA");
  Wait(400);
  const QImage preview = MemoOnScreen(*fForm->mmFontPreview);
  const std::filesystem::path artefacts = std::filesystem::current_path() / "artefacts";
  std::filesystem::create_directories(artefacts);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(artefacts / "font_preview_screen.png"));
  EXPECT_GT(DarkPixels(preview), 500);

  // The same text in the fallback face looks different.
  fForm->FontPreview.Active = false;
  fForm->ApplyPreviewFont();
  Wait(400);
  const QImage fallback = MemoOnScreen(*fForm->mmFontPreview);
  EXPECT_GT(DarkPixels(fallback), 0);
  EXPECT_NE(preview, fallback);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The options dialog's Template page on a real X display (Xvfb with Qt's
// xcb platform): the colour buttons' swatches as a person would see them.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <unistd.h>

#include "app/dialogs/options_form.h"
#include "runtime/settings/application_settings.h"
#include "support/test_support.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Runs an event loop for the given time, so painting and window events go on. A plain sleep would
// hold them back.
void Wait(int aMilliseconds) {
  QEventLoop loop;
  QTimer::singleShot(aMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(OptionsRealWindow, TheSwatchesShowOnTheTemplatePage) {
  // On another platform the test starts its own program again under Xvfb, limited to this suite,
  // and judges the run by its output. The child finds the xcb platform and takes the other path,
  // so it does not start itself again. The process number is written out because /proc/self in the
  // shell's command would mean a different process.
  if (QGuiApplication::platformName() != "xcb") {
    const std::string output = testing_support::RunCommand(
        "xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter=OptionsRealWindow.* 2>&1");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  InstallQtLocalization();
  TAppSettings& s = AppSettings();
  const bool ascender = s.TemplateGuideLineAscenderInclude, baseline = s.TemplateGuideLineBaselineInclude;
  const TColor ascenderColor = s.TemplateGuideLineAscenderColor, baselineColor = s.TemplateGuideLineBaselineColor;
  // One line on and one off, both in the same colour, give an enabled and a disabled button to
  // compare.
  s.TemplateGuideLineAscenderInclude = true;
  s.TemplateGuideLineBaselineInclude = false;
  s.TemplateGuideLineAscenderColor = RGBColor(255, 255, 153);
  s.TemplateGuideLineBaselineColor = RGBColor(255, 255, 153);
  std::unique_ptr<TOptionsForm> form(CreateForm<TOptionsForm>(nullptr));
  form->fSamples.RestoreDefaults();
  form->Initialize();
  form->tcOptions->setCurrentIndex(1);
  form->show();
  // Waits up to 100 x 20 ms = 2 s for the window to be exposed. The fixed wait after it leaves
  // time for the painting to reach the screen.
  for (int i = 0; i < 100 && !form->windowHandle()->isExposed(); ++i) Wait(20);
  Wait(300);
  // Window 0 stands for the whole screen, which is why the buttons' positions are mapped to global
  // coordinates below.
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();

  const QWidget* enabled = form->btnColorGuideLines[TOptionsForm::glAscender];
  ASSERT_EQ(enabled->size(), QSize(60, 24));
  const QPoint origin = enabled->mapToGlobal(QPoint(0, 0));
  auto at = [&](const QPoint& aOrigin, int aX, int aY) { return screen.pixelColor(aOrigin + QPoint(aX, aY)); };
  const QColor frame(172, 168, 153);
  // The frame covers columns 6 to 43. Columns 5 and 44 must already show something else.
  EXPECT_EQ(at(origin, 6, 12), frame);
  EXPECT_EQ(at(origin, 43, 12), frame);
  EXPECT_NE(at(origin, 44, 12), frame);
  EXPECT_NE(at(origin, 5, 12), frame);
  EXPECT_EQ(at(origin, 20, 12), QColor(255, 255, 153));

  const QWidget* disabled = form->btnColorGuideLines[TOptionsForm::glBaseline];
  EXPECT_FALSE(disabled->isEnabled());
  // The fading starts from the button face of the active palette, although the button itself is
  // disabled.
  const QColor face = disabled->palette().color(QPalette::Active, QPalette::Button);
  const TColor faded = FadedSwatchColor(RGBColor(255, 255, 153), RGBColor(face.red(), face.green(), face.blue()));
  // A TColor holds red in the lowest byte, then green, then blue.
  const QColor expected(faded & 0xFF, (faded >> 8) & 0xFF, (faded >> 16) & 0xFF);
  EXPECT_EQ(at(disabled->mapToGlobal(QPoint(0, 0)), 20, 12), expected);
  // The fixed result holds for this face colour only. Under a style with another face the
  // comparison above has to do.
  if (face == QColor(239, 239, 239)) {
    EXPECT_EQ(expected, QColor(245, 245, 206));
  }

  // The form is destroyed before the settings get their old values back.
  form.reset();
  s.TemplateGuideLineAscenderInclude = ascender;
  s.TemplateGuideLineBaselineInclude = baseline;
  s.TemplateGuideLineAscenderColor = ascenderColor;
  s.TemplateGuideLineBaselineColor = baselineColor;
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

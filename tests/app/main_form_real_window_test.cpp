// The main window on a real X display (Xvfb with Qt's xcb platform): the
// empty template's preview and a dropped page in the completed step, as a
// person would see them.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include "app/support/under_xvfb.h"
#include "support/main_form_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Pixels darker than mid-grey inside the widget's area of the screen.
int DarkPixels(const QImage& aScreen, const QWidget& aWidget) {
  // The screenshot covers the whole screen, so the widget's corner is mapped to screen coordinates
  // first. QRect's bottom() and right() are the last row and column inside the area, hence the <=
  // in the loops.
  const QRect area(aWidget.mapToGlobal(QPoint(0, 0)), aWidget.size());
  int dark = 0;
  for (int y = area.top(); y <= area.bottom() && y < aScreen.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < aScreen.width(); ++x)
      if (qGray(aScreen.pixel(x, y)) < 96) ++dark;
  return dark;
}

// Pixels of the given colour inside the widget's area.
int PixelsOf(const QImage& aScreen, const QWidget& aWidget, QRgb aColor) {
  const QRect area(aWidget.mapToGlobal(QPoint(0, 0)), aWidget.size());
  int count = 0;
  // The image bounds cut off what lies past the right or bottom edge of the screen. Both colours
  // are masked to 24 bits, so alpha plays no part in the match.
  for (int y = area.top(); y <= area.bottom() && y < aScreen.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < aScreen.width(); ++x)
      if ((aScreen.pixel(x, y) & 0xFFFFFFu) == (aColor & 0xFFFFFFu)) ++count;
  return count;
}

// A nested event loop keeps painting, expose events and timers running during the wait; a plain
// sleep would hold them up.
void Wait(int aMilliseconds) {
  QEventLoop loop;
  QTimer::singleShot(aMilliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

class RealWindow : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") {
      // Returning here leaves the base fixture without a window, so TearDown must skip its half
      // too.
      fRerun = true;
      return;
    }
    testing::TMainFormFixture::SetUp();
  }
  void TearDown() override {
    if (!fRerun) testing::TMainFormFixture::TearDown();
  }
  bool fRerun = false;
};

TEST_F(RealWindow, TheTemplateAndADroppedPageShow) {
  if (fRerun) {
    // The rerun has the xcb platform and takes the other branch. Looking for exactly one passed
    // test also catches a filter that matches nothing.
    const std::string output = testing::RunUnderXvfb("RealWindow.*");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  fForm->show();
  for (int i = 0; i < 100 && !fForm->windowHandle()->isExposed(); ++i) Wait(20);
  Wait(300);
  QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_GT(DarkPixels(screen, *fForm->ppTemplate), 500);

  const std::string page = PageFile("page.png", 400, 600, 0xFF0000FFu);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(page))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(fForm.get(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(fForm.get(), &drop);
  // The drop only queues the file, so the loop turns for up to 100 x 20 ms until the queue is
  // empty.
  for (int i = 0; i < 100 && fForm->FilesToBeOpened->Count() > 0; ++i) Wait(20);
  fForm->miViewCompletedTemplate->trigger();  // F6
  Wait(300);
  screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_EQ(fForm->FTemplateImage.Width(), 400);
  // The 400 x 600 page has 240000 pixels, so 10000 blue ones still allow a preview at about a
  // fifth of its size.
  EXPECT_GT(PixelsOf(screen, *fForm->FPreviewFrame->ppTemplateCompleted, qRgb(0, 0, 255)), 10000);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

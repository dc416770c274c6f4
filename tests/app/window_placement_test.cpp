#include "app/controls/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

const std::string kKey = "Software\\Orvanta\\Quillane\\9.0\\Position\\Test";

class WindowPlacement : public ::testing::Test {
 protected:
  void SetUp() override { UseWorkArea(QRect(0, 0, 1920, 1040)); }
  void TearDown() override { SetMonitorAreaSource({}); }
  static void UseWorkArea(const QRect& aWorkArea) {
    SetMonitorAreaSource([aWorkArea] {
      return std::vector<TMonitor>{{QRect(aWorkArea.topLeft(), QSize(aWorkArea.width(), aWorkArea.height() + 40)), aWorkArea}};
    });
  }
  QWidget fForm;
};

TEST_F(WindowPlacement, DefaultIsFivePercentInsetWithHalvesToEven) {
  EXPECT_EQ(DefaultPlacement(QRect(0, 0, 1920, 1040)), QRect(96, 52, 1728, 936));
  EXPECT_EQ(DefaultPlacement(QRect(0, 0, 1680, 1050)), QRect(84, 52, 1512, 945));
  ResetFormPosition(&fForm);
  EXPECT_EQ(fForm.geometry(), QRect(96, 52, 1728, 936));
}

TEST_F(WindowPlacement, FieldsAreReadOneByOne) {
  int f[6] = {};
  ASSERT_TRUE(ParsePlacement("1,0,200,100,800,600", f));
  EXPECT_EQ(f[4], 800);
  EXPECT_EQ(f[5], 600);
  ASSERT_TRUE(ParsePlacement("1,0,200,100,800", f));
  EXPECT_EQ(f[5], 800);
  EXPECT_FALSE(ParsePlacement(",1,0,200,100,800,600", f));
  EXPECT_FALSE(ParsePlacement("1,0,x,100,800,600", f));
  EXPECT_FALSE(ParsePlacement("1,0,,100,800,600", f));
}

TEST_F(WindowPlacement, SavedPlacementRestoresWhenItsCentreIsInAWorkArea) {
  fForm.setGeometry(200, 100, 800, 600);
  SaveFormPosition(&fForm, kKey, true, true);
  std::string text;
  ASSERT_TRUE(ReadRegistryText(kKey, "Position", text));
  EXPECT_EQ(text, "1,0,200,100,800,600");
  QWidget other;
  EXPECT_TRUE(RestoreFormPosition(&other, kKey, true, true));
  EXPECT_EQ(other.geometry(), QRect(200, 100, 800, 600));

  // Centre on a monitor no longer attached, a leading comma: the default.
  ASSERT_TRUE(WriteRegistryText(kKey, "Position", "1,0,3000,100,800,600"));
  EXPECT_FALSE(RestoreFormPosition(&other, kKey, true, true));
  EXPECT_EQ(other.geometry(), QRect(96, 52, 1728, 936));
  ASSERT_TRUE(WriteRegistryText(kKey, "Position", ",1,0,200,100,800,600"));
  EXPECT_FALSE(RestoreFormPosition(&other, kKey, true, true));
  EXPECT_FALSE(RestoreFormPosition(&other, kKey + "\\Missing", true, true));
}

TEST_F(WindowPlacement, StoredMaximizedNeedsBothFlags) {
  ASSERT_TRUE(WriteRegistryText(kKey, "Position", "1,1,200,100,800,600"));
  for (const auto& [restoreMaximized, setShowState, maximized] :
       {std::tuple{true, true, true}, {false, true, false}, {true, false, false}}) {
    QWidget form;
    EXPECT_TRUE(RestoreFormPosition(&form, kKey, restoreMaximized, setShowState));
    EXPECT_EQ(form.windowState().testFlag(Qt::WindowMaximized), maximized) << restoreMaximized << setShowState;
  }
}

// A placement stored at another scale may be larger than the screen it
// comes back on. Its centre is on the screen, so it is restored, fitted into
// the work area with room for the title bar the window manager adds: the
// form is not framed yet, so a title bar is assumed.
TEST_F(WindowPlacement, ARestoredPlacementKeepsItsFrameInTheWorkArea) {
  struct TCase {
    QRect WorkArea;
    const char* Stored;
    QRect Restored;
  };
  const int title = kAssumedDecoration.top();
  for (const TCase& c : {
           // Taller and wider than the area: as large as the room, inside it.
           TCase{QRect(0, 0, 1920, 1040), "1,0,-200,-100,3840,2160", QRect(0, title, 1920, 1040 - title)},
           // Too tall only: the top moves up, no higher than the title bar.
           {QRect(0, 0, 1920, 1040), "1,0,100,100,900,1600", QRect(100, title, 900, 1040 - title)},
           // Wider than the area to its right: moved left to stay inside.
           {QRect(0, 0, 1920, 1040), "1,0,1000,100,1600,600", QRect(320, 100, 1600, 600)},
           // Inside already, title bar included: unchanged, however small.
           {QRect(0, 0, 1920, 1040), "1,0,200,100,800,600", QRect(200, 100, 800, 600)},
           {QRect(0, 0, 1920, 1040), "1,0,500,400,80,60", QRect(500, 400, 80, 60)},
           // Stored at scale 1 on 1600 x 1000 and restored at scale 2 (a work
           // area of 800 x 500): the whole screen less the title bar.
           {QRect(0, 0, 800, 500), "1,0,100,60,1200,800", QRect(0, title, 800, 500 - title)},
           // Stored at scale 2 with the title bar above the screen, restored
           // at scale 1: moved down under it.
           {QRect(0, 0, 1600, 1000), "1,0,0,0,800,500", QRect(0, title, 800, 500)},
           // Below a panel at the top of the screen.
           {QRect(0, 28, 1366, 740), "1,0,68,30,1229,691", QRect(68, 28 + title, 1229, 691)},
       }) {
    UseWorkArea(c.WorkArea);
    ASSERT_TRUE(WriteRegistryText(kKey, "Position", c.Stored));
    QWidget form;
    EXPECT_TRUE(RestoreFormPosition(&form, kKey, true, true)) << c.Stored;
    EXPECT_EQ(form.geometry(), c.Restored) << c.Stored;
  }
  // The default placement leaves room for the title bar too: 5 % of a
  // 500-pixel area is less than a title bar.
  UseWorkArea(QRect(0, 0, 800, 500));
  ResetFormPosition(&fForm);
  EXPECT_EQ(fForm.geometry(), QRect(40, title, 720, 450));
}

// Work areas of a scale-1 and a scale-2 screen (device-independent pixels),
// with the frames a window manager puts around a window there.
TEST_F(WindowPlacement, TheFrameFitsIntoTheWorkArea) {
  struct TCase {
    const char* Name;
    QRect Client;
    QRect WorkArea;
    QMargins Frame;
    QSize Minimum;
    QRect Fitted;
  };
  // openbox: a 22-pixel title bar, 1-pixel sides, a 5-pixel bottom edge;
  // at scale 2 that is 11 and 3 device-independent pixels (sides round up).
  const QMargins openbox(1, 22, 1, 5);
  const QMargins openboxAt2(1, 11, 1, 3);
  for (const TCase& c : {
           TCase{"inside already", QRect(200, 100, 800, 600), QRect(0, 0, 1920, 1040), openbox, QSize(),
                 QRect(200, 100, 800, 600)},
           {"at the corner, scale 1", QRect(0, 0, 800, 500), QRect(0, 0, 1600, 1000), openbox, QSize(),
            QRect(1, 22, 800, 500)},
           {"the whole screen, scale 2", QRect(0, 0, 800, 500), QRect(0, 0, 800, 500), openboxAt2, QSize(),
            QRect(1, 11, 798, 486)},
           {"larger than the screen, scale 2", QRect(100, 60, 1200, 800), QRect(0, 0, 800, 500), openboxAt2,
            QSize(), QRect(1, 11, 798, 486)},
           {"at scale 1.75", QRect(96, 52, 1728, 936), QRect(0, 0, 1097, 617), QMargins(1, 13, 1, 3), QSize(),
            QRect(1, 13, 1095, 601)},
           {"below a panel", QRect(68, 38, 1229, 691), QRect(0, 28, 1366, 740), QMargins(4, 28, 4, 4), QSize(),
            QRect(68, 56, 1229, 691)},
           {"past the bottom", QRect(300, 400, 640, 480), QRect(0, 0, 1366, 768), openbox, QSize(),
            QRect(300, 283, 640, 480)},
           {"on a second monitor", QRect(3000, -10, 400, 300), QRect(1920, 0, 1280, 1024), openbox, QSize(),
            QRect(2799, 22, 400, 300)},
           {"too small, scale 2", QRect(100, 100, 200, 100), QRect(0, 0, 800, 500), openboxAt2, QSize(700, 300),
            QRect(99, 100, 700, 300)},
           // A minimum larger than the screen: the title bar stays on it.
           {"minimum past the screen", QRect(0, 0, 400, 300), QRect(0, 0, 800, 500), openboxAt2, QSize(900, 560),
            QRect(1, 11, 798, 486)},
           {"no frame", QRect(-200, -100, 3840, 2160), QRect(0, 0, 1920, 1040), QMargins(), QSize(),
            QRect(0, 0, 1920, 1040)},
       }) {
    const QRect fitted = FitIntoWorkArea(c.Client, c.WorkArea, c.Minimum, c.Frame);
    EXPECT_EQ(fitted, c.Fitted) << c.Name;
    if (c.Minimum.width() <= c.WorkArea.width() && c.Minimum.height() <= c.WorkArea.height()) {
      EXPECT_TRUE(c.WorkArea.contains(fitted.marginsAdded(c.Frame))) << c.Name;
    }
  }
}

// Once shown and framed (the off-screen platform frames a window with 2
// pixels on every side), a restored form is placed again with its real frame.
TEST_F(WindowPlacement, AShownFormIsPlacedAgainWithItsRealFrame) {
  ASSERT_TRUE(WriteRegistryText(kKey, "Position", "1,0,0,0,1920,1040"));
  QWidget form;
  ASSERT_TRUE(RestoreFormPosition(&form, kKey, true, true));
  form.show();
  for (int i = 0; i < 20 && !form.windowHandle()->isExposed(); ++i) QApplication::processEvents();
  QApplication::processEvents();
  ASSERT_FALSE(form.windowHandle()->frameMargins().isNull());
  EXPECT_TRUE(QRect(0, 0, 1920, 1040).contains(form.frameGeometry()))
      << form.frameGeometry().x() << "," << form.frameGeometry().y() << " " << form.frameGeometry().width() << "x"
      << form.frameGeometry().height();
  EXPECT_EQ(form.geometry(), QRect(2, 30, 1916, 1008));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

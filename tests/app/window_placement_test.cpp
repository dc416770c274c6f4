#include "app/controls/window_placement.h"

#include <gtest/gtest.h>

#include <QWidget>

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
// the work area.
TEST_F(WindowPlacement, ARestoredPlacementFitsTheWorkArea) {
  struct TCase {
    const char* Stored;
    QSize Minimum;
    QRect Restored;
  };
  for (const TCase& c : {
           // Taller and wider than the area: as large as the area, inside it.
           TCase{"1,0,-200,-100,3840,2160", QSize(0, 0), QRect(0, 0, 1920, 1040)},
           // Too tall only: the top moves up so that the bottom is inside.
           {"1,0,100,100,900,1600", QSize(0, 0), QRect(100, 0, 900, 1040)},
           // Wider than the area to its right: moved left to stay inside.
           {"1,0,1000,100,1600,600", QSize(0, 0), QRect(320, 100, 1600, 600)},
           // Inside already: unchanged, however small.
           {"1,0,200,100,800,600", QSize(0, 0), QRect(200, 100, 800, 600)},
           {"1,0,500,400,80,60", QSize(0, 0), QRect(500, 400, 80, 60)},
       }) {
    ASSERT_TRUE(WriteRegistryText(kKey, "Position", c.Stored));
    QWidget form;
    EXPECT_TRUE(RestoreFormPosition(&form, kKey, true, true)) << c.Stored;
    EXPECT_EQ(form.geometry(), c.Restored) << c.Stored;
  }
  EXPECT_EQ(FitIntoWorkArea(QRect(0, 0, 100, 100), QRect(0, 0, 50, 40), QSize(200, 200)), QRect(0, 0, 50, 40));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

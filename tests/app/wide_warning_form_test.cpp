// The warning box with its "Don't show this warning again" box, answered
// through the modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "app/dialogs/wide_warning_form.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Acts on the warning once its modal loop runs.
void WhenShown(std::function<void(TWideWarningForm&)> aAct) {
  // ShowWideWarning blocks until the box is closed, so the action is queued before that call and
  // runs inside its modal loop. aAct must close the box. The timer fires once, so each box shown
  // needs its own WhenShown.
  QTimer::singleShot(0, [aAct] {
    auto* form = qobject_cast<TWideWarningForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    aAct(*form);
  });
}

// Sent straight to the form, so the result does not depend on keyboard focus. sendEvent delivers
// at once and does not take ownership, which allows the event to live on the stack.
void PressEscape(QWidget& aForm) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&aForm, &press);
}

class WideWarning : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtLocalization(); }
};

TEST_F(WideWarning, YesAndNoAreACentredPair) {
  WhenShown([](TWideWarningForm& aForm) {
    // Both positions are measured from the middle with 4 pixels on each side, leaving a gap of 8.
    // In a form 400 wide with buttons of 80, Yes starts at 116 and ends at 196, and No starts at
    // 204.
    const int cw = aForm.width();
    EXPECT_EQ(aForm.windowTitle(), "Confirm");
    EXPECT_EQ(aForm.lblMessage->text(), "Go on?");
    EXPECT_EQ(aForm.btnYes->x(), cw / 2 - aForm.btnYes->width() - 4);
    EXPECT_EQ(aForm.btnNo->x(), cw / 2 + 4);
    EXPECT_TRUE(aForm.btnNo->isVisible());
    aForm.btnNo->click();
  });
  const TWideWarningResult result = ShowWideWarning(nullptr, "Confirm", "Go on?", true);
  EXPECT_EQ(result.ModalResult, mrNo);
  EXPECT_TRUE(result.ShowAgain);
}

TEST_F(WideWarning, OneButtonIsACentredOkGivingYes) {
  WhenShown([](TWideWarningForm& aForm) {
    // With a single button the Yes button is relabelled, so callers still get mrYes for OK.
    EXPECT_EQ(aForm.btnYes->text(), "OK");
    EXPECT_FALSE(aForm.btnNo->isVisible());
    EXPECT_EQ(aForm.btnYes->x(), (aForm.width() - aForm.btnYes->width()) / 2);
    aForm.btnYes->click();
  });
  const TWideWarningResult result = ShowWideWarning(nullptr, "Note", "Text", false);
  EXPECT_EQ(result.ModalResult, mrYes);
  EXPECT_TRUE(result.ShowAgain);
}

TEST_F(WideWarning, TheBoxLeavesOnlyYes) {
  // Checked, No is off; Esc still cancels and reports the box.
  WhenShown([](TWideWarningForm& aForm) {
    aForm.cbDontShowAgain->setChecked(true);
    EXPECT_FALSE(aForm.btnNo->isEnabled());
    // Toggled back and forth to show that No follows the box both ways and is not just switched
    // off once.
    aForm.cbDontShowAgain->setChecked(false);
    EXPECT_TRUE(aForm.btnNo->isEnabled());
    aForm.cbDontShowAgain->setChecked(true);
    PressEscape(aForm);
  });
  TWideWarningResult result = ShowWideWarning(nullptr, "Confirm", "Go on?", true);
  EXPECT_EQ(result.ModalResult, mrCancel);
  // ShowAgain reports the box even for a cancelled warning, so a caller that should remember the
  // choice only after Yes must also look at ModalResult.
  EXPECT_FALSE(result.ShowAgain);

  WhenShown([](TWideWarningForm& aForm) {
    aForm.cbDontShowAgain->setChecked(true);
    aForm.btnYes->click();
  });
  result = ShowWideWarning(nullptr, "Confirm", "Go on?", true);
  EXPECT_EQ(result.ModalResult, mrYes);
  EXPECT_FALSE(result.ShowAgain);
}

TEST_F(WideWarning, IconsByTypeAndNoneForCustom) {
  for (const auto& [type, icon] : {std::pair{mtWarning, true}, {mtError, true}, {mtCustom, false}}) {
    // Built without being shown, so Initialize is called by hand. DlgType has to be set before it,
    // since the icon is chosen there.
    std::unique_ptr<TWideWarningForm> form(CreateForm<TWideWarningForm>(nullptr));
    EXPECT_EQ(form->MessageString, "Message");
    form->DlgType = type;
    form->Initialize();
    EXPECT_EQ(form->imgIcon != nullptr, icon) << type;
    // For mtCustom imgIcon stays null, so its position and pixmap can be read only in the other
    // cases.
    if (icon) {
      EXPECT_EQ(form->imgIcon->pos(), QPoint(16, 16));
      EXPECT_FALSE(form->imgIcon->pixmap().isNull());
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

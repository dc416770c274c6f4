/*
 * Checks which button a message dialog makes the default, which captions it gives its buttons, and
 * what a call returns with and without a presenter. TranslatedMessageDlg passes a request holding
 * the message, captions and default button to the installed presenter and returns that presenter's
 * result. The caption source and the presenter stay set until replaced, so each test that sets one
 * resets it with nullptr.
 */
#include "translation/message_dialog.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TranslatedMessageDlg, DefaultButtonRule) {
  struct Case {
    TMsgDlgButtons buttons;
    TMsgDlgBtn expected;
  };
  // OK wins over Yes even when Yes is listed first, Yes comes next, and a set with neither gives
  // Retry, the empty set included.
  const Case cases[] = {
      {{mbYes, mbNo}, mbYes},
      {{mbAbort, mbIgnore}, mbRetry},  // Retry even when absent
      {{mbOK, mbCancel}, mbOK},
      {{mbYes, mbOK}, mbOK},
      {{}, mbRetry},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultMessageDialogButton(c.buttons), c.expected) << c.buttons.Bits();
}

TEST(TranslatedMessageDlg, CaptionsFollowTheOrderOfTheButtonKinds) {
  EXPECT_EQ(DefaultButtonCaptions({mbClose, mbOK, mbYes, mbNoToAll}),
            (TButtonCaptions{"&Yes", "OK", "N&o to All", "&Close"}));
  // The language manager's captions replace the platform's.
  SetButtonCaptionSource([](TMsgDlgButtons aButtons) {
    TButtonCaptions captions = DefaultButtonCaptions(aButtons);
    for (std::string& c : captions) c = "[" + c + "]";
    return captions;
  });
  const TMessageDialogRequest r = BuildMessageDialogRequest("Save?", mtConfirmation, {mbYes, mbNo, mbCancel}, 7);
  EXPECT_EQ(r.Captions, (TButtonCaptions{"[&Yes]", "[&No]", "[Cancel]"}));
  EXPECT_EQ(r.DefaultButton, mbYes);
  EXPECT_EQ(r.HelpCtx, 7);
  EXPECT_EQ(r.DlgType, mtConfirmation);
  // Without this reset the bracketed captions could reach the presenter test, which expects the
  // plain "&Yes" and "&No".
  SetButtonCaptionSource(nullptr);
}

class RecordingPresenter : public IMessageDialogPresenter {
 public:
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    fLast = aRequest;
    return mrNo;
  }
  TMessageDialogRequest fLast;
};

TEST(TranslatedMessageDlg, ThePresenterShowsTheDialogAndGivesTheResult) {
  // With no presenter installed the call returns mrNone at once instead of failing.
  EXPECT_EQ(TranslatedMessageDlg("no window yet", mtError, {mbOK}, 0), mrNone);
  auto presenter = std::make_shared<RecordingPresenter>();
  SetMessageDialogPresenter(presenter);
  EXPECT_EQ(TranslatedMessageDlg("Replace?", mtWarning, {mbYes, mbNo}, 0), mrNo);
  EXPECT_EQ(presenter->fLast.Msg, "Replace?");
  EXPECT_EQ(presenter->fLast.DefaultButton, mbYes);
  EXPECT_EQ(presenter->fLast.Captions, (TButtonCaptions{"&Yes", "&No"}));
  SetMessageDialogPresenter(nullptr);
  EXPECT_EQ(TranslatedMessageDlg("gone", mtError, {mbOK}, 0), mrNone);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

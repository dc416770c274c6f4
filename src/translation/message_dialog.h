// The message dialog with translated button captions. The dialog itself is
// shown by the application window through a presenter it installs; this
// module decides the default button, gathers the captions and hands both
// over. Without a presenter (no window yet, or a program without one) the
// message goes to standard error and the result is mrNone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/enum_set.h"

namespace quillane {

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

using TButtonCaptions = std::vector<std::string>;

// Modal results of a dialog.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrHelp = 9;
constexpr TModalResult mrTryAgain = 10;
constexpr TModalResult mrContinue = 11;
constexpr TModalResult mrAll = 12;
constexpr TModalResult mrNoToAll = 13;
constexpr TModalResult mrYesToAll = 14;

// Everything the presenter needs to show one dialog: Captions holds one
// caption per member of Buttons, in the order of the button kinds.
struct TMessageDialogRequest {
  std::string Msg;
  TMsgDlgType DlgType = mtCustom;
  TMsgDlgButtons Buttons;
  int32_t HelpCtx = 0;
  TMsgDlgBtn DefaultButton = mbOK;
  TButtonCaptions Captions;
};

class IMessageDialogPresenter {
 public:
  virtual ~IMessageDialogPresenter() = default;
  // Shows the dialog centred on the screen, without a help file, and
  // returns the modal result the user chose.
  virtual TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) = 0;
};

// Installed by the application window (nullptr removes it).
void SetMessageDialogPresenter(std::shared_ptr<IMessageDialogPresenter> aPresenter);

// Where the translated captions come from: the language manager installs
// its caption lookup; until then the platform's English captions are used.
using TButtonCaptionSource = std::function<TButtonCaptions(TMsgDlgButtons)>;
void SetButtonCaptionSource(TButtonCaptionSource aSource);

// mbOK when the buttons hold it, else mbYes when they hold it, else mbRetry
// (whether or not the buttons hold it).
TMsgDlgBtn DefaultMessageDialogButton(TMsgDlgButtons aButtons);
// The platform's captions ("&Yes", "OK", ...) of the buttons in kind order.
TButtonCaptions DefaultButtonCaptions(TMsgDlgButtons aButtons);
// The request TranslatedMessageDlg hands to the presenter.
TMessageDialogRequest BuildMessageDialogRequest(const std::string& aMsg, TMsgDlgType aDlgType,
                                                TMsgDlgButtons aButtons, int32_t aHelpCtx);

TModalResult TranslatedMessageDlg(const std::string& aMsg, TMsgDlgType aDlgType, TMsgDlgButtons aButtons,
                                  int32_t aHelpCtx);

}  // namespace quillane

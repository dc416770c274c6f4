/*
 * Turns a message and its button set into a request and hands it to the installed presenter, or
 * prints the text when there is none. The presenter and the caption source are globals behind one
 * mutex. Each is copied under the lock and called after its release, so a callback may install a
 * replacement or open another dialog without deadlocking.
 */
#include "translation/message_dialog.h"

#include <cstdio>
#include <mutex>

namespace quillane {

namespace {

// Indexed by TMsgDlgBtn, so the order must follow that enumeration: mbHelp is 10 and mbClose 11.
constexpr const char* kDefaultCaptions[12] = {"&Yes",   "&No",        "OK",          "Cancel",
                                              "&Abort", "&Retry",     "&Ignore",     "&All",
                                              "N&o to All", "Yes to &All", "&Help", "&Close"};

std::mutex gLock;
std::shared_ptr<IMessageDialogPresenter> gPresenter;
TButtonCaptionSource gCaptionSource;

}  // namespace

void SetMessageDialogPresenter(std::shared_ptr<IMessageDialogPresenter> aPresenter) {
  std::lock_guard<std::mutex> lock(gLock);
  gPresenter = std::move(aPresenter);
}

void SetButtonCaptionSource(TButtonCaptionSource aSource) {
  std::lock_guard<std::mutex> lock(gLock);
  gCaptionSource = std::move(aSource);
}

TMsgDlgBtn DefaultMessageDialogButton(TMsgDlgButtons aButtons) {
  if (aButtons.Contains(mbOK)) return mbOK;
  if (aButtons.Contains(mbYes)) return mbYes;
  return mbRetry;
}

TButtonCaptions DefaultButtonCaptions(TMsgDlgButtons aButtons) {
  TButtonCaptions captions;
  // The enumeration sets the order, not the caller: a set of mbOK and mbYes gives "&Yes", then
  // "OK".
  for (int kind = mbYes; kind <= mbClose; ++kind)
    if (aButtons.Contains(static_cast<TMsgDlgBtn>(kind))) captions.emplace_back(kDefaultCaptions[kind]);
  return captions;
}

TMessageDialogRequest BuildMessageDialogRequest(const std::string& aMsg, TMsgDlgType aDlgType,
                                                TMsgDlgButtons aButtons, int32_t aHelpCtx) {
  TButtonCaptionSource source;
  {
    std::lock_guard<std::mutex> lock(gLock);
    source = gCaptionSource;
  }
  TMessageDialogRequest request;
  request.Msg = aMsg;
  request.DlgType = aDlgType;
  request.Buttons = aButtons;
  request.HelpCtx = aHelpCtx;
  request.DefaultButton = DefaultMessageDialogButton(aButtons);
  // An empty std::function tests false, which selects the built-in captions.
  request.Captions = source ? source(aButtons) : DefaultButtonCaptions(aButtons);
  return request;
}

TModalResult TranslatedMessageDlg(const std::string& aMsg, TMsgDlgType aDlgType, TMsgDlgButtons aButtons,
                                  int32_t aHelpCtx) {
  // Built before the presenter is looked up, so the caption source runs even when the message only
  // goes to standard error.
  const TMessageDialogRequest request = BuildMessageDialogRequest(aMsg, aDlgType, aButtons, aHelpCtx);
  std::shared_ptr<IMessageDialogPresenter> presenter;
  {
    std::lock_guard<std::mutex> lock(gLock);
    // The copied shared_ptr keeps the presenter alive until its dialog returns, even if another is
    // installed meanwhile.
    presenter = gPresenter;
  }
  if (!presenter) {
    std::fprintf(stderr, "%s\n", aMsg.c_str());
    return mrNone;
  }
  return presenter->ShowMessageDialog(request);
}

}  // namespace quillane

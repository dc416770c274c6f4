// The modal dialog under which a worker of the progress-thread family runs:
// it starts the worker when shown, mirrors its progress through the
// application-wide progress service, lets the user cancel, shows a worker
// error in place (red bar, the button turned into Close) and hands the
// worker's outcome back as an action status. The worker reaches the dialog
// only through its synchronised events, so all of this runs on the main
// thread.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <string>

#include "runtime/services/application_progress.h"
#include "runtime/threads/progress_thread.h"
#include "translation/language_manager.h"
#include "translation/message_dialog.h"
#include "translation/qt/base_forms.h"

namespace quillane {

// Defined once, beside the optical metrics worker that shares it.
extern const TSnippetRec GlobalTextCancelling;

// How the bar is drawn.
enum class TProgressBarState : uint8_t { pbsNormal, pbsPaused, pbsError };

// Colours the bar by its state (yellow paused, red error).
void SetProgressBarState(QProgressBar* aBar, TProgressBarState aState);

class TProgressDialog : public TOVBaseForm, public IApplicationProcessListener {
  Q_OBJECT

 public:
  // Registers the dialog as a listener of aApplicationProgress; neither the
  // service nor the worker is owned.
  TProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress, TProgressThreadEx* aThread);
  ~TProgressDialog() override;

  TProgressThreadEx* Thread() const { return fThread; }
  TProgressBarState BarState() const { return fBarState; }

  // The button: the first press asks the worker to stop; after an error it
  // closes the dialog.
  void btnCancelClick();

  // IApplicationProcessListener
  void ProgressBegun(TApplicationProgress& aSender) override;
  void ProgressEnded(TApplicationProgress& aSender) override;
  void ProgressChanged(TApplicationProgress& aSender, const std::string& aAction, int32_t aProgress) override;
  void ProgressStateChanged(TApplicationProgress& aSender, TApplicationProgressState aState) override;

  // Esc acts as the button.
  void reject() override;
  // Every way of closing passes the close query; the progress ends here.
  void done(int aResult) override;

  QLabel* lblAction = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

 private:
  void ThreadProgress(const std::string& aProgressTitle, int32_t aProgressPercentage);
  void ThreadFinished(TProgressThreadState aFinishedState, const std::string& aFinishedText);
  bool CloseQuery(int aResult) const;
  void SetBarState(TProgressBarState aState);
  void FitMessage();

  bool fButtonClicked = false;
  TApplicationProgress* fApplicationProgress = nullptr;
  TProgressThreadEx* fThread = nullptr;
  bool fInProgress = false;
  bool fStarted = false;
  bool fAbortedReported = false;
  TModalResult fButtonResult = mrNone;
  TProgressBarState fBarState = TProgressBarState::pbsNormal;
};

// Runs aThread (created suspended, owned and freed by the caller) under the
// dialog captioned aCaption and gives its outcome; raises when the
// application progress service does not exist.
TActionStatus ShowProgressDialog(QWidget* aOwner, TProgressThreadEx* aThread, const std::string& aCaption);
// The same with a given service.
TActionStatus ShowProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress,
                                 TProgressThreadEx* aThread, const std::string& aCaption);

}  // namespace quillane

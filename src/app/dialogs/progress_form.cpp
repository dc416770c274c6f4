/*
 * Runs a worker under a modal dialog and turns its final state into an action status. The first
 * show begins progress on the service and then starts the worker. Worker reports go to the
 * service, and its listener callbacks then update the label, bar and cursor. An outcome either
 * closes the dialog or, on an error, leaves it open with the button changed to close it. Each way
 * of closing meets CloseQuery in done(), which also ends the progress that showEvent began.
 */
#include "app/dialogs/progress_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QPalette>
#include <memory>

#include "app/controls/form_helpers.h"
#include "rtl/exception.h"

namespace quillane {

namespace {

constexpr int kProgressClientWidth = 420;
constexpr int kClientHeight = 150;

}  // namespace

// Places the children by fixed coordinates with no layout, which lets FitMessage move them by
// hand. Registration with the service comes last, when the label and bar used by the listener
// methods exist.
TProgressDialog::TProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress,
                                 TProgressThreadEx* aThread)
    : TOVBaseForm(aOwner), fApplicationProgress(aApplicationProgress), fThread(aThread) {
  RegisterSnippet(GlobalTextCancelling);
  setObjectName("ProgressDialog");
  setWindowTitle("Progress");
  // A dialog border without the title bar's buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kProgressClientWidth, kClientHeight);
  auto* top = new QFrame(this);
  top->setFrameShape(QFrame::HLine);
  top->setFrameShadow(QFrame::Sunken);
  top->setGeometry(8, 4, kProgressClientWidth - 16, 2);
  lblAction = Named(new QLabel("Message", this), "lblAction", this);
  lblAction->setWordWrap(true);
  lblAction->setTextFormat(Qt::PlainText);  // "&" is shown as it stands
  lblAction->setGeometry(16, 12, kProgressClientWidth - 32, 40);
  ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1", this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(16, 58, kProgressClientWidth - 32, 20);
  auto* bottom = new QFrame(this);
  bottom->setFrameShape(QFrame::HLine);
  bottom->setFrameShadow(QFrame::Sunken);
  bottom->setGeometry(8, 90, kProgressClientWidth - 16, 2);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnCancel->setGeometry((kProgressClientWidth - 96) / 2, kClientHeight - 44, 96, 28);
  // Without this, Return could press the button and cancel a running worker, as buttons in a
  // dialog are auto-default. ThreadFinished makes it the default only after an error.
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  if (fApplicationProgress != nullptr) fApplicationProgress->AddListener(this);
}

TProgressDialog::~TProgressDialog() {
  // A late event must never reach a freed dialog.
  if (fApplicationProgress != nullptr) fApplicationProgress->RemoveListener(this);
  // Both handlers capture this, while the worker lives on: ShowProgressDialog reads its state
  // after the dialog is gone.
  if (fThread != nullptr) {
    fThread->SetOnFinished({});
    fThread->SetOnProgress({});
  }
}

void TProgressDialog::DoCreate() { ApplyMessageFont(this, 0); }

void TProgressDialog::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  // Shown again after a minimise: the worker starts once.
  if (fStarted) return;
  fStarted = true;
  // Progress begins before the worker starts, so ThreadProgress finds it open from the first
  // report. fInProgress records that done() owes the service one EndProgress.
  if (fApplicationProgress != nullptr) {
    fApplicationProgress->BeginProgress();
    fInProgress = true;
  }
  if (fThread == nullptr) return;
  // Both handlers are set before Start, so even a worker that ends at once finds them in place.
  fThread->SetOnFinished([this](TObjectEx*, TProgressThreadState aState, const std::string& aText) {
    ThreadFinished(aState, aText);
  });
  fThread->SetOnProgress(
      [this](TObjectEx*, const std::string& aTitle, int32_t aPercentage) { ThreadProgress(aTitle, aPercentage); });
  fThread->Init();
  fThread->Start();
}

// Sends the report to the service rather than to the controls; ProgressChanged does the drawing.
// Reports that arrive after done() has ended the progress are dropped.
void TProgressDialog::ThreadProgress(const std::string& aProgressTitle, int32_t aProgressPercentage) {
  if (fApplicationProgress != nullptr && fInProgress)
    fApplicationProgress->SetProgress(aProgressTitle, aProgressPercentage);
}

// Completion and an abort close the dialog. An error keeps it open so that the message can be
// read, and tfBusy is no outcome, so it changes nothing.
void TProgressDialog::ThreadFinished(TProgressThreadState aFinishedState, const std::string& aFinishedText) {
  switch (aFinishedState) {
    case TProgressThreadState::tfCompleted:
      done(mrOk);
      break;
    case TProgressThreadState::tfAbortedByUser:
      // Must be set before done(): if the button was never pressed, CloseQuery would refuse
      // mrCancel and the dialog would stay open.
      fAbortedReported = true;
      done(mrCancel);
      break;
    case TProgressThreadState::tfError:
      if (fApplicationProgress != nullptr && fInProgress) {
        // The text has to come before the state, because the error state leads to FitMessage,
        // which measures the label as it stands at that moment.
        fApplicationProgress->SetProgress(aFinishedText, 100);
        fApplicationProgress->SetProgressState(TApplicationProgressState::apsError);
      }
      btnCancel->setText(QString::fromStdString(TranslateSnippet(GlobalMsgDlgClose)));
      // From here on a press closes the dialog, as btnCancelClick passes this result to done().
      fButtonResult = mrClose;
      // An earlier press of Cancel may have left the button disabled.
      btnCancel->setEnabled(true);
      // Return closes the dialog as Esc does.
      btnCancel->setDefault(true);
      btnCancel->setFocus();
      break;
    case TProgressThreadState::tfBusy:
      break;
  }
}

void TProgressDialog::btnCancelClick() {
  // Set before done() is called below, since CloseQuery refuses mrClose without it.
  fButtonClicked = true;
  // This also blocks Esc, because reject() does nothing while the button is disabled. A second
  // stop request is thus not sent.
  btnCancel->setEnabled(false);
  if (fThread != nullptr) {
    fThread->Abort();
    fThread->Terminate();
  }
  lblAction->setText(QString::fromStdString(TranslateSnippet(GlobalTextCancelling)));
  // The result is mrNone until an error has been shown, so a first press leaves the dialog open
  // until the worker reports its end through ThreadFinished.
  if (fButtonResult != mrNone) done(fButtonResult);
}

void TProgressDialog::reject() {
  if (btnCancel->isEnabled()) btnCancelClick();
}

bool TProgressDialog::CloseQuery(int aResult) const {
  // A worker that gave up by itself closes the dialog too.
  return aResult == mrOk || fButtonClicked || fAbortedReported;
}

void TProgressDialog::done(int aResult) {
  if (!CloseQuery(aResult)) return;
  // The flag is cleared before EndProgress is called, so a repeated or nested done() cannot end
  // the same progress twice.
  if (fInProgress) {
    fInProgress = false;
    if (fApplicationProgress != nullptr) fApplicationProgress->EndProgress();
  }
  TOVBaseForm::done(aResult);
}

void TProgressDialog::closeEvent(QCloseEvent* aEvent) {
  // Alt+F4 and the like give Cancel, refused while the worker runs.
  aEvent->ignore();
  // The base handler is not called: QDialog answers a close with reject(), which here would press
  // Cancel.
  if (isVisible() && CloseQuery(mrCancel)) done(mrCancel);
}

void SetProgressBarState(QProgressBar* aBar, TProgressBarState aState) {
  // Starts from the application's palette and not the bar's own, so pbsNormal drops a yellow or
  // red set earlier.
  QPalette palette = QApplication::palette(aBar);
  switch (aState) {
    case TProgressBarState::pbsNormal: break;
    case TProgressBarState::pbsPaused: palette.setColor(QPalette::Highlight, QColor(230, 190, 0)); break;
    case TProgressBarState::pbsError: palette.setColor(QPalette::Highlight, QColor(218, 38, 38)); break;
  }
  aBar->setPalette(palette);
}

void TProgressDialog::SetBarState(TProgressBarState aState) {
  fBarState = aState;
  SetProgressBarState(ProgressBar1, aState);
}

void TProgressDialog::ProgressBegun(TApplicationProgress& /*aSender*/) {
  // Clears what is left from before, including the constructor's placeholder text.
  SetBarState(TProgressBarState::pbsNormal);
  ProgressBar1->setValue(0);
  lblAction->clear();
  setCursor(Qt::WaitCursor);
}

// Nothing is left to do here, as done() closes the dialog right after EndProgress.
void TProgressDialog::ProgressEnded(TApplicationProgress& /*aSender*/) {}

void TProgressDialog::ProgressChanged(TApplicationProgress& /*aSender*/, const std::string& aAction,
                                      int32_t aProgress) {
  // Messages break their lines the Windows way; a label shows "\r" as a box.
  lblAction->setText(QString::fromStdString(aAction).remove(QChar('\r')));
  ProgressBar1->setValue(aProgress);
}

// An error names the file and its cause: the dialog grows until the whole
// message shows, the bar and the button moving down with it.
void TProgressDialog::FitMessage() {
  // Example: the label is 388 wide and 40 high. A message that needs 100 gives grow = 60, so the
  // bar moves from 58 to 118, the button from 106 to 166, and the dialog grows from 150 to 210
  // high. A second call with the same text finds nothing to grow.
  const int grow = lblAction->heightForWidth(lblAction->width()) - lblAction->height();
  if (grow <= 0) return;
  // Taken before the label is resized, as it separates the children below the label from the line
  // above it, which stays.
  const int bottom = lblAction->geometry().bottom();
  // Direct children only: a nested widget moves with its parent and would otherwise be shifted
  // twice.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != lblAction && child->y() > bottom) child->move(child->x(), child->y() + grow);
  lblAction->resize(lblAction->width(), lblAction->height() + grow);
  setFixedSize(width(), height() + grow);
}

void TProgressDialog::ProgressStateChanged(TApplicationProgress& /*aSender*/, TApplicationProgressState aState) {
  switch (aState) {
    case TApplicationProgressState::apsNormal:
      SetBarState(TProgressBarState::pbsNormal);
      setCursor(Qt::WaitCursor);
      break;
    case TApplicationProgressState::apsPause:
      SetBarState(TProgressBarState::pbsPaused);
      unsetCursor();
      break;
    case TApplicationProgressState::apsError:
      SetBarState(TProgressBarState::pbsError);
      unsetCursor();
      FitMessage();
      break;
  }
}

TActionStatus ShowProgressDialog(QWidget* aOwner, TApplicationProgress* aApplicationProgress,
                                 TProgressThreadEx* aThread, const std::string& aCaption) {
  // aThread must not be null here, although the dialog itself accepts null, because its state is
  // read at the end.
  std::unique_ptr<TProgressDialog> dialog(CreateForm<TProgressDialog>(nullptr, aOwner, aApplicationProgress, aThread));
  dialog->setWindowTitle(QString::fromStdString(aCaption));
  dialog->ShowModal();
  // The dialog is destroyed first, which detaches it from the worker and the service. The outcome
  // then comes from the worker's state, not from the modal result.
  dialog.reset();
  return ProgressStateToActionStatus(aThread->FinishedState());
}

TActionStatus ShowProgressDialog(QWidget* aOwner, TProgressThreadEx* aThread, const std::string& aCaption) {
  TApplicationProgress* progress = ApplicationProgress();
  // Checked before a dialog exists, so on failure the worker has not been started.
  if (progress == nullptr) throw Exception("The application progress service is not running");
  return ShowProgressDialog(aOwner, progress, aThread, aCaption);
}

}  // namespace quillane

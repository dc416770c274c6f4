/*
 * Leads the user through four pages of one dialog: checking, message, download and finished.
 * StartBackground or RunInteractive arms Timer1, whose handler runs the check, keeps the reply in
 * fUpdateInfo and shows its text through ShowMessage. A clicked link comes back as an index into
 * fURLs; an install link starts the download thread, and its finish handler leads to
 * VerifyDownload, which stores the pending record. The thread's handlers capture the form, so
 * closing during a download first aborts the thread and waits for its report.
 */
#include "app/update/update_form.h"

#include <cmath>

#include "app/dialogs/about_dialog.h"

#include <QCloseEvent>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/controls/form_helpers.h"
#include "app/main/application.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "translation/language_manager.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

constexpr const char* kWebSite = "https://www.orvanta.com";

// The layout is installed on the page here, so the constructor can add widgets through
// page->layout(). The tab's caption is just the object name, as the constructor hides the tabs.
QWidget* AddPage(QTabWidget* aPages, const char* aName, QObject* aOwner) {
  auto* page = Named(new QWidget(aPages), aName, aOwner);
  new QVBoxLayout(page);
  aPages->addTab(page, aName);
  return page;
}

}  // namespace

// A QPointer turns null by itself when the owner window deletes the form, so FreeFormEx can't
// delete it a second time.
QPointer<TUpdateForm> TUpdateForm::sForm;

// The text passes through Format twice. The second argument is a literal "%s", which puts the
// placeholder back so that the caller can fill in the error.
std::string TUpdateForm::CheckFailedText() {
  return "[h2]Update check failed[/h2][br][br]Cannot check for updates. " +
         Format("Please make sure that:[br] [li] You are connected to the internet [li] %s is allowed to make "
                "outgoing connections in your firewall.[br][br]The error was:[br][br]%s",
                {std::string(kProductName), std::string("%s")});
}

// Joined with + rather than Format, so the "%s" at the end is still there for the caller.
std::string TUpdateForm::UpdateFailedText() {
  return std::string("[h2]Update failed[/h2][br][br]The installation of the update failed.[br][br]Please visit our "
                     "website at [a=") +
         kWebSite + "]" + kWebSite +
         "[/a] and download the update from there.[br][br]The error returned was:[br][br]%s";
}

TUpdateForm::TUpdateForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("UpdateForm");
  setWindowTitle(kCaption);
  // A title bar without a close button; the user leaves through btnCancel or Escape, which both
  // end in btnCancelClick.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(560, 440);
  auto* layout = new QVBoxLayout(this);
  Panel1 = Named(new QWidget(this), "Panel1", this);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  Image1 = Named(new QLabel(Panel1), "Image1", this);
  Image1->setFixedHeight(120);
  Image1->setScaledContents(true);
  panelLayout->addWidget(Image1);
  PageControl1 = Named(new QTabWidget(Panel1), "PageControl1", this);
  panelLayout->addWidget(PageControl1, 1);
  layout->addWidget(Panel1, 1);

  tsUpdateCheck = AddPage(PageControl1, "tsUpdateCheck", this);
  lblCheckStatus = Named(new QLabel("Connecting to update server", tsUpdateCheck), "lblCheckStatus", this);
  pbCheckProgress = Named(new QProgressBar(tsUpdateCheck), "pbCheckProgress", this);
  // An empty range makes Qt show a busy bar without a percentage, as the length of the check is
  // unknown.
  pbCheckProgress->setRange(0, 0);
  tsUpdateCheck->layout()->addWidget(lblCheckStatus);
  tsUpdateCheck->layout()->addWidget(pbCheckProgress);

  tsUpdateAvailable = AddPage(PageControl1, "tsUpdateAvailable", this);
  rvContent = Named(new TRichTextView(tsUpdateAvailable), "rvContent", this);
  rvContent->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tsUpdateAvailable->layout()->addWidget(rvContent);

  tsDownloadUpdate = AddPage(PageControl1, "tsDownloadUpdate", this);
  lblDownloadStatus = Named(new QLabel("Downloading installation file", tsDownloadUpdate), "lblDownloadStatus", this);
  lblDownloadProgress = Named(new QLabel(tsDownloadUpdate), "lblDownloadProgress", this);
  lblDownloadProgress->hide();
  pbDownload = Named(new QProgressBar(tsDownloadUpdate), "pbDownload", this);
  pbDownload->setRange(0, 100);
  for (QWidget* widget : {static_cast<QWidget*>(lblDownloadStatus), static_cast<QWidget*>(lblDownloadProgress),
                          static_cast<QWidget*>(pbDownload)})
    tsDownloadUpdate->layout()->addWidget(widget);

  tsDownloadFinished = AddPage(PageControl1, "tsDownloadFinished", this);
  lblDownloadF1 = Named(new QLabel(tsDownloadFinished), "lblDownloadF1", this);
  lblDownloadF1->setWordWrap(true);
  lblDownloadF2 = Named(new QLabel(tsDownloadFinished), "lblDownloadF2", this);
  lblDownloadF2->setWordWrap(true);
  btnRestart = Named(new QPushButton("Show Installer", tsDownloadFinished), "btnRestart", this);
  for (QWidget* widget : {static_cast<QWidget*>(lblDownloadF1), static_cast<QWidget*>(lblDownloadF2),
                          static_cast<QWidget*>(btnRestart)})
    tsDownloadFinished->layout()->addWidget(widget);

  lblDebug = Named(new QLabel(this), "lblDebug", this);
  lblDebug2 = Named(new QLabel(this), "lblDebug2", this);
  btnCancel = Named(new QPushButton("&Cancel", this), "btnCancel", this);
  layout->addWidget(lblDebug);
  layout->addWidget(lblDebug2);
  layout->addWidget(btnCancel, 0, Qt::AlignRight);
  // One shot after a second. The check runs inside the timeout handler and blocks the event loop,
  // so the delay gives the dialog time to appear with its "Connecting" text first.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  Timer1->setSingleShot(true);

  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(btnRestart, &QPushButton::clicked, this, [this] { btnRestartClick(); });
  // Links in the rendered text carry a number instead of an address; an anchor that is not a
  // number is ignored.
  connect(rvContent, &QTextBrowser::anchorClicked, this, [this](const QUrl& aUrl) {
    bool ok = false;
    const int number = aUrl.toString().toInt(&ok);
    if (ok) rvContentJump(number);
  });

  // Texts that name the product.
  lblDownloadF1->setText(Q(Format("The installer was downloaded successfully and is ready to be installed.\n"
                                  "Click the 'Show Installer' button to open the folder that holds it.",
                                  {})));
  lblDownloadF2->setText(Q(Format("If you click the 'Cancel' button %0:s will show it again the next time you start it.",
                                  {std::string(kProductName)})));
  lblDownloadProgress->setText(Q(TDownloadThreadEx::ProgressText(0, 1, 0)));
  // With the tabs hidden the user can't change pages; only the code moves from one to the next.
  SetAllTabsVisible(PageControl1, false);
  PageControl1->setCurrentIndex(0);
  lblDebug->clear();
  lblDebug2->clear();
}

// The thread is let go while the labels and the progress bar its handlers write to still exist;
// child widgets are destroyed later, by the base class.
TUpdateForm::~TUpdateForm() { fDownloadThreadEx.reset(); }

// Styles and font come before the first Render, which lays out text with them. fCreated is set
// last, so a screen change that arrives earlier doesn't render too soon.
void TUpdateForm::DoCreate() {
  rvContent->CopyGlobalStyles();
  ApplyMessageFont(this, 0);
  Render();
  fCreated = true;
}

void TUpdateForm::FormAfterMonitorDpiChanged() {
  if (fCreated) Render();
}

void TUpdateForm::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  WatchScreenChanges(this, [this] { FormAfterMonitorDpiChanged(); });
}

// Deletes at once, not through deleteLater, so it must not be called from one of the form's own
// handlers.
void TUpdateForm::FreeFormEx() {
  if (sForm) delete sForm.data();
  sForm = nullptr;
}

// When no check is due the form simply stays hidden and idle. The flag is set first because
// Timer1Timer uses it to choose the request mode and to decide what is shown.
void TUpdateForm::StartBackground() {
  fInBackground = true;
  if (IsBackgroundCheckDue(AppNow())) Timer1->start();
}

int TUpdateForm::RunInteractive() {
  fInBackground = false;
  // A valid installer from an earlier run goes straight to the last page, with no network request.
  // Otherwise the timer has to be started before ShowModal, which returns only when the dialog
  // closes; the timeout fires in its event loop.
  if (RunPendingUpdate(false))
    PageControl1->setCurrentWidget(tsDownloadFinished);
  else
    Timer1->start();
  return ShowModal();
}

void TUpdateForm::Timer1Timer() {
  Timer1->stop();
  TUpdateCheckResult result = RunUpdateCheck(fInBackground ? 1 : 0, AppNow());
  // In the background a failure only sets the text of the hidden form, so the user isn't
  // disturbed. The interactive dialog is already open and shows it.
  if (!result.Success) {
    ShowMessage(Format(CheckFailedText(), {result.Reason}));
    return;
  }
  lblCheckStatus->setText(kCheckingVersions);
  fUpdateInfo = std::move(result.Info);
  // With no update, a background check ends silently, while an interactive one still shows the
  // server's text. ShowModal is for the background case alone, since the interactive dialog is
  // already running modally.
  if (fUpdateInfo.HasUpdates() || !fInBackground) ShowMessage(fUpdateInfo.UpdateText());
  if (fUpdateInfo.HasUpdates() && fInBackground) ShowModal();
}

// The text is kept in fStatusText so that a move to another screen can lay it out again without a
// new check.
void TUpdateForm::ShowMessage(const std::string& aText) {
  fStatusText = aText;
  Render();
  PageControl1->setCurrentWidget(tsUpdateAvailable);
  btnCancel->setText(Q(TranslateSnippet(GlobalMsgDlgClose)));
}

// Text and fURLs are handed over together, so the numbers in the links match the message on
// display.
void TUpdateForm::Render() { RenderMarkup(*rvContent, fStatusText, fURLs); }

void TUpdateForm::OpenLink(const std::string& aTarget) {
  // A reply comes from the network: only web and mail addresses open, never
  // a local file or program.
  const QString scheme = QUrl(Q(aTarget)).scheme().toLower();
  // The scheme is lower-cased first, so "HTTPS:" passes too. A plain path such as "/tmp/x" has no
  // scheme and is ignored.
  if (scheme == "http" || scheme == "https" || scheme == "mailto") TSystemUtils::LaunchFile(aTarget);
}

void TUpdateForm::rvContentJump(int32_t aNumber) {
  if (aNumber < 0 || static_cast<size_t>(aNumber) >= fURLs.size()) return;
  const std::string target = fURLs[static_cast<size_t>(aNumber)];
  if (target.empty()) return;
  // "$install" is 8 characters long and matches in any case. From "$install$12" the rest is "$12",
  // the leading "$" is removed and installer 12 is looked up. A rest that is not a number gives
  // -1, and an id without an entry does nothing.
  if (LowerCase(target.substr(0, 8)) != "$install") {
    OpenLink(target);
    return;
  }
  std::string rest = target.substr(8);
  if (!rest.empty() && rest[0] == '$') rest.erase(0, 1);
  const int32_t id = StrToIntDef(rest, -1);
  const TInstallerInfo* installer = fUpdateInfo.GetInstallerInfo(id);
  if (installer == nullptr) return;
  // A copy, because the pointer leads into fUpdateInfo, while VerifyDownload needs the signature
  // and version after the download has ended.
  fInstallerInfo = *installer;
  DownloadInstaller(fInstallerInfo);
}

void TUpdateForm::DownloadInstaller(const TInstallerInfo& aInstaller) {
  std::string address = aInstaller.URL;
  // The suffix goes only into the request address; the local file is created from the plain URL. A
  // NoCache of "77" asks for the URL followed by "?nocache=77".
  if (!aInstaller.NoCache.empty()) address += "?nocache=" + aInstaller.NoCache;
  try {
    fTempName = CreateDownloadFile(UpdatesFolder(), aInstaller.URL);
  } catch (const std::exception& e) {
    ShowMessage(Format(CheckFailedText(), {std::string(e.what())}));
    return;
  }
  PageControl1->setCurrentWidget(tsDownloadUpdate);
  lblDownloadProgress->show();
  fDownloadThreadEx = CreateThreadEx<TDownloadThreadEx>(address, fTempName);
  // Both handlers are set before Start, so no early report is lost. They change widgets, which Qt
  // allows only on the GUI thread.
  fDownloadThreadEx->SetOnProgress([this](TObjectEx*, const std::string& aText, int32_t aPercentage) {
    pbDownload->setValue(aPercentage);
    lblDownloadProgress->setText(Q(aText));
  });
  fDownloadThreadEx->SetOnFinished([this](TObjectEx*, TProgressThreadState aState, const std::string& aText) {
    DownloadFinished(aState, aText);
  });
  fDownloadThreadEx->Start();
}

void TUpdateForm::DownloadFinished(TProgressThreadState aState, const std::string& aText) {
  switch (aState) {
    case TProgressThreadState::tfCompleted:
      VerifyDownload();
      break;
    case TProgressThreadState::tfAbortedByUser:
      // This completes a cancel begun in btnCancelClick: the thread has stopped, so the partial
      // file can be removed and the dialog closed.
      std::remove(fTempName.c_str());
      done(mrCancel);
      break;
    default:
      ShowMessage(Format(CheckFailedText(), {aText}));
      break;
  }
}

void TUpdateForm::VerifyDownload() {
  std::string message;
  if (VerifyFileSignature(fTempName, fInstallerInfo.Signature, message)) {
    // Stores the edition "x64", which IsAcceptedEdition lets through, so RunPendingUpdate can find
    // this installer now or after a restart of the program.
    fRegSettings.SetUpdateInformation(fInstallerInfo.Signature, fInstallerInfo.Version, "x64", fTempName);
    PageControl1->setCurrentWidget(tsDownloadFinished);
    return;
  }
  // The details are stored ahead of StoreException, so they are already in place when the issue is
  // recorded.
  TExceptionHandler::StoreInfo("InstallerName", fTempName);
  TExceptionHandler::StoreInfo("vDebugInfo1", message);
  lblDebug->setText(Q(message));
  // A file system that was slow to settle gets a second look.
  QThread::msleep(static_cast<unsigned long>(RecheckDelay));
  std::string second;
  const bool passed = VerifyFileSignature(fTempName, fInstallerInfo.Signature, second);
  if (!passed) lblDebug2->setText(Q(second));
  TExceptionHandler::StoreInfo("vDebugInfo2", passed ? std::string("Okay!") : second);
  TExceptionHandler::StoreException(kIssueReport);
  ShowMessage(Format(UpdateFailedText(), {std::string(kSignatureFailed)}));
}

void TUpdateForm::btnCancelClick() {
  // A running download is only asked to stop; the dialog stays open until DownloadFinished
  // receives the abort. Closing here would let the form be freed while the thread is still at
  // work.
  if (fDownloadThreadEx != nullptr && fDownloadThreadEx->FinishedState() == TProgressThreadState::tfBusy) {
    fDownloadThreadEx->Abort();
    return;
  }
  // A finished download keeps its record, so the next interactive run finds it and opens on the
  // last page.
  done(mrCancel);
}

// RunPendingUpdate tests the record again, so a file changed since the download is dropped and no
// folder opens. It returns false either way, which is why the result is ignored and the dialog
// closes with mrOk.
void TUpdateForm::btnRestartClick() {
  // Nothing is ever run: the record is cleared and the folder opened.
  RunPendingUpdate(true);
  done(mrOk);
}

void TUpdateForm::closeEvent(QCloseEvent* aEvent) {
  // Only a modal result closes the dialog.
  if (result() == mrNone) aEvent->ignore();
  else TOVBaseForm::closeEvent(aEvent);
}

TUpdateFormQV::TUpdateFormQV(QWidget* aOwner) : TUpdateForm(aOwner) {
  setObjectName("UpdateFormQV");
  // The product's banner across the top of the dialog.
  const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
  // The picture is drawn in device pixels: at a ratio of 1.5 it is 840 by 180, and the ratio set
  // on the pixmap brings it back to 560 by 120 logical pixels, the dialog's initial width and the
  // label's fixed height. The ratio must be set before setPixmap, since the label keeps its own
  // copy.
  QPixmap banner = QPixmap::fromImage(ProductHeaderPicture(static_cast<int>(std::ceil(560 * ratio)),
                                                           static_cast<int>(std::ceil(120 * ratio))));
  banner.setDevicePixelRatio(ratio);
  Image1->setPixmap(banner);
}

}  // namespace quillane

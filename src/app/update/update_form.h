// The "Software Update" dialog: runs the update check, shows the reply's
// message, downloads the installer a link of the message picks, checks its
// MD5 and keeps it as the pending update. An installer is never started:
// the last page opens the folder that holds it.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/rich_view_dialog.h"
#include "app/update/download_thread.h"
#include "app/update/update_check.h"
#include "runtime/threads/thread_ex.h"
#include "translation/message_dialog.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TUpdateForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Software Update";
  static constexpr const char* kProductName = "Quillane";
  static constexpr const char* kCheckingVersions = "Checking for new versions";
  static constexpr const char* kSignatureFailed = "Signature check failed (0x0000004)";
  static constexpr const char* kIssueReport = "TUpdateForm.DownloadAndInstall Issue!";
  // Markup of the two failure messages; "%s" receives the reason.
  static std::string CheckFailedText();
  static std::string UpdateFailedText();

  explicit TUpdateForm(QWidget* aOwner = nullptr);
  ~TUpdateForm() override;

  // Frees the dialog of an earlier call and makes a new one of class T.
  // Background: the check is armed when due and the call returns at once;
  // the dialog stays, hidden until an update is found. Interactive: the
  // dialog runs modally and is freed; its modal result is the answer.
  template <class T>
  static int CreateFormEx(QWidget* aOwner, bool aInBackground) {
    FreeFormEx();
    T* form = CreateForm<T>(nullptr, aOwner);
    sForm = form;
    if (aInBackground) {
      form->StartBackground();
      return mrNone;
    }
    const int result = form->RunInteractive();
    FreeFormEx();
    return result;
  }
  static void FreeFormEx();
  // The dialog the module holds (nullptr when none).
  static TUpdateForm* HeldForm() { return sForm.data(); }

  void StartBackground();
  int RunInteractive();
  void Timer1Timer();
  // fStatusText := aText, rendered on page 1; the button says "Close".
  void ShowMessage(const std::string& aText);
  void rvContentJump(int32_t aNumber);
  void btnCancelClick();
  void btnRestartClick();
  // After a move to another screen: the styles are point-sized, so only the
  // text is laid out again.
  void FormAfterMonitorDpiChanged();
  bool InBackground() const { return fInBackground; }
  const std::string& TempName() const { return fTempName; }
  const std::string& StatusText() const { return fStatusText; }
  TDownloadThreadEx* DownloadThread() const { return fDownloadThreadEx.get(); }
  // Milliseconds between the two checks of a download that failed its
  // checksum (tests shorten it).
  int32_t RecheckDelay = 2000;

  QPushButton* btnCancel = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Image1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tsUpdateCheck = nullptr;
  QLabel* lblCheckStatus = nullptr;
  QProgressBar* pbCheckProgress = nullptr;
  QWidget* tsUpdateAvailable = nullptr;
  TRichTextView* rvContent = nullptr;
  QWidget* tsDownloadUpdate = nullptr;
  QLabel* lblDownloadStatus = nullptr;
  QLabel* lblDownloadProgress = nullptr;
  QProgressBar* pbDownload = nullptr;
  QWidget* tsDownloadFinished = nullptr;
  QLabel* lblDownloadF1 = nullptr;
  QLabel* lblDownloadF2 = nullptr;
  QPushButton* btnRestart = nullptr;
  QLabel* lblDebug = nullptr;
  QLabel* lblDebug2 = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  void reject() override { btnCancelClick(); }
  void closeEvent(QCloseEvent* aEvent) override;
  // Opens a link of the message: web and mail addresses only.
  virtual void OpenLink(const std::string& aTarget);

 private:
  void Render();
  void DownloadInstaller(const TInstallerInfo& aInstaller);
  void DownloadFinished(TProgressThreadState aState, const std::string& aText);
  void VerifyDownload();

  static QPointer<TUpdateForm> sForm;

  std::string fTempName;
  bool fInBackground = false;
  TUpdateInfo fUpdateInfo;
  std::vector<std::string> fURLs;
  TInstallerInfo fInstallerInfo;
  TUpdateRegistry fRegSettings;
  std::string fStatusText;
  bool fCreated = false;
  TThreadExPtr<TDownloadThreadEx> fDownloadThreadEx;
};

// The main window's dialog: the same behaviour under this product's banner.
class TUpdateFormQV : public TUpdateForm {
  Q_OBJECT

 public:
  explicit TUpdateFormQV(QWidget* aOwner = nullptr);
};

}  // namespace quillane

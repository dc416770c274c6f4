// The update dialog against the local test server: both modes, the links of
// the reply, the download with its checksum, the pending record, Cancel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/update/update_form.h"
#include "platform/md5.h"
#include "platform/process_launcher.h"
#include "platform/temp_dir.h"
#include "platform/test_http_server.h"
#include "rtl/sysutils.h"
#include "runtime/crash_report_test_support.h"
#include "runtime/threads/main_thread_queue.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::THttpTestReply;
using testing::THttpTestRequest;
using testing::HasLine;
using testing::HasLineStarting;
using testing::TCrashReportFolder;
using testing::TTempDir;
using testing::TTestHttpServer;

// Default body of Serve. Tests hash this same string for the expected signature, so body and
// checksum cannot drift apart.
const std::string kInstaller(300000, 'i');

// Md5OfFile needs a file on disk, so the bytes go through a scratch file. The unnamed stream is
// destroyed at the end of its statement, which flushes and closes the file before it is hashed.
// The name is fixed, so each call overwrites the previous content.
std::string Md5OfString(const std::string& aBytes) {
  const std::string file = ::testing::TempDir() + "md5_source";
  std::ofstream(file, std::ios::binary) << aBytes;
  return Md5OfFile(file);
}

// Builds the check reply. The order of the three links fixes the numbers the tests pass to
// rvContentJump: 0 is install$3, 1 the news page, 2 the local file. The installer block is present
// even when haveupdate is false, so only that flag tells the two replies apart.
std::string ReplyWith(const std::string& aBase, const std::string& aSignature, bool aHaveUpdate = true) {
  return "<versioninfo version=\"0.1\"><haveupdate>" + std::string(aHaveUpdate ? "true" : "false") +
         "</haveupdate><updateinfo>[h2]New[/h2][br][j=install$3]Get it[/j] [a=https://example.org/news]news[/a] "
         "[a=file:///etc/passwd]local[/a]</updateinfo>"
         "<installer id=\"3\" version=\"99.0\"><url>" +
         aBase + "/files/setup.bin</url><signature>" + aSignature +
         "</signature><nocache>42</nocache></installer></versioninfo>";
}

// Gives each test its own data folder, an empty update registry and a launch hook that records
// instead of opening. A test first calls Serve, which points the update endpoint at a local
// server, and then opens the dialog. Modal runs block, so whatever should happen on the open
// dialog is queued beforehand.
class UpdateDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", fData.Path().c_str(), 1);
    // Returning true reports the launch as successful. Only the arguments are kept, so tests
    // compare what was opened and not which program was asked to open it.
    SetLaunchHook([this](const std::string&, const std::vector<std::string>& aArgs) {
      fOpened.insert(fOpened.end(), aArgs.begin(), aArgs.end());
      return true;
    });
    TUpdateRegistry().Reset();
  }
  void TearDown() override {
    // The form goes first, while the hook and the test's data folder are still in place.
    TUpdateForm::FreeFormEx();
    SetLaunchHook({});
    TUpdateRegistry().Reset();
    // An empty saved value stands for "was not set", so the variable is removed rather than set to
    // an empty string.
    if (fSavedData.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", fSavedData.c_str(), 1);
  }
  // A server whose check reply offers installer 3, served in 10 paced
  // chunks with aBody (the real installer when empty).
  std::unique_ptr<TTestHttpServer> Serve(bool aHaveUpdate, const std::string& aSignature,
                                         const std::string& aBody = kInstaller, int aPaceMs = 0) {
    // The parameters are captured by value because the handler outlives this call; this is
    // captured so that fBase is read when a request arrives. The base URL is known only after the
    // server has been constructed.
    auto server = std::make_unique<TTestHttpServer>([=, this](const THttpTestRequest& aRequest) {
      THttpTestReply reply;
      // A prefix test, so a download target with a query, such as /files/setup.bin?nocache=42,
      // matches too. Any other target gets the check reply.
      if (aRequest.Target.rfind("/files/", 0) == 0) {
        reply.Body = aBody;
        reply.Chunks = 10;
        reply.PaceMs = aPaceMs;
      } else {
        reply.Body = ReplyWith(fBase, aSignature, aHaveUpdate);
      }
      return reply;
    });
    fBase = server->BaseUrl();
    ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", fBase.c_str(), 1);
    return server;
  }
  TUpdateForm* Form() { return TUpdateForm::HeldForm(); }
  // Interactive dialog checked at once; aWhileOpen runs on the open dialog.
  int RunInteractive(std::function<void(TUpdateForm&)> aWhileOpen) {
    // Queued before CreateFormEx blocks, so it runs inside the dialog's modal loop. aWhileOpen has
    // to close the dialog, or RunInteractive does not return.
    QTimer::singleShot(0, [aWhileOpen] {
      TUpdateForm* form = TUpdateForm::HeldForm();
      // The check is run by hand on the next line; stopping the timer keeps it from starting
      // another one.
      form->Timer1->stop();
      form->Timer1Timer();
      aWhileOpen(*form);
    });
    return TUpdateForm::CreateFormEx<TUpdateFormQV>(nullptr, false);
  }
  void WaitForDownload(TUpdateForm& aForm) {
    // The download thread hands work to the main thread, so the wait must keep serving that queue.
    // The limit of 1000 rounds turns a stalled download into failed expectations instead of a
    // hang.
    for (int i = 0; i < 1000 && aForm.DownloadThread() != nullptr &&
                    aForm.DownloadThread()->FinishedState() == TProgressThreadState::tfBusy;
         ++i)
      CheckSynchronize(10);
    // One more round for calls queued between the last pass and the end of the thread.
    CheckSynchronize(10);
  }
  std::string UpdatesFile(const std::string& aName) { return fData.Path() + "/Orvanta/Quillane/Updates/" + aName; }

  // Initialized when the fixture is constructed, before SetUp replaces the variable. The null test
  // is needed because a std::string cannot be built from a null pointer.
  std::string fSavedData = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
  TTempDir fData;
  std::string fBase;
  std::vector<std::string> fOpened;
};

TEST_F(UpdateDialog, BackgroundShowsOnlyAnUpdate) {
  auto server = Serve(false, "00");
  TUpdateForm::CreateFormEx<TUpdateFormQV>(nullptr, true);
  ASSERT_NE(Form(), nullptr);
  Form()->Timer1Timer();
  EXPECT_FALSE(Form()->isVisible());
  EXPECT_EQ(Form()->StatusText(), "");

  server = Serve(true, "00");
  TUpdateForm::CreateFormEx<TUpdateFormQV>(nullptr, true);
  // Stays -1 if the queued callback never runs, which the page check below would then show.
  int page = -1;
  std::string button;
  // Timer1Timer blocks here while the dialog is shown, so the callback that reads the page and
  // clicks the button has to be queued first.
  QTimer::singleShot(0, [&] {
    page = Form()->PageControl1->currentIndex();
    button = Form()->btnCancel->text().toStdString();
    Form()->btnCancel->click();
  });
  Form()->Timer1Timer();
  EXPECT_EQ(page, 1);
  EXPECT_EQ(button, "&Close");
}

TEST_F(UpdateDialog, LinksOpenOnlyWebAddressesAndKnownInstallers) {
  auto server = Serve(true, "00");
  const int result = RunInteractive([this](TUpdateForm& aForm) {
    // Links: 0 install$3, 1 the news, 2 the local file.
    aForm.rvContentJump(1);
    aForm.rvContentJump(2);
    // The reply has three links, so 7 is out of range and must do nothing.
    aForm.rvContentJump(7);
    EXPECT_EQ(aForm.PageControl1->currentIndex(), 1);
    EXPECT_EQ(fOpened, std::vector<std::string>{"https://example.org/news"});
    aForm.btnCancel->click();
  });
  EXPECT_EQ(result, mrCancel);
}

TEST_F(UpdateDialog, AVerifiedDownloadBecomesThePendingUpdateAndIsOnlyShown) {
  auto server = Serve(true, UpperCase(Md5OfString(kInstaller)));
  std::string file;
  const int result = RunInteractive([&](TUpdateForm& aForm) {
    aForm.rvContentJump(0);
    WaitForDownload(aForm);
    EXPECT_EQ(aForm.PageControl1->currentIndex(), 3);
    file = aForm.TempName();
    // Finishing the download opens nothing by itself; only the click on btnRestart does.
    EXPECT_TRUE(fOpened.empty());
    aForm.btnRestart->click();
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(file, UpdatesFile("setup.bin"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Read and write for the owner alone; group and others get no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The nocache value 42 of the reply comes back as the query of the download request.
  EXPECT_EQ(server->Requests().back().Target, "/files/setup.bin?nocache=42");
  // Show Installer opened the folder and emptied the record's path.
  EXPECT_EQ(fOpened, std::vector<std::string>{fs::path(file).parent_path().string()});
  // The default "NULL" differs from the expected empty string, so a missing value cannot pass for
  // an emptied one.
  EXPECT_EQ(TUpdateRegistry().ReadString("Path", "NULL"), "");
  EXPECT_EQ(TUpdateRegistry().ReadString("Version", ""), "99.0");
}

TEST_F(UpdateDialog, AWrongChecksumReportsAndStoresNothing) {
  // The signature belongs to the real installer but the body is an HTML page, so the download
  // completes and only the checksum fails.
  auto server = Serve(true, Md5OfString(kInstaller), "<html>not found</html>");
  TCrashReportFolder reports;
  std::string file;
  RunInteractive([&](TUpdateForm& aForm) {
    aForm.RecheckDelay = 10;
    aForm.rvContentJump(0);
    WaitForDownload(aForm);
    EXPECT_EQ(aForm.lblDebug->text().left(9).toStdString(), "Expected ");
    EXPECT_NE(aForm.lblDebug2->text().indexOf(" but has "), -1);
    EXPECT_NE(aForm.StatusText().find("Signature check failed (0x0000004)"), std::string::npos);
    EXPECT_EQ(aForm.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(fs::exists(aForm.TempName()));
    file = aForm.TempName();
    aForm.btnCancel->click();
  });
  EXPECT_EQ(TUpdateRegistry().ReadString("Path", ""), "");
  // One report with the message and the three items of the failed check.
  const auto files = reports.Reports();
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> lines = TCrashReportFolder::Lines(files[0]);
  EXPECT_TRUE(HasLine(lines, "TUpdateForm.DownloadAndInstall Issue!"));
  EXPECT_TRUE(HasLineStarting(lines, "InstallerName: " + file + " ("));
  EXPECT_TRUE(HasLineStarting(lines, "vDebugInfo1: Expected " + Md5OfString(kInstaller) + " but has "));
  EXPECT_TRUE(HasLineStarting(lines, "vDebugInfo2: "));
}

TEST_F(UpdateDialog, AValidPendingRecordOpensTheLastPageWithoutAnyRequest) {
  auto server = Serve(true, "00");
  const std::string file = UpdatesFile("setup.bin");
  // The data folder is new for each test, and an ofstream does not create missing directories.
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << kInstaller;
  // The recorded checksum matches the file just written, which makes the record valid.
  TUpdateRegistry().SetUpdateInformation(UpperCase(Md5OfString(kInstaller)), "99.0", "x64", file);
  int page = -1;
  QTimer::singleShot(0, [&] { page = Form()->PageControl1->currentIndex(); });
  // Longer than the check's timer: no check may start behind the page.
  QTimer::singleShot(1300, [&] { Form()->btnCancel->click(); });
  // RunInteractive is not used here: it calls Timer1Timer itself, and this test must show that no
  // check is made.
  EXPECT_EQ(TUpdateForm::CreateFormEx<TUpdateFormQV>(nullptr, false), mrCancel);
  EXPECT_EQ(page, 3);
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_EQ(TUpdateRegistry().ReadString("Path", ""), file);
}

// Under the two-screen configuration the dialog moves to the second screen,
// of another density, and lays its message out again.
TEST_F(UpdateDialog, AMoveToAnotherScreenLaysTheMessageOutAgain) {
  std::unique_ptr<TUpdateFormQV> form(CreateForm<TUpdateFormQV>(nullptr));
  form->ShowMessage("[h2]New[/h2][br]Version 99");
  form->show();
  const double pointSize = form->rvContent->TextStyle(2).fontPointSize();
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == form->screen()) continue;
    // Emptied before the move, so the text found afterwards can only come from a new layout.
    form->rvContent->clear();
    form->windowHandle()->setScreen(screen);
    QCoreApplication::processEvents();
    EXPECT_NE(form->rvContent->toPlainText().indexOf("Version 99"), -1);
    EXPECT_EQ(form->rvContent->TextStyle(2).fontPointSize(), pointSize);
  }
  // With a single screen the loop above checks nothing. The variable marks the run that must have
  // two, so a wrong setup fails instead of passing unnoticed.
  if (std::getenv("QUILLANE_TWO_SCREENS") != nullptr) {
    EXPECT_EQ(QGuiApplication::screens().size(), 2);
  }
}

TEST_F(UpdateDialog, CancelDuringTheDownloadRemovesThePartialFile) {
  // Ten chunks paced at 300 ms take about three seconds, so the short wait below ends with the
  // transfer still running.
  auto server = Serve(true, "00", kInstaller, 300);
  std::string file;
  const int result = RunInteractive([&](TUpdateForm& aForm) {
    aForm.rvContentJump(0);
    file = aForm.TempName();
    for (int i = 0; i < 20; ++i) CheckSynchronize(10);
    aForm.btnCancel->click();
    // Cancel only asks for the end; the thread must have stopped before the file is looked for.
    WaitForDownload(aForm);
  });
  EXPECT_EQ(result, mrCancel);
  // An empty name would also count as not existing, so the next check proves something only with
  // this one.
  EXPECT_FALSE(file.empty());
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

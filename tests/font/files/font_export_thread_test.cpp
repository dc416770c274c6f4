// The export threads: their options, one export on the worker, the abort
// and error outcomes, the hinting message and the forum offer.
#include "font/files/export/font_export_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_test_support.h"
#include "platform/process_launcher.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "runtime/threads/main_thread_queue.h"
#include "translation/message_dialog.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using export_testing::MakeStaticFont;
using export_testing::TStandIn;

// Runs TrueType and WOFF export threads and checks what reaches the main thread. RunWatched starts
// a thread, serves the main-thread queue until the finished callback fills a TOutcome, and then
// waits for the worker to end. A TStandIn hook set on the exporter decides the hinter's exit code
// or acts while a table is saved. TAnswering takes the place of the message dialog and
// SetLaunchHook that of the process launcher, so CheckStatus can be followed up to the page it
// would open. Presenter, launch hook and AppSettings outlive a test, so a test that changes one
// puts it back.
struct TOutcome {
  // Stays tfBusy when the finished callback never comes, so a missing outcome fails a caller's
  // check for any final state.
  TProgressThreadState State = TProgressThreadState::tfBusy;
  std::string Text;
  std::vector<int32_t> Progress;
};

// Starts the thread as the progress dialog would and serves the main thread
// until the outcome arrived.
TOutcome RunWatched(TAbstractFontExportThread& aThread) {
  TOutcome outcome;
  bool finished = false;
  aThread.SetOnProgress([&](TObjectEx*, const std::string&, int32_t aPercentage) {
    outcome.Progress.push_back(aPercentage);
  });
  aThread.SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string& aText) {
    finished = true;
    outcome.State = aState;
    outcome.Text = aText;
  });
  aThread.Start();
  // The limit of 1000 rounds ends the wait when the outcome never arrives. finished is a plain
  // bool, which relies on the callbacks running inside CheckSynchronize on this thread.
  for (int i = 0; i < 1000 && !finished; ++i) CheckSynchronize(10);
  // Both callbacks hold references to locals of this function, so the worker has to be done before
  // it returns.
  EXPECT_TRUE(aThread.WaitFor(5000));
  return outcome;
}

class TAnswering : public IMessageDialogPresenter {
 public:
  explicit TAnswering(TModalResult aAnswer) : fAnswer(aAnswer) {}
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    // Keeps a copy, so a test can still read the request after the dialog call has returned.
    Shown.push_back(aRequest);
    return fAnswer;
  }
  std::vector<TMessageDialogRequest> Shown;

 private:
  TModalResult fAnswer;
};

TEST(FontExportThread, EachKindSetsItsOptions) {
  // The setting is shared by the whole process. It is switched off here so that the web thread's
  // ExcludeLegacyFontData can only come from its own kind, while the desktop thread shows the
  // setting's value; the last line puts it back.
  const bool saved = AppSettings().FontExportExcludeLegacy;
  AppSettings().FontExportExcludeLegacy = false;
  TFontContainer font;
  MakeStaticFont(font);
  TMemIniFileEx settings;
  settings.WriteString("options.woff", "hinting", "1");
  settings.WriteString("options.ttf", "hinting", "1");

  auto web = CreateThreadEx<TWoffExportThread>(font, &settings);
  const TAbstractTTFExportOptions& webOptions = web->Options();
  EXPECT_TRUE(webOptions.ExcludeLegacyFontData);
  EXPECT_TRUE(webOptions.ExcludeMacMappings);
  EXPECT_TRUE(webOptions.ExcludeDSIG);
  EXPECT_EQ(webOptions.ExportOption, eoWeb);
  EXPECT_EQ(webOptions.FontDestination, fdWeb);
  EXPECT_EQ(webOptions.IncludeHinting, tsvAlways);  // read from its own section

  // Without a settings object the hinting stays tsvDefault; the "1" written for options.ttf above
  // is not seen.
  auto desktop = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  const TAbstractTTFExportOptions& desktopOptions = desktop->Options();
  EXPECT_EQ(desktopOptions.IncludeHinting, tsvDefault);
  EXPECT_EQ(desktopOptions.ComponentAction, comNoChange);
  EXPECT_EQ(desktopOptions.ExportOption, eoDesktop);
  EXPECT_EQ(desktopOptions.FontDestination, fdDesktop);
  EXPECT_FALSE(desktopOptions.ExcludeLegacyFontData);
  EXPECT_FALSE(desktop->ExportToStream());
  EXPECT_EQ(desktop->Stream().Size(), 0);
  AppSettings().FontExportExcludeLegacy = saved;
}

TEST(FontExportThread, AStreamExportRunsOnTheWorkerAndReportsTheHintingOutcome) {
  TFontContainer font;
  MakeStaticFont(font);
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  TStandIn standIn;
  standIn.HintExitCode = 1;
  thread->Exporter().SetTestHook(standIn.Hook());
  thread->SetExportToStream(true);
  // Asking for hinting is what makes the hinter's failure worth reporting: the quiet thread below
  // meets the same exit code without this line and shows no dialog.
  thread->Options().IncludeHinting = tsvAlways;
  const TOutcome outcome = RunWatched(*thread);
  // A failed hinter does not fail the export: the state is completed, the stream holds a font and
  // the progress ends at 100. Only HinterFailed and its message, with exit code 1 written as
  // (00000001), tell of it.
  EXPECT_EQ(outcome.State, TProgressThreadState::tfCompleted);
  EXPECT_GT(thread->Stream().Size(), 0);
  ASSERT_FALSE(outcome.Progress.empty());
  EXPECT_EQ(outcome.Progress.back(), 100);
  EXPECT_TRUE(thread->HinterFailed());
  EXPECT_FALSE(thread->Aborted());
  EXPECT_EQ(thread->HinterFailMsg(), "(00000001) bad");

  // Yes opens the forum page; No opens nothing.
  std::vector<std::vector<std::string>> launched;
  // Records program and arguments as one list and starts nothing. It refers to the local launched,
  // so the hook is cleared before the test ends.
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    std::vector<std::string> call{aProgram};
    call.insert(call.end(), aArgs.begin(), aArgs.end());
    launched.push_back(call);
    return true;
  });
  // CheckStatus asks again on each call for the same finished thread. A new presenter per answer
  // keeps the expected count at one.
  for (const TModalResult answer : {mrYes, mrNo}) {
    auto presenter = std::make_shared<TAnswering>(answer);
    SetMessageDialogPresenter(presenter);
    thread->CheckStatus();
    ASSERT_EQ(presenter->Shown.size(), 1u);
    EXPECT_EQ(presenter->Shown[0].Msg,
              "The font file has been exported, but hinting could not be added. Do you want to go to our forum for "
              "possible solutions?\r\n\r\nThe error message was: (00000001) bad");
    EXPECT_EQ(presenter->Shown[0].DlgType, mtWarning);
    EXPECT_EQ(presenter->Shown[0].Buttons, (TMsgDlgButtons{mbYes, mbNo}));
  }
  // Checked after both answers, so the single entry also proves that mrNo launched nothing.
  EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", WebLinkAddress(7, false)}}));

  // A font hinted as asked, or not hinted at all, offers nothing.
  auto presenter = std::make_shared<TAnswering>(mrYes);
  SetMessageDialogPresenter(presenter);
  auto quiet = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  TStandIn unhinted;
  unhinted.HintExitCode = 1;
  quiet->Exporter().SetTestHook(unhinted.Hook());
  quiet->SetExportToStream(true);
  EXPECT_EQ(RunWatched(*quiet).State, TProgressThreadState::tfCompleted);
  quiet->CheckStatus();
  EXPECT_TRUE(presenter->Shown.empty());
  SetMessageDialogPresenter(nullptr);
  SetLaunchHook({});
}

TEST(FontExportThread, AnAbortDuringTheTableWritingLeavesNoFile) {
  TFontContainer font;
  MakeStaticFont(font);
  const fs::path folder = fs::path(::testing::TempDir()) / "export-thread-abort";
  // Leftovers of an earlier run would spoil the check for an empty folder.
  fs::remove_all(folder);
  fs::create_directories(folder);
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  thread->Options().FileName = (folder / "a.ttf").string();
  TStandIn standIn;
  // The dialog's Cancel arrives while the first table is written.
  TAbstractFontExportThread* worker = thread.get();
  // The raw pointer owns nothing; it stays valid because the unique pointer lives until the end of
  // the test, after RunWatched has waited for the worker.
  standIn.OnTableSave = [worker] { worker->Abort(); };
  thread->Exporter().SetTestHook(standIn.Hook());
  const TOutcome outcome = RunWatched(*thread);
  EXPECT_EQ(outcome.State, TProgressThreadState::tfAbortedByUser);
  EXPECT_TRUE(thread->Aborted());
  // Stricter than looking for a.ttf: a partly written file under another name would fail it too.
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

TEST(FontExportThread, AnExportFailureBecomesTheErrorOutcome) {
  TFontContainer font;
  MakeStaticFont(font);
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  thread->Options().Folder = ::testing::TempDir();
  // The web destination brings WOFFVersions into play, and 3 is a value the exporter refuses. The
  // failure arises on the worker and reaches the main thread as tfError with the message as its
  // text.
  thread->Options().FontDestination = fdWeb;
  thread->Options().WOFFVersions = 3;
  const TOutcome outcome = RunWatched(*thread);
  EXPECT_EQ(outcome.State, TProgressThreadState::tfError);
  EXPECT_EQ(outcome.Text, "Unknown WOFFVersions value 3");

  // Neither a file nor a folder: nothing lands at the file system's root.
  auto nowhere = CreateThreadEx<TTrueTypeFontExportThread>(font, nullptr);
  TStandIn standIn;
  nowhere->Exporter().SetTestHook(standIn.Hook());
  const TOutcome lost = RunWatched(*nowhere);
  EXPECT_EQ(lost.State, TProgressThreadState::tfError);
  EXPECT_EQ(lost.Text, "No folder to export the font to was given");
  EXPECT_TRUE(standIn.Masters.empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

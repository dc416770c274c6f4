/*
 * Builds the main window as a start of the program does and checks what it takes from the stored
 * state, what it shows and what it leaves behind when closed. The tests share one pattern: write
 * the settings, placement or language file, install the hooks that replace the system's answers,
 * then call Open, because the form reads all of these while it is built. Tests of saving close and
 * destroy the form before they read the files back. The hooks outlive a single test, so TearDown
 * clears them.
 */
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/controls/window_placement.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "app/main/main_form.h"
#include "app/main/settings_messages.h"
#include "font/container/unicode/global_font_data.h"
#include "font/primitives/geometry.h"
#include "platform/temp_dir.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"
#include "support/failing_folder.h"
#include "translation/language_manager.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Standard output of a shell command, without the trailing line break.
std::string Output(const std::string& aCommand) { return testing_support::RunCommandTrimmed(aCommand); }

using testing::TTempDir;

// Answers every message dialog at once with one fixed result, so no test waits for a person. Tests
// keep a shared pointer to it, so the recorded texts can still be read after the form is gone.
class TAnswer : public IMessageDialogPresenter {
 public:
  explicit TAnswer(TModalResult aResult) : fResult(aResult) {}
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    Asked.push_back(aRequest.Msg);
    return fResult;
  }
  std::vector<std::string> Asked;

 private:
  TModalResult fResult;
};

// The icon module is created before the form because the form's toolbars use the icon lists that
// come from it.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    // False means there is no language folder. A test of translation installs its own source
    // before it calls Open.
    SetLangFolderSource([](std::string&) { return false; });
    // One fixed monitor, whose work area is 40 pixels shorter than the screen, makes the expected
    // placements independent of the machine.
    SetMonitorAreaSource([] { return std::vector<TMonitor>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}; });
    fFontData = std::make_unique<TdmGlobalNon>();
    fIcons.reset(CreateForm<Tdm>(nullptr));
  }
  void TearDown() override {
    // The form goes first, while the hooks and the icon module it was built with are still in
    // place.
    fForm.reset();
    SetLangFolderSource({});
    SetModifierSource({});
    SetMonitorAreaSource({});
    SetMessageDialogPresenter(nullptr);
  }
  // The settings file as a previous run left it.
  static void StoreSettings(const std::function<void(TAppSettings&)>& aChange) {
    // A new object, not one loaded from the file: fields that aChange leaves alone are written
    // with their initial values, so nothing carries over from an earlier call.
    TAppSettings settings;
    aChange(settings);
    settings.SaveToFile();
  }
  TMainFormQuillane& Open() {
    // The new form is built before reset destroys the old one, so two would exist for a moment.
    // Loops therefore empty fForm at the end of each round. The returned reference ends with the
    // form.
    fForm.reset(CreateForm<TMainFormQuillane>(nullptr));
    return *fForm;
  }
  std::unique_ptr<TdmGlobalNon> fFontData;
  std::unique_ptr<Tdm> fIcons;
  std::unique_ptr<TMainFormQuillane> fForm;
};

TEST_F(StartUp, TheWindowAsStartUpBuildsIt) {
  TMainFormQuillane& form = Open();
  EXPECT_EQ(form.windowTitle(), "Quillane");
  // The layouts' minimum, small enough for a 1600 x 1000 screen at 200 %.
  EXPECT_LE(form.minimumSizeHint().width(), 780);
  // At 200 % that screen measures 800 x 500 logical pixels, so the two bounds leave 20 pixels of
  // width and 40 of height.
  EXPECT_LE(form.minimumSizeHint().height(), 460);
  EXPECT_EQ(form.pcMain->count(), 4);
  EXPECT_EQ(form.pcMain->currentIndex(), 0);
  EXPECT_TRUE(form.pcMain->tabBar()->isHidden());
  for (const char* name : {"tsEmptyTemplate", "tsCompletedTemplateSP", "tsCompletedTemplateMP", "tsFont",
                           "cbTemplateEmpty", "seFontSize", "cbSampleText2", "mmFontPreview"})
    EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(form.FPreviewFrame->parentWidget(), form.pnlCompletedTemplateSP);
  // The default placement on a 1920 x 1040 work area.
  EXPECT_EQ(form.geometry(), QRect(96, 52, 1728, 936));
}

TEST_F(StartUp, StepHintsShowForTheFirstTenRuns) {
  // The stored number counts the runs before this one. With 9 this is the tenth run and hints
  // show; with 10 it is the eleventh and they do not. Opening then raises the count to 10 or 11.
  for (const auto& [stored, hints] : {std::pair{9, true}, {10, false}}) {
    StoreSettings([&](TAppSettings& s) { s.RunCounter = stored; });
    EXPECT_EQ(Open().ShowStepHints, hints) << stored;
    EXPECT_EQ(AppSettings().RunCounter, stored + 1);
    fForm.reset();
  }
}

TEST_F(StartUp, TheSavedLanguageTranslatesThePreviewFrame) {
  TTempDir lang;
  // The file's ending matches the language code stored below, and each key ends in the name of the
  // control whose caption it replaces.
  lang.Write("lang.de",
             "_meta.locale = \"de\";\n"
             "Frames.FramePreview.btnCompletedTemplateFitWidth = \"Breite anpassen\";\n"
             "Frames.FramePreview.lblCompletedTemplateInfo = \"Keine Vorlage.\";\n");
  SetLangFolderSource([&](std::string& aPath) {
    aPath = lang.Path();
    return true;
  });
  StoreSettings([](TAppSettings& s) { s.Language = "de"; });
  TMainFormQuillane& form = Open();
  EXPECT_EQ(form.FPreviewFrame->btnCompletedTemplateFitWidth->text(), "Breite anpassen");
  EXPECT_EQ(form.FPreviewFrame->lblCompletedTemplateInfo->text(), "Keine Vorlage.");
}

TEST_F(StartUp, CtrlAtStartOffersToResetThePlacement) {
  // The last four numbers are left, top, width and height, which is the rectangle expected when
  // the answer is No.
  ASSERT_TRUE(WriteRegistryText(TMainFormQuillane::kPlacementKey, "Position", "1,0,200,100,800,600"));
  SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
  for (const auto& [answer, geometry] :
       {std::pair{mrYes, QRect(96, 52, 1728, 936)}, {mrNo, QRect(200, 100, 800, 600)}}) {
    auto presenter = std::make_shared<TAnswer>(answer);
    SetMessageDialogPresenter(presenter);
    EXPECT_EQ(Open().geometry(), geometry);
    ASSERT_EQ(presenter->Asked.size(), 1u);
    EXPECT_EQ(presenter->Asked[0], TMainFormQuillane::kResetQuestion);
    fForm.reset();
    // Written again so that the next round does not depend on what the last one did to the stored
    // placement.
    ASSERT_TRUE(WriteRegistryText(TMainFormQuillane::kPlacementKey, "Position", "1,0,200,100,800,600"));
  }
}

TEST_F(StartUp, EmptyOrDamagedSamplesGiveTheDefaults) {
  for (const char* stored : {"", "!!not base64!!", "aQMAAAB8"}) {
    StoreSettings([&](TAppSettings& s) { s.SampleText = stored; });
    TMainFormQuillane& form = Open();
    EXPECT_EQ(form.fSamples->Count(), 4) << stored;
    // The box holds one entry more than the sample list: the four samples at 0 to 3, then the
    // custom entry at 4.
    EXPECT_EQ(form.cbSampleText2->count(), 5);
    EXPECT_EQ(form.cbSampleText2->itemText(4), "Custom Sample Text");
    EXPECT_EQ(form.cbSampleText2->currentIndex(), 0);
    EXPECT_TRUE(form.mmFontPreview->toPlainText().startsWith("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    fForm.reset();
  }
}

TEST_F(StartUp, TemplatesAreListedAndTheLastUsedChosen) {
  StoreSettings([](TAppSettings& s) { s.LastTemplateUsed = 2; });
  TMainFormQuillane& form = Open();
  ASSERT_EQ(form.cbTemplateEmpty->count(), 3);
  EXPECT_TRUE(form.cbTemplateEmpty->currentText().startsWith("Signatures ")) << form.cbTemplateEmpty->currentText().toStdString();
}

TEST_F(StartUp, ClosingSavesTheSamplesAndTheSettings) {
  TMainFormQuillane& form = Open();
  // Changed only in the control, so finding 31 in the file shows that closing carries it over to
  // the settings.
  form.seFontSize->setValue(31);
  form.close();
  fForm.reset();
  TAppSettings saved;
  saved.LoadFromFile();
  EXPECT_EQ(saved.PreviewFontSize, 31);
  // Python decodes the saved text independently of the program's own code and prints its first six
  // bytes as twelve hex digits. The single quotes hold because base64 contains none.
  const std::string head =
      Output("/usr/bin/python3 -c \"import base64,sys;print(base64.b64decode(sys.argv[1])[:6].hex())\" '" +
          saved.SampleText + "'");
  EXPECT_EQ(head, "69020000007c");
  std::string position;
  EXPECT_TRUE(ReadRegistryText(TMainFormQuillane::kPlacementKey, "Position", position));
  EXPECT_EQ(position, "0,0,96,52,1728,936");
}

// A settings file that gives no settings is told once, at start, with the
// copy that holds its bytes; the next start, after the close saved sound
// settings, says nothing.
TEST_F(StartUp, ADamagedSettingsFileIsToldWithItsCopy) {
  const std::string file = TSystemUtils::GetSettingsFolder() + "/settings.json";
  // Column 35 is the closing quote of "RunCounter": the name starts at column 24, where a comma
  // was needed, and the error is reported at the end of that unexpected string.
  const struct {
    std::string Bytes;
    std::string Cause;
  } cases[] = {
      {"{\"PreviewFontSize\": 24 \"RunCounter\": 3}", "its text is damaged at line 1, column 35"},
      {"{\"PreviewFontSize\": 2", "its text breaks off before the end"},
      {"", "it is empty"},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(TSystemUtils::GetSettingsFolder());
    // Without this, a copy from the round before could pass for this round's.
    std::filesystem::remove(file + ".bak");
    // Binary mode keeps the bytes exact for the comparison with the copy. The temporary stream
    // closes at the end of the statement, before Open reads the file.
    std::ofstream(file, std::ios::binary) << c.Bytes;
    auto presenter = std::make_shared<TAnswer>(mrOk);
    SetMessageDialogPresenter(presenter);
    Open().close();
    fForm.reset();
    // Counted after the close, so this also shows that closing added no second message.
    ASSERT_EQ(presenter->Asked.size(), 1u) << c.Cause;
    EXPECT_EQ(presenter->Asked[0], "Your settings file " + file + " could not be read (" + c.Cause +
                                       "). The default settings are used instead; the damaged file was kept as " +
                                       file + ".bak.");
    EXPECT_EQ(testing::ReadWholeFile(file + ".bak"), c.Bytes);
    Open().close();
    fForm.reset();
    EXPECT_EQ(presenter->Asked.size(), 1u) << c.Cause;
  }
}

// What the start-up message says of each problem, and of a file left as it
// is because no copy of it could be made.
TEST(SettingsMessages, EachProblemIsToldWithTheFileAndWhatBecameOfIt) {
  using TKind = TBaseAppSettings::TLoadProblemKind;
  const std::string kept = "The default settings are used instead; the damaged file was kept as /s.json.bak.";
  const std::string left =
      "The default settings are used instead, and the file is left as it is: the settings of this session are not "
      "saved over it.";
  // The fields are the kind, the file, line and column, the reason reading failed, the path of the
  // copy and the reason copying failed. Line and column appear in the text only for damaged JSON,
  // here 3 and 14. A problem that names a copy ends with the first sentence above, one without a
  // copy with the second.
  const struct {
    TBaseAppSettings::TLoadProblem Problem;
    std::string Text;
  } cases[] = {
      {{TKind::lpNone, "", 0, 0, "", "", ""}, ""},
      {{TKind::lpNotObject, "/s.json", 0, 0, "", "/s.json.bak", ""},
       "Your settings file /s.json could not be read (it holds no named settings). " + kept},
      {{TKind::lpNotJson, "/s.json", 3, 14, "", "", "The folder is read-only"},
       "Your settings file /s.json could not be read (its text is damaged at line 3, column 14, and no copy of it "
       "could be made: The folder is read-only). " + left},
      {{TKind::lpUnreadable, "/s.json", 0, 0, "Permission denied", "", ""},
       "Your settings file /s.json could not be read (Permission denied). " + left},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsLoadProblemText(c.Problem), c.Text);
  EXPECT_EQ(SettingsSaveFailureText({"/s.json", ""}), "");
}

// The save at close is told when it fails; the window still closes.
TEST_F(StartUp, SettingsThatCannotBeSavedAreToldAtClose) {
  auto presenter = std::make_shared<TAnswer>(mrOk);
  SetMessageDialogPresenter(presenter);
  TMainFormQuillane& form = Open();
  const std::string file = TSystemUtils::GetSettingsFolder() + "/settings.json";
  {
    // Set up only after Open, so that the start runs normally and just the save meets the full
    // disk. The form is also destroyed inside this block, so the single message covers both steps.
    const testing::TFailingFolder full(TSystemUtils::GetSettingsFolder(), ENOSPC);
    EXPECT_TRUE(form.close());
    fForm.reset();
  }
  ASSERT_EQ(presenter->Asked.size(), 1u);
  EXPECT_EQ(presenter->Asked[0], "The settings were not saved as \"" + file +
                                     "\": No space left on device. The changes made to them in this session are lost.");
}

TEST_F(StartUp, IconListsFollowTheScale) {
  struct TCase {
    int Scale;
    int Menu;
    int Other;
  };
  // The sizes change at 125 and 175, so 124 and 174 check the last scale before each change. True
  // asks for the menu size, false for the larger one.
  for (const TCase& c : {TCase{100, 16, 24}, {124, 16, 24}, {125, 24, 32}, {174, 24, 32}, {175, 32, 48}}) {
    EXPECT_EQ(fIcons->GetScaledIcons(c.Scale, true)->PixelSize(), c.Menu) << c.Scale;
    EXPECT_EQ(fIcons->GetScaledIcons(c.Scale, false)->PixelSize(), c.Other) << c.Scale;
  }
}

// Run again with QT_SCALE_FACTOR=1.75 by its own CTest entry.
TEST_F(StartUp, TheFrameIconsFollowTheDensity) {
  TMainFormQuillane& form = Open();
  form.show();
  // Converts the density to a percentage of 96: 168 gives 175, 96 gives 100.
  const int scale = MulDivRound(100, form.CurrentPPI(), 96);
  const TIconList* list = IconList(form.FPreviewFrame->tbCompletedTemplate);
  ASSERT_NE(list, nullptr);
  // Compares pointers: the toolbars must share the module's own list, not hold an equal one.
  EXPECT_EQ(list, fIcons->GetScaledIcons(scale, true));
  EXPECT_EQ(IconList(form.tbMenuBar), list);
  EXPECT_EQ(IconList(form.tbPrintPreview), list);
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  const bool large = factor != nullptr && std::string(factor) == "1.75";
  if (large) {
    EXPECT_EQ(list->PixelSize(), 32);
  }
  // The step bar takes the large step pictures above 150 %, shown at their
  // own device pixels.
  EXPECT_EQ(form.StepImage(1).width(), large ? 142 : 71);
  // At 1.75 the large picture, 142 pixels wide, is shown 142 / 1.75 = 81 logical pixels wide,
  // which keeps one picture pixel to one device pixel.
  EXPECT_EQ(form.tbSteps->iconSize(), large ? QSize(81, 114) : QSize(71, 100));
}

TEST_F(StartUp, TheShellModuleCommitsItsJumpListOnce) {
  std::unique_ptr<TdmGlobal> shell(CreateForm<TdmGlobal>(nullptr));
  EXPECT_EQ(GetAppUserModelID(), "Orvanta.Quillane.9");
  const auto& commits = shell->JumpList().Commits();
  // Nothing is called on the module between its creation and this check, so the one commit comes
  // from creating it.
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].ApplicationId, "Orvanta.Quillane.9");
  EXPECT_TRUE(commits[0].ShowRecent);
  ASSERT_EQ(commits[0].Tasks.size(), 1u);
  EXPECT_EQ(commits[0].Tasks[0].Title, "New project");
  EXPECT_EQ(commits[0].Tasks[0].Description, "Start a new Letterloom project");
  EXPECT_EQ(commits[0].Tasks[0].Arguments, "/newproject");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

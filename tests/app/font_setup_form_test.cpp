// The font setup dialog off-screen: the name checks of OK, the installed-name
// question, what it stores, the advanced toggle and its help button.
#include "app/dialogs/font_setup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main/application.h"
#include "app/main/help.h"
#include "app/support/font_step_support.h"
#include "platform/process_launcher.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TRecordingPresenter;

// The five settings of the dialog, restored afterwards.
struct TSetupSettings {
  int32_t Boldening, Threshold, Filter, Style;
  bool Advanced;
  static TSetupSettings Take() {
    const TAppSettings& s = AppSettings();
    return {s.FontGenerateBoldening, s.FontGenerateThreshold, s.FontGenerateFilter, s.FontGenerateStyle,
            s.FontGenerateAdvanced};
  }
  // Writes back into the live settings object that the whole test program shares, so a value
  // changed here does not reach later tests.
  void Restore() const {
    TAppSettings& s = AppSettings();
    s.FontGenerateBoldening = Boldening;
    s.FontGenerateThreshold = Threshold;
    s.FontGenerateFilter = Filter;
    s.FontGenerateStyle = Style;
    s.FontGenerateAdvanced = Advanced;
  }
  // Compares field by field, which lets a test hold two snapshots against each other in one check.
  bool operator==(const TSetupSettings&) const = default;
};

class FontSetupForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    testing::UseAppFontconfig();
    // Taken before a test body can change a setting, since TearDown writes this copy back.
    fSaved = TSetupSettings::Take();
    fPresenter = std::make_shared<TRecordingPresenter>(mrNo);
    SetMessageDialogPresenter(fPresenter);
    // Made last, so a message raised while the form is built already reaches the recorder.
    fForm.reset(CreateForm<TFontGenerateSetupForm>(nullptr));
  }
  // The form goes first, while the presenter it may call is still set. The settings come last, so
  // they win over whatever the form wrote.
  void TearDown() override {
    fForm.reset();
    SetMessageDialogPresenter(nullptr);
    fSaved.Restore();
  }
  // Presses OK on the dialog (not shown): the result it would close with,
  // 0 while it stays open.
  int PressOk(const std::string& aName) {
    // Clears the result of an earlier press. Several tests press OK repeatedly on one form, and a
    // refused press would otherwise still read as the previous mrOk.
    fForm->setResult(0);
    fForm->edFontName->setText(QString::fromStdString(aName));
    fForm->btnOk->click();
    return fForm->result();
  }

  TSetupSettings fSaved{};
  std::shared_ptr<TRecordingPresenter> fPresenter;
  std::unique_ptr<TFontGenerateSetupForm> fForm;
};

TEST_F(FontSetupForm, TheNameIsTrimmedAndCutTo31Units) {
  // Trimming comes before cutting: the 44 units lose their four spaces, and the 40 left are cut to
  // 31. Cut first, the name would keep only 29 letters.
  EXPECT_EQ(PressOk("  " + std::string(40, 'n') + "  "), mrOk);
  EXPECT_EQ(fForm->edFontName->text().toStdString(), std::string(31, 'n'));
  EXPECT_EQ(fForm->FontName(), std::string(31, 'n'));
  // A pair cut in two loses its lone half.
  EXPECT_EQ(PressOk(std::string(30, 'a') + "\xF0\x9F\x98\x80" + "b"), mrOk);
  // The text is 33 UTF-16 units: 30 letters, a surrogate pair and "b". A cut at 31 falls inside
  // the pair, so 30 units remain instead of 31.
  EXPECT_EQ(fForm->FontName(), std::string(30, 'a'));
  EXPECT_TRUE(fPresenter->Messages.empty());

  // The last case shows that a control character counts as blank too, not only spaces and tabs.
  for (const char* blank : {"", "   ", "\t \x01"}) {
    EXPECT_EQ(PressOk(blank), 0) << blank;
    ASSERT_FALSE(fPresenter->Messages.empty());
    EXPECT_EQ(fPresenter->Messages.back(), TFontGenerateSetupForm::kNameMissing);
    EXPECT_EQ(fPresenter->Types.back(), mtError);
  }
}

TEST_F(FontSetupForm, AnInstalledFullNameAsksWithTheFamilyName) {
  // The question depends on name and style together, so the form is set to the same style as the
  // installed face.
  testing::InstallNamedFont("X", "Bold");
  fForm->SetFontStyle(fsfsBold);
  fPresenter->Answer = mrNo;  // keep the name
  EXPECT_EQ(PressOk("X"), mrOk);
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  // The message quotes the family name as typed, without the style.
  EXPECT_NE(fPresenter->Messages[0].find("same font name 'X' is"), std::string::npos);
  fPresenter->Answer = mrYes;  // fill in another
  // The lower-case name still matches the installed "X", so the comparison ignores case. Answering
  // yes leaves the dialog open, hence 0.
  EXPECT_EQ(PressOk("x"), 0);
  EXPECT_EQ(fPresenter->Messages.size(), 2u);
  // Regular "X" is not installed.
  fForm->SetFontStyle(fsfsRegular);
  EXPECT_EQ(PressOk("X"), mrOk);
  // Still two messages: the regular style was accepted without a question.
  EXPECT_EQ(fPresenter->Messages.size(), 2u);
  // Removes the installed face so that later tests do not find it. XDG_DATA_HOME has to be set, as
  // a std::string cannot be built from null.
  std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts");
}

TEST_F(FontSetupForm, OkStoresTheChoicesAndCancelNothing) {
  AppSettings().FontGenerateBoldening = 1;
  AppSettings().FontGenerateThreshold = 0;
  AppSettings().FontGenerateFilter = 1;
  AppSettings().FontGenerateStyle = 0;
  AppSettings().FontGenerateAdvanced = false;
  // Loads the settings into the controls, so it has to follow the assignments above.
  fForm->Initialize();
  EXPECT_EQ(fForm->cbWeight->currentText().toStdString(), "Bold");
  fForm->cbWeight->setCurrentIndex(0);
  fForm->cbThreshold->setCurrentIndex(2);
  fForm->cbFilter->setCurrentIndex(3);
  fForm->cbFontStyle->setCurrentIndex(3);
  fForm->cbShowAdvanced->setChecked(true);
  EXPECT_EQ(fForm->Boldening(), -2);
  EXPECT_EQ(fForm->Threshold(), 170);
  EXPECT_EQ(fForm->Filter(), stExtreme);
  EXPECT_EQ(fForm->FontStyle(), fsfsBoldItalic);

  // Cancel (Esc) stores nothing.
  const TSetupSettings before = TSetupSettings::Take();
  // Queued beforehand because ShowModal blocks: the timer fires inside the dialog's own event loop
  // and rejects it there. Without it the test would wait forever.
  QTimer::singleShot(0, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  EXPECT_TRUE(TSetupSettings::Take() == before);

  // The controls kept their choices through the cancel, so Finalize can store them without setting
  // them again.
  fForm->Finalize();
  const TSetupSettings after = TSetupSettings::Take();
  EXPECT_EQ(after.Boldening, -2);
  // The threshold is stored as its list index, 2, although Threshold() gives 170. The boldening
  // above is stored as the value itself, -2, not as index 0.
  EXPECT_EQ(after.Threshold, 2);
  EXPECT_EQ(after.Filter, 3);
  EXPECT_EQ(after.Style, 3);
  EXPECT_TRUE(after.Advanced);
}

TEST_F(FontSetupForm, TheToggleChangesTheHeightByBothGroups) {
  AppSettings().FontGenerateAdvanced = false;
  fForm->Initialize();
  const int hidden = fForm->height();
  // The form is not shown, so isVisible would be false either way; isHidden tells whether the
  // group itself was hidden.
  EXPECT_TRUE(fForm->gbAdvFontSettings->isHidden());
  fForm->cbShowAdvanced->setChecked(true);
  // Groups 100 and 60 pixels high, for example, would make the form 168 taller.
  const int delta = fForm->gbAdvFontSettings->height() + fForm->gbConversionSettings->height() + 8;
  EXPECT_EQ(fForm->height(), hidden + delta);
  EXPECT_FALSE(fForm->gbConversionSettings->isHidden());
  fForm->cbShowAdvanced->setChecked(false);
  EXPECT_EQ(fForm->height(), hidden);
  // Initialize with the box already in the stored state changes nothing.
  fForm->Initialize();
  EXPECT_EQ(fForm->height(), hidden);
}

TEST_F(FontSetupForm, HelpOpensTheHelpFileOrSaysItIsMissing) {
  std::vector<int32_t> contexts;
  // Both hooks capture locals by reference, so they are cleared before the test returns.
  SetHelpHook([&](int32_t aContext) { contexts.push_back(aContext); });
  std::vector<std::string> launched;
  // Records the arguments and reports success, so no real viewer starts.
  SetLaunchHook([&](const std::string&, const std::vector<std::string>& aArgs) {
    launched.insert(launched.end(), aArgs.begin(), aArgs.end());
    return true;
  });
  const std::string saved = ApplicationHelpFile();
  ApplicationHelpFile().clear();
  SetApplicationTitleText("Quillane 9.0");
  fForm->btnHelp->click();
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0], "The help of Quillane 9.0 is not installed.");
  EXPECT_EQ(fPresenter->Types[0], mtInformation);
  EXPECT_TRUE(launched.empty());

  const std::string help = ::testing::TempDir() + "Quillane.chm";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // click.
  std::ofstream(help) << "help";
  ApplicationHelpFile() = help;
  fForm->btnHelp->click();
  EXPECT_EQ(fPresenter->Messages.size(), 1u);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], help);
  // The context is reported on both clicks, even when there was no help file to open.
  EXPECT_EQ(contexts, (std::vector<int32_t>{1090, 1090}));
  ApplicationHelpFile() = saved;
  SetLaunchHook({});
  SetHelpHook({});
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

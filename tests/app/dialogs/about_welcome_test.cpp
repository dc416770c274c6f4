// The about dialog and the welcome window off-screen: their texts, the
// credits picture, the crash button, the welcome page's links and actions,
// and the start-up setting the welcome box writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/main/application.h"
#include "app/main/help.h"
#include "app/support/font_step_support.h"
#include "app/support/key_input.h"
#include "platform/process_launcher.h"
#include "platform/system_facts.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TRecordingPresenter;

// MemTotal of /proc/meminfo in bytes.
int64_t MemTotalBytes() {
  // Reads pairs of a key and a number. ignore() then drops the rest of the line, the unit
  // included, since otherwise "kB" would be read as the next key. The figure is in units of 1024
  // bytes, so 16384 gives 16777216. A line whose second word is not a number ends the loop, and
  // the result is then -1.
  std::ifstream file("/proc/meminfo");
  std::string key;
  int64_t value = 0;
  while (file >> key >> value) {
    if (key == "MemTotal:") return value * 1024;
    file.ignore(1000, '\n');
  }
  return -1;
}

// The localization is installed before the form is created, and each test gets a fresh dialog
// without a parent, owned by the fixture.
class AboutDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fForm.reset(CreateForm<TAboutDialog>(nullptr));
  }
  std::unique_ptr<TAboutDialog> fForm;
};

TEST_F(AboutDialog, TheTextsOfTheProgramAndTheMachine) {
  EXPECT_EQ(fForm->windowTitle().toStdString(), "About Quillane");
  EXPECT_EQ(fForm->parent(), nullptr);
  int32_t major = 0, minor = 0, build = 0;
  TSystemUtils::AppVersion(major, minor, build);
  const std::string version = TSystemUtils::AppVersion();
  EXPECT_EQ(fForm->lblVersion->text().toStdString(), "Version " + version + " (64-bit)");
  // rfind with position 0 is a test for a prefix: it yields 0 if the label begins with the text
  // and npos otherwise.
  EXPECT_EQ(fForm->lblVersion->text().toStdString().rfind("Version " + std::to_string(major) + "." + std::to_string(minor), 0), 0u);
  EXPECT_EQ(fForm->lblMemory->text().toStdString(), FormatByteSize(MemTotalBytes()));
  EXPECT_EQ(fForm->lblWinVersion->text().toStdString(), OperatingSystemDescription());
  EXPECT_EQ(fForm->lblCopyright->text().toStdString(), ProgramFileVersionInfo().LegalCopyright);
  EXPECT_EQ(fForm->lblCopyright->text().toStdString().rfind("Copyright \xC2\xA9 ", 0), 0u);
  EXPECT_TRUE(fForm->llblDomainName->text().contains("https://www.orvanta.com/"));
}

TEST_F(AboutDialog, TheCreditsPictureIsAsHighAsItsLines) {
  fForm->SetCredits("One line");
  const QImage one = fForm->CreditsPicture();
  fForm->SetCredits("First line\nSecond line\nThird line");
  const QImage three = fForm->CreditsPicture();
  // Three lines must be exactly three times as high as one, so the picture leaves no room for an
  // extra margin above or below the text.
  EXPECT_EQ(three.height(), 3 * one.height());
  // A readable line: about four fifths of the dialog's own text, whether
  // the dialog's font is given in points or in pixels.
  const int lineHeight = QFontMetrics(fForm->font()).height();
  // With a font 20 pixels high a line of the credits may take 12 to 20 pixels.
  EXPECT_GE(one.height(), lineHeight * 3 / 5);
  EXPECT_LE(one.height(), lineHeight);
  EXPECT_EQ(three.width(), fForm->pnlCredits->width());
  EXPECT_EQ(fForm->imgCredits->height(), three.height());
  // Some ink, in a grey that is neither the background nor black.
  bool ink = false;
  // The top right pixel serves as the background, so the text must leave that corner free. Both
  // loops stop at the first pixel that differs.
  for (int y = 0; y < three.height() && !ink; ++y)
    for (int x = 0; x < three.width() && !ink; ++x) ink = three.pixel(x, y) != three.pixel(three.width() - 1, 0);
  EXPECT_TRUE(ink);
}

TEST_F(AboutDialog, EnterAndEscClose) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    // A new dialog for each key, because the one before has already been closed.
    std::unique_ptr<TAboutDialog> form(CreateForm<TAboutDialog>(nullptr));
    TAboutDialog* shown = form.get();
    // Queued before ShowModal, which blocks: the timer can fire only inside the modal event loop.
    // The key is sent only if this dialog is the active modal one.
    QTimer::singleShot(0, [shown, key] {
      if (QApplication::activeModalWidget() == shown) testing::PressKey(shown, key);
    });
    // If the key does not close the dialog, this ends it with -1, so the test fails on the result
    // instead of hanging. With the dialog as context, the timer is dropped once the dialog is
    // destroyed.
    QTimer::singleShot(2000, shown, [shown] {
      if (shown->isVisible()) shown->done(-1);
    });
    // Enter must give the same result as Esc.
    EXPECT_EQ(form->ShowModal(), 2) << key;
  }
}

TEST_F(AboutDialog, TwoDigitsInARowRevealTheCrashButton) {
  // Static because the handler below captures nothing and so could not reach a local vector. It is
  // cleared for a second run in the same process.
  static std::vector<std::string> handled;
  handled.clear();
  // The handler belongs to the whole process, so the test puts the saved one back before it ends.
  const auto saved = TExceptionHandler::ApplicationOnException();
  TExceptionHandler::SetApplicationOnException(
      [](const std::exception& aException) { handled.push_back(aException.what()); });
  fForm->show();
  // The x between the two digits breaks the sequence. The button appears only after 4 is directly
  // followed by 2.
  testing::TypeText(fForm.get(), "4x2");
  EXPECT_FALSE(fForm->sbCrash->isVisible());
  testing::TypeText(fForm.get(), "42");
  EXPECT_TRUE(fForm->sbCrash->isVisible());
  // The click must raise an exception that arrives at the installed handler, where its text is
  // recorded.
  fForm->sbCrash->click();
  TExceptionHandler::SetApplicationOnException(saved);
  EXPECT_EQ(handled, std::vector<std::string>{"We hope you enjoyed clicking this crash button"});
}

// The launch hook stands in for starting programs: it records the arguments, not the program, and
// reports success. The hook captures the fixture, so TearDown has to remove it. The setting is
// shared by the process and is put back as well.
class WelcomeForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    RegisterWelcomeSnippets();
    fSaved = AppSettings().OptionsOnStartupShowWelcome;
    fPresenter = std::make_shared<TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
    SetLaunchHook([this](const std::string&, const std::vector<std::string>& aArgs) {
      Launched.insert(Launched.end(), aArgs.begin(), aArgs.end());
      return true;
    });
  }
  void TearDown() override {
    SetLaunchHook({});
    SetMessageDialogPresenter(nullptr);
    AppSettings().OptionsOnStartupShowWelcome = fSaved;
  }
  std::vector<std::string> Launched;
  bool fSaved = true;
  std::shared_ptr<TRecordingPresenter> fPresenter;
};

TEST_F(WelcomeForm, CaptionLinksAndActions) {
  AppSettings().OptionsOnStartupShowWelcome = true;
  // QPointer turns null when the window is destroyed, which lets a test see a window that frees
  // itself. This test deletes its windows by hand.
  QPointer<TWelcomeForm> form(CreateForm<TWelcomeForm>(nullptr));
  EXPECT_EQ(form->windowTitle().toStdString(), "Welcome to Quillane");
  EXPECT_EQ(form->cbShowStartup->text().toStdString(), "Show this Welcome dialog next time you start Quillane");
  EXPECT_TRUE(form->cbShowStartup->isChecked());
  // No help file or manual beside the test program: their captions stay as
  // text, offered as no link that could only fail.
  ASSERT_FALSE(HelpFileInstalled());
  ASSERT_FALSE(UserManualInstalled());
  // The order matters: rvContentJump takes an index into this list.
  EXPECT_EQ(form->URLs(), (std::vector<std::string>{WebLinkAddress(1, false),
                                                    WebLinkAddress(0, false) + "quillane/faq",
                                                    WebLinkAddress(7, false), WebLinkAddress(13, false)}));
  const std::string text = form->rvContent->toPlainText().toStdString();
  EXPECT_NE(text.find("Thank you for using the most advanced"), std::string::npos);
  EXPECT_NE(text.find("comes with a robust help system covering"), std::string::npos);
  EXPECT_NE(text.find("there is a printable PDF manual."), std::string::npos);
  EXPECT_NE(text.find("email our support team!"), std::string::npos);
  // "online": the web page.
  form->rvContentJump(0);
  EXPECT_EQ(Launched, std::vector<std::string>{WebLinkAddress(1, false)});
  EXPECT_TRUE(fPresenter->Messages.empty());
  delete form.data();

  // An installed help file is offered and opened.
  const std::string saved = ApplicationHelpFile();
  const std::string help = ::testing::TempDir() + "Welcome.chm";
  std::ofstream(help) << "help";
  // Set before the window is created, because the new window has to offer the help link.
  ApplicationHelpFile() = help;
  form = CreateForm<TWelcomeForm>(nullptr);
  ASSERT_FALSE(form->URLs().empty());
  // The entry is a marker, not a path. The jump below turns it into the name of the installed
  // file.
  EXPECT_EQ(form->URLs()[0], "$help");
  // The web address launched by the first window is still in the list.
  Launched.clear();
  form->rvContentJump(0);
  EXPECT_EQ(Launched, std::vector<std::string>{help});
  EXPECT_TRUE(fPresenter->Messages.empty());
  delete form.data();
  ApplicationHelpFile() = saved;
  std::filesystem::remove(help);
}

TEST_F(WelcomeForm, UncheckingAndClosingStoresTheSettingAndFreesTheWindow) {
  AppSettings().OptionsOnStartupShowWelcome = true;
  QPointer<TWelcomeForm> form(CreateForm<TWelcomeForm>(nullptr));
  form->show();
  form->cbShowStartup->click();
  // The box writes the setting at the click, before the window is closed.
  EXPECT_FALSE(AppSettings().OptionsOnStartupShowWelcome);
  form->btnClose->click();
  // Closing only schedules the deletion. No event loop runs here, so the deferred delete has to be
  // delivered by hand before the pointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_FALSE(AppSettings().OptionsOnStartupShowWelcome);
  // The options dialog reads the same setting, so it must show the box unchecked.
  std::unique_ptr<TOptionsForm> options(CreateForm<TOptionsForm>(nullptr));
  options->Initialize();
  EXPECT_FALSE(options->cbOnStartupShowWelcome->isChecked());

  // Esc closes it as well, and the settings object is never touched after.
  AppSettings().OptionsOnStartupShowWelcome = false;
  form = CreateForm<TWelcomeForm>(nullptr);
  form->show();
  // setChecked emits no clicked signal, so storing must not depend on a mouse click alone.
  form->cbShowStartup->setChecked(true);
  testing::PressKey(form.data(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(AppSettings().OptionsOnStartupShowWelcome);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

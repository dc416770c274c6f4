// The naming field editor off-screen: the line-break fix and its enabled
// rule, the exact text until an edit, saving and loading in each encoding,
// the remembered folder and Esc.
#include "app/dialogs/naming_field_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include "app/support/key_input.h"
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/controls/file_dialogs.h"
#include "app/main/help.h"
#include "app/support/font_step_support.h"
#include "rtl/streams.h"
#include "runtime/settings/application_settings.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Each test works in its own folder, which TearDown removes with its files. TEST_TMPDIR must be
// set in the environment. The form goes first, then the dialog hook, and the remembered folder is
// put back because the settings are shared by the process.
class NamingFieldEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fSavedDir = AppSettings().OpenDialogInitialDirNamingField;
    fDir = fs::path(std::getenv("TEST_TMPDIR")) / "naming";
    fs::create_directories(fDir);
    fForm.reset(CreateForm<TAdvancedEditForm>(nullptr));
  }
  void TearDown() override {
    fForm.reset();
    SetFileDialogHook({});
    AppSettings().OpenDialogInitialDirNamingField = fSavedDir;
    fs::remove_all(fDir);
  }
  // Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
  // so the file is complete when its path is returned.
  std::string Write(const std::string& aName, const std::string& aBytes) {
    const std::string path = (fDir / aName).string();
    std::ofstream(path, std::ios::binary) << aBytes;
    return path;
  }

  std::string fSavedDir;
  fs::path fDir;
  std::unique_ptr<TAdvancedEditForm> fForm;
};

TEST_F(NamingFieldEditor, FixLineBreaksIsEnabledExactlyForLoneBreaks) {
  fForm->SetText("a\nb");
  EXPECT_TRUE(fForm->btnFixLineBreaks->isEnabled());
  fForm->btnFixLineBreaks->click();
  EXPECT_EQ(fForm->Text(), "a\r\nb");
  EXPECT_FALSE(fForm->btnFixLineBreaks->isEnabled());

  struct TCase {
    const char* Given;
    bool Enabled;
  };
  // A lone CR or LF enables the button, and one is enough: the third text has a proper CR LF
  // followed by a single LF.
  for (const TCase& c : {TCase{"a\r\nb", false}, TCase{"a\rb", true}, TCase{"a\r\n\nb", true}, TCase{"ab", false}}) {
    fForm->SetText(c.Given);
    EXPECT_EQ(fForm->btnFixLineBreaks->isEnabled(), c.Enabled) << c.Given;
    // Kept exactly as given until an edit.
    EXPECT_EQ(fForm->Text(), c.Given);
  }
  // LF followed by CR is not a pair but two breaks, so "d\n\re" gets two CR LF.
  EXPECT_EQ(NormalizeLineBreaks("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");

  // After an edit the memo's text counts: its break is LF.
  fForm->SetText("a\r\nb");
  // The cursor starts elsewhere, so it is moved to the end for the c to follow the b.
  fForm->Memo1->moveCursor(QTextCursor::End);
  testing::TypeText(fForm->Memo1, "c");
  EXPECT_EQ(fForm->Text(), "a\nbc");
  EXPECT_TRUE(fForm->btnFixLineBreaks->isEnabled());
}

TEST_F(NamingFieldEditor, SavesUtf8WithBomAndCrLf) {
  fForm->SetText("a\nb");
  const std::string path = (fDir / "out.txt").string();
  // The hook answers in place of the file dialog: it sets the name and returns true for a
  // confirmed choice.
  SetFileDialogHook([&](TFileDialog& aDialog) {
    EXPECT_EQ(aDialog.Kind(), TFileDialogKind::Save);
    EXPECT_EQ(aDialog.DefaultExt, "txt");
    aDialog.FileName = path;
    return true;
  });
  fForm->btnSave->click();
  // The file starts with the UTF-8 byte order mark and ends with a break the text did not have.
  // The literal is split because the a after \xBF would be read as another hex digit.
  EXPECT_EQ(LoadFileBytes(path), "\xEF\xBB\xBF"
                                 "a\r\nb\r\n");
}

TEST_F(NamingFieldEditor, LoadsEachEncodingAndRemembersTheFolder) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {{"utf16.txt", std::string("\xFF\xFE\xA9\x00\n\x00x\x00", 8)},
                         {"utf8.txt", "\xC2\xA9\nx"},
                         {"cp1252.txt", "\xA9\r\nx\r\n"}};
  for (const TCase& c : cases) {
    const std::string path = Write(c.Name, c.Bytes);
    // Set again for each file, so every load has to store the folder itself.
    AppSettings().OpenDialogInitialDirNamingField = "/nowhere";
    SetFileDialogHook([&](TFileDialog& aDialog) {
      EXPECT_EQ(aDialog.InitialDir, "/nowhere");
      aDialog.FileName = path;
      return true;
    });
    fForm->btnLoad->click();
    EXPECT_EQ(fForm->Text(), "\xC2\xA9\r\nx") << c.Name;
    EXPECT_EQ(AppSettings().OpenDialogInitialDirNamingField, fDir.string()) << c.Name;
  }
  std::vector<int32_t> contexts;
  SetHelpHook([&](int32_t aContext) { contexts.push_back(aContext); });
  // A missing help file is reported in a box: answered here.
  SetMessageDialogPresenter(std::make_shared<testing::TRecordingPresenter>());
  fForm->btnHelp->click();
  SetMessageDialogPresenter(nullptr);
  SetHelpHook({});
  // The topic number must arrive at the hook exactly once.
  EXPECT_EQ(contexts, std::vector<int32_t>{287});
  // The folder stays remembered when the editor is then cancelled (Esc).
  testing::PressKey(fForm.get(), Qt::Key_Escape);
  EXPECT_EQ(fForm->result(), mrCancel);
  EXPECT_EQ(AppSettings().OpenDialogInitialDirNamingField, fDir.string());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

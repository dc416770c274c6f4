// The file dialog's fields over a real, non-native QFileDialog: the filter
// list, the type-change event, the name box, and the confirmed choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "app/controls/file_dialogs.h"
#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(FileDialog, TypeChangeRenamesAndTheChoiceComesBack) {
  testing::TTempDir dir;
  TFileDialog dialog(TFileDialogKind::Save, nullptr);
  dialog.Filter = "Bitmap (*.bmp)|*.bmp|JPEG Image File (*.jpg,*.jpeg)|*.jpg;*.jpeg";
  dialog.FilterIndex = 2;
  dialog.InitialDir = dir.Path();
  dialog.FileName = "T.jpg";
  EXPECT_EQ(dialog.NameFilters(), QStringList({"Bitmap (*.bmp)", "JPEG Image File (*.jpg *.jpeg)"}));
  std::vector<int32_t> changes;
  dialog.OnTypeChange = [&](TFileDialog& aDialog) {
    changes.push_back(aDialog.FilterIndex);
    aDialog.SetFileNameText("T.bmp");
  };
  QTimer::singleShot(0, [&] {
    QFileDialog* window = dialog.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->selectedNameFilter(), dialog.NameFilters()[1]);
    auto* types = window->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(0);
    // As the user's choice.
    emit types->activated(0);
    emit types->textActivated(types->itemText(0));
    auto* name = window->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "T.bmp");
    QMetaObject::invokeMethod(window, "accept");
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(changes, std::vector<int32_t>{1});
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_EQ(dialog.FileName, dir / "T.bmp");
  EXPECT_EQ(dialog.Files, std::vector<std::string>{dir / "T.bmp"});
  EXPECT_EQ(dialog.Window(), nullptr);
}

// A name typed without an extension in a save dialog takes the chosen
// type's, also after the type changed, not the default extension.
TEST(FileDialog, ANameWithoutExtensionTakesTheChosenType) {
  testing::TTempDir dir;
  TFileDialog dialog(TFileDialogKind::Save, nullptr);
  dialog.Filter = "Bitmap (*.bmp)|*.bmp|JPEG Image File (*.jpg,*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*";
  dialog.DefaultExt = "jpg";
  dialog.InitialDir = dir.Path();
  struct TCase {
    int32_t FilterIndex;
    int ChosenType;  // index in the type box, -1 to keep it
    const char* Written;
  };
  for (const TCase& c : {TCase{1, -1, "U.bmp"}, {2, 0, "U.bmp"}, {1, 1, "U.jpg"}, {3, -1, "U.jpg"}}) {
    dialog.FilterIndex = c.FilterIndex;
    dialog.FileName.clear();
    QTimer::singleShot(0, [&] {
      QFileDialog* window = dialog.Window();
      ASSERT_NE(window, nullptr);
      if (c.ChosenType >= 0) {
        auto* types = window->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(c.ChosenType);
        emit types->activated(c.ChosenType);
        emit types->textActivated(types->itemText(c.ChosenType));
      }
      auto* name = window->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText("U");
      QMetaObject::invokeMethod(window, "accept");
    });
    ASSERT_TRUE(dialog.Execute()) << c.Written;
    EXPECT_EQ(dialog.FileName, dir / c.Written) << c.FilterIndex << " " << c.ChosenType;
  }
}

// A label that ends in its patterns already is not given them a second
// time: each pattern shows once, in Qt's form, the one the filter applies.
TEST(FileDialog, FilterLabelsNameEachPatternOnce) {
  struct TCase {
    const char* Filter;
    QStringList Expected;
  };
  for (const TCase& c : {
           TCase{"Font (*.ttf)|*.ttf", {"Font (*.ttf)"}},
           {"Web Open Font Format 1 (*.woff)|*.woff|Web Open Font Format 2 (*.woff2)|*.woff2",
            {"Web Open Font Format 1 (*.woff)", "Web Open Font Format 2 (*.woff2)"}},
           {"JPEG Image File (*.jpg,*.jpeg)|*.jpg", {"JPEG Image File (*.jpg)"}},
           {"All Image Files|*.gif;*.png|Tagged Image File Format (*.tif,*.tiff)|*.tif;*.tiff|",
            {"All Image Files (*.gif *.png)", "Tagged Image File Format (*.tif *.tiff)"}},
           {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*", {"Text Files (*.txt)", "All Files (*.*)"}},
           // Parentheses that hold no pattern are the label's own.
           {"Template (version 2)|*.xml", {"Template (version 2) (*.xml)"}},
       }) {
    TFileDialog dialog(TFileDialogKind::Save, nullptr);
    dialog.Filter = c.Filter;
    EXPECT_EQ(dialog.NameFilters(), c.Expected) << c.Filter;
  }
}

TEST(FileDialog, TheHookAnswersInsteadOfAWindow) {
  TFileDialog dialog(TFileDialogKind::Open, nullptr);
  SetFileDialogHook([](TFileDialog& aDialog) {
    aDialog.Files = {"/a.png", "/b.png"};
    return true;
  });
  EXPECT_TRUE(dialog.Execute());
  SetFileDialogHook({});
  EXPECT_EQ(dialog.Files.size(), 2u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

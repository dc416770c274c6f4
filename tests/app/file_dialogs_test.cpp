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

TEST(FileDialog, TypeChangeRenamesAndTheChoiceComesBack) {
  testing::TTempDir dir;
  TFileDialog dialog(TFileDialogKind::Save, nullptr);
  dialog.Filter = "Bitmap (*.bmp)|*.bmp|JPEG Image File (*.jpg,*.jpeg)|*.jpg;*.jpeg";
  dialog.FilterIndex = 2;
  dialog.InitialDir = dir.Path();
  dialog.FileName = "T.jpg";
  EXPECT_EQ(dialog.NameFilters(),
            QStringList({"Bitmap (*.bmp) (*.bmp)", "JPEG Image File (*.jpg,*.jpeg) (*.jpg *.jpeg)"}));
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

}  // namespace
}  // namespace quillane

// The warnings of the main window's operations reach the person: shown once
// after generating, saving, installing and loading the templates, naming
// the characters and tables they concern; the preview's own export shows
// none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/file_dialogs.h"
#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/main/operation_warnings.h"
#include "app/support/font_step_support.h"
#include "app/support/main_form_fixture.h"
#include "font/container/font_container.h"
#include "font/files/test_font.h"
#include "font/container/raw_tables.h"
#include "rtl/format.h"
#include "platform/image_codecs.h"
#include "templates/font_templates.h"
#include "templates/support/template_page_generator.h"
#include "templates/tracing/bitmap_to_contours.h"
#include "templates/tracing/pixel_tracing.h"
#include "translation/qt/message_dialog_qt.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::TRecordingPresenter;

// The bytes of a file; none when it does not exist.
std::vector<uint8_t> BytesOf(const std::string& aFile) {
  return fs::exists(aFile) ? ReadFileBytes(aFile) : std::vector<uint8_t>();
}

class OperationWarnings : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    testing::TMainFormFixture::SetUp();
    testing::UseAppFontconfig();
    fSavedGenerated = AppSettings().NumberOfGeneratedFonts;
    fSavedFolder = AppSettings().LastKnownFolderSaveFont;
    // Not the first font: no congratulation among the messages.
    AppSettings().NumberOfGeneratedFonts = 5;
    fPresenter = std::make_shared<TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
  }
  void TearDown() override {
    TBitmapToContours::SetTestProbe({});
    SetFileDialogHook({});
    fForm.reset();
    SetMessageDialogPresenter(nullptr);
    AppSettings().NumberOfGeneratedFonts = fSavedGenerated;
    AppSettings().LastKnownFolderSaveFont = fSavedFolder;
    std::error_code ignored;
    fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts", ignored);
    testing::TMainFormFixture::TearDown();
  }

  // The test font with a table kept as bytes that names glyphs by number:
  // every export of the window leaves it out with a warning.
  void GiveFontWithAnEmptyTable() {
    fForm->fFontContainer = std::make_unique<TFontContainer>();
    test_font::MakeTestFont(*fForm->fFontContainer);
    fForm->fFontContainer->UnknownTables().Add(std::make_unique<TTableUnknown>(TTag("MATH")));
    fForm->SetNewGeneratedFont(true);
  }

  int32_t fSavedGenerated = 0;
  std::string fSavedFolder;
  std::shared_ptr<TRecordingPresenter> fPresenter;
};

// Generating from a page with cells that cannot be traced: the font comes
// without their glyphs, and one box afterwards names their characters.
TEST_F(OperationWarnings, GeneratingNamesTheCellsThatGaveNoGlyph) {
  auto added = std::make_unique<TFontTemplate>();
  added->SetName("Six");
  added->TableColumns = 3;
  added->TableRows = 2;
  added->Characters().AssignCharactersEx("65-70");
  fForm->TheFontTemplates->Add(std::move(added));
  fForm->cbTemplateEmpty->addItem("six");
  fForm->cbTemplateEmpty->setCurrentIndex(fForm->cbTemplateEmpty->count() - 1);
  test_support::TTemplatePageGenerator generator(*fForm->ActiveFontTemplate, 1, 150);
  for (int32_t cell = 0; cell < 6; ++cell) generator.AddLetter(cell % 3, cell / 3, 'A' + cell);
  const std::string pageFile = fFolder / "page.png";
  WriteFileBytes(pageFile, EncodePng(generator.Render()));
  fForm->FilesToBeOpened->Add(pageFile);
  OpenQueued();
  ASSERT_TRUE(fForm->btnFontGenerate->isEnabled());

  // The cells are traced row by row: the second and the fourth are B and D.
  std::atomic<int32_t> traces{0};
  TBitmapToContours::SetTestProbe([&traces](const TBitmap32&) {
    const int32_t trace = ++traces;
    if (trace == 2 || trace == 4) throw EBitmapTracingError("The picture traces into too many boundary points");
  });
  size_t messagesDuringGeneration = 0;
  auto* timer = new QTimer(fForm.get());
  QObject::connect(timer, &QTimer::timeout, timer, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* setup = qobject_cast<TFontGenerateSetupForm*>(modal)) {
      setup->edFontName->setText("Hand");
      setup->btnOk->click();
    } else if (qobject_cast<TGenerateOutlinesForm*>(modal) != nullptr) {
      messagesDuringGeneration = fPresenter->Messages.size();
    }
  });
  timer->start(5);
  fForm->btnFontGenerateClick();
  delete timer;

  ASSERT_NE(fForm->fFontContainer, nullptr);
  for (const int32_t traced : {'A', 'C', 'E', 'F'})
    EXPECT_GE(fForm->fFontContainer->GlyphIndexByCodepoint(traced), 0) << traced;
  for (const int32_t failed : {'B', 'D'})
    EXPECT_EQ(fForm->fFontContainer->GlyphIndexByCodepoint(failed), -1) << failed;
  EXPECT_EQ(messagesDuringGeneration, 0u);
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0],
            std::string(kGenerationWarnings) +
                "\r\n\r\nThe cells of B and D held writing but gave no glyph; B and D are not in the font");
  EXPECT_EQ(fPresenter->Types[0], mtWarning);
}

// A damaged templates file: the window starts with the built-in templates
// and says where the damaged file was kept.
TEST_F(OperationWarnings, ADamagedTemplatesFileIsReportedWithItsCopy) {
  const std::string file = TFontTemplates::TemplatesFileName();
  const bool had = fs::exists(file);
  const std::vector<uint8_t> before = BytesOf(file);
  // Version 1, one record, whose length runs past the end.
  const std::vector<uint8_t> damaged{0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF};
  WriteFileBytes(file, damaged);

  NewForm();
  const std::string copy = file + ".bak";
  EXPECT_EQ(BytesOf(copy), damaged);
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  const std::string& message = fPresenter->Messages[0];
  EXPECT_TRUE(message.starts_with(std::string(kTemplatesWarnings) + "\r\n\r\nYour templates file " + file +
                                  " could not be read ("))
      << message;
  EXPECT_TRUE(message.ends_with("The built-in templates are used instead; the damaged file was kept as " + copy + "."))
      << message;

  // The next start reads the file the built-ins were written to: nothing to say.
  fPresenter->Messages.clear();
  NewForm();
  EXPECT_TRUE(fPresenter->Messages.empty());

  std::error_code ignored;
  fs::remove(copy, ignored);
  if (had)
    WriteFileBytes(file, before);
  else
    fs::remove(file, ignored);
}

// Every command that writes the font out names the table it left out, once,
// after the export; the preview's export of the same font says nothing.
TEST_F(OperationWarnings, AnExportThatLeavesATableOutSaysSoButThePreviewDoesNot) {
  // The window's exports put a .notdef glyph first: the table's glyph
  // numbers would be wrong.
  const std::string leftOut = "The MATH table is left out: the glyphs it names by number are not where they were";
  GiveFontWithAnEmptyTable();
  fForm->RefreshFontPreview();
  EXPECT_TRUE(fForm->FontPreview.Active);
  EXPECT_TRUE(fPresenter->Messages.empty());

  const std::string tempFolder = fFolder / "tmp";
  fs::create_directories(tempFolder);
  struct TCase {
    const char* Name;
    std::function<bool()> Run;
    std::vector<std::string> Messages;
  };
  const auto saveAs = [this](const std::string& aName, bool (TMainFormQuillane::*aCommand)()) {
    return [this, aName, aCommand] {
      SetFileDialogHook([this, aName](TFileDialog& aDialog) {
        aDialog.FileName = fFolder / aName;
        return true;
      });
      return (fForm.get()->*aCommand)();
    };
  };
  const std::vector<TCase> cases = {
      {"Save Font", saveAs("saved.ttf", &TMainFormQuillane::SaveFont),
       {std::string(kSaveWarnings) + "\r\n\r\n" + leftOut}},
      {"Save Web Font", saveAs("saved.woff2", &TMainFormQuillane::SaveWebFont),
       {std::string(kSaveWarnings) + "\r\n\r\n" + leftOut}},
      {"Install",
       [&] {
         const char* savedTemp = std::getenv("TMPDIR");
         const std::string saved = savedTemp != nullptr ? savedTemp : "";
         ::setenv("TMPDIR", tempFolder.c_str(), 1);
         const bool installed = fForm->InstallFont();
         if (savedTemp != nullptr)
           ::setenv("TMPDIR", saved.c_str(), 1);
         else
           ::unsetenv("TMPDIR");
         return installed;
       },
       {std::string(kInstallWarnings) + "\r\n\r\n" + leftOut,
        Format(TMainFormQuillane::kInstalled, {std::string("Quillane Test")})}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fPresenter->Messages.clear();
    fForm->SetNewGeneratedFont(true);
    EXPECT_TRUE(c.Run());
    EXPECT_EQ(fPresenter->Messages, c.Messages);
  }

  // The preview again, after the commands: still nothing.
  fPresenter->Messages.clear();
  fForm->RefreshFontPreview();
  EXPECT_TRUE(fForm->FontPreview.Active);
  EXPECT_TRUE(fPresenter->Messages.empty());
}

// Warnings of 25 kinds (none merges with another): 20 lines, each long
// enough to wrap, then the count of the rest. The box, its frame and its OK
// button stay inside the screen's work area; the suite's screen, and a
// laptop's at scale 1 and 2 in entries of their own.
TEST(WarningBox, ManyWarningsFitTheScreen) {
  InstallQtLocalization();
  SetMessageDialogPresenter(std::make_shared<TMessageDialogPresenterQt>());
  TWarningList warnings;
  for (int32_t kind = 1; kind <= 25; ++kind)
    warnings.Add(Format("Warning of kind %d: something in the font was not as it should be, so it was left out "
                        "or changed to what the font format allows.",
                        {kind}));
  QRect frame, ok, area;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
    auto* box = dynamic_cast<TMessageDialogQt*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer.stop();
    QApplication::processEvents();
    frame = box->frameGeometry();
    area = box->screen()->availableGeometry();
    QPushButton* button = box->Buttons().front();
    ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    button->click();
  });
  timer.start(5);
  ShowOperationWarnings(kGenerationWarnings, warnings);
  SetMessageDialogPresenter(nullptr);
  ASSERT_FALSE(area.isEmpty());
  EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                    << frame.height() << " in " << area.width() << "x" << area.height();
  EXPECT_TRUE(area.contains(ok)) << ok.y() << " " << ok.height();
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

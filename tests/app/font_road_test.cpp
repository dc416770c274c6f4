// The main road in the real window: a completed "Basic Character Set" page
// written with DejaVu letters, turned a little, saved as PNG and loaded
// through the queue; Generate with the real setup and generation dialogs;
// the private preview; Save Font, Save Web Font (WOFF and WOFF2) and
// Install, each checked with the outside tools.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QTimer>
#include <filesystem>

#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/support/font_step_support.h"
#include "app/support/main_form_fixture.h"
#include "rtl/datetime.h"
#include "rtl/format.h"
#include "support/test_support.h"
#include "templates/support/template_page_generator.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// What fontTools reads of a font file: the mapped code points (decimal,
// comma-separated), name 0 and 1, fsType and the advance of "o".
std::string FontFacts(const std::string& aFile) {
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "cmap = f.getBestCmap()\n"
      "print(','.join(str(c) for c in sorted(cmap)))\n"
      "print(f['name'].getDebugName(0))\n"
      "print(f['name'].getDebugName(1))\n"
      "print(f['OS/2'].fsType)\n"
      "print(f['hmtx'][cmap[ord('o')]][0], f['head'].unitsPerEm)\n";
  const std::string file = ::testing::TempDir() + "font_facts.py";
  {
    std::FILE* out = std::fopen(file.c_str(), "w");
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  return RunCommandTrimmed("/usr/bin/python3 '" + file + "' '" + aFile + "' 2>&1");
}

class FontRoad : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    testing::TMainFormFixture::SetUp();
    testing::UseAppFontconfig();
    const TAppSettings& s = AppSettings();
    fSavedEmbedding = s.FontEmbeddingItemIndex;
    fSavedCopyright = s.FontCopyright;
    fSavedFolder = s.LastKnownFolderSaveFont;
    fSavedCounts[0] = s.NumberOfGeneratedFonts;
    fSavedCounts[1] = s.NumberOfStoredFonts;
    fForm->ProgressService = &fProgress;
    fPresenter = std::make_shared<testing::TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
  }
  void TearDown() override {
    SetFileDialogHook({});
    fForm.reset();
    SetMessageDialogPresenter(nullptr);
    TAppSettings& s = AppSettings();
    s.FontEmbeddingItemIndex = fSavedEmbedding;
    s.FontCopyright = fSavedCopyright;
    s.LastKnownFolderSaveFont = fSavedFolder;
    s.NumberOfGeneratedFonts = fSavedCounts[0];
    s.NumberOfStoredFonts = fSavedCounts[1];
    std::error_code ignored;
    fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts", ignored);
    testing::TMainFormFixture::TearDown();
  }

  int32_t fSavedEmbedding = 0;
  std::string fSavedCopyright;
  std::string fSavedFolder;
  int32_t fSavedCounts[2] = {};
  TApplicationProgress fProgress;
  std::shared_ptr<testing::TRecordingPresenter> fPresenter;
};

TEST_F(FontRoad, AWrittenPageBecomesSavedWebAndInstalledFonts) {
  // The template and its page, written in every cell.
  int32_t index = -1;
  for (int32_t i = 0; i < fForm->TheFontTemplates->Count(); ++i)
    if (fForm->TheFontTemplates->GetItem(i).Name() == "Basic Character Set") index = i;
  ASSERT_GE(index, 0);
  fForm->cbTemplateEmpty->setCurrentIndex(index);
  const TFontTemplate& chosen = *fForm->ActiveFontTemplate;
  ASSERT_EQ(chosen.Characters().Count(), 106);
  test_support::TTemplatePageGenerator generator(chosen, 1, 300);
  std::vector<int32_t> written;
  for (int32_t row = 0; row < chosen.TableRows; ++row)
    for (int32_t column = 0; column < chosen.TableColumns; ++column) {
      if (chosen.PartOfSignature(1, column, row) >= 0) continue;
      const int32_t codepoint = TemplateCellCodepoint(chosen, 1, column, row);
      if (codepoint <= 0) continue;
      generator.AddLetter(column, row, codepoint);
      written.push_back(codepoint);
    }
  ASSERT_EQ(written.size(), 106u);
  test_support::TScanDistortion turned;
  turned.RotationDegrees = 0.5;
  const TBitmap32 page = test_support::TTemplatePageGenerator::Distort(generator.Render(), turned);
  const std::string pageFile = fFolder / "page.png";
  WriteFileBytes(pageFile, EncodePng(page));
  fForm->FilesToBeOpened->Add(pageFile);
  OpenQueued();
  ASSERT_TRUE(fForm->btnFontGenerate->isEnabled());

  // Generate through the real dialogs.
  AppSettings().FontEmbeddingItemIndex = 2;
  AppSettings().FontCopyright = "(c) <YEAR> Tester";
  bool setupSeen = false;
  auto* timer = new QTimer(fForm.get());
  QObject::connect(timer, &QTimer::timeout, timer, [&setupSeen] {
    if (auto* setup = qobject_cast<TFontGenerateSetupForm*>(QApplication::activeModalWidget())) {
      setupSeen = true;
      setup->edFontName->setText("Road Test");
      setup->btnOk->click();
    }
  });
  timer->start(10);
  fForm->btnFontGenerateClick();
  delete timer;
  ASSERT_TRUE(setupSeen);
  ASSERT_NE(fForm->fFontContainer, nullptr) << (fPresenter->Messages.empty() ? "" : fPresenter->Messages[0]);
  EXPECT_EQ(fForm->TheFullFontName2, "Road Test");

  // The preview uses the private font.
  ASSERT_TRUE(fForm->FontPreview.Active);
  const QFontInfo info(fForm->mmFontPreview->font());
  EXPECT_EQ(info.family().toStdString(), fForm->FontPreview.Family);
  EXPECT_EQ(fForm->FontPreview.Family, fForm->FontPreview.FullFontName);

  // Save Font and Save Web Font take the proposals.
  EXPECT_EQ(fForm->sdFont->FileName, "Road Test.ttf");
  // The web font's proposal is named by the filter shown first, WOFF2.
  EXPECT_EQ(fForm->sdWebFont->FileName, "Road Test.woff2");
  const std::string folder = fFolder.Path();
  SetFileDialogHook([&folder](TFileDialog& aDialog) {
    aDialog.FileName = folder + "/" + aDialog.FileName;
    return true;
  });
  ASSERT_TRUE(fForm->SaveFont());
  ASSERT_TRUE(fForm->SaveWebFont());
  // The WOFF 1.0 filter proposes its own extension.
  fForm->sdWebFont->FileName = "Road Test.woff2";
  fForm->sdWebFont->FilterIndex = 1;
  ASSERT_TRUE(fForm->SaveWebFont());
  const std::string ttf = folder + "/Road Test.ttf";
  EXPECT_EQ(RunCommand("head -c 4 '" + folder + "/Road Test.woff'"), "wOFF");
  EXPECT_EQ(RunCommand("head -c 4 '" + folder + "/Road Test.woff2'"), "wOF2");

  const std::string year = std::to_string(DecodeDateTime(Now()).Year);
  std::string ttfFacts;
  for (const char* ext : {".ttf", ".woff", ".woff2"}) {
    const std::string file = folder + "/Road Test" + ext;
    EXPECT_EQ(RunCommandTrimmed("ots-sanitize '" + file + "' >/dev/null 2>&1; echo $?"), "0") << ext;
    const std::string facts = FontFacts(file);
    std::vector<std::string> lines;
    for (size_t start = 0; start <= facts.size();) {
      const size_t end = facts.find('\n', start);
      lines.push_back(facts.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << ext << facts;
    // Every template character is mapped (more may be, such as the space).
    for (int32_t codepoint : written)
      EXPECT_NE(("," + lines[0] + ",").find("," + std::to_string(codepoint) + ","), std::string::npos)
          << ext << " U+" << codepoint;
    EXPECT_EQ(lines[1], "(c) " + year + " Tester") << ext;
    EXPECT_EQ(lines[2], "Road Test") << ext;
    EXPECT_EQ(lines[3], "4") << ext;
    if (std::string(ext) == ".ttf") ttfFacts = lines[4];
  }

  // At a pixel size of one em the preview's "o" is as wide as the saved one.
  const size_t blank = ttfFacts.find(' ');
  ASSERT_NE(blank, std::string::npos);
  const int advance = std::stoi(ttfFacts.substr(0, blank));
  const int unitsPerEm = std::stoi(ttfFacts.substr(blank + 1));
  QFont em(QString::fromStdString(fForm->FontPreview.Family));
  em.setPixelSize(unitsPerEm);
  EXPECT_EQ(QFontMetrics(em).horizontalAdvance("o"), advance);

  // Install puts it into the user's fonts; closing then asks nothing.
  fPresenter->Messages.clear();
  ASSERT_TRUE(fForm->InstallFont());
  const std::string listed = RunCommandTrimmed("fc-list : family file | grep 'Road Test'");
  EXPECT_NE(listed.find(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts/Road Test.ttf"), std::string::npos)
      << listed;
  fPresenter->Messages.clear();
  EXPECT_TRUE(fForm->close());
  EXPECT_TRUE(fPresenter->Messages.empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

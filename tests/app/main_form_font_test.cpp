// The font step of the main window off-screen: generation with its dialogs,
// the private preview font, the preview memo, and the output commands (Save
// Font, Save Web Font, Install, Edit) with real export threads under the
// progress dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindow>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/dialogs/progress_form.h"
#include "app/support/font_step_support.h"
#include "app/main/preview_font.h"
#include "app/support/main_form_fixture.h"
#include "app/support/under_xvfb.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/test_font.h"
#include "platform/pe_fixture.h"
#include "font/files/install/installed_fonts.h"
#include "platform/process_launcher.h"
#include "platform/registry_store.h"
#include "platform/temp_dir.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "support/failing_folder.h"
#include "templates/support/template_page_generator.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::TRecordingPresenter;

std::string Head(const std::string& aFile, size_t aCount) {
  std::ifstream in(aFile, std::ios::binary);
  std::string bytes(aCount, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(aCount));
  return bytes.substr(0, static_cast<size_t>(in.gcount()));
}

class FontStep : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    testing::TMainFormFixture::SetUp();
    testing::UseAppFontconfig();
    const TAppSettings& s = AppSettings();
    fSaved[0] = s.NumberOfGeneratedFonts;
    fSaved[1] = s.NumberOfStoredFonts;
    fSaved[2] = s.WarnAboutMissingPages;
    fSavedFolder = s.LastKnownFolderSaveFont;
    fProgress.AddListener(&fCounter);
    fForm->ProgressService = &fProgress;
    fPresenter = std::make_shared<TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
  }
  void TearDown() override {
    SetFileDialogHook({});
    SetLaunchHook({});
    SetTickCountOverride({});
    fForm.reset();
    SetMessageDialogPresenter(nullptr);
    fProgress.RemoveListener(&fCounter);
    TAppSettings& s = AppSettings();
    s.NumberOfGeneratedFonts = fSaved[0];
    s.NumberOfStoredFonts = fSaved[1];
    s.WarnAboutMissingPages = fSaved[2] != 0;
    s.LastKnownFolderSaveFont = fSavedFolder;
    std::error_code ignored;
    fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts", ignored);
    testing::TMainFormFixture::TearDown();
  }
  void FailedSavesShowTheFileAndTheCause(bool aOnScreen);
  void GiveTestFont() {
    fForm->fFontContainer = std::make_unique<TFontContainer>();
    test_font::MakeTestFont(*fForm->fFontContainer);
  }
  // Every file dialog answers with aFileName (or is cancelled when empty).
  void AnswerFileDialogs(const std::string& aFileName) {
    SetFileDialogHook([aFileName](TFileDialog& aDialog) {
      aDialog.FileName = aFileName;
      return !aFileName.empty();
    });
  }
  // Closes a progress dialog that shows an error.
  void CloseFailedExports() {
    auto* timer = new QTimer(fForm.get());
    QObject::connect(timer, &QTimer::timeout, timer, [] {
      auto* dialog = qobject_cast<TProgressDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog->BarState() == TProgressBarState::pbsError && dialog->btnCancel->isEnabled())
        dialog->btnCancel->click();
    });
    timer->start(5);
  }

  struct TCounter : IApplicationProcessListener {
    int Begun = 0;
    int Ended = 0;
    void ProgressBegun(TApplicationProgress&) override { ++Begun; }
    void ProgressEnded(TApplicationProgress&) override { ++Ended; }
    void ProgressChanged(TApplicationProgress&, const std::string&, int32_t) override {}
    void ProgressStateChanged(TApplicationProgress&, TApplicationProgressState) override {}
  };

  int32_t fSaved[3] = {};
  std::string fSavedFolder;
  TApplicationProgress fProgress;
  TCounter fCounter;
  std::shared_ptr<TRecordingPresenter> fPresenter;
};

// ---- generation and preview

TEST_F(FontStep, TheCharacterSetSampleFillsLinesOfTwentyUnits) {
  auto added = std::make_unique<TFontTemplate>();
  added->SetName("Forty-five");
  added->TableColumns = 5;
  added->TableRows = 9;
  for (int32_t i = 0; i < 26; ++i) added->Characters().Add(0x41 + i);
  for (int32_t i = 0; i < 19; ++i) added->Characters().Add(0x61 + i);
  TFontTemplate* chosen = added.get();
  fForm->TheFontTemplates->Add(std::move(added));
  fForm->cbTemplateEmpty->addItem("forty-five");
  fForm->cbTemplateEmpty->setCurrentIndex(fForm->cbTemplateEmpty->count() - 1);
  ASSERT_EQ(fForm->ActiveFontTemplate, chosen);
  TTextSample& sample = fForm->fSamples->Add();
  sample.SetTitle(u"All characters");
  sample.SetText(u"<TemplateCharacterSet>");
  const int32_t index = fForm->fSamples->Count() - 1;

  fForm->SetSampleText(index);
  QStringList lines = fForm->mmFontPreview->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(lines[1].size(), 20);
  EXPECT_EQ(lines[2], "opqrs");
  EXPECT_EQ(fForm->fSamples->ItemIndex(), index);

  // A signature adds its own line.
  chosen->SignatureCodepoint = 0x263A;
  fForm->SetSampleText(index);
  lines = fForm->mmFontPreview->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[3], QString(QChar(0x263A)));
}

TEST_F(FontStep, TypingIntoASampleMakesItTheCustomText) {
  fForm->fSamples->RestoreDefaults();
  fForm->FillSampleCombo();
  fForm->SetSampleText(0);
  const std::u16string title = fForm->fSamples->TextSample(0).Title();
  fForm->mmFontPreview->moveCursor(QTextCursor::End);
  fForm->mmFontPreview->insertPlainText("!");
  EXPECT_EQ(fForm->fSamples->ItemIndex(), -1);
  EXPECT_EQ(fForm->fSamples->CurrentTitle(), title + u" *");
  EXPECT_EQ(fForm->fSamples->CurrentText(), fForm->mmFontPreview->toPlainText().toStdU16String());
  EXPECT_EQ(fForm->cbSampleText2->currentText().toStdString(), TMainFormQuillane::kCustomSampleText);
  // Typing on changes only the custom text.
  fForm->mmFontPreview->insertPlainText("?");
  EXPECT_EQ(fForm->fSamples->CurrentTitle(), title + u" *");
  EXPECT_EQ(fForm->fSamples->CurrentText().back(), u'?');
  // After a restart the combo names the custom text the memo shows.
  const QString typed = fForm->mmFontPreview->toPlainText();
  NewForm();
  EXPECT_EQ(fForm->mmFontPreview->toPlainText(), typed);
  EXPECT_EQ(fForm->cbSampleText2->currentText().toStdString(), TMainFormQuillane::kCustomSampleText);
  // The next window starts from the samples as they come.
  fForm->fSamples->RestoreDefaults();
}

TEST_F(FontStep, GeneratingProposesFileNamesAndCongratulatesOnce) {
  AppSettings().NumberOfGeneratedFonts = 0;
  struct TCase {
    const char* Family;
    TFontSubfamilyStyle Style;
    const char* Full;
    const char* Proposal;
  } cases[] = {{"a:b/c", fsfsRegular, "a:b/c", "abc"},
               {":/", fsfsRegular, ":/", "file"},
               {"My Font", fsfsBoldItalic, "My Font Bold Italic", "My Font Bold Italic"}};
  for (const TCase& c : cases) {
    GiveTestFont();
    fForm->TheFontFileName = "old.ttf";
    fForm->FontGenerated(c.Family, c.Style);
    EXPECT_EQ(fForm->TheFullFontName2, c.Full);
    EXPECT_EQ(fForm->TheFontName2, c.Family);
    EXPECT_EQ(fForm->sdFont->FileName, std::string(c.Proposal) + ".ttf");
    // The extension of the filter shown (WOFF2).
    EXPECT_EQ(fForm->sdWebFont->FileName, std::string(c.Proposal) + ".woff2");
    EXPECT_EQ(fForm->TheFontFileName, "");
    EXPECT_TRUE(fForm->FIsNewGeneratedFont);
    EXPECT_TRUE(fForm->FontPreview.Active);
  }
  EXPECT_EQ(AppSettings().NumberOfGeneratedFonts, 3);
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0], TMainFormQuillane::kFirstFontMessage);
  EXPECT_EQ(fForm->fKernAutoKernSettings.SpacingFactor, 25);
  EXPECT_EQ(fForm->fKernAutoKernSettings.TrimValue, 20);
}

TEST_F(FontStep, EveryPreviewExportRegistersAFamilyOfItsOwn) {
  GiveTestFont();
  uint32_t tick = 0;
  SetTickCountOverride([&tick] { return tick; });
  std::string previous;
  for (const auto& [now, family] : {std::pair<uint32_t, std::string>{1000, "A Quillane Font 5000001000"},
                                    {2000, "A Quillane Font 5000002000"},
                                    {4294967295u, "A Quillane Font 9294967295"}}) {
    tick = now;
    fForm->RefreshFontPreview();
    ASSERT_TRUE(fForm->FontPreview.Active) << family;
    EXPECT_EQ(fForm->FontPreview.FullFontName, family);
    // The font was exported with the family as its full name: Qt finds it.
    EXPECT_EQ(fForm->FontPreview.Family, family);
    EXPECT_EQ(fForm->mmFontPreview->font().family().toStdString(), family);
    // The previous private font is gone (its id may be given again).
    if (!previous.empty()) {
      EXPECT_FALSE(QFontDatabase::families().contains(QString::fromStdString(previous)));
    }
    previous = family;
  }
  // Without a font: the fallback face, the private font removed.
  fForm->ClearGeneratedFont();
  EXPECT_FALSE(fForm->FontPreview.Active);
  EXPECT_FALSE(QFontDatabase::families().contains(QString::fromStdString(previous)));
  EXPECT_EQ(fForm->mmFontPreview->font().family(), QApplication::font().family());
}

// Every preview font is read from a memory file of its own, which never
// reaches the disk and goes with the font: at the next refresh and with the
// window.
TEST_F(FontStep, EachPreviewFontIsAMemoryFileOfItsOwn) {
  GiveTestFont();
  auto target = [](const std::string& aPath) {
    std::error_code error;
    const fs::path link = fs::read_symlink(aPath, error);
    return error ? std::string() : link.string();
  };
  fForm->RefreshFontPreview();
  const std::string first = PrivateFontFile(fForm->FontPreview.Handle);
  EXPECT_TRUE(fs::is_regular_file(first));
  EXPECT_EQ(target(first).rfind("/memfd:", 0), 0u) << target(first);
  fForm->RefreshFontPreview();
  const std::string second = PrivateFontFile(fForm->FontPreview.Handle);
  // Another path: the path names the face in Qt's cache.
  EXPECT_NE(second, first);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(target(second).rfind("/memfd:", 0), 0u) << target(second);
  fForm.reset();
  EXPECT_FALSE(fs::exists(second));
}

// Without a usable temporary folder the preview still shows the font, under
// its name; a preview that cannot show it says so and never puts the name
// over another face.
TEST_F(FontStep, ThePreviewShowsTheFontOrSaysItCannot) {
  const char* savedTemp = std::getenv("TMPDIR");
  const std::string saved = savedTemp != nullptr ? savedTemp : "";
  const std::string readOnly = fFolder / "read-only";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  for (const std::string& temp : {fFolder / "missing", readOnly}) {
    SCOPED_TRACE(temp);
    ::setenv("TMPDIR", temp.c_str(), 1);
    GiveTestFont();
    fForm->FontGenerated("Hand", fsfsRegular);
    ASSERT_TRUE(fForm->FontPreview.Active);
    EXPECT_EQ(fForm->mmFontPreview->font().family().toStdString(), fForm->FontPreview.Family);
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(fForm->FontPreview.Family)));
    EXPECT_EQ(fForm->gbFontPreview->title().toStdString(), " Preview - Hand ");
    // A later refresh the same.
    fForm->RefreshFontPreview();
    ASSERT_TRUE(fForm->FontPreview.Active);
    EXPECT_EQ(fForm->gbFontPreview->title().toStdString(), " Preview - Hand ");
  }
  if (savedTemp != nullptr)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_FALSE(fs::exists(fFolder / "missing"));
  EXPECT_TRUE(fs::is_empty(readOnly));
  fs::permissions(readOnly, fs::perms::owner_all);

  // Bytes the font database refuses: no font, and the reason.
  const std::vector<uint8_t> garbage(64, 0x41);
  std::string reason;
  EXPECT_LT(AddPrivateFont(garbage.data(), garbage.size(), &reason), 0);
  EXPECT_EQ(reason, "the font could not be read");
}

TEST_F(FontStep, AFailedPreviewExportLeavesTheFallbackFaceAndSaysSo) {
  // A font without a default instance cannot be exported.
  fForm->TheFullFontName2 = "Hand";
  fForm->fFontContainer = std::make_unique<TFontContainer>();
  CloseFailedExports();
  fForm->RefreshFontPreview();
  EXPECT_FALSE(fForm->FontPreview.Active);
  EXPECT_EQ(fForm->mmFontPreview->font().family(), QApplication::font().family());
  EXPECT_EQ(fCounter.Begun, 1);
  // The fallback face never stands under the font's name.
  const std::string caption = " Preview not available - the font could not be exported ";
  EXPECT_EQ(fForm->gbFontPreview->title().toStdString(), caption);
  fForm->UpdateGUI();
  EXPECT_EQ(fForm->gbFontPreview->title().toStdString(), caption);
  // A font that shows again takes its name back.
  GiveTestFont();
  fForm->RefreshFontPreview();
  ASSERT_TRUE(fForm->FontPreview.Active);
  EXPECT_EQ(fForm->gbFontPreview->title().toStdString(), " Preview - Hand ");
}

TEST_F(FontStep, CtrlWithTheWheelOrKeysSetsThePreviewSize) {
  fForm->seFontSize->setValue(30);
  QWidget* viewport = fForm->mmFontPreview->viewport();
  auto wheel = [viewport](int aDelta, Qt::KeyboardModifiers aModifiers) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, aDelta), Qt::NoButton, aModifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 32);
  wheel(-120, Qt::ControlModifier);
  wheel(-120, Qt::ControlModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 28);
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 28);
  // Each press is released: the application keeps the modifiers of the
  // last key event, and a held CTRL would reach later tests.
  auto key = [this](int aKey, Qt::KeyboardModifiers aModifiers) {
    QKeyEvent press(QEvent::KeyPress, aKey, aModifiers);
    QApplication::sendEvent(fForm->mmFontPreview, &press);
    QKeyEvent release(QEvent::KeyRelease, aKey, Qt::NoModifier);
    QApplication::sendEvent(fForm->mmFontPreview, &release);
  };
  key(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 30);
  key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 18);
  fForm->seFontSize->setValue(40);
  key(Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 18);
  key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(fForm->seFontSize->value(), 16);
  // A key without CTRL last: the application takes the modifiers it keeps
  // from the last key press.
  key(Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
}

TEST_F(FontStep, MissingPagesAreConfirmedAndEveryPageIsNamed) {
  ChooseTemplate(2);
  fForm->FilesToBeOpened->Add(PageFile("one.png", 40, 60, Color32(255, 255, 255)));
  OpenQueued();
  ASSERT_TRUE(Page(0).Valid());
  ASSERT_FALSE(Page(1).Valid());
  AppSettings().WarnAboutMissingPages = true;
  AnswerWarnings(true);
  std::vector<std::string> names;
  std::string caption;
  auto* timer = new QTimer(fForm.get());
  QObject::connect(timer, &QTimer::timeout, timer, [&names, &caption] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* setup = qobject_cast<TFontGenerateSetupForm*>(modal)) {
      setup->edFontName->setText("Two Pages");
      setup->btnOk->click();
    } else if (auto* generate = qobject_cast<TGenerateOutlinesForm*>(modal)) {
      if (!caption.empty()) return;
      names = generate->TheSourceImageNames;
      caption = generate->windowTitle().toStdString();
      generate->btnCancel->click();
    }
  });
  timer->start(5);
  fForm->btnFontGenerateClick();
  delete timer;
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(Warnings[0].Caption, TMainFormQuillane::kMissingPagesCaption);
  EXPECT_EQ(Warnings[0].Message, TMainFormQuillane::kMissingPagesQuestion);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], Page(0).TmpFilename());
  EXPECT_EQ(names[1], "");
  EXPECT_EQ(caption, "Generating Font: Two Pages");
  // Cancelled: no font, nothing counted.
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fCounter.Begun, fCounter.Ended);
}

// Generate over a font with unsaved changes asks to save it, saying that the
// new font replaces it, before the font setup opens; a font saved and
// unchanged goes without it.
TEST_F(FontStep, GenerateAsksBeforeAnEditedFontIsReplaced) {
  ChooseTemplate(1);
  test_support::TTemplatePageGenerator generator(*fForm->ActiveFontTemplate, 1, 150);
  for (int32_t cell = 0; cell < 4; ++cell) generator.AddLetter(cell % 2, cell / 2, 'A' + cell);
  const std::string pageFile = fFolder / "page.png";
  WriteFileBytes(pageFile, EncodePng(generator.Render()));
  fForm->FilesToBeOpened->Add(pageFile);
  OpenQueued();
  ASSERT_TRUE(fForm->btnFontGenerate->isEnabled());
  AppSettings().NumberOfGeneratedFonts = 5;
  // Generated and kerned, never saved.
  GiveTestFont();
  fForm->TheFullFontName2 = "Kerned";
  fForm->FontChanged();
  fForm->fKernAutoKernSettings = {25, true, true, false, true, 20};
  fForm->btnFontAutoKernClick();
  ASSERT_EQ(fForm->fFontContainer->GetFeatureSet().Lookups().Count(), 1);
  ASSERT_TRUE(fForm->FIsNewGeneratedFont);
  TFontContainer* const kerned = fForm->fFontContainer.get();

  // The modal windows Generate opens: the font setup (what the question
  // had asked by then) and the generation.
  std::vector<size_t> setupAfterMessages;
  int generations = 0;
  bool acceptSetup = false;
  auto* timer = new QTimer(fForm.get());
  QObject::connect(timer, &QTimer::timeout, timer, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* setup = qobject_cast<TFontGenerateSetupForm*>(modal)) {
      setupAfterMessages.push_back(fPresenter->Messages.size());
      setup->edFontName->setText("New Hand");
      (acceptSetup ? setup->btnOk : setup->btnCancel)->click();
    } else if (auto* generate = qobject_cast<TGenerateOutlinesForm*>(modal)) {
      if (generate->property("seen").isNull()) ++generations;
      generate->setProperty("seen", true);
      if (generate->ErrorOccured && generate->AllowClose) generate->btnCancel->click();
    }
  });
  timer->start(5);
  const std::string question = "Do you want to save the font 'Kerned' before the newly generated font replaces it?";

  // Cancel keeps the font; nothing opens.
  fPresenter->Answer = mrCancel;
  fForm->btnFontGenerateClick();
  EXPECT_EQ(fPresenter->Messages, std::vector<std::string>{question});
  EXPECT_TRUE(setupAfterMessages.empty());
  EXPECT_EQ(generations, 0);
  EXPECT_EQ(fForm->fFontContainer.get(), kerned);
  EXPECT_EQ(kerned->GetFeatureSet().Lookups().Count(), 1);
  EXPECT_TRUE(fForm->FIsNewGeneratedFont);

  // Save with its file dialog cancelled: not saved, so nothing is generated.
  fPresenter->Messages.clear();
  fPresenter->Answer = mrYes;
  AnswerFileDialogs("");
  fForm->btnFontGenerateClick();
  EXPECT_EQ(fPresenter->Messages, std::vector<std::string>{question});
  EXPECT_TRUE(setupAfterMessages.empty());
  EXPECT_EQ(fForm->fFontContainer.get(), kerned);

  // Don't Save: the question first, then the setup; the new font replaces
  // the kerned one.
  fPresenter->Messages.clear();
  fPresenter->Answer = mrNo;
  acceptSetup = true;
  fForm->btnFontGenerateClick();
  EXPECT_EQ(fPresenter->Messages, std::vector<std::string>{question});
  EXPECT_EQ(setupAfterMessages, std::vector<size_t>{1});
  EXPECT_EQ(generations, 1);
  ASSERT_NE(fForm->fFontContainer, nullptr);
  EXPECT_NE(fForm->fFontContainer.get(), kerned);
  EXPECT_EQ(fForm->fFontContainer->GetFeatureSet().Lookups().Count(), 0);
  EXPECT_EQ(fForm->TheFullFontName2, "New Hand");
  EXPECT_GE(fForm->fFontContainer->GlyphIndexByCodepoint('D'), 0);

  // Saved and unchanged: no question, straight to the setup (cancelled).
  fPresenter->Messages.clear();
  fForm->FIsNewGeneratedFont = false;
  acceptSetup = false;
  fForm->btnFontGenerateClick();
  delete timer;
  EXPECT_TRUE(fPresenter->Messages.empty());
  EXPECT_EQ(setupAfterMessages, (std::vector<size_t>{1, 0}));
  EXPECT_EQ(generations, 1);
}

// ---- output

TEST_F(FontStep, OnlyAFontReallyWrittenCountsAsSaved) {
  AppSettings().NumberOfGeneratedFonts = 0;
  AppSettings().NumberOfStoredFonts = 0;
  GiveTestFont();
  fForm->SetNewGeneratedFont(true);
  EXPECT_EQ(AppSettings().NumberOfGeneratedFonts, 1);

  AnswerFileDialogs("");
  EXPECT_FALSE(fForm->SaveFont());
  AnswerFileDialogs("/nonexistent-quillane-folder/x.ttf");
  CloseFailedExports();
  EXPECT_FALSE(fForm->SaveFont());
  EXPECT_TRUE(fForm->FIsNewGeneratedFont);
  EXPECT_EQ(AppSettings().NumberOfStoredFonts, 0);

  const std::string first = fFolder / "first.ttf";
  AnswerFileDialogs(first);
  EXPECT_TRUE(fForm->SaveFont());
  EXPECT_EQ(Head(first, 4), std::string("\0\1\0\0", 4));
  EXPECT_EQ(AppSettings().LastKnownFolderSaveFont, fFolder.Path());
  EXPECT_EQ(fForm->TheFontFileName, first);
  EXPECT_FALSE(fForm->FIsNewGeneratedFont);
  EXPECT_EQ(AppSettings().NumberOfStoredFonts, 1);
  AnswerFileDialogs(fFolder / "second.ttf");
  EXPECT_TRUE(fForm->SaveFont());
  EXPECT_EQ(AppSettings().NumberOfStoredFonts, 1);
}

// A save over a file the person has, onto a full disk or into a read-only
// folder: the progress dialog shows the whole message (the file, the cause,
// that the font was not saved and the old file kept), and the old file is
// there under its name with its bytes, alone. On a real display the
// message is also seen drawn, inside the dialog and the screen.
void FontStep::FailedSavesShowTheFileAndTheCause(bool aOnScreen) {
  GiveTestFont();
  const std::string file = fFolder / "Two Pages.ttf";
  const std::pair<int, std::string> cases[] = {{ENOSPC, "No space left on device"},
                                               {EROFS, "The folder is read-only"}};
  for (const auto& [error, cause] : cases) {
    SCOPED_TRACE(cause);
    fFolder.Write("Two Pages.ttf", "old bytes");
    fForm->SetNewGeneratedFont(true);
    AnswerFileDialogs(file);
    std::string shown;
    bool whole = false;
    int drawn = -1;
    auto* timer = new QTimer(fForm.get());
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
      auto* dialog = qobject_cast<TProgressDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || dialog->BarState() != TProgressBarState::pbsError || !dialog->btnCancel->isEnabled())
        return;
      const QLabel* label = dialog->lblAction;
      if (aOnScreen) {
        if (dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed()) return;
        // The label is drawn once the grown dialog has been painted.
        QApplication::processEvents();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect area(label->mapToGlobal(QPoint(0, 0)), label->size());
        if (!screen.rect().contains(dialog->frameGeometry())) return;
        drawn = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
          for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(screen.pixel(x, y)) < 96) ++drawn;
      }
      shown = label->text().toStdString();
      whole = label->heightForWidth(label->width()) <= label->height() &&
              label->geometry().bottom() < dialog->ProgressBar1->y() &&
              dialog->btnCancel->geometry().bottom() < dialog->height();
      dialog->btnCancel->click();
    });
    timer->start(5);
    {
      const testing::TFailingFolder failing(fFolder.Path(), error);
      EXPECT_FALSE(fForm->SaveFont());
    }
    delete timer;
    EXPECT_NE(shown.find(file), std::string::npos) << shown;
    EXPECT_NE(shown.find(cause), std::string::npos) << shown;
    EXPECT_NE(shown.find("was not saved"), std::string::npos) << shown;
    EXPECT_NE(shown.find("kept as it was"), std::string::npos) << shown;
    EXPECT_TRUE(whole) << shown;
    // Four lines of text, not an empty or clipped label.
    if (aOnScreen) {
      EXPECT_GT(drawn, 400) << shown;
    }
    EXPECT_TRUE(fForm->FIsNewGeneratedFont);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fFolder.Path())) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"Two Pages.ttf"});
    EXPECT_EQ(testing::ReadWholeFile(file), "old bytes");
  }
}

TEST_F(FontStep, AFailedSaveShowsTheFileAndItsCauseAndKeepsTheOldFile) { FailedSavesShowTheFileAndTheCause(false); }

// The same on a real X display (Xvfb with Qt's xcb platform), where the
// dialog is a window of its own: run again there when started off-screen.
class RealWindowFontStep : public FontStep {
 protected:
  void SetUp() override {
    fRerun = QGuiApplication::platformName() != "xcb";
    if (!fRerun) FontStep::SetUp();
  }
  void TearDown() override {
    if (!fRerun) FontStep::TearDown();
  }
  bool fRerun = false;
};

TEST_F(RealWindowFontStep, AFailedSaveShowsTheFileAndItsCause) {
  if (fRerun) {
    const std::string output = testing::RunUnderXvfb("RealWindowFontStep.*");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  fForm->show();
  for (int i = 0; i < 100 && !fForm->windowHandle()->isExposed(); ++i) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  FailedSavesShowTheFileAndTheCause(true);
}

TEST_F(FontStep, TheWebFontIsWrittenInTheFormatItsNameSays) {
  GiveTestFont();
  fForm->SetNewGeneratedFont(true);
  // Each filter proposes its own extension; the default click writes what
  // the filter shown says.
  struct TProposal {
    int32_t FilterIndex;
    const char* Written;
    const char* Magic;
  };
  for (const TProposal& c : {TProposal{2, "p.woff2", "wOF2"}, {1, "p.woff", "wOFF"}}) {
    fForm->sdWebFont->FileName = fFolder / "p.woff";
    fForm->sdWebFont->FilterIndex = c.FilterIndex;
    std::string proposed;
    SetFileDialogHook([&proposed](TFileDialog& aDialog) {
      proposed = aDialog.FileName;
      return true;
    });
    EXPECT_TRUE(fForm->SaveWebFont()) << c.Written;
    EXPECT_EQ(proposed, fFolder / c.Written);
    EXPECT_EQ(Head(fFolder / c.Written, 4), c.Magic);
  }
  fs::remove(fFolder / "p.woff");
  fs::remove(fFolder / "p.woff2");
  fForm->SetNewGeneratedFont(true);
  AnswerFileDialogs(fFolder / "x.WOFF2");
  EXPECT_TRUE(fForm->SaveWebFont());
  EXPECT_EQ(fForm->TheFontFileName, fFolder / "x.woff2");
  EXPECT_EQ(Head(fFolder / "x.woff2", 4), "wOF2");
  EXPECT_FALSE(fs::exists(fFolder / "x.woff"));
  EXPECT_FALSE(fForm->FIsNewGeneratedFont);
  // The ".woff" proposal with the WOFF2 filter still writes WOFF 1.0.
  fForm->sdWebFont->FilterIndex = 2;
  AnswerFileDialogs(fFolder / "y.woff");
  EXPECT_TRUE(fForm->SaveWebFont());
  EXPECT_EQ(fForm->TheFontFileName, fFolder / "y.woff");
  EXPECT_EQ(Head(fFolder / "y.woff", 4), "wOFF");
  EXPECT_FALSE(fs::exists(fFolder / "y.woff2"));
}

TEST_F(FontStep, InstallRefusesAnInstalledNameAndLeavesNoTemporaryFile) {
  GiveTestFont();
  fForm->SetNewGeneratedFont(true);
  const std::string installed = testing::InstallNamedFont("Quillane", "Test");
  EXPECT_FALSE(fForm->InstallFont());
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  // The refusal names the installed copy, so that the user can remove it.
  EXPECT_EQ(fPresenter->Messages[0], Format(TMainFormQuillane::kAlreadyInstalled, {std::string("Quillane Test")}) +
                                         "\r\n\r\nThe installed copy is the file 'Quillane-Test.ttf' in the folder '" +
                                         fs::path(installed).parent_path().string() + "'.");
  EXPECT_EQ(fCounter.Begun, 0);  // nothing exported
  fs::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/fonts");

  const char* savedTemp = std::getenv("TMPDIR");
  const std::string saved = savedTemp != nullptr ? savedTemp : "";
  const fs::path temp = fFolder / "tmp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  EXPECT_TRUE(fForm->InstallFont());
  if (savedTemp != nullptr)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // Only the process's own folder, with nothing left in it.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  ASSERT_EQ(fPresenter->Messages.size(), 2u);
  EXPECT_EQ(fPresenter->Messages[1], "Font 'Quillane Test' successfully installed.");
  std::string file;
  EXPECT_TRUE(GetInstalledFontFileName("quillane test", file));
  EXPECT_EQ(file, std::string(std::getenv("XDG_DATA_HOME")) + "/fonts/Quillane Test.ttf");
  // Installed counts as saved: closing asks nothing.
  EXPECT_FALSE(fForm->FIsNewGeneratedFont);
  EXPECT_TRUE(fForm->close());
  EXPECT_EQ(fPresenter->Messages.size(), 2u);
}

TEST_F(FontStep, TheEditorCommandOffersDownloadUpgradeOrStartsTheEditor) {
  GiveTestFont();
  std::vector<std::pair<std::string, std::vector<std::string>>> launched;
  SetLaunchHook([&launched](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    launched.emplace_back(aProgram, aArgs);
    return true;
  });
  fPresenter->Answer = mrNo;
  fForm->btnFontEditWithLetterloomClick();
  ASSERT_EQ(fPresenter->Messages, (std::vector<std::string>{TMainFormQuillane::kDownloadEditor}));
  EXPECT_TRUE(launched.empty());

  const fs::path editor = fs::path(fFolder / "editor") / "Letterloom.exe";
  fs::create_directories(editor.parent_path());
  testing::TPeFixture fixture;
  fixture.Major = 6;
  fixture.Translations = {0x04E40409};
  testing::WritePeFile(editor.string(), fixture);
  ::chmod(editor.c_str(), 0755);
  TRegistryStore machine(TRegRoot::rrLocalMachine);
  machine.WriteString("SOFTWARE\\Orvanta\\Letterloom", "Path", editor.parent_path().string());
  const std::string woff = fFolder / "saved.woff";
  const std::string woff2 = fFolder / "saved.woff2";
  std::ofstream(woff) << "w";
  std::ofstream(woff2) << "w";

  fPresenter->Messages.clear();
  fForm->TheFontFileName = woff;
  fForm->btnFontEditWithLetterloomClick();
  EXPECT_EQ(fPresenter->Messages, (std::vector<std::string>{TMainFormQuillane::kUpgradeEditor}));
  EXPECT_TRUE(launched.empty());

  fPresenter->Messages.clear();
  fForm->TheFontFileName = woff2;
  fForm->btnFontEditWithLetterloomClick();
  EXPECT_TRUE(fPresenter->Messages.empty());
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].first, editor.string());
  EXPECT_EQ(launched[0].second, (std::vector<std::string>{woff2}));
  machine.DeleteValue("SOFTWARE\\Orvanta\\Letterloom", "Path");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The empty-template step: the template choice and its question, the
// preview's page box and zoom, printing into PDF files and saving the pages
// as images.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <filesystem>

#include "app/controls/print_dialog.h"
#include "support/font_step_support.h"
#include "support/heap_bytes.h"
#include "support/main_form_fixture.h"
#include "support/test_support.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::HeapBytesNow;
using testing_support::RunCommand;

// Tests drive the form in fForm through its own controls and methods, while the modal dialogs are
// answered by hooks. Print swaps the print dialog for a lambda that redirects the job into a PDF,
// and the tests then read that file back with pdfinfo and pdftotext. The range the dialog was
// offered stays in Offered for checking after the print.
class EmptyTemplate : public testing::TMainFormFixture {
 protected:
  // The hooks hold lambdas that refer to this fixture and to a test's locals, so both are emptied
  // before the base class takes the form down.
  void TearDown() override {
    SetPrintDialogHook({});
    SetFileDialogHook({});
    testing::TMainFormFixture::TearDown();
  }
  // Gives the position of the first template with this name, or -1. The tests use the result as a
  // row of cbTemplateEmpty and as the value of LastTemplateUsed, so the combo box must list the
  // templates in the order of TheFontTemplates.
  int BuiltIn(const char* aName) const {
    for (int i = 0; i < fForm->TheFontTemplates->Count(); ++i)
      if (fForm->TheFontTemplates->GetItem(i).Name() == aName) return i;
    return -1;
  }
  // sendEvent delivers the key synchronously, so the widget's handler has run by the time this
  // returns and a test can check the result on its next line.
  void PressEnter(QWidget* aWidget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(aWidget, &press);
  }
  // Prints through a PDF printer, answering the dialog with aAnswer.
  std::string Print(const std::function<void()>& aCommand, const std::function<void(TPrintDialog&)>& aAnswer) {
    // The counter rises before it is used, so prints go to out1.pdf, out2.pdf and so on, and a
    // second print in one test cannot be mistaken for the first one's file.
    const std::string pdf = fFolder / ("out" + std::to_string(++fPrints) + ".pdf");
    SetPrintDialogHook([&](TPrintDialog& aDialog, QPrinter& aPrinter) {
      aPrinter.setOutputFormat(QPrinter::PdfFormat);
      aPrinter.setOutputFileName(QString::fromStdString(pdf));
      aPrinter.setPageSize(QPageSize(QPageSize::Letter));
      // Recorded before aAnswer runs, because the answer may overwrite FromPage and ToPage; these
      // are the limits the form proposed, in the order from, to, min, max.
      Offered = {aDialog.FromPage, aDialog.ToPage, aDialog.MinPage, aDialog.MaxPage};
      aAnswer(aDialog);
      return true;
    });
    aCommand();
    return pdf;
  }
  std::vector<int32_t> Offered;
  int fPrints = 0;
};

TEST_F(EmptyTemplate, TheStatusBarDescribesTheTemplate) {
  struct TCase {
    const char* Name;
    const char* Info;
  };
  // The page counts follow from the grid: 10 columns by 11 rows hold 110 characters, so 216 need
  // two pages (110 and 106), while 2 by 9 holds all 18 signatures on one.
  for (const TCase& c :
       {TCase{"Basic and Extended Characters",
              "Basic and Extended Characters - 2 pages, 10 columns, 11 rows, 216 characters, signature included"},
        TCase{"Signatures", "Signatures - 1 page, 2 columns, 9 rows, 18 characters"}}) {
    fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn(c.Name));
    EXPECT_EQ(fForm->sbpInfo->text().toStdString(), c.Info);
    EXPECT_EQ(AppSettings().LastTemplateUsed, BuiltIn(c.Name));
  }
}

// A templates file of 1,000 records of every character is under a kilobyte
// a record: the window shows each of them (its entry, status line and page)
// and the template-character sample of one without holding more than one
// template's list of characters would take, and the sample stops at what
// a preview can show.
TEST_F(EmptyTemplate, TemplatesOfEveryCharacterAreShownWithinOneTemplatesCharacters) {
  constexpr int32_t kRecords = 1000;
  // Unicode has 0x110000 code points, of which the 0x800 surrogates are not characters: 1,114,112
  // - 2,048 = 1,112,064, the count the status line must show below.
  constexpr int64_t kEveryCharacter = 0x110000 - 0x800;
  // One list at four bytes a character takes 4,448,256 bytes, which is the bound for all the
  // thousand templates together.
  constexpr int64_t kOneTemplate = kEveryCharacter * static_cast<int64_t>(sizeof(int32_t));
  {
    // The inner block frees the source records and the stream before the heap is measured, so
    // neither counts towards the baseline.
    TFontTemplates records;
    records.Clear();
    for (int32_t i = 0; i < kRecords; ++i) {
      auto t = std::make_unique<TFontTemplate>();
      t->SetName("Every " + std::to_string(i));
      t->NameCharactersEx("$0-$10FFFF");
      records.Add(std::move(t));
    }
    TMemoryStream file;
    records.SaveToStream(file);
    // The limit of 1,024,000 bytes for the whole file is less than a quarter of one written-out
    // character list, so the records must be stored in a compact form.
    ASSERT_LT(file.Size(), kRecords * 1024);  // under a kilobyte a record
    file.SetPosition(0);
    // ActiveFontTemplate points at an item of the list, so it is cleared before the load changes
    // that list.
    fForm->ActiveFontTemplate = nullptr;
    fForm->TheFontTemplates->LoadFromStream(file);
  }
  TFontTemplates& templates = *fForm->TheFontTemplates;
  // The loaded records are taken as the last thousand of the list, whatever stands before them.
  const int32_t first = templates.Count() - kRecords;
  ASSERT_GE(first, 0);
  {
    // Clearing and refilling the combo box changes its current row, which would otherwise select
    // templates while the list is only half filled.
    const QSignalBlocker block(fForm->cbTemplateEmpty);
    fForm->cbTemplateEmpty->clear();
    for (int32_t i = 0; i < templates.Count(); ++i)
      fForm->cbTemplateEmpty->addItem(QString::fromStdString(templates.GetItem(i).Title()));
  }
  // The first item added to an empty combo box becomes current by itself, here with signals
  // blocked. Setting row 0 again is then no change and emits nothing, so the selection is run by
  // hand on the next line.
  fForm->cbTemplateEmpty->setCurrentIndex(0);
  fForm->SelectEmptyTemplate();

  // Taken after a template has been selected in full, so that what one selection holds anyway is
  // part of the baseline.
  const int64_t before = HeapBytesNow();
  int64_t most = 0;
  for (int32_t i = first; i < templates.Count(); ++i) {
    // Every template's entry and status line; every 50th chosen in full, its
    // page drawn and its list of 10,110 pages made (what makes a choice cost
    // milliseconds).
    if ((i - first) % 50 == 49) {
      fForm->cbTemplateEmpty->setCurrentIndex(i);
      ASSERT_EQ(fForm->ActiveFontTemplate, &templates.GetItem(i));
    } else {
      // The cheap path: it sets the active template and refreshes the status line without going
      // through a change of the combo box.
      fForm->ActiveFontTemplate = &templates.GetItem(i);
      fForm->UpdateTemplateInfo();
    }
    fForm->cbTemplateEmpty->setItemText(i, QString::fromStdString(templates.GetItem(i).Title()));
    most = std::max(most, HeapBytesNow() - before);
    // Stops at the first template past the bound: every one after it would
    // hold as much again.
    ASSERT_LT(most, kOneTemplate) << "template " << i - first;
  }
  EXPECT_EQ(fForm->sbpInfo->text().toStdString(),
            "Every 999 - 10110 pages, 10 columns, 11 rows, 1112064 characters");
  // 1,112,064 characters at 110 a page fill 10,109 pages and leave 74 for one more.
  EXPECT_EQ(fForm->LogicalTotalPages, 10110);

  // The placeholder in the sample's text is replaced by the characters of the active template,
  // here record 999 with its full range.
  TTextSample& sample = fForm->fSamples->Add();
  sample.SetTitle(u"All characters");
  sample.SetText(u"<TemplateCharacterSet>");
  fForm->SetSampleText(fForm->fSamples->Count() - 1);
  EXPECT_LT(HeapBytesNow() - before, kOneTemplate);
  // 1,000 lines of 20 characters (the controls among them break a few more).
  const QStringList lines = fForm->mmFontPreview->toPlainText().split('\n');
  // The thousand lines of characters and the closing note make 1,001 at the least; the upper limit
  // leaves room for the breaks caused by control characters.
  EXPECT_GE(lines.size(), 1001);
  EXPECT_LE(lines.size(), 1010);
  // 1,112,064 characters less the 20,000 shown leave 1,092,064.
  EXPECT_EQ(lines.back().toStdString(), "... and 1092064 more characters of the template, not shown here");
}

// The same change is tried twice, first refused and then agreed to. A refusal must leave the font,
// the page image and the stored file alone; an agreement must remove them all.
TEST_F(EmptyTemplate, ChangingTheTemplateWithAPageShownAsksFirst) {
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Basic and Extended Characters"));
  fForm->FilesToBeOpened->Add(PageFile("page.png", 40, 60, 0xFFFF0000u));
  OpenQueued();
  const std::string stored = Page(0).TmpFilename();
  GiveFont();
  AnswerWarnings(false);
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Signatures"));
  // The count also shows that putting the old row back after the refusal does not raise a second
  // question.
  ASSERT_EQ(Warnings.size(), 1u);
  EXPECT_EQ(Warnings[0].Caption, "Confirm empty template");
  EXPECT_EQ(Warnings[0].Message,
            "You are about to select Signatures and as a result your current completed template will be lost. Do "
            "you want to continue?");
  // The combo box has already moved when the question appears, so a refusal has to set the
  // previous row again or the box would disagree with the page shown.
  EXPECT_EQ(fForm->cbTemplateEmpty->currentIndex(), BuiltIn("Basic and Extended Characters"));
  EXPECT_NE(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
  EXPECT_TRUE(std::filesystem::exists(stored));

  fForm->findChildren<QTimer*>().front()->deleteLater();
  QApplication::processEvents();
  // This time the answer is yes, and afterwards the setting that makes the form ask must be off.
  AnswerWarnings(true, true);
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Signatures"));
  EXPECT_EQ(Warnings.size(), 2u);
  EXPECT_FALSE(AppSettings().WarnBeforeEmptyTemplateChange);
  // The page's temporary file has to go from the disk along with its entry in the list.
  EXPECT_FALSE(std::filesystem::exists(stored));
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->CompletedTemplateLines(), QStringList{"Page 1 - <empty>"});
  EXPECT_EQ(Caption(), " Preview - Empty ");
  EXPECT_EQ(fForm->FTemplateImage.Width(), 0);
}

TEST_F(EmptyTemplate, ThePageBox) {
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Basic and Extended Characters"));
  QLineEdit* box = fForm->edPrintPreviewPages;
  EXPECT_EQ(box->text(), "1 of 2");
  // The box shows "1 of 2" but takes a bare page number; once Enter is accepted it rewrites the
  // text in the long form.
  box->setText("2");
  PressEnter(box);
  EXPECT_EQ(fForm->FLogicalCurrentPage, 2);
  EXPECT_EQ(box->text(), "2 of 2");
  // One past the last page, one below the first, and no number at all. A refused entry stays in
  // the box as typed while the current page remains 2.
  for (const char* refused : {"3", "0", "abc"}) {
    box->setText(refused);
    PressEnter(box);
    EXPECT_EQ(box->text(), refused);
    EXPECT_EQ(fForm->FLogicalCurrentPage, 2);
  }
  fForm->btnPrintPreviewFirst->trigger();
  EXPECT_EQ(fForm->FLogicalCurrentPage, 1);
  // Stepping back from the first page neither wraps round to the last nor goes to 0.
  fForm->btnPrintPreviewPrevious->trigger();
  EXPECT_EQ(fForm->FLogicalCurrentPage, 1);
  fForm->btnPrintPreviewLast->trigger();
  EXPECT_EQ(fForm->FLogicalCurrentPage, 2);
}

TEST_F(EmptyTemplate, Zoom) {
  QLineEdit* box = fForm->cbPrintPreviewZoom->lineEdit();
  box->setText("250%");
  PressEnter(box);
  EXPECT_EQ(fForm->ppTemplate->Zoom(), 250);
  // Unlike the page box, the zoom box puts the text in force back when it cannot read the entry.
  box->setText("abc");
  PressEnter(box);
  EXPECT_EQ(fForm->ppTemplate->Zoom(), 250);
  EXPECT_EQ(fForm->cbPrintPreviewZoom->currentText(), "250%");
  struct TCase {
    Qt::Key Key;
    int32_t Zoom;
  };
  // The cases build on one another: 250 and a step of 25 give 275, the step back gives 250, and
  // Ctrl+0 gives 100 from wherever it stands. Changing their order changes the expected values.
  for (const TCase& c : {TCase{Qt::Key_Equal, 275}, {Qt::Key_Minus, 250}, {Qt::Key_0, 100}}) {
    // Straight to the preview's key handler: a key sent through the
    // application would leave Ctrl held for later windows.
    QKeyEvent press(QEvent::KeyPress, c.Key, Qt::ControlModifier);
    fForm->ppTemplate->OnKeyDown(&press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(fForm->ppTemplate->Zoom(), c.Zoom);
  }
  fForm->btnPrintPreviewFitPage->trigger();
  EXPECT_EQ(fForm->ppTemplate->ZoomState(), 3);
  EXPECT_TRUE(fForm->btnPrintPreviewFitPage->isChecked());
  // The argument is not a percentage: 1 chooses the entry for 200%.
  fForm->cbPrintPreviewZoomClick(1);
  EXPECT_EQ(fForm->ppTemplate->Zoom(), 200);
}

TEST_F(EmptyTemplate, AFittedPageShowsItsNewZoomAfterAResize) {
  fForm->resize(1000, 700);
  // The window has to be shown because Qt holds back resize events for hidden widgets;
  // processEvents then lets the layout and the fitted zoom settle.
  fForm->show();
  fForm->btnPrintPreviewFitPage->trigger();
  QApplication::processEvents();
  const int32_t before = fForm->ppTemplate->Zoom();
  fForm->resize(1000, 450);
  QApplication::processEvents();
  // Only a changed zoom makes the next check meaningful: had it stayed the same, a stale text in
  // the box would pass too.
  ASSERT_NE(fForm->ppTemplate->Zoom(), before);
  EXPECT_EQ(fForm->cbPrintPreviewZoom->currentText(), QString::number(fForm->ppTemplate->Zoom()) + "%");
  fForm->hide();
}

// One field of pdfinfo's report.
std::string PdfInfo(const std::string& aPdf, const std::string& aField) {
  // sed prints only the line that starts with the field and strips its label and padding, and tr
  // drops the line end, so a "Pages:" line with a 3 comes back as plain "3". A field that is
  // absent gives an empty string.
  return RunCommand("pdfinfo '" + aPdf + "' | sed -n 's/^" + aField + ": *//p' | tr -d '\\n'");
}

// Error output is merged into the text, so a failed conversion shows its message in the result.
std::string PdfText(const std::string& aPdf) { return RunCommand("pdftotext -layout '" + aPdf + "' - 2>&1"); }

TEST_F(EmptyTemplate, PrintingTheTemplateWithItsExtraPages) {
  ChooseTemplate(3);
  AppSettings().PrintGuideLinesPage = true;
  // With this set the instruction page is added to the print, and printing clears it again, as the
  // check after the text shows.
  AppSettings().PrintFirstTime = true;
  std::string pdf = Print([this] { fForm->btnEmptyTemplatePrint->click(); },
                          [](TPrintDialog& aDialog) {
                            aDialog.PrintRange = TPrintRange::prPageNums;
                            aDialog.FromPage = 1;
                            aDialog.ToPage = 3;
                          });
  // Three template pages, the guidelines page and the instruction page make the five on offer.
  EXPECT_EQ(Offered, (std::vector<int32_t>{1, 5, 0, 5}));
  // The range 1 to 3 counts the two extra pages: what comes out is template page 1, the guidelines
  // and the instructions, and template page 2 is not among them.
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Quillane Template");
  std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Page 1 of 3"), std::string::npos);
  EXPECT_EQ(text.find("Page 2 of 3"), std::string::npos);
  EXPECT_NE(text.find("Guidelines"), std::string::npos);
  EXPECT_NE(text.find("Instructions"), std::string::npos);
  EXPECT_FALSE(AppSettings().PrintFirstTime);

  // All pages, two copies, with and without collation: the printer does not
  // copy by itself, so the copies are printed here.
  AppSettings().PrintFirstTime = true;
  for (const bool collate : {true, false}) {
    // Set again on each pass because the print before has cleared it; without this the second pass
    // would lack its instruction page.
    AppSettings().PrintFirstTime = true;
    pdf = Print([this] { fForm->PrintEmptyTemplate(); },
                [collate](TPrintDialog& aDialog) {
                  aDialog.PrintRange = TPrintRange::prAllPages;
                  aDialog.Copies = 2;
                  aDialog.Collate = collate;
                });
    std::vector<std::string> pages;
    // Pages are read one at a time so that their order can be compared, not just their contents.
    // Each is reduced to a mark: its template page number, G, I, or "?" when nothing is
    // recognised.
    for (int page = 1; page <= 8; ++page) {
      const std::string one = RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                         " '" + pdf + "' - 2>/dev/null");
      std::string mark = "?";
      for (const char* n : {"1", "2", "3"})
        if (one.find(std::string("Page ") + n + " of 3") != std::string::npos) mark = n;
      if (one.find("Guidelines") != std::string::npos) mark = "G";
      // Applies only to a page without another mark, so the word turning up on a template or
      // guidelines page does not relabel it.
      if (one.find("Instructions") != std::string::npos && mark == "?") mark = "I";
      pages.push_back(mark);
    }
    // Only the template pages are copied: 3 pages twice are 6, and the guidelines and instructions
    // follow once each, which makes 8.
    EXPECT_EQ(pages, collate ? (std::vector<std::string>{"1", "2", "3", "1", "2", "3", "G", "I"})
                             : (std::vector<std::string>{"1", "1", "2", "2", "3", "3", "G", "I"}));
    // The loop reads just the first eight pages, so the count is what would reveal a ninth.
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "8");
  }
}

TEST_F(EmptyTemplate, TheInstructionPageAndTheUnderlayPrintAlone) {
  ChooseTemplate(1);
  // The empty answer leaves the dialog's values as the form set them.
  std::string pdf = Print([this] { fForm->miPrintInstrPage->trigger(); }, [](TPrintDialog&) {});
  EXPECT_EQ(Offered, (std::vector<int32_t>{1, 1, 0, 1}));
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Quillane Instructions");
  pdf = Print([this] { fForm->miPrintGuidePage->trigger(); }, [](TPrintDialog&) {});
  EXPECT_EQ(PdfInfo(pdf, "Pages"), "1");
  EXPECT_NE(PdfText(pdf).find("Guidelines"), std::string::npos);
  // The preview shows the template page again.
  EXPECT_EQ(fForm->ppTemplate->PageCount(), 1);
}

TEST_F(EmptyTemplate, ABusyPreviewPrintsNothing) {
  ChooseTemplate(1);
  bool asked = false;
  // The assignment's value doubles as the hook's answer, so merely reaching the dialog is enough
  // to set the flag.
  SetPrintDialogHook([&](TPrintDialog&, QPrinter&) { return asked = true; });
  // Between BeginEdit and EndEdit the preview counts as busy, and both print commands must return
  // before they open a dialog.
  fForm->ppTemplate->BeginEdit(0);
  fForm->PrintEmptyTemplate();
  fForm->miPrintGuidePageClick();
  fForm->ppTemplate->EndEdit();
  EXPECT_FALSE(asked);
}

TEST_F(EmptyTemplate, SavingThePagesAsImages) {
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Basic and Extended Characters"));
  const std::string png = fFolder / "T.png";
  fForm->SaveTemplatePages(png, kSaveFormatPng, 300);
  // Saving twice shows how names are chosen. Page 1 takes the given name both times and replaces
  // the file, while page 2 gets a name of its own that avoids existing files: "T page 2.png"
  // first, then "T page 2 1.png".
  fForm->SaveTemplatePages(png, kSaveFormatPng, 300);
  for (const char* name : {"T.png", "T page 2.png", "T page 2 1.png"}) {
    TBitmap32 page;
    LoadImageFile(fFolder / name, page);
    // Letter paper at 300 dots an inch: 8.5 x 300 = 2550 and 11 x 300 = 3300.
    EXPECT_EQ(page.Width(), 2550) << name;
    EXPECT_EQ(page.Height(), 3300) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(fFolder / "T page 3.png"));

  // A typed extension the dialog offers decides the format under that very
  // name, whatever type is chosen: the JPEG type with a typed .png writes a
  // PNG named so.
  SetFileDialogHook([this](TFileDialog& aDialog) {
    EXPECT_EQ(aDialog.FileName, "QuillaneTemplate1.jpg");
    EXPECT_EQ(aDialog.FilterIndex, 3);
    aDialog.FileName = fFolder / "QuillaneTemplate1.png";
    return true;
  });
  fForm->btnEmptyTemplateSaveAs->click();
  EXPECT_EQ(AppSettings().LastKnownFolderSaveTemplateEmpty, fFolder.Path());
  EXPECT_FALSE(std::filesystem::exists(fFolder / "QuillaneTemplate1.jpg"));
  const std::vector<uint8_t> written = ReadFileBytes(fFolder / "QuillaneTemplate1.png");
  // The format is read from the file's bytes, since the name alone would not show that a JPEG had
  // been written under .png.
  EXPECT_EQ(DetectImageFormat(written.data(), written.size()), TImageFormat::ifPng);
  fForm->SaveTemplatePages(fFolder / "J.jpg", kSaveFormatJpeg, 300);
  TImageResolution resolution;
  TBitmap32 page;
  LoadImageFile(fFolder / "J.jpg", page, &resolution);
  EXPECT_EQ(resolution.DpiX, 300);
}

// Every image filter: the first bytes of the written file match its
// extension, whatever image extension was typed; an offered one is kept,
// another image extension gives way to the chosen type's.
// A name whose extension is not a type the dialog lists (.tif, .jfif under
// PNG) is saved under another one only after the person was told the type,
// the format and the new name, and agreed; Cancel writes nothing. A name the
// dialog keeps asks nothing.
TEST_F(EmptyTemplate, TheWrittenPageIsNamedByItsFormat) {
  fForm->cbTemplateEmpty->setCurrentIndex(BuiltIn("Basic and Extended Characters"));
  struct TCase {
    const char* Typed;
    int32_t FilterIndex;
    const char* Written;
    std::string Magic;
    TModalResult Answer;  // mrNone: no question
  };
  // The filter index often disagrees with the typed extension on purpose. Types 1 to 4 stand for
  // BMP, GIF, JPEG and PNG, so c.gif under type 1 must still be a GIF, while f.tif under type 4
  // becomes f.png. An extension that is no image type, as in g.page, stays and takes the chosen
  // type's format without a question.
  const TCase cases[] = {{"a.png", 3, "a.png", "\x89PNG", mrNone},
                         {"b.JPG", 4, "b.JPG", "\xFF\xD8\xFF", mrNone},
                         {"c.gif", 1, "c.gif", "GIF8", mrNone},
                         {"d.bmp", 2, "d.bmp", "BM", mrNone},
                         {"e.jpeg", 4, "e.jpeg", "\xFF\xD8\xFF", mrNone},
                         {"f.tif", 4, "f.png", "\x89PNG", mrOk},
                         {"g.page", 1, "g.page", "BM", mrNone},
                         {"h.jfif", 4, "h.png", "\x89PNG", mrOk},
                         {"i.jfif", 3, "i.jfif", "\xFF\xD8\xFF", mrNone},
                         {"j.TIFF", 3, "j.jpg", "", mrCancel},
                         {"k.webp", 2, "k.gif", "", mrCancel}};
  for (const TCase& c : cases) {
    // A new presenter for each case keeps its messages apart from those of earlier cases.
    auto presenter = std::make_shared<testing::TRecordingPresenter>(c.Answer);
    SetMessageDialogPresenter(presenter);
    SetFileDialogHook([&](TFileDialog& aDialog) {
      aDialog.FileName = fFolder / c.Typed;
      aDialog.FilterIndex = c.FilterIndex;
      return true;
    });
    fForm->btnEmptyTemplateSaveAs->click();
    // Reset before the checks, because a failing ASSERT leaves the test at once and would
    // otherwise keep the presenter installed.
    SetMessageDialogPresenter(nullptr);
    if (c.Answer == mrNone) {
      // The streamed part is evaluated only when the check fails, that is when there is a message,
      // so front() is not called on an empty list.
      EXPECT_TRUE(presenter->Messages.empty()) << c.Typed << ": " << presenter->Messages.front();
    } else {
      ASSERT_EQ(presenter->Messages.size(), 1u) << c.Typed;
      const std::string& told = presenter->Messages.front();
      const std::string typed = std::filesystem::path(c.Typed).extension().string();
      EXPECT_NE(told.find("typed, " + typed + ", is not"), std::string::npos) << told;
      EXPECT_NE(told.find(fFolder / c.Written), std::string::npos) << told;
      const std::string written = std::filesystem::path(c.Written).extension().string();
      const char* format = written == ".png" ? "PNG" : written == ".jpg" ? "JPEG" : written == ".gif" ? "GIF" : "BMP";
      EXPECT_NE(told.find(std::string("as a ") + format + " picture"), std::string::npos) << told;
    }
    if (c.Answer == mrCancel) {
      EXPECT_FALSE(std::filesystem::exists(fFolder / c.Written)) << c.Typed;
    } else {
      const std::vector<uint8_t> bytes = ReadFileBytes(fFolder / c.Written);
      // The minimum keeps the range inside a file shorter than the expected signature; such a file
      // then fails the comparison.
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min(bytes.size(), c.Magic.size())), c.Magic)
          << c.Typed;
    }
    // Where the name was changed, nothing may be left under the typed one either; for a cancelled
    // case this completes the check that no file was written.
    if (std::string(c.Typed) != c.Written) {
      EXPECT_FALSE(std::filesystem::exists(fFolder / c.Typed)) << c.Typed;
    }
  }
  // A known extension is kept in its typed case and outranks the second argument. A name without
  // one also stays as it is, and only its format comes from that argument.
  EXPECT_EQ(PageImageTarget("x.PNG", ".jpg").FileName, "x.PNG");
  EXPECT_EQ(PageImageTarget("x.PNG", ".jpg").Format, kSaveFormatPng);
  EXPECT_EQ(PageImageTarget("x", ".png").FileName, "x");
  EXPECT_EQ(PageImageTarget("x", ".png").Format, kSaveFormatPng);
}

TEST_F(EmptyTemplate, FilterExtensions) {
  TFileDialog& dialog = *fForm->SaveDialog1;
  dialog.FilterIndex = 3;
  EXPECT_EQ(TMainFormQuillane::SelectedFilterExtension(dialog), ".jpg");
  TFileDialog other(TFileDialogKind::Save, nullptr);
  other.Filter = "All Image Files|*.gif;*.tif";
  // Filter indexes count from 1. A filter with several patterns yields the extension of the first,
  // and an index past the last filter yields an empty string.
  other.FilterIndex = 1;
  EXPECT_EQ(TMainFormQuillane::SelectedFilterExtension(other), ".gif");
  other.FilterIndex = 5;
  EXPECT_EQ(TMainFormQuillane::SelectedFilterExtension(other), "");
  struct TCase {
    const char* Extension;
    int32_t Format;
  };
  // Upper and lower case make no difference, and an extension without a save format of its own,
  // such as .tif, falls back to BMP.
  for (const TCase& c : {TCase{".GIF", kSaveFormatGif}, {".jpeg", kSaveFormatJpeg}, {".Png", kSaveFormatPng},
                         {".tif", kSaveFormatBmp}})
    EXPECT_EQ(SaveFormatOfExtension(c.Extension), c.Format) << c.Extension;

  // A type change renames the typed file in the open dialog.
  SetFileDialogHook({});
  std::string typed;
  // Queued before Execute because that call blocks: the timer fires inside the dialog's own event
  // loop, changes the type, reads the name and closes the window so that Execute can return.
  QTimer::singleShot(0, [&] {
    QFileDialog* window = dialog.Window();
    ASSERT_NE(window, nullptr);
    dialog.FilterIndex = 4;
    fForm->SaveDialog1TypeChange(dialog);
    // This is the object name of the name field in Qt's own file dialog. If no such field is
    // found, typed stays empty and the last check fails.
    auto* edit = window->findChild<QLineEdit*>("fileNameEdit");
    if (edit != nullptr) typed = edit->text().toStdString();
    window->reject();
  });
  dialog.FileName = "QuillaneTemplate1.jpg";
  dialog.FilterIndex = 3;
  dialog.Execute();
  EXPECT_EQ(typed, "QuillaneTemplate1.png");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

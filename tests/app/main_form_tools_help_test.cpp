// The main window's Tools and Help menus and its first-idle work: the
// update check and the welcome window, the help and web pages, the options
// dialog, and the template editor's result taken over (also when the
// templates file cannot be written).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <functional>

#include "app/controls/print_dialog.h"
#include "app/dialogs/guideline_ratio_form.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/template_editor_form.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/main/help.h"
#include "app/support/font_step_support.h"
#include "app/support/main_form_fixture.h"
#include "app/update/update_form.h"
#include "font/primitives/value_formatting.h"
#include "platform/process_launcher.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "support/test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "templates/cell_extraction.h"
#include "templates/recognition/frame_corners.h"
#include "templates/support/generation_run.h"
#include "templates/recognition/page_frame.h"

#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QPrinter>
#include <cstring>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::TRecordingPresenter;

// Holds what the tests share. Message boxes are recorded by fPresenter, which is built with mrOk,
// and the arguments of every launch land in Launched. The settings a test may change are saved in
// SetUp and put back in TearDown, so one test's choices do not reach the next.
class ToolsHelp : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    TMainFormFixture::SetUp();
    fSavedWelcome = AppSettings().OptionsOnStartupShowWelcome;
    fSavedCaptionFormat = AppSettings().TemplateCaptionFormat;
    fSavedFolder = AppSettings().LastKnownFolderTemplateEditor;
    fPresenter = std::make_shared<TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
    // Returning true reports a successful launch while nothing is started. Only the arguments are
    // kept, appended in call order, and the program name is dropped, so a test can compare
    // Launched with a plain list of addresses.
    SetLaunchHook([this](const std::string&, const std::vector<std::string>& aArgs) {
      Launched.insert(Launched.end(), aArgs.begin(), aArgs.end());
      return true;
    });
  }
  void TearDown() override {
    // The update form is reached through a static accessor, not through fForm, so it is released
    // here explicitly.
    TUpdateForm::FreeFormEx();
    SetFileDialogHook({});
    AppSettings().LastKnownFolderTemplateEditor = fSavedFolder;
    SetLaunchHook({});
    SetMessageDialogPresenter(nullptr);
    AppSettings().OptionsOnStartupShowWelcome = fSavedWelcome;
    AppSettings().TemplateCaptionFormat = fSavedCaptionFormat;
    // The display mode is held apart from the settings and must be set back as well. It is derived
    // from the saved format: 0 gives 0, any other value gives 1.
    SetValueDisplayMode(fSavedCaptionFormat == 0 ? 0 : 1);
    std::error_code ignored;
    // A test may have put a folder where the templates file belongs. Only a folder is removed,
    // with its contents; an ordinary file stays. The error_code overloads keep a failure from
    // throwing out of TearDown.
    if (fs::is_directory(TFontTemplates::TemplatesFileName(), ignored))
      fs::remove_all(TFontTemplates::TemplatesFileName(), ignored);
    TMainFormFixture::TearDown();
  }
  // Runs aAction on the modal dialog of class T that opens next.
  template <class T>
  static void OnModal(std::function<void(T*)> aAction) {
    // Call this before the dialog is opened: opening it blocks until it closes, and the zero timer
    // fires inside the dialog's own event loop. If no modal widget of class T is active by then,
    // aAction does not run.
    QTimer::singleShot(0, [aAction] {
      auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr) return;
      // A dialog that aAction leaves open would block the test, so it is closed with -1 after
      // three seconds. The timer is set before aAction runs, since aAction may itself block in a
      // nested dialog. With modal as its context, it lapses if the dialog is destroyed first.
      QTimer::singleShot(3000, modal, [modal] {
        if (modal->isVisible()) modal->done(-1);
      });
      aAction(modal);
    });
  }
  QList<TWelcomeForm*> Welcomes() const { return fForm->findChildren<TWelcomeForm*>(); }
  // The template editor: Add, then OK.
  void AddTemplateThroughTheEditor() {
    OnModal<TTemplateEditorForm>([](TTemplateEditorForm* aEditor) {
      aEditor->btnAdd->click();
      aEditor->btnOk->click();
    });
    fForm->miToolsTemplateEditor->trigger();
  }

  bool fSavedWelcome = true;
  int32_t fSavedCaptionFormat = 0;
  std::string fSavedFolder;
  std::shared_ptr<TRecordingPresenter> fPresenter;
  std::vector<std::string> Launched;
};

TEST_F(ToolsHelp, TheFirstIdleArmsTheUpdateCheckAndShowsTheWelcomeWhenAsked) {
  AppSettings().OptionsOnStartupShowWelcome = false;
  fForm->IsFirstTime = true;
  fForm->ApplicationIdle();
  ASSERT_NE(TUpdateForm::HeldForm(), nullptr);
  EXPECT_TRUE(TUpdateForm::HeldForm()->InBackground());
  EXPECT_TRUE(Welcomes().empty());

  AppSettings().OptionsOnStartupShowWelcome = true;
  NewForm();
  // A widget that was never shown normally has no native window, and the transient parent below is
  // compared with the main window's handle.
  fForm->show();
  fForm->IsFirstTime = true;
  fForm->ApplicationIdle();
  ASSERT_EQ(Welcomes().size(), 1);
  TWelcomeForm* welcome = Welcomes().front();
  EXPECT_TRUE(welcome->isVisible());
  EXPECT_FALSE(welcome->isModal());
  EXPECT_EQ(welcome->parentWidget(), fForm.get());
  // A dialog transient for the main window: under X the window manager
  // reads WM_TRANSIENT_FOR, which Qt writes for dialogs only.
  EXPECT_EQ(welcome->windowType(), Qt::Dialog);
  ASSERT_NE(welcome->windowHandle(), nullptr);
  EXPECT_EQ(welcome->windowHandle()->transientParent(), fForm->windowHandle());
  // Only once.
  fForm->ApplicationIdle();
  EXPECT_EQ(Welcomes().size(), 1);
  // Closing it stores the box; the window closes later without touching it.
  welcome->cbShowStartup->setChecked(false);
  welcome->close();
  // Deferred deletions wait for an event loop, and none is running here. Sending them by hand
  // destroys the closed window now, so that the search for children below no longer finds it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Welcomes().empty());
  EXPECT_FALSE(AppSettings().OptionsOnStartupShowWelcome);
}

TEST_F(ToolsHelp, HelpAndWebPages) {
  // No help file or manual beside the test program: one sentence each, an
  // information box, no error.
  fForm->miHelpContents->trigger();
  fForm->miHelpUserManual->trigger();
  const std::string note = "The help of " + ApplicationTitleText() + " is not installed.";
  EXPECT_EQ(fPresenter->Messages, (std::vector<std::string>{note, note}));
  EXPECT_EQ(fPresenter->Types, (std::vector<TMsgDlgType>{mtInformation, mtInformation}));
  fPresenter->Messages.clear();
  fPresenter->Types.clear();
  fForm->miOrvantaWebSite->trigger();
  fForm->miOnlineSupport->trigger();
  EXPECT_EQ(Launched, (std::vector<std::string>{WebLinkAddress(0, true), WebLinkAddress(1, true)}));
}

TEST_F(ToolsHelp, OptionsOkTakesTheSamplesAndTheCaptionFormatCancelKeepsThem) {
  const int32_t samples = fForm->fSamples->Count();
  // With at least two samples, deleting one still leaves a list that is not empty.
  ASSERT_GT(samples, 1);
  AppSettings().TemplateCaptionFormat = 0;
  SetValueDisplayMode(0);
  OnModal<TOptionsForm>([](TOptionsForm* aOptions) {
    // The deletion is made in the dialog's own list. The unchanged count after Cancel shows that
    // the main window's list is separate and is replaced only on OK.
    aOptions->fSamples.Delete(0);
    aOptions->cbTemplateCaptions->setCurrentIndex(1);
    aOptions->btnCancel->click();
  });
  fForm->miToolsOptions->trigger();
  EXPECT_EQ(fForm->fSamples->Count(), samples);
  EXPECT_EQ(AppSettings().TemplateCaptionFormat, 0);
  EXPECT_EQ(ValueDisplayMode(), 0);

  OnModal<TOptionsForm>([](TOptionsForm* aOptions) {
    aOptions->fSamples.Delete(0);
    aOptions->cbTemplateCaptions->setCurrentIndex(1);
    aOptions->btnOK->click();
  });
  fForm->miToolsOptions->trigger();
  // Exactly one less: the second dialog started from the full list again, so the deletion made
  // before Cancel was not carried over.
  EXPECT_EQ(fForm->fSamples->Count(), samples - 1);
  EXPECT_EQ(AppSettings().TemplateCaptionFormat, 1);
  EXPECT_EQ(ValueDisplayMode(), 1);
  // With 5 samples, deleting one leaves 4, and the custom entry brings the box back to 5, the
  // count from before.
  EXPECT_EQ(fForm->cbSampleText2->count(), samples);  // the samples and "Custom Sample Text"
}

TEST_F(ToolsHelp, TheTemplateEditorsResultIsSavedAndSelected) {
  const int32_t count = fForm->TheFontTemplates->Count();
  fForm->ShowFontStep();
  // Cancel changes nothing but the remembered folder of an import.
  TFontTemplate imported;
  imported.SetName("Imported");
  const std::string xml = fFolder / "imported.xml";
  imported.SaveToFile(xml);
  // Stands in for the file dialog and picks the file at once. Both FileName and Files are filled,
  // so the answer holds whichever of them the caller reads.
  SetFileDialogHook([xml](TFileDialog& aDialog) {
    aDialog.FileName = xml;
    aDialog.Files = {xml};
    return true;
  });
  OnModal<TTemplateEditorForm>([](TTemplateEditorForm* aEditor) {
    aEditor->btnAdd->click();
    aEditor->btnImport->click();
    aEditor->btnCancel->click();
  });
  fForm->miToolsTemplateEditor->trigger();
  EXPECT_EQ(fForm->TheFontTemplates->Count(), count);
  // The window stays on the font step shown before the editor was opened. Only an accepted result
  // moves it to the template step, as checked further down.
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsFont);
  EXPECT_EQ(AppSettings().LastKnownFolderTemplateEditor, fFolder.Path());

  AddTemplateThroughTheEditor();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), count + 1);
  EXPECT_EQ(fForm->cbTemplateEmpty->count(), count + 1);
  // Positions start at 0, so the new last entry stands at the old count: 3 templates become 4
  // entries, and the new one has index 3.
  EXPECT_EQ(fForm->cbTemplateEmpty->currentIndex(), count);
  EXPECT_EQ(fForm->cbTemplateEmpty->currentText().toStdString(), "New template (10x11) 1 page");
  // The active template is a pointer into the window's own list, not a copy, so the addresses must
  // match.
  EXPECT_EQ(fForm->ActiveFontTemplate, &fForm->TheFontTemplates->GetItem(count));
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsEmptyTemplate);
  EXPECT_TRUE(fPresenter->Messages.empty());
  // A second list read from disk shows that the template was written, not just added in memory.
  TFontTemplates stored;
  stored.LoadFromFile();
  ASSERT_EQ(stored.Count(), count + 1);
  EXPECT_EQ(stored.GetItem(count).Name(), "New template");
}

TEST_F(ToolsHelp, ATemplatesFileThatCannotBeWrittenIsReportedAndTheListKept) {
  const int32_t count = fForm->TheFontTemplates->Count();
  const std::string file = TFontTemplates::TemplatesFileName();
  std::error_code ignored;
  fs::remove(file, ignored);
  // A path that is a folder cannot be opened as a file for writing, whatever rights the user has.
  // The inner folder keeps it from being empty, so a plain delete cannot clear the way either.
  fs::create_directories(file + "/blocked");
  AddTemplateThroughTheEditor();
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message and leaves open what follows it.
  EXPECT_EQ(fPresenter->Messages[0].rfind("The templates could not be saved to " + file + ".", 0), 0u)
      << fPresenter->Messages[0];
  EXPECT_EQ(fPresenter->Types[0], mtError);
  EXPECT_EQ(fForm->cbTemplateEmpty->count(), count + 1);
  EXPECT_EQ(fForm->cbTemplateEmpty->currentText().toStdString(), "New template (10x11) 1 page");
}


// The road: a template made in the editor, stored, selected, printed and
// found again on the printed page.
TEST_F(ToolsHelp, ATemplateMadeInTheEditorIsStoredPrintedAndRecognised) {
  using testing_support::RunCommand;
  const std::string xml = fFolder / "road.xml";
  SetFileDialogHook([xml](TFileDialog& aDialog) {
    aDialog.FileName = xml;
    aDialog.Files = {xml};
    return true;
  });
  OnModal<TTemplateEditorForm>([](TTemplateEditorForm* aEditor) {
    aEditor->btnAdd->click();
    aEditor->edTemplateTitle->setText("Road 6x5");
    aEditor->edTemplateColumns->setValue(6);
    aEditor->edTemplateRows->setValue(5);
    aEditor->tcCharacters->setCurrentIndex(0);
    aEditor->mmCharacters->setPlainText("A B C D E F G H I J K L M N O P Q R S T U V W X Y Z");
    aEditor->edSigCodepoint->setText("$5E");
    aEditor->edSigColumns->setValue(3);
    aEditor->cbFirstPage->setChecked(true);
    // Queued before btnAdvanced is clicked, because that click returns only when the ratio dialog
    // has closed. The editor's remaining steps then run in order.
    OnModal<TGuidelineRatioForm>([](TGuidelineRatioForm* aRatios) {
      aRatios->cbCaptionPosition->setCurrentIndex(kCaptionLeft);
      aRatios->edRatioCaption->setValue(12.6);
      aRatios->edRatioHeaderAscender->setValue(20);
      aRatios->edRatioAscenderxHeight->setValue(10);
      aRatios->edRatioxHeightBaseline->setValue(30);
      aRatios->edRatioBaselineDescender->setValue(15);
      aRatios->edRatioDescenderBottom->setValue(10);
      aRatios->btnOk->click();
    });
    aEditor->btnAdvanced->click();
    aEditor->btnExport->click();
    aEditor->btnOk->click();
  });
  fForm->miToolsTemplateEditor->trigger();
  EXPECT_TRUE(fPresenter->Messages.empty());

  TFontTemplates stored;
  stored.LoadFromFile();
  ASSERT_EQ(stored.Count(), 4);
  TFontTemplate exported;
  exported.LoadFromFile(xml);
  const TFontTemplate& road = stored.GetItem(3);
  // The cast gives both entries the type pointer to const, which the braced list needs to have a
  // single element type. The stored and the exported copy then pass the same checks.
  for (const TFontTemplate* t : {&road, static_cast<const TFontTemplate*>(&exported)}) {
    EXPECT_EQ(t->Name(), "Road 6x5");
    EXPECT_EQ(t->TableColumns, 6);
    EXPECT_EQ(t->TableRows, 5);
    ASSERT_EQ(t->Characters().Count(), 26);
    for (int32_t i = 0; i < 26; ++i) EXPECT_EQ(t->Characters()[i], 'A' + i);
    // The text "$5E" is read as hexadecimal: 5 * 16 + 14 = 94.
    EXPECT_EQ(t->SignatureCodepoint, 94);
    EXPECT_EQ(t->SignatureColSpan(), 3);
    EXPECT_TRUE(t->SignatureOnFirstPage);
    EXPECT_EQ(t->CellCaptionPosition, kCaptionLeft);
    EXPECT_DOUBLE_EQ(t->CellRatioCaption, 12.6);
    EXPECT_EQ(std::vector<int32_t>({t->CellRatioHeaderAscender, t->CellRatioAscenderxHeight,
                                    t->CellRatioxHeightBaseline, t->CellRatioBaselineDescender,
                                    t->CellRatioDescenderBottom}),
              (std::vector<int32_t>{20, 10, 30, 15, 10}));
  }
  // The 26 letters and the signature's 3 columns take 29 of the 6 * 5 = 30 cells, so one page is
  // enough.
  ASSERT_EQ(fForm->cbTemplateEmpty->currentText().toStdString(), "Road 6x5 (6x5) 1 page");

  // The template page alone, on letter paper.
  AppSettings().PrintGuideLinesPage = false;
  AppSettings().PrintFirstTime = false;
  const std::string pdf = fFolder / "road.pdf";
  SetPrintDialogHook([pdf](TPrintDialog&, QPrinter& aPrinter) {
    aPrinter.setOutputFormat(QPrinter::PdfFormat);
    aPrinter.setOutputFileName(QString::fromStdString(pdf));
    aPrinter.setPageSize(QPageSize(QPageSize::Letter));
    return true;
  });
  fForm->btnEmptyTemplatePrint->click();
  SetPrintDialogHook({});
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  // One page is expected because the guide lines page was switched off above. Letter paper is 8.5
  // x 11 inches, at 72 points per inch 612 x 792.
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Road 6x5 (6x5)"), std::string::npos) << text;
  EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;

  // Found again at 300 dpi.
  RunCommand("pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + (fFolder / "road") + "'");
  const QImage page = QImage(QString::fromStdString(fFolder / "road.png")).convertToFormat(QImage::Format_ARGB32);
  // 8.5 * 300 = 2550 and 11 * 300 = 3300 pixels. The corner positions expected below hold only at
  // this size.
  ASSERT_EQ(page.size(), QSize(2550, 3300));
  TBitmap32 bitmap(page.width(), page.height());
  // Copied row by row, since the two classes need not pad their rows alike. ARGB32 takes 4 bytes
  // per pixel, hence the factor.
  for (int y = 0; y < page.height(); ++y)
    std::memcpy(bitmap.ScanLine(y), page.constScanLine(y), static_cast<size_t>(page.width()) * 4);
  test_support::TThresholdWorker worker;
  TBlackAndWhiteGrid grid;
  grid.SetSize(bitmap.Width(), bitmap.Height());
  // The detection must come first: the corner search below is given the grid, not the bitmap, so
  // it knows the page only through what the grid holds.
  ASSERT_GT(DetectTemplateFrame(worker, bitmap, grid).Count, 0);
  const TTemplateFrame frame = FindFrameCorners(&worker, grid, road.PageHeader(), worker.BlackThresholdCorners());
  ASSERT_TRUE(frame.Found);
  EXPECT_LT(frame.Deviation, 0.75);
  for (const TCornerHit* hit : {&frame.TopLeft, &frame.TopRight, &frame.BottomLeft, &frame.BottomRight}) {
    // The address tells which corner is meant: TopRight, for example, is expected at 2324.8,
    // 468.8. The frame is thus about 2100 pixels wide, or 350 for each of the 6 columns, and 3
    // pixels of tolerance are a hundredth of an inch.
    const double x = hit == &frame.TopLeft || hit == &frame.BottomLeft ? 225 : 2324.8;
    const double y = hit == &frame.TopLeft || hit == &frame.TopRight ? 468.8 : 2999.9;
    EXPECT_NEAR(hit->X, x, 3);
    EXPECT_NEAR(hit->Y, y, 3);
  }

  // The last row: a column line between columns 2 and 3, none inside the
  // signature span of columns 3 to 5.
  const double margin = CellMargin(frame.Deviation);
  // Page 1, column 2, row 4: pages count from 1, columns and rows from 0.
  const TCellGeometry last = TemplateCellGeometry(road, frame, 1, 2, 4, margin, &worker);
  ASSERT_TRUE(last.Mapped);
  const double cellWidth = last.Outer.TopRight.X - last.Outer.TopLeft.X;
  // Gives the share of rows that have a dark pixel within 3 pixels of aX. The 7 pixel strip
  // catches a thin or slightly slanted line, and leaving out 8 rows at each end keeps the
  // horizontal cell borders from counting.
  auto darkShare = [&](double aX) {
    const int top = static_cast<int>(last.Outer.TopRight.Y) + 8;
    const int bottom = static_cast<int>(last.Outer.BottomRight.Y) - 8;
    int dark = 0;
    for (int y = top; y <= bottom; ++y) {
      bool any = false;
      for (int x = static_cast<int>(aX) - 3; x <= static_cast<int>(aX) + 3; ++x) any |= qGray(page.pixel(x, y)) < 128;
      dark += any ? 1 : 0;
    }
    return static_cast<double>(dark) / (bottom - top + 1);
  };
  // The right edge of column 2 must be a nearly unbroken line. One and two cell widths further on
  // lie the borders between columns 3, 4 and 5, where the signature span has no line.
  EXPECT_GT(darkShare(last.Outer.TopRight.X), 0.9);
  EXPECT_LT(darkShare(last.Outer.TopRight.X + cellWidth), 0.2);
  EXPECT_LT(darkShare(last.Outer.TopRight.X + 2 * cellWidth), 0.2);

  // Boxes written into the first three cells become one contour each.
  QImage written = page;
  {
    // The painter's block ends before the pixels are read, so the painting is finished by then.
    // Painting detaches the image from page, which keeps the unmarked print.
    QPainter painter(&written);
    for (int32_t column = 0; column < 3; ++column) {
      ASSERT_EQ(TemplateCellCodepoint(road, 1, column, 0), 'A' + column);
      const TCellGeometry cell = TemplateCellGeometry(road, frame, 1, column, 0, margin, &worker);
      ASSERT_TRUE(cell.Mapped);
      const TCellQuadrilateral& q = cell.Inner;
      // The box is centred on the mean of the four corners and takes 30 percent of the inner cell
      // each way. In a cell 300 pixels wide it is 90 wide, with 105 free on either side, well away
      // from the printed lines.
      const double cx = (q.TopLeft.X + q.TopRight.X + q.BottomRight.X + q.BottomLeft.X) / 4;
      const double cy = (q.TopLeft.Y + q.TopRight.Y + q.BottomRight.Y + q.BottomLeft.Y) / 4;
      const double w = (q.TopRight.X - q.TopLeft.X) * 0.3;
      const double h = (q.BottomLeft.Y - q.TopLeft.Y) * 0.3;
      painter.fillRect(QRectF(cx - w / 2, cy - h / 2, w, h), Qt::black);
    }
  }
  TBitmap32 scan(written.width(), written.height());
  for (int y = 0; y < written.height(); ++y)
    std::memcpy(scan.ScanLine(y), written.constScanLine(y), static_cast<size_t>(written.width()) * 4);
  TFontContainer font;
  font.Init(false, 0);
  const test_support::TGenerationEvents events = test_support::RunGeneration(font, road, &scan, {});
  EXPECT_TRUE(events.Errors.empty()) << (events.Errors.empty() ? "" : events.Errors[0].Message);
  for (const int32_t codepoint : {'A', 'B', 'C'}) {
    const int32_t index = font.GlyphIndexByCodepoint(codepoint);
    ASSERT_GE(index, 0) << codepoint;
    // A filled box has one outer contour and no hole. A second contour would mean that something
    // besides the box, such as a printed line, got into the glyph.
    EXPECT_EQ(font.Glyph(index)->Layers().DefaultMaster()->Outline().NumberOfContours(), 1) << codepoint;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

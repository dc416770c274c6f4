// The generation dialog off-screen: the time left under a replaced clock,
// also for the reports of a real worker's run, the error road, Cancel with a
// real worker, and the cell strip.
#include "app/dialogs/generate_outlines_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/unicode/global_font_data.h"
#include "platform/bitmap32.h"
#include "platform/image_codecs.h"
#include "platform/image_test_support.h"
#include "rtl/sysutils.h"
#include "templates/built_in_templates.h"
#include "templates/font_templates.h"
#include "templates/support/generation_run.h"
#include "templates/support/template_page_generator.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Counts what the service tells its listeners.
class TCounter : public IApplicationProcessListener {
 public:
  int Begun = 0;
  int Ended = 0;
  void ProgressBegun(TApplicationProgress&) override { ++Begun; }
  void ProgressEnded(TApplicationProgress&) override { ++Ended; }
  void ProgressChanged(TApplicationProgress&, const std::string&, int32_t) override {}
  void ProgressStateChanged(TApplicationProgress&, TApplicationProgressState) override {}
};

class GenerateOutlinesForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fProgress.AddListener(&fCounter);
    SetTickCountOverride([this] { return fNow; });
    NewForm();
  }
  void TearDown() override {
    fForm.reset();
    SetTickCountOverride({});
    fProgress.RemoveListener(&fCounter);
  }
  void NewForm() {
    fForm.reset(CreateForm<TGenerateOutlinesForm>(nullptr, nullptr, &fProgress));
    fForm->StartTime = 0;
  }
  std::string Progress(int32_t aCurrent, uint32_t aNow) {
    fNow = aNow;
    fForm->ThreadProgress(nullptr, "Tracing", aCurrent, 100);
    return fForm->lblTimeLeft->text().toStdString();
  }

  uint32_t fNow = 0;
  TApplicationProgress fProgress;
  TCounter fCounter;
  std::unique_ptr<TGenerateOutlinesForm> fForm;
};

TEST_F(GenerateOutlinesForm, TheTimeLeftIsTheMeanOfTwoEstimates) {
  fProgress.BeginProgress();
  EXPECT_EQ(Progress(3, 0), "");
  // The first estimate is not shown: 1 s for the first page's reading, a
  // twentieth of the work, leaves 19 s.
  EXPECT_EQ(Progress(10, 1000), "");
  // From there on the time per share of work since that report: 59 s for
  // 0.36 of the work (14 of the cells' 35 percent, nine tenths of the work)
  // leaves 104.9 s, shown as the mean with 19 s.
  EXPECT_EQ(Progress(24, 60000), "About 1 minute and 1 second remaining.");
  EXPECT_EQ(Progress(38, 121000), "About 1 minute and 15 seconds remaining.");  // (104.9 s + 46.7 s) / 2
  EXPECT_EQ(Progress(45, 150000), "About 31 seconds remaining.");  // (46.7 s + 16.6 s) / 2
  // The metrics go from 0.91 to the end of the work.
  EXPECT_EQ(Progress(75, 200000), "About 12 seconds remaining.");  // (16.6 s + 9.4 s) / 2
  EXPECT_EQ(fForm->ProgressBar1->value(), 75);
  EXPECT_EQ(fForm->lblInfo->text().toStdString(), "Tracing");
  fProgress.EndProgress();

  // Above a quarter, an estimate under a second reads "Almost done...".
  NewForm();
  fProgress.BeginProgress();
  EXPECT_EQ(Progress(96, 0), TGenerateOutlinesForm::kAlmostDone);
  EXPECT_EQ(Progress(99, 100), TGenerateOutlinesForm::kAlmostDone);
  fProgress.EndProgress();

  // The clock wraps between the start and the first report, and between
  // that report and the next.
  NewForm();
  fForm->StartTime = 0xFFFFF000u;
  fProgress.BeginProgress();
  EXPECT_EQ(Progress(12, 0xFFFFF800u), "");
  EXPECT_EQ(Progress(24, 0x800), "About 13 seconds remaining.");  // (18.7 s + 8.5 s) / 2
  fProgress.EndProgress();
}

// The seconds an estimate names; -1 for "Almost done...", -2 for none.
int32_t ShownSeconds(const std::string& aText) {
  if (aText == TGenerateOutlinesForm::kAlmostDone) return -1;
  int32_t minutes = 0;
  int32_t seconds = 0;
  if (std::sscanf(aText.c_str(), "About %d minute", &minutes) == 1 && aText.find("minute") != std::string::npos) {
    const size_t and_ = aText.find(" and ");
    if (and_ != std::string::npos) std::sscanf(aText.c_str() + and_, " and %d second", &seconds);
    return minutes * 60 + seconds;
  }
  if (std::sscanf(aText.c_str(), "About %d second", &seconds) == 1) return seconds;
  return -2;
}

// The shown estimate against the time really left (milliseconds): within
// twice or half of it, the text naming whole seconds (the estimate lies
// below the next one), at most one second under a second left, and
// "Almost done..." (an estimate under a second) only under two seconds left.
void ExpectWithinTwice(const std::string& aText, int64_t aLeft, const std::string& aWhere) {
  const int32_t shown = ShownSeconds(aText);
  ASSERT_NE(shown, -2) << aWhere << ": \"" << aText << "\"";
  if (shown == -1) {
    EXPECT_LT(aLeft, 2000) << aWhere;
    return;
  }
  if (aLeft < 1000) {
    EXPECT_LE(shown, 1) << aWhere << ": " << aText;
  } else {
    EXPECT_LE(int64_t{shown} * 1000, 2 * aLeft) << aWhere << ": " << aText;
  }
  EXPECT_GE(int64_t{shown + 1} * 1000, aLeft / 2) << aWhere << ": " << aText;
}

// One progress report of a worker's run: the cells cut before it, its
// percentage and its text.
struct TRecordedReport {
  int32_t Cells = 0;
  int32_t Current = 0;
  std::string Text;
};

// Runs the worker as the main window hands it pages (one page in memory,
// more as files) with a clock that lets every report through, and records
// each report with the cells cut before it.
std::vector<TRecordedReport> RecordGeneration(const TFontTemplate& aTemplate, TBitmap32* aPage,
                                              const std::vector<std::string>& aFiles) {
  std::vector<TRecordedReport> record;
  TFontContainer font;
  font.Init(false, 0);
  test_support::TSteppingClock clock(1000);
  test_support::TGenerationOptions options;
  options.AfterEvent = [&record](TTemplateToFontThread&, const test_support::TGenerationEvents& aEvents) {
    if (aEvents.Progress.size() > record.size())
      record.push_back({aEvents.Cells, aEvents.Progress.back().Current, aEvents.Progress.back().Text});
  };
  const test_support::TGenerationEvents events = test_support::RunGeneration(font, aTemplate, aPage, aFiles, options);
  EXPECT_TRUE(events.Errors.empty()) << (events.Errors.empty() ? "" : events.Errors[0].Message);
  EXPECT_EQ(events.Finished, 1);
  return record;
}

// A page of the template with the letters of every fifth cell written in
// them and a hook across the signature.
TBitmap32 WrittenPage(const TFontTemplate& aTemplate, int32_t aPage) {
  test_support::TTemplatePageGenerator generator(aTemplate, aPage, 150);
  int32_t cell = 0;
  for (int32_t row = 0; row < aTemplate.TableRows; ++row)
    for (int32_t column = 0; column < aTemplate.TableColumns; ++column, ++cell) {
      const int32_t part = aTemplate.PartOfSignature(aPage, column, row);
      if (part == 0) generator.AddShape(column, row, test_support::TShapeKind::Hook);
      const int32_t codepoint = TemplateCellCodepoint(aTemplate, aPage, column, row);
      if (part < 0 && codepoint > 0x20 && cell % 5 == 0) generator.AddLetter(column, row, codepoint);
    }
  return generator.Render();
}

// The worker's percentages do not follow time: the cells with their pauses
// take most of a run between 10 and 45 %. The worker's own reports on one
// and two written pages, each given the time a run takes (the pause and a
// fixed cost per cell, the reading of a page, a cost per report of the
// finishing), go through the worker's throttle into the dialog; at every
// tenth of the run the estimate shown lies within twice the time left.
TEST_F(GenerateOutlinesForm, TheEstimateFollowsTheWorkersRunAtEveryTenth) {
  TdmGlobalNon fontData;
  test_support::TTempFolder folder;
  std::vector<std::pair<int32_t, std::vector<TRecordedReport>>> records;
  {
    const std::unique_ptr<TFontTemplate> one = CreateBuiltInTemplate(0);
    TBitmap32 page = WrittenPage(*one, 1);
    records.push_back({1, RecordGeneration(*one, &page, {})});
    const std::unique_ptr<TFontTemplate> two = CreateBuiltInTemplate(1);
    std::vector<std::string> files;
    for (int32_t p = 1; p <= two->NumPages(); ++p) {
      files.push_back(folder.File("page" + std::to_string(p) + ".png"));
      WriteFileBytes(files.back(), EncodePng(WrittenPage(*two, p)));
    }
    records.push_back({2, RecordGeneration(*two, nullptr, files)});
  }
  // The recording replaced the test's clock.
  SetTickCountOverride([this] { return fNow; });

  // Milliseconds: reading a page and finding its frame; cutting and tracing
  // a cell besides its pause; a finishing step between two reports. Measured
  // on written pages at 150 and 300 dpi, and three times as slow.
  struct TCosts {
    uint32_t Reading;
    uint32_t Cell;
    uint32_t Finishing;
  };
  for (const auto& [pages, record] : records) {
    ASSERT_GT(record.size(), 10u);
    ASSERT_EQ(record.back().Text, "Done");
    for (const TCosts costs : {TCosts{50, 3, 8}, TCosts{150, 9, 24}}) {
      const std::string run = std::to_string(pages) + " page(s), cell " + std::to_string(costs.Cell) + " ms";
      // The clock of each report; the run starts at 1000 (0 stands for no
      // report yet in the throttle).
      std::vector<uint32_t> times;
      uint32_t pagesRead = 0;
      uint32_t finishing = 0;
      for (const TRecordedReport& r : record) {
        times.push_back(1000 + pagesRead * costs.Reading +
                        static_cast<uint32_t>(r.Cells) * (kGenerationCellPause + costs.Cell) +
                        finishing * costs.Finishing);
        if (r.Text.rfind("Analyzing template", 0) == 0) ++pagesRead;
        if (r.Current > kGenerationCellsEndPercent) ++finishing;
      }
      const uint32_t end = times.back();
      NewForm();
      fForm->StartTime = 1000;
      fProgress.BeginProgress();
      // What the dialog shows from each report it receives on.
      struct TShown {
        uint32_t Time;
        std::string Text;
        int32_t Estimates;  // reports above 5 % so far
      };
      std::vector<TShown> shown;
      uint32_t lastReport = 0;
      int32_t estimates = 0;
      for (size_t i = 0; i < record.size(); ++i) {
        if (!ProgressReportDue(times[i], lastReport, false)) continue;
        lastReport = times[i];
        if (record[i].Current > 5) ++estimates;
        shown.push_back({times[i], Progress(record[i].Current, times[i]), estimates});
      }
      fProgress.EndProgress();
      for (int32_t tenth = 1; tenth <= 9; ++tenth) {
        const uint32_t at = 1000 + static_cast<uint32_t>(int64_t{end - 1000} * tenth / 10);
        const TShown* now = nullptr;
        for (const TShown& s : shown)
          if (s.Time <= at) now = &s;
        ASSERT_NE(now, nullptr);
        const std::string where = run + ", tenth " + std::to_string(tenth);
        // The first estimate is never shown: the smoothing needs two.
        if (now->Estimates < 2) {
          EXPECT_EQ(now->Text, "") << where;
          continue;
        }
        ExpectWithinTwice(now->Text, int64_t{end} - at, where);
      }
    }
  }
}

TEST_F(GenerateOutlinesForm, AnErrorFreezesTheDialogUntilClose) {
  fProgress.BeginProgress();
  Progress(10, 0);
  ASSERT_NE(Progress(30, 10000), "");
  fForm->ThreadError(nullptr, 3, 2, "Page 2 failed\r\nmore");
  // The run has ended: no estimate stays under the red bar.
  EXPECT_EQ(fForm->lblTimeLeft->text().toStdString(), "");
  EXPECT_EQ(fForm->lblInfo->text().toStdString(), "Page 2 failed");
  EXPECT_EQ(fForm->btnCancel->text().toStdString(), "&Close");
  EXPECT_EQ(fForm->ProgressBar1->value(), 100);
  fForm->lblTimeLeft->setText("x");
  Progress(90, 5000);
  EXPECT_EQ(fForm->lblTimeLeft->text().toStdString(), "");
  EXPECT_EQ(fForm->lblInfo->text().toStdString(), "Page 2 failed");
  EXPECT_EQ(fForm->ProgressBar1->value(), 100);
  // A late finish does not close it; the button does, with Cancel.
  fForm->ThreadFinished(nullptr);
  EXPECT_EQ(fForm->result(), 0);
  fForm->btnCancel->click();
  EXPECT_EQ(fForm->result(), mrCancel);
  EXPECT_EQ(fCounter.Ended, 1);
  EXPECT_FALSE(fProgress.InProgress());
}

// After an error the Close button is the default: Return and Esc both close
// the dialog, as a click does.
TEST_F(GenerateOutlinesForm, ReturnAndEscCloseTheDialogAfterAnError) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    NewForm();
    fForm->show();  // begins the progress
    ASSERT_TRUE(fProgress.InProgress());
    fForm->ThreadError(nullptr, 3, 1, "Page 1 failed");
    EXPECT_TRUE(fForm->btnCancel->isDefault());
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(fForm.get(), &press);
    EXPECT_EQ(fForm->result(), mrCancel) << key;
    EXPECT_FALSE(fForm->isVisible()) << key;
    EXPECT_FALSE(fProgress.InProgress()) << key;
  }
}

TEST_F(GenerateOutlinesForm, CancelStopsTheWorkerAndClosesAfterItsEnd) {
  SetTickCountOverride({});
  TdmGlobalNon fontData;
  TFontTemplates templates;
  templates.LoadFromFile();
  TFontContainer font;
  font.Init(false, 0);
  TBitmap32 page(2550, 3300);
  page.Clear(Color32(255, 255, 255));
  fForm->fFontContainer = &font;
  fForm->TheFontTemplate = &templates.GetItem(0);
  fForm->TheSourceImage = &page;
  fForm->TheFontName = "Cancelled";
  fForm->TheFontStyle = fsfsBold;
  fForm->Initialize();
  EXPECT_EQ(fForm->windowTitle().toStdString(), "Generating Font: Cancelled Bold");
  bool workerEndedAtClose = false;
  QTimer::singleShot(0, [this, &workerEndedAtClose] {
    fForm->btnCancel->click();
    workerEndedAtClose = fForm->Worker()->Finished();
  });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  EXPECT_TRUE(workerEndedAtClose);
  // Nothing the worker still sent reached the dialog.
  QApplication::processEvents();
  EXPECT_EQ(fForm->lblInfo->text().toStdString(), TGenerateOutlinesForm::kCancelling);
  EXPECT_EQ(fCounter.Begun, 1);
  EXPECT_EQ(fCounter.Ended, 1);
}

TEST_F(GenerateOutlinesForm, EscCancelsARunningGeneration) {
  SetTickCountOverride({});
  TdmGlobalNon fontData;
  TFontTemplates templates;
  templates.LoadFromFile();
  TFontContainer font;
  font.Init(false, 0);
  TBitmap32 page(2550, 3300);
  page.Clear(Color32(255, 255, 255));
  fForm->fFontContainer = &font;
  fForm->TheFontTemplate = &templates.GetItem(0);
  fForm->TheSourceImage = &page;
  fForm->TheFontName = "Escaped";
  fForm->Initialize();
  bool workerEndedAtClose = false;
  QTimer::singleShot(0, [this, &workerEndedAtClose] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(fForm.get(), &press);
    workerEndedAtClose = fForm->Worker()->Finished();
  });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  EXPECT_TRUE(workerEndedAtClose);
  EXPECT_EQ(fForm->lblTimeLeft->text().toStdString(), "");
  EXPECT_EQ(fCounter.Ended, 1);
}

TEST_F(GenerateOutlinesForm, AWideCellFillsTheStripWidth) {
  fForm->imCells->setFixedSize(300, 100);
  fForm->ResetCellStrip();
  TBitmap32 cell(1000, 50);
  cell.Clear(Color32(0, 0, 0));
  fForm->ThreadCellContent(nullptr, cell);
  const QImage& strip = fForm->CellStrip();
  ASSERT_EQ(strip.size(), QSize(300, 100));
  for (int x : {0, 150, 299}) {
    EXPECT_EQ(qGray(strip.pixel(x, 14)), 0) << x;
    EXPECT_EQ(qGray(strip.pixel(x, 15)), 255) << x;
  }
  // A narrow cell scrolls the strip left by its scaled width.
  TBitmap32 narrow(10, 50);
  narrow.Clear(Color32(255, 255, 255));
  fForm->ThreadCellContent(nullptr, narrow);
  EXPECT_EQ(qGray(fForm->CellStrip().pixel(279, 10)), 0);
  EXPECT_EQ(qGray(fForm->CellStrip().pixel(280, 10)), 255);
  // A cell without width changes nothing.
  const QImage before = fForm->CellStrip();
  fForm->ThreadCellContent(nullptr, TBitmap32(0, 50));
  EXPECT_EQ(fForm->CellStrip(), before);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

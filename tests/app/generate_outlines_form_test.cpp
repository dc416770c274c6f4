// The generation dialog off-screen: the time left under a replaced clock,
// the error road, Cancel with a real worker, and the cell strip.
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
#include "rtl/sysutils.h"
#include "templates/font_templates.h"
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
  EXPECT_EQ(Progress(10, 1000), "");  // the first estimate (9 s) is not shown
  EXPECT_EQ(Progress(30, 3000), "About 8 seconds remaining.");  // (9 s + 7 s) / 2
  EXPECT_EQ(Progress(40, 60000), "About 48 seconds remaining.");  // (7 s + 90 s) / 2
  EXPECT_EQ(Progress(50, 120000), "About 1 minute and 45 seconds remaining.");  // (90 s + 120 s) / 2
  EXPECT_EQ(fForm->ProgressBar1->value(), 50);
  EXPECT_EQ(fForm->lblInfo->text().toStdString(), "Tracing");
  fProgress.EndProgress();

  // Above a quarter, an estimate under a second reads "Almost done...".
  NewForm();
  fProgress.BeginProgress();
  EXPECT_EQ(Progress(96, 0), TGenerateOutlinesForm::kAlmostDone);
  EXPECT_EQ(Progress(99, 100), TGenerateOutlinesForm::kAlmostDone);
  fProgress.EndProgress();

  // The clock wraps between the start and now.
  NewForm();
  fForm->StartTime = 0xFFFFF000u;
  fProgress.BeginProgress();
  EXPECT_EQ(Progress(50, 0x1000), TGenerateOutlinesForm::kAlmostDone);
  EXPECT_EQ(Progress(50, 0x1000), "About 8 seconds remaining.");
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

TEST_F(GenerateOutlinesForm, AfterATenthOfTheRunTheEstimateIsWithinTwiceTheTimeLeft) {
  // Runs of 3.3 s, 5.8 s and 90 s in 100 steps whose lengths vary between
  // half and one and a half of the mean, as the worker's cells do.
  for (const uint32_t length : {3300u, 5800u, 90000u}) {
    NewForm();
    fProgress.BeginProgress();
    std::vector<uint32_t> times(101, 0);
    double sum = 0;
    std::vector<double> steps(100);
    for (size_t i = 0; i < steps.size(); ++i) sum += steps[i] = 0.5 + static_cast<double>((i * 37) % 11) / 10.0;
    double at = 0;
    for (size_t i = 0; i < steps.size(); ++i) times[i + 1] = static_cast<uint32_t>((at += steps[i]) / sum * length);
    for (int32_t current = 1; current < 100; ++current) {
      const uint32_t now = times[static_cast<size_t>(current)];
      const std::string text = Progress(current, now);
      if (now < length / 10) continue;
      const int64_t left = int64_t{length} - now;
      const int32_t shown = ShownSeconds(text);
      ASSERT_NE(shown, -2) << length << " at " << now << ": \"" << text << "\"";
      if (shown == -1) {
        EXPECT_LT(left, 2000) << length << " at " << now;
        continue;
      }
      // The text names whole seconds: the estimate lies below the next one,
      // and under a second left it says at most one.
      if (left < 1000) {
        EXPECT_LE(shown, 1) << length << " at " << now << ": " << text;
      } else {
        EXPECT_LE(int64_t{shown} * 1000, 2 * left) << length << " at " << now << ": " << text;
      }
      EXPECT_GE(int64_t{shown + 1} * 1000, left / 2) << length << " at " << now << ": " << text;
    }
    fProgress.EndProgress();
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

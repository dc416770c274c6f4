/*
 * Runs a font generation on a worker thread and shows its progress, the latest cells and the
 * estimated time left. Initialize creates the worker from the form's public fields and attaches
 * the handlers; the first showEvent starts it. Progress goes to the application's progress object,
 * which the form listens to in order to move its own bar. AllowClose guards every way out: it is
 * set when the worker finishes or when the button is pressed, and done does nothing before that.
 * Handlers must be detached before the form goes away.
 */
#include "app/dialogs/generate_outlines_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QPainter>
#include <cmath>

#include "app/controls/form_helpers.h"
#include "app/controls/preview_frame.h"
#include "font/primitives/text_helpers.h"
#include "platform/bitmap32.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

constexpr int kClientWidth = 480;
// The strip leaves 16 pixels free at either side, which makes it 448 wide.
constexpr int kStripWidth = kClientWidth - 32;
constexpr int kStripHeight = 96;

// The text up to the first line break.
std::string FirstLine(const std::string& aText) { return aText.substr(0, aText.find_first_of("\r\n")); }

// The shares of a run's work, measured on written one- and two-page runs at
// 150 and 300 dpi (Release, with the worker's pauses). The first page's
// reading and frame took 0.2 to 2 % of a run, a sixth in the generation
// benchmark's figures from a loaded machine: its share only stands in until
// the rate is known. Of the rest the cells took 91 to 94 % (82 % in those
// figures), the steps before the metrics 1 %, the optical metrics the
// remainder.
constexpr double kFirstReadingShare = 0.05;
// This share and the next are cumulative: the work done when the cells end and when the metrics
// begin. They must rise in this order for the estimate to move forward.
constexpr double kCellsShare = 0.90;
constexpr double kBeforeMetricsShare = 0.91;

// The share (0..1) of the work after the first page's reading that is done
// when the worker reports aPercentage.
double GenerationShareDone(double aPercentage) {
  const double cells = kGenerationCellsPercent;
  const double cellsEnd = kGenerationCellsEndPercent;
  const double metrics = kGenerationMetricsPercent;
  // Written as a negation so that a NaN also gives 0.
  if (!(aPercentage > cells)) return 0;
  // Each stage is interpolated between its end shares, so the result has no jump at the borders.
  // Halfway through the cells it is 0.45, and halfway from the start of the metrics to 100 it is
  // 0.955.
  if (aPercentage <= cellsEnd) return kCellsShare * (aPercentage - cells) / (cellsEnd - cells);
  if (aPercentage <= metrics)
    return kCellsShare + (kBeforeMetricsShare - kCellsShare) * (aPercentage - cellsEnd) / (metrics - cellsEnd);
  if (aPercentage >= 100) return 1;
  return kBeforeMetricsShare + (1 - kBeforeMetricsShare) * (aPercentage - metrics) / (100 - metrics);
}

}  // namespace

// Words the time left from two in-out values the caller keeps for one run: the previous estimate
// and the point from which the rate is measured. Both must be reset before a new run. The first
// estimate is not shown as a time, because the average below needs a previous one.
std::string GenerationTimeLeftText(uint32_t aNow, uint32_t aStartTime, int32_t aCurrent, int32_t aTotal,
                                   int64_t& aTimeToGoPrev, TGenerationRateOrigin& aOrigin) {
  const double ratio = aTotal != 0 ? static_cast<double>(aCurrent) / aTotal : 0.0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  // Up to 5 percent nothing is estimated, and both in-out values stay as they were.
  if (ratio > 0.05 && aCurrent != 0) {
    const double done = GenerationShareDone(100 * ratio);
    // The clock wraps: differences are taken unsigned.
    double left = 0;
    // Requiring progress since the origin also keeps the divisor above zero.
    if (aOrigin.Set && done > aOrigin.Share) {
      // Time since the origin, scaled from the share done since then to the share still open. With
      // the origin at 0.2 and 30 s later a share of 0.5, 30000 * 0.5 / 0.3 leaves 50000 ms. The
      // unsigned difference stays right across a wrap: from 4294967000 to 704 is 1000 ms.
      left = static_cast<uint32_t>(aNow - aOrigin.Time) * (1 - done) / (done - aOrigin.Share);
    } else {
      // Until there is a usable origin the time since the start counts, with the assumed reading
      // share in front. At a done share of 0.2 the total share is 0.24, so 12 s elapsed leave 38
      // s. The share cannot fall below 0.05, so the division is defined.
      const double share = kFirstReadingShare + (1 - kFirstReadingShare) * done;
      left = static_cast<uint32_t>(aNow - aStartTime) * (1 - share) / share;
    }
    // Set once per run, and after the calculation above, which has to see whether an earlier
    // origin exists.
    if (!aOrigin.Set) aOrigin = {true, aNow, done};
    // The added millisecond keeps an estimate above zero even when nothing is left, since zero
    // means that there is no previous estimate.
    const int64_t estimate = static_cast<int64_t>(std::nearbyint(left)) + 1;
    if (aTimeToGoPrev > 0) {
      // Averaged with the previous estimate to calm the display: 50001 and 38001 give 44001 ms,
      // shown as 44 seconds.
      const int64_t shown = (estimate + aTimeToGoPrev) / 2;
      const int64_t total = shown / 1000;
      minutes = total / 60;
      seconds = total % 60;
    }
    // Keeps the raw estimate, not the averaged one, so old values do not linger beyond one call.
    aTimeToGoPrev = estimate;
  }
  std::string minutesPart;
  if (minutes == 1)
    minutesPart = Format("%d minute", {minutes});
  else if (minutes > 1)
    minutesPart = Format("%d minutes", {minutes});
  std::string secondsPart;
  if (seconds == 1)
    secondsPart = Format("%d second", {seconds});
  else if (seconds > 1)
    secondsPart = Format("%d seconds", {seconds});
  if (!minutesPart.empty() || !secondsPart.empty()) {
    if (!minutesPart.empty() && !secondsPart.empty()) minutesPart += " and";
    // Trim removes the space that remains when the minutes are missing.
    return Format("About %s remaining.", {Trim(minutesPart + " " + secondsPart)});
  }
  // Reached without a time to show: no estimate yet, no previous one, or less than a second left.
  // In the first quarter the label stays empty.
  return ratio > 0.25 ? std::string(TGenerateOutlinesForm::kAlmostDone) : std::string();
}

// Places the controls by hand with a running y, which ends as the form's height of 260. A null
// progress argument selects the application's own object, and that too is tested for null before
// use.
TGenerateOutlinesForm::TGenerateOutlinesForm(QWidget* aOwner, TApplicationProgress* aApplicationProgress)
    : TOVBaseForm(aOwner),
      fApplicationProgress(aApplicationProgress != nullptr ? aApplicationProgress : ApplicationProgress()) {
  setObjectName("GenerateOutlinesForm");
  setWindowTitle("Generating Font");
  // A single border without the title bar's buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  int y = 8;
  auto bevel = [this, &y] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(8, y, kClientWidth - 16, 2);
    y += 8;
  };
  bevel();
  lblInfo = Named(new QLabel(this), "lblInfo", this);
  lblInfo->setWordWrap(true);
  lblInfo->setTextFormat(Qt::PlainText);
  lblInfo->setGeometry(16, y, kClientWidth - 32, 36);
  y += 40;
  imCells = Named(new QLabel(this), "imCells", this);
  imCells->setGeometry(16, y, kStripWidth, kStripHeight);
  imCells->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  y += kStripHeight + 8;
  ProgressBar1 = Named(new QProgressBar(this), "ProgressBar1", this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(16, y, kClientWidth - 32, 20);
  y += 24;
  lblTimeLeft = Named(new QLabel(this), "lblTimeLeft", this);
  lblTimeLeft->setTextFormat(Qt::PlainText);
  lblTimeLeft->setGeometry(16, y, kClientWidth - 32, 20);
  y += 28;
  bevel();
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnCancel->setGeometry((kClientWidth - 96) / 2, y, 96, 28);
  // Keeps Return from pressing Cancel during the run; ThreadError makes the button the default
  // later.
  btnCancel->setAutoDefault(false);
  y += 40;
  setFixedSize(kClientWidth, y);
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  if (fApplicationProgress != nullptr) fApplicationProgress->AddListener(this);
}

TGenerateOutlinesForm::~TGenerateOutlinesForm() {
  // Balances AddListener in the constructor; otherwise the progress object would keep a pointer to
  // a freed form.
  if (fApplicationProgress != nullptr) fApplicationProgress->RemoveListener(this);
  // No late event may reach a freed form; the worker's deleter ends it.
  DetachWorker();
  TheTemplateToFontThread.reset();
}

void TGenerateOutlinesForm::DoCreate() {
  ApplyMessageFont(this, 0);
  AllowClose = false;
  TimeToGoPrev = 0;
  RateOrigin = {};
}

void TGenerateOutlinesForm::Initialize() {
  setWindowTitle(Q(Format(kCaption, {AppendStyleSuffix(TheFontName, TheFontStyle)})));
  ErrorOccured = false;
  // The worker copies its inputs from the form's fields at this point, so they must be set before
  // Initialize. It is started in showEvent, after the handlers and options below are in place.
  TheTemplateToFontThread = CreateThreadEx<TTemplateToFontThread>(fFontContainer, TheFontTemplate, TheSourceImage,
                                                                  TheSourceImageNames, TheFontName, TheFontStyle,
                                                                  TheCopyright);
  TTemplateToFontThread& worker = *TheTemplateToFontThread;
  worker.SetOnFinished([this](TObjectEx* aSender) { ThreadFinished(aSender); });
  worker.SetOnError([this](TObjectEx* aSender, int32_t aCode, int32_t aPage, const std::string& aMessage) {
    ThreadError(aSender, aCode, aPage, aMessage);
  });
  worker.SetOnProgress([this](TObjectEx* aSender, const std::string& aMessage, int32_t aCurrent, int32_t aTotal) {
    ThreadProgress(aSender, aMessage, aCurrent, aTotal);
  });
  worker.SetOnCellContent([this](TObjectEx* aSender, const TBitmap32& aCell) { ThreadCellContent(aSender, aCell); });
  worker.Boldening = Boldening;
  worker.Threshold = Threshold;
  worker.Filter = Filter;
  ResetCellStrip();
  TimeToGoPrev = 0;
  RateOrigin = {};
  // The first estimates count from here, not from the moment the worker starts.
  StartTime = GetTickCount();
}

void TGenerateOutlinesForm::ResetCellStrip() {
  // At least one pixel each way, since a QImage without a size is null and could not be filled or
  // painted.
  fCells = QImage(std::max(1, imCells->width()), std::max(1, imCells->height()), QImage::Format_RGB32);
  fCells.fill(Qt::white);
  TmpBitmap = QImage(fCells.size(), QImage::Format_RGB32);
  imCells->setPixmap(QPixmap::fromImage(fCells));
}

void TGenerateOutlinesForm::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  // A dialog can be shown again after being hidden; the worker must be started just once.
  if (fStarted) return;
  fStarted = true;
  if (TheTemplateToFontThread) TheTemplateToFontThread->Start();
  if (fApplicationProgress != nullptr) fApplicationProgress->BeginProgress();
}

void TGenerateOutlinesForm::EndProgress() {
  // The test makes repeated calls harmless, for instance Close after a run that has already ended
  // its progress.
  if (fApplicationProgress != nullptr && fApplicationProgress->InProgress()) fApplicationProgress->EndProgress();
}

void TGenerateOutlinesForm::ThreadFinished(TObjectEx* /*aSender*/) {
  // After an error the dialog stays open with its message, so a later finish must not close it as
  // a success.
  if (ErrorOccured) return;
  // The worker waits in this event: its list is complete and still.
  if (TheTemplateToFontThread) Warnings = TheTemplateToFontThread->Warnings();
  lblTimeLeft->clear();
  EndProgress();
  // Must precede done, which returns without closing while this is false.
  AllowClose = true;
  done(mrOk);
}

void TGenerateOutlinesForm::ThreadError(TObjectEx* /*aSender*/, int32_t /*aErrorCode*/, int32_t /*aErrorPage*/,
                                        const std::string& aMessage) {
  // AllowClose stays false here. Close and Esc therefore go through btnCancelClick, which waits
  // for the worker and ends the progress before the form closes.
  ErrorOccured = true;
  lblInfo->setText(Q(FirstLine(aMessage)));
  // The run has ended: no time is left to estimate.
  lblTimeLeft->clear();
  btnCancel->setText("&Close");
  // Return and Esc both close the dialog now.
  btnCancel->setDefault(true);
  btnCancel->setFocus();
  if (fApplicationProgress != nullptr && fApplicationProgress->InProgress()) {
    // The bar is filled and put in the error state, and the progress stays open until the button
    // is pressed.
    fApplicationProgress->SetProgress(100);
    fApplicationProgress->SetProgressState(TApplicationProgressState::apsError);
  }
}

void TGenerateOutlinesForm::ThreadProgress(TObjectEx* /*aSender*/, const std::string& aMessage, int32_t aCurrent,
                                           int32_t aTotal) {
  // A late report must not overwrite the error message.
  if (ErrorOccured) {
    lblTimeLeft->clear();
    return;
  }
  lblInfo->setText(Q(FirstLine(aMessage)));
  // Multiplied in 64 bits, since 100 times a current value above about 21 million would overflow
  // 32 bits. The division truncates: 3 of 8 gives 37.
  if (aTotal != 0 && fApplicationProgress != nullptr && fApplicationProgress->InProgress())
    fApplicationProgress->SetProgress(
        static_cast<int32_t>(static_cast<int64_t>(ProgressBar1->maximum()) * aCurrent / aTotal));
  lblTimeLeft->setText(
      Q(GenerationTimeLeftText(GetTickCount(), StartTime, aCurrent, aTotal, TimeToGoPrev, RateOrigin)));
}

void TGenerateOutlinesForm::ThreadCellContent(TObjectEx* /*aSender*/, const TBitmap32& aCell) {
  if (fCells.isNull() || aCell.Height() <= 0 || aCell.Width() <= 0) return;
  // The cell is scaled to the strip's height: 40 x 48 becomes 80 x 96 at a scale of 2.
  float scale = static_cast<float>(fCells.height()) / static_cast<float>(aCell.Height());
  int width = static_cast<int>(static_cast<float>(aCell.Width()) * scale);
  int height = fCells.height();
  // A cell still wider than the strip is fitted to the width instead: 500 x 50 becomes 448 x 44.
  // The strip is cleared first because the block no longer covers its full height, and old cells
  // would show below it.
  if (width > fCells.width()) {
    fCells.fill(Qt::white);
    scale = static_cast<float>(fCells.width()) / static_cast<float>(aCell.Width());
    width = fCells.width();
    height = static_cast<int>(static_cast<float>(aCell.Height()) * scale);
  }
  // A very thin cell can round down to zero pixels, for which no image can be made.
  if (width <= 0 || height <= 0) return;
  // The cell scaled into B over white: outside the cell B stays white.
  QImage cell;
  {
    // Lock and Unlock need a non-const bitmap; the cast serves them and no pixel is written
    // through it.
    auto& locked = const_cast<TBitmap32&>(aCell);
    locked.Lock();
    cell = BitmapToImage(aCell);
    locked.Unlock();
  }
  // Relabels the pixels without converting them, so the alpha byte is ignored and the cell is
  // painted opaque.
  cell.reinterpretAsFormat(QImage::Format_RGB32);
  QImage block(width, height, QImage::Format_RGB32);
  block.fill(Qt::white);
  {
    QPainter painter(&block);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(scale, scale);
    painter.drawImage(0, 0, cell);
  }
  // The strip moves left by B's width; B stands at the right edge.
  TmpBitmap = fCells.copy();
  {
    QPainter painter(&fCells);
    // The old strip comes from a copy because source and target overlap. For a block 80 wide it
    // moves to x = -80, and the block goes to x = 368.
    painter.drawImage(-width, 0, TmpBitmap);
    painter.drawImage(fCells.width() - width, 0, block);
  }
  imCells->setPixmap(QPixmap::fromImage(fCells));
}

// Removes the handlers, which hold a pointer to this form. The worker itself goes on running.
void TGenerateOutlinesForm::DetachWorker() {
  if (!TheTemplateToFontThread) return;
  TheTemplateToFontThread->SetOnError({});
  TheTemplateToFontThread->SetOnFinished({});
  TheTemplateToFontThread->SetOnProgress({});
  TheTemplateToFontThread->SetOnCellContent({});
}

void TGenerateOutlinesForm::btnCancelClick() {
  // Events are served further down, so a second click could otherwise enter this method again.
  btnCancel->setEnabled(false);
  AllowClose = true;
  EndProgress();
  // Before any events are served: a finish already queued would otherwise reach ThreadFinished and
  // close the dialog with mrOk.
  DetachWorker();
  if (TheTemplateToFontThread) TheTemplateToFontThread->Terminate();
  lblInfo->setText(kCancelling);
  lblTimeLeft->clear();
  // Lets the cancelling text appear before the wait, which may take a while.
  QApplication::processEvents();
  // WaitFor serves the worker's queued calls: a join would leave a worker
  // waiting in Synchronize for ever.
  if (TheTemplateToFontThread && fStarted) TheTemplateToFontThread->WaitFor();
  done(mrCancel);
}

void TGenerateOutlinesForm::reject() {
  // Esc is the button: Cancel while the worker runs, Close after an error.
  if (AllowClose)
    done(mrCancel);
  else if (btnCancel->isEnabled())
    btnCancelClick();
}

void TGenerateOutlinesForm::done(int aResult) {
  // A caller that means to close must set AllowClose first; otherwise the call is dropped without
  // a sign.
  if (!AllowClose) return;
  TOVBaseForm::done(aResult);
}

void TGenerateOutlinesForm::closeEvent(QCloseEvent* aEvent) {
  // The event is refused in any case, and a permitted close goes through done so that it carries a
  // result. The visibility test keeps a form that is already hidden from being finished again.
  aEvent->ignore();
  if (AllowClose && isVisible()) done(mrCancel);
}

void TGenerateOutlinesForm::ProgressBegun(TApplicationProgress& /*aSender*/) {
  ProgressBar1->setValue(0);
  // Clears a paused or error look left from an earlier progress.
  SetProgressBarState(ProgressBar1, TProgressBarState::pbsNormal);
}

void TGenerateOutlinesForm::ProgressEnded(TApplicationProgress& /*aSender*/) {}

void TGenerateOutlinesForm::ProgressChanged(TApplicationProgress& /*aSender*/, const std::string& /*aAction*/,
                                            int32_t aProgress) {
  // Taken unscaled, because ThreadProgress has already scaled it to the bar's maximum.
  ProgressBar1->setValue(aProgress);
}

void TGenerateOutlinesForm::ProgressStateChanged(TApplicationProgress& /*aSender*/, TApplicationProgressState aState) {
  switch (aState) {
    case TApplicationProgressState::apsNormal: SetProgressBarState(ProgressBar1, TProgressBarState::pbsNormal); break;
    case TApplicationProgressState::apsPause: SetProgressBarState(ProgressBar1, TProgressBarState::pbsPaused); break;
    case TApplicationProgressState::apsError: SetProgressBarState(ProgressBar1, TProgressBarState::pbsError); break;
  }
}

}  // namespace quillane

// The generation dialog: owns the template-to-font worker, starts it when
// shown, shows its progress text, a bar, an estimate of the time left and a
// strip of the cells traced last, and closes with OK once the worker filled
// the font. An error freezes the dialog on its message until the user closes
// it; Cancel stops the worker and waits for its end.
#pragma once

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dialogs/progress_form.h"
#include "font/primitives/font_records.h"
#include "runtime/services/application_progress.h"
#include "templates/cell_extraction.h"
#include "templates/template_to_font_thread.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TFontContainer;
class TFontTemplate;
class TBitmap32;

// The report of a run that its rate is measured from: the first one past the
// reading of the first page, whose length depends on the scan.
struct TGenerationRateOrigin {
  bool Set = false;
  uint32_t Time = 0;
  // The share of the run's work done at its percentage.
  double Share = 0;
};

class TGenerateOutlinesForm : public TOVBaseForm, public IApplicationProcessListener {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "Generating Font: %s";
  static constexpr const char* kCancelling = "Cancelling; please wait.";
  static constexpr const char* kAlmostDone = "Almost done...";

  // Registers the form as a listener of aApplicationProgress (not owned;
  // the application's service when none is given).
  explicit TGenerateOutlinesForm(QWidget* aOwner = nullptr, TApplicationProgress* aApplicationProgress = nullptr);
  ~TGenerateOutlinesForm() override;

  // Filled by the caller before Initialize.
  TFontContainer* fFontContainer = nullptr;
  const TFontTemplate* TheFontTemplate = nullptr;
  TBitmap32* TheSourceImage = nullptr;
  std::vector<std::string> TheSourceImageNames;
  std::string TheFontName;
  TFontSubfamilyStyle TheFontStyle = fsfsRegular;
  std::string TheCopyright;
  int32_t Boldening = 0;
  int32_t Threshold = -1;
  TSmoothType Filter = stNone;

  // Prepares the run: caption, the paused worker with its events, the cell
  // strip, the start time.
  void Initialize();
  // The cell strip at the size of its view, opaque white.
  void ResetCellStrip();

  // The worker's events (main thread).
  void ThreadFinished(TObjectEx* aSender);
  void ThreadError(TObjectEx* aSender, int32_t aErrorCode, int32_t aErrorPage, const std::string& aMessage);
  void ThreadProgress(TObjectEx* aSender, const std::string& aMessage, int32_t aCurrent, int32_t aTotal);
  void ThreadCellContent(TObjectEx* aSender, const TBitmap32& aCell);

  // Cancel, or Close after an error.
  void btnCancelClick();

  // IApplicationProcessListener
  void ProgressBegun(TApplicationProgress& aSender) override;
  void ProgressEnded(TApplicationProgress& aSender) override;
  void ProgressChanged(TApplicationProgress& aSender, const std::string& aAction, int32_t aProgress) override;
  void ProgressStateChanged(TApplicationProgress& aSender, TApplicationProgressState aState) override;

  // Esc and the close box are refused until the form may close.
  void reject() override;
  void done(int aResult) override;

  TTemplateToFontThread* Worker() const { return TheTemplateToFontThread.get(); }
  const QImage& CellStrip() const { return fCells; }

  bool AllowClose = false;
  bool ErrorOccured = false;
  // The warnings of a run that finished, taken from the worker.
  TWarningList Warnings;
  uint32_t StartTime = 0;
  int64_t TimeToGoPrev = 0;
  TGenerationRateOrigin RateOrigin;

  QLabel* lblInfo = nullptr;
  QLabel* lblTimeLeft = nullptr;
  QPushButton* btnCancel = nullptr;
  QLabel* imCells = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

 protected:
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

 private:
  void DetachWorker();
  void EndProgress();

  TApplicationProgress* fApplicationProgress = nullptr;
  TThreadExPtr<TTemplateToFontThread> TheTemplateToFontThread;
  QImage fCells;
  QImage TmpBitmap;
  bool fStarted = false;
};

// The text of the time left: "About ... remaining.", "Almost done..." or
// empty; aTimeToGoPrev is the previous raw estimate and takes the new one.
// The worker's percentages do not follow time (the cells with their pauses
// take nine tenths of the work but a third of the bar): each stands for a
// share of the work. The time left is the time per share since aOrigin (set
// by the first report past 5 %) times the share still to do; before a
// second report it is the time since aStartTime, the first page's reading
// given a share of its own.
std::string GenerationTimeLeftText(uint32_t aNow, uint32_t aStartTime, int32_t aCurrent, int32_t aTotal,
                                   int64_t& aTimeToGoPrev, TGenerationRateOrigin& aOrigin);

}  // namespace quillane

// TTemplateToFontThread: the worker that turns completed template pages into
// the glyphs of a font. For each page it finds the printed frame and its
// corners, cuts out every cell, makes it black and white, traces it and adds
// it as a glyph for the cell's code point; then it finishes the font
// (cleaning, widening, naming, metrics). The whole run is one update of the
// font container, closed with dispatch on every path.
//
// The generation dialog creates the worker paused, sets its options and
// handlers, starts it and waits for it. Every event runs on the main thread
// through the blocking Synchronize: progress texts with a percentage (at
// most one report per 200 ms), the bitmap of every cell, numbered errors
// (the first one ends the run) and completion. Once terminated the worker
// sends nothing more and skips every remaining step; the tracer in progress
// is stopped too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "font/primitives/font_records.h"
#include "platform/bitmap32.h"
#include "runtime/threads/thread_ex.h"
#include "templates/cell_extraction.h"
#include "templates/font_generation.h"
#include "templates/recognition/frame_corners.h"
#include "templates/recognition/page_frame.h"
#include "templates/recognition/recognition_worker.h"

namespace quillane {

class TFontContainer;
class TFontTemplate;
class TOutlineBase;

// The numbered errors of a run.
inline constexpr int32_t kGenerationErrorTooSmall = 1;
inline constexpr int32_t kGenerationErrorNoFrame = 2;
inline constexpr int32_t kGenerationErrorNoCorner = 3;
inline constexpr int32_t kGenerationErrorEmpty = 4;
inline constexpr int32_t kGenerationErrorPageCount = 5;
inline constexpr int32_t kGenerationErrorNoPages = 6;
inline constexpr int32_t kGenerationErrorLoad = 7;
inline constexpr int32_t kGenerationErrorNotRectangular = 8;
inline constexpr int32_t kGenerationErrorUnexpected = 999;

// The pause after every cell's progress report, in milliseconds: it keeps
// the dialog's cell preview readable.
inline constexpr uint32_t kGenerationCellPause = 20;

// A run that ends with this many glyphs or fewer (.notdef and space of a new
// font included) found nothing written.
inline constexpr int32_t kGenerationMinimumGlyphs = 4;

// The message of error aCode (1 to 8) for page aPage of a template of
// aPageCount pages; error 5 takes the count of files in aPage, error 7 the
// file name in aName.
std::string TemplateErrorMessage(int32_t aCode, int32_t aPage, int32_t aPageCount, const std::string& aName = {});

// A progress report at tick count aNow after the last one at aLastReport (0:
// none yet) goes ahead when more than 200 ms lie between them (in the
// wrapping 32-bit clock) or an error has occurred.
bool ProgressReportDue(uint32_t aNow, uint32_t aLastReport, bool aErrorOccured);

class TTemplateToFontThread : public TThreadEx, public IPageRecognitionWorker {
  QUILLANE_CLASS(TTemplateToFontThread, TThreadExClass)

 public:
  using TNotifyEvent = std::function<void(TObjectEx* Sender)>;
  using TNotifyErrorEvent =
      std::function<void(TObjectEx* Sender, int32_t TheErrorCode, int32_t TheErrorPage, const std::string& TheMessage)>;
  using TNotifyProgressEvent =
      std::function<void(TObjectEx* Sender, const std::string& TheMessage, int32_t Current, int32_t Total)>;
  // The cell bitmap is the worker's and is overwritten by the next cell: a
  // handler copies what it keeps.
  using TNotifyCellContentEvent = std::function<void(TObjectEx* Sender, const TBitmap32& TheCell)>;

  // Paused; on the main thread (it copies the generation settings of
  // AppSettings()). The container, template and page bitmap stay the
  // caller's; TheImage (may be nullptr) is the one page in memory, else
  // TheImageNames lists a file per page (an empty name leaves a page out).
  TTemplateToFontThread(TFontContainer* aFontContainer, const TFontTemplate* FontTemplate, TBitmap32* TheImage,
                        const std::vector<std::string>& TheImageNames, const std::string& FontName,
                        TFontSubfamilyStyle FontStyle, const std::string& Copyright);
  ~TTemplateToFontThread() override;

  // Thickening passes chosen by the user (0: none).
  int32_t Boldening = 0;
  // 0..255, or -1 for the page's automatic threshold.
  int32_t Threshold = -1;
  TSmoothType Filter = stNone;
  // The pause after every cell's progress report, in milliseconds. Tests
  // and benchmarks set 0.
  uint32_t CellPause = kGenerationCellPause;

  void SetOnFinished(TNotifyEvent aEvent) { FOnFinished = std::move(aEvent); }
  void SetOnError(TNotifyErrorEvent aEvent) { FOnError = std::move(aEvent); }
  void SetOnProgress(TNotifyProgressEvent aEvent) { FOnProgress = std::move(aEvent); }
  void SetOnCellContent(TNotifyCellContentEvent aEvent) { FOnCellContent = std::move(aEvent); }

  // Read after the run (or inside a handler).
  bool ErrorOccured() const { return fErrorOccured; }
  int32_t TheErrorCode() const { return fTheErrorCode; }
  int32_t TheErrorPage() const { return fTheErrorPage; }
  const std::string& TheErrorMessage() const { return fTheErrorMessage; }
  // What the finishing steps are given.
  const TFontGenerationContext& GenerationContext() const { return fContext; }
  // The warnings of the run, gathered on the worker: read them in the
  // finished event or after the run.
  const TWarningList& Warnings() const { return fWarnings; }

  // ---- IPageRecognitionWorker
  int32_t GetThreshold() const override { return Threshold; }
  void SetThreshold(int32_t aThreshold) override { Threshold = aThreshold; }
  bool WorkerTerminated() const override { return IsTerminated(); }
  bool WorkerErrorOccured() const override { return fErrorOccured; }
  int32_t WorkerPageIndex() const override { return CurrentPageIndex; }
  int32_t WorkerPageCount() const override;
  void WorkerReportError(int32_t aCode, int32_t aPage, const std::string& aMessage) override {
    ReportError(aCode, aPage, aMessage);
  }

 protected:
  void Execute() override;
  // Stops the tracer in progress as well.
  void Terminating() override;

 private:
  bool Stopped() const { return IsTerminated() || fErrorOccured; }
  void ProcessTemplatePages();
  void ProcessTemplateFiles();
  void FinishFont();
  void ProcessTemplatePage(TBitmap32& aPage);
  void ExtractTemplateCells(TBitmap32& aPage, const TTemplateFrame& aFrame);
  // Adds the glyph of one cell, mapped to aCodepoint when the trace gave
  // contours; otherwise the glyph goes again.
  void AddCellGlyph(const TBitmap32& aCell, int32_t aCodepoint, double aScale, int32_t aOffset);
  // Frames (pages) in the file: those of a TIFF, 1 for other files.
  static int32_t PageFrameCount(const std::string& aFileName);
  static void LoadPageImage(TBitmap32& aBitmap, const std::string& aFileName, int32_t aFrame);

  void ReportProgress(const std::string& aText, int32_t aPercentage);
  bool ProgressDue();
  void StampUpdateTime();
  void ReportError(int32_t aCode, int32_t aPage, const std::string& aMessage);
  void ReportFinished();
  void ReportCellContent(const TBitmap32& aCell);

  TFontContainer* fFontContainer = nullptr;
  const TFontTemplate* TheFontTemplate = nullptr;
  // The outline of the glyph being traced.
  TOutlineBase* fOutline = nullptr;
  int32_t GlyphIndex = -1;
  const TBitmap32* TheCellContent = nullptr;
  bool fErrorOccured = false;
  // Tick count of the last progress report; 0 before the first.
  uint32_t UpdateTime = 0;
  std::vector<std::string> TheSourceImageNames;
  TBitmap32* TheSourceImage = nullptr;
  // The page grid holding the frame region.
  TBlackAndWhiteGrid DstBitmap32;
  int32_t fTheErrorCode = 0;
  int32_t fTheErrorPage = 0;
  std::string fTheErrorMessage;
  std::string TheProgressMessage;
  int32_t TheCurrent = 0;
  int32_t TheTotal = 100;
  int32_t CurrentPageIndex = 0;
  int32_t fErode = 0;
  TNotifyEvent FOnFinished;
  TNotifyErrorEvent FOnError;
  TNotifyProgressEvent FOnProgress;
  TNotifyCellContentEvent FOnCellContent;
  TFontGenerationContext fContext;
  TTracerSlot fTracerSlot;
  TWarningList fWarnings;
};

}  // namespace quillane

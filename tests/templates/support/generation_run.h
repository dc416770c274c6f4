// Running the template-to-font worker as the generation dialog does (paused
// creation, options, handlers, start, wait on the main thread), collecting
// every event it sends. Shared by the worker's tests and the benchmark.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/bitmap32.h"
#include "templates/support/template_page_generator.h"
#include "templates/template_to_font_thread.h"

namespace quillane::test_support {

struct TProgressReport {
  std::string Text;
  int32_t Current = 0;
  int32_t Total = 0;
};

struct TErrorReport {
  int32_t Code = 0;
  int32_t Page = 0;
  std::string Message;
};

struct TGenerationEvents {
  std::vector<TProgressReport> Progress;
  std::vector<TErrorReport> Errors;
  int32_t Finished = 0;
  int32_t Cells = 0;
  // Every event arrived on the main thread.
  bool OnMainThread = true;
};

struct TGenerationOptions {
  int32_t Threshold = -1;
  TSmoothType Filter = stNone;
  int32_t Boldening = 0;
  uint32_t CellPause = 0;
  // Called from the handlers (on the main thread) after the event was noted,
  // with the worker, e.g. to terminate it.
  std::function<void(TTemplateToFontThread&, const TGenerationEvents&)> AfterEvent;
  // Called from the handler of the first report "Removing unwanted spots",
  // while the worker waits: the font holds the glyphs as tracing made them,
  // before the finishing steps change them. Reports come through only with
  // a clock that lets them (TSteppingClock).
  std::function<void()> AtSpotRemoval;
  // The setting for the run, restored afterwards. The marks come from the
  // accents font through the font importer; off, a run ends without them.
  bool IncludePredefinedDiacriticalMarks = false;
};

// Creates the worker for a new font made by the caller, runs it to its end
// and returns its events.
TGenerationEvents RunGeneration(TFontContainer& aFont, const TFontTemplate& aTemplate, TBitmap32* aPage,
                                const std::vector<std::string>& aFiles, const TGenerationOptions& aOptions = {});

// A worker that only holds the threshold (-1 at first: automatic), for
// running the recognition steps alone.
class TThresholdWorker : public IPageRecognitionWorker {
 public:
  int32_t GetThreshold() const override { return fThreshold; }
  void SetThreshold(int32_t aThreshold) override { fThreshold = aThreshold; }
  bool WorkerTerminated() const override { return false; }
  bool WorkerErrorOccured() const override { return false; }

 private:
  int32_t fThreshold = -1;
};

// The frame the worker finds on a scan with the automatic threshold.
TTemplateFrame FrameOfScan(TBitmap32 aScan, const TFontTemplate& aTemplate);

// Where code point aCodepoint is written on page aPage: false when no
// ordinary cell carries it.
bool CellOfCodepoint(const TFontTemplate& aTemplate, int32_t aCodepoint, int32_t& aColumn, int32_t& aRow,
                     int32_t aPage = 1);

// A page of "Basic Character Set" as a writer fills it in part: a box, a
// ring, a cross, a hook and a bar in the cells of I, C, X, L and 1, the
// letters a g B O R e k 8 in their own cells, and a hook across the
// signature span.
struct TWrittenCell {
  int32_t Codepoint = 0;
  TShapeKind Kind = TShapeKind::Ring;
  int32_t Contours = 0;  // what tracing it must give
};
const std::vector<TWrittenCell>& BasicPageWriting();
TTemplatePageGenerator BasicPageGenerator(const TFontTemplate& aTemplate, double aDpi);

// Replaces the tick clock while it lives: every reading is aStep milliseconds
// after the one before (the first is aStep), so with a step above 200 every
// progress report goes through.
class TSteppingClock {
 public:
  explicit TSteppingClock(uint32_t aStep);
  ~TSteppingClock();
  TSteppingClock(const TSteppingClock&) = delete;
  TSteppingClock& operator=(const TSteppingClock&) = delete;
  void SetStep(uint32_t aStep) { fStep = aStep; }

 private:
  std::atomic<uint32_t> fStep;
  std::atomic<uint32_t> fNow{0};
};

}  // namespace quillane::test_support

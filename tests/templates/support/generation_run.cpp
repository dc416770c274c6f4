/*
 * Runs the template-to-font thread to its end for a test, serving its queued calls from the
 * waiting thread and recording what the handlers receive. The helpers after it prepare and check
 * such runs: one repeats the frame detection on a scan, one finds the cell of a code point, and
 * two describe and draw a partly written page. The stepping clock replaces the tick source, so it
 * must be alive before the run whose reports it is meant to let through.
 */
#include "templates/support/generation_run.h"

#include <thread>

#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "runtime/threads/main_thread_queue.h"
#include "runtime/threads/thread_list.h"

namespace quillane::test_support {

TGenerationEvents RunGeneration(TFontContainer& aFont, const TFontTemplate& aTemplate, TBitmap32* aPage,
                                const std::vector<std::string>& aFiles, const TGenerationOptions& aOptions) {
  TGenerationEvents events;
  TAppSettings& settings = AppSettings();
  // The settings object is shared, so the option's value is in place only while the worker is
  // being created.
  const bool savedMarks = settings.IncludePredefinedDiacriticalMarks;
  settings.IncludePredefinedDiacriticalMarks = aOptions.IncludePredefinedDiacriticalMarks;
  auto worker =
      CreateThreadEx<TTemplateToFontThread>(&aFont, &aTemplate, aPage, aFiles, "Hand", fsfsRegular, "");
  worker->Threshold = aOptions.Threshold;
  worker->Filter = aOptions.Filter;
  worker->Boldening = aOptions.Boldening;
  worker->CellPause = aOptions.CellPause;
  // The worker took its copy of the settings.
  settings.IncludePredefinedDiacriticalMarks = savedMarks;
  TTemplateToFontThread& w = *worker;
  // The handlers call this after recording, so AfterEvent finds the current event already counted;
  // one event off the main thread clears the flag for the whole run.
  auto noted = [&] {
    if (CurrentThreadId() != MainThreadId()) events.OnMainThread = false;
    if (aOptions.AfterEvent) aOptions.AfterEvent(w, events);
  };
  bool atSpotRemoval = false;
  worker->SetOnProgress([&](TObjectEx*, const std::string& aText, int32_t aCurrent, int32_t aTotal) {
    events.Progress.push_back({aText, aCurrent, aTotal});
    // The step's first report: the later ones come while spots go.
    if (aText == "Removing unwanted spots" && !atSpotRemoval) {
      atSpotRemoval = true;
      if (aOptions.AtSpotRemoval) aOptions.AtSpotRemoval();
    }
    noted();
  });
  worker->SetOnError([&](TObjectEx*, int32_t aCode, int32_t aPage, const std::string& aMessage) {
    events.Errors.push_back({aCode, aPage, aMessage});
    noted();
  });
  worker->SetOnCellContent([&](TObjectEx*, const TBitmap32&) {
    ++events.Cells;
    noted();
  });
  worker->SetOnFinished([&](TObjectEx*) {
    ++events.Finished;
    noted();
  });
  // Waiting in TThreadEx::WaitFor would serve the worker's calls only every
  // 100 ms; a watcher thread tells when it has ended while the main thread
  // runs every call as it is queued.
  std::atomic<bool> ended{false};
  worker->Start();
  std::thread watcher([&] {
    worker->WaitFor();
    ended = true;
  });
  while (!ended) CheckSynchronize(10);
  watcher.join();
  // Calls queued just before the thread ended may still be waiting when the loop sees the flag;
  // this pass runs them while the locals captured by the handlers still exist.
  CheckSynchronize(0);
  return events;
}

TTemplateFrame FrameOfScan(TBitmap32 aScan, const TFontTemplate& aTemplate) {
  TThresholdWorker worker;
  TBlackAndWhiteGrid grid;
  grid.SetSize(aScan.Width(), aScan.Height());
  DetectTemplateFrame(worker, aScan, grid);
  return FindFrameCorners(&worker, grid, aTemplate.PageHeader(), worker.BlackThresholdCorners());
}

bool CellOfCodepoint(const TFontTemplate& aTemplate, int32_t aCodepoint, int32_t& aColumn, int32_t& aRow,
                     int32_t aPage) {
  // Goes row by row and the first match wins; cells of the signature span give 0 or more and are
  // passed over. The outputs stay untouched when nothing matches.
  for (int32_t row = 0; row < aTemplate.TableRows; ++row)
    for (int32_t column = 0; column < aTemplate.TableColumns; ++column)
      if (aTemplate.PartOfSignature(aPage, column, row) < 0 &&
          TemplateCellCodepoint(aTemplate, aPage, column, row) == aCodepoint) {
        aColumn = column;
        aRow = row;
        return true;
      }
  return false;
}

const std::vector<TWrittenCell>& BasicPageWriting() {
  // The last number counts outlines: a ring gives 2, its outer and inner edge, and B gives 3
  // because of its two holes.
  static const std::vector<TWrittenCell> writing = {
      {'I', TShapeKind::Box, 1},    {'C', TShapeKind::Ring, 2},   {'X', TShapeKind::Cross, 1},
      {'L', TShapeKind::Hook, 1},   {'1', TShapeKind::Bar, 1},    {'a', TShapeKind::Letter, 2},
      {'g', TShapeKind::Letter, 2}, {'B', TShapeKind::Letter, 3}, {'O', TShapeKind::Letter, 2},
      {'R', TShapeKind::Letter, 2}, {'e', TShapeKind::Letter, 2}, {'k', TShapeKind::Letter, 1},
      {'8', TShapeKind::Letter, 3},
  };
  return writing;
}

TTemplatePageGenerator BasicPageGenerator(const TFontTemplate& aTemplate, double aDpi) {
  TTemplatePageGenerator generator(aTemplate, 1, aDpi);
  for (const TWrittenCell& w : BasicPageWriting()) {
    int32_t column = 0, row = 0;
    if (!CellOfCodepoint(aTemplate, w.Codepoint, column, row)) continue;
    if (w.Kind == TShapeKind::Letter)
      generator.AddLetter(column, row, w.Codepoint);
    else
      generator.AddShape(column, row, w.Kind);
  }
  const int32_t row = aTemplate.TableRows - 1;
  for (int32_t column = 0; column < aTemplate.TableColumns; ++column)
    if (aTemplate.PartOfSignature(1, column, row) == 0) generator.AddShape(column, row, TShapeKind::Hook);
  return generator;
}

TSteppingClock::TSteppingClock(uint32_t aStep) : fStep(aStep) {
  // With a step of 250 the readings are 250, 500, 750. The lambda holds this object's address, so
  // the destructor has to take the override away.
  SetTickCountOverride([this] { return fNow += fStep.load(); });
}

TSteppingClock::~TSteppingClock() { SetTickCountOverride({}); }

}  // namespace quillane::test_support

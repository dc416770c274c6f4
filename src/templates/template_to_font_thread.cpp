/*
 * Generates a font from template pages on a worker thread, with the state between steps held in
 * member fields. Execute takes the page sources to ProcessTemplatePage, which fills DstBitmap32,
 * finds the frame corners in it and passes the frame to ExtractTemplateCells; cells with a code
 * point go through AddCellGlyph, and FinishFont works on the collected glyphs. Failures found by a
 * step are not returned: ReportError sets fErrorOccured, and callers test Stopped before going on,
 * so a new step needs that test too. The Report methods store their arguments in fields before a
 * handler runs through Synchronize.
 */
#include "templates/template_to_font_thread.h"

#include <exception>
#include <filesystem>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/warning_collector.h"
#include "platform/image_codecs.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/settings/application_settings.h"
#include "templates/character_extension.h"
#include "templates/font_finishing.h"
#include "templates/font_template.h"
#include "templates/recognition/wic_image_ex.h"
#include "templates/spot_removal.h"
#include "translation/language_file.h"

namespace quillane {

namespace {

constexpr uint32_t kProgressInterval = 200;  // milliseconds between two reports
constexpr int32_t kMinimumPageSide = 10;

const char* const kUnexpectedError = "An error occured while processing the template. Please try again.";

// By the extension, in any letter case.
bool IsTiffFile(const std::string& aFileName) {
  // The extension includes its dot, so "scan.TIFF" gives ".TIFF" and matches below.
  const std::string extension = std::filesystem::path(aFileName).extension().string();
  return SameText(extension, ".tif") || SameText(extension, ".tiff");
}

std::string ExceptionMessage(const std::exception& aException) {
  if (const auto* own = dynamic_cast<const Exception*>(&aException)) return own->Message();
  return aException.what();
}

}  // namespace

std::string TemplateErrorMessage(int32_t aCode, int32_t aPage, int32_t aPageCount, const std::string& aName) {
  // A count below 1 takes the single-page wording too.
  const bool one = aPageCount <= 1;
  switch (aCode) {
    case kGenerationErrorTooSmall:
      return one ? "Invalid template. Reason: too small."
                 : Format("Invalid template page %d. Reason: too small.", {aPage});
    case kGenerationErrorNoFrame:
      return one ? "Could not detect template. Please make sure it is valid."
                 : Format("Could not detect template page %d. Please make sure it is valid.", {aPage});
    case kGenerationErrorNoCorner:
      return one ? "Unable to process the template. Please make sure it is valid."
                 : Format("Unable to process template page %d. Please make sure it is valid.", {aPage});
    case kGenerationErrorEmpty:
      return one ? "Empty template; could not detect outlines. Please make sure you've written letters in the "
                   "predefined boxes."
                 : "Empty template pages; could not detect outlines. Please make sure you've written letters in "
                   "the predefined boxes.";
    case kGenerationErrorPageCount:
      return Format("Wrong number of pages; expecting %d but received %d.", {aPageCount, aPage});
    case kGenerationErrorNoPages:
      return Format("No pages; expecting %d.", {aPageCount});
    case kGenerationErrorLoad:
      return Format("Could not load template page number %d %s.", {aPage, aName});
    case kGenerationErrorNotRectangular:
      return one ? "Unable to process the template. Please make sure it is a rectangular shape that is clearly "
                   "visible and not interrupted."
                 : Format("Unable to process template page %d. Please make sure it is a rectangular shape that is "
                          "clearly visible and not interrupted.",
                          {aPage});
    case kErrorTemplatePointNotMapped:
      return TemplatePointNotMappedMessage(aPage, aPageCount);
    default:
      return one ? kUnexpectedError
                 : Format("An error occured while processing template page %d. Please try again.", {aPage});
  }
}

TTemplateToFontThread::TTemplateToFontThread(TFontContainer* aFontContainer, const TFontTemplate* FontTemplate,
                                             TBitmap32* TheImage, const std::vector<std::string>& TheImageNames,
                                             const std::string& FontName, TFontSubfamilyStyle FontStyle,
                                             const std::string& Copyright)
    : TThreadEx(true),
      fFontContainer(aFontContainer),
      TheFontTemplate(FontTemplate),
      TheSourceImageNames(TheImageNames),
      TheSourceImage(TheImage) {
  fContext.FontContainer = aFontContainer;
  fContext.FontTemplate = FontTemplate;
  fContext.FontName = FontName;
  fContext.FontStyle = FontStyle;
  fContext.Copyright = Copyright;
  fContext.Settings = TFontGenerationSettings::From(AppSettings());
  // Both callbacks capture this, so a copy of the context must not be used after the worker is
  // gone.
  fContext.StopTest = [this] { return Stopped(); };
  fContext.ProgressReport = [this](const std::string& aText, int32_t aPercentage) {
    ReportProgress(aText, aPercentage);
  };
}

TTemplateToFontThread::~TTemplateToFontThread() {
  // The body reads the fields below: it ends before they go.
  BeforeDestruction();
}

int32_t TTemplateToFontThread::WorkerPageCount() const { return TheFontTemplate->NumPages(); }

// AddCellGlyph passes the same slot to TraceCellBitmap, which is how a termination reaches a trace
// that is already running.
void TTemplateToFontThread::Terminating() { fTracerSlot.Terminate(); }

void TTemplateToFontThread::Execute() {
  const TWarningScope warnings(fWarnings);
  // Filter is a public option that can be set after construction, so the constructor is too early
  // to copy it.
  fContext.Filter = Filter;
  // Two levels of handling: the inner one closes the container's update and rethrows, the outer
  // one turns the exception into an error report. The update is therefore closed before that
  // report, whereas errors that the steps report themselves reach the handler while it is still
  // open.
  try {
    ReportProgress("Initializing font", 0);
    fFontContainer->BeginUpdate();
    try {
      ProcessTemplatePages();
    } catch (...) {
      fFontContainer->EndUpdate(true);
      throw;
    }
    fFontContainer->EndUpdate(true);
    // A run that failed is not done: the dialog has been shown its error.
    if (!Stopped()) {
      ReportProgress("Done", 100);
      ReportFinished();
    }
  } catch (const std::exception& e) {
    const std::string message = ExceptionMessage(e);
    TExceptionHandler::StoreException(message);
    // Page -1 means that the error is tied to no page, since the exception may come from any step
    // of the run.
    ReportError(kGenerationErrorUnexpected, -1, message);
  } catch (...) {
    // A thrown value that is no exception object ends the run all the same.
    TExceptionHandler::StoreException(kUnexpectedError);
    ReportError(kGenerationErrorUnexpected, -1, kUnexpectedError);
  }
  // The cells read the template's characters where they are held; a list
  // made of its runs meanwhile is not kept past the run.
  TheFontTemplate->GiveBackCharacters();
}

void TTemplateToFontThread::ProcessTemplatePages() {
  const int32_t pageCount = TheFontTemplate->NumPages();
  // A bitmap in memory takes precedence over the file names and is processed as page 1, whatever
  // the template's page count is.
  if (TheSourceImage) {
    CurrentPageIndex = 1;
    // The bitmap belongs to the caller, so the lock is released on the exception path as well.
    TheSourceImage->Lock();
    try {
      ProcessTemplatePage(*TheSourceImage);
    } catch (...) {
      TheSourceImage->Unlock();
      throw;
    }
    TheSourceImage->Unlock();
  } else if (TheSourceImageNames.empty()) {
    ReportError(kGenerationErrorNoPages, -1, TemplateErrorMessage(kGenerationErrorNoPages, -1, pageCount));
  } else if (static_cast<int64_t>(TheSourceImageNames.size()) > pageCount) {
    // The file count travels in the page argument: 4 files for a template of 3 pages give
    // "expecting 3 but received 4". Fewer files than pages are accepted.
    const auto files = static_cast<int32_t>(TheSourceImageNames.size());
    ReportError(kGenerationErrorPageCount, -1, TemplateErrorMessage(kGenerationErrorPageCount, files, pageCount));
  } else {
    ProcessTemplateFiles();
  }
  if (!Stopped()) FinishFont();
}

void TTemplateToFontThread::ProcessTemplateFiles() {
  const int32_t pageCount = TheFontTemplate->NumPages();
  TBitmap32 page;
  page.Lock();
  // Declared after page, so it is destroyed first and unlocks the bitmap while it still exists,
  // also when an exception leaves the method.
  struct TUnlock {
    TBitmap32& Page;
    ~TUnlock() { Page.Unlock(); }
  } unlock{page};

  // Adds the exception's text when there is one; a thrown value that is no exception has none, and
  // nullptr is passed.
  auto loadError = [&](int32_t aPage, const std::string& aName, const std::string* aReason) {
    std::string message = TemplateErrorMessage(kGenerationErrorLoad, aPage, pageCount, aName);
    if (aReason) message += " " + *aReason;
    ReportError(kGenerationErrorLoad, aPage, message);
  };

  int32_t i = 0;  // pages consumed
  // j counts files and i counts template pages, and they drift apart when a TIFF holds several
  // frames. For a two-frame TIFF, an empty name and a PNG, the frames are pages 1 and 2, page 3 is
  // left out and the PNG is page 4.
  for (size_t j = 0; j < TheSourceImageNames.size(); ++j) {
    const std::string& name = TheSourceImageNames[j];
    if (name.empty()) {
      ++i;  // a page left out
    } else {
      int32_t frames = 0;
      bool counted = true;
      try {
        frames = PageFrameCount(name);
      } catch (const std::exception& e) {
        const std::string reason = ExceptionMessage(e);
        loadError(i + 1, name, &reason);
        counted = false;
      } catch (...) {
        loadError(i + 1, name, nullptr);
        counted = false;
      }
      // A file whose frames cannot be counted is reported once, not once
      // more for a frame that cannot be loaded.
      for (int32_t k = 0; counted;) {
        try {
          LoadPageImage(page, name, k);
        } catch (const std::exception& e) {
          const std::string reason = ExceptionMessage(e);
          loadError(i + 1, name, &reason);
        } catch (...) {
          loadError(i + 1, name, nullptr);
        }
        // A failed load has set the error flag by now, or the worker is terminated, so an unloaded
        // page is not processed.
        if (!Stopped()) {
          CurrentPageIndex = i + 1;
          ProcessTemplatePage(page);
        }
        // One bitmap serves every frame; it is emptied here after a failed load too.
        page.Delete();
        ++k;
        ++i;
        // Frames beyond the template's last page are ignored: a three-frame TIFF for a two-page
        // template ends when i reaches 2.
        if (k == frames || i >= pageCount || Stopped()) break;
      }
    }
    if (i >= pageCount || Stopped()) break;
  }
}

void TTemplateToFontThread::FinishFont() {
  // The limit itself still counts as empty: 4 glyphs raise the error, 5 do not. The error makes
  // Stopped true, so the next test ends the method.
  if (fFontContainer->GlyphCount() <= kGenerationMinimumGlyphs)
    ReportError(kGenerationErrorEmpty, -1,
                TemplateErrorMessage(kGenerationErrorEmpty, -1, TheFontTemplate->NumPages()));
  if (Stopped()) return;
  ReportProgress("Removing unwanted spots", 46);
  RemoveUnwantedSpots(fContext);
  if (Stopped()) return;
  SmoothGlyphOutlines(fContext);
  if (Stopped()) return;
  AddMissingCaseMappings(fContext);
  if (Stopped()) return;
  AddPredefinedDiacritics(fContext);
  if (Stopped()) return;
  WarnOfWrittenCellsWithoutGlyph(fContext);
  FinishGeneratedFont(fContext);
}

int32_t TTemplateToFontThread::PageFrameCount(const std::string& aFileName) {
  // This opens the file only to count, and LoadPageImage opens it again for each frame, so a TIFF
  // of 4 frames is loaded 5 times when all are used.
  if (!IsTiffFile(aFileName)) return 1;
  TWICImageEx image;
  image.LoadFromFile(aFileName);
  return static_cast<int32_t>(image.FrameCount());
}

void TTemplateToFontThread::LoadPageImage(TBitmap32& aBitmap, const std::string& aFileName, int32_t aFrame) {
  // aFrame has no effect here, because other formats count as one frame.
  if (!IsTiffFile(aFileName)) {
    LoadPictureFile(aFileName, aBitmap);
    return;
  }
  TWICImageEx image;
  image.LoadFromFile(aFileName);
  image.GetFrame(aBitmap, static_cast<uint32_t>(aFrame));
}

// Takes one page from size check to cells. Each stage is skipped once Stopped is true, so the
// first failure passes through the remaining tests without further work or reports.
void TTemplateToFontThread::ProcessTemplatePage(TBitmap32& aPage) {
  const int32_t pageCount = TheFontTemplate->NumPages();
  // Both sides must reach 10 pixels: a page of 9 by 500 is refused, one of 10 by 10 goes on.
  if (!Stopped() && (aPage.Width() < kMinimumPageSide || aPage.Height() < kMinimumPageSide))
    ReportError(kGenerationErrorTooSmall, CurrentPageIndex,
                TemplateErrorMessage(kGenerationErrorTooSmall, CurrentPageIndex, pageCount));
  if (!Stopped()) {
    // Caught here rather than in Execute so that the error carries the page number. The report
    // passes TheCurrent to change the text while the percentage stays where it was.
    try {
      ReportProgress(pageCount <= 1 ? std::string("Analyzing template")
                                    : Format("Analyzing template page %d", {CurrentPageIndex}),
                     TheCurrent);
      DstBitmap32.SetSize(aPage.Width(), aPage.Height());
    } catch (const std::exception& e) {
      ReportError(kGenerationErrorUnexpected, CurrentPageIndex, ExceptionMessage(e));
    } catch (...) {
      ReportError(kGenerationErrorUnexpected, CurrentPageIndex,
                  TemplateErrorMessage(kGenerationErrorUnexpected, CurrentPageIndex, pageCount));
    }
  }
  if (!Stopped() && DetectTemplateFrame(*this, aPage, DstBitmap32).Count == 0)
    ReportError(kGenerationErrorNoFrame, CurrentPageIndex,
                TemplateErrorMessage(kGenerationErrorNoFrame, CurrentPageIndex, pageCount));
  TTemplateFrame frame;
  if (!Stopped()) frame = FindFrameCorners(this, DstBitmap32, TheFontTemplate->PageHeader(), BlackThresholdCorners());
  if (Stopped()) return;
  // A frame can be found and still be too distorted; the two failures get different errors, so
  // that the user learns whether the corners were missing or the shape was not rectangular.
  if (frame.Found && frame.Deviation < kMaxFrameDeviation) {
    ExtractTemplateCells(aPage, frame);
  } else if (frame.Found) {
    ReportError(kGenerationErrorNotRectangular, CurrentPageIndex,
                TemplateErrorMessage(kGenerationErrorNotRectangular, CurrentPageIndex, pageCount));
  } else {
    ReportError(kGenerationErrorNoCorner, CurrentPageIndex,
                TemplateErrorMessage(kGenerationErrorNoCorner, CurrentPageIndex, pageCount));
  }
}

// Walks the grid row by row. For each cell it works out the geometry, copies the cell into a
// reused bitmap, shows it to the handler, adds its glyph and records whether it held writing.
void TTemplateToFontThread::ExtractTemplateCells(TBitmap32& aPage, const TTemplateFrame& aFrame) {
  const TFontTemplate& t = *TheFontTemplate;
  // The user's thickening, taken once for the run.
  if (fErode == 0 && Boldening != 0) fErode = Boldening;
  const double margin = CellMargin(aFrame.Deviation);
  const double scale = CellTraceScale(t, aFrame, fContext.Settings.FontGenerationScale);
  const int32_t columns = t.TableColumns;
  const int32_t rows = t.TableRows;
  // Widened before the multiplication, so large column and row counts do not overflow 32 bits.
  const int64_t cellsPerPage = int64_t{columns} * rows;
  const int64_t allCells = cellsPerPage * t.NumPages();
  TBitmap32 cell;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      if (Stopped()) return;
      // Three outcomes: above 0 is a later cell of the signature, 0 its first cell, and a negative
      // value an ordinary cell with its own code point.
      const int32_t part = t.PartOfSignature(CurrentPageIndex, j, i);
      if (part > 0) continue;  // traced with the first cell of its span
      int32_t codepoint = -1;
      const char* text = "Processing individual characters";
      if (part == 0) {
        codepoint = static_cast<int32_t>(t.SignatureCodepoint);
        text = "Processing signature";
      } else {
        codepoint = TemplateCellCodepoint(t, CurrentPageIndex, j, i);
      }
      // The cell's running number over all pages. With 4 columns, 3 rows and 2 pages, column 2 of
      // row 1 on page 2 gives 2 + 4 + 12 = 18 of 24, three quarters of the percentage span.
      // Skipped signature cells keep their numbers, so progress jumps over them.
      const int64_t k = j + int64_t{columns} * i + cellsPerPage * (CurrentPageIndex - 1);
      const int64_t span = kGenerationCellsEndPercent - kGenerationCellsPercent;
      ReportProgress(text, static_cast<int32_t>(kGenerationCellsPercent + (allCells > 0 ? span * k / allCells : 0)));
      // Applies even when the throttle dropped the report: at 20 ms, 100 cells add 2 seconds.
      if (CellPause > 0) ThreadSleep(CellPause);

      const TCellGeometry geometry = TemplateCellGeometry(t, aFrame, CurrentPageIndex, j, i, margin, this);
      if (!geometry.Mapped) return;  // reported
      CopyCellBitmap(cell, aPage, DstBitmap32, geometry, Threshold & 0xFF, Filter);
      if (!Stopped()) ReportCellContent(cell);
      // A cell without a code point has been shown to the handler but gets no glyph and no record.
      if (codepoint >= 0) {
        // The count before the call is also the index that an appended glyph takes. If it grows
        // from 5 to 6, the record below stores 5; if the glyph was taken out again, it stores -1.
        const int32_t glyphs = fFontContainer->GlyphCount();
        AddCellGlyph(cell, codepoint, scale, geometry.Offset);
        // Whether the cell held writing is judged once the stroke is known.
        const int64_t dark = CountCellDarkPixels(aPage, geometry, Threshold & 0xFF);
        if (dark > 0 && !Stopped())
          fContext.Cells.push_back({codepoint, part == 0, dark, 1.5 * scale,  // as TraceCellBitmap scales
                                    fFontContainer->GlyphCount() > glyphs ? glyphs : -1});
      }
    }
  }
}

void TTemplateToFontThread::AddCellGlyph(const TBitmap32& aCell, int32_t aCodepoint, double aScale,
                                         int32_t aOffset) {
  // Cleared first so that a failure before the layer is reached cannot leave the previous cell's
  // outline to be tested below.
  fOutline = nullptr;
  TGlyphContainer* glyph = nullptr;
  // The tracer's own warning does not know the cell: it is taken here, and
  // a cell that held writing but gave no glyph is named with its character
  // once the font is finished (WarnOfWrittenCellsWithoutGlyph).
  TWarningList traceWarnings;
  try {
    const TWarningScope scope(traceWarnings);
    // The glyph is appended before tracing because the tracer writes straight into its outline; an
    // empty result has to be undone afterwards.
    glyph = fFontContainer->AddGlyph();
    GlyphIndex = fFontContainer->GlyphCount() - 1;
    if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster()) {
      fOutline = &layer->Outline();
      TraceCellBitmap(aCell, aScale, aOffset, fErode, *fOutline, &fTracerSlot);
    }
  } catch (...) {
    // A cell that cannot be traced gives no glyph; the run goes on.
  }
  // AddGlyph itself failed, so there is nothing to map or take out.
  if (!glyph) return;
  const int32_t last = fFontContainer->GlyphCount() - 1;
  // A stop during the trace may leave a partial outline, so contours alone are not enough to keep
  // the glyph.
  if (!Stopped() && fOutline && fOutline->Elements().Count() > 0) {
    // A code point met again (space after Init, a repeat in a template)
    // belongs to the later cell.
    if (TCharacterContainer* existing = fFontContainer->CharacterByCodepoint(aCodepoint))
      fFontContainer->RemoveCharacter(existing);
    fFontContainer->AddCharacter(aCodepoint, last);
  } else if (last >= 0 && fFontContainer->Glyph(last) == glyph) {
    // The font shows its glyph list read-only; the glyph appended for this
    // cell is the one taken out again.
    const_cast<TGlyphListEx&>(fFontContainer->Glyphs()).Delete(last);
  }
  // The outline belongs to a glyph that may just have been deleted, so the pointer must not
  // outlive this call.
  fOutline = nullptr;
}

// A report that comes too soon is dropped, not queued, and its percentage does not reach
// TheCurrent.
void TTemplateToFontThread::ReportProgress(const std::string& aText, int32_t aPercentage) {
  if (IsTerminated()) return;
  if (!ProgressDue()) return;
  TheProgressMessage = aText;
  TheCurrent = aPercentage;
  // The lambda reads the fields on the main thread while this thread waits in Synchronize, so they
  // cannot change under the handler.
  if (FOnProgress)
    Synchronize([this] { FOnProgress(this, TheProgressMessage, TheCurrent, TheTotal); }, "ReportProgress");
  // Stamped again after the handler, so the interval runs from its return. With a report at tick
  // 1000 and a handler taking 150 ms, the next is due at 1351 instead of 1201.
  StampUpdateTime();
}

bool ProgressReportDue(uint32_t aNow, uint32_t aLastReport, bool aErrorOccured) {
  // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF9C to 150 is 250 ms,
  // which is due. Exactly 200 ms still waits.
  return aLastReport == 0 || aNow - aLastReport > kProgressInterval || aErrorOccured;
}

// Has a side effect: a true result also claims the interval by stamping the time.
bool TTemplateToFontThread::ProgressDue() {
  const uint32_t now = GetTickCount();
  if (!ProgressReportDue(now, UpdateTime, fErrorOccured)) return false;
  UpdateTime = now;
  return true;
}

void TTemplateToFontThread::StampUpdateTime() { UpdateTime = GetTickCount(); }

// The error is stored even without a handler, because Stopped and the public getters depend on it.
// After termination neither the flag nor the fields change.
void TTemplateToFontThread::ReportError(int32_t aCode, int32_t aPage, const std::string& aMessage) {
  if (IsTerminated()) return;
  // Set before the handler runs, so that ErrorOccured already returns true inside it.
  fErrorOccured = true;
  fTheErrorCode = aCode;
  fTheErrorPage = aPage;
  fTheErrorMessage = aMessage;
  if (FOnError)
    Synchronize([this] { FOnError(this, fTheErrorCode, fTheErrorPage, fTheErrorMessage); }, "ReportError");
}

void TTemplateToFontThread::ReportFinished() {
  if (IsTerminated()) return;
  if (FOnFinished) Synchronize([this] { FOnFinished(this); }, "ReportFinished");
}

void TTemplateToFontThread::ReportCellContent(const TBitmap32& aCell) {
  if (IsTerminated()) return;
  // Only a pointer is kept. It is valid while Synchronize blocks, but the bitmap is a local of
  // ExtractTemplateCells and must not be reached through this field later.
  TheCellContent = &aCell;
  if (FOnCellContent) Synchronize([this] { FOnCellContent(this, *TheCellContent); }, "ReportCellContent");
}

}  // namespace quillane

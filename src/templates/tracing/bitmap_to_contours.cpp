/*
 * Runs the tracing of one bitmap from resized grid to placed glyph contours, and draws a preview
 * of the black-and-white stage. A run goes through Init, which builds the integer grid, then
 * DoExecute, which wraps RunSteps and turns exceptions into a warning, empty contours and a final
 * report. Each step works on what the step before left in the grid, the traced list or fContours,
 * so their order is fixed. Between steps StopRequested ends a terminated run and empties the
 * result. The preview shares the grid member and the thresholding with the run, but raises its
 * errors to the caller.
 */
#include "templates/tracing/bitmap_to_contours.h"

#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

#include "font/glyph/warning_collector.h"
#include "font/primitives/geometry.h"
#include "rtl/format.h"
#include "templates/tracing/outline_fitting.h"

namespace quillane {

namespace {

// Guards gTestProbe, which all tracers of the process share, whatever thread they run in.
std::mutex gTestProbeLock;
TBitmapToContours::TTestProbe gTestProbe;

void RunTestProbe(const TBitmap32& aPicture) {
  // The probe is copied under the lock and called after its release, so a probe that raises, runs
  // long or calls SetTestProbe itself does not hold the mutex.
  TBitmapToContours::TTestProbe probe;
  {
    const std::lock_guard<std::mutex> guard(gTestProbeLock);
    probe = gTestProbe;
  }
  if (probe) probe(aPicture);
}

}  // namespace

void TBitmapToContours::SetTestProbe(TTestProbe aProbe) {
  const std::lock_guard<std::mutex> guard(gTestProbeLock);
  gTestProbe = std::move(aProbe);
}

TBitmapToContours::TBitmapToContours() = default;

TBitmapToContours::~TBitmapToContours() = default;

// Both sizes are zeroed first, so an early false leaves 0 x 0. A 100 x 40 picture with a resize of
// 0.5 gives 50 x 20; a resize that rounds one side to 0 gives false.
bool TBitmapToContours::ScaledSize(int32_t& aWidth, int32_t& aHeight) const {
  aWidth = 0;
  aHeight = 0;
  if (FConversionBitmapOrg.Empty()) return false;
  const double width = fResize * FConversionBitmapOrg.Width();
  const double height = fResize * FConversionBitmapOrg.Height();
  // A resize that is no number draws nothing, like an empty picture.
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  aWidth = RoundToInt(width);
  aHeight = RoundToInt(height);
  return aWidth > 0 && aHeight > 0;
}

void TBitmapToContours::Init() {
  // Also without a grid: a run on an empty picture must not hand out the
  // contours of an earlier run.
  fContours.Clear();
  TheDynamicIntegerArray.reset();
  fTooLarge = false;
  fSourceWidth = 0;
  fSourceHeight = 0;
  int32_t width = 0;
  int32_t height = 0;
  if (!ScaledSize(width, height)) return;
  // Stored before the size check, because RunSteps puts them in its error message and
  // CalculateGlyphCoordinates needs the height for the flip.
  fSourceWidth = width;
  fSourceHeight = height;
  // The product is taken in 64 bits: 65536 x 65536 would overflow int32_t. No grid is allocated
  // for a picture beyond the limit.
  if (int64_t{width} * height > cMaximumTracingPixels) {
    fTooLarge = true;
    return;
  }
  TheDynamicIntegerArray =
      std::make_unique<TDynamicIntegerArray>(MakeTracingGrid(FConversionBitmapOrg, width, height, FInvertBitmap));
}

void TBitmapToContours::ExecuteWithoutMultiThreadingEx() {
  // Every run reports its first step.
  fProgressReported = false;
  Init();
  DoExecute();
}

void TBitmapToContours::UpdateProgress(const std::string& aTitle, int32_t aPercentage, bool aForce) {
  const auto now = std::chrono::steady_clock::now();
  // A dropped report leaves the stored percentage and time alone, so small moves add up: after 10,
  // a quick 14 is dropped and 15 passes.
  if (!aForce && fProgressReported) {
    const int64_t moved = int64_t{aPercentage} - fProgressPercentage;
    if (moved <= 4 && moved >= -4 && now - fLastReport <= std::chrono::milliseconds(100)) return;
  }
  fProgressReported = true;
  fProgressPercentage = aPercentage;
  fLastReport = now;
  if (fOnProgressReport) fOnProgressReport(this, aTitle, aPercentage);
}

// Call it after each step that can leave partial contours. The flag is not reset here or in Init,
// so a later run of the same tracer stops too.
bool TBitmapToContours::StopRequested() {
  if (!fTerminated) return false;
  fContours.Clear();
  return true;
}

void TBitmapToContours::DoExecute() {
  UpdateProgress(cTracingStartGenerating, 0);
  // An empty picture ends quietly here. One that is too large also has no grid, but goes on so
  // that RunSteps raises and the handler below reports it.
  if (!TheDynamicIntegerArray && !fTooLarge) return;
  try {
    // Inside the try, so that an exception from the probe takes the same path as a failing step.
    RunTestProbe(FConversionBitmapOrg);
    RunSteps();
  } catch (const std::exception& e) {
    // Whatever failed, the caller gets no half-made contours.
    TWarningCollector::AddFmt("A bitmap cannot be traced (%s): it gives no contours", {std::string(e.what())});
    fContours.Clear();
    // Forced, since the throttle could otherwise drop the failure message when it follows closely
    // on a high percentage.
    UpdateProgress(cTracingTooComplex, 100, true);
  }
  TheDynamicIntegerArray.reset();
}

void TBitmapToContours::MakeBlackAndWhite() {
  TDynamicIntegerArray& grid = *TheDynamicIntegerArray;
  // Smoothing works on a thresholded grid and replaces its content; any other filter value takes
  // the ink marking alone.
  if (FSmoothFilter == 1 || FSmoothFilter == 2) {
    ThresholdTracingGrid(grid, FThreshold, FInvertBitmap);
    *TheDynamicIntegerArray = SmoothTracingGrid(grid, FSmoothFilter);
  } else {
    ThresholdTracingInk(grid, FThreshold, FInvertBitmap);
  }
}

void TBitmapToContours::RunSteps() {
  UpdateProgress(cTracingAnalyzeImage, 1);
  if (fTooLarge)
    throw EBitmapTracingError(
        SafeFormat("A picture of %d x %d pixels is too large to trace", {fSourceWidth, fSourceHeight}));
  if (StopRequested()) return;

  UpdateProgress(cTracingSmoothImage, 3);
  MakeBlackAndWhite();
  if (StopRequested()) return;

  UpdateProgress(cTracingErodeOrDilate, 5);
  // The callback lets the passes end early; the check that follows then discards the run, so a
  // partly eroded grid is never traced.
  ErodeTracingGrid(*TheDynamicIntegerArray, FErode, [this] { return Terminated(); });
  if (StopRequested()) return;

  UpdateProgress(cTracingRetrievingContours, 7);
  CornerCodeTracingGridInPlace(*TheDynamicIntegerArray);
  if (StopRequested()) return;

  UpdateProgress(cTracingRetrievingContours, 8);
  TTracedContours traced;
  TracePixelContours(*TheDynamicIntegerArray, traced);
  // A pixel trace keeps even contours with fewer points than the minimum.
  if (!FPixelTrace) FilterTracedContours(traced, FMinimumPointsInCountour, FMaximumPointsInCountour);
  if (StopRequested()) return;

  UpdateProgress(cTracingRetrievingContours, 9);
  if (!FPixelTrace)
    for (TTracedContour& contour : traced) MarkKeyPoints(contour);
  if (StopRequested()) return;

  UpdateProgress(cTracingRetrievingContours, 10);
  if (FPixelTrace) {
    TracedContoursToOutline(traced, fContours);
  } else if (!FitTracedContours(
                 traced, FSmoothFilter, fContours,
                 [this](int32_t aPercentage) { UpdateProgress(cTracingRetrievingContours, aPercentage); },
                 [this] { return Terminated(); })) {
    // Fitting adds contours to fContours as it goes, so a stopped fit leaves some behind.
    fContours.Clear();
    return;
  }
  traced.clear();
  if (StopRequested()) return;

  UpdateProgress(cTracingCleanUpContours, 99);
  // The redundant points of the fitted contours: on-curve points on a
  // straight run and stray control points.
  fContours.RemoveRedundantPoints(true, true, 0, 0);
  if (StopRequested()) return;

  UpdateProgress(cTracingCalculateGlyphCoordinates, 100);
  CalculateGlyphCoordinates();
}

void TBitmapToContours::CalculateGlyphCoordinates() {
  const double M = FMultiplier;
  const double W = fSourceWidth;
  const double H = fSourceHeight;
  for (TContour* contour : fContours)
    for (TTrueTypePoint* point : *contour) {
      point->Coordinate.X *= M;
      point->Coordinate.Y *= M;
    }

  // Taken after scaling but before the flip, so y still runs down. With H x M = 20, a box from 4
  // to 14 becomes 6 to 16 in R.
  FCountoursBoundingRectangle = fContours.CalculateContourVisualBoundings();
  const TDoubleRect& box = FCountoursBoundingRectangle;
  // The image's rectangle runs to the last pixel's corner, one pixel short
  // of the flip height H x M; the flip itself uses the full height.
  const TDoubleRect R = FBitmapPositionType == bptImage
                            ? DoubleRect(0, 0, (W - 1) * M, (H - 1) * M)
                            : DoubleRect(box.Left, H * M - box.Bottom, box.Right, H * M - box.Top);
  double ox = R.Left;
  double oy = R.Top;
  switch (FBitmapPositionOrigin) {
    case bpoLeftTop:
    case bpoLeftMid:
    case bpoLeftBottom:
      ox = R.Left;
      break;
    case bpoMidTop:
    case bpoMidMid:
    case bpoMidBottom:
      ox = (R.Left + R.Right) / 2;
      break;
    case bpoRightTop:
    case bpoRightMid:
    case bpoRightBottom:
      ox = R.Right;
      break;
  }
  switch (FBitmapPositionOrigin) {
    case bpoLeftTop:
    case bpoMidTop:
    case bpoRightTop:
      // After the flip y runs up, so R.Bottom, the larger value, is the upper edge.
      oy = R.Bottom;
      break;
    case bpoLeftMid:
    case bpoMidMid:
    case bpoRightMid:
      oy = (R.Top + R.Bottom) / 2;
      break;
    case bpoLeftBottom:
    case bpoMidBottom:
    case bpoRightBottom:
      oy = R.Top;
      break;
  }
  for (TContour* contour : fContours)
    for (TTrueTypePoint* point : *contour) {
      point->Coordinate.X = FGlyphPosition.X + point->Coordinate.X - ox;
      // Flip first, then shift: with H x M = 20, oy = 16 and a glyph position of 100, a point at y
      // 4 becomes 16 and lands on 100.
      point->Coordinate.Y = FGlyphPosition.Y + (H * M - point->Coordinate.Y) - oy;
    }
}

TBitmap32& TBitmapToContours::PreviewContours() {
  fContours.Clear();
  int32_t width = 0;
  int32_t height = 0;
  const bool drawable = ScaledSize(width, height);
  // Checked before SetSize, so an oversized preview allocates neither bitmap nor grid.
  if (drawable && int64_t{width} * height > cMaximumTracingPixels)
    throw EBitmapTracingError(SafeFormat("A picture of %d x %d pixels is too large to trace", {width, height}));
  ThePreviewBitmap2.SetSize(width, height);
  if (!drawable) return ThePreviewBitmap2;

  TheDynamicIntegerArray =
      std::make_unique<TDynamicIntegerArray>(MakeTracingGrid(FConversionBitmapOrg, width, height, FInvertBitmap));
  MakeBlackAndWhite();
  // No stop callback is passed, so Terminate does not cut a preview short.
  ErodeTracingGrid(*TheDynamicIntegerArray, FErode);
  for (int32_t y = 0; y < height; ++y) {
    TColor32* line = ThePreviewBitmap2.ScanLine(y);
    for (int32_t x = 0; x < width; ++x) line[x] = TheDynamicIntegerArray->GetValue(x, y) == 1 ? clBlack32 : clWhite32;
  }
  TheDynamicIntegerArray.reset();
  // The reference is to the tracer's own bitmap, which the next preview overwrites.
  return ThePreviewBitmap2;
}

}  // namespace quillane

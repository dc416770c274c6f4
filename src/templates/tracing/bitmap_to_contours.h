// TBitmapToContours: traces the picture of one written character into closed
// quadratic glyph contours.
//
// The picture (ConversionBitmapOrg) is read into an integer grid of grey
// levels, made black and white, optionally smoothed, thickened or thinned,
// walked along the pixel corners of every ink region (pixel_tracing.h), and
// the staircase outlines are fitted with straight segments and quadratic
// curves (outline_fitting.h); the result is scaled, flipped (y up) and
// placed so that the chosen reference point of the image or of the contours
// lands on GlyphPosition.
//
// The tracer runs in the caller's thread (ExecuteWithoutMultiThreadingEx):
// the template worker traces thousands of cells, one tracer each, so the
// tracer owns no thread of its own. It reports its steps through
// OnProgressReport (throttled: forced reports, the first one, a move of more
// than 4 percent or more than 100 ms since the last report pass) and stops
// after the step in progress once Terminate has been called, from any
// thread.
//
// A run that fails or is stopped leaves no contours: a caller that adds
// whatever Contours holds to a glyph never receives half-made outlines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "font/geometry/outline_contours.h"
#include "font/primitives/font_records.h"
#include "font/primitives/integer_grid.h"
#include "platform/bitmap32.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"
#include "runtime/threads/progress_thread.h"
#include "templates/tracing/pixel_tracing.h"

namespace quillane {

// TBitmapPositionType and TBitmapPositionOrigin (font_records.h) choose the
// rectangle and which of its nine reference points becomes the origin.

// (sender, progress): kept for the tracer's owner; the tracer never calls
// it.
using TTracingProgressEvent = std::function<void(TObjectEx* aSender, int32_t aProgress)>;

// The progress texts of the run, and its failure message.
inline constexpr const char* cTracingStartGenerating = "Start Generating";
inline constexpr const char* cTracingAnalyzeImage = "Analyze Image";
inline constexpr const char* cTracingSmoothImage = "Smooth Image";
inline constexpr const char* cTracingErodeOrDilate = "Erode or Dilate";
inline constexpr const char* cTracingRetrievingContours = "Retrieving Contours";
inline constexpr const char* cTracingCleanUpContours = "Clean up contours";
inline constexpr const char* cTracingCalculateGlyphCoordinates = "Calculate Glyph Coordinates";
inline constexpr const char* cTracingTooComplex = "Image is too complex. The operation is cancelled.";

class TBitmapToContours : public TObjectEx {
  QUILLANE_CLASS(TBitmapToContours, TObjectExClass)

 public:
  // The defaults: threshold 128, no inversion, smoothing, erosion or pixel
  // trace; contours of 6 to 100000 points; multiplier 0; resize 1; origin
  // at the left top of the image, placed at (0, 0).
  TBitmapToContours();
  ~TBitmapToContours() override;
  TBitmapToContours(const TBitmapToContours&) = delete;
  TBitmapToContours& operator=(const TBitmapToContours&) = delete;

  // Init, then the worker body, in the calling thread.
  void ExecuteWithoutMultiThreadingEx();
  // The black-and-white picture after threshold, smoothing and erosion,
  // without tracing: ink opaque black, the rest opaque white (empty for an
  // empty picture). Empties Contours. A picture larger than
  // cMaximumTracingPixels raises EBitmapTracingError.
  TBitmap32& PreviewContours();

  // Tests make a run fail: the probe sees every picture that is traced, in
  // the run, and may raise as a picture too complex to trace does. An empty
  // probe removes it.
  using TTestProbe = std::function<void(const TBitmap32& aPicture)>;
  static void SetTestProbe(TTestProbe aProbe);

  // Asks the run to stop after the step in progress; callable from any
  // thread.
  void Terminate() { fTerminated = true; }
  bool Terminated() const { return fTerminated; }

  // The result; owned by the tracer (a caller that keeps the outlines copies
  // them before freeing it).
  TOutlineContours& Contours() { return fContours; }
  const TOutlineContours& Contours() const { return fContours; }
  // The input picture; the caller assigns its content.
  TBitmap32& ConversionBitmapOrg() { return FConversionBitmapOrg; }
  const TBitmap32& ConversionBitmapOrg() const { return FConversionBitmapOrg; }
  // The box of all contours after scaling, before the vertical flip.
  const TDoubleRect& CountoursBoundingRectangle() const { return FCountoursBoundingRectangle; }

  // Grey level: values above it are background.
  uint8_t Threshold() const { return FThreshold; }
  void SetThreshold(uint8_t aValue) { FThreshold = aValue; }
  // Dilation passes when positive, erosion passes when negative.
  int32_t Erode() const { return FErode; }
  void SetErode(int32_t aValue) { FErode = aValue; }
  // Treat light as ink.
  bool InvertBitmap() const { return FInvertBitmap; }
  void SetInvertBitmap(bool aValue) { FInvertBitmap = aValue; }
  TBitmapPositionType BitmapPositionType() const { return FBitmapPositionType; }
  void SetBitmapPositionType(TBitmapPositionType aValue) { FBitmapPositionType = aValue; }
  TBitmapPositionOrigin BitmapPositionOrigin() const { return FBitmapPositionOrigin; }
  void SetBitmapPositionOrigin(TBitmapPositionOrigin aValue) { FBitmapPositionOrigin = aValue; }
  // The glyph position of the origin.
  const TPoint& GlyphPosition() const { return FGlyphPosition; }
  void SetGlyphPosition(const TPoint& aValue) { FGlyphPosition = aValue; }
  // Glyph units per pixel.
  double Multiplier() const { return FMultiplier; }
  void SetMultiplier(double aValue) { FMultiplier = aValue; }
  const TTracingProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TTracingProgressEvent aValue) { FOnProgress = std::move(aValue); }
  // 0 none, 1 small kernel, 2 large kernel; any other value smooths like 0.
  int32_t SmoothFilter() const { return FSmoothFilter; }
  void SetSmoothFilter(int32_t aValue) { FSmoothFilter = aValue; }
  // Keep the pixel staircase: no contour filter, key points or curve
  // fitting.
  bool PixelTrace() const { return FPixelTrace; }
  void SetPixelTrace(bool aValue) { FPixelTrace = aValue; }
  // Scale applied to the input picture before tracing.
  double Resize() const { return fResize; }
  void SetResize(double aValue) { fResize = aValue; }
  int32_t MaximumPointsInCountour() const { return FMaximumPointsInCountour; }
  void SetMaximumPointsInCountour(int32_t aValue) { FMaximumPointsInCountour = aValue; }

  // The step reports (title, percentage), in the calling thread.
  const TNotifyProgressEvent& OnProgressReport() const { return fOnProgressReport; }
  void SetOnProgressReport(TNotifyProgressEvent aValue) { fOnProgressReport = std::move(aValue); }

 protected:
  // Prepares the working grid from ConversionBitmapOrg.
  virtual void Init();
  // The worker body: the steps from threshold to glyph coordinates.
  virtual void DoExecute();

  void UpdateProgress(const std::string& aTitle, int32_t aPercentage, bool aForce = false);

 private:
  // The picture's size after resizing; false when a side is 0 or less.
  bool ScaledSize(int32_t& aWidth, int32_t& aHeight) const;
  // Threshold, smoothing or marking, and the erosion passes on
  // TheDynamicIntegerArray.
  void MakeBlackAndWhite();
  bool StopRequested();
  void RunSteps();
  // Multiplies by Multiplier, takes the bounding rectangle, flips y and
  // moves the origin onto GlyphPosition.
  void CalculateGlyphCoordinates();

  TOutlineContours fContours;
  std::unique_ptr<TDynamicIntegerArray> TheDynamicIntegerArray;
  bool FInvertBitmap = false;
  uint8_t FThreshold = 128;
  int32_t FMinimumPointsInCountour = 6;
  TBitmap32 ThePreviewBitmap2;
  TBitmap32 FConversionBitmapOrg;
  int32_t FErode = 0;
  TTracingProgressEvent FOnProgress;
  TDoubleRect FCountoursBoundingRectangle;
  TBitmapPositionType FBitmapPositionType = bptImage;
  TBitmapPositionOrigin FBitmapPositionOrigin = bpoLeftTop;
  TPoint FGlyphPosition;
  double FMultiplier = 0.0;
  int32_t FSmoothFilter = 0;
  bool FPixelTrace = false;
  int32_t FMaximumPointsInCountour = 100000;
  int32_t fSourceWidth = 0;
  int32_t fSourceHeight = 0;
  double fResize = 1.0;

  // Set by Init when the resized picture exceeds cMaximumTracingPixels: the
  // run then ends as too complex.
  bool fTooLarge = false;
  TNotifyProgressEvent fOnProgressReport;
  std::atomic<bool> fTerminated{false};
  bool fProgressReported = false;
  int32_t fProgressPercentage = 0;
  std::chrono::steady_clock::time_point fLastReport{};
};

}  // namespace quillane

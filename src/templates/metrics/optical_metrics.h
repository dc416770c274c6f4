// The optical spacing engine of one font and master. Glyphs are drawn into
// coarse rasters (400 pixels high, 200 pixels per em, the baseline on row
// 300) and reduced to their left and right ink profiles: the leftmost and
// the rightmost ink pixel of every row. For an ordered pair of glyphs the
// engine searches the horizontal gap at which the pair's optical distance,
// measured between the right profile of the left glyph and the left profile
// of the right glyph, equals a target distance; that gap in font units is
// the pair's value: the white space wanted between the two ink boxes.
//
// Rasters are made once per glyph and kept; pair values are cached. On top
// of them the engine tells whether two glyphs behave alike against a set of
// partners and finds the first glyph class a glyph can join. The optical
// side-bearing run (optical_side_bearings.h) adds its operations to the
// engine.
//
// Distances inside the engine are raster pixels, results font units. One
// thread at a time; no lock. The font must not change while an engine
// measures it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "font/lookups/kerning/optical_kerning_metrics.h"
#include "platform/bitmap32.h"
#include "rtl/types.h"

namespace quillane {

class TBaseLayer;
class TBaseLayerInstance;
class TCairoCanvas;
class TCharMetricsObjectList;
class TFontContainer;
class TGlyphClass;
class TGlyphClassList;
class TGlyphContainer;
class TOpticalMetrics;

// The nearest partner edge on the other glyph, from the last measurement.
struct TCloseByInfo {
  bool Found = false;
  TPoint Coordinate{};
  // Pixels.
  double Distance = 0;
};

// One edge of an ink profile: the raster column and row of the edge pixel
// (row 0 at the top).
class TEdgeInfo {
 public:
  TEdgeInfo() = default;
  TEdgeInfo(int32_t aX, int32_t aY) : Coordinate{aX, aY} {}

  TPoint Coordinate{};
  TCloseByInfo CloseBy;

  void Reset() { CloseBy.Found = false; }
  // The first offer is taken; later ones only when nearer (the first of
  // equal distances stays).
  void ProcessMatch(const TEdgeInfo& aOther, double aDistance);
  // A partner was found at aMinDist <= distance < aMaxDist.
  bool FoundBetween(double aMinDist, double aMaxDist) const {
    return CloseBy.Found && aMinDist <= CloseBy.Distance && CloseBy.Distance < aMaxDist;
  }
};

// The edges of one side, in row order from the top.
class TSideCoordinateList : public std::vector<TEdgeInfo> {
 public:
  void Reset() {
    for (TEdgeInfo& edge : *this) edge.Reset();
  }
};

// The outcome of one pair search.
struct TPairMetrics {
  bool Found = false;
  // Font units.
  int32_t KernValue = 0;
  // The search's final shift in pixels and the number of measurements it
  // made (for diagnostics).
  double Shift = 0;
  int32_t Measurements = 0;
};

// The nearest edges of one profile, row by row. For a point on raster row
// Y at column p (any real), the squared distance to edge r is
// (x_r - p)^2 + (y_r - Y)^2; less p^2, a line in p. The lower envelope of
// those lines, built once per row from the profile's integer coordinates,
// says which edge is nearest for every p, so that a measurement looks up
// each edge's partner instead of searching rows. Lines of equal column keep
// only their nearest row (the first of two equally near); a line is left
// out only when it lies strictly above the envelope everywhere, so lines
// that touch it at a single point stay (as empty segments).
class TProfileRowEnvelopes {
 public:
  struct TSegment {
    // The segment runs from Start to the next segment's Start. Single
    // precision keeps a row small; the lookup's window is wide enough for
    // its rounding.
    float Start = 0;
    uint32_t Edge = 0;
  };

  // Forgets every row: the profile aEdges (rows rising) is measured anew.
  void Reset(const TSideCoordinateList& aEdges);
  // The profile's widest column and largest column or row (magnitudes).
  int32_t Widest() const { return fWidest; }
  int32_t Largest() const { return fLargest; }
  // The envelope of row aRow (aRow >= 0) of the profile given to Reset,
  // built on first use; nothing for an empty profile.
  const TSegment* Row(int32_t aRow, size_t& aCount) {
    const auto row = static_cast<size_t>(aRow);
    if (row >= fRowCount.size() || fRowCount[row] < 0) BuildRow(aRow);
    aCount = static_cast<size_t>(fRowCount[row]);
    return fSegments.data() + fRowBegin[row];
  }

 private:
  void BuildRow(int32_t aRow);
  // Makes fColumnNearest[aColumn] the column's nearest edge to aRow.
  void MoveColumnCursor(size_t aColumn, int32_t aRow);

  // The edges ordered by column, then by row; fColumnBegin[g] is where the
  // g-th column starts (one more entry at the end).
  std::vector<uint32_t> fByColumn;
  std::vector<uint32_t> fColumnBegin;
  // The row of each fByColumn entry.
  std::vector<int32_t> fByColumnRow;
  // Per column, side by side: its column, and the edge nearest to the last
  // row built (its fByColumn entry, index and row) with the rows First ..
  // Last for which it stays the nearest.
  struct TColumnNearest {
    int64_t X = 0;
    int64_t Row = 0;
    int32_t First = 0;
    int32_t Last = 0;
    uint32_t At = 0;
    uint32_t Edge = 0;
  };
  std::vector<TColumnNearest> fColumnNearest;
  // Per row: the first segment and the count (-1: not built).
  std::vector<int32_t> fRowBegin;
  std::vector<int32_t> fRowCount;
  std::vector<TSegment> fSegments;
  int32_t fWidest = 0;
  int32_t fLargest = 0;
};

// One rasterised glyph, keyed by its glyph index.
class TCharacterRaster {
 public:
  TCharacterRaster(int32_t aGlyphIndex, int32_t aUnitsPerEm) : fGlyphIndex(aGlyphIndex), fUnitsPerEm(aUnitsPerEm) {}
  TCharacterRaster(const TCharacterRaster&) = delete;
  TCharacterRaster& operator=(const TCharacterRaster&) = delete;

  int32_t GlyphIndex() const { return fGlyphIndex; }
  int32_t UnitsPerEm() const { return fUnitsPerEm; }
  int32_t ActualHeight() const { return fActualHeight; }
  // The ink box's width in font units.
  double OutlineWidth() const { return fOutlineWidth; }
  // 0, or 0.99 .. 1 for a glyph whose rows are centred on one column.
  double Symmetric() const { return fSymmetric; }
  const TSideCoordinateList& SideCoordinatesLeft() const { return fSideCoordinatesLeft; }
  const TSideCoordinateList& SideCoordinatesRight() const { return fSideCoordinatesRight; }

  // Draws the glyph's layer at aLayer into aBitmap through aCanvas (which
  // draws on aBitmap) and reads the profiles (Build). The raster is aHeight
  // rows high with the baseline at three quarters of it and the leftmost
  // ink on column 1; it is at most 2001 columns wide, ink beyond is lost.
  void PrepareOutline(TFontContainer& aFontContainer, TBaseLayer* aLayer, TCairoCanvas& aCanvas, int32_t aHeight,
                      double aScaleFactor);
  // Reads the profiles of a drawn raster: a pixel is ink when its grey over
  // white is below 200. Then the symmetry.
  void Build(const TBitmap32& aBitmap);
  // One measurement with this raster on the left and aChar laid W + aShift
  // columns to its right (W: this glyph's ink width in pixels): false when
  // no edges come near; otherwise the optical distance in aDistance.
  bool MeasureOpticalDistance(TCharacterRaster& aChar, double aScaleFactor, double aShift, double& aDistance);
  // What the measurements of one pair keep for the next: each edge's
  // partner and the columns over which that partner stays the only
  // candidate, so that the next measurement only computes the distance.
  // The quantities that do not change with the shift are kept per edge,
  // side by side, so that a measurement runs over them in order.
  class TPairScratch {
   public:
    struct TSide {
      // The query's column in the target's coordinates, the shift left out.
      std::vector<double> Column;
      // The query's column must lie beyond Low and before High by the
      // search's window (the ends of the envelope segment the partner came
      // from).
      std::vector<double> Low;
      std::vector<double> High;
      // The partner's horizontal offset before the shift (the column
      // difference plus the left glyph's width) and its squared row
      // difference.
      std::vector<double> Offset;
      std::vector<double> RowSquare;
      // Each edge's nearest distance in the last measurement.
      std::vector<double> Distances;
      // The edges whose partners a measurement looks up.
      std::vector<uint32_t> Misses;
      // The edges Begin .. End - 1 are measured; those before and after
      // lie beyond the near band at every shift the pair's live window
      // holds, and count nowhere.
      size_t Begin = 0;
      size_t End = 0;
      // Nothing kept yet: the spans are not filled in.
      bool Fresh = true;
      void Reset(size_t aCount);
      // Every edge measured again.
      void Revive() {
        Begin = 0;
        End = Column.size();
      }
    };

    // The edges of both sides the pair's measurements leave out now (the
    // work the search saves, for the tests).
    size_t EdgesLeftOut() const {
      return (fRight.Column.size() - (fRight.End - fRight.Begin)) + (fLeft.Column.size() - (fLeft.End - fLeft.Begin));
    }

   private:
    friend class TCharacterRaster;
    TSide fRight;
    TSide fLeft;
    uint64_t fLeftSerial = 0;
    uint64_t fRightSerial = 0;
    double fWidth = 0;
    // The shifts for which the edges left out of either side stay out.
    double fLiveLow = 0;
    double fLiveHigh = 0;
  };
  // The same measurement without recording the partners (CloseBy stays as
  // it was): the same answer and distance, bit for bit. aScratch carries
  // the partners from one measurement of the pair (this glyph on the left,
  // aChar on the right) to the next; it starts empty and may serve any
  // pair (it forgets what belongs to other glyphs).
  bool MeasureOpticalDistanceOnly(TCharacterRaster& aChar, double aScaleFactor, double aShift, double& aDistance,
                                  TPairScratch& aScratch);
  // Whether the same measurement finds edges (aFound) and an optical
  // distance of at most aLimit: the answer of MeasureOpticalDistanceOnly
  // compared with aLimit, though the distance itself is worked out in full
  // only when it lies too close to aLimit for a quicker estimate to tell.
  // aLaterReach > 0: the pair's later measurements with aScratch lie within
  // aLaterReach of aShift, and the edges that stay beyond the near band
  // over all of those are left out of them (a later shift outside brings
  // them back).
  bool OpticalDistanceAtMost(TCharacterRaster& aChar, double aScaleFactor, double aShift, double aLimit,
                             TPairScratch& aScratch, bool& aFound, double aLaterReach = 0);
  // Whether the measurements' lane loops run four distances at a time
  // (the processor has AVX2 and they are allowed); the two-at-a-time loops
  // give the same distances and answers. Allowed by default; process-wide.
  static bool WideLanes();
  static void AllowWideLanes(bool aAllowed);
  // The gap at which the optical distance of the pair (this glyph on the
  // left) equals aFaultFactor1 pixels.
  TPairMetrics CalculateOpticalDistance(TCharacterRaster& aChar, double aScaleFactor, double aFaultFactor1);

 private:
  void CalculateSymmetry();
  // For every edge of aQuery the nearest edge of aTarget (the first of
  // equal distances in aTarget's order), as the full comparison of every
  // pair would find it; aMinD becomes the smallest distance when nearer.
  // aQueryOnLeft: aQuery is the right profile of the left glyph.
  // aQueryLargest: the largest column or row of aQuery.
  // The distances go to aDistances and the partners' indexes to aPartners
  // (may be null), one per query edge.
  static void FindNearestEdges(const TSideCoordinateList& aQuery, const TSideCoordinateList& aTarget,
                               int32_t aQueryLargest, TProfileRowEnvelopes& aTargetEnvelopes,
                               std::vector<uint32_t>& aHints, bool aQueryOnLeft, double aW, double aShift,
                               double* aDistances, uint32_t* aPartners, double& aMinD);
  // Whether the envelopes may answer for the offsets of a measurement of
  // these two profiles (far beyond any glyph raster they may not).
  static bool EnvelopesHold(int32_t aQueryLargest, const TProfileRowEnvelopes& aTargetEnvelopes, double aW,
                            double aShift);
  // Whether aScratch holds partners of this pair (this glyph on the left)
  // as the glyphs are now.
  bool PairScratchHolds(const TCharacterRaster& aChar, double aScaleFactor, const TPairScratch& aScratch) const;
  // Makes aScratch the pair's, keeping nothing yet.
  void ClaimPairScratch(const TCharacterRaster& aChar, double aScaleFactor, TPairScratch& aScratch) const;
  // The nearest distances of a measurement (the answer of FindNearestEdges)
  // into the scratch's distances, from the partners it keeps; false when
  // either side has no edges.
  bool NearestDistancesKept(TCharacterRaster& aChar, double aScaleFactor, double aShift, TPairScratch& aScratch,
                            double& aMinD);
  // The optical distance from the nearest distances of the left edges (of
  // the right glyph) and of the right edges (of the left glyph), as the
  // full comparison weighs them.
  bool OpticalDistanceOfNearest(const double* aLeft, size_t aLeftCount, const double* aRight, size_t aRightCount,
                                double aMinD, double& aDistance) const;

  int32_t fGlyphIndex = -1;
  int32_t fUnitsPerEm = 0;
  // Unique to each Build (of any raster): what a pair scratch knows about.
  uint64_t fSerial = 0;
  int32_t fActualHeight = 0;
  double fOutlineWidth = 0;
  double fSymmetric = 0;
  TSideCoordinateList fSideCoordinatesLeft;
  TSideCoordinateList fSideCoordinatesRight;
  // Per raster row the column of its left (right) edge, NaN for a row
  // without ink, up to the last row with ink.
  std::vector<double> fRowColumnsLeft;
  std::vector<double> fRowColumnsRight;
  TProfileRowEnvelopes fEnvelopesLeft;
  TProfileRowEnvelopes fEnvelopesRight;
  // Per edge of each side as the querying side: the envelope segment its
  // partner lay on in the last measurement, where the search looks first
  // (the shifts of one pair's measurements converge).
  std::vector<uint32_t> fHintsLeft;
  std::vector<uint32_t> fHintsRight;
};

// One cached pair value.
class TKernPair {
 public:
  bool Found = false;
  // The code points of the request that made the entry.
  int32_t CodePointLeft = 0;
  int32_t CodePointRight = 0;
  // The glyphs measured: the cache key.
  int32_t GlyphIndexLeft = -1;
  int32_t GlyphIndexRight = -1;
  // Font units; 0 when not found.
  int32_t Value = 0;
};

// A list of code points; it may name code points the font lacks.
class TCharList : public std::vector<int32_t> {
 public:
  // aStart, aStart + 1, ..., aEnd; nothing when aEnd < aStart.
  void AddRange(int32_t aStart, int32_t aEnd);
  void NewRange(int32_t aStart, int32_t aEnd) {
    clear();
    AddRange(aStart, aEnd);
  }
  int32_t Count() const { return static_cast<int32_t>(size()); }
};

using TProgressEvent = std::function<void(TOpticalMetrics* aSender, const std::string& aAction, double aProgress)>;
using TCheckTerminatedEvent = std::function<void(TOpticalMetrics* aSender, bool& aDoTerminate)>;

class TOpticalMetrics : public IOpticalKerningMetrics {
 public:
  // The engine measures aFontContainer's glyphs at aLayer (nullptr: the
  // default master). FontException for a font whose units per em is 0 or
  // less.
  TOpticalMetrics(TFontContainer* aFontContainer, TBaseLayer* aLayer);
  ~TOpticalMetrics() override;
  TOpticalMetrics(const TOpticalMetrics&) = delete;
  TOpticalMetrics& operator=(const TOpticalMetrics&) = delete;

  TFontContainer* FontContainer() const override { return fFontContainer; }
  TOpticalKerningOptions KerningOptions() const override {
    return {Figures, ExcludeLowerUpper, ExcludeLowerLower, TrimValue};
  }
  void RouteEvents(std::function<void(const std::string& aAction, double aProgress)> aProgress,
                   std::function<bool()> aTerminated) override;
  TBaseLayer* Layer() const;

  // ---- settings

  int32_t RasterHeight() const { return fBitmapHeight; }
  // Any value: the height stays 400 and the scale becomes 200 pixels per
  // em of the font as it is now; both caches stay. FontException for a
  // font whose units per em is 0 or less.
  void SetRasterHeight(int32_t aValue) override;
  double ScaleFactor() const { return fScaleFactor; }
  // The target optical distance in pixels; a different value empties the
  // pair cache.
  double FaultFactor1() const { return fFaultFactor1; }
  void SetFaultFactor1(double aValue);
  // Carried for the callers: clamped to 0.05 .. 0.5.
  double UpemPerc() const { return fUpemPerc; }
  void SetUpemPerc(double aValue);
  // Carried for the callers: at least 0.03.
  double MarginPerc() const { return fMarginPerc; }
  void SetMarginPerc(double aValue);
  double FaultFactor2() const { return fFaultFactor2; }
  void SetFaultFactor2(double aValue);

  // 0: tabular figures, 1: proportional figures, 2: figures left alone.
  int32_t Figures = 0;
  // Pairs of accented letters built on a base letter take the base's pair.
  bool UseBaseGlyphMetrics = false;
  // Carried for the optical kerning.
  bool ExcludeLowerUpper = false;
  bool ExcludeLowerLower = false;
  int32_t TrimValue = 0;
  TProgressEvent ProgressEvent;
  TCheckTerminatedEvent CheckTerminatedEvent;

  // ---- rasters

  // Empties both caches.
  void Clear() override;
  // Rasterises the glyph unless the index is -1 or a raster is cached.
  void BuildChar(int32_t aGlyphIndex);
  TCharacterRaster* FindCharacterRaster(int32_t aGlyphIndex) const;
  int32_t RasterCount() const { return static_cast<int32_t>(fCharacterRasterObjectList.size()); }
  // The surface every raster is drawn on: the last one drawn.
  const TBitmap32& Bitmap() const { return fBitmap; }

  void DoProgress(const std::string& aAction, double aProgress);
  // The handler's answer; false without one.
  bool DoCheckTerminated();

  // ---- pair values

  TKernPair* FindKernPair(int32_t aGlyphIndexLeft, int32_t aGlyphIndexRight) const;
  int32_t KernPairCount() const { return static_cast<int32_t>(fKerningPairs.size()); }
  // The pair of two glyphs, from the cache or measured and cached; a pair
  // with glyph index -1 is not found (and appended anew on every request).
  TKernPair* KernValueOfGlyphIndexes(int32_t aGlyphIndex1, int32_t aGlyphIndex2, int32_t aUnicodeValue1,
                                     int32_t aUnicodeValue2) override;
  // The pair of two code points; nullptr when either is unmapped or, with
  // UseBaseGlyphMetrics, either glyph has no layer at the engine's master.
  TKernPair* KernValueOfChars(int32_t aUnicodeValue1, int32_t aUnicodeValue2) override;

  // ---- similar glyphs

  // The two glyphs behave alike as the left (right) glyph of a pair against
  // every code point of aChars: their pair values differ by a nearly
  // constant amount, never by more than 2.5 % of the em.
  bool IsSimilarGlyphLeft(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                          bool aRequireSameBearings);
  bool IsSimilarGlyphRight(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                           bool aRequireSameBearings);
  // The first class whose primary glyph is similar to aGlyph; nullptr.
  TGlyphClass* FindMatchingGlyphClassLeft(const TGlyphClassList& aGlyphClasses, TGlyphContainer* aGlyph,
                                          const TCharList& aChars, bool aRequireSameBearings) override;
  TGlyphClass* FindMatchingGlyphClassRight(const TGlyphClassList& aGlyphClasses, TGlyphContainer* aGlyph,
                                           const TCharList& aChars, bool aRequireSameBearings) override;

  // ---- side bearings (optical_side_bearings.cpp)

  // Half the mean found pair value of the two lists (integer division).
  int32_t CalcAvgRSBByKernMetrics(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                                  const TCharList& aCharsRight, double aProgressStart, double aProgressEnd);
  // Every right glyph's left bearing: its mean pair value against the left
  // list (outliers beyond two deviations left out) minus aAvgRSB.
  void CalcLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft, const TCharList& aCharsRight,
               int32_t aAvgRSB, double aProgressStart, double aProgressEnd);
  // The same in floating point, rounded at the end.
  void CalcFreqLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                   const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart, double aProgressEnd);
  // Every left glyph's right bearing, the mirror of CalcLSB.
  void CalcRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft, const TCharList& aCharsRight,
               int32_t aAvgLSB, double aProgressStart, double aProgressEnd);
  void CalcFreqRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                   const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart, double aProgressEnd);
  // The mean left (right) bearing of the listed code points that have an
  // entry; 0 when none.
  int32_t CalcAvgLSB(const TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsRight) const;
  int32_t CalcAvgRSB(const TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft) const;
  // The mean rounded advance of the listed glyphs at the engine's master.
  int32_t CalcAvgWidth(const TCharList& aChars) const;
  // The figures 0-9 of the list get one common advance.
  void CalculateTabularFigures(TCharMetricsObjectList& aCharMetricsList);

 private:
  void CheckUnitsPerEm() const;
  void ClearKernPairs();
  bool IsSimilarGlyph(TGlyphContainer* aGlyph1, TGlyphContainer* aGlyph2, const TCharList& aChars,
                      bool aRequireSameBearings, bool aAsLeft);
  // Shared body of CalcLSB, CalcFreqLSB, CalcRSB and CalcFreqRSB.
  void CalcSideBearings(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                        const TCharList& aCharsRight, int32_t aAverage, double aProgressStart, double aProgressEnd,
                        bool aLeftSide, bool aFloat);
  // Progress and the cancellation query before pair (i, j) of an m x n
  // loop; true when the loop is to end.
  bool PairStep(int32_t aOuterChar, int32_t i, int32_t j, int32_t m, int32_t n, double aProgressStart,
                double aProgressEnd);

  TFontContainer* fFontContainer = nullptr;
  std::unique_ptr<TBaseLayerInstance> fLayerInstance;
  std::vector<std::unique_ptr<TCharacterRaster>> fCharacterRasterObjectList;
  std::vector<std::unique_ptr<TKernPair>> fKerningPairs;
  // Lookups into the two lists; for equal keys the first entry of the list.
  std::unordered_map<int32_t, TCharacterRaster*> fRasterByGlyph;
  std::unordered_map<uint64_t, TKernPair*> fKernPairByGlyphs;
  TBitmap32 fBitmap;
  std::unique_ptr<TCairoCanvas> fCanvas;
  int32_t fBitmapHeight = 0;
  double fScaleFactor = 0;
  double fFaultFactor1 = 0;
  double fUpemPerc = 0.27;
  double fMarginPerc = 0.08;
  double fFaultFactor2 = 0.3;
  // The pair loops' progress text and the character it names.
  int32_t fProgressOuterChar = -1;
  std::string fProgressText;
};

}  // namespace quillane

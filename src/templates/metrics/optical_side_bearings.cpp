/*
 * Turns optical pair values into left and right bearings per character. A run sorts the font's
 * letters into lists, then RunStages goes group by group: it takes an average for one side and
 * derives the other side as mean pair value minus that average. Results gather in one shared list
 * keyed by code point, and later stages read back what earlier ones stored, so the order of the
 * stages matters. PairStep reports progress and checks for cancelling at each pair. A run that was
 * not cancelled ends with CleanUp, which corrects extreme bearings.
 */
#include "templates/metrics/optical_side_bearings.h"

#include <cmath>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/geometry.h"
#include "rtl/utf.h"

namespace quillane {

const TSnippetRec GlobalTextCancelling{"GlobalText.Cancelling", "Cancelling..."};
const TSnippetRec MetricsAnalyzingProgress{"Metrics.AnalyzingProgress", "Analyzing character: %s"};

namespace {

// Registered when the program starts, like every text of the engine's units.
const bool kSnippetsRegistered = [] {
  // Both records are defined above in this same file, so they are initialised before this runs;
  // keep them above it.
  RegisterSnippet(GlobalTextCancelling);
  RegisterSnippet(MetricsAnalyzingProgress);
  return true;
}();

constexpr uint32_t kScriptLatin = 0x6E74616C;  // "latn"
// Bearings that eat more than this part of a glyph's ink width are wrong.
constexpr double kCleanUpInkPart = 0.75;
// Font units, whatever the em.
constexpr int32_t kCleanUpBearing = 50;
constexpr double kCleanUpSymmetric = 0.9;
// Tabular figures are at least this part of the widest figure.
constexpr double kTabularMinimum = 0.9;

// The outer loop's character as one UTF-16 unit.
std::string ProgressCharacter(int32_t aCodePoint) {
  return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(aCodePoint & 0xFFFF)));
}

}  // namespace

// ---- TCharMetricsObjectList

TCharMetrics* TCharMetricsObjectList::CharMetricsByCodePoint(int32_t aCodePoint) const {
  // A linear search. The entries are held by pointer, so a result stays valid while others are
  // appended, until the list is cleared.
  for (const auto& item : fItems)
    if (item->CodePoint == aCodePoint) return item.get();
  return nullptr;
}

TCharMetrics& TCharMetricsObjectList::Force(int32_t aCodePoint) {
  // Looking first keeps one entry per code point. A second one would never be found by the search,
  // yet loops by index would still visit it.
  if (TCharMetrics* item = CharMetricsByCodePoint(aCodePoint)) return *item;
  fItems.push_back(std::make_unique<TCharMetrics>());
  fItems.back()->CodePoint = aCodePoint;
  return *fItems.back();
}

void TCharMetricsObjectList::SetLSB(int32_t aCodePoint, int32_t aValue) { Force(aCodePoint).lsb = aValue; }

void TCharMetricsObjectList::SetRSB(int32_t aCodePoint, int32_t aValue) { Force(aCodePoint).rsb = aValue; }

// ---- TOpticalMetrics: side bearings

bool TOpticalMetrics::PairStep(int32_t aOuterChar, int32_t i, int32_t j, int32_t m, int32_t n,
                               double aProgressStart, double aProgressEnd) {
  // The share of the m * n pairs already done, computed in double so that i * n cannot overflow.
  // Neither count is 0 here, as the callers are inside both loops. With 26 by 26 pairs, i = 13 and
  // j = 0 give 0.5, which is 17.5 in a stage from 15 to 20.
  const double done = (static_cast<double>(i) * n + j) / (static_cast<double>(n) * m);
  // The text names the outer loop's character: made once per character.
  if (j == 0 || aOuterChar != fProgressOuterChar) {
    fProgressOuterChar = aOuterChar;
    fProgressText = FormatSnippet(MetricsAnalyzingProgress, {ProgressCharacter(aOuterChar)});
  }
  DoProgress(fProgressText, aProgressStart + (aProgressEnd - aProgressStart) * done);
  return DoCheckTerminated();
}

// Splits the mean pair value evenly between the two glyphs of a pair, which gives a start before
// any bearing is known; the list is therefore not read. Values 60, 80 and 100 give 240 / (2 * 3) =
// 40. Without a usable pair the result is 0.
int32_t TOpticalMetrics::CalcAvgRSBByKernMetrics(TCharMetricsObjectList&, const TCharList& aCharsLeft,
                                                 const TCharList& aCharsRight, double aProgressStart,
                                                 double aProgressEnd) {
  const int32_t m = aCharsLeft.Count();
  const int32_t n = aCharsRight.Count();
  int64_t sum = 0;
  int64_t count = 0;
  for (int32_t i = 0; i < m; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (PairStep(aCharsLeft[i], i, j, m, n, aProgressStart, aProgressEnd)) return 0;
      const TKernPair* pair = KernValueOfChars(aCharsLeft[i], aCharsRight[j]);
      // A pair without a value is left out of the count as well; counted as 0 it would pull the
      // average down.
      if (pair == nullptr || !pair->Found) continue;
      sum += pair->Value;
      ++count;
    }
  }
  return count > 0 ? static_cast<int32_t>(sum / (2 * count)) : 0;
}

void TOpticalMetrics::CalcSideBearings(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                                       const TCharList& aCharsRight, int32_t aAverage, double aProgressStart,
                                       double aProgressEnd, bool aLeftSide, bool aFloat) {
  // Left bearings belong to the right glyphs of the pairs, right bearings
  // to the left ones.
  const TCharList& outer = aLeftSide ? aCharsRight : aCharsLeft;
  const TCharList& inner = aLeftSide ? aCharsLeft : aCharsRight;
  const int32_t m = outer.Count();
  const int32_t n = inner.Count();
  std::vector<int32_t> values;
  for (int32_t i = 0; i < m; ++i) {
    values.clear();
    for (int32_t j = 0; j < n; ++j) {
      // Cancelling keeps the bearings stored so far, so the list may then be only partly filled.
      if (PairStep(outer[i], i, j, m, n, aProgressStart, aProgressEnd)) return;
      // The arguments stay in reading order, left glyph first, whichever of the two the outer loop
      // walks.
      const TKernPair* pair = aLeftSide ? KernValueOfChars(inner[j], outer[i]) : KernValueOfChars(outer[i], inner[j]);
      if (pair != nullptr && pair->Found) values.push_back(pair->Value);
    }
    // With no values the character gets no new entry, and a bearing it already has stays as it
    // was.
    if (values.empty()) continue;
    const auto count = static_cast<int64_t>(values.size());
    int64_t sum = 0;
    for (const int32_t v : values) sum += v;
    int32_t bearing = 0;
    if (aFloat) {
      double mean = static_cast<double>(sum) / static_cast<double>(count);
      if (count >= 2) {
        double squares = 0;
        for (const int32_t v : values) squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(squares / static_cast<double>(count));
        double kept = 0;
        int64_t keptCount = 0;
        // Drops values two or more standard deviations from the mean and averages the rest. For
        // 10, 10, 10, 10 and 60 the mean is 20 and the deviation 20; 60 is exactly 40 away, so it
        // goes and the mean becomes 10.
        for (const int32_t v : values)
          if (std::abs(mean - v) < 2 * sd) {
            kept += v;
            ++keptCount;
          }
        // When all values are equal the deviation is 0 and the strict comparison keeps none; the
        // first mean then stands and nothing is divided by 0.
        if (keptCount > 0) mean = kept / static_cast<double>(keptCount);
      }
      bearing = RoundToInt(mean) - aAverage;
    } else {
      // Whole-number division cuts towards zero, and the deviation below is measured from this cut
      // mean.
      int64_t mean = sum / count;
      if (count >= 2) {
        int64_t squares = 0;
        for (const int32_t v : values) squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(static_cast<double>(squares) / static_cast<double>(count));
        int64_t kept = 0;
        int64_t keptCount = 0;
        for (const int32_t v : values)
          if (static_cast<double>(std::abs(mean - v)) < 2 * sd) {
            kept += v;
            ++keptCount;
          }
        if (keptCount > 0) mean = kept / keptCount;
      }
      bearing = static_cast<int32_t>(mean - aAverage);
    }
    if (aLeftSide)
      aCharMetricsList.SetLSB(outer[i], bearing);
    else
      aCharMetricsList.SetRSB(outer[i], bearing);
  }
}

void TOpticalMetrics::CalcLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                              const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart,
                              double aProgressEnd) {
  CalcSideBearings(aCharMetricsList, aCharsLeft, aCharsRight, aAvgRSB, aProgressStart, aProgressEnd, true, false);
}

// Keeps fractions until one final rounding, where CalcLSB cuts them off. Values 7, 8 and 8 with an
// average of 3 give 8 - 3 = 5 here and 7 - 3 = 4 there.
void TOpticalMetrics::CalcFreqLSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                                  const TCharList& aCharsRight, int32_t aAvgRSB, double aProgressStart,
                                  double aProgressEnd) {
  CalcSideBearings(aCharMetricsList, aCharsLeft, aCharsRight, aAvgRSB, aProgressStart, aProgressEnd, true, true);
}

void TOpticalMetrics::CalcRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                              const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart,
                              double aProgressEnd) {
  CalcSideBearings(aCharMetricsList, aCharsLeft, aCharsRight, aAvgLSB, aProgressStart, aProgressEnd, false, false);
}

void TOpticalMetrics::CalcFreqRSB(TCharMetricsObjectList& aCharMetricsList, const TCharList& aCharsLeft,
                                  const TCharList& aCharsRight, int32_t aAvgLSB, double aProgressStart,
                                  double aProgressEnd) {
  CalcSideBearings(aCharMetricsList, aCharsLeft, aCharsRight, aAvgLSB, aProgressStart, aProgressEnd, false, true);
}

// Characters without an entry are skipped, but an entry that only had its right side set counts
// with a left bearing of 0.
int32_t TOpticalMetrics::CalcAvgLSB(const TCharMetricsObjectList& aCharMetricsList,
                                    const TCharList& aCharsRight) const {
  int64_t sum = 0;
  int64_t count = 0;
  for (const int32_t c : aCharsRight)
    if (const TCharMetrics* entry = aCharMetricsList.CharMetricsByCodePoint(c)) {
      sum += entry->lsb;
      ++count;
    }
  return count > 0 ? static_cast<int32_t>(sum / count) : 0;
}

int32_t TOpticalMetrics::CalcAvgRSB(const TCharMetricsObjectList& aCharMetricsList,
                                    const TCharList& aCharsLeft) const {
  int64_t sum = 0;
  int64_t count = 0;
  for (const int32_t c : aCharsLeft)
    if (const TCharMetrics* entry = aCharMetricsList.CharMetricsByCodePoint(c)) {
      sum += entry->rsb;
      ++count;
    }
  return count > 0 ? static_cast<int32_t>(sum / count) : 0;
}

// A character without a glyph, or whose glyph lacks the engine's layer, is left out of both sum
// and count.
int32_t TOpticalMetrics::CalcAvgWidth(const TCharList& aChars) const {
  int64_t sum = 0;
  int64_t count = 0;
  for (const int32_t c : aChars) {
    TGlyphContainer* glyph = nullptr;
    if (!fFontContainer->GlyphByCodepoint(c, glyph) || glyph == nullptr) continue;
    TGlyphLayerMaster* layer = glyph->Layers().FindByLayer(Layer());
    if (layer == nullptr) continue;
    sum += layer->Metrics().IntValueAW();
    ++count;
  }
  return count > 0 ? static_cast<int32_t>(sum / count) : 0;
}

void TOpticalMetrics::CalculateTabularFigures(TCharMetricsObjectList& aCharMetricsList) {
  struct TFigure {
    TCharMetrics* Entry;
    int32_t Ink;
  };
  std::vector<TFigure> figures;
  int64_t sum = 0;
  int32_t widest = 0;
  for (int32_t k = 0; k < aCharMetricsList.Count(); ++k) {
    TCharMetrics& entry = aCharMetricsList.Items(k);
    if (entry.CodePoint < '0' || entry.CodePoint > '9') continue;
    TGlyphContainer* glyph = nullptr;
    if (!fFontContainer->GlyphByCodepoint(entry.CodePoint, glyph) || glyph == nullptr) continue;
    TGlyphLayerMaster* layer = glyph->Layers().FindByLayer(Layer());
    if (layer == nullptr) continue;
    const TDoubleRect ink = layer->Outline().BoundingBoxInk();
    const int32_t c = RoundToInt(ink.Right - ink.Left);
    const int32_t w = c + entry.lsb + entry.rsb;
    sum += w;
    widest = std::max(widest, w);
    figures.push_back({&entry, c});
  }
  if (figures.empty()) return;
  const auto mean = static_cast<int32_t>(sum / static_cast<int64_t>(figures.size()));
  // The common width is the mean, but not less than 0.9 of the widest figure. With a mean of 500
  // and a widest of 600 it is 540; a mean of 560 would be used as it is.
  const int32_t tab = mean > kTabularMinimum * widest ? mean : RoundToInt(kTabularMinimum * widest);
  for (const TFigure& figure : figures) {
    TCharMetrics& entry = *figure.Entry;
    // The extra space split evenly, an odd unit to the right.
    entry.lsb += (tab - (figure.Ink + entry.lsb + entry.rsb)) / 2;
    // Must follow the change of lsb, so that ink and both sides add up to exactly tab. For tab
    // 540, ink 400 and sides 40 and 50, lsb becomes 65 and rsb 75.
    entry.rsb = tab - figure.Ink - entry.lsb;
  }
}

// ---- TOpticalMetricsThread

TOpticalMetricsThread::TOpticalMetricsThread() : TProgressThreadEx(true) {}

void TOpticalMetricsThread::RunOpticalMetrics() {
  TOpticalMetrics& engine = *OpticalMetrics;
  engine.SetRasterHeight(engine.RasterHeight());
  // The handlers hold a pointer to this thread, so it must outlive any work of the engine that
  // calls them.
  engine.ProgressEvent = [this](TOpticalMetrics*, const std::string& aAction, double aProgress) {
    UpdateProgress(aAction, RoundToInt(aProgress));
  };
  engine.CheckTerminatedEvent = [this](TOpticalMetrics*, bool& aDoTerminate) { aDoTerminate = Terminated(); };
  engine.Clear();

  // The letters the font has, by their first code point, in glyph order.
  TCharList upper, lower, letters, otherUpper, otherLower;
  TFontContainer& font = *engine.FontContainer();
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    const int32_t c = font.Glyph(g)->FirstCodePoint();
    if (c <= 0) continue;
    if (c >= 'A' && c <= 'Z') {
      upper.push_back(c);
      letters.push_back(c);
    } else if (c >= 'a' && c <= 'z') {
      lower.push_back(c);
      letters.push_back(c);
    } else if (UnicodeScripts != nullptr && UnicodeScripts->GetScript(c) == kScriptLatin) {
      const TUnicodeMapping* info = UnicodeCodePointInfo(c);
      if (info == nullptr) continue;
      // Latin characters of other categories, such as titlecase letters, join neither list.
      if (info->GeneralCategory == gcUppercaseLetter)
        otherUpper.push_back(c);
      else if (info->GeneralCategory == gcLowercaseLetter)
        otherLower.push_back(c);
    }
  }
  RunStages(upper, lower, letters, otherUpper, otherLower);
  // After cancelling, the list keeps its raw, possibly incomplete bearings.
  if (!engine.DoCheckTerminated()) CleanUp();
}

void TOpticalMetricsThread::RunStages(const TCharList& aUpper, const TCharList& aLower, const TCharList& aLetters,
                                      const TCharList& aOtherUpper, const TCharList& aOtherLower) {
  TOpticalMetrics& e = *OpticalMetrics;
  TCharMetricsObjectList& list = *vCharMetricsList;
  TCharList az, AZ, figures, symbols, azAZ, AZaz;
  az.NewRange('a', 'z');
  AZ.NewRange('A', 'Z');
  figures.NewRange('0', '9');
  symbols.NewRange(0x21, 0x2F);
  symbols.AddRange(0x3A, 0x40);
  symbols.push_back(0xA9);
  symbols.push_back(0x20AC);
  azAZ = az;
  azAZ.insert(azAZ.end(), AZ.begin(), AZ.end());
  AZaz = AZ;
  AZaz.insert(AZaz.end(), az.begin(), az.end());

  // Lower-case letters.
  int32_t avg = e.CalcAvgRSBByKernMetrics(list, az, az, 0, 15);
  e.CalcFreqLSB(list, az, az, avg, 15, 20);
  avg = e.CalcAvgLSB(list, az);
  e.CalcFreqRSB(list, az, az, avg, 20, 30);
  // Capitals: right sides against capitals and lower-case letters.
  avg = e.CalcAvgRSBByKernMetrics(list, AZ, AZ, 30, 35);
  // Capitals have no left bearings yet, so half their mean pair value stands in for the left
  // average.
  e.CalcRSB(list, AZ, AZaz, avg, 35, 45);
  avg = e.CalcAvgRSB(list, AZ);
  e.CalcLSB(list, AZ, AZ, avg, 45, 50);
  // Figures.
  if (e.Figures != 2) {
    avg = e.CalcAvgRSBByKernMetrics(list, figures, figures, 50, 55);
    e.CalcLSB(list, figures, figures, avg, 55, 60);
    avg = e.CalcAvgLSB(list, figures);
    e.CalcRSB(list, figures, figures, avg, 60, 65);
    // Needs both bearings of each figure, so it comes after the two stages above.
    if (e.Figures == 0) e.CalculateTabularFigures(list);
  }
  // Punctuation and symbols between letters.
  avg = e.CalcAvgRSBByKernMetrics(list, azAZ, symbols, 65, 70);
  e.CalcLSB(list, azAZ, symbols, avg, 65, 70);
  avg = e.CalcAvgLSB(list, azAZ);
  e.CalcRSB(list, symbols, azAZ, avg, 70, 75);
  // The other Latin letters of the font, against the basic ones it has.
  avg = e.CalcAvgRSB(list, aUpper);
  e.CalcLSB(list, aUpper, aOtherUpper, avg, 75, 80);
  avg = e.CalcAvgLSB(list, aLetters);
  e.CalcRSB(list, aOtherUpper, aLetters, avg, 80, 85);
  avg = e.CalcAvgRSB(list, aLetters);
  e.CalcLSB(list, aLetters, aOtherLower, avg, 85, 90);
  avg = e.CalcAvgLSB(list, aLower);
  e.CalcRSB(list, aOtherLower, aLower, avg, 90, 100);
}

void TOpticalMetricsThread::CleanUp() {
  TOpticalMetrics& engine = *OpticalMetrics;
  TFontContainer& font = *engine.FontContainer();
  for (int32_t k = 0; k < vCharMetricsList->Count(); ++k) {
    TCharMetrics& entry = vCharMetricsList->Items(k);
    const int32_t index = font.GlyphIndexByCodepoint(entry.CodePoint);
    if (index < 0) continue;
    const TCharacterRaster* raster = engine.FindCharacterRaster(index);
    if (raster == nullptr) continue;
    const double w = kCleanUpInkPart * raster->OutlineWidth();
    // Both sides are tested together first, then each alone. For an outline width of 400 the limit
    // is 300: sides of -200 and -150 both become 50, while -320 and 100 become 50 and 100.
    if (-entry.lsb - entry.rsb > w) {
      entry.lsb = kCleanUpBearing;
      entry.rsb = kCleanUpBearing;
    } else {
      if (entry.lsb < 0 && -entry.lsb > w) entry.lsb = kCleanUpBearing;
      if (entry.rsb < 0 && -entry.rsb > w) entry.rsb = kCleanUpBearing;
    }
    // Runs after the corrections so that it averages the corrected sides: 50 and 100 become 75
    // each. An odd positive total loses one unit.
    if (raster->Symmetric() > kCleanUpSymmetric) entry.lsb = entry.rsb = (entry.lsb + entry.rsb) / 2;
  }
}

}  // namespace quillane

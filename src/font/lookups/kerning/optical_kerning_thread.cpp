/*
 * Fills a pair adjustment lookup with kerning values from the optical metrics engine. One mode
 * groups the font's Latin glyphs into left and right classes, hands those to the feature set, adds
 * a rule for each pair of classes with a usable value and finally deletes the classes that no rule
 * refers to. The other mode keeps the rules of the lookup and only rewrites their values. Both
 * poll Terminated as they go and return early, and DoExecute then raises the abort.
 */
#include "font/lookups/kerning/optical_kerning_thread.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layers.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/font_masters.h"
#include "rtl/utf.h"
#include "templates/metrics/optical_metrics.h"
#include "translation/language_manager.h"

namespace quillane {

namespace {

const TSnippetRec kAnalyzingProgress{"Metrics.AnalyzingProgress", "Analyzing character: %s"};

// ASCII letters only; accented letters are classed and kerned but do not serve as the characters
// the engine compares glyph sides against.
bool IsBasicLetter(int32_t aCodePoint) {
  return (aCodePoint >= 'A' && aCodePoint <= 'Z') || (aCodePoint >= 'a' && aCodePoint <= 'z');
}

// The kerning value fits the 16-bit XAdvance: beyond it, it is clamped
// rather than wrapped into a value of the other sign.
int16_t ClampToInt16(int64_t aValue) { return static_cast<int16_t>(std::clamp<int64_t>(aValue, -32768, 32767)); }

// The value of a pair between two glyphs: the optical value less the
// bearings the glyphs have already; false without default-master layers.
bool PairValue(const TKernPair& aPair, const TGlyphContainer& aLeft, const TGlyphContainer& aRight, int64_t& aValue) {
  const TGlyphLayerMaster* left = aLeft.Layers().DefaultMaster();
  const TGlyphLayerMaster* right = aRight.Layers().DefaultMaster();
  if (left == nullptr || right == nullptr) return false;
  // With an optical value of 40, a right bearing of 30 and a left bearing of 25 the result is 40 -
  // 30 - 25 = -15, so the pair moves 15 units closer.
  aValue = static_cast<int64_t>(aPair.Value) - left->Metrics().IntValueRSB() - right->Metrics().IntValueLSB();
  return true;
}

// Owns the classes of a run until they are handed to the feature set.
struct TWorkingClasses {
  // The list holds plain pointers to the same objects in the same order. It stays usable after the
  // unique_ptrs are moved to the feature set, since the objects themselves do not move.
  std::vector<std::unique_ptr<TGlyphClass>> owned;
  TGlyphClassList list;
  explicit TWorkingClasses(TOpenTypeFeatureSet* aSet) : list(aSet, false) {}
  TGlyphClass* Add(std::unique_ptr<TGlyphClass> aClass) {
    owned.push_back(std::move(aClass));
    list.Add(owned.back().get());
    return owned.back().get();
  }
};

}  // namespace

// The abort is raised here, once the chosen mode has returned and its local objects are gone.
void TOpticalKerningThread::DoExecute() {
  if (PerformOnExistingLookup)
    RecomputeExistingLookup();
  else
    BuildNewKerning();
  if (Terminated()) RaiseAborted();
}

void TOpticalKerningThread::Progress(int32_t aCodePoint, double aPercentage) {
  UpdateProgress(FormatSnippet(kAnalyzingProgress, {CodePointToUtf8(static_cast<uint32_t>(aCodePoint))}),
                 static_cast<int32_t>(std::lround(aPercentage)));
}

// Needs a lookup whose first subtable is a pair subtable, which the cast below takes for granted.
// Pairs already in that subtable are not removed.
void TOpticalKerningThread::BuildNewKerning() {
  IOpticalKerningMetrics& metrics = *OpticalMetrics;
  TOpenTypeFeatureSet* set = Lookup->FeatureSet();
  auto* sub = static_cast<TGPOSPairLookupSub*>(Lookup->SubTables().Items(0));
  TFontContainer& font = *metrics.FontContainer();
  const TOpticalKerningOptions options = metrics.KerningOptions();

  metrics.SetRasterHeight(100);
  // Both callbacks capture this object, so the engine may call them only while it is alive.
  metrics.RouteEvents(
      [this](const std::string& aAction, double aProgress) {
        UpdateProgress(aAction, static_cast<int32_t>(std::lround(aProgress)));
      },
      [this] { return Terminated(); });
  // Cleared after the raster height is set, so nothing cached before this run is used in it.
  metrics.Clear();

  TCharList chars;
  TCharList basicLetters;
  const uint32_t latn = LayoutTagValue("latn");
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const int32_t cp = font.Glyphs().Items(i)->FirstCodePoint();
    // Without a positive code point there is no character to classify or to ask the engine about.
    if (cp < 1) continue;
    // When no script table is loaded no glyph passes, and the run ends without classes or pairs.
    if (UnicodeScripts == nullptr || UnicodeScripts->GetScript(cp) != latn) continue;
    if (options.Figures == 0 && cp >= '0' && cp <= '9') continue;
    chars.push_back(cp);
    if (IsBasicLetter(cp)) basicLetters.push_back(cp);
  }
  if (Terminated()) return;

  TWorkingClasses left(set), right(set);
  // The same characters are grouped twice, as first and as second glyph of a pair. The engine sees
  // the classes made so far, so the grouping depends on the order of the glyphs in the font.
  for (const bool isLeft : {true, false}) {
    TWorkingClasses& classes = isLeft ? left : right;
    const int32_t n = chars.Count();
    for (int32_t i = 0; i < n; ++i) {
      TGlyphContainer* glyph = nullptr;
      if (!font.GlyphByCodepoint(chars[static_cast<size_t>(i)], glyph) || glyph == nullptr) continue;
      TGlyphClass* match = isLeft ? metrics.FindMatchingGlyphClassLeft(classes.list, glyph, basicLetters, true)
                                  : metrics.FindMatchingGlyphClassRight(classes.list, glyph, basicLetters, true);
      if (match != nullptr) {
        match->AddUniqueByGlyph(glyph);
      } else {
        // A glyph that matches no class starts its own, which later glyphs may join.
        auto created = std::make_unique<TGlyphClass>(set, gcsAuto);
        created->AddUniqueByGlyph(glyph);
        classes.Add(std::move(created));
      }
      // The left pass covers 0 to 25 percent and the right pass 25 to 50: item 50 of 200 on the
      // right reports 25 + 6.25 = 31.25, shown as 31.
      Progress(chars[static_cast<size_t>(i)], (isLeft ? 0.0 : 25.0) + 25.0 * i / n);
      // Up to here the feature set has received nothing; the classes are freed with the two local
      // owners.
      if (Terminated()) return;
    }
  }

  // The feature set owns the classes from here on.
  std::vector<TGlyphClass*> handed;
  for (const bool isLeft : {true, false}) {
    TWorkingClasses& classes = isLeft ? left : right;
    for (std::unique_ptr<TGlyphClass>& cls : classes.owned) {
      cls->SortByCodePoint();
      // Named before it is added, so the name is sought against the classes already in the set,
      // including those handed over earlier in this loop.
      set->GlyphClasses().CreateUniqueAutoClassName(*cls, isLeft ? "Kern_First" : "Kern_Second");
      // The pointer has to be taken before the move below, which leaves cls empty.
      handed.push_back(cls.get());
      set->GlyphClasses().Add(std::move(cls));
    }
  }

  TFontMaster* defaultMaster = font.FontMasters().DefaultMaster();
  const int32_t nL = left.list.ItemCount();
  const int32_t nR = right.list.ItemCount();
  bool aborted = false;
  for (int32_t i = 0; i < nL && !aborted; ++i) {
    TGlyphClass* l = left.list.GetItem(i);
    // The primary glyph speaks for its whole class: the value measured between two primaries
    // applies to every glyph pair of the two classes.
    TGlyphContainer* lGlyph = l->PrimaryGlyph();
    const int32_t cL = lGlyph->FirstCodePoint();
    for (int32_t j = 0; j < nR; ++j) {
      TGlyphClass* r = right.list.GetItem(j);
      TGlyphContainer* rGlyph = r->PrimaryGlyph();
      const int32_t cR = rGlyph->FirstCodePoint();
      const TUnicodeMapping* infoL = UnicodeCodePointInfo(cL);
      const TUnicodeMapping* infoR = UnicodeCodePointInfo(cR);
      bool skip = false;
      // A character without Unicode data is never excluded. The order matters: ExcludeLowerUpper
      // drops a before V but keeps V before a.
      if (infoL != nullptr && infoR != nullptr) {
        if (options.ExcludeLowerUpper && infoL->GeneralCategory == gcLowercaseLetter &&
            infoR->GeneralCategory == gcUppercaseLetter)
          skip = true;
        if (options.ExcludeLowerLower && infoL->GeneralCategory == gcLowercaseLetter &&
            infoR->GeneralCategory == gcLowercaseLetter)
          skip = true;
      }
      if (!skip) {
        TKernPair* pair = metrics.KernValueOfChars(cL, cR);
        int64_t value = 0;
        // With a TrimValue of 5 a value of -4 is dropped and -5 is kept; with 0 even pairs of
        // value 0 get a rule.
        if (pair != nullptr && pair->Found && PairValue(*pair, *lGlyph, *rGlyph, value) &&
            std::abs(value) >= options.TrimValue) {
          // The new rule holds both classes, and the cleanup at the end deletes those whose count
          // is still zero.
          l->Reference();
          r->Reference();
          TGPOSPair& rule = sub->AddPair(l, r);
          // Emptied first, so that the default master's layer added next is the only one on each
          // side.
          rule.LayersFirst().Clear();
          rule.LayersSecond().Clear();
          // The kerning goes wholly into the advance of the first glyph; the second side gets a
          // layer but no value here.
          rule.LayersFirst().AddMaster(defaultMaster).Value().SetXAdvance(ClampToInt16(value));
          rule.LayersSecond().AddMaster(defaultMaster);
        }
      }
      // Pairs take the second half: with 4 left and 5 right classes, i = 2 and j = 0 give 50 + 50
      // * 10 / 20 = 75. The product is formed in double, so large counts cannot overflow.
      Progress(cL, 50.0 + 50.0 * (static_cast<double>(i) * nR + j) / (static_cast<double>(nL) * nR));
      if (Terminated()) {
        // The break leaves only the inner loop; the flag stops the outer one and skips the
        // cleanup.
        aborted = true;
        break;
      }
    }
  }
  if (aborted) return;
  // Goes through this run's classes only, so unused classes from elsewhere stay. The index is
  // looked up each time because earlier deletions shift it.
  for (TGlyphClass* cls : handed)
    if (cls->ReferenceCount() == 0) set->GlyphClasses().Delete(set->GlyphClasses().IndexOf(cls));
}

// Rules, classes and the values of other masters stay; only the first glyph's default-master
// advance changes. Raster height and caches are used as the engine has them.
void TOpticalKerningThread::RecomputeExistingLookup() {
  const int32_t total = Lookup->ItemCount();
  // Besides having nothing to do, an empty lookup would make the percentage below divide by zero.
  if (total == 0) return;
  int32_t counter = 0;
  for (int32_t s = 0; s < Lookup->SubTables().Count(); ++s) {
    auto* sub = static_cast<TGPOSPairLookupSub*>(Lookup->SubTables().Items(s));
    for (int32_t i = 0; i < sub->Items().Count(); ++i) {
      // Counts across all subtables and before any skip, so the percentage does not restart with
      // each subtable.
      ++counter;
      TGPOSPair& rule = sub->Items().Items(i);
      TGlyphContainer* first = rule.ClassFirst()->PrimaryGlyph();
      TGlyphContainer* second = rule.ClassSecond()->PrimaryGlyph();
      TKernPair* pair = OpticalMetrics->KernValueOfGlyphIndexes(first->GlyphIndex(), second->GlyphIndex(),
                                                                first->FirstCodePoint(), second->FirstCodePoint());
      // A rule the engine has no answer for keeps its old value.
      if (pair == nullptr || !pair->Found) continue;
      int64_t value = 0;
      // TrimValue is not applied here, so small values are written as well.
      if (PairValue(*pair, *first, *second, value)) {
        if (TGPOSValueLayerMasterPrimary* layer = rule.LayersFirst().DefaultMaster())
          layer->Value().SetXAdvance(ClampToInt16(value));
      }
      Progress(first->FirstCodePoint(), 100.0 * counter / total);
      if (Terminated()) break;
    }
  }
}

}  // namespace quillane

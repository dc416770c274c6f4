/*
 * Repairs the characters of a script segment that need special care with combining marks. One step
 * splits the Thai and Lao "am" vowels into a mark and a letter; the other walks the segment, feeds
 * each nonspacing mark to a checker for the script and inserts a dotted circle where the checker
 * refuses it. The checkers differ in their class tables, and Arabic adds a rule of its own. Both
 * steps change the positions while walking them by index, so the direction of each loop and its
 * index corrections matter. Both pass over positions without IncludeGSUB or a Unicode mapping.
 */
#include "font/layout/shaping/invalid_marks.h"

#include <algorithm>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/layout/shaping/script_segment.h"
#include "font/layout/shaping/script_tags.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/format.h"

namespace quillane {

namespace {

using TClasses = std::vector<std::vector<int32_t>>;

// The first two rows must stay first: the Arabic IsValid reads them as counters 0 and 1. The table
// is static because the checkers keep a reference to it, not a copy.
const TClasses& ArabicClasses() {
  static const TClasses classes{
      {0x064B, 0x064C, 0x064E, 0x064F, 0x0652, 0x0657, 0x0658, 0x06E1},                  // DIAC1
      {0x064D, 0x0650, 0x0656},                                                          // DIAC2
      {0x0651},                                                                          // DIAC3
      {0x0659, 0x06DF, 0x06E0, 0x06E2, 0x06E4, 0x06E7, 0x06E8, 0x06EB, 0x06EC},          // DIAC4
      {0x06E3, 0x06EA, 0x06ED},                                                          // DIAC5
      {0x0670},                                                                          // DIAC6
      {0x0653},                                                                          // DIAC7
      {0x0654, 0x0655}};                                                                 // DIAC8
  return classes;
}

// No code point stands in two rows, so the order of the rows has no effect. Marks in different
// rows may share a base, but 0x05C1 and 0x05C2 share a row and refuse each other.
const TClasses& HebrewClasses() {
  static const TClasses classes{
      {0x05BB},                          // DIAC
      {0x0599, 0x05A1, 0x05A9, 0x05AE},  // CANT1
      {0x0597, 0x05A8, 0x05AC},          // CANT2
      {0x05A7, 0x05AB},                  // CANT3
      {0x0598, 0x059C, 0x059E, 0x059F},  // CANT4
      {0x059D, 0x05A0},                  // CANT5
      {0x059B, 0x05A5},                  // CANT6
      {0x0591, 0x05A3, 0x05A6},          // CANT7
      {0x0596, 0x05A4, 0x05AA},          // CANT8
      {0x059A, 0x05AD},                  // CANT9
      {0x05AF},                          // CANT10
      {0x05BC},                          // DAGESH
      {0x05C4},                          // DOTABV
      {0x05B9},                          // HOLAM
      {0x05BD},                          // METEG
      {0x05B7},                          // PATAH
      {0x05B8},                          // QAMATS
      {0x05BF},                          // RAFE
      {0x05C1, 0x05C2}};                 // SHINSIN
  return classes;
}

// A vowel such as 0x0E34 and a tone mark such as 0x0E48 are in different rows and may stand
// together; two tone marks, 0x0E48 and 0x0E49, may not.
const TClasses& ThaiClasses() {
  static const TClasses classes{
      {0x0E31, 0x0E34, 0x0E35, 0x0E36, 0x0E37},  // ABOVE1
      {0x0E47, 0x0E4D},                          // ABOVE2
      {0x0E48, 0x0E49, 0x0E4A, 0x0E4B},          // ABOVE3
      {0x0E4C, 0x0E4E},                          // ABOVE4
      {0x0E38, 0x0E39},                          // BELOW1
      {0x0E3A},                                  // BELOW2
      {0x0E33}};                                 // AM
  return classes;
}

const TClasses& LaoClasses() {
  static const TClasses classes{
      {0x0EB1, 0x0EB4, 0x0EB5, 0x0EB6, 0x0EB7, 0x0EBB, 0x0ECD},  // ABOVE1
      {0x0EC8, 0x0EC9, 0x0ECA, 0x0ECB, 0x0ECC},                  // ABOVE2
      {0x0EBC},                                                  // BELOW1
      {0x0EB8, 0x0EB9}};                                         // BELOW2
  return classes;
}

constexpr int32_t kDottedCircle = 0x25CC;

}  // namespace

// ---- checkers

TTableInvalidCombiningMarks::TTableInvalidCombiningMarks(const TClasses& aClasses)
    : fClasses(aClasses), fCounters(aClasses.size(), 0) {}

void TTableInvalidCombiningMarks::Reset() { std::fill(fCounters.begin(), fCounters.end(), 0); }

// A mark that is in no row is never the cause of a refusal, however often it repeats.
void TTableInvalidCombiningMarks::AddMark(int32_t aCodepoint) {
  for (size_t c = 0; c < fClasses.size(); ++c) {
    const std::vector<int32_t>& members = fClasses[c];
    if (std::find(members.begin(), members.end(), aCodepoint) != members.end()) {
      ++fCounters[c];
      return;
    }
  }
}

bool TTableInvalidCombiningMarks::IsValid() const {
  // A counter that has reached 2 stays there until Reset, so every later mark on the same base is
  // refused as well.
  return std::all_of(fCounters.begin(), fCounters.end(), [](int32_t n) { return n <= 1; });
}

TInvalidCombiningMarksArabic::TInvalidCombiningMarksArabic() : TTableInvalidCombiningMarks(ArabicClasses()) {}

bool TInvalidCombiningMarksArabic::IsValid() const {
  // 0x064E with 0x0650 fails here although each of their counters is only 1.
  if (Counter(0) > 0 && Counter(1) > 0) return false;
  return TTableInvalidCombiningMarks::IsValid();
}

TInvalidCombiningMarksHebrew::TInvalidCombiningMarksHebrew() : TTableInvalidCombiningMarks(HebrewClasses()) {}
TInvalidCombiningMarksThai::TInvalidCombiningMarksThai() : TTableInvalidCombiningMarks(ThaiClasses()) {}
TInvalidCombiningMarksLao::TInvalidCombiningMarksLao() : TTableInvalidCombiningMarks(LaoClasses()) {}

std::unique_ptr<TAbstractInvalidCombiningMarks> InvalidCombiningMarksFor(uint32_t aScript) {
  if (aScript == kScriptTagLao) return std::make_unique<TInvalidCombiningMarksLao>();
  if (aScript == kScriptTagArab) return std::make_unique<TInvalidCombiningMarksArabic>();
  if (aScript == kScriptTagThai) return std::make_unique<TInvalidCombiningMarksThai>();
  if (aScript == kScriptTagHebr) return std::make_unique<TInvalidCombiningMarksHebrew>();
  return nullptr;
}

// ---- the segment's repair

void TScriptSegment::SplitAM() {
  // Tests the index first, so callers may ask for i - 1 or i - 2 at the start of the segment.
  auto qualifies = [this](int32_t aIndex) {
    return ValidIndex(aIndex) && Items(aIndex).IncludeGSUB && Items(aIndex).UnicodeMapping() != nullptr;
  };
  if (fScript == kScriptTagLao) {
    TGlyphContainer* nigghahit = GlyphFor(0x0ECD);
    TGlyphContainer* aa = GlyphFor(0x0EB2);
    // Both parts are needed; with either glyph absent the vowel stays whole.
    if (nigghahit == nullptr || aa == nullptr) return;
    // Backwards, because each split makes the segment one longer: the indexes still to be visited
    // do not change.
    for (int32_t i = Count() - 1; i >= 0; --i) {
      if (!qualifies(i) || Items(i).OriginalCodepoint() != 0x0EB3) continue;
      // Split only after exactly one nonspacing mark that follows a position of another category;
      // an "am" directly after its consonant stays as it is.
      if (!qualifies(i - 2) || Items(i - 2).OriginalGeneralCategory() == gcNonspacingMark) continue;
      if (!qualifies(i - 1) || Items(i - 1).OriginalGeneralCategory() != gcNonspacingMark) continue;
      fDebugData->StorePlain(
          Format("Analyze characters; index %d : vowelsignam-lao -> niggahitacomb-lao and vowelsignaa-lao", {i}));
      DeletePosition(i);
      // The new mark goes before the existing one, next to the base: consonant, tone, am at 0, 1,
      // 2 becomes consonant, niggahita, tone, aa, with the last inserted at 3.
      InsertSubGlyph(i - 1, nigghahit, nullptr);
      InsertSubGlyph(i + 1, aa, nullptr);
    }
  } else if (fScript == kScriptTagThai) {
    TGlyphContainer* nikhahit = GlyphFor(0x0E4D);
    TGlyphContainer* aa = GlyphFor(0x0E32);
    if (nikhahit == nullptr || aa == nullptr) return;
    for (int32_t i = Count() - 1; i >= 0; --i) {
      if (!qualifies(i) || Items(i).OriginalCodepoint() != 0x0E33) continue;
      fDebugData->StorePlain(
          Format("Analyze characters; index %d :saraam-thai -> nikhahitcomb-thai and saraaa-thai", {i}));
      DeletePosition(i);
      // Thai sets no condition on what comes before, and both parts take the place of the vowel:
      // an "am" at index 1 becomes nikhahit at 1 and aa at 2.
      InsertSubGlyph(i, nikhahit, nullptr);
      InsertSubGlyph(i + 1, aa, nullptr);
    }
  }
}

void TScriptSegment::CheckInvalidMarks() {
  std::unique_ptr<TAbstractInvalidCombiningMarks> checker = InvalidCombiningMarksFor(fScript);
  if (checker == nullptr || Count() == 0) return;
  checker->Reset();
  bool baseSeen = false;
  // Count is read anew on each turn, as every inserted circle lengthens the segment.
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphPositioning& g = Items(i);
    // A position passed over here neither counts as a base nor resets the counters, so a mark
    // after it still belongs to the earlier base.
    if (!g.IncludeGSUB || g.UnicodeMapping() == nullptr) continue;
    if (g.OriginalGeneralCategory() != gcNonspacingMark) {
      baseSeen = true;
      checker->Reset();
      continue;
    }
    // A mark before the first base is refused without being counted.
    bool valid = baseSeen;
    if (valid) {
      checker->AddMark(g.OriginalCodepoint());
      valid = checker->IsValid();
    }
    if (!valid) {
      fDebugData->StoreInvalidCombiningMarks(
          Format("Inserted dotted circle at index %d because of invalid combining marks", {i}));
      // g is not used after this insertion. The circle does not reset the counters, since the loop
      // never visits it.
      InsertDottedCircle(i);
      ++i;  // the mark now stands one further on and is not examined again
    }
  }
}

TGlyphPositioning& TScriptSegment::InsertDottedCircle(int32_t aIndex) {
  TGlyphContainer* circle = GlyphFor(kDottedCircle);
  // A font without U+25CC shows its glyph 0 instead, so a refused mark still gets something to
  // stand on.
  if (circle == nullptr) circle = FontContainer()->Glyph(0);
  return Insert(aIndex, std::make_unique<TGlyphPositioning>(this, circle, fLayerInstance->Layer(),
                                                            static_cast<TGlyphPositioning*>(nullptr)));
}

}  // namespace quillane

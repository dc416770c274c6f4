/*
 * Turns text into a run of script segments holding glyph positions, and applies whole-run steps to
 * those segments in order. Plain text, glyph names and smart text all end in the long form of
 * AddGlyph, which decides whether a character joins the last segment or opens another. Feature
 * settings take a different path: they become a segment without glyphs, placed in the run where
 * they occurred in the text. Once the text is in, Prepare settles the scripts still neutral and
 * starts the clock that OutOfTime reads.
 */
#include "font/layout/shaping/glyph_run.h"

#include <algorithm>
#include <cmath>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/smart_text.h"
#include "font/container/unicode/unicode_names.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/layout/shaping/script_tags.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/opentype_registries.h"
#include "font/primitives/single_byte_encodings.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// Ends a glyph name after a slash. The 0 is the sentinel AddText appends, and 0x7F and above end
// the name too, so a name holds ASCII only.
bool IsDelimiter(uint32_t aCode) {
  return aCode == 0 || aCode == ' ' || aCode == '/' || aCode == '?' || aCode == '\\' || aCode >= 0x7F;
}

}  // namespace

// ---- life

TGlyphRun::TGlyphRun(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer),
      fMissingChars(std::make_unique<TIntegerList>()),
      fDebugRoot(std::make_unique<TOTLFDebugRoot>(this)) {
  Init();
}

TGlyphRun::~TGlyphRun() {
  // The trace goes first: positions only refer to its actions.
  fDebugRoot.reset();
  Clear();
}

// The fixed seed makes Random give the same sequence after every reset, so equal calls in equal
// order repeat their results.
void TGlyphRun::Init() {
  fRandom.seed(123);
  fDefaultScript = kScriptTagLatn;
  fLastInternalIndex = 0;
  fLineCount = 0;
}

// Empties the run for new text with the same font. The break point index is left as it was; only
// its enabling is set here. The trace is cleared before the segments, the same order as in the
// destructor.
void TGlyphRun::ClearAndInit(bool aEnableBreakPoint) {
  fEnableBreakPoint = aEnableBreakPoint;
  fMissingChars->Clear();
  fDebugRoot->Clear();
  Clear();
  Init();
}

// ---- adding text

void TGlyphRun::AddText(const std::string& aText, TGlyphContainer* aActiveGlyph, TBaseLayer* aLayer) {
  // The text is decoded first and closed with a 0, so a name at the very end still meets a
  // delimiter. A 0 inside the text adds nothing.
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < aText.size();) codes.push_back(NextCodePoint(aText, pos));
  codes.push_back(0);
  size_t i = 0;
  while (i < codes.size()) {
    const uint32_t c = codes[i];
    if (c != '/') {
      if (c != 0) AddChar(static_cast<int32_t>(c), nullptr, aLayer);
      ++i;
      continue;
    }
    const size_t slash = i;
    std::string name;
    size_t j = i + 1;
    while (j < codes.size() && !IsDelimiter(codes[j])) {
      // Control codes do not end a name, they are just left out of it. The cast loses nothing,
      // since codes from 0x7F up have already stopped the loop.
      if (codes[j] >= 0x21) name += static_cast<char>(codes[j]);
      ++j;
    }
    const uint32_t delimiter = j < codes.size() ? codes[j] : 0;
    TGlyphContainer* glyph = nullptr;
    // "/?" stands for the active glyph, or glyph 0 with code point -1 when there is none. The
    // question mark is consumed with it.
    if (name.empty() && delimiter == '?') {
      if (aActiveGlyph != nullptr) {
        AddGlyph(aActiveGlyph, aLayer);
      } else {
        AddNotDef(nullptr, -1, aLayer);
      }
      i = j + 1;
    } else if (name.empty() && delimiter == '/') {
      AddChar('/', nullptr, aLayer);
      i = j + 1;
    } else if (name.rfind("otsettings", 0) == 0) {
      // 10 is the length of "otsettings": "/otsettings+liga-kern x" passes on "+liga-kern",
      // swallows the space and continues at x.
      AddFeatureSettings(name.substr(10));
      i = delimiter == ' ' ? j + 1 : j;
    } else if (name == "newline") {
      AddChar(kNewLineCodepoint, nullptr, aLayer);
      i = delimiter == ' ' ? j + 1 : j;
    } else if (!name.empty() && fFontContainer->GlyphFromDefinition(name, glyph)) {
      // A mapped glyph goes through AddChar so that it gets the script and bidi class of its
      // character; an unmapped one is added directly with code point -1.
      if (glyph->IsMapped()) {
        AddChar(glyph->FirstCodePoint(), nullptr, aLayer);
      } else {
        AddGlyph(glyph, nullptr, -1, true, aLayer);
      }
      // Only a backslash is swallowed here. "/a\b" gives glyph a and then the character b, "/a b"
      // keeps the space as text, and in "/a/b" the second slash stays to start the next name.
      i = delimiter == '\\' ? j + 1 : j;
    } else {
      // An unknown name is plain text: the slash is added alone and reading resumes right behind
      // it, so the characters of the name follow one by one.
      AddChar('/', nullptr, aLayer);
      i = slash + 1;
    }
  }
}

void TGlyphRun::AddString(const std::string& aText, TBaseLayer* aLayer) {
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < aText.size();) codes.push_back(NextCodePoint(aText, pos));
  for (size_t i = 0; i < codes.size(); ++i) {
    // Of a CR LF pair only the LF is added, giving one line break. A CR on its own goes through
    // AddChar like other characters.
    if (codes[i] == 13 && i + 1 < codes.size() && codes[i + 1] == 10) continue;
    AddChar(static_cast<int32_t>(codes[i]), nullptr, aLayer);
  }
}

int32_t TGlyphRun::SymbolCode(int32_t aCodepoint) const {
  if (fFontContainer->IsSymbol() && aCodepoint < 0xF000) return UnicodeToSymbolCode(aCodepoint);
  return aCodepoint;
}

void TGlyphRun::AddMissingChar(int32_t aCodepoint) { fMissingChars->AddUnique(aCodepoint); }

// Adds the glyph for a character, or glyph 0 when the font has none, noting the code as missing. A
// tab is treated and recorded as a space. The position stores the code after SymbolCode, not the
// one passed in. Returns null only for a font without glyphs.
TGlyphPositioning* TGlyphRun::AddChar(int32_t aUCS4Char, TSmartChar* aSmartChar, TBaseLayer* aLayer) {
  int32_t code = aUCS4Char;
  if (code == 9) code = 32;
  // A line break stays one in a symbol font too.
  if (code == kNewLineCodepoint) return AddNotDef(aSmartChar, kNewLineCodepoint, aLayer);
  code = SymbolCode(code);
  TGlyphContainer* glyph = nullptr;
  if (code != 0 && fFontContainer->GlyphByCodepoint(code, glyph)) return AddGlyph(glyph, aSmartChar, code, true, aLayer);
  AddMissingChar(code);
  return AddNotDef(aSmartChar, code, aLayer);
}

// Glyph 0 is added with substitution switched off, while the code point it stands in for is kept,
// which is how a line break stays recognizable. Null when the font has no glyphs at all.
TGlyphPositioning* TGlyphRun::AddNotDef(TSmartChar* aSmartChar, int32_t aCodepoint, TBaseLayer* aLayer) {
  if (fFontContainer->GlyphCount() == 0) return nullptr;
  return AddGlyph(fFontContainer->Glyph(0), aSmartChar, aCodepoint, false, aLayer);
}

TScriptSegment& TGlyphRun::AddSegment(uint32_t aScript, TBidiClass aBidiClass, TBaseLayer* aLayer) {
  return Add(std::make_unique<TScriptSegment>(this, aScript, aBidiClass, aLayer));
}

TGlyphPositioning* TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar, int32_t aOriginalCodepoint,
                                       bool aAllowGSUB, TBaseLayer* aLayer) {
  TBidiClass bidi = bcUnknown;
  if (const TUnicodeMapping* mapping = UnicodeCodePointInfo(aOriginalCodepoint)) bidi = mapping->BidiClass;
  // Digits count as left-to-right whatever the Unicode table says, so a digit after text in a
  // right-to-left script opens its own segment below.
  if (aOriginalCodepoint >= '0' && aOriginalCodepoint <= '9') bidi = bcLeftToRight;
  const uint32_t script = UnicodeScripts != nullptr ? UnicodeScripts->GetScript(aOriginalCodepoint) : 0;
  const bool newRTL = IsRightToLeftScript(TOpenTypeScriptTag(script));

  TScriptSegment* segment = nullptr;
  if (Count() > 0) {
    TScriptSegment& last = Items(Count() - 1);
    const bool lastRTL = IsRightToLeftScript(TOpenTypeScriptTag(last.Script()));
    // The last segment can take the character only at the same layer, when it is not a settings
    // segment, has not ended with a line break and the directions do not clash. Otherwise segment
    // stays null and a new one is opened.
    if (last.LayerInstance().Matches(aLayer) && !last.FeatureTagsOnly() && !(lastRTL && bidi == bcLeftToRight) &&
        !(newRTL && last.BidiClass() == bcLeftToRight) && !last.EndsWithNewLine()) {
      // A segment that has held only neutral characters so far adopts the first real script that
      // arrives. This has to precede the script comparison in the next line, which would otherwise
      // see the old neutral script.
      if (IsNeutralScript(last.Script()) && !IsNeutralScript(script)) last.UpdateScriptAndDirection(script, bidi);
      if (IsNeutralScript(script) || script == last.Script()) segment = &last;
    }
  }
  if (segment == nullptr) {
    segment = &AddSegment(script, bidi, aLayer);
    if (Count() > 1 && bidi == bcLeftToRight) {
      // Spaces at the end of the previous segment start the new one.
      // Inserted at the front, so several spaces keep their order.
      TScriptSegment& previous = Items(Count() - 2);
      // The previous segment may be left with no glyphs; it stays in the run, so segments can be
      // empty.
      while (previous.Count() > 0 && previous.Items(previous.Count() - 1).OriginalCodepoint() == 0x20) {
        std::unique_ptr<TGlyphPositioning> space = previous.Extract(previous.Count() - 1);
        // The position carries a pointer back to its segment, which must change along with the
        // owner.
        space->SetScriptSegment(segment);
        segment->Insert(0, std::move(space));
      }
    }
  }
  TGlyphPositioning& position =
      segment->Insert(segment->Count(), std::make_unique<TGlyphPositioning>(segment, aGlyph, aLayer, aSmartChar,
                                                                           aOriginalCodepoint));
  position.IncludeGSUB = aAllowGSUB;
  position.SetBidiClass(bidi);
  return &position;
}

TGlyphPositioning& TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer) {
  return *AddGlyph(aGlyph, nullptr, aGlyph->FirstCodePoint(), true, aLayer);
}

// Adds a segment that carries only feature tags, with script, direction and layer copied from the
// last one. AddGlyph does not extend such a segment, so following text starts another. For
// "=liga+kern-calt" the current tags are marked for clearing, liga and kern are included and calt
// is excluded.
void TGlyphRun::AddFeatureSettings(const std::string& aSettings) {
  uint32_t script = kScriptTagLatn;
  TBidiClass bidi = bcLeftToRight;
  TBaseLayer* layer = nullptr;
  if (Count() > 0) {
    const TScriptSegment& last = Items(Count() - 1);
    script = last.Script();
    bidi = last.BidiClass();
    layer = last.LayerInstance().Layer();
  }
  TScriptSegment& segment = AddSegment(script, bidi, layer);
  segment.SetFeatureTagsOnly(true);
  std::string text = Trim(aSettings);
  bool first = true;
  while (!text.empty()) {
    // The first character is always taken as the sign, so a setting that starts without one is
    // dropped up to the next plus or minus.
    const char sign = text[0];
    text.erase(0, 1);
    const size_t end = text.find_first_of("+-");
    const std::string token = text.substr(0, end);
    text = end == std::string::npos ? std::string() : text.substr(end);
    const bool include = sign == '+' || (sign == '=' && first);
    const bool exclude = sign == '-';
    if (sign == '=' && first) segment.SetClearCurrentFeatureTags(true);
    first = false;
    if (!include && !exclude) continue;
    uint32_t tag = 0;
    if (token == "normalize") {
      tag = kNormalizeFeatureTag;
    } else {
      TOpenTypeFeatureTagRec rec;
      // A token that is no feature tag is skipped; the ones after it still count.
      if (!StringToFeatureTag(token, rec)) continue;
      tag = rec.Signature;
    }
    (include ? segment.FeatureTagsInclude() : segment.FeatureTagsExclude()).AddFeature(tag);
  }
}

// Adds one position per smart character and returns the one at the caret. The caret's character or
// named glyph is added with substitution off. Entries that give no glyph get glyph 0 with code
// point -1, so positions and entries stay in step as long as the font has glyphs.
TGlyphPositioning* TGlyphRun::AddSmartText(TSmartText& aSmartText, TBaseLayer* aLayer) {
  TGlyphPositioning* result = nullptr;
  const int32_t caret = aSmartText.Current();
  TSmartChar* atCaret = aSmartText.Items(caret);
  for (int32_t i = 0; i < aSmartText.Count(); ++i) {
    TSmartChar* entry = aSmartText.Items(i);
    const bool current = i == caret;
    TSmartChar* source = entry;
    if (entry->CharType() == ctPlaceholder) {
      // A placeholder shows whatever stands at the caret, but the new position is still tied to
      // the placeholder's own entry. If the caret itself is on a placeholder there is nothing to
      // copy, and glyph 0 is used.
      source = !current && atCaret != nullptr && atCaret->CharType() != ctPlaceholder ? atCaret : nullptr;
    }
    TGlyphPositioning* added = nullptr;
    if (source != nullptr) {
      switch (source->CharType()) {
        case ctChar: {
          const int32_t code = source->CodePoint();
          TGlyphContainer* glyph = nullptr;
          if (code > 0 && fFontContainer->GlyphByCodepoint(SymbolCode(code), glyph)) {
            added = AddGlyph(glyph, entry, code, !current, aLayer);
          } else {
            AddMissingChar(code);
          }
          break;
        }
        case ctGlyph: {
          TGlyphContainer* glyph = nullptr;
          if (fFontContainer->GlyphFromDefinition(source->GlyphName(), glyph)) {
            added = AddGlyph(glyph, entry, glyph->PreferredCodePoint(), !current, aLayer);
          }
          break;
        }
        case ctNewline:
          added = AddChar(kNewLineCodepoint, entry, aLayer);
          break;
        default:
          break;
      }
    }
    if (added == nullptr) added = AddNotDef(entry, -1, aLayer);
    if (current && added != nullptr) {
      added->SetIsCurrent(true);
      result = added;
    }
  }
  return result;
}

// ---- shaping

void TGlyphRun::Prepare(int32_t aTimeout) {
  // To be called after the text is added and before OutOfTime is asked, since the start tick is
  // taken here. Segments still neutral get the default script, itself forced to a real one first,
  // and keep their bidi class; FixBidi runs after that so it works on the final script.
  fTimeout = aTimeout;
  fStartTick = GetTickCount();
  if (IsNeutralScript(fDefaultScript)) fDefaultScript = kScriptTagLatn;
  for (int32_t i = 0; i < Count(); ++i) {
    TScriptSegment& segment = Items(i);
    if (IsNeutralScript(segment.Script())) segment.UpdateScriptAndDirection(fDefaultScript, segment.BidiClass());
    segment.FixBidi();
  }
}

// A timeout of 0 or less means no limit. With 500, an elapsed count of 500 is still in time and
// 501 is not.
bool TGlyphRun::OutOfTime() const {
  if (fTimeout <= 0) return false;
  return GetTickCount() - fStartTick > static_cast<uint32_t>(fTimeout);
}

// Gives 0 to aRange - 1. A range below 1 returns 0 without drawing, so the sequence does not
// advance.
int32_t TGlyphRun::Random(int32_t aRange) {
  if (aRange < 1) return 0;
  return static_cast<int32_t>(fRandom() % static_cast<uint32_t>(aRange));
}

// True from the break point onward, not just at it, so a step that jumps past the index still
// stops. A negative index means no break point.
bool TGlyphRun::AtBreakPoint() const {
  return fEnableBreakPoint && fBreakPointIndex >= 0 && fLastInternalIndex >= fBreakPointIndex;
}

// Looks at the index alone, whether or not breaking is enabled. With the break point at 5, index 4
// is processed, 5 is at it and 6 is ignored.
TBreakPointState TGlyphRun::BreakPointState(int32_t aInternalIndex) const {
  if (fBreakPointIndex < 0) return bpsNone;
  if (aInternalIndex < fBreakPointIndex) return bpsProcessed;
  if (aInternalIndex == fBreakPointIndex) return bpsAtBreakPoint;
  return bpsIgnored;
}

void TGlyphRun::AddMissingCharsToDebug() {
  if (fMissingChars->Empty()) return;
  // Sorted before the trace check, so the list ends up in ascending order even when nothing is
  // traced.
  fMissingChars->Sort([](int32_t a, int32_t b) { return a < b; });
  if (!fTraceEnabled) return;
  std::string text = "Missing characters: ";
  for (int32_t i = 0; i < fMissingChars->Count(); ++i) text += "/" + GlyphNameOfCodepoint((*fMissingChars)[i]);
  fDebugRoot->StoreInformation(text, dmtPlain, true);
}

void TGlyphRun::StoreExtendedGlyphInfo() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).StoreExtendedGlyphInfo();
}

// ---- reading and moving

void TGlyphRun::ResetPositions() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ResetPositions();
}

void TGlyphRun::Adjust(double aDX) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Adjust(aDX);
}

void TGlyphRun::Scroll(double aX, double aY) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Scroll(aX, aY);
}

void TGlyphRun::ClearBoundingBoxes() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).ClearBoundingBoxes();
}

TGlyphPositioning* TGlyphRun::GlyphAtPos(double aX, double aY, bool aPrecise) {
  // Canvas coordinates are divided by the scale to reach layout units: at scale 0.5, x = 100 is
  // looked up at 200. Scale 0 would divide by zero, so nothing is hit.
  if (fScale == 0) return nullptr;
  return GlyphAtPos(TPointF{static_cast<float>(aX / fScale), static_cast<float>(aY / fScale)}, aPrecise);
}

// Segments are asked in run order and the first hit wins where glyphs overlap.
TGlyphPositioning* TGlyphRun::GlyphAtPos(TPointF aPos, bool aPrecise) {
  for (int32_t i = 0; i < Count(); ++i)
    if (TGlyphPositioning* g = Items(i).GlyphAtPos(aPos, aPrecise)) return g;
  return nullptr;
}

void TGlyphRun::AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).AddGlyphsInRect(aRect, aList);
}

TGlyphPositioning* TGlyphRun::GetCurrent() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (TGlyphPositioning* g = Items(i).GetCurrent()) return g;
  return nullptr;
}

std::string TGlyphRun::ToText() const {
  std::string result;
  for (int32_t i = 0; i < Count(); ++i) result += Items(i).ToText();
  return result;
}

// Setting 0 gives digits a common advance and centers their ink in it, setting 2 removes their
// advance adjustment, and other values change nothing. It works on the positions already in the
// run, so it has to follow the adding of text.
void TGlyphRun::TabularFigures(int32_t aSetting, double aUpemPerc) {
  auto isDigit = [](int32_t c) { return c >= '0' && c <= '9'; };
  auto inkWidth = [](TOutlineBase& aOutline) {
    const TDoubleRect box = aOutline.BoundingBoxInk();
    return static_cast<int32_t>(std::nearbyint(box.Right - box.Left));
  };
  if (aSetting == 0) {
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t c = '0'; c <= '9'; ++c) {
      TGlyphContainer* glyph = nullptr;
      if (!fFontContainer->GlyphByCodepoint(c, glyph)) continue;
      TOutlineBase* outline = glyph->Layers().MainOutline();
      if (outline == nullptr) continue;
      sum += inkWidth(*outline);
      ++count;
    }
    // No digit with an outline means no average, and the division below needs a count above 0.
    if (count == 0) return;
    // The average ink width plus 5 percent, enlarged by aUpemPerc as a fraction: an average of 500
    // with aUpemPerc 0 gives 525.
    const int32_t target = static_cast<int32_t>(std::nearbyint((aUpemPerc + 1.0) * 1.05 * static_cast<double>(sum) / count));
    for (int32_t s = 0; s < Count(); ++s) {
      TScriptSegment& segment = Items(s);
      for (int32_t i = 0; i < segment.Count(); ++i) {
        TGlyphPositioning& g = segment.Items(i);
        if (!isDigit(g.OriginalCodepoint())) continue;
        TGlyphLayerMaster* layer = g.Glyph()->Layers().FindByLayer(segment.LayerInstance().Layer());
        if (layer == nullptr) continue;
        const int32_t ink = inkWidth(layer->Outline());
        const int32_t lsb = static_cast<int32_t>(std::nearbyint(layer->Metrics().ValueLSB()));
        // With target 525, an advance width of 560 and no earlier adjustment this stores -35. Ink
        // 400 wide with a left bearing of 50 is then placed by (525 - 400) / 2 - 50 = 12, leaving
        // 62 units before the ink. The advance adds to what was there, the placement replaces it.
        g.SetXAdvance(static_cast<int16_t>(g.XAdvance() + target - g.AdvanceWidth()));
        g.SetXPlacementVal(static_cast<int16_t>((target - ink) / 2 - lsb));
      }
    }
  } else if (aSetting == 2) {
    for (int32_t s = 0; s < Count(); ++s) {
      TScriptSegment& segment = Items(s);
      // Clears the whole horizontal advance adjustment of a digit, whichever step had set it; the
      // placement is not touched.
      for (int32_t i = 0; i < segment.Count(); ++i)
        if (isDigit(segment.Items(i).OriginalCodepoint())) segment.Items(i).SetXAdvance(0);
    }
  }
}

}  // namespace quillane

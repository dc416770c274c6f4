// A glyph run: the entry object of the shaping engine. It turns text, or
// single glyphs, of one font into script segments of glyph positions; its
// caller lets the layout model apply features to each segment; the run then
// lays the shaped segments out into lines at a scale, from an origin,
// inside a rectangle. It keeps the root of the shaping trace, the
// characters the font has no glyph for, the debug break point, the time
// limit of a shaping and the random generator of random alternates.
//
// Text may name glyphs: "/name" (ended by a blank, "/", "?", "\" or
// anything from U+007F up) adds the glyph of that name or definition, "//"
// a slash, "/?" the active glyph, "/newline" a line break and
// "/otsettings..." feature switches for the segments that follow.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "font/layout/shaping/glyph_positioning.h"
#include "font/layout/shaping/script_segment.h"
#include "font/layout/shaping/shaping_trace.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "rtl/types.h"

namespace quillane {

class TFontContainer;
class TGlyphContainer;
class TSmartText;
class TVariationMetrics;

class TGlyphRun : public TOwningObjectList<TScriptSegment> {
 public:
  explicit TGlyphRun(TFontContainer* aFontContainer);
  ~TGlyphRun() override;

  TFontContainer* FontContainer() const { return fFontContainer; }
  TOTLFDebugRoot& DebugRoot() const { return *fDebugRoot; }
  // Whether shaping records its trace (on unless switched off). A caller
  // that never reads the trace switches it off before adding text: the
  // segments added afterwards then make no trace nodes, their positions
  // refer to no actions and no break point is ever reached. The glyphs and
  // positions are the same either way.
  bool TraceEnabled() const { return fTraceEnabled; }
  void SetTraceEnabled(bool aValue) { fTraceEnabled = aValue; }
  const TIntegerList& MissingChars() const { return *fMissingChars; }
  bool Underline() const { return fUnderline; }
  void SetUnderline(bool aValue) { fUnderline = aValue; }
  bool StrikeThrough() const { return fStrikeThrough; }
  void SetStrikeThrough(bool aValue) { fStrikeThrough = aValue; }
  bool AllInstances() const { return fAllInstances; }
  void SetAllInstances(bool aValue) { fAllInstances = aValue; }
  double Scale() const { return fScale; }
  TPointF Origin() const { return fOrigin; }
  int32_t Bottom() const { return fBottom; }
  int32_t LineCount() const { return fLineCount; }
  uint32_t DefaultScript() const { return fDefaultScript; }

  // Empties the run: missing characters, trace and segments; break points
  // are honoured from now on when asked.
  void ClearAndInit(bool aEnableBreakPoint);

  // ---- adding
  void AddText(const std::string& aText, TGlyphContainer* aActiveGlyph, TBaseLayer* aLayer);
  // Every character; a CR directly before an LF is dropped.
  void AddString(const std::string& aText, TBaseLayer* aLayer);
  TGlyphPositioning* AddChar(int32_t aUCS4Char, TSmartChar* aSmartChar, TBaseLayer* aLayer);
  TGlyphPositioning* AddGlyph(TGlyphContainer* aGlyph, TSmartChar* aSmartChar, int32_t aOriginalCodepoint,
                              bool aAllowGSUB, TBaseLayer* aLayer);
  // With the glyph's first code point, no smart character, substitution
  // allowed.
  TGlyphPositioning& AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer);
  // The characters of a preview text; the position at the caret, nullptr
  // when none.
  TGlyphPositioning* AddSmartText(TSmartText& aSmartText, TBaseLayer* aLayer);

  // ---- shaping
  // Starts the time limit (0 or less: none), fills unknown scripts and
  // fixes the direction of Arabic segments.
  void Prepare(int32_t aTimeout);
  bool OutOfTime() const;
  // A number in 0 .. aRange - 1 from the run's generator (0 for a range
  // below 1); every initialisation seeds it with 123, so random alternates
  // repeat from one shaping to the next.
  int32_t Random(int32_t aRange);
  int32_t NextInternalIndex() { return ++fLastInternalIndex; }
  bool AtBreakPoint() const;
  TBreakPointState BreakPointState(int32_t aInternalIndex) const;
  int32_t BreakPointIndex() const { return fBreakPointIndex; }
  void SetBreakPoint(int32_t aBreakPointIndex) { fBreakPointIndex = aBreakPointIndex; }
  void AddMissingCharsToDebug();
  void StoreExtendedGlyphInfo();

  // ---- layout and reading
  void CalcPositions(const TRect& aRect, double aScale, TPointF aOrigin, bool aSingleLine, bool aAutoWrap,
                     TWritingMode aWritingMode, const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                     bool aForceLeftJustify, TGlyphDrawMode aGlyphDrawMode);
  void ResetPositions();
  void Adjust(double aDX);
  void Scroll(double aX, double aY);
  TGlyphPositioning* GlyphAtPos(double aX, double aY, bool aPrecise);
  TGlyphPositioning* GlyphAtPos(TPointF aPos, bool aPrecise);
  void AddGlyphsInRect(const TRect& aRect, TGlyphPositioningList& aList);
  TGlyphPositioning* GetCurrent() const;
  // 0: every digit gets the same advance; 2: the digits' XAdvance is reset.
  void TabularFigures(int32_t aSetting, double aUpemPerc);
  std::string ToText() const;

 private:
  void Init();
  TGlyphPositioning* AddNotDef(TSmartChar* aSmartChar, int32_t aCodepoint, TBaseLayer* aLayer);
  TScriptSegment& AddSegment(uint32_t aScript, TBidiClass aBidiClass, TBaseLayer* aLayer);
  void AddFeatureSettings(const std::string& aSettings);
  void AddMissingChar(int32_t aCodepoint);
  int32_t SymbolCode(int32_t aCodepoint) const;
  void ClearBoundingBoxes();

  bool fEnableBreakPoint = false;
  bool fTraceEnabled = true;
  int32_t fBreakPointIndex = -1;
  uint32_t fDefaultScript = 0;
  TFontContainer* fFontContainer = nullptr;
  int32_t fLastInternalIndex = 0;
  std::unique_ptr<TIntegerList> fMissingChars;
  std::unique_ptr<TOTLFDebugRoot> fDebugRoot;
  int32_t fBottom = 0;
  int32_t fLineCount = 0;
  bool fAllInstances = false;
  double fScale = 0;
  TPointF fOrigin;
  uint32_t fStartTick = 0;
  int32_t fTimeout = 0;
  bool fUnderline = false;
  bool fStrikeThrough = false;
  std::mt19937 fRandom;
};

}  // namespace quillane

// A glyph run: the glyphs of one font in script segments, each segment at
// one design-space layer with that layer's font metrics, each glyph with its
// layer at the segment's layer and its place on the canvas. The drawing code
// reads a run as it is; filling runs from text, segmenting by script and
// laying the glyphs out into lines belong to the shaping engine, so until
// then callers add glyphs with AddGlyph and set each position's draw point
// (Left, Base) themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TGlyphContainer;
class TGlyphLayerNew;
class TGlyphRun;
class TLayerInstance;
class TMetricsInstance;
class TScriptSegment;
class TSmartChar;
class TVariationMetrics;

// The original code point of a glyph shaped from a line break.
constexpr int32_t kNewLineCodepoint = 10;

class TGlyphPositioning : public TObjectEx {
  QUILLANE_CLASS(TGlyphPositioning, TObjectExClass)
 public:
  // The glyph at the segment's layer; lsb, advance and the x placement come
  // from that layer's metrics.
  TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                    int32_t aOriginalCodepoint);
  ~TGlyphPositioning() override;
  TGlyphPositioning(const TGlyphPositioning&) = delete;
  TGlyphPositioning& operator=(const TGlyphPositioning&) = delete;

  TScriptSegment* ScriptSegment() const { return fScriptSegment; }
  TGlyphContainer* Glyph() const { return fGlyph; }
  int32_t OriginalCodepoint() const { return fOriginalCodepoint; }
  // The glyph's layer to draw.
  TGlyphLayerNew& Layer() const;
  // The glyph's type in use is mark.
  bool ActsAsMark() const;
  bool IsNewLine() const { return fOriginalCodepoint == kNewLineCodepoint; }
  // 0 for a line break or a glyph whose type was mark when the position
  // was made, else the layer's rounded advance width.
  int32_t AdvanceWidth() const;
  int32_t LeftSideBearing() const { return ActsAsMark() ? 0 : fLeftSideBearing; }
  int16_t XAdvance() const { return fXAdvance; }
  void SetXAdvance(int16_t aValue) { fXAdvance = aValue; }
  int16_t XPlacementVal() const { return fXPlacementVal; }
  void SetXPlacementVal(int16_t aValue) { fXPlacementVal = aValue; }
  double Left() const { return fLeft; }
  void SetLeft(double aValue) { fLeft = aValue; }
  double Base() const { return fBase; }
  void SetBase(double aValue) { fBase = aValue; }
  // The glyph origin on the canvas: (Left, Base).
  TPointF GetGlyphDrawPos() const { return {static_cast<float>(fLeft), static_cast<float>(fBase)}; }
  // The smart-text entry the glyph was shaped from; not owned.
  TSmartChar* SmartChar() const { return fSmartChar; }
  void SetSmartChar(TSmartChar* aValue) { fSmartChar = aValue; }

 private:
  TScriptSegment* fScriptSegment = nullptr;
  TGlyphContainer* fGlyph = nullptr;
  int32_t fOriginalCodepoint = -1;
  std::unique_ptr<TLayerInstance> fInstanceObject;
  TGlyphOpenTypeType fOrgOTTypeUsed = gotUnassigned;
  int32_t fLeftSideBearing = 0;
  int32_t fAdvanceWidth = 0;
  double fLeft = 0;
  double fBase = 0;
  int16_t fXAdvance = 0;
  int16_t fXPlacementVal = 0;
  TSmartChar* fSmartChar = nullptr;
};

// The positions some caller picked out of a run; it owns none of them.
using TGlyphPositioningList = std::vector<TGlyphPositioning*>;

class TScriptSegment : public TOwningObjectList<TGlyphPositioning> {
 public:
  // An empty segment at aLayer (the default master for nullptr) with the
  // font metrics of that layer.
  TScriptSegment(TGlyphRun* aRoot, TBaseLayer* aLayer);
  ~TScriptSegment() override;

  TGlyphRun* Root() const { return fRoot; }
  TBaseLayerInstance& LayerInstance() const { return *fLayerInstance; }
  TMetricsInstance& MetricsInstance() const { return *fMetricsInstance; }

 private:
  TGlyphRun* fRoot = nullptr;
  std::unique_ptr<TBaseLayerInstance> fLayerInstance;
  std::unique_ptr<TMetricsInstance> fMetricsInstance;
};

class TGlyphRun : public TOwningObjectList<TScriptSegment> {
 public:
  explicit TGlyphRun(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}

  TFontContainer* FontContainer() const { return fFontContainer; }
  bool Underline() const { return fUnderline; }
  void SetUnderline(bool aValue) { fUnderline = aValue; }
  bool StrikeThrough() const { return fStrikeThrough; }
  void SetStrikeThrough(bool aValue) { fStrikeThrough = aValue; }

  // Appends aGlyph at aLayer: to the last segment when that one is at
  // aLayer, else to a new segment. The position's original code point is
  // the glyph's first one.
  TGlyphPositioning& AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer);

 private:
  TFontContainer* fFontContainer = nullptr;
  bool fUnderline = false;
  bool fStrikeThrough = false;
};

}  // namespace quillane

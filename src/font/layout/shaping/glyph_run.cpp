#include "font/layout/shaping/glyph_run.h"

#include <cmath>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/variation/font_masters.h"

namespace quillane {

// ---- TGlyphPositioning

TGlyphPositioning::TGlyphPositioning(TScriptSegment* aScriptSegment, TGlyphContainer* aGlyph, TBaseLayer* aLayer,
                                     int32_t aOriginalCodepoint)
    : fScriptSegment(aScriptSegment), fGlyph(aGlyph), fOriginalCodepoint(aOriginalCodepoint) {
  fInstanceObject = aGlyph->Layers().InstanceNeededEx(aLayer);
  fOrgOTTypeUsed = aGlyph->OTTypeUsed();
  const TOutlineMetrics& metrics = fInstanceObject->Layer().Metrics();
  fXPlacementVal = static_cast<int16_t>(-static_cast<int32_t>(std::nearbyint(metrics.HorizontalOffset())));
  fLeftSideBearing = static_cast<int32_t>(std::nearbyint(metrics.ValueLSB()));
  fAdvanceWidth = static_cast<int32_t>(std::nearbyint(metrics.ValueAW()));
}

TGlyphPositioning::~TGlyphPositioning() = default;

TGlyphLayerNew& TGlyphPositioning::Layer() const { return fInstanceObject->Layer(); }

bool TGlyphPositioning::ActsAsMark() const { return fGlyph->OTTypeUsed() == gotMark; }

int32_t TGlyphPositioning::AdvanceWidth() const {
  if (IsNewLine() || fOrgOTTypeUsed == gotMark) return 0;
  return fAdvanceWidth;
}

// ---- TScriptSegment

TScriptSegment::TScriptSegment(TGlyphRun* aRoot, TBaseLayer* aLayer)
    : fRoot(aRoot), fLayerInstance(std::make_unique<TBaseLayerInstance>()) {
  fLayerInstance->SetLayer(aLayer);
  TFontMasters& masters = aRoot->FontContainer()->FontMasters();
  const TBaseLayer* layer = aLayer != nullptr ? aLayer : masters.DefaultMaster();
  if (layer == nullptr) RaiseFontException("The font has no default master");
  fMetricsInstance = masters.MetricsNeeded(*layer);
}

TScriptSegment::~TScriptSegment() = default;

// ---- TGlyphRun

TGlyphPositioning& TGlyphRun::AddGlyph(TGlyphContainer* aGlyph, TBaseLayer* aLayer) {
  TScriptSegment* segment = Count() > 0 ? &Items(Count() - 1) : nullptr;
  if (segment == nullptr || !segment->LayerInstance().Matches(aLayer)) {
    segment = &Add(std::make_unique<TScriptSegment>(this, aLayer));
  }
  return segment->Add(std::make_unique<TGlyphPositioning>(segment, aGlyph, aLayer, aGlyph->FirstCodePoint()));
}

}  // namespace quillane

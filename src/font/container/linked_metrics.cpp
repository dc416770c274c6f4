// The glyph-wide linked-metric formulas around the layers' own evaluation,
// the font-wide switch that re-evaluates them, and the conversion between
// the TrueType USE_MY_METRICS component flag and the formula "base()".
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"

namespace quillane {

namespace {

// The advance of the glyph's default layer; false without one.
bool LinkedDefaultAdvance(const TGlyphContainer* aGlyph, int32_t& aAdvance) {
  if (aGlyph == nullptr) return false;
  const TOutlineMetrics* metrics = aGlyph->DefaultMetrics();
  if (metrics == nullptr) return false;
  aAdvance = metrics->IntValueAW();
  return true;
}

}  // namespace

void TGlyphContainer::ClearExpressions() {
  SetExpressionLSB("");
  SetExpressionRSB("");
  SetExpressionAW("");
  SetExpressionTSB("");
  SetExpressionBSB("");
  SetExpressionAH("");
}

// Joins the names of the main outline's components in element order: components A and acutecomb
// give "A+acutecomb". A component without a glyph is passed over and leaves no stray plus; without
// a main outline or a bound component the result is empty.
std::string TGlyphContainer::ToFormula() const {
  std::string result;
  TOutlineBase* outline = MainOutline();
  if (outline == nullptr) return result;
  for (const TCompositeMember* member : outline->Elements().OutlineComponents()) {
    if (member->GetGlyph() == nullptr) continue;
    if (!result.empty()) result += '+';
    result += member->GetGlyph()->Name();
  }
  return result;
}

// Turns the flag into formulas. The first component alone is asked: it must carry the flag, be
// placed without a transformation and have the layer's advance, so that taking up "base()" does
// not move the present advance. The other four expressions stay as they are.
void TGlyphContainer::SetUseMetricsExpressions() {
  TGlyphLayerMaster* layer = fLayers->DefaultMaster();
  if (layer == nullptr) return;
  const TOutlineComponents& components = layer->Outline().Elements().OutlineComponents();
  if (components.Count() == 0) return;
  const TCompositeMember* first = components.First();
  int32_t memberAdvance = 0;
  if (!first->UseMetrics || !first->IdentityMatrix()) return;
  if (!LinkedDefaultAdvance(first->GetGlyph(), memberAdvance) || memberAdvance != layer->Metrics().IntValueAW()) return;
  fExpressionLSB = "base()";
  fExpressionAW = "base()";
  layer->Metrics().SetTargetLSB(etGlyph);
  layer->Metrics().SetTargetAW(etGlyph);
}

// The opposite direction: measures decide the flag. All flags are cleared first and the loop stops
// at its first match, so at most one component carries it. With a layer advance of 600 and
// components of 0 and 600, the second one gets it.
void TGlyphContainer::UpdateUseMyMetrics() {
  TGlyphLayerMaster* layer = fLayers->DefaultMaster();
  if (layer == nullptr) return;
  const TOutlineComponents& components = layer->Outline().Elements().OutlineComponents();
  for (TCompositeMember* member : components) member->UseMetrics = false;
  const int32_t advance = layer->Metrics().IntValueAW();
  for (TCompositeMember* member : components) {
    int32_t memberAdvance = 0;
    if (!LinkedDefaultAdvance(member->GetGlyph(), memberAdvance)) continue;
    if (!member->IdentityMatrix() || memberAdvance != advance) continue;
    member->UseMetrics = true;
    return;
  }
}

// Switching off just stores the flag; switching on evaluates the whole font at once, as formulas
// may have gone stale in the meantime.
void TFontContainer::SetAutoUpdateLinkedMetrics(bool aValue) {
  if (aValue == fAutoUpdateLinkedMetrics) return;
  fAutoUpdateLinkedMetrics = aValue;
  if (!aValue) return;
  BeginUpdate();
  try {
    // The processed marks of earlier passes come off every glyph before the passes below start.
    for (TGlyphContainer* glyph : *fGlyphs)
      glyph->DoStateChange({gsChanging}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
    BeginFastGlyphNameSearch();
    try {
      LinkedMetricsPasses();
    } catch (...) {
      // Closed before the outer handler ends the update, in the reverse of the order they were
      // opened.
      EndFastGlyphNameSearch();
      throw;
    }
    EndFastGlyphNameSearch();
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TFontContainer::SetUseMetricsExpressions() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetUseMetricsExpressions();
}

void TFontContainer::UpdateUseMyMetrics() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->UpdateUseMyMetrics();
}

}  // namespace quillane

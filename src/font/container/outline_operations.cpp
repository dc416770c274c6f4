// The operations on a glyph's outlines as a whole and their font-wide
// forms: masks, curve kinds, open contours and strokes, composite
// connections and decomposition, the .notdef placeholder and the removal of
// glyphs that lack a layer. The geometry is the glyph model's; what is
// decided here is which layers each operation touches and in which order.
#include <cstdint>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/geometry.h"
#include "font/variation/font_masters.h"

namespace quillane {

namespace {

// The reorder index of glyph 0; later glyphs count on from it.
constexpr int32_t cGlyphReorderBase = 1008197300;

// The glyph operation on every glyph, in glyph order.
void EveryGlyph(const TGlyphListEx& aGlyphs, void (TGlyphContainer::*aOperation)()) {
  for (TGlyphContainer* glyph : aGlyphs) (glyph->*aOperation)();
}

}  // namespace

// ---- the glyph

void TGlyphContainer::ClearMask() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->ClearMask();
}

void TGlyphContainer::CopyToMask() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->CopyToMask(false);
}

void TGlyphContainer::SwapWithMask() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->SwapWithMask();
}

void TGlyphContainer::ConvertVariableComposites() {
  if (fLayers->InterpolationIssues().Contains(lciOutlineGlyphMatrix)) fLayers->Decompose();
}

void TGlyphContainer::FixCompositeRecursion() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->FixCompositeRecursion();
}

void TGlyphContainer::InitCompositeConnections() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->InitCompositeConnections();
}

void TGlyphContainer::SetAllBezierCurves(TBezierCurve aBezierCurve, double aTolerance, bool aKeepCompatible) {
  if (aKeepCompatible) {
    fLayers->ForceCompatibleCurves(aBezierCurve, aTolerance);
    return;
  }
  for (TGlyphLayerMaster* layer : *fLayers) {
    layer->Outline().Elements().SetAllBezierCurves(aBezierCurve, aTolerance);
    layer->Outline().OptimizeContours(0.5);
  }
}

void TGlyphContainer::SetAllBezierCurvesSel(const TElementSelection& aElementSelection, TBezierCurve aBezierCurve) {
  fLayers->KeepCompatibleCurves(aElementSelection, aBezierCurve);
}

void TGlyphContainer::ForceCubicBezierCurves() {
  fLayers->Decompose();
  SetAllBezierCurves(bcCubicCFF, 0.5, true);
  fLayers->DeleteSinglePointContours();
}

void TGlyphContainer::PerformSingleStroke() {
  if (TOutlineBase* outline = MainOutline()) outline->Elements().PerformSingleStroke();
}

void TGlyphContainer::PerformDoubleStroke() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->Outline().Elements().PerformDoubleStroke();
}

void TGlyphContainer::RemoveAllOutlines() {
  for (TGlyphLayerMaster* layer : *fLayers) layer->Outline().Clear();
}

// ---- the font

void TFontContainer::ConvertVariableComposites() { EveryGlyph(*fGlyphs, &TGlyphContainer::ConvertVariableComposites); }

void TFontContainer::DecomposeHybrids() { EveryGlyph(*fGlyphs, &TGlyphContainer::DecomposeHybrids); }

void TFontContainer::DeleteOpenContours() { EveryGlyph(*fGlyphs, &TGlyphContainer::DeleteOpenContours); }

void TFontContainer::ForceCubicBezierCurves() { EveryGlyph(*fGlyphs, &TGlyphContainer::ForceCubicBezierCurves); }

void TFontContainer::ForceQuadraticBezierCurves() {
  EveryGlyph(*fGlyphs, &TGlyphContainer::ForceQuadraticBezierCurves);
}

void TFontContainer::ProcessElementsOutOfBounds() {
  EveryGlyph(*fGlyphs, &TGlyphContainer::ProcessElementsOutOfBounds);
}

void TFontContainer::PerformSingleStroke() { EveryGlyph(*fGlyphs, &TGlyphContainer::PerformSingleStroke); }

void TFontContainer::PerformDoubleStroke() { EveryGlyph(*fGlyphs, &TGlyphContainer::PerformDoubleStroke); }

void TFontContainer::RemoveAllGlyphOutlines() { EveryGlyph(*fGlyphs, &TGlyphContainer::RemoveAllOutlines); }

void TFontContainer::ForceSupportedComponents() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().ForceSupportedComponents();
}

void TFontContainer::FlattenComponents() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->Layers().FlattenComponents();
}

TGlyphOutlineMode TFontContainer::OutlineMode(TOpenContours aOpenContours, int32_t aGlyphOutlineFillMode) {
  if (aOpenContours == ocSingleStroke || aOpenContours == ocDoubleStroke) return gomFMX_OpenContours;
  return aGlyphOutlineFillMode != 0 ? gomFMX_Alternate : gomFMX_Winding;
}

// The scale test is the cheap one: the overlap test only runs for a glyph
// it did not choose.
void TFontContainer::ProcessComponentAction(TComponentAction aComponentAction) {
  if (aComponentAction == comNoChange) return;
  const bool scaled = aComponentAction == comDecomposeScaled || aComponentAction == comDecomposeOverScal;
  const bool overlapping = aComponentAction == comDecomposeOverlapping || aComponentAction == comDecomposeOverScal;
  for (TGlyphContainer* glyph : *fGlyphs) {
    TGlyphLayers& layers = glyph->Layers();
    bool decompose = aComponentAction == comDecomposeAll;
    if (!decompose && scaled) decompose = layers.ContainsScaledComponent();
    if (!decompose && overlapping) decompose = layers.ContainsOverlappingComponents();
    if (decompose) layers.Decompose();
  }
}

void TFontContainer::DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex) {
  for (TGlyphContainer* glyph : *fGlyphs) {
    TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
    if (layer == nullptr || !layer->Outline().UsesGlyph(aGlyphIndex)) continue;
    layer->Decompose();
    glyph->Layers().InvalidateInstance();
  }
}

bool TFontContainer::HasDependancy(int32_t aGlyphIndex) const {
  for (const TGlyphContainer* glyph : *fGlyphs)
    if (glyph->Layers().UsesGlyph(aGlyphIndex)) return true;
  return false;
}

// Cycles can only be found once every component is bound, hence the
// separate passes.
void TFontContainer::InitCompositeConnections() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->InitCompositeConnections();
  for (TGlyphContainer* glyph : *fGlyphs) glyph->FixCompositeRecursion();
  for (TGlyphContainer* glyph : *fGlyphs) glyph->DoStateChange({}, {gsLoading});
}

void TFontContainer::InitGlyphReordering() {
  UpdateIndexes();
  for (TGlyphContainer* glyph : *fGlyphs) glyph->SetGlyphReorderIndex(glyph->GlyphIndex() + cGlyphReorderBase);
}

// The layers go first, so the new ones are made empty: with no layer left
// there is nothing to interpolate from.
void TFontContainer::ForceNotdefOutline(TGlyphContainer* aGlyph) {
  if (aGlyph == nullptr) return;
  if (const TOutlineBase* outline = aGlyph->MainOutline(); outline != nullptr && outline->Elements().Count() > 0)
    return;
  TGlyphLayers& layers = aGlyph->Layers();
  layers.InvalidateInstance();
  layers.Clear();
  const int32_t unitsPerEm = fGlobalMetrics->UnitsPerEm;
  for (int32_t i = 0; i < fFontMasters->Count(); ++i) {
    TFontMaster& master = fFontMasters->Items(i);
    int32_t height = master.Metrics().CapHeight();
    if (unitsPerEm / 4.0 > height) height = RoundToInt(0.7 * unitsPerEm);
    const int32_t width = 3 * height / 4;
    const int32_t thickness = 10 * RoundToInt(height * 0.0125);
    layers.ForceMaster(&master, false)->AddMissingGlyphOutlines(width, height, thickness, thickness);
  }
}

void TFontContainer::RemoveGlyphsWithoutLayer(TBaseLayer* aLayer) {
  BeginUpdate();
  try {
    for (TGlyphContainer* glyph : *fGlyphs)
      if (glyph->Layers().FindByLayer(aLayer) != nullptr) glyph->MarkGeneric(aLayer);
    for (TGlyphContainer* glyph : *fGlyphs)
      if (!glyph->States().Contains(gsGeneric)) glyph->MarkForDeletion();
    // A kept glyph's other layers may still place a glyph that goes: those
    // components are decomposed, so that none points at a freed glyph.
    for (TGlyphContainer* glyph : *fGlyphs) {
      if (glyph->States().Contains(gsDeletePending) || !glyph->Layers().HasComponentsMarkedForDeletion()) continue;
      for (TGlyphLayerMaster* layer : glyph->Layers()) layer->DecomposeComponentsMarkedForDeletion();
      glyph->Layers().InvalidateInstance();
    }
    RemoveDeletedGlyphsFromColor();
    PrepareForGlyphDeletion();
    DataForUndoStored();
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

void TFontContainer::DataForUndoStored() {
  for (TGlyphContainer* glyph : *fGlyphs)
    if (glyph->States().Contains(gsStoreDataForUndo)) glyph->DoStateChange({}, {gsStoreDataForUndo});
  MoveGlyphsPendingDeletionToTheEnd();
  DeleteMarkedGlyphs();
  UpdateIndexes();
}

void TFontContainer::ClearAnchorSelections() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->AnchorSelection().Clear();
}

}  // namespace quillane

/*
 * Holds the per-master drawing layers of one glyph, looks them up, and runs queries and operations
 * over the whole set. New layers are built detached, filled by the interpolator where wanted, and
 * then handed to the list, which owns them from there on. The interpolator and the three
 * compatibility results are made at first read and kept. InvalidateInstance drops the interpolator
 * and InvalidateCompatibility the results, while Changed reaches only the results, so code that
 * alters sources has two caches to consider. The stream methods identify a layer by master index,
 * by list position or by design-space location, depending on the format.
 */
#include "font/glyph/glyph_layers.h"

#include <algorithm>

#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/base_layer.h"
#include "font/variation/ds_location.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/master_reference_list.h"
#include "font/variation/variation_axes.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// The factory lives in a function-local static, so it exists from the first call on, even if that
// call comes during static initialization elsewhere. While it is empty, GetInterpolator builds a
// TGlyphLayerInterpolator.
TGlyphLayerInterpolatorFactory& InterpolatorFactory() {
  static TGlyphLayerInterpolatorFactory factory;
  return factory;
}

// Every layer entry of a stream holds at least its master's position.
void CheckLayerCount(TStream& aStream, int32_t aCount) {
  // The count is widened to 64 bits before the multiplication, so a huge stored value cannot wrap
  // around and pass. With 100 bytes left, 25 layers are accepted and 26 are refused. An entry is
  // usually longer than 4 bytes, so this is only a bound that stops absurd counts before the
  // loading loops start.
  if (aCount < 0 || int64_t{aCount} * 4 > aStream.Size() - aStream.Position()) {
    throw EReadError("The stored layers claim more than the data holds");
  }
}

// Converts the corresponding contours of several layers to quadratic curves
// so that every segment gets the same number of pieces in all of them: the
// cubic curves are first split at every inflection any layer has (in all
// layers alike), then the layers agree on the piece counts and convert.
void ConvertCompatiblyToQuadratic(const std::vector<TOutlinePath*>& aPaths, double aTolerance) {
  if (aPaths.empty()) return;
  // Each split removes an inflection from the open interval it is searched
  // in; the bound only guards against a contour that would not settle.
  int64_t guard = 16;
  // The bound grows with the contours: two layers with 12 points each give 16 + 48 + 48 = 112
  // rounds. When it runs out, the conversion goes on with the splits made so far.
  for (TOutlinePath* path : aPaths) guard += 4 * int64_t{path->Contour().Count()};
  while (guard-- > 0) {
    TInflectionItem inflection;
    // The search stops at the first layer with an inflection, and the split found there is applied
    // to all paths, including those without one at that place. This keeps the contours in step;
    // splitting only the layer concerned would give it an extra segment.
    for (TOutlinePath* path : aPaths) {
      inflection = path->Contour().FindFirstInflection();
      if (inflection.Found) break;
    }
    if (!inflection.Found) break;
    for (TOutlinePath* path : aPaths) path->Contour().SplitCubicCurve(inflection);
  }
  TIntegerList maxSegments;
  std::vector<std::vector<TQuadraticPieces>> fits(aPaths.size());
  // Two passes are needed: maxSegments is shared and is complete only after the last contour has
  // been through Init. Applying inside the first loop would convert early contours with counts
  // that a later one might still change. The fits are kept per path for the second pass.
  for (size_t p = 0; p < aPaths.size(); ++p)
    aPaths[p]->Contour().CompatConvertToQuadraticInit(maxSegments, aTolerance, &fits[p]);
  for (size_t p = 0; p < aPaths.size(); ++p)
    aPaths[p]->Contour().CompatConvertToQuadraticApply(maxSegments, aTolerance, &fits[p]);
}

}  // namespace

// An empty factory brings the built-in interpolator back. Glyphs that already hold an interpolator
// keep it until their next InvalidateInstance.
void SetGlyphLayerInterpolatorFactory(TGlyphLayerInterpolatorFactory aFactory) {
  InterpolatorFactory() = std::move(aFactory);
}

// The interpolator was made from this set, so it goes while the layers still exist. Clear runs
// here, where this class's Notify is still in place to delete the layers.
TGlyphLayers::~TGlyphLayers() {
  InvalidateInstance();
  Clear();
}

// This is where the list's ownership is carried out: a layer removed by Delete or Clear is freed
// here, so pointers to it are dead afterwards. Other notifications leave the layer alive.
void TGlyphLayers::Notify(TGlyphLayerMaster* const& aItem, TCollectionNotification aAction) {
  if (aAction == cnRemoved) delete aItem;
}

TFontContainer* TGlyphLayers::FontContainer() const { return fGlyph != nullptr ? fGlyph->FontContainer() : nullptr; }

// Builds a layer that is not in the list yet; the caller owns it until Add or Insert has taken it.
// The growth of the counted bytes during construction is recorded in the layer's fHeld, with 0 as
// the floor in case the counter went down meanwhile.
std::unique_ptr<TGlyphLayerMaster> TGlyphLayers::NewLayer(TFontMaster* aMaster) {
  TWorkMeter::Charge(wkGlyphLayer, 1, TWorkStep::GlyphLayers);
  const int64_t before = TWorkMeter::CountedBytes();
  auto layer = std::make_unique<TGlyphLayerMaster>(this, aMaster);
  layer->fHeld.Set(std::max<int64_t>(0, TWorkMeter::CountedBytes() - before));
  return layer;
}

// ---- lookup

TGlyphLayerMaster* TGlyphLayers::DefaultMaster() const {
  TGlyphLayerMaster* fallback = nullptr;
  for (TGlyphLayerMaster* layer : *this) {
    if (layer->Ignore()) continue;
    if (fallback == nullptr) fallback = layer;
    if (layer->Master() != nullptr && layer->Master()->IsDefault()) return layer;
  }
  return fallback;
}

TOutlineBase* TGlyphLayers::MainOutline() const {
  const TGlyphLayerMaster* layer = DefaultMaster();
  return layer != nullptr ? &layer->Outline() : nullptr;
}

// Compares master pointers and returns the first match; ignored layers are found too. The visited
// layers are charged to the work meter, including the matching one, because a search per master
// adds up to the square of their number.
TGlyphLayerMaster* TGlyphLayers::FindByMaster(const TFontMaster* aMaster) const {
  int64_t visited = 0;
  TGlyphLayerMaster* found = nullptr;
  for (TGlyphLayerMaster* layer : *this) {
    ++visited;
    if (layer->Master() == aMaster) {
      found = layer;
      break;
    }
  }
  TWorkMeter::Charge(wkVisit, visited, TWorkStep::GlyphLayers);
  return found;
}

// No layer given means the default one. Masters are matched by identity, but other design-space
// layers by equal tuples, so a different object at the same location still finds its glyph layer.
TGlyphLayerMaster* TGlyphLayers::FindByLayer(const TBaseLayer* aLayer) const {
  if (aLayer == nullptr) return DefaultMaster();
  if (aLayer->IsMaster()) return FindByMaster(aLayer->AsMaster());
  for (TGlyphLayerMaster* layer : *this) {
    const TBaseLayer* base = layer->BaseLayer();
    if (base != nullptr && base->Tuple().Equals(aLayer->Tuple())) return layer;
  }
  return nullptr;
}

// Matches by pointer only, unlike FindByLayer: another object with an equal tuple gives -1.
int32_t TGlyphLayers::IndexByLayer(const TBaseLayer* aLayer) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Get(i)->BaseLayer() == aLayer) return i;
  }
  return -1;
}

std::unique_ptr<TLayerInstance> TGlyphLayers::InstanceNeededEx(TBaseLayer* aLayer) {
  return std::make_unique<TLayerInstance>(*this, aLayer);
}

// ---- masters

TGlyphLayerMaster* TGlyphLayers::AddMaster(TFontMaster* aFontMaster) {
  // The unique_ptr stays in charge until Add has returned, so a throwing Add does not leak the
  // layer. There is no search for an existing layer of the same master; ForceMaster is the variant
  // that looks first.
  std::unique_ptr<TGlyphLayerMaster> layer = NewLayer(aFontMaster);
  Add(layer.get());
  TGlyphLayerMaster* result = layer.release();
  Changed();
  return result;
}

// An existing layer is returned as it is, even with aInterpolate set. A new one is generated
// before it joins the list, so it cannot serve as a source for its own outline. In an empty glyph
// there is nothing to interpolate from and the layer is added without being generated.
TGlyphLayerMaster* TGlyphLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
  if (TGlyphLayerMaster* found = FindByMaster(aMaster)) return found;
  std::unique_ptr<TGlyphLayerMaster> layer = NewLayer(aMaster);
  if (aInterpolate && Count() > 0) GenerateLayer(*layer);
  Add(layer.get());
  TGlyphLayerMaster* result = layer.release();
  Changed();
  return result;
}

TGlyphLayerMaster* TGlyphLayers::Reinterpolate(TFontMaster* aMaster) {
  if (TGlyphLayerMaster* layer = FindByMaster(aMaster)) {
    // Passed over as a source (and as the default) while it is filled.
    layer->SetIgnore(true);
    try {
      // The old interpolator may have been prepared with this layer as a source, so it is dropped
      // to have GenerateLayer build one that sees the ignore flag. That one lacks the layer, so it
      // is dropped again after the generation.
      InvalidateInstance();
      InvalidateCompatibility();
      GenerateLayer(*layer);
      InvalidateInstance();
    } catch (...) {
      // The flag has to be cleared on failure as well, or the layer would stay passed over by
      // DefaultMaster and as an interpolation source.
      layer->SetIgnore(false);
      throw;
    }
    layer->SetIgnore(false);
    return layer;
  }
  std::unique_ptr<TGlyphLayerMaster> layer = NewLayer(aMaster);
  GenerateLayer(*layer);
  Add(layer.get());
  TGlyphLayerMaster* result = layer.release();
  Changed();
  return result;
}

// Gives the glyph a layer for each font master that has none; existing layers stay untouched. In a
// glyph without layers the first new one is not generated, but from the second on Count() is above
// 0 and the generation runs. The compatibility results are invalidated once at the end instead of
// per layer.
void TGlyphLayers::ForceIntersections() {
  TFontContainer* font = FontContainer();
  if (font != nullptr) {
    TFontMasters& masters = font->FontMasters();
    for (int32_t i = 0; i < masters.Count(); ++i) {
      TFontMaster* master = &masters.Items(i);
      if (FindByMaster(master) != nullptr) continue;
      std::unique_ptr<TGlyphLayerMaster> layer = NewLayer(master);
      if (Count() > 0) GenerateLayer(*layer);
      Add(layer.release());
    }
  }
  Changed();
}

// All requested layers are made before the first one is decomposed, so the interpolation still
// works on outlines with their components. An empty master list leaves the whole glyph alone,
// including its composites.
void TGlyphLayers::ForceDecomposedInstances(const TFontMasterReferenceList& aMasters) {
  if (aMasters.Count() == 0) return;
  for (int32_t i = 0; i < aMasters.Count(); ++i) ForceMaster(aMasters.Items(i), true);
  for (TGlyphLayerMaster* layer : *this) layer->Decompose();
  InvalidateInstance();
}

void TGlyphLayers::DeleteMaster(const TFontMaster* aFontMaster) {
  // Runs backwards because Delete moves the later layers down by one. The loop goes on after a
  // hit, so several layers of the same master all go.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (Get(i)->Master() == aFontMaster) Delete(i);
  }
  InvalidateInstance();
}

// Keeps only layers that stand at a default master. Layers without a master are deleted too, and a
// glyph without a default layer ends up empty.
void TGlyphLayers::DeleteVarLayers() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TFontMaster* master = Get(i)->Master();
    if (master == nullptr || !master->IsDefault()) Delete(i);
  }
}

// ---- interpolation and compatibility

IGlyphLayerInterpolator& TGlyphLayers::GetInterpolator() {
  if (fInterpolator == nullptr) {
    InterpolationIssues();
    const TGlyphLayerInterpolatorFactory& factory = InterpolatorFactory();
    TFontContainer* font = FontContainer();
    if (font == nullptr) RaiseFontException("A glyph outside a font has no interpolator");
    std::unique_ptr<IGlyphLayerInterpolator> interpolator =
        factory ? factory(font->VariationAxes(), *this)
                : std::make_unique<TGlyphLayerInterpolator>(&font->VariationAxes(), *this);
    if (interpolator == nullptr) RaiseFontException("The installed glyph interpolator factory made no interpolator");
    interpolator->Prepare();
    // Stored only after Prepare has succeeded. If anything above throws, fInterpolator stays empty
    // and the next call starts over.
    fInterpolator = std::move(interpolator);
  }
  return *fInterpolator;
}

void TGlyphLayers::GenerateLayer(TGlyphLayerNew& aLayer) {
  IGlyphLayerInterpolator& interpolator = GetInterpolator();
  // The state is cleared only by the call that set it, so a layer already marked as interpolating
  // by its caller keeps the mark, on success and on failure alike. GetInterpolator comes before
  // the mark, so its exceptions leave the states unchanged.
  const bool wasInterpolating = aLayer.States().Contains(lsInterpolating);
  aLayer.DoStateChange({lsInterpolating}, {});
  try {
    interpolator.Generate(aLayer);
  } catch (...) {
    if (!wasInterpolating) aLayer.DoStateChange({}, {lsInterpolating});
    throw;
  }
  if (!wasInterpolating) aLayer.DoStateChange({}, {lsInterpolating});
}

void TGlyphLayers::InvalidateInstance() {
  // The member is emptied before the object is destroyed, so code that comes back here from the
  // interpolator's destructor finds no interpolator rather than a half-destroyed one.
  std::unique_ptr<IGlyphLayerInterpolator> old = std::move(fInterpolator);
  fInterpolator = nullptr;
  old.reset();
}

// Only marks the three results as outdated; each is recomputed at its own next read, so repeated
// calls cost next to nothing.
void TGlyphLayers::InvalidateCompatibility() {
  fCalcCompatibleLayers = true;
  fCalcInterpolationIssues = true;
  fCalcInterpolationIssuesExtended = true;
}

// Records the change in the set's own states, where it stays until ResetStates. The interpolator
// is not touched; callers that changed its sources call InvalidateInstance themselves.
void TGlyphLayers::Changed() {
  fStates.Include(lsOutlineChanged);
  InvalidateCompatibility();
}

bool TGlyphLayers::CompatibleLayers() {
  if (fCalcCompatibleLayers) {
    fCalcCompatibleLayers = false;
    // A layer's outlines are compatible unless its issues hold one of the
    // outlines' own; the glyph's issues are the union of its layers', so
    // without any of those every layer is, and the layers (thousands at
    // thousands of masters, asked again after each one a copy adds) need not
    // be asked one by one.
    constexpr TInterpolationIssues outlines = {lciOutlines, lciOutlineContourFlavour, lciOutlineNodeType,
                                               lciOutlineGlyphMatrix};
    bool result = true;
    if (Count() > 0 && (InterpolationIssues() & outlines).Empty()) {
      fCompatibleLayers = true;
      return true;
    }
    // Reached by an empty set, which counts as compatible, or when at least one of the four
    // outline issues is present. The first layer with incompatible outlines settles the answer.
    for (TGlyphLayerMaster* layer : *this) {
      if (!layer->CompatibleOutlines()) {
        result = false;
        break;
      }
    }
    fCompatibleLayers = result;
  }
  return fCompatibleLayers;
}

TInterpolationIssues TGlyphLayers::InterpolationIssues() {
  if (fCalcInterpolationIssues) {
    // Cleared before the work starts, so an invalidation that arrives during the comparison sets
    // it again and is not lost.
    fCalcInterpolationIssues = false;
    TInterpolationIssues result;
    TGlyphLayerMaster* main = DefaultMaster();
    int64_t compared = 0;
    for (TGlyphLayerMaster* layer : *this) {
      result = result | layer->CalcCompatibilityIssues(main);
      // The charge follows the outline size: a layer with 40 points counts 1 + 40 / 4 = 11, and
      // the default layer counts nothing because it would be compared with itself.
      if (main != nullptr && layer != main) compared += 1 + layer->Outline().NumberOfPoints() / 4;
    }
    // Each layer's outline against the default's, node by node. Asked
    // again after every change of a layer (a copy of a glyph asks as each
    // layer comes in: at thousands of masters, the layers' squares).
    TWorkMeter::Charge(wkCompare, compared, TWorkStep::GlyphLayersCompared);
    fInterpolationIssues = result;
  }
  return fInterpolationIssues;
}

TInterpolationIssuesExtended TGlyphLayers::InterpolationIssuesExtended() {
  if (fCalcInterpolationIssuesExtended) {
    fCalcInterpolationIssuesExtended = false;
    TInterpolationIssuesExtended result;
    TGlyphLayerMaster* main = DefaultMaster();
    try {
      for (TGlyphLayerMaster* layer : *this) result = result | layer->CalcCompatibilityIssuesExtended(main);
    } catch (...) {
      // Not known: the next read tries again.
      fCalcInterpolationIssuesExtended = true;
      throw;
    }
    fInterpolationIssuesExtended = result;
  }
  return fInterpolationIssuesExtended;
}

bool TGlyphLayers::AllowMakeCompatible() {
  // One layer alone has nothing to be made compatible with, and without a default layer there is
  // no reference. The extended issues are computed only when the plain ones are empty.
  if (Count() <= 1 || DefaultMaster() == nullptr) return false;
  return !InterpolationIssues().Empty() || !InterpolationIssuesExtended().Empty();
}

// ---- states, tags and queries

TLayerStates TGlyphLayers::CalcCombinedStates() {
  TLayerStates result = fStates;
  for (const TGlyphLayerMaster* layer : *this) result = result | layer->States();
  // Asking for the states has this side effect because a layer's outline change is recorded in the
  // layer and may not have gone through Changed. As nothing is cleared here, each call before
  // ResetStates invalidates again.
  if (result.Contains(lsOutlineChanged)) InvalidateCompatibility();
  return result;
}

void TGlyphLayers::ResetStates() {
  fStates.Clear();
  for (TGlyphLayerMaster* layer : *this) layer->SetStates({});
}

bool TGlyphLayers::HasTags() const {
  for (const TGlyphLayerMaster* layer : *this) {
    if (layer->TagObject().TagType() != ttNone) return true;
  }
  return false;
}

void TGlyphLayers::ClearTags() {
  for (TGlyphLayerMaster* layer : *this) layer->TagObject().SetTagType(ttNone);
}

// True only when every layer is tagged and all colours are equal; an empty set gives false. aColor
// may already have been overwritten when the answer is false: for red, red, blue it holds red.
// Callers should read it only after true.
bool TGlyphLayers::SameTagColor(TAlphaColor& aColor) const {
  bool tagged = false;
  for (const TGlyphLayerMaster* layer : *this) {
    const TTagObject& tag = layer->TagObject();
    if (tag.TagType() == ttNone) return false;
    if (!tagged) {
      aColor = tag.TagColor();
      tagged = true;
    } else if (tag.TagColor() != aColor) {
      return false;
    }
  }
  return tagged;
}

bool TGlyphLayers::ContainsOverlappingComponents() {
  for (TGlyphLayerMaster* layer : *this) {
    // The composite test comes first because Issues creates and computes its list on demand, which
    // outlines without components are spared.
    if (layer->Outline().HasComposites() && !layer->Issues().IntersectingElements().Empty()) return true;
  }
  return false;
}

bool TGlyphLayers::ContainsScaledComponent() {
  for (TGlyphLayerMaster* layer : *this) {
    if (layer->Outline().ContainsScaledComponent()) return true;
  }
  return false;
}

bool TGlyphLayers::UsesGlyph(int32_t aGlyphIndex) const {
  for (const TGlyphLayerMaster* layer : *this) {
    if (layer->Outline().UsesGlyph(aGlyphIndex)) return true;
  }
  return false;
}

bool TGlyphLayers::HasChangedDependancy() const {
  for (const TGlyphLayerMaster* layer : *this) {
    if (layer->Outline().Elements().HasChangedDependancy()) return true;
  }
  return false;
}

TGlyphContainerStates TGlyphLayers::HasChangingDependancy() const {
  TGlyphContainerStates result;
  for (const TGlyphLayerMaster* layer : *this) result = result | layer->Outline().Elements().HasChangingDependancy();
  return result;
}

bool TGlyphLayers::HasMemberChanges() {
  for (TGlyphLayerMaster* layer : *this) {
    if (layer->States().Contains(lsOutlineChanged) || layer->Outline().Elements().HasMemberChanges()) return true;
  }
  return false;
}

bool TGlyphLayers::HasComponentsMarkedForDeletion() const {
  bool result = false;
  for (const TGlyphLayerMaster* layer : *this) {
    // The search does not stop at a hit, so every layer's outline is asked. The mask counts as
    // well, but only where a layer has one.
    if (layer->Outline().HasComponentsMarkedForDeletion()) result = true;
    const TOutlineData* mask = layer->MadeMask();
    if (mask != nullptr && mask->Outline().HasComponentsMarkedForDeletion()) result = true;
  }
  return result;
}

// Stops at the first layer that needs simplification, so on true aMasters holds only what the
// layers up to that one contributed. DecomposedComponentsMarkedForDeletion needs the masters of
// all layers and therefore runs its own loop.
bool TGlyphLayers::NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers) {
  aMasters.Clear();
  for (TGlyphLayerMaster* layer : *this) {
    if (layer->Outline().NeedsSimplification(aMasters, aAllMembers)) return true;
  }
  return false;
}

// ---- whole-set operations

void TGlyphLayers::FlattenComponents() {
  for (TGlyphLayerMaster* layer : *this) layer->FlattenComponents();
  // The interpolator was prepared from the outlines as they were before, so whole-set operations
  // that rewrite outlines drop it once, after the last layer.
  InvalidateInstance();
}

void TGlyphLayers::Decompose() {
  for (TGlyphLayerMaster* layer : *this) layer->Decompose();
  InvalidateInstance();
}

void TGlyphLayers::DecomposeHybrids() {
  for (TGlyphLayerMaster* layer : *this) layer->DecomposeHybrids();
  InvalidateInstance();
}

void TGlyphLayers::ForceSupportedComponents() {
  for (TGlyphLayerMaster* layer : *this) layer->ForceSupportedComponents();
  InvalidateInstance();
}

void TGlyphLayers::DeleteOpenContours() {
  for (TGlyphLayerMaster* layer : *this) layer->DeleteOpenContours();
}

void TGlyphLayers::DeleteSinglePointContours() {
  for (TGlyphLayerMaster* layer : *this) layer->DeleteSinglePointContours();
  InvalidateInstance();
}

void TGlyphLayers::ProcessElementsOutOfBounds() {
  for (TGlyphLayerMaster* layer : *this) layer->ProcessElementsOutOfBounds();
  InvalidateInstance();
}

void TGlyphLayers::RemoveOverlap() {
  // Each layer decides by its own issues whether it unites anything, so layers that matched before
  // can come out with different contours.
  for (TGlyphLayerMaster* layer : *this) layer->RemoveOverlap();
  InvalidateInstance();
}

void TGlyphLayers::PreventSelectionOutOfBounds() {
  for (TGlyphLayerMaster* layer : *this) layer->PreventSelectionOutOfBounds();
}

void TGlyphLayers::ResetComposites() {
  for (TGlyphLayerMaster* layer : *this) layer->ResetComposites();
}

void TGlyphLayers::ResetControlPointContour() {
  // Reading the boxes creates them where a layer has none yet. InvalidateSelectionBoxes below
  // avoids that and leaves such layers alone.
  for (TGlyphLayerMaster* layer : *this) layer->SelectionBoundingBoxes().ResetControlPointContour();
}

void TGlyphLayers::InvalidateSelectionBoxes() {
  for (TGlyphLayerMaster* layer : *this) layer->InvalidateSelectionBoundingBoxes();
}

void TGlyphLayers::InvalidateValidationIssues() {
  for (TGlyphLayerMaster* layer : *this) layer->InvalidateIssues();
}

void TGlyphLayers::ColorSelectionChanged() {
  // The sender is the layer set itself, which lets a layer tell this notice from one sent by its
  // own selection or boxes.
  for (TGlyphLayerMaster* layer : *this) layer->SelectionChanged(this);
}

void TGlyphLayers::DecomposedComponentsMarkedForDeletion() {
  TFontMasterReferenceList masters;
  // The return value is not needed; the calls serve to collect the masters of all layers. Layers
  // for those masters are then interpolated while the components still exist, and only after that
  // are the marked components decomposed, in the new layers too.
  for (TGlyphLayerMaster* layer : *this) layer->Outline().NeedsSimplification(masters, false);
  for (int32_t i = 0; i < masters.Count(); ++i) ForceMaster(masters.Items(i), true);
  for (TGlyphLayerMaster* layer : *this) layer->DecomposeComponentsMarkedForDeletion();
}

void TGlyphLayers::ConvertElementCurves(const TGlyphLayerList& aLayers, int32_t aElementIndex,
                                        TBezierCurve aBezierCurve, double aTolerance) {
  // The default layer decides for all: if its element is no path or already has the wanted curve
  // kind, no layer is converted. Layers whose element at this index is not a path are left out.
  TOutlineBase* main = MainOutline();
  if (main == nullptr) return;
  TOutlinePath* mainPath = nullptr;
  if (!main->Elements().ElementAsPath(aElementIndex, mainPath)) return;
  if (mainPath->Contour().BezierCurve() == aBezierCurve) return;
  std::vector<TOutlinePath*> paths;
  for (TBaseGlyphLayer* layer : aLayers) {
    TOutlinePath* path = nullptr;
    if (layer->Outline().Elements().ElementAsPath(aElementIndex, path)) paths.push_back(path);
  }
  if (aBezierCurve == bcCubicCFF) {
    // The cubic direction needs no agreement between the layers, so each path converts alone. It
    // uses a fixed 0.5 and not aTolerance.
    for (TOutlinePath* path : paths) path->SetBezierCurve(bcCubicCFF, 0.5);
    return;
  }
  // To quadratic curves: every layer must get the same number of pieces
  // per segment, which needs the shared conversion of all layers' contours.
  ConvertCompatiblyToQuadratic(paths, aTolerance);
  // The conversion worked on the contours directly, so the paths report the change here, after all
  // of them are done. A listener reacting to one path then finds the others converted already.
  for (TOutlinePath* path : paths) path->Changed();
  InvalidateInstance();
}

// Passes all layers without testing them, so the caller has to be sure that their elements
// correspond.
void TGlyphLayers::KeepCompatibleCurves(const TElementSelection& aElementSelection, TBezierCurve aBezierCurve) {
  TGlyphLayerList layers;
  for (TGlyphLayerMaster* layer : *this) layers.Add(layer);
  for (int32_t index : aElementSelection) ConvertElementCurves(layers, index, aBezierCurve, 0.5);
}

void TGlyphLayers::ForceCompatibleCurves(TBezierCurve aBezierCurve, double aTolerance) {
  TGlyphLayerList compatible;
  TGlyphLayerList others;
  // The layers are sorted into the two lists before anything is converted, because a conversion
  // alters the very outlines that CompatibleOutlines judges. Compatible layers are then converted
  // together with equal piece counts, the others path by path.
  for (TGlyphLayerMaster* layer : *this) {
    if (layer->CompatibleOutlines()) {
      compatible.Add(layer);
    } else {
      others.Add(layer);
    }
  }
  if (TOutlineBase* main = MainOutline(); main != nullptr && !compatible.Empty()) {
    const int32_t count = main->Elements().Count();
    for (int32_t i = 0; i < count; ++i) ConvertElementCurves(compatible, i, aBezierCurve, aTolerance);
  }
  bool converted = false;
  for (TBaseGlyphLayer* layer : others) {
    TOutlineElements& elements = layer->Outline().Elements();
    for (TOutlineElement* element : elements) {
      TOutlinePath* path = element->AsPath();
      if (path == nullptr || path->Contour().BezierCurve() == aBezierCurve) continue;
      path->SetBezierCurve(aBezierCurve, aTolerance);
      path->OptimizeContour(0.5);
      layer->Outline().Changed();
      converted = true;
    }
  }
  if (converted) {
    Changed();
    // Read for its effect: the issues were just marked outdated by Changed and are recomputed here
    // at once, against the converted outlines.
    InterpolationIssues();
  }
}

// ---- streams

void TGlyphLayers::SaveToStreamLL14(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (const TGlyphLayerMaster* layer : *this) {
    // The master is stored by its index in the font, so the data can only be read back while the
    // font's masters have the same order. -1 stands for a layer without a master.
    WriteInt32(aStream, layer->Master() != nullptr ? layer->Master()->ItemIndex() : -1);
    layer->SaveToStreamLL14(aStream);
  }
}

void TGlyphLayers::LoadGlyphFromStreamLL14(TStream& aStream, int32_t aVersion) {
  TFontContainer* font = FontContainer();
  if (font == nullptr) RaiseFontException("Layers can only be loaded into a glyph of a font");
  Clear();
  const int32_t count = ReadInt32(aStream);
  CheckLayerCount(aStream, count);
  try {
    for (int32_t i = 0; i < count; ++i) {
      TFontMaster* master = &font->FontMasters().Items(ReadInt32(aStream));
      // The layer joins the set before its data is read, so after a failure the layers loaded so
      // far remain, the incomplete one included. That is why both caches are also dropped on the
      // way out of the catch block.
      AddMaster(master)->LoadFromStreamLL14(aStream, aVersion);
    }
  } catch (...) {
    InvalidateCompatibility();
    InvalidateInstance();
    throw;
  }
  InvalidateCompatibility();
  InvalidateInstance();
}

void TGlyphLayers::SaveToUndoStreamMasters(TStream& aStream) const {
  const int64_t start = aStream.Position();
  // Reserves the place for the count, which is known only after the loop has skipped the layers
  // whose master is not marked for deletion.
  WriteInt32(aStream, 0);
  int32_t count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphLayerMaster* layer = Get(i);
    if (layer->Master() == nullptr || !layer->Master()->MarkedForDeletion()) continue;
    WriteInt32(aStream, i);
    WriteInt32(aStream, layer->Master()->ItemIndex());
    layer->SaveToStreamLL14(aStream);
    ++count;
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  WriteInt32(aStream, count);
  aStream.SetPosition(end);
}

void TGlyphLayers::LoadFromUndoStreamMasters(TStream& aStream) {
  TFontContainer* font = FontContainer();
  if (font == nullptr) RaiseFontException("Layers can only be loaded into a glyph of a font");
  const int32_t count = ReadInt32(aStream);
  CheckLayerCount(aStream, count);
  try {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t layerIndex = ReadInt32(aStream);
      TFontMaster* master = &font->FontMasters().Items(ReadInt32(aStream));
      std::unique_ptr<TGlyphLayerMaster> layer = NewLayer(master);
      layer->LoadFromStreamLL14(aStream, 10);
      // The positions were written in ascending order, so inserting one after another rebuilds the
      // old order. If B and D of A, B, C, D were deleted, the records say 1 and 3: A, C becomes A,
      // B, C and then A, B, C, D. The layer is fully read before it is inserted, so an incomplete
      // one never enters the set.
      Insert(layerIndex, layer.get());
      layer.release();
    }
  } catch (...) {
    Changed();
    InvalidateInstance();
    throw;
  }
  // Restored layers are new sources of the interpolation and of the
  // compatibility results.
  Changed();
  InvalidateInstance();
}

void TGlyphLayers::SaveToUniversalStream(TStream& aStream) const {
  const TFontContainer* font = FontContainer();
  if (font == nullptr) RaiseFontException("Layers can only be saved from a glyph of a font");
  const int64_t start = aStream.Position();
  // Reserves one 32-bit value more than there are layers, for the offset table with its leading
  // count. With three layers that is 16 bytes, so the first offset is 16. The table written at the
  // end must fill exactly this space, or it would run into the first layer.
  for (int32_t i = 0; i <= Count(); ++i) WriteInt32(aStream, 0);
  TIntegerList offsets;
  for (TGlyphLayerMaster* layer : *this) {
    offsets.Add(static_cast<int32_t>(aStream.Position() - start));
    TDSLocation location;
    font->VariationAxes().SetLocation(location, *layer->BaseLayer());
    location.SaveToStream(aStream);
    layer->SaveToUniversalStream(aStream);
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  offsets.SaveToStream(aStream);
  aStream.SetPosition(end);
}

void TGlyphLayers::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                           TGlyphPropertyFlags aGlyphPropertyFlags,
                                           TMetricsPropertyFlags aMetricsPropertyFlags) {
  TFontContainer* font = FontContainer();
  if (font == nullptr) RaiseFontException("Layers can only be loaded into a glyph of a font");
  const int64_t start = aStream.Position();
  TIntegerList offsets;
  offsets.LoadFromStream(aStream);
  for (int32_t offset : offsets) {
    // All offsets are checked before the first layer is touched, so a damaged table leaves the
    // glyph as it was. They count from the start of the table, not of the stream.
    if (offset < 0 || start + offset >= aStream.Size()) throw EReadError("The stored layers are damaged");
  }
  const bool outline = aGlyphPropertyFlags.Contains(gpOutline);
  for (int32_t offset : offsets) {
    aStream.SetPosition(start + offset);
    TDSLocation location;
    location.LoadFromStream(aStream);
    TFontMaster* master = &font->FontMasters().ForceByLocation(location, false);
    // With the outline wanted, missing layers are created; otherwise only layers that already
    // exist receive data and the remaining entries are skipped. The jump to each offset makes
    // skipping possible without reading the entry.
    TGlyphLayerMaster* layer = outline ? ForceMaster(master, false) : FindByMaster(master);
    if (layer == nullptr) continue;
    layer->DoStateChange({lsCustom}, {});
    layer->LoadFromUniversalStream(aStream, aSameFont, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
  }
  if (!outline) return;
  // lsCustom marks the layers the stream supplied. Those without it have no counterpart in the
  // loaded glyph and go, which happens only when outlines were loaded.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (!Get(i)->States().Contains(lsCustom)) Delete(i);
  }
}

// Writes neither a count nor the masters. OutlinesLoadFromStream therefore has to meet the same
// layers in the same order as at the time of saving.
void TGlyphLayers::OutlinesSaveToStream(TStream& aStream) const {
  for (const TGlyphLayerMaster* layer : *this) layer->SaveOutlineToStream(aStream);
}

void TGlyphLayers::OutlinesLoadFromStream(TStream& aStream) {
  for (TGlyphLayerMaster* layer : *this) layer->LoadOutlineFromStream(aStream, 10);
}

}  // namespace quillane

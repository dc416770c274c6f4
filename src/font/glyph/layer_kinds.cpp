/*
 * Gives glyph layers a mask outline, compatibility results, two stored forms and a selection
 * shared between layers. Changes arrive through OutlineChanged and SelectionChanged, which set
 * layer states and pass invalidation on to the owning layer set. Compatibility results are kept on
 * the layer but refreshed through the set: a getter asks the set first, then returns the field
 * that the Calc methods fill. The LL14 record is read strictly in the order it was written, while
 * the universal record is reached through offsets, so parts of it can be left out. TLayerInstance
 * borrows a layer from the set or owns a generated one.
 */
#include "font/glyph/layer_kinds.h"

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

// ---- TGlyphLayerNew

TGlyphLayerNew::TGlyphLayerNew(TGlyphLayers* aOwner)
    : TBaseGlyphLayer(aOwner) {}

// The mask was made with this layer as its owner, so it is freed while the layer's other fields
// still exist.
TGlyphLayerNew::~TGlyphLayerNew() { fMask.reset(); }

TOutlineData& TGlyphLayerNew::Mask() const {
  // A const method may be the first to ask for the mask, hence the mutable field and the cast.
  if (!fMask) fMask = std::make_unique<TOutlineData>(const_cast<TGlyphLayerNew*>(this));
  return *fMask;
}

void TGlyphLayerNew::ClearMask() { Mask().Outline().Clear(); }

void TGlyphLayerNew::CopyToMask(bool aAdd) {
  TOutlineElements& mask = Mask().Outline().Elements();
  if (!aAdd) Mask().Outline().Clear();
  const TOutlineElements& main = Outline().Elements();
  const TElementSelection& selection = Selection().ElementSelection();
  if (selection.Empty()) {
    for (const TOutlineElement* element : main) mask.AddElement(*element);
    return;
  }
  // A copy: adding to the mask must not be disturbed by a selection change.
  const TElementSelection indexes(selection);
  for (int32_t index : indexes) {
    // The selection may be the default master layer's, so an index this outline lacks is skipped.
    // A selection of 2, 0 appends element 2 first, then element 0.
    if (main.ValidIndex(index)) mask.AddElement(*main.Element(index));
  }
}

void TGlyphLayerNew::SwapWithMask() {
  Main().SwapOutline(Mask());
  // The selected indexes named elements of the outline that has just moved into the mask.
  Selection().Clear();
  OutlineChanged(this);
}

void TGlyphLayerNew::DrawMaskOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                      const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData) {
  const TGlyphContainer* glyph = GetGlyph();
  const TGlyphDrawMode mode =
      glyph != nullptr ? glyph->ModeNormalized(aOutlineDrawOptions.GlyphDrawMode) : aOutlineDrawOptions.GlyphDrawMode;
  // The mask is drawn in monochrome mode alone; without a glyph the requested mode is taken as it
  // stands.
  if (mode != gdmMonochrome) return;
  GlyphPainter().DrawOutline(aCanvas, Mask().Outline(), aOutlineDrawOptions, aOutlinePositionScaleTransformData);
}

void TGlyphLayerNew::DecomposeComponentsMarkedForDeletion() {
  Outline().DecomposeComponentsMarkedForDeletion();
  // Decomposing puts other elements in the place of components, so the stored indexes may no
  // longer name the same elements.
  Selection().ClearElementSelection();
  // Tests fMask instead of calling Mask(), so a layer without a mask does not get one here.
  if (fMask) fMask->Outline().DecomposeComponentsMarkedForDeletion();
}

void TGlyphLayerNew::MakeCompatible(TGlyphLayerNew* aMain) {
  TGlyphLayerNew* main = aMain;
  if (main == nullptr && Owner() != nullptr) main = Owner()->DefaultMaster();
  if (main == nullptr || main == this) return;
  Outline().Elements().PerformMakeCompatible(main->Outline().Elements());
}

TInterpolationIssues TGlyphLayerNew::CompatibilityIssues() {
  // The returned value is dropped: the call lets the layer set refresh the field returned below.
  // Without an owner the last stored result is given.
  if (Owner() != nullptr) Owner()->InterpolationIssues();
  return fCompatibilityIssues;
}

TInterpolationIssuesExtended TGlyphLayerNew::CompatibilityIssuesExtended() {
  if (Owner() != nullptr) Owner()->InterpolationIssuesExtended();
  return fCompatibilityIssuesExtended;
}

TInterpolationIssues TGlyphLayerNew::CalcCompatibilityIssues(TGlyphLayerNew* aDefault) {
  if (aDefault == nullptr) {
    // With nothing to compare against, the outlines count as incompatible. The default layer
    // itself gets the empty set, so it never blocks interpolation by its own result.
    fCompatibilityIssues = {lciOutlines};
  } else if (aDefault == this) {
    fCompatibilityIssues = {};
  } else {
    fCompatibilityIssues = Outline().Compatible(aDefault->Outline());
  }
  return fCompatibilityIssues;
}

TInterpolationIssuesExtended TGlyphLayerNew::CalcCompatibilityIssuesExtended(TGlyphLayerNew* aDefault) {
  fCompatibilityIssuesExtended = {};
  // The detailed comparison is made only when the basic one found no lciOutlines issue; otherwise,
  // and for the default layer itself, the result stays empty.
  if (!CompatibilityIssues().Contains(lciOutlines) && aDefault != nullptr && aDefault != this) {
    fCompatibilityIssuesExtended = Outline().CompatibleEx(aDefault->Outline());
  }
  return fCompatibilityIssuesExtended;
}

bool TGlyphLayerNew::CompatibleOutlines() {
  const TInterpolationIssues issues = CompatibilityIssues();
  return !issues.Contains(lciOutlines) && !issues.Contains(lciOutlineContourFlavour) &&
         !issues.Contains(lciOutlineNodeType) && !issues.Contains(lciOutlineGlyphMatrix);
}

void TGlyphLayerNew::SetHasMemberRemoveHinting() {
  // The mark is set before the components are followed, so components that refer back to this
  // glyph end the recursion here. It also means a layer still marked from an earlier pass is not
  // examined again.
  if (States().Contains(lsCustom)) return;
  DoStateChange({lsCustom}, {});
  for (const TOutlineElement* element : Outline().Elements()) {
    const TOutlineComponent* component = element->AsComponent();
    TGlyphContainer* glyph = component != nullptr ? component->Component().GetGlyph() : nullptr;
    if (glyph == nullptr) continue;
    TGlyphLayerMaster* layer = glyph->Layers().FindByLayer(BaseLayer());
    if (layer == nullptr) continue;
    layer->SetHasMemberRemoveHinting();
    if (layer->States().Contains(lsRemoveHinting) || layer->States().Contains(lsHasMemberRemoveHinting)) {
      DoStateChange({lsHasMemberRemoveHinting}, {});
    }
  }
}

// ---- layer record

void TGlyphLayerNew::SaveToStreamLL14(TStream& aStream) const {
  TagObject().SaveToStream(aStream);
  SaveOutlineToStream(aStream);
  SaveMaskToStream(aStream);
  Metrics().SaveToStreamLL14(aStream);
}

void TGlyphLayerNew::LoadFromStreamLL14(TStream& aStream, int32_t aVersion) {
  TagObject().LoadFromStream(aStream);
  LoadOutlineFromStream(aStream, aVersion);
  // A record up to version 9 goes straight from the outline to the metrics; a mask this layer
  // already has is then kept.
  if (aVersion > 9) LoadMaskFromStream(aStream, aVersion);
  Metrics().LoadFromStreamLL14(aStream, aVersion);
}

// A mask never made is stored as an empty one, and an empty one stored is
// not made when it is read into a layer that has none.
void TGlyphLayerNew::SaveMaskToStream(TStream& aStream) const {
  if (fMask)
    fMask->Outline().PreciseSaveToStreamEx(aStream);
  else
    TOutlineBase::PreciseSaveEmptyToStreamEx(aStream);
}

void TGlyphLayerNew::LoadMaskFromStream(TStream& aStream, int32_t aVersion) {
  // A layer that has a mask must load even an empty record, or its old mask would survive the
  // read.
  if (!fMask && TOutlineBase::PreciseSkipEmptyInStreamEx(aStream)) return;
  Mask().Outline().PreciseLoadFromStreamEx(aStream, aVersion);
}

// ---- universal record

void TGlyphLayerNew::SaveToUniversalStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  // Reserves 20 bytes for the offsets, which are known only once the parts are written. With a tag
  // of 6 bytes and a main outline of 100, the offsets begin 20, 26; without components the third
  // is 26 again and the mask starts at 126.
  for (int32_t i = 0; i < 5; ++i) WriteInt32(aStream, 0);
  int32_t offsets[5]{};
  auto here = [&aStream, start]() { return static_cast<int32_t>(aStream.Position() - start); };

  offsets[0] = here();
  TagObject().SaveToStream(aStream);
  offsets[1] = here();
  Main().SaveToUniversalStream(aStream);
  if (Outline().HasComposites()) {
    offsets[2] = here();
    // The components are resolved in a temporary outline, so the layer's own elements stay as they
    // are.
    auto working = std::make_unique<TOutlineBase>(this);
    Outline().Elements().Decompose(working->Elements());
    working->SaveToUniversalStream(aStream);
    TGarbageCollector::Collect(std::move(working));
  } else {
    offsets[2] = offsets[1];
  }
  offsets[3] = here();
  Mask().SaveToUniversalStream(aStream);
  offsets[4] = here();
  Metrics().SaveToUniversalStream(aStream);

  const int64_t end = aStream.Position();
  aStream.SetPosition(start);
  for (int32_t offset : offsets) WriteInt32(aStream, offset);
  // Returns to the end of the record, so that whatever is written next does not overwrite the
  // parts.
  aStream.SetPosition(end);
}

void TGlyphLayerNew::LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                                             TGlyphPropertyFlags aGlyphPropertyFlags,
                                             TMetricsPropertyFlags aMetricsPropertyFlags) {
  const int64_t start = aStream.Position();
  if (aStream.Size() - start < 20) throw EReadError("The stored layer is cut short");
  int32_t offsets[5]{};
  for (int32_t& offset : offsets) {
    offset = ReadInt32(aStream);
    // An offset may equal the remaining size, but not pass it. All five are checked before the
    // layer is changed.
    if (offset < 0 || start + offset > aStream.Size()) throw EReadError("The stored layer is damaged");
  }
  auto seek = [&aStream, start](int32_t aOffset) { aStream.SetPosition(start + aOffset); };

  if (aGlyphPropertyFlags.Contains(gpNoteTagExport)) {
    seek(offsets[0]);
    TFontContainer* font = GetFontContainer();
    TTagObject tag(font != nullptr ? &font->Tags() : nullptr);
    tag.LoadFromStream(aStream);
    // An index tag is matched by its colour through this font's tag table instead of taking over
    // the stored index.
    if (tag.TagType() == ttIndex && font != nullptr) {
      TagObject().SetTagIndex(font->Tags().ForceColor(tag.TagColor()));
    } else {
      TagObject().Assign(tag);
    }
  }
  if (aGlyphPropertyFlags.Contains(gpOutline)) {
    // Both offsets lead to an outline in the same form, so one load call serves either; for a
    // layer without components they are equal.
    seek(aGlyphPropertyFlags.Contains(gpOutlineDecomposed) ? offsets[2] : offsets[1]);
    Main().LoadFromUniversalStream(aStream, aSameFont, aScale);
    Selection().Clear();
  }
  if (aGlyphPropertyFlags.Contains(gpMask) && offsets[3] > 0) {
    seek(offsets[3]);
    Mask().LoadFromUniversalStream(aStream, aSameFont, aScale);
  }
  seek(offsets[4]);
  Metrics().LoadFromUniversalStream(aStream, aScale, aGlyphPropertyFlags, aMetricsPropertyFlags);
}

// ---- TGlyphLayerMaster

TGlyphLayerMaster::TGlyphLayerMaster(TGlyphLayers* aOwner, TFontMaster* aMaster)
    : TGlyphLayerNew(aOwner), fMaster(aMaster) {}

TBaseLayer* TGlyphLayerMaster::BaseLayer() const { return fMaster; }

void TGlyphLayerMaster::OutlineChanged(TObjectEx* Sender) {
  const bool mainOutline = Sender == static_cast<TObjectEx*>(&Outline());
  // Writes made while the layer is being interpolated must not drop the interpolator that makes
  // them.
  if (mainOutline && !States().Contains(lsInterpolating) && Owner() != nullptr) Owner()->InvalidateInstance();
  InvalidateSelectionBoundingBoxes();
  InvalidateIssues();
  DoStateChange({lsOutlineChanged}, {});
  if (Owner() != nullptr) Owner()->Changed();
}

void TGlyphLayerMaster::MetricsChanged() { DoStateChange({lsOutlineChanged}, {}); }

void TGlyphLayerMaster::SelectionChanged(TObjectEx* /*Sender*/) {
  // With compatible outlines the selection may be shared, so the boxes of the whole set are
  // dropped; otherwise only this layer's are.
  if (Owner() == nullptr || CompatibilityIssues().Contains(lciOutlines)) {
    InvalidateSelectionBoundingBoxes();
  } else {
    Owner()->InvalidateSelectionBoxes();
  }
  DoStateChange({lsSelectionChanged}, {});
}

TGlyphLayerSelection& TGlyphLayerMaster::Selection() {
  if (Owner() != nullptr && Owner()->CompatibleLayers()) {
    // Asks for OwnSelection, not Selection: on the default master this is the same layer, and
    // Selection would call itself without end.
    if (TGlyphLayerMaster* main = Owner()->DefaultMaster()) return main->OwnSelection();
  }
  return OwnSelection();
}

// ---- TGlyphLayerIntermediate

TGlyphLayerIntermediate::TGlyphLayerIntermediate(TGlyphLayers* aOwner, const TVarTuple& aTuple)
    : TGlyphLayerNew(aOwner), fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}

// Defined here because the header only declares TLayerInterpolated, and freeing fLayer needs the
// complete type.
TGlyphLayerIntermediate::~TGlyphLayerIntermediate() = default;

TBaseLayer* TGlyphLayerIntermediate::BaseLayer() const { return fLayer.get(); }

void TGlyphLayerIntermediate::SelectionChanged(TObjectEx* /*Sender*/) {
  if (Owner() != nullptr) {
    Owner()->InvalidateSelectionBoxes();
  } else {
    InvalidateSelectionBoundingBoxes();
  }
  DoStateChange({lsSelectionChanged}, {});
}

TGlyphLayerSelection& TGlyphLayerIntermediate::Selection() {
  if (Owner() != nullptr) {
    // Unlike a master layer, this one shares the selection without asking whether the layers are
    // compatible.
    if (TGlyphLayerMaster* main = Owner()->DefaultMaster()) return main->OwnSelection();
  }
  return OwnSelection();
}

// ---- TLayerInstance

TLayerInstance::TLayerInstance(TGlyphLayers& aGlyphLayers, TBaseLayer* aLayer) {
  if (aLayer == nullptr) {
    fLayer = aGlyphLayers.DefaultMaster();
  } else if (aLayer->Enabled()) {
    fLayer = aGlyphLayers.FindByLayer(aLayer);
  }
  // Still null here for a disabled layer, for one the set does not have, and for a nullptr layer
  // when there is no default master.
  if (fLayer != nullptr) return;
  auto layer = std::make_unique<TGlyphLayerInterpolated>(&aGlyphLayers,
                                                         aLayer != nullptr ? aLayer->Tuple() : TVarTuple());
  if (aGlyphLayers.Count() > 0) aGlyphLayers.GenerateLayer(*layer);
  // Ownership passes to the raw pointer only after generation, so an exception thrown by
  // GenerateLayer still frees the layer.
  fLayer = layer.release();
  fOwnsLayer = true;
}

TLayerInstance::~TLayerInstance() {
  if (fOwnsLayer) delete fLayer;
}

// ---- TGlyphLayerList

void TGlyphLayerList::SortLogical() {
  Sort([](const TBaseGlyphLayer* a, const TBaseGlyphLayer* b) {
    const TBaseLayer* la = a->BaseLayer();
    const TBaseLayer* lb = b->BaseLayer();
    // Two layers without a base layer compare as equal, which keeps the ordering consistent for
    // the sort.
    if (la == nullptr || lb == nullptr) return la == nullptr && lb != nullptr;
    return la->Compare(*lb) < 0;
  });
}

}  // namespace quillane

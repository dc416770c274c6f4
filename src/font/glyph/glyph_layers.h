// TGlyphLayers: the drawing layers of one glyph, one TGlyphLayerMaster for
// each font master for which the glyph has its own outline. The glyph owns
// the set; the set owns its layers. The default master's layer (never
// stored: recomputed on every call from the masters' IsDefault flags) holds
// the glyph's main outline.
//
// The set finds the layer of a master or of a design-space place, creates
// missing master layers (empty or filled by interpolation), keeps a lazily
// built interpolator and lazily computed compatibility results, runs outline
// operations over all layers, and copies itself through the LL14 stream when
// a glyph or font is duplicated.
//
// Caches: the interpolator lives from its first use until InvalidateInstance;
// the compatibility results are recomputed on the first read after
// InvalidateCompatibility (directly, through Changed, or through
// CalcCombinedStates when a layer reports lsOutlineChanged).
//
// The interpolator itself belongs to the variation model, which installs a
// factory for it (SetGlyphLayerInterpolatorFactory); without one, asking for
// an interpolator raises FontException.
//
// LL14 form (little-endian): Int32 layer count, then per layer in list order
// the Int32 position of its master in the font's master list and the layer
// record (layer_kinds.h). Undo form: Int32 count (patched at the end), then
// per layer whose master is marked for deletion its Int32 position in the
// set, the Int32 master position and the layer record. Universal form: a
// table of (count + 1) Int32 (the count, then each layer entry's offset from
// the start), then per layer the master's design-space location and the
// layer's universal record. Outline form: every layer's outline stream in
// list order, no count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "font/glyph/glyph_layer.h"
#include "font/glyph/layer_kinds.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"
#include "rtl/types.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontMaster;
class TFontMasterReferenceList;
class TGlyphContainer;
class TGlyphLayers;
class TOutlineBase;
class TVariationAxes;

// What the layer set needs of the glyph's outline interpolator.
class IGlyphLayerInterpolator {
 public:
  virtual ~IGlyphLayerInterpolator() = default;
  // Called once, right after creation.
  virtual void Prepare() = 0;
  // Fills the layer with the glyph at the layer's place.
  virtual void Generate(TGlyphLayerNew& aInstance) = 0;
};

using TGlyphLayerInterpolatorFactory =
    std::function<std::unique_ptr<IGlyphLayerInterpolator>(TVariationAxes& aVariationAxes, TGlyphLayers& aLayers)>;
// Installs the maker of glyph interpolators (an empty function removes it).
void SetGlyphLayerInterpolatorFactory(TGlyphLayerInterpolatorFactory aFactory);

class TGlyphLayers : public TObjectEx, public TValueList<TGlyphLayerMaster*> {
  QUILLANE_CLASS(TGlyphLayers, TObjectExClass)
 public:
  explicit TGlyphLayers(TGlyphContainer* aGlyph) : fGlyph(aGlyph) {}
  TGlyphLayers(const TGlyphLayers&) = delete;
  TGlyphLayers& operator=(const TGlyphLayers&) = delete;
  // Frees the interpolator, then the layers.
  ~TGlyphLayers() override;

  TGlyphContainer* GlyphObject() const { return fGlyph; }
  TGlyphContainer* GetGlyph() const { return fGlyph; }
  TLayerStates States() const { return fStates; }

  // ---- lookup

  // The first layer not ignored whose master is the font's default master;
  // else the first layer not ignored; nullptr when every layer is ignored or
  // there is none.
  TGlyphLayerMaster* DefaultMaster() const;
  TOutlineBase* MainOutline() const;
  TGlyphLayerMaster* FindByMaster(const TFontMaster* aMaster) const;
  // A master's own layer, or the first layer at the same tuple; nullptr
  // when none. A nullptr place is the default master's.
  TGlyphLayerMaster* FindByLayer(const TBaseLayer* aLayer) const;
  // The first layer whose base layer is aLayer itself; -1.
  int32_t IndexByLayer(const TBaseLayer* aLayer) const;
  // The glyph's layer at aLayer, for the caller to free.
  std::unique_ptr<TLayerInstance> InstanceNeededEx(TBaseLayer* aLayer);

  // ---- masters

  // Appends a new, empty layer for the master, then Changed; no check for
  // a layer the master has already.
  TGlyphLayerMaster* AddMaster(TFontMaster* aFontMaster);
  // The master's layer; a missing one is created (filled by interpolation
  // when asked and the set has layers), appended, and Changed.
  TGlyphLayerMaster* ForceMaster(TFontMaster* aMaster, bool aInterpolate);
  // Fills the master's layer anew by interpolation from the other layers
  // (the layer is passed over as a source meanwhile); a missing layer is
  // created, filled and appended.
  TGlyphLayerMaster* Reinterpolate(TFontMaster* aMaster);
  // A layer for every master of the font that has none, filled by
  // interpolation when the set had layers; then Changed once.
  void ForceIntersections();
  // Layers by interpolation for the listed masters, then every layer
  // decomposed.
  void ForceDecomposedInstances(const TFontMasterReferenceList& aMasters);
  // Removes and frees the master's layers.
  void DeleteMaster(const TFontMaster* aFontMaster);
  // Removes and frees every layer of a master that is not the default.
  void DeleteVarLayers();

  // ---- interpolation and compatibility

  // The glyph's interpolator, built on first use.
  IGlyphLayerInterpolator& GetInterpolator();
  bool HasInterpolator() const { return fInterpolator != nullptr; }
  // Fills aLayer by interpolation; the layer counts as interpolating
  // meanwhile, so its change notices leave the interpolator alone.
  void GenerateLayer(TGlyphLayerNew& aLayer);
  void InvalidateInstance();
  void InvalidateCompatibility();
  // Adds lsOutlineChanged, then InvalidateCompatibility.
  void Changed();
  bool CompatibleLayers();
  TInterpolationIssues InterpolationIssues();
  TInterpolationIssuesExtended InterpolationIssuesExtended();
  bool AllowMakeCompatible();

  // ---- states, tags and queries

  // The set's states united with every layer's (neither is changed); a
  // reported outline change invalidates the compatibility results.
  TLayerStates CalcCombinedStates();
  void ResetStates();
  bool HasTags() const;
  void ClearTags();
  // All layers tagged with one colour (returned in aColor); false for an
  // empty set.
  bool SameTagColor(TAlphaColor& aColor) const;
  bool ContainsOverlappingComponents();
  bool ContainsScaledComponent();
  bool UsesGlyph(int32_t aGlyphIndex) const;
  bool HasChangedDependancy() const;
  TGlyphContainerStates HasChangingDependancy() const;
  bool HasMemberChanges();
  bool HasComponentsMarkedForDeletion() const;
  // Clears aMasters, then asks the layers in order until one answers true.
  bool NeedsSimplification(TFontMasterReferenceList& aMasters, bool aAllMembers);

  // ---- whole-set operations (every layer in list order)

  void FlattenComponents();
  void Decompose();
  void DecomposeHybrids();
  void ForceSupportedComponents();
  void DeleteOpenContours();
  void DeleteSinglePointContours();
  void ProcessElementsOutOfBounds();
  void RemoveOverlap();
  void PreventSelectionOutOfBounds();
  void ResetComposites();
  void ResetControlPointContour();
  void InvalidateSelectionBoxes();
  void InvalidateValidationIssues();
  void ColorSelectionChanged();
  // Gives every master that a member glyph or the glyph's anchors use a
  // layer holding unpositioned copies of the default layer's components;
  // other layers but the default one go (component_positioning.cpp).
  void PrepareAutoAttach();
  // Positions the members of a composite (only components) on every layer
  // by their advance widths, kerning and anchors, and gives the glyph the
  // anchors of its members; any other glyph is left alone.
  void DoPositionGlyphMembers();
  // Layers by interpolation for the masters the marked components need,
  // then every layer decomposes the components marked for deletion.
  void DecomposedComponentsMarkedForDeletion();
  // Brings every contour to aBezierCurve so that the layers stay
  // compatible.
  void ForceCompatibleCurves(TBezierCurve aBezierCurve, double aTolerance);
  // The selected elements converted alike in every layer.
  void KeepCompatibleCurves(const TElementSelection& aElementSelection, TBezierCurve aBezierCurve);

  // ---- streams

  void SaveToStreamLL14(TStream& aStream) const;
  // Replaces the layers by the stored ones. A master position outside the
  // font's list raises EArgumentOutOfRangeException; the layers read
  // before it stay.
  void LoadGlyphFromStreamLL14(TStream& aStream, int32_t aVersion);
  void SaveToUndoStreamMasters(TStream& aStream) const;
  void LoadFromUndoStreamMasters(TStream& aStream);
  void SaveToUniversalStream(TStream& aStream) const;
  void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                               TGlyphPropertyFlags aGlyphPropertyFlags, TMetricsPropertyFlags aMetricsPropertyFlags);
  void OutlinesSaveToStream(TStream& aStream) const;
  void OutlinesLoadFromStream(TStream& aStream);

 protected:
  void Notify(TGlyphLayerMaster* const& aItem, TCollectionNotification aAction) override;

 private:
  TFontContainer* FontContainer() const;
  // The element at aElementIndex converted to aBezierCurve in every listed
  // layer.
  void ConvertElementCurves(const TGlyphLayerList& aLayers, int32_t aElementIndex, TBezierCurve aBezierCurve,
                            double aTolerance);
  std::unique_ptr<TGlyphLayerMaster> NewLayer(TFontMaster* aMaster);

  TLayerStates fStates;
  bool fCalcCompatibleLayers = false;
  bool fCalcInterpolationIssues = false;
  bool fCalcInterpolationIssuesExtended = false;
  bool fCompatibleLayers = false;
  TInterpolationIssues fInterpolationIssues;
  TInterpolationIssuesExtended fInterpolationIssuesExtended;
  TGlyphContainer* fGlyph = nullptr;
  std::unique_ptr<IGlyphLayerInterpolator> fInterpolator;
};

}  // namespace quillane

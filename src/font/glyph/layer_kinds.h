// The kinds of glyph layers. TGlyphLayerNew adds a mask outline and the
// layer's interpolation-compatibility results to the base layer;
// TGlyphLayerMaster is the layer of one font master (the kind a glyph's
// layer set owns); TGlyphLayerIntermediate and its subclasses stand at other
// places of the design space and are filled by interpolation.
// TLayerInstance answers which layer a glyph has at a given design-space
// layer: the master's own layer when there is one, else a freshly
// interpolated layer that the instance owns.
//
// While the master layers are compatible they all use the default master
// layer's selection, so that selecting in one layer selects in all.
// Intermediate layers ignore outline and metric changes.
//
// Layer record (LL14, the export copy; little-endian): the tag object's
// stream form, the main outline's stream (TOutlineBase
// PreciseSaveToStreamEx), the mask outline's stream, the metrics' LL14 form.
// Reading takes the mask only above version 9.
//
// Universal record (offsets relative to the record's first byte, Int32):
// five offsets (tag object, main outline, decomposed main outline, mask,
// metrics), then the tag object, the main outline's universal form, the main
// outline decomposed (only when it has components; otherwise the third
// offset equals the second), the mask's and the metrics' universal forms.
#pragma once

#include <cstdint>
#include <memory>

#include "rtl/work_meter.h"
#include "font/glyph/glyph_layer.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"

namespace quillane {

class TFontMaster;
class TGlyphLayers;
class TLayerInterpolated;

class TGlyphLayerNew : public TBaseGlyphLayer {
  QUILLANE_CLASS(TGlyphLayerNew, TObjectExClass)
 public:
  explicit TGlyphLayerNew(TGlyphLayers* aOwner);
  ~TGlyphLayerNew() override;

  // Made at its first use.
  TOutlineData& Mask() const;
  // The mask if it was made; nullptr if it never was (it is empty): what
  // only reads the mask asks this, so that a font of many glyphs does not
  // make an empty mask on every layer.
  TOutlineData* MadeMask() const { return fMask.get(); }
  bool Ignore() const { return fIgnore; }
  void SetIgnore(bool aValue) { fIgnore = aValue; }

  void ClearMask();
  // Without aAdd the mask is emptied first; then copies of the selected
  // elements (in selection order), or of all elements when none is
  // selected, are appended to it.
  void CopyToMask(bool aAdd);
  // The main and the mask outline change places (the metrics stay); the
  // selection is cleared.
  void SwapWithMask();
  void DrawMaskOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                        const TOutlinePositionScaleTransformData& aOutlinePositionScaleTransformData);
  void DecomposeComponentsMarkedForDeletion();
  // Rearranges the elements to follow aMain (nullptr: the default master
  // layer); nothing when there is none or it is this layer.
  void MakeCompatible(TGlyphLayerNew* aMain);

  // The layer set brings its results up to date first.
  TInterpolationIssues CompatibilityIssues();
  TInterpolationIssuesExtended CompatibilityIssuesExtended();
  // Run by the layer set: this layer's issues against the default master
  // layer aDefault, stored and returned.
  TInterpolationIssues CalcCompatibilityIssues(TGlyphLayerNew* aDefault);
  TInterpolationIssuesExtended CalcCompatibilityIssuesExtended(TGlyphLayerNew* aDefault);
  // None of the issues that stop interpolation (a contour-count mismatch
  // inside lciOutlineContourMismatch or a glyph mismatch alone do not).
  bool CompatibleOutlines();
  // Marks the layer (lsCustom) and notes lsHasMemberRemoveHinting when a
  // component glyph's layer here is to lose its hinting, directly or
  // through its own components; each layer is visited once.
  void SetHasMemberRemoveHinting();

  void SaveToStreamLL14(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream, int32_t aVersion);
  void SaveMaskToStream(TStream& aStream) const;
  void LoadMaskFromStream(TStream& aStream, int32_t aVersion);
  void SaveToUniversalStream(TStream& aStream) override;
  void LoadFromUniversalStream(TStream& aStream, bool aSameFont, double aScale,
                               TGlyphPropertyFlags aGlyphPropertyFlags, TMetricsPropertyFlags aMetricsPropertyFlags);

 private:
  mutable std::unique_ptr<TOutlineData> fMask;
  TInterpolationIssues fCompatibilityIssues;
  TInterpolationIssuesExtended fCompatibilityIssuesExtended;
  bool fIgnore = false;
};

class TGlyphLayerMaster : public TGlyphLayerNew {
  QUILLANE_CLASS(TGlyphLayerMaster, TObjectExClass)
 public:
  TGlyphLayerMaster(TGlyphLayers* aOwner, TFontMaster* aMaster);

  TFontMaster* Master() const { return fMaster; }

  TBaseLayer* BaseLayer() const override;
  // A change of the main outline drops the glyph's interpolator (not while
  // the layer is being interpolated); every change invalidates the
  // selection boxes and the outline issues and tells the layer set.
  void OutlineChanged(TObjectEx* Sender) override;
  void MetricsChanged() override;
  void SelectionChanged(TObjectEx* Sender) override;
  // The default master layer's selection while the layers are compatible.
  TGlyphLayerSelection& Selection() override;

 private:
  friend class TGlyphLayers;
  // What the layer took as it was made: the glyphs a font declares are a
  // domain its import admits, and their layers hold that admission while
  // they live (its points and outline work pay from the file's budget).
  TWorkMeter::THolding fHeld{TWorkStep::GlyphLayers};
  TFontMaster* fMaster = nullptr;
};

class TGlyphLayerIntermediate : public TGlyphLayerNew {
  QUILLANE_CLASS(TGlyphLayerIntermediate, TObjectExClass)
 public:
  // Stands at a new interpolated place at a copy of aTuple.
  TGlyphLayerIntermediate(TGlyphLayers* aOwner, const TVarTuple& aTuple);
  ~TGlyphLayerIntermediate() override;

  TBaseLayer* BaseLayer() const override;
  void OutlineChanged(TObjectEx* /*Sender*/) override {}
  void MetricsChanged() override {}
  void SelectionChanged(TObjectEx* Sender) override;
  // The default master layer's selection (its own without one).
  TGlyphLayerSelection& Selection() override;

 private:
  std::unique_ptr<TLayerInterpolated> fLayer;
};

class TGlyphLayerInterpolated : public TGlyphLayerIntermediate {
  QUILLANE_CLASS(TGlyphLayerInterpolated, TObjectExClass)
 public:
  using TGlyphLayerIntermediate::TGlyphLayerIntermediate;
};

class TGlyphLayerTemp : public TGlyphLayerIntermediate {
  QUILLANE_CLASS(TGlyphLayerTemp, TObjectExClass)
 public:
  using TGlyphLayerIntermediate::TGlyphLayerIntermediate;
};

// The glyph's layer at a design-space layer; whoever asks for one frees it.
class TLayerInstance : public TObjectEx {
  QUILLANE_CLASS(TLayerInstance, TObjectExClass)
 public:
  // An enabled layer: the set's layer for it (FindByLayer). Otherwise, or
  // when the set has none, a new interpolated layer at aLayer's place owned
  // by the instance, filled by the set's interpolator when the set has
  // layers. A nullptr layer stands for the default master's place.
  TLayerInstance(TGlyphLayers& aGlyphLayers, TBaseLayer* aLayer);
  ~TLayerInstance() override;
  TLayerInstance(const TLayerInstance&) = delete;
  TLayerInstance& operator=(const TLayerInstance&) = delete;

  TGlyphLayerNew& Layer() const { return *fLayer; }
  bool OwnsLayer() const { return fOwnsLayer; }

 private:
  bool fOwnsLayer = false;
  TGlyphLayerNew* fLayer = nullptr;
};

// A working list of layers; it owns none of them.
class TGlyphLayerList : public TValueList<TBaseGlyphLayer*> {
 public:
  // By the layers' base layers: tuple, then name. Layers without a base
  // layer come first.
  void SortLogical();
};

}  // namespace quillane

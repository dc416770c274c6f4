// The font held in memory. This holds the members that the glyph model needs
// so far: the font's tag settings, created with the font and reset when the
// font is cleared; the owning glyph list in glyph-index order with the
// lookups by index and name; and the layout model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/color_glyphs.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/glyph_tags.h"
#include "font/layout/feature_set.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseLayer;
class TGlyphContainer;

class TFontContainer : public TObjectEx {
  QUILLANE_CLASS(TFontContainer, TObjectExClass)
 public:
  TFontContainer();
  ~TFontContainer() override;
  TFontContainer(const TFontContainer&) = delete;
  TFontContainer& operator=(const TFontContainer&) = delete;

  // The colour tags that glyphs and layers can carry.
  TTagSettings& Tags() { return fTags; }
  const TTagSettings& Tags() const { return fTags; }

  // The font-wide properties that are not per master (units per em, dates,
  // ranges, vendor, names); not reset by ClearAll.
  TGlobalMetrics& GlobalMetrics() { return fGlobalMetrics; }
  const TGlobalMetrics& GlobalMetrics() const { return fGlobalMetrics; }
  // The design axes, and the masters built over them.
  TVariationAxes& VariationAxes() { return fVariationAxes; }
  const TVariationAxes& VariationAxes() const { return fVariationAxes; }
  TFontMasters& FontMasters() { return fFontMasters; }
  const TFontMasters& FontMasters() const { return fFontMasters; }

  // Empties the axes and the masters, resets the tag settings to the five
  // default tags and frees every glyph.
  void ClearAll();

  // ---- the glyph list, in glyph-index order

  int32_t GlyphCount() const { return static_cast<int32_t>(fGlyphs.size()); }
  // EArgumentOutOfRangeException outside 0 .. GlyphCount - 1.
  TGlyphContainer* Glyph(int32_t aGlyphIndex) const;
  // Appends a new glyph with a layer for every master and returns it. A
  // font without masters first gets its default master.
  TGlyphContainer* AddGlyph();
  // 0 <= aGlyphIndex < GlyphCount.
  bool ValidGlyphId(int32_t aGlyphIndex) const { return aGlyphIndex >= 0 && aGlyphIndex < GlyphCount(); }
  // The first glyph whose name equals aName (trimmed of blanks and control
  // characters at both ends) exactly; false and nullptr when there is none.
  bool GlyphByName(const std::string& aName, TGlyphContainer*& aGlyph) const;

  // Every component that places aGlyph, in the layers of the other glyphs,
  // moves horizontally by aDiffX.
  void MoveCompositeMembers(const TGlyphContainer* aGlyph, double aDiffX);
  // The colour palettes.
  TFontPalettes& Palettes() { return fPalettes; }
  const TFontPalettes& Palettes() const { return fPalettes; }

  // The layout model, created with the font.
  TOpenTypeFeatureSet& GetFeatureSet() const { return *fFeatureSet; }
  // The font's italic angle in degrees at that layer.
  double ItalicAngle(const TBaseLayer* aLayer) const;

 private:
  TTagSettings fTags;
  TGlobalMetrics fGlobalMetrics;
  // The masters refer to the axes: they are declared after them.
  TVariationAxes fVariationAxes;
  TFontMasters fFontMasters{&fVariationAxes};
  TFontPalettes fPalettes;
  std::vector<std::unique_ptr<TGlyphContainer>> fGlyphs;
  std::unique_ptr<TOpenTypeFeatureSet> fFeatureSet;
};

}  // namespace quillane

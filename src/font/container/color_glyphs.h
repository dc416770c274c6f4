// The COLR layers of a glyph: each shows another glyph of the font in one
// colour of the font's palettes, drawn in list order (the first at the
// bottom). The glyph owns the list and the selection of its colour layers,
// which every layer of the glyph shares. Every change of the layers ends by
// calling OnChange; a change of the selection enters lsSelectionChanged and
// calls OnSelectionChange. And the font's colour palettes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "font/glyph/element_selection.h"
#include "font/glyph/glyph_layer.h"
#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"
#include "rtl/types.h"

namespace quillane {

class TBaseLayer;
class TCairoCanvas;
class TGlyphContainer;
struct TOutlinePositionScaleTransformData;

class TColorGlyph {
 public:
  TColorGlyph(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex)
      : fGlyph(aGlyph), fPaletteEntryIndex(aPaletteEntryIndex) {}

  // The glyph this colour layer shows.
  TGlyphContainer* Glyph() const { return fGlyph; }
  int32_t PaletteEntryIndex() const { return fPaletteEntryIndex; }

 private:
  TGlyphContainer* fGlyph = nullptr;
  int32_t fPaletteEntryIndex = 0;
};

class TColorGlyphs {
 public:
  using TNotifyEvent = std::function<void()>;

  TColorGlyphs();
  TColorGlyphs(const TColorGlyphs&) = delete;
  TColorGlyphs& operator=(const TColorGlyphs&) = delete;

  void SetOnChange(TNotifyEvent aHandler) { fOnChange = std::move(aHandler); }
  void SetOnSelectionChange(TNotifyEvent aHandler) { fOnSelectionChange = std::move(aHandler); }

  int32_t Count() const { return fItems.Count(); }
  bool ValidIndex(int32_t aIndex) const { return fItems.ValidIndex(aIndex); }
  // EArgumentOutOfRangeException outside the list.
  TColorGlyph& GetItem(int32_t aIndex) const { return fItems.Items(aIndex); }
  TColorGlyph& Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
  void Delete(int32_t aIndex);
  void Clear();
  // A layer shows the glyph.
  bool Contains(const TGlyphContainer* aGlyph) const;
  // Deletes, from the last to the first, the layers whose glyph is marked
  // for deletion.
  void RemoveDeletedGlyphsFromColor();
  // The glyph of some layer is in gsOutlineChanged.
  bool HasMemberChanges() const;
  // The selected colour layers (their positions).
  TElementSelection& Selection() { return fSelection; }

  TLayerStates States() const { return fStates; }
  void ResetStates() { fStates.Clear(); }

  // The union of the colour layers' glyphs' ink boxes at aLayer; (0, 0, 0,
  // 0) without colour layers.
  TDoubleRect GetBoundingBox(TBaseLayer* aLayer) const;
  // Draws the colour layers with the colours of the palette through the
  // glyph painter.
  void DrawOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                    const TOutlinePositionScaleTransformData& aTransform, int32_t aPaletteIndex);

 private:
  void DoChange();

  TOwningObjectList<TColorGlyph> fItems;
  TElementSelection fSelection;
  TLayerStates fStates;
  TNotifyEvent fOnChange;
  TNotifyEvent fOnSelectionChange;
};

// The colour palettes of a font, each a list of $AARRGGBB colours.
class TFontPalettes {
 public:
  int32_t Count() const { return static_cast<int32_t>(fPalettes.size()); }
  bool ValidIndex(int32_t aIndex) const { return aIndex >= 0 && aIndex < Count(); }
  // EArgumentOutOfRangeException outside the list.
  const std::vector<TAlphaColor>& Items(int32_t aIndex) const;
  void Add(std::vector<TAlphaColor> aColors) { fPalettes.push_back(std::move(aColors)); }
  void Clear() { fPalettes.clear(); }

 private:
  std::vector<std::vector<TAlphaColor>> fPalettes;
};

}  // namespace quillane

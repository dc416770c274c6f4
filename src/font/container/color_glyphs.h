// The COLR layers of a glyph: each shows another glyph of the font in one
// colour of the font's palettes, drawn in list order (the first at the
// bottom). The glyph owns the list and the selection of its colour layers,
// which every layer of the glyph shares. Every change of the layers ends by
// calling OnChange; a change of the selection enters lsSelectionChanged and
// calls OnSelectionChange.
//
// The font's palettes: a list of palettes of equal length, each an ordered
// list of $AARRGGBB colours with a foreground and a background colour.
// Entry index 0xFFFF is no palette position: it stands for the foreground
// colour ("currentColor" in SVG).
//
// Stream forms. Palette list: UInt16 BE count, then the palettes; a palette
// (version 20 on, the only form written): Int32 LE colour count,
// foreground, background and the colours as UInt32 LE ARGB. Before version
// 20 (read only): UInt16 BE count, foreground and background as UInt32 BE
// $00BBGGRR system colours made opaque ARGB, then the colours as UInt32 BE
// ARGB. A count that promises more records than the stream holds raises
// EReadError before anything of it is added.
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
class TStream;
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
  void SetPaletteEntryIndex(int32_t aValue) { fPaletteEntryIndex = aValue; }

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
  TColorGlyph& Insert(int32_t aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
  void Delete(int32_t aIndex);
  void Clear();
  // Moves one layer (EArgumentOutOfRangeException for a bad position).
  void ChangeGlyphOrder(int32_t aFrom, int32_t aTo);
  // EArgumentOutOfRangeException for a bad position.
  void SetPaletteEntryIndex(int32_t aMemberIndex, int32_t aPaletteEntryIndex);
  // Clear, then the source's layers: the same glyphs with the same entries.
  void Assign(const TColorGlyphs& aSrc);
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

class TFontColor {
 public:
  explicit TFontColor(TAlphaColor aColor = 0) : fColor(aColor) {}
  TAlphaColor Color() const { return fColor; }
  void SetColor(TAlphaColor aValue) { fColor = aValue; }

 private:
  TAlphaColor fColor = 0;
};

// Palette entry index of the foreground colour.
constexpr int32_t kForegroundPaletteEntry = 0xFFFF;

// The palette version of the stream forms that are written.
constexpr int32_t kPaletteStreamVersion = 20;

class TFontPalette : public TOwningObjectList<TFontColor> {
 public:
  TAlphaColor ForegroundColor() const { return fForegroundColor; }
  void SetForegroundColor(TAlphaColor aValue) { fForegroundColor = aValue; }
  TAlphaColor BackgroundColor() const { return fBackgroundColor; }
  void SetBackgroundColor(TAlphaColor aValue) { fBackgroundColor = aValue; }

  TFontColor& AddColor(TAlphaColor aColor) { return Add(std::make_unique<TFontColor>(aColor)); }
  // Foreground, background and a copy of every colour.
  void Assign(const TFontPalette& aPalette);
  // A position of the palette, or the foreground entry.
  bool IsValidEntry(int32_t aIndex) const { return ValidIndex(aIndex) || aIndex == kForegroundPaletteEntry; }
  // The foreground colour for 0xFFFF, the colour at a position, else
  // opaque black.
  TAlphaColor GetColor(int32_t aIndex) const;
  // The position of the colour nearest in red, green and blue (alpha
  // ignored; the earlier one on ties); 0 for an empty palette.
  int32_t FindClosestColor(TAlphaColor aColor) const;
  // Replaces foreground, background and colours (read as aVersion).
  void LoadFromStream(TStream& aStream, int32_t aVersion);
  void SaveToStream(TStream& aStream) const;

 private:
  TAlphaColor fForegroundColor = 0xFF000000;
  TAlphaColor fBackgroundColor = 0xFFFFFFFF;
};

// The font's palettes; entries are judged against the first one.
class TPalettesList : public TOwningObjectList<TFontPalette> {
 public:
  TFontPalette& AddPalette() { return Add(std::make_unique<TFontPalette>()); }
  // Clear, then a copy of every source palette.
  void Assign(const TPalettesList& aSource);
  // False without palettes, else IsValidEntry of the first.
  bool ValidEntryIndex(int32_t aIndex) const { return Count() > 0 && Items(0).IsValidEntry(aIndex); }
  // Replaces the palettes; a palette whose record raises is not added.
  void LoadFromStream(TStream& aStream, int32_t aVersion);
  void SaveToStream(TStream& aStream) const;
};

}  // namespace quillane

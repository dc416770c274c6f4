/*
 * Holds the colour of glyphs and of the font: each glyph's list of layers, where a layer pairs a
 * glyph with a palette entry number, and the palettes those numbers point into. A layer stores a
 * position and not a colour, so inserting or deleting a palette colour also renumbers the layers
 * of every glyph. Loading a glyph's layers checks them against the font's glyphs and first
 * palette, so both must be in place beforehand. Layers can also be turned into an SVG document per
 * glyph, with colours taken from one chosen palette. The font keeps a selected palette and entry,
 * which its getters put back to 0 when they no longer fit.
 */
#include "font/container/color_glyphs.h"

#include <algorithm>
#include <array>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "runtime/services/utilities.h"

namespace quillane {

namespace {

// Written as alpha, red, green, blue, all opaque. The order matters, since layers refer to these
// colours by position.
constexpr std::array<TAlphaColor, 19> kDefaultPalette = {
    0xFF000000, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFF0000, 0xFFFF7B00, 0xFFFFD438,
    0xFFFFF000, 0xFF08FF00, 0xFF99FF00, 0xFFB2F23D, 0xFF00FFF0, 0xFF00DDFF, 0xFFA7F5F0,
    0xFF0040FF, 0xFF0088FF, 0xFFBB00FF, 0xFFFF0088, 0xFFFF67B2};

// Opaque blue, the colour a new colour layer starts from.
constexpr TAlphaColor kOpaqueBlue = 0xFF0000FF;

// A colour attribute of an SVG element for a palette entry: currentColor
// for the foreground, else the colour in lower-case hexadecimal (with the
// CPAL variable around it when asked), with an opacity attribute when the
// colour is not opaque.
std::string SvgColorAttribute(const std::string& aName, int32_t aEntry, const TPalettesList& aPalettes,
                              int32_t aPaletteIndex, bool aIncludeCPAL) {
  // The foreground marker is no position in a palette, so it must be dealt with before the lookup
  // below. Any other entry goes straight to Items, so the palette and the entry must both exist.
  if (aEntry == kForegroundPaletteEntry) return Format("%s=\"currentColor\"", {aName});
  const TAlphaColor color = aPalettes.Items(aPaletteIndex).Items(aEntry).Color();
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  SplitARGB(color, r, g, b, a);
  const std::string hex = LowerCase(Format("%.2x%.2x%.2x", {r, g, b}));
  // For fill, entry 3 and the colour 0xFFFF0000 this gives fill="var(--color3, #ff0000)" with the
  // variable and fill="#ff0000" without it. An alpha of 128 would add fill-opacity="0.50196078",
  // which is 128 / 255.
  std::string result = aIncludeCPAL ? Format("%s=\"var(--color%d, #%s)\"", {aName, aEntry, hex})
                                    : Format("%s=\"#%s\"", {aName, hex});
  // The default format settings write "." whatever the user's locale.
  if (a != 255) result += Format(" %s-opacity=\"%.8f\"", {aName, a / 255.0}, DefaultFormatSettings());
  return result;
}

}  // namespace

// The selection's handler keeps the address of this object. It records lsSelectionChanged first,
// so that the state is already set when the outer callback runs.
TColorGlyphs::TColorGlyphs() {
  fSelection.SetOnChange([this](TElementSelection*) {
    fStates.Include(lsSelectionChanged);
    if (fOnSelectionChange) fOnSelectionChange();
  });
}

void TColorGlyphs::DoChange() {
  if (fOnChange) fOnChange();
}

TColorGlyph& TColorGlyphs::Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
  return Insert(Count(), aGlyph, aPaletteEntryIndex);
}

// The list owns the new layer, and the returned reference points at the stored object. The change
// callback runs before the return, with the layer already in its place.
TColorGlyph& TColorGlyphs::Insert(int32_t aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
  TColorGlyph& layer = fItems.Insert(aIndex, std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
  DoChange();
  return layer;
}

void TColorGlyphs::ChangeGlyphOrder(int32_t aFrom, int32_t aTo) {
  fItems.Move(aFrom, aTo);
  DoChange();
}

void TColorGlyphs::SetPaletteEntryIndex(int32_t aMemberIndex, int32_t aPaletteEntryIndex) {
  fItems.Items(aMemberIndex).SetPaletteEntryIndex(aPaletteEntryIndex);
  DoChange();
}

// The guard against self-assignment is needed because Clear would empty the source too. The layers
// are made anew but point at the same glyphs as those of the source. The change callback runs once
// for the clearing and once for each layer, so copying three layers calls it four times.
void TColorGlyphs::Assign(const TColorGlyphs& aSrc) {
  if (&aSrc == this) return;
  Clear();
  for (int32_t i = 0; i < aSrc.Count(); ++i) Add(aSrc.GetItem(i).Glyph(), aSrc.GetItem(i).PaletteEntryIndex());
}

void TColorGlyphs::Delete(int32_t aIndex) {
  fItems.Delete(aIndex);
  DoChange();
}

void TColorGlyphs::Clear() {
  fItems.Clear();
  DoChange();
}

bool TColorGlyphs::Contains(const TGlyphContainer* aGlyph) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems.Items(i).Glyph() == aGlyph) return true;
  return false;
}

// Runs from the last layer to the first, because Delete moves the later layers down and a forward
// loop would skip the one after each removal. Layers without a glyph stay.
void TColorGlyphs::RemoveDeletedGlyphsFromColor() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph != nullptr && glyph->States().Contains(gsDeletePending)) Delete(i);
  }
}

bool TColorGlyphs::HasMemberChanges() const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph != nullptr && glyph->States().Contains(gsOutlineChanged)) return true;
  }
  return false;
}

// The union of the ink boxes of all layers that have a glyph. The first box is taken as it is, so
// that the default rectangle does not enter the union; that rectangle is the result when no layer
// has a glyph.
TDoubleRect TColorGlyphs::GetBoundingBox(TBaseLayer* aLayer) const {
  TDoubleRect result;
  bool first = true;
  for (int32_t i = 0; i < Count(); ++i) {
    TGlyphContainer* glyph = fItems.Items(i).Glyph();
    if (glyph == nullptr) continue;
    const TDoubleRect box = glyph->BoundingBoxInk(aLayer);
    result = first ? box : UnionDoubleRect(result, box);
    first = false;
  }
  return result;
}

void TColorGlyphs::DrawOnBitmap(TCairoCanvas& aCanvas, const TOutlineDrawOptions& aOutlineDrawOptions,
                                const TOutlinePositionScaleTransformData& aTransform, int32_t aPaletteIndex) {
  GlyphPainter().DrawColorGlyphs(aCanvas, *this, aOutlineDrawOptions, aTransform, aPaletteIndex);
}

// ---- palettes

void TFontPalette::Assign(const TFontPalette& aPalette) {
  if (&aPalette == this) return;
  fForegroundColor = aPalette.fForegroundColor;
  fBackgroundColor = aPalette.fBackgroundColor;
  Clear();
  for (int32_t i = 0; i < aPalette.Count(); ++i) AddColor(aPalette.Items(i).Color());
}

// Unlike Items, this takes any index: the foreground marker gives the palette's own foreground
// colour and an index out of range gives opaque black.
TAlphaColor TFontPalette::GetColor(int32_t aIndex) const {
  if (aIndex == kForegroundPaletteEntry) return fForegroundColor;
  return ValidIndex(aIndex) ? Items(aIndex).Color() : 0xFF000000;
}

// Compares by the squared distance of red, green and blue, leaving alpha out. On a tie the lowest
// index wins, and an empty palette gives 0, so the result is no proof that the entry exists.
int32_t TFontPalette::FindClosestColor(TAlphaColor aColor) const {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  SplitRGB(aColor, r, g, b);
  int32_t result = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075 against 196608, so the first entry
  // is always taken as a start.
  int32_t best = 0x30000;
  for (int32_t i = 0; i < Count(); ++i) {
    uint8_t cr = 0;
    uint8_t cg = 0;
    uint8_t cb = 0;
    SplitRGB(Items(i).Color(), cr, cg, cb);
    const int32_t distance = (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    if (distance < best) {
      best = distance;
      result = i;
    }
  }
  return result;
}

// Reads into a palette of its own and assigns it only at the end, so a read that raises leaves
// this one as it was. From kPaletteStreamVersion on, the count has 32 bits and all colours are
// stored as ARGB. Before that the count is a 16-bit big-endian number and the foreground and
// background are TColor values that need converting, while the entries are ARGB already.
void TFontPalette::LoadFromStream(TStream& aStream, int32_t aVersion) {
  TFontPalette palette;
  if (aVersion >= kPaletteStreamVersion) {
    const int32_t count = ReadInt32(aStream);
    palette.fForegroundColor = static_cast<uint32_t>(ReadInt32(aStream));
    palette.fBackgroundColor = static_cast<uint32_t>(ReadInt32(aStream));
    // The count is read ahead of the two colours but checked after them, when only the entries are
    // still to come, at 4 bytes each.
    CheckStreamCount(aStream, count, 4);
    for (int32_t i = 0; i < count; ++i) palette.AddColor(static_cast<uint32_t>(ReadInt32(aStream)));
  } else {
    const int32_t count = ReadUInt16BE(aStream);
    palette.fForegroundColor = ColorToARGB(static_cast<TColor>(ReadUInt32BE(aStream)));
    palette.fBackgroundColor = ColorToARGB(static_cast<TColor>(ReadUInt32BE(aStream)));
    CheckStreamCount(aStream, count, 4);
    for (int32_t i = 0; i < count; ++i) palette.AddColor(ReadUInt32BE(aStream));
  }
  Assign(palette);
}

// Writes the newer form only, and no version with it, so whoever reads it back must pass
// kPaletteStreamVersion or above.
void TFontPalette::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  WriteInt32(aStream, static_cast<int32_t>(fForegroundColor));
  WriteInt32(aStream, static_cast<int32_t>(fBackgroundColor));
  for (int32_t i = 0; i < Count(); ++i) WriteInt32(aStream, static_cast<int32_t>(Items(i).Color()));
}

void TPalettesList::Assign(const TPalettesList& aSource) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) AddPalette().Assign(aSource.Items(i));
}

void TPalettesList::LoadFromStream(TStream& aStream, int32_t aVersion) {
  // The count of palettes is a 16-bit big-endian number in both versions; only the records differ.
  // Their least size is 4 + 4 + 4 = 12 bytes in the newer form and 2 + 4 + 4 = 10 in the older
  // one.
  const int32_t count = ReadUInt16BE(aStream);
  // The smallest palette record: the count and the two colours.
  CheckStreamCount(aStream, count, aVersion >= kPaletteStreamVersion ? 12 : 10);
  // The palettes of before stay when a record fails.
  TPalettesList loaded;
  for (int32_t i = 0; i < count; ++i) loaded.AddPalette().LoadFromStream(aStream, aVersion);
  // From here on nothing more is read. Taking the palettes from the front, one by one, hands them
  // over in their order without copying their colours.
  Clear();
  while (loaded.Count() > 0) Add(loaded.Extract(0));
}

void TPalettesList::SaveToStream(TStream& aStream) const {
  WriteUInt16BE(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).SaveToStream(aStream);
}

// ---- colour of a glyph

void TGlyphContainer::ClearColor() {
  fColorGlyphs->Clear();
  fColorSVGDocument->Clear();
}

bool TGlyphContainer::UsesColor(int32_t aIndex) const {
  for (int32_t i = 0; i < fColorGlyphs->Count(); ++i)
    if (fColorGlyphs->GetItem(i).PaletteEntryIndex() == aIndex) return true;
  return false;
}

// The size is checked before the old document is cleared, so a size the check refuses leaves the
// glyph's document alone. A size of 0 or less just empties it.
void TGlyphContainer::ColorSVGDocumentFromStream(TStream& aStream, int64_t aSize) {
  if (aSize > 0) CheckStreamCount(aStream, aSize, 1);
  fColorSVGDocument->Clear();
  if (aSize > 0) fColorSVGDocument->CopyFrom(aStream, aSize);
  DoStateChange({gsPropertyChanged}, {});
}

void TGlyphContainer::ColorSVGDocumentFromStreamEx(TStream& aStream) {
  // The 32-bit size is read before the call begins, so the stream then stands at the first byte of
  // the document.
  ColorSVGDocumentFromStream(aStream, ReadUInt32BE(aStream));
}

void TGlyphContainer::ColorSVGDocumentToStreamEx(TStream& aStream) const {
  WriteUInt32BE(aStream, fColorSVGDocument->Size());
  if (fColorSVGDocument->Size() > 0) {
    // The copy starts at the document's current position, which may be anywhere after earlier
    // reading or writing. The method is const, yet it moves that position.
    fColorSVGDocument->SetPosition(0);
    aStream.CopyFrom(*fColorSVGDocument, fColorSVGDocument->Size());
  }
}

void TGlyphContainer::LoadColorDataFromStream(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, 8);
  fColorGlyphs->Clear();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t glyphIndex = ReadInt32(aStream);
    const int32_t entry = ReadInt32(aStream);
    // Both numbers have been read by now, so a layer that is dropped still uses up its 8 bytes and
    // the next record starts in the right place.
    if (fFontContainer->ValidGlyphId(glyphIndex) && fFontContainer->ValidPaletteId(entry))
      fColorGlyphs->Add(fFontContainer->Glyph(glyphIndex), entry);
  }
}

void TGlyphContainer::SaveColorDataToStream(TStream& aStream) const {
  // The layers are written by glyph index: renumber when that is pending.
  fFontContainer->UpdateIndexes();
  WriteInt32(aStream, fColorGlyphs->Count());
  for (int32_t i = 0; i < fColorGlyphs->Count(); ++i) {
    const TColorGlyph& layer = fColorGlyphs->GetItem(i);
    // A layer without a glyph is written as -1 and not left out, since the count written above
    // includes it.
    WriteInt32(aStream, layer.Glyph() != nullptr ? layer.Glyph()->GlyphIndex() : -1);
    WriteInt32(aStream, layer.PaletteEntryIndex());
  }
}

// Finds the glyphs by name where LoadColorDataFromStream goes by index, so the glyph order of the
// font that wrote the data does not matter. A layer whose name is not found is dropped, after its
// entry has been read. An entry this font lacks becomes 0, where the other method drops the layer.
void TGlyphContainer::LoadColorDataFromStreamCB(TStream& aStream) {
  const int32_t count = ReadUInt16BE(aStream);
  // The smallest record: an empty name and the entry.
  CheckStreamCount(aStream, count, 6);
  fColorGlyphs->Clear();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = ReadUTF16BEStringPrefixed(aStream);
    int32_t entry = ReadInt32BE(aStream);
    TGlyphContainer* glyph = nullptr;
    if (!fFontContainer->GlyphByName(name, glyph)) continue;
    if (!fFontContainer->ValidPaletteId(entry)) entry = 0;
    fColorGlyphs->Add(glyph, entry);
  }
}

void TGlyphContainer::SaveColorDataToStreamCB(TStream& aStream) const {
  WriteUInt16BE(aStream, fColorGlyphs->Count());
  for (int32_t i = 0; i < fColorGlyphs->Count(); ++i) {
    const TColorGlyph& layer = fColorGlyphs->GetItem(i);
    WriteUTF16BEStringPrefixed(aStream, layer.Glyph() != nullptr ? layer.Glyph()->Name() : std::string());
    WriteInt32BE(aStream, layer.PaletteEntryIndex());
  }
}

// Replaces the glyph's SVG document with one path per layer, in list order, so later layers paint
// over earlier ones. Without layers the document ends up empty, and the state change is reported
// all the same.
void TGlyphContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth,
                                       int32_t aColorPaletteIndex) {
  fColorSVGDocument->Clear();
  if (fColorGlyphs->Count() > 0) {
    const TPalettesList& palettes = fFontContainer->Palettes();
    // Font outlines have y pointing up and SVG has it pointing down, so the group mirrors the y
    // axis.
    std::string text =
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1,-1)\">\r\n";
    for (int32_t i = 0; i < fColorGlyphs->Count(); ++i) {
      const TColorGlyph& layer = fColorGlyphs->GetItem(i);
      TOutlineBase* outline = layer.Glyph() != nullptr ? layer.Glyph()->MainOutline() : nullptr;
      if (outline == nullptr) continue;
      const int32_t entry = layer.PaletteEntryIndex();
      std::string style;
      if (aSingleLine) {
        // A single-line glyph is drawn by its stroke alone: the fill is switched off and the
        // palette colour goes to the stroke.
        style = "fill=\"none\" " + SvgColorAttribute("stroke", entry, palettes, aColorPaletteIndex, aIncludeCPAL) +
                Format(" stroke-width=\"%d\" stroke-linecap=\"round\" stroke-linejoin=\"round\"", {aStrokeWidth});
      } else {
        style = SvgColorAttribute("fill", entry, palettes, aColorPaletteIndex, aIncludeCPAL);
      }
      text += outline->ToPath(aSingleLine, style) + "\r\n";
    }
    text += "</g></svg>\r\n";
    fColorSVGDocument->WriteBuffer(text);
  }
  DoStateChange({gsPropertyChanged}, {});
}

// ---- colour of the font

void TFontContainer::AddDefaultPalette() {
  TFontPalette& palette = fPalettes->AddPalette();
  for (const TAlphaColor color : kDefaultPalette) palette.AddColor(color);
}

void TFontContainer::InitPalette() {
  // The reset below reads the first palette, so there must be one by then.
  if (fPalettes->Count() == 0) AddDefaultPalette();
  ResetPaletteSelection();
}

// Needs at least one palette. With the default palette the entry becomes 14, 0xFF0040FF, whose
// squared distance of 64 * 64 = 4096 from opaque blue is the smallest.
void TFontContainer::ResetPaletteSelection() {
  fColorPaletteIndex = 0;
  fColorPaletteEntryIndex = fPalettes->Items(0).FindClosestColor(kOpaqueBlue);
}

void TFontContainer::InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions, int32_t aPixelsPerInch,
                                            TGlyphDrawMode aGlyphDrawMode, TGlyphOutlineMode aGlyphOutlineMode,
                                            bool aFilledOutline, bool aInEditor) {
  // Must come first, as the settings below are laid over what it sets up.
  aOutlineDrawOptions.InitEx(aPixelsPerInch);
  aOutlineDrawOptions.GlyphDrawMode = aGlyphDrawMode;
  aOutlineDrawOptions.GlyphOutlineMode = aGlyphOutlineMode;
  aOutlineDrawOptions.FillOutline = aFilledOutline;
  aOutlineDrawOptions.PaletteIndex = ColorPaletteIndex();
  if (aGlyphOutlineMode == gomFMX_OpenContours) {
    const int32_t unitsPerEm = fGlobalMetrics->UnitsPerEm;
    // The em is divided in whole numbers before the scaling. With 1000 units per em and 96 pixels
    // per inch the width is 7 in the editor and 3 elsewhere; at 192 it is 14 and 6. An em below
    // 128 units gives 0 in the editor, which is why the width is raised to at least 1.
    const int32_t width = MulDivRound(aInEditor ? unitsPerEm / 128 : unitsPerEm / 256, aPixelsPerInch, 96);
    aOutlineDrawOptions.StrokeWidth = static_cast<float>(std::max(width, 1));
  }
}

// Corrects the stored index as it reads it, so a selection left over from a removed palette
// becomes 0. That is why this getter is not const.
int32_t TFontContainer::ColorPaletteIndex() {
  if (!fPalettes->ValidIndex(fColorPaletteIndex)) fColorPaletteIndex = 0;
  return fColorPaletteIndex;
}

// Stores the value unchecked and leaves it to ColorPaletteIndex to replace one that does not fit.
// The settings change is reported inside the update bracket.
void TFontContainer::SetColorPaletteIndex(int32_t aValue) {
  if (aValue == fColorPaletteIndex) return;
  BeginUpdate();
  fColorPaletteIndex = aValue;
  FontSettingsChanged();
  EndUpdate(true);
}

int32_t TFontContainer::ColorPaletteEntryIndex() {
  if (!fPalettes->ValidEntryIndex(fColorPaletteEntryIndex)) fColorPaletteEntryIndex = 0;
  return fColorPaletteEntryIndex;
}

// The comparison goes through the getter, so a stale entry is corrected even when the new value
// equals 0. Unlike the choice of palette, this reports no change.
void TFontContainer::SetColorPaletteEntryIndex(int32_t aValue) {
  if (aValue != ColorPaletteEntryIndex()) fColorPaletteEntryIndex = aValue;
}

// The first palette's count stands for the whole font, which relies on the palettes having equally
// many colours. InsertPaletteColor and DeletePaletteColor therefore change all of them together.
int32_t TFontContainer::PaletteColorsCount() const {
  return fPalettes->Count() > 0 ? fPalettes->Items(0).Count() : 0;
}

// The argument is a colour entry, not the number of a palette. With 19 colours, 0 to 18 and the
// foreground marker are valid; without palettes only the marker is.
bool TFontContainer::ValidPaletteId(int32_t aPaletteIndex) const {
  return (aPaletteIndex >= 0 && aPaletteIndex < PaletteColorsCount()) || aPaletteIndex == kForegroundPaletteEntry;
}

// The first index names the glyph that receives the layer, the second the glyph that gives its
// shape, and the third is a palette entry, which is not checked here.
void TFontContainer::AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex, int32_t aPaletteIndex) {
  TGlyphContainer* base = Glyph(aBaseGlyphIndex);
  base->ColorGlyphs().Add(Glyph(aGlyphIndex), aPaletteIndex);
}

void TFontContainer::ClearColorGlyphs() {
  for (TGlyphContainer* glyph : *fGlyphs) glyph->ClearColorGlyphs();
}

// Adds to the list without clearing it and answers by its count, so the list must come in empty
// for the result to be about this colour.
bool TFontContainer::ColorInUse(int32_t aColorIndex, TGlyphListEx& aGlyphList) const {
  for (TGlyphContainer* glyph : *fGlyphs)
    if (glyph->UsesColor(aColorIndex)) aGlyphList.Add(glyph);
  return aGlyphList.Count() > 0;
}

// Takes the entry from the first layer, in glyph order, that shows the given glyph. If no layer
// does, the entry closest to blue in the first palette is used, which needs a palette to exist.
int32_t TFontContainer::GetBestColorIndex(int32_t aGlyphIndex) const {
  const TGlyphContainer* wanted = Glyph(aGlyphIndex);
  for (TGlyphContainer* glyph : *fGlyphs) {
    const TColorGlyphs& layers = glyph->ColorGlyphs();
    for (int32_t i = 0; i < layers.Count(); ++i)
      if (layers.GetItem(i).Glyph() == wanted) return layers.GetItem(i).PaletteEntryIndex();
  }
  return fPalettes->Items(0).FindClosestColor(kOpaqueBlue);
}

TFontPalette& TFontContainer::InsertPalette(int32_t aIndex) {
  return fPalettes->Insert(aIndex, std::make_unique<TFontPalette>());
}

void TFontContainer::DeletePalette(int32_t aIndex) { fPalettes->Delete(aIndex); }

void TFontContainer::InsertPaletteColor(int32_t aIndex, TAlphaColor aColor) {
  // Every palette must take the position before anything changes.
  for (int32_t p = 0; p < fPalettes->Count(); ++p)
    if (aIndex < 0 || aIndex > fPalettes->Items(p).Count()) RaiseListIndexError();
  // The colours go in before the layers are renumbered, so a layer moved up from the last entry
  // already has a colour there when its change callback runs.
  for (int32_t p = 0; p < fPalettes->Count(); ++p)
    fPalettes->Items(p).Insert(aIndex, std::make_unique<TFontColor>(aColor));
  for (TGlyphContainer* glyph : *fGlyphs) {
    TColorGlyphs& layers = glyph->ColorGlyphs();
    for (int32_t i = 0; i < layers.Count(); ++i) {
      const int32_t entry = layers.GetItem(i).PaletteEntryIndex();
      // Keeps the layers on their colours: after an insertion at 3 a layer with entry 5 moves to 6
      // and one with entry 2 stays. The foreground marker is no position and must not be shifted.
      if (entry != kForegroundPaletteEntry && entry >= aIndex) layers.SetPaletteEntryIndex(i, entry + 1);
    }
  }
}

// The position must exist in every palette, checked before anything is altered. An insertion also
// accepts the position just past the end; a deletion does not.
void TFontContainer::DeletePaletteColor(int32_t aIndex) {
  for (int32_t p = 0; p < fPalettes->Count(); ++p)
    if (!fPalettes->Items(p).ValidIndex(aIndex)) RaiseListIndexError();
  for (TGlyphContainer* glyph : *fGlyphs) {
    TColorGlyphs& layers = glyph->ColorGlyphs();
    for (int32_t i = 0; i < layers.Count(); ++i) {
      const int32_t entry = layers.GetItem(i).PaletteEntryIndex();
      // The reverse of the shift on insertion: deleting entry 3 turns 5 into 4, and the foreground
      // marker is again left out.
      if (entry != kForegroundPaletteEntry && entry > aIndex) layers.SetPaletteEntryIndex(i, entry - 1);
    }
  }
  for (int32_t p = 0; p < fPalettes->Count(); ++p) fPalettes->Items(p).Delete(aIndex);
}

void TFontContainer::LoadPalettesFromStream(TStream& aStream, int32_t aVersion) {
  // The caller's version is mapped to the palette format: above 1 means the newer records,
  // anything else the older ones. The selection is not in the stream, so it is set anew below.
  fPalettes->LoadFromStream(aStream, aVersion > 1 ? kPaletteStreamVersion : kPaletteStreamVersion - 1);
  // A font may have no palettes: its selection is then the first entry.
  if (fPalettes->Count() > 0) {
    ResetPaletteSelection();
  } else {
    fColorPaletteIndex = 0;
    fColorPaletteEntryIndex = 0;
  }
}

void TFontContainer::SavePalettesToStream(TStream& aStream) const { fPalettes->SaveToStream(aStream); }

// The stream holds one record per glyph and no count of them, so the caller must pass the number
// that was written and have that many glyphs ready.
void TFontContainer::LoadGlyphColorFromStream(TStream& aStream, int32_t aGlyphCount) {
  for (int32_t i = 0; i < aGlyphCount; ++i) Glyph(i)->LoadColorDataFromStream(aStream);
}

void TFontContainer::LoadGlyphColorSVGFromStream(TStream& aStream, int32_t aGlyphCount) {
  for (int32_t i = 0; i < aGlyphCount; ++i) Glyph(i)->ColorSVGDocumentFromStreamEx(aStream);
}

void TFontContainer::SaveGlyphColorToStream(TStream& aStream) const {
  for (const TGlyphContainer* glyph : *fGlyphs) glyph->SaveColorDataToStream(aStream);
}

void TFontContainer::SaveGlyphColorSVGToStream(TStream& aStream) const {
  for (const TGlyphContainer* glyph : *fGlyphs) glyph->ColorSVGDocumentToStreamEx(aStream);
}

// Fills in only glyphs whose SVG document is empty, so existing documents are kept. The stroke
// width is a whole number of font units: 1000 / 32 gives 31, 2048 / 32 gives 64.
void TFontContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine) {
  const int32_t strokeWidth = fGlobalMetrics->UnitsPerEm / 32;
  const int32_t palette = ColorPaletteIndex();
  for (TGlyphContainer* glyph : *fGlyphs)
    if (glyph->ColorSVGDocument().Size() == 0) glyph->ConvertCOLRtoSVG(aIncludeCPAL, aSingleLine, strokeWidth, palette);
}

}  // namespace quillane

// 'COLR' version 0: base glyph records, each naming a run of layer records
// (a glyph of the font and a palette entry, drawn bottom first).
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TColrBaseGlyph {
 public:
  int32_t GlyphIndex = 0;
  // The layers of this glyph: NumLayers layer records from FirstLayerIndex.
  int32_t FirstLayerIndex = 0;
  int32_t NumLayers = 0;
};

class TColrGlyphLayer {
 public:
  int32_t GlyphIndex = 0;
  int32_t PaletteIndex = 0;
};

class TTableCOLR : public TFontTable {
 public:
  explicit TTableCOLR(const TTag& aTableTag = TTag("COLR"));

  uint16_t Version() const { return FVersion; }
  void SetVersion(uint16_t aValue) { FVersion = aValue; }
  TOwningObjectList<TColrBaseGlyph> BaseGlyphs;
  TOwningObjectList<TColrGlyphLayer> GlyphLayers;

  void Clear();
  // Empty without base glyph records, whatever layers it holds.
  bool IsEmpty() override { return BaseGlyphs.Count() == 0; }
  // Clears first. Version 1 is not read: the table stays empty and keeps
  // the version. Version 2 and above raise FontException "Unknown COLR table
  // version (<n>)".
  void LoadFromStream(TStream& aStream) override;
  // Version 0 only (any other writes nothing): the header, the base records
  // and the layer records in list order, unchecked; the stream is left at
  // the table's end.
  void SaveToStream(TStream& aStream) override;

 private:
  uint16_t FVersion = 0;
};

}  // namespace quillane

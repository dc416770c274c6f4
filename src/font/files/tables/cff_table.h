// The 'CFF ' table: one CFF font, read for the importer (glyph count, names
// and outlines of the first font) and filled by the CFF converter for the
// exporter.
#pragma once

#include <cstdint>
#include <string>

#include "font/files/cff/cff_font.h"
#include "font/glyph/font_table.h"

namespace quillane {

class TBaseGlyphLayer;
class TTableCmap;

class TTableCFF : public TFontTable {
 public:
  // Any tag but "CFF " raises FontException "Creating Fonttable %s with tag %s".
  explicit TTableCFF(const TTag& aTableTag = TTag("CFF "));

  TCFFFont& CFFFont() { return fCFFFont; }
  // The first font after loading, or nullptr.
  TCFFFontEntry* FirstFont() const { return fFirstFont; }
  // Scales a FontMatrix while reading; the importer sets head's unitsPerEm.
  int32_t UnitsPerEm() const { return fUnitsPerEm; }
  void SetUnitsPerEm(int32_t aValue) { fUnitsPerEm = aValue; }

  // The converter fills the font after this; nothing to clear.
  void Clear() {}
  void LoadFromStream(TStream& aStream) override;
  // The font written into a memory stream of its own, then appended.
  void SaveToStream(TStream& aStream) override;

  // 0 without a first font.
  int32_t GlyphCount() const;
  // Empty without a first font or outside its charset.
  std::string GetGlyphName(int32_t aGlyphIndex) const;
  void GetGlyphOutlines(int32_t aGlyphIndex, const TTableCmap* aCmap, TBaseGlyphLayer& aLayer);

 private:
  TCFFFont fCFFFont;
  TCFFFontEntry* fFirstFont = nullptr;
  int32_t fUnitsPerEm = 1000;
};

}  // namespace quillane

/*
 * Wraps a CFF font as a font table: loading picks the first entry, and the glyph queries go to
 * that entry, so they need a load first.
 */
#include "font/files/tables/cff_table.h"

#include "font/primitives/font_records.h"

namespace quillane {

TTableCFF::TTableCFF(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableCFF", TTag("CFF "), aTableTag);
}

void TTableCFF::LoadFromStream(TStream& aStream) {
  // Dropped before the read, so a load that throws or finds no font leaves no pointer to an
  // earlier entry.
  fFirstFont = nullptr;
  fCFFFont.SetUnitsPerEm(fUnitsPerEm);
  fCFFFont.LoadFromStream(aStream);
  if (fCFFFont.Count() > 0) fFirstFont = &fCFFFont.GetItem(0);
}

void TTableCFF::SaveToStream(TStream& aStream) {
  // Positions in this stream count from 0 at the table's start, as CFF offsets do.
  TMemoryStream data;
  fCFFFont.SaveToStream(data);
  data.SaveToStream(aStream);
}

int32_t TTableCFF::GlyphCount() const { return fFirstFont ? fFirstFont->GlyphCount() : 0; }

std::string TTableCFF::GetGlyphName(int32_t aGlyphIndex) const {
  return fFirstFont ? fFirstFont->CharSet().GetGlyphName(aGlyphIndex) : std::string();
}

void TTableCFF::GetGlyphOutlines(int32_t aGlyphIndex, const TTableCmap* aCmap, TBaseGlyphLayer& aLayer) {
  // Unlike the count and name queries, this one has no empty answer and raises.
  if (fFirstFont == nullptr) RaiseFontException("The CFF table holds no font");
  fFirstFont->GetGlyphOutline(aGlyphIndex, aCmap, aLayer);
}

}  // namespace quillane

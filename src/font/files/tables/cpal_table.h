// 'CPAL' version 0: palette records pointing into one list of colour records.
// A colour record's bytes (blue, green, red, alpha) are the little-endian
// bytes of a TAlphaColor word.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "font/variation/object_lists.h"
#include "rtl/types.h"

namespace quillane {

class TCPALPalette {
 public:
  int32_t FirstColorIndex = 0;
};

class TCPALColor {
 public:
  TAlphaColor Color = 0;
};

class TTableCPAL : public TFontTable {
 public:
  explicit TTableCPAL(const TTag& aTableTag = TTag("CPAL"));

  uint16_t Version() const { return FVersion; }
  void SetVersion(uint16_t aValue) { FVersion = aValue; }
  uint16_t NumPaletteEntries = 0;
  TOwningObjectList<TCPALPalette> Palettes;
  TOwningObjectList<TCPALColor> Colors;

  // Empties both lists; the entry count and the version stay.
  void Clear();
  // Versions 0 and 1 (whose extra arrays are not read); any other raises
  // FontException "Unknown CPAL table version (<n>)".
  void LoadFromStream(TStream& aStream) override;
  // Version 0 only; any other writes nothing.
  void SaveToStream(TStream& aStream) override;

 private:
  uint16_t FVersion = 0;
};

}  // namespace quillane

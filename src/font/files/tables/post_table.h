// The 'post' table: the PostScript header values and, for format 2.0, one
// glyph name per glyph. Names are 8-bit strings of at most 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/glyph/font_table.h"
#include "font/primitives/font_records.h"

namespace quillane {

class TVariationMetrics;
class TMetricsExtended;
class TVarInstance;
class TGlobalMetrics;

// The fixed pitch a save declares in post (aCFF false) or in the CFF Top
// DICT (aCFF true): an imported font's as read (that table's, else the
// other's), a font made from pages monospaced when its PANOSE says so
// (family kind 2 with proportion 9). FreeType reports fixed width from these
// flags, not from the advances.
uint32_t DeclaredFixedPitch(const TGlobalMetrics& aGlobalMetrics, const TPanose& aPanose, bool aCFF);

class TTablePost : public TFontTable {
 public:
  explicit TTablePost(const TTag& aTableTag = TTag("post"));

  TFixedRec FormatType() const { return fFormatType; }
  TFixedRec ItalicAngle() const { return fItalicAngle; }
  void SetItalicAngle(TFixedRec aValue) { fItalicAngle = aValue; }
  int16_t UnderlinePosition() const { return fUnderlinePosition; }
  int16_t UnderlineThickness() const { return fUnderlineThickness; }
  uint32_t IsFixedPitch() const { return fIsFixedPitch; }

  // Cut to 255 characters.
  void AddPostScriptName(std::string_view aValue);
  // Empty at or past the count.
  std::string GetPostScriptName(int32_t aIndex) const;
  // FontException at or past the count.
  void SetPostScriptName(int32_t aIndex, std::string_view aValue);
  int32_t NumberOfEntries() const { return static_cast<int32_t>(PostScriptNameEntries.size()); }

  void GlobalMetricsImport(TMetricsExtended& aMetricsExtended) const;
  void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;
  // Italic angle, underline and fixed pitch (DeclaredFixedPitch) from the
  // font's metrics and instance.
  void ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                  const TMetricsExtended& aMetricsExtended, const TVarInstance& aVarInstance);

  // Formats 1.0, 2.0 and 3.0; 2.5, 4.0 and unknown formats warn and load no
  // names.
  void LoadFromStream(TStream& aStream) override;
  // Format 2.0 when the table holds names, else 3.0.
  void SaveToStream(TStream& aStream) override;

  std::vector<std::string> PostScriptNameEntries;

 private:
  TFixedRec fFormatType{0, 3};
  TFixedRec fItalicAngle;
  int16_t fUnderlinePosition = -217;
  int16_t fUnderlineThickness = 150;
  uint32_t fIsFixedPitch = 0;
  uint32_t fMinMemType42 = 0;
  uint32_t fMaxMemType42 = 0;
  uint32_t fMinMemType1 = 0;
  uint32_t fMaxMemType1 = 0;
};

}  // namespace quillane

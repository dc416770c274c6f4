// 'OS/2', versions 0 to 5. Reading fills what an older version lacks and
// raises the version to 4; writing writes as much as the version holds (78
// bytes for 0, 86 from 1, 96 from 2, 100 from 5), so ordinary fonts are
// written as version 4 and symbol fonts as version 1.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"

namespace quillane {

class TVarInstance;

class TTableOS_2 : public TFontTable {
 public:
  explicit TTableOS_2(const TTag& aTableTag = TTag("OS/2"));

  // The defaults describe a 2048-unit Latin font with editable embedding.
  uint16_t Version = 4;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 400;
  uint16_t usWidthClass = 5;
  uint16_t fsType = 8;
  int16_t ySubscriptXSize = 1434;
  int16_t ySubscriptYSize = 1331;
  int16_t ySubscriptXOffset = 0;
  int16_t ySubscriptYOffset = 283;
  int16_t ySuperscriptXSize = 1434;
  int16_t ySuperscriptYSize = 1331;
  int16_t ySuperscriptXOffset = 0;
  int16_t ySuperscriptYOffset = 977;
  int16_t yStrikeoutSize = 102;
  int16_t yStrikeoutPosition = 530;
  int16_t sFamilyClass = 0;
  TPanose panose;
  uint32_t ulUnicodeRange1 = 3;
  uint32_t ulUnicodeRange2 = 0;
  uint32_t ulUnicodeRange3 = 0;
  uint32_t ulUnicodeRange4 = 0;
  TTag achVendID{"    "};
  uint16_t fsSelection = 0x40;
  uint16_t usFirstCharIndex = 0;
  uint16_t usLastCharIndex = 0;
  int16_t sTypoAscender = 1491;
  int16_t sTypoDescender = -431;
  int16_t sTypoLineGap = 307;
  uint16_t usWinAscent = 1854;
  uint16_t usWinDescent = 434;
  // From version 1.
  uint32_t ulCodePageRange1 = 1;
  uint32_t ulCodePageRange2 = 0;
  // From version 2.
  int16_t sxHeight = 0;
  int16_t sCapHeight = 0;
  uint16_t usDefaultChar = 0;
  uint16_t usBreakChar = 0;
  uint16_t usMaxContext = 0;
  // From version 5.
  uint16_t usLowerPointSize = 0;
  uint16_t usUpperPointSize = 0xFFFF;

  // A weight class of 0 or above 1000 is read as 400.
  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

  // Every field but the point sizes from the font model; version 1 for a
  // symbol font, else 4. usMaxContext is 0 here: the exporter sets it from
  // GSUB and GPOS.
  void ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                  const TVarInstance& aInstance, const TCalculatedProperties& aCalculated, bool aIsSymbol);
  // Embedding, Unicode and code-page ranges, vendor, and fsSelection bit 7
  // as the typographic-metrics flag.
  void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
  // Sub- and superscript, strikeout, typographic and Windows metrics (hcld
  // is the negated usWinDescent), x-height and cap height.
  void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;
  void VarInstanceImport(TVarInstance& aInstance) const;
  // Weight, selection, regular and italic; IsSymbol only ever set to true,
  // when the table has code-page ranges with the symbol bit (31).
  void AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const;

 private:
  template <class Io>
  void Version0Fields(Io& aIo);
};

}  // namespace quillane

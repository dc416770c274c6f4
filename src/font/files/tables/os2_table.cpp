#include "font/files/tables/os2_table.h"

#include "font/files/tables/table_fields.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr uint16_t kSelectionUseTypoMetrics = 0x0080;

}  // namespace

TTableOS_2::TTableOS_2(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableOS_2", "OS/2", aTableTag);
}

// Everything of version 0 after the version, the average width and the
// weight class.
template <class Io>
void TTableOS_2::Version0Fields(Io& aIo) {
  aIo(usWidthClass, fsType, ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset,
      ySuperscriptXSize, ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset, yStrikeoutSize,
      yStrikeoutPosition, sFamilyClass, panose, ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4,
      achVendID, fsSelection, usFirstCharIndex, usLastCharIndex, sTypoAscender, sTypoDescender, sTypoLineGap,
      usWinAscent, usWinDescent);
}

void TTableOS_2::LoadFromStream(TStream& aStream) {
  TFieldReader read(aStream);
  read(Version, xAvgCharWidth, usWeightClass);
  if (usWeightClass == 0 || usWeightClass > 1000) usWeightClass = 400;
  Version0Fields(read);
  if (Version >= 1) {
    read(ulCodePageRange1, ulCodePageRange2);
  } else {
    ulCodePageRange1 = ulCodePageRange2 = 0;
  }
  if (Version >= 2) {
    read(sxHeight, sCapHeight, usDefaultChar, usBreakChar, usMaxContext);
  } else {
    sxHeight = sCapHeight = 0;
    usDefaultChar = usBreakChar = usMaxContext = 0;
  }
  if (Version >= 5) {
    read(usLowerPointSize, usUpperPointSize);
  } else {
    usLowerPointSize = 0;
    usUpperPointSize = 0xFFFF;
  }
  if (Version < 4) Version = 4;
}

void TTableOS_2::SaveToStream(TStream& aStream) {
  TFieldWriter write(aStream);
  write(Version, xAvgCharWidth, usWeightClass);
  Version0Fields(write);
  if (Version >= 1) write(ulCodePageRange1, ulCodePageRange2);
  if (Version > 1) write(sxHeight, sCapHeight, usDefaultChar, usBreakChar, usMaxContext);
  if (Version > 4) write(usLowerPointSize, usUpperPointSize);
}

void TTableOS_2::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
  aGlobalMetrics.FontEmbedding = fsType;
  aGlobalMetrics.UnicodeRange1 = ulUnicodeRange1;
  aGlobalMetrics.UnicodeRange2 = ulUnicodeRange2;
  aGlobalMetrics.UnicodeRange3 = ulUnicodeRange3;
  aGlobalMetrics.UnicodeRange4 = ulUnicodeRange4;
  aGlobalMetrics.VendID = achVendID;
  aGlobalMetrics.CodePageRange1 = ulCodePageRange1;
  aGlobalMetrics.CodePageRange2 = ulCodePageRange2;
  aGlobalMetrics.UseTypoMetrics = (fsSelection & kSelectionUseTypoMetrics) != 0;
}

void TTableOS_2::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
  aVariationMetrics.SetSubscriptXSize(ySubscriptXSize);
  aVariationMetrics.SetSubscriptYSize(ySubscriptYSize);
  aVariationMetrics.SetSubscriptXOffset(ySubscriptXOffset);
  aVariationMetrics.SetSubscriptYOffset(ySubscriptYOffset);
  aVariationMetrics.SetSuperscriptXSize(ySuperscriptXSize);
  aVariationMetrics.SetSuperscriptYSize(ySuperscriptYSize);
  aVariationMetrics.SetSuperscriptXOffset(ySuperscriptXOffset);
  aVariationMetrics.SetSuperscriptYOffset(ySuperscriptYOffset);
  aVariationMetrics.SetStrikeoutSize(yStrikeoutSize);
  aVariationMetrics.SetStrikeoutPosition(yStrikeoutPosition);
  aVariationMetrics.SetTypoAscender(sTypoAscender);
  aVariationMetrics.SetTypoDescender(sTypoDescender);
  aVariationMetrics.SetTypoLineGap(sTypoLineGap);
  aVariationMetrics.SetWinAscent(usWinAscent);
  aVariationMetrics.SetWinDescent(-int32_t{usWinDescent});
  aVariationMetrics.SetxHeight(sxHeight);
  aVariationMetrics.SetCapHeight(sCapHeight);
}

void TTableOS_2::AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const {
  aItem.Weight = usWeightClass;
  aItem.FontSelection = fsSelection;
  aItem.IsRegular = (fsSelection & 0x0040) != 0;
  aItem.Italic = (fsSelection & 0x0001) != 0 ? 1 : 0;
  if (Version != 0 && (ulCodePageRange1 & 0x80000000u) != 0) aItem.IsSymbol = true;
}

}  // namespace quillane

/*
 * Converts the OS/2 table between its file form and the font model. Reading and writing run one
 * shared field list for version 0 and then add the later blocks by version number, so the two
 * directions keep the same order. Export fills the fields from the global metrics, the variation
 * metrics, the instance and the calculated properties; three import methods hand them back to the
 * first three. Metrics that do not fit their field refuse the save, while calculated or derived
 * ones are held at the limit with a warning. The Windows descent changes sign on the way in and
 * out.
 */
#include "font/files/tables/os2_table.h"

#include <algorithm>
#include <string>

#include "font/files/tables/header_tables.h"
#include "font/files/tables/table_fields.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/var_instances.h"

namespace quillane {

namespace {

// Bit 7 of fsSelection. The model keeps it apart as UseTypoMetrics, and export takes it from
// there.
constexpr uint16_t kSelectionUseTypoMetrics = 0x0080;

// A value the font holds but nobody set (a statistic of the advances, or
// what the import derived for a field its source lacked): held at the
// nearest value the field takes, and said so.
int64_t HeldInField(const char* aWhat, int64_t aValue, int64_t aMin, int64_t aMax) {
  // An average width of 40000 in a signed field becomes 32767, and the warning names both numbers.
  const int64_t held = std::clamp(aValue, aMin, aMax);
  if (held != aValue)
    TWarningCollector::AddFmt("%s (%d) lies outside %d to %d: %d is written", {std::string(aWhat), aValue, aMin, aMax, held});
  return held;
}

// A Windows ascent or descent, unsigned in the file; the descent is held
// below the baseline in the model and written as its distance. One the
// import derived (and nobody changed since) is held; one read from the
// source or set by the person refuses the save.
uint16_t WinMetricField(const TGlobalMetrics& aGlobalMetrics, int32_t aValue, bool aDescent) {
  const char* what = aDescent ? "The font's Windows descent" : "The font's Windows ascent";
  // The limits are those of the model, before the sign changes: a descent of -300 is in range and
  // is written as 300, while one of 20 is out of range, being above the baseline.
  const int64_t low = aDescent ? -65535 : 0;
  const int64_t high = aDescent ? 0 : 65535;
  int64_t value = aValue;
  // The value is passed along with the tag, so the answer depends on the number as well as on
  // which metric it is. A derived descent of 20 is held at 0; the same number from the source or
  // the user raises.
  if (aGlobalMetrics.IsDerivedMetric(cVariationMetricTags[aDescent ? vmHcld : vmHcla], aValue))
    value = HeldInField(what, value, low, high);
  else if (value < low || value > high)
    RaiseMetricOutsideField(what, value, low, high);
  // Both branches leave the value within the limits, so after the sign change it lies between 0
  // and 65535 and the cast loses nothing.
  return static_cast<uint16_t>(aDescent ? -value : value);
}

}  // namespace

TTableOS_2::TTableOS_2(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableOS_2", "OS/2", aTableTag);
}

// Everything of version 0 after the version, the average width and the
// weight class.
template <class Io>
void TTableOS_2::Version0Fields(Io& aIo) {
  // The order here is the order in the file, for loading and saving alike. Moving or inserting a
  // name shifts the fields after it in both directions.
  aIo(usWidthClass, fsType, ySubscriptXSize, ySubscriptYSize, ySubscriptXOffset, ySubscriptYOffset,
      ySuperscriptXSize, ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset, yStrikeoutSize,
      yStrikeoutPosition, sFamilyClass, panose, ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4,
      achVendID, fsSelection, usFirstCharIndex, usLastCharIndex, sTypoAscender, sTypoDescender, sTypoLineGap,
      usWinAscent, usWinDescent);
}

void TTableOS_2::LoadFromStream(TStream& aStream) {
  TFieldReader read(aStream);
  read(Version, xAvgCharWidth, usWeightClass);
  // A weight of 0 or above 1000 is replaced by 400, so the imports below hand on a value from 1 to
  // 1000 after a load.
  if (usWeightClass == 0 || usWeightClass > 1000) usWeightClass = 400;
  Version0Fields(read);
  // The tests use the version found in the file. Fields that version lacks are reset in the else
  // branches, so values from an earlier load do not linger.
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
    // Together with a lower size of 0 this is the widest range the two fields can express, so a
    // table without them claims no size limits.
    usUpperPointSize = 0xFFFF;
  }
  // Has to come last: raised earlier, the version would make the tests above read fields the table
  // does not have. A version 0 table is therefore saved at 96 bytes instead of 78, with zeros in
  // the added fields; version 5 stays as it is.
  if (Version < 4) Version = 4;
}

// The length follows from Version alone: 78 bytes for 0, 86 for 1, 96 for 2 to 4, and 100 from 5
// on.
void TTableOS_2::SaveToStream(TStream& aStream) {
  TFieldWriter write(aStream);
  write(Version, xAvgCharWidth, usWeightClass);
  Version0Fields(write);
  if (Version >= 1) write(ulCodePageRange1, ulCodePageRange2);
  if (Version > 1) write(sxHeight, sCapHeight, usDefaultChar, usBreakChar, usMaxContext);
  if (Version > 4) write(usLowerPointSize, usUpperPointSize);
}

void TTableOS_2::ExportData(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                            const TVarInstance& aInstance, const TCalculatedProperties& aCalculated, bool aIsSymbol) {
  // Plain casts that keep the low 16 bits, used for classes, flags and the break character. The
  // metrics go through FontMetricField, WinMetricField or HeldInField instead.
  const auto i16 = [](int32_t aValue) { return static_cast<int16_t>(aValue); };
  const auto u16 = [](int64_t aValue) { return static_cast<uint16_t>(aValue); };
  // Version 1 ends after the code page ranges, so for a symbol font the heights and the character
  // fields set further down do not reach the file. The optical point sizes are written for neither
  // version, which is why they are not set here.
  Version = aIsSymbol ? 1 : 4;
  // A statistic of the advances, not a metric anyone set.
  xAvgCharWidth = static_cast<int16_t>(HeldInField("The font's average character width", aCalculated.AvgCharWidth, -32768, 32767));
  usWeightClass = u16(aInstance.fWeightClass);
  usWidthClass = u16(aInstance.fWidthClass);
  fsType = u16(aGlobalMetrics.FontEmbedding);
  ySubscriptXSize = FontMetricField(aVariationMetrics.SubscriptXSize(), "subscript x size");
  ySubscriptYSize = FontMetricField(aVariationMetrics.SubscriptYSize(), "subscript y size");
  ySubscriptXOffset = FontMetricField(aVariationMetrics.SubscriptXOffset(), "subscript x offset");
  ySubscriptYOffset = FontMetricField(aVariationMetrics.SubscriptYOffset(), "subscript y offset");
  ySuperscriptXSize = FontMetricField(aVariationMetrics.SuperscriptXSize(), "superscript x size");
  ySuperscriptYSize = FontMetricField(aVariationMetrics.SuperscriptYSize(), "superscript y size");
  ySuperscriptXOffset = FontMetricField(aVariationMetrics.SuperscriptXOffset(), "superscript x offset");
  ySuperscriptYOffset = FontMetricField(aVariationMetrics.SuperscriptYOffset(), "superscript y offset");
  yStrikeoutSize = FontMetricField(aVariationMetrics.StrikeoutSize(), "strikeout size");
  yStrikeoutPosition = FontMetricField(aVariationMetrics.StrikeoutPosition(), "strikeout position");
  sFamilyClass = i16(aInstance.fFamilyClass);
  panose = aInstance.fPanose;
  ulUnicodeRange1 = aGlobalMetrics.UnicodeRange1;
  ulUnicodeRange2 = aGlobalMetrics.UnicodeRange2;
  ulUnicodeRange3 = aGlobalMetrics.UnicodeRange3;
  ulUnicodeRange4 = aGlobalMetrics.UnicodeRange4;
  achVendID = aGlobalMetrics.VendID;
  fsSelection = u16(aInstance.fSelection);
  // The global setting overrides the bit in the instance's selection, which an import may have
  // brought along. With the setting off, 0x00C0 becomes 0x0040; without the clearing, switching it
  // off would have no effect.
  if (aGlobalMetrics.UseTypoMetrics)
    fsSelection |= kSelectionUseTypoMetrics;
  else
    fsSelection &= static_cast<uint16_t>(~kSelectionUseTypoMetrics);
  // The fields are 16 bits wide, so a character above 0xFFFF, such as 0x1F600, is entered as
  // 0xFFFF.
  usFirstCharIndex = ClampUInt16(aCalculated.FirstCharacter);
  usLastCharIndex = ClampUInt16(aCalculated.LastCharacter);
  sTypoAscender = FontMetricField(aVariationMetrics.TypoAscender(), "typographic ascender");
  sTypoDescender = FontMetricField(aVariationMetrics.TypoDescender(), "typographic descender");
  sTypoLineGap = FontMetricField(aVariationMetrics.TypoLineGap(), "typographic line gap");
  usWinAscent = WinMetricField(aGlobalMetrics, aVariationMetrics.WinAscent(), false);
  usWinDescent = WinMetricField(aGlobalMetrics, aVariationMetrics.WinDescent(), true);
  ulCodePageRange1 = aGlobalMetrics.CodePageRange1;
  ulCodePageRange2 = aGlobalMetrics.CodePageRange2;
  // These two are checked for a symbol font as well, so a height outside 16 bits refuses the save
  // even though version 1 leaves it out.
  sxHeight = FontMetricField(aVariationMetrics.xHeight(), "x-height");
  sCapHeight = FontMetricField(aVariationMetrics.CapHeight(), "cap height");
  usDefaultChar = 0;
  usBreakChar = u16(aCalculated.BreakChar);
  usMaxContext = 0;
}

void TTableOS_2::VarInstanceImport(TVarInstance& aInstance) const {
  aInstance.fWeightClass = usWeightClass;
  aInstance.fWidthClass = usWidthClass;
  aInstance.fFamilyClass = sFamilyClass;
  aInstance.fPanose = panose;
  // Copied whole, including the typographic metrics bit. ExportData sets that bit again from the
  // global metrics, so the copy here does not decide it.
  aInstance.fSelection = fsSelection;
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
  // The one part of fsSelection that belongs to the whole font; the other bits go to the instance
  // in VarInstanceImport.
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
  // Widened before the sign changes, since -65535 needs more than 16 bits. A stored 300 becomes
  // -300, which WinMetricField turns back into 300 on export.
  aVariationMetrics.SetWinDescent(-int32_t{usWinDescent});
  // For a table loaded from a version below 2 this and the cap height are the zeros that
  // LoadFromStream put in.
  aVariationMetrics.SetxHeight(sxHeight);
  aVariationMetrics.SetCapHeight(sCapHeight);
}

void TTableOS_2::AddGeneralFontInfo(TGeneralFontInfoItem& aItem) const {
  aItem.Weight = usWeightClass;
  aItem.FontSelection = fsSelection;
  // Bit 6 marks the regular style and bit 0 italic. They are read separately, so a font that sets
  // both is reported as both.
  aItem.IsRegular = (fsSelection & 0x0040) != 0;
  aItem.Italic = (fsSelection & 0x0001) != 0 ? 1 : 0;
  // Bit 31 of the first code page range stands for the symbol character set. The flag is only
  // raised here, so a true value already in the item stays when the bit is missing.
  if (Version != 0 && (ulCodePageRange1 & 0x80000000u) != 0) aItem.IsSymbol = true;
}

}  // namespace quillane

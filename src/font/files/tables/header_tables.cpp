/*
 * Moves the head, hhea, vhea and maxp tables between the stream, their plain members and the
 * font's metrics. Each table names its serial fields once in a template, which LoadFromStream runs
 * with a TFieldReader and SaveToStream with a TFieldWriter, so both follow one order. On the way
 * out an export method fills the members before SaveToStream; on the way in LoadFromStream fills
 * them before an import method hands them on. In hhea and vhea, metrics set in the font go through
 * a range check, while extremes calculated from the outlines are clamped.
 */
#include "font/files/tables/header_tables.h"

#include <algorithm>
#include <utility>

#include "font/files/tables/table_fields.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/var_instances.h"
#include "rtl/datetime.h"

namespace quillane {

namespace {

// A floor for export alone: a font loaded with 5 keeps 5 in the metrics and is written with 7.
constexpr int32_t kMinLowestRecPPEM = 7;

// fsSelection bit -> macStyle bit: bold, italic, underline, outline.
constexpr std::pair<int32_t, uint16_t> kMacStyleFromSelection[] = {
    {0x0020, 0x0001}, {0x0001, 0x0002}, {0x0002, 0x0004}, {0x0008, 0x0008}};

}  // namespace

// The text is wrapped in a lambda, so it is built only if MetricField calls it, not for each value
// that fits. aMetric completes the phrase "The font's ...".
int16_t FontMetricField(int32_t aValue, const char* aMetric) {
  return MetricField<int16_t>(aValue, [aMetric] { return std::string("The font's ") + aMetric; });
}

// For "The font's ascender" and 40000 in a signed 16-bit field, the message reads "The font's
// ascender (40000) lies outside -32768 to 32767: the font cannot be saved."
void RaiseMetricOutsideField(const std::string& aWhat, int64_t aValue, int64_t aMin, int64_t aMax) {
  RaiseFontExceptionFmt("%s (%d) lies outside %d to %d: the font cannot be saved.", {aWhat, aValue, aMin, aMax});
}

// ---- TTableHead

TTableHead::TTableHead(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableHead", "head", aTableTag);
  // A new table is stamped with the current time in UTC. Modified copies Created instead of asking
  // for the time again, so the two start out equal. MetricsExport replaces both.
  Created = DateTimeToLongDateTime(LocalToUTC(Now()));
  Modified = Created;
}

// The order of the arguments is the order of the fields in the file: a name moved here shifts the
// fields behind it in both loading and saving. The template can stay in this source file because
// its two uses, with the reader and the writer, are below.
template <class Io>
void TTableHead::Fields(Io& aIo) {
  aIo(Version, FontRevision, CheckSumAdjustment, MagicNumber, Flags, UnitsPerEm, Created, Modified, xMin, yMin,
      xMax, yMax, MacStyle, LowestRecPPEM, FontDirectionHint, IndexToLocFormat, GlyphDataFormat);
}

void TTableHead::LoadFromStream(TStream& aStream) {
  TFieldReader reader(aStream);
  Fields(reader);
}

// The fields with one fixed value are set again here, so whatever a loaded file held in them is
// not carried over. CheckSumAdjustment is written as the member holds it; in the font format it
// depends on the bytes of the whole font, which this table does not have.
void TTableHead::SaveToStream(TStream& aStream) {
  Version = kVersion;
  MagicNumber = kMagicNumber;
  FontDirectionHint = kFontDirectionHint;
  GlyphDataFormat = 0;
  TFieldWriter writer(aStream);
  Fields(writer);
}

// Leaves CheckSumAdjustment and IndexToLocFormat as they are, since neither can be told from the
// metrics passed in.
void TTableHead::MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVarInstance& aInstance,
                               const TCalculatedProperties& aCalculated) {
  FontRevision = aGlobalMetrics.FontRevision;
  UnitsPerEm = static_cast<uint16_t>(aGlobalMetrics.UnitsPerEm);
  Created = aGlobalMetrics.Created;
  Modified = aGlobalMetrics.Modified;
  Flags = static_cast<uint16_t>(aGlobalMetrics.Flags);
  LowestRecPPEM = static_cast<uint16_t>(std::max(aGlobalMetrics.LowestRecPPEM, kMinLowestRecPPEM));
  const int32_t selection = aInstance.fSelection;
  // Cleared first because the loop only adds bits. A selection of 0x0021 (bold and italic) gives
  // 0x0001 | 0x0002 = 0x0003; selection bits without a pair in the list have no effect.
  MacStyle = 0;
  for (const auto& [selectionBit, macStyleBit] : kMacStyleFromSelection)
    if ((selection & selectionBit) != 0) MacStyle |= macStyleBit;
  // The font model keeps the smaller y in Top.
  const TRect box = RoundDoubleRect(aCalculated.BoundingBoxInfo.BoundingBox);
  // Rounding comes before clamping. A right edge of 40000 becomes 32767, where a plain cast to 16
  // bits would wrap it to -25536.
  xMin = ClampInt16(box.Left);
  yMin = ClampInt16(box.Top);
  xMax = ClampInt16(box.Right);
  yMax = ClampInt16(box.Bottom);
}

// MacStyle and the bounding box are not passed on: MetricsExport derives them again from the
// instance's selection and the calculated outlines.
void TTableHead::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
  aGlobalMetrics.FontRevision = FontRevision;
  aGlobalMetrics.UnitsPerEm = UnitsPerEm;
  // A time stamp past year 9999 or before the 1904 epoch is damage, not a
  // date: it reads as the epoch, as the date conversion takes it.
  const auto date = [](int64_t aSeconds) { return aSeconds < 0 || aSeconds > 255485145599 ? 0 : aSeconds; };
  // The two stamps are judged separately, so a damaged one does not cost the other. The upper
  // limit itself still counts as a date; one second more gives 0.
  aGlobalMetrics.Created = date(Created);
  aGlobalMetrics.Modified = date(Modified);
  aGlobalMetrics.LowestRecPPEM = LowestRecPPEM;
  aGlobalMetrics.Flags = Flags;
}

// ---- TTableHhea

TTableHhea::TTableHhea(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableHhea", "hhea", aTableTag);
}

// The four reserved fields are listed although they carry nothing: they hold the places between
// CaretOffset and MetricDataFormat in the file.
template <class Io>
void TTableHhea::Fields(Io& aIo) {
  aIo(Version, Ascender, Descender, LineGap, AdvanceWidthMax, MinLeftSideBearing, MinRightSideBearing, xMaxExtent,
      CaretSlopeRise, CaretSlopeRun, CaretOffset, Reserved1, Reserved2, Reserved3, Reserved4, MetricDataFormat,
      NumberOfHMetrics);
}

void TTableHhea::LoadFromStream(TStream& aStream) {
  TFieldReader reader(aStream);
  Fields(reader);
}

void TTableHhea::SaveToStream(TStream& aStream) {
  TFieldWriter writer(aStream);
  Fields(writer);
}

// Sets every field that SaveToStream writes, so nothing from an earlier load remains. A value the
// user can set and that does not fit its field stops the export with an exception, as a changed
// ascender would alter line spacing unnoticed. The calculated extremes are summaries of the glyphs
// and are clamped to the nearest value that fits.
void TTableHhea::MetricsExport(const TGlobalMetrics& /*aGlobalMetrics*/, const TVariationMetrics& aVariationMetrics,
                               const TMetricsExtended& aMetricsExtended, const TCalculatedProperties& aCalculated,
                               uint16_t aNumberOfHMetrics) {
  Version = 0x00010000;
  Ascender = FontMetricField(aMetricsExtended.Ascender(), "ascender");
  Descender = FontMetricField(aMetricsExtended.Descender(), "descender");
  LineGap = FontMetricField(aMetricsExtended.LineGap(), "line gap");
  AdvanceWidthMax = ClampUInt16(aCalculated.AdvanceWidthMax);
  MinLeftSideBearing = ClampInt16(aCalculated.MinLeftSideBearing);
  MinRightSideBearing = ClampInt16(aCalculated.MinRightSideBearing);
  xMaxExtent = ClampInt16(aCalculated.MaxXExtent);
  CaretSlopeRise = FontMetricField(aVariationMetrics.CaretSlopeRise(), "caret slope rise");
  CaretSlopeRun = FontMetricField(aVariationMetrics.CaretSlopeRun(), "caret slope run");
  CaretOffset = FontMetricField(aVariationMetrics.CaretOffset(), "caret offset");
  Reserved1 = Reserved2 = Reserved3 = Reserved4 = 0;
  MetricDataFormat = 0;
  // Readers use this to tell how many pairs of advance and bearing hmtx starts with, so the caller
  // must pass the count that hmtx is written with.
  NumberOfHMetrics = aNumberOfHMetrics;
}

// Takes the line metrics and the caret only. The extremes and the metric count are left out
// because the next export gets them from the calculated properties and its caller.
void TTableHhea::VariationMetricsImport(TVariationMetrics& aVariationMetrics,
                                        TMetricsExtended& aMetricsExtended) const {
  aMetricsExtended.SetAscender(Ascender);
  aMetricsExtended.SetDescender(Descender);
  aMetricsExtended.SetLineGap(LineGap);
  aVariationMetrics.SetCaretSlopeRise(CaretSlopeRise);
  aVariationMetrics.SetCaretSlopeRun(CaretSlopeRun);
  aVariationMetrics.SetCaretOffset(CaretOffset);
}

// ---- TTableVhea

TTableVhea::TTableVhea(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableVhea", "vhea", aTableTag);
}

// The same layout as in hhea, with vertical names for the line metrics and extremes.
template <class Io>
void TTableVhea::Fields(Io& aIo) {
  aIo(TableVersionNumber, VertTypoAscender, VertTypoDescender, VertTypoLineGap, advanceHeightMax, minTopSideBearing,
      minBottomSideBearing, yMaxExtent, CaretSlopeRise, CaretSlopeRun, CaretOffset, Reserved1, Reserved2, Reserved3,
      Reserved4, MetricDataFormat, NumOfLongVerMetrics);
}

void TTableVhea::LoadFromStream(TStream& aStream) {
  TFieldReader reader(aStream);
  Fields(reader);
}

void TTableVhea::SaveToStream(TStream& aStream) {
  TFieldWriter writer(aStream);
  Fields(writer);
}

// Unlike the hhea export, this sets only the metrics. TableVersionNumber, the reserved fields,
// MetricDataFormat and NumOfLongVerMetrics keep what the members hold, and SaveToStream writes
// them that way.
void TTableVhea::MetricsExport(const TVariationMetrics& aVariationMetrics, const TCalculatedProperties& aCalculated) {
  VertTypoAscender = FontMetricField(aVariationMetrics.VertTypoAscender(), "vertical ascender");
  VertTypoDescender = FontMetricField(aVariationMetrics.VertTypoDescender(), "vertical descender");
  VertTypoLineGap = FontMetricField(aVariationMetrics.VertTypoLineGap(), "vertical line gap");
  advanceHeightMax = ClampUInt16(aCalculated.AdvanceHeightMax);
  minTopSideBearing = ClampInt16(aCalculated.MinTopSideBearing);
  minBottomSideBearing = ClampInt16(aCalculated.MinBottomSideBearing);
  yMaxExtent = ClampInt16(aCalculated.MaxYExtent);
  CaretSlopeRise = FontMetricField(aVariationMetrics.VertCaretSlopeRise(), "vertical caret slope rise");
  CaretSlopeRun = FontMetricField(aVariationMetrics.VertCaretSlopeRun(), "vertical caret slope run");
  CaretOffset = FontMetricField(aVariationMetrics.VertCaretOffset(), "vertical caret offset");
}

// The caret members have the same names as in hhea but go to the separate vertical caret metrics,
// so a font can hold both sets.
void TTableVhea::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
  aVariationMetrics.SetVertTypoAscender(VertTypoAscender);
  aVariationMetrics.SetVertTypoDescender(VertTypoDescender);
  aVariationMetrics.SetVertTypoLineGap(VertTypoLineGap);
  aVariationMetrics.SetVertCaretSlopeRise(CaretSlopeRise);
  aVariationMetrics.SetVertCaretSlopeRun(CaretSlopeRun);
  aVariationMetrics.SetVertCaretOffset(CaretOffset);
}

// ---- TTableMaxp

TTableMaxp::TTableMaxp(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableMaxp", "maxp", aTableTag);
}

// Covers only what follows Version and NumGlyphs. Those two are handled outside, since the version
// decides whether these limits are in the table at all.
template <class Io>
void TTableMaxp::Limits(Io& aIo) {
  aIo(maxPoints, maxContours, maxCompositePoints, maxCompositeContours, maxZones, maxTwilightPoints, maxStorage,
      maxFunctionDefs, maxInstructionDefs, maxStackElements, maxSizeOfInstructions, maxComponentElements,
      maxComponentDepth);
}

void TTableMaxp::LoadFromStream(TStream& aStream) {
  Version = ReadUInt32BE(aStream);
  NumGlyphs = ReadUInt16BE(aStream);
  // The upper half is the major number: 0x00005000 gives 0 and 0x00010000 gives 1. A table of
  // major version 0 ends after the glyph count, so its limits are set to zero instead of being
  // read.
  const uint16_t major = static_cast<uint16_t>(Version >> 16);
  if (major == 0) {
    maxPoints = maxContours = maxCompositePoints = maxCompositeContours = maxZones = maxTwilightPoints = 0;
    maxStorage = maxFunctionDefs = maxInstructionDefs = maxStackElements = maxSizeOfInstructions = 0;
    maxComponentElements = maxComponentDepth = 0;
  } else if (major == 1) {
    TFieldReader reader(aStream);
    Limits(reader);
  } else {
    LogFontWarning("Unknown maxp table version (%d,%d)", {major, static_cast<uint16_t>(Version & 0xFFFF)});
  }
  // Holds for each version read, so a save straight after a load writes the full table with its
  // thirteen limits. ExportData chooses the version anew.
  Version = kVersion10;
}

void TTableMaxp::SaveToStream(TStream& aStream) {
  WriteUInt32BE(aStream, Version);
  WriteUInt16BE(aStream, NumGlyphs);
  // The short form is complete after 4 + 2 = 6 bytes. The full form adds thirteen 16-bit limits
  // and comes to 32.
  if (Version == kVersion05) return;
  if (Version != kVersion10) {
    RaiseFontExceptionFmt("Unknown maxp table version (%d,%d)",
                          {static_cast<uint16_t>(Version >> 16), static_cast<uint16_t>(Version & 0xFFFF)});
  }
  TFieldWriter writer(aStream);
  Limits(writer);
}

void TTableMaxp::ExportData(const TGlobalMetrics& aGlobalMetrics, const TCalculatedProperties& aCalculated,
                            int32_t aNumGlyphs, bool aIsCFF, bool aHinting) {
  const auto u16 = [](int64_t aValue) { return static_cast<uint16_t>(aValue); };
  // Fonts with CFF outlines use the short form. The limits below are filled in for them too, but
  // SaveToStream does not write them.
  Version = aIsCFF ? kVersion05 : kVersion10;
  NumGlyphs = u16(aNumGlyphs);
  maxPoints = u16(aCalculated.MaxPoints);
  maxContours = u16(aCalculated.MaxContours);
  maxCompositePoints = u16(aCalculated.MaxCompositePoints);
  maxCompositeContours = u16(aCalculated.MaxCompositeContours);
  maxComponentElements = u16(aCalculated.MaxComponentElements);
  maxComponentDepth = u16(aCalculated.MaxComponentDepth);
  // The interpreter limits matter only when instructions are exported. Most come from the font's
  // global metrics; the instruction size comes from the calculated properties. Without hinting
  // they are zero, except for maxZones, which has no zero value in the format.
  if (aHinting) {
    maxZones = u16(aGlobalMetrics.MaxZones);
    maxTwilightPoints = u16(aGlobalMetrics.MaxTwilightPoints);
    maxStorage = u16(aGlobalMetrics.MaxStorage);
    maxFunctionDefs = u16(aGlobalMetrics.MaxFunctionDefs);
    maxInstructionDefs = u16(aGlobalMetrics.MaxInstructionDefs);
    maxStackElements = u16(aGlobalMetrics.MaxStackElements);
    maxSizeOfInstructions = u16(aCalculated.MaxSizeOfInstructions);
  } else {
    maxZones = 1;
    maxTwilightPoints = maxStorage = maxFunctionDefs = maxInstructionDefs = maxStackElements = 0;
    maxSizeOfInstructions = 0;
  }
  // The format knows only 1 (no twilight zone) and 2. A model that holds 0, for example, is
  // written as 1.
  if (maxZones != 1 && maxZones != 2) maxZones = 1;
}

// Passes on the interpreter limits only; point, contour and component limits are calculated from
// the outlines at export.
void TTableMaxp::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
  aGlobalMetrics.MaxZones = maxZones;
  aGlobalMetrics.MaxTwilightPoints = maxTwilightPoints;
  aGlobalMetrics.MaxStorage = maxStorage;
  aGlobalMetrics.MaxFunctionDefs = maxFunctionDefs;
  aGlobalMetrics.MaxInstructionDefs = maxInstructionDefs;
  aGlobalMetrics.MaxStackElements = maxStackElements;
  aGlobalMetrics.MaxSizeOfInstructions = maxSizeOfInstructions;
}

// Copies the maxp members one by one and does not touch the state of the TFontTable base. A limit
// added to Limits also needs a line here, in the zeroing in LoadFromStream and in ExportData.
void TTableMaxp::Assign(const TTableMaxp& aSource) {
  Version = aSource.Version;
  NumGlyphs = aSource.NumGlyphs;
  maxPoints = aSource.maxPoints;
  maxContours = aSource.maxContours;
  maxCompositePoints = aSource.maxCompositePoints;
  maxCompositeContours = aSource.maxCompositeContours;
  maxZones = aSource.maxZones;
  maxTwilightPoints = aSource.maxTwilightPoints;
  maxStorage = aSource.maxStorage;
  maxFunctionDefs = aSource.maxFunctionDefs;
  maxInstructionDefs = aSource.maxInstructionDefs;
  maxStackElements = aSource.maxStackElements;
  maxSizeOfInstructions = aSource.maxSizeOfInstructions;
  maxComponentElements = aSource.maxComponentElements;
  maxComponentDepth = aSource.maxComponentDepth;
}

}  // namespace quillane

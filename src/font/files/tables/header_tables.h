// The fixed-layout header tables: 'head' (54 bytes), 'hhea' and 'vhea' (one
// 36-byte layout) and 'maxp' (6 bytes for version 0.5, 32 for 1.0). Fields
// keep the width and signedness of the file; versions are the raw 32-bit
// patterns (vhea 1.1 is 0x00011000, maxp 0.5 is 0x00005000). Reading takes
// every value as it comes; the stream helpers give 0 past the end.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "font/glyph/font_table.h"
#include "font/glyph/global_metrics.h"
#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"

namespace quillane {

class TVarInstance;

// Raises FontException "<aWhat> (<aValue>) lies outside <aMin> to <aMax>:
// the font cannot be saved."
[[noreturn]] void RaiseMetricOutsideField(const std::string& aWhat, int64_t aValue, int64_t aMin, int64_t aMax);

// aValue as the 16-bit field TField of a metrics table. A value the field
// cannot hold refuses the save: written, it would wrap into another value
// that every reader takes as the metric. aWhat() names the metric for the
// message ("The font's ascender"); it is called only then.
template <class TField, class TWhat>
TField MetricField(int64_t aValue, const TWhat& aWhat) {
  constexpr int64_t kMin = std::numeric_limits<TField>::min();
  constexpr int64_t kMax = std::numeric_limits<TField>::max();
  if (aValue < kMin || aValue > kMax) RaiseMetricOutsideField(aWhat(), aValue, kMin, kMax);
  return static_cast<TField>(aValue);
}

// A font-wide metric (of hhea, vhea, OS/2 or post) in its signed 16-bit
// field; aMetric names it in the refusal ("ascender").
int16_t FontMetricField(int32_t aValue, const char* aMetric);

class TTableHead : public TFontTable {
 public:
  static constexpr uint32_t kVersion = 0x00010000;
  static constexpr uint32_t kMagicNumber = 0x5F0F3CF5;
  static constexpr int16_t kFontDirectionHint = 2;

  // Created and Modified: the time of creation, in UTC.
  explicit TTableHead(const TTag& aTableTag = TTag("head"));

  uint32_t Version = kVersion;
  TFixedRec FontRevision{0, 1};
  // Filled in by the sfnt assembly of a written font.
  uint32_t CheckSumAdjustment = 0;
  uint32_t MagicNumber = kMagicNumber;
  uint16_t Flags = 3;
  uint16_t UnitsPerEm = 2048;
  // Seconds since 1904-01-01.
  int64_t Created = 0;
  int64_t Modified = 0;
  int16_t xMin = 0;
  int16_t yMin = 0;
  int16_t xMax = 0;
  int16_t yMax = 0;
  uint16_t MacStyle = 0;
  uint16_t LowestRecPPEM = 7;
  int16_t FontDirectionHint = kFontDirectionHint;
  int16_t IndexToLocFormat = 0;
  int16_t GlyphDataFormat = 0;

  void LoadFromStream(TStream& aStream) override;
  // Forces the version, the magic number, the direction hint and the glyph
  // data format to their only valid values first.
  void SaveToStream(TStream& aStream) override;

  // Revision, units per em, dates and flags from the global metrics, the
  // lowest size at least 7; macStyle from the instance's selection (bold,
  // italic, underscore, outline); the box rounded and clamped to 16 bits,
  // yMin from the box's Top (the smaller y). The index format and the
  // checksum adjustment are left to the exporter.
  void MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVarInstance& aInstance,
                     const TCalculatedProperties& aCalculated);
  // Revision, units per em, dates, lowest size and flags.
  void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;

 private:
  template <class Io>
  void Fields(Io& aIo);
};

class TTableHhea : public TFontTable {
 public:
  explicit TTableHhea(const TTag& aTableTag = TTag("hhea"));

  uint32_t Version = 0x00010000;
  int16_t Ascender = 1854;
  int16_t Descender = -434;
  int16_t LineGap = 67;
  uint16_t AdvanceWidthMax = 0;
  int16_t MinLeftSideBearing = 0;
  int16_t MinRightSideBearing = 0;
  int16_t xMaxExtent = 0;
  int16_t CaretSlopeRise = 1;
  int16_t CaretSlopeRun = 0;
  int16_t CaretOffset = 0;
  int16_t Reserved1 = 0;
  int16_t Reserved2 = 0;
  int16_t Reserved3 = 0;
  int16_t Reserved4 = 0;
  int16_t MetricDataFormat = 0;
  uint16_t NumberOfHMetrics = 0;

  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

  // Version 1.0; ascender, descender and line gap from the extended
  // metrics; the extremes clamped to their 16-bit fields; the caret from
  // hcrs, hcrn, hcof; reserved fields and data format 0. The global metrics
  // are not read. An ascender, descender, line gap or caret value outside
  // 16 bits raises (MetricField).
  void MetricsExport(const TGlobalMetrics& aGlobalMetrics, const TVariationMetrics& aVariationMetrics,
                     const TMetricsExtended& aMetricsExtended, const TCalculatedProperties& aCalculated,
                     uint16_t aNumberOfHMetrics);
  void VariationMetricsImport(TVariationMetrics& aVariationMetrics, TMetricsExtended& aMetricsExtended) const;

 private:
  template <class Io>
  void Fields(Io& aIo);
};

class TTableVhea : public TFontTable {
 public:
  explicit TTableVhea(const TTag& aTableTag = TTag("vhea"));

  uint32_t TableVersionNumber = 0x00011000;
  int16_t VertTypoAscender = 1854;
  int16_t VertTypoDescender = -434;
  int16_t VertTypoLineGap = 67;
  uint16_t advanceHeightMax = 0;
  int16_t minTopSideBearing = 0;
  int16_t minBottomSideBearing = 0;
  int16_t yMaxExtent = 0;
  int16_t CaretSlopeRise = 1;
  int16_t CaretSlopeRun = 0;
  int16_t CaretOffset = 0;
  int16_t Reserved1 = 0;
  int16_t Reserved2 = 0;
  int16_t Reserved3 = 0;
  int16_t Reserved4 = 0;
  int16_t MetricDataFormat = 0;
  uint16_t NumOfLongVerMetrics = 0;

  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

  // The typographic values from vasc, vdsc, vlgp, the caret from vcrs,
  // vcrn, vcof, the extremes clamped; the version and the long-metrics
  // count are left as they are. A typographic or caret value outside 16
  // bits raises (MetricField).
  void MetricsExport(const TVariationMetrics& aVariationMetrics, const TCalculatedProperties& aCalculated);
  void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;

 private:
  template <class Io>
  void Fields(Io& aIo);
};

class TTableMaxp : public TFontTable {
 public:
  static constexpr uint32_t kVersion05 = 0x00005000;
  static constexpr uint32_t kVersion10 = 0x00010000;

  explicit TTableMaxp(const TTag& aTableTag = TTag("maxp"));

  uint32_t Version = kVersion10;
  uint16_t NumGlyphs = 0;
  uint16_t maxPoints = 0;
  uint16_t maxContours = 0;
  uint16_t maxCompositePoints = 0;
  uint16_t maxCompositeContours = 0;
  uint16_t maxZones = 0;
  uint16_t maxTwilightPoints = 0;
  uint16_t maxStorage = 0;
  uint16_t maxFunctionDefs = 0;
  uint16_t maxInstructionDefs = 0;
  uint16_t maxStackElements = 0;
  uint16_t maxSizeOfInstructions = 0;
  uint16_t maxComponentElements = 0;
  uint16_t maxComponentDepth = 0;

  // Version 0.5 sets the thirteen limits to 0; 1.0 reads them; any other
  // version leaves them alone. The version is 1.0 afterwards in every case.
  void LoadFromStream(TStream& aStream) override;
  // 6 bytes for version 0.5, 32 for 1.0; any other version raises
  // FontException "Unknown maxp table version (<integer>,<fraction>)" after
  // the first 6 bytes.
  void SaveToStream(TStream& aStream) override;

  // Version 0.5 with CFF outlines, else 1.0. The hinting limits come from
  // the global metrics (the instruction size from the calculated
  // properties) with hinting, and are 1 zone and 0 otherwise; a zone count
  // other than 1 or 2 becomes 1.
  void ExportData(const TGlobalMetrics& aGlobalMetrics, const TCalculatedProperties& aCalculated,
                  int32_t aNumGlyphs, bool aIsCFF, bool aHinting);
  // The seven hinting limits.
  void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;
  // Copies the version and every field (a 0.5 table stays 0.5).
  using TFontTable::Assign;
  void Assign(const TTableMaxp& aSource);

 private:
  template <class Io>
  void Limits(Io& aIo);
};

}  // namespace quillane

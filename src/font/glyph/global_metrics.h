// Font-wide data holders:
// - TGlobalMetrics, the properties of a font project that are not per
//   master: revision, units per em, dates, header flags, hinting limits,
//   embedding permissions, code-page and Unicode ranges, vendor, the
//   typographic-metrics flag, the optical size range and fourteen localized
//   names. The font container owns one; importers fill it, exporters read it.
// - The per-master metric layers: the metric records (TVariationMetrics,
//   TMetricsExtended) bound to a place of the design space, either a master
//   (what a master's Metrics and MetricsEx hold) or a tuple of their own
//   (what a metrics instance creates for any other place).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font/glyph/localized_names.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontMaster;

class TGlobalMetrics : public TObjectEx {
  QUILLANE_CLASS(TGlobalMetrics, TObjectExClass)
 public:
  // Typographic metrics on, embedding 8, lowest readable size 7, empty
  // names; everything else 0 or empty.
  TGlobalMetrics() = default;
  TGlobalMetrics(const TGlobalMetrics&) = delete;
  TGlobalMetrics& operator=(const TGlobalMetrics&) = delete;

  TFixedRec FontRevision;
  int32_t UnitsPerEm = 0;
  // Time stamps as stored in the font (seconds since 1904-01-01).
  int64_t Created = 0;
  int64_t Modified = 0;
  int32_t LowestRecPPEM = 7;
  // Header flags; bit 14 is LastResort.
  int32_t Flags = 0;
  // Design languages and supported languages.
  std::string DataDlng;
  std::string DataSlng;
  int32_t MaxZones = 0;
  int32_t MaxTwilightPoints = 0;
  int32_t MaxStorage = 0;
  int32_t MaxFunctionDefs = 0;
  int32_t MaxInstructionDefs = 0;
  int32_t MaxStackElements = 0;
  int32_t MaxSizeOfInstructions = 0;
  int32_t FontEmbedding = 8;
  uint32_t CodePageRange1 = 0;
  uint32_t CodePageRange2 = 0;
  uint32_t UnicodeRange1 = 0;
  uint32_t UnicodeRange2 = 0;
  uint32_t UnicodeRange3 = 0;
  uint32_t UnicodeRange4 = 0;
  TTag VendID;
  bool UseTypoMetrics = true;
  int32_t LowerOpticalPointSize = 0;
  int32_t UpperOpticalPointSize = 0;
  TSingleNameList FontName;
  TSingleNameList NameCopyright;
  TSingleNameList NameTrademark;
  TSingleNameList NameDescription;
  TSingleNameList NameLicense;
  TSingleNameList NameLicenseURL;
  TSingleNameList NameVendor;
  TSingleNameList NameVendorURL;
  TSingleNameList NameDesigner;
  TSingleNameList NameDesignerURL;
  TSingleNameList NameSample;
  TSingleNameList NamePaletteBackgroundLight;
  TSingleNameList NamePaletteBackgroundDark;
  TSingleNameList NameVarPostScriptPrefix;

  // What an import read where a font made from pages has the value derived
  // for it: the post table's and the CFF Top DICT's fixed pitch. Absent for
  // a font made from pages, whose fixed pitch follows its PANOSE; an
  // imported font keeps what its readers were told, whatever its PANOSE.
  std::optional<uint32_t> ReadPostFixedPitch;
  std::optional<bool> ReadCFFFixedPitch;
  // Metric values the import derived because no field of the source held
  // them (the Windows ascent and descent of a font without them, from
  // hhea), by their MVAR tag, with the value derived. While a metric still
  // has that value, a save that cannot hold it writes its field's nearest
  // value and says so instead of refusing: the person never set it.
  std::vector<std::pair<TTag, int32_t>> DerivedMetrics;
  bool IsDerivedMetric(const TTag& aTag, int32_t aValue) const;

  // Bit 14 of Flags; setting keeps the other bits.
  bool LastResort() const;
  void SetLastResort(bool aValue);

  // Copies every field; each name list by its own Assign.
  void Assign(const TGlobalMetrics& aSource);
  // Both objects saved: equal when the two forms have the same bytes.
  bool Equals(const TGlobalMetrics& aOther) const;

  // The font project's form of the block, version 6 (little-endian unless
  // a field says otherwise). aVersion is the container's stream version:
  // 1 to 14 means an old block without a version of its own. A block the
  // stream cannot hold raises EReadError and changes nothing.
  void LoadFromStream(TStream& aStream, int32_t aVersion);
  void SaveToStream(TStream& aStream) const;

 private:
  // The fourteen name lists in stream order.
  TSingleNameList* fNameLists[14] = {&FontName,        &NameCopyright,   &NameTrademark, &NameDescription,
                                    &NameLicense,     &NameLicenseURL,  &NameVendor,    &NameVendorURL,
                                    &NameDesigner,    &NameDesignerURL, &NameSample,    &NamePaletteBackgroundLight,
                                    &NamePaletteBackgroundDark, &NameVarPostScriptPrefix};
};

// The metric values of one master: they lie at the master's tuple.
class TVariationMetricsPrimary : public TVariationMetrics {
  QUILLANE_CLASS(TVariationMetricsPrimary, TObjectExClass)
 public:
  explicit TVariationMetricsPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
  TVarTuple& Tuple() const override;
  TLayerType LayerType() const override { return ltPrimaryMaster; }
  TFontMaster* Master() const { return fMaster; }

 private:
  TFontMaster* fMaster = nullptr;
};

// Metric values at a place of its own: an owned copy of the tuple.
class TVariationMetricsInterpolated : public TVariationMetrics {
  QUILLANE_CLASS(TVariationMetricsInterpolated, TObjectExClass)
 public:
  explicit TVariationMetricsInterpolated(const TVarTuple& aTuple) { fTuple->Assign(aTuple); }
  TVarTuple& Tuple() const override { return *fTuple; }
  TLayerType LayerType() const override { return ltInterpolated; }

 private:
  std::unique_ptr<TVarTuple> fTuple = std::make_unique<TVarTuple>();
};

class TVariationMetricsExPrimary : public TMetricsExtended {
  QUILLANE_CLASS(TVariationMetricsExPrimary, TObjectExClass)
 public:
  explicit TVariationMetricsExPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
  TVarTuple& Tuple() const override;
  TLayerType LayerType() const override { return ltPrimaryMaster; }
  TFontMaster* Master() const { return fMaster; }

 private:
  TFontMaster* fMaster = nullptr;
};

class TVariationMetricsExInterpolated : public TMetricsExtended {
  QUILLANE_CLASS(TVariationMetricsExInterpolated, TObjectExClass)
 public:
  explicit TVariationMetricsExInterpolated(const TVarTuple& aTuple) { fTuple->Assign(aTuple); }
  TVarTuple& Tuple() const override { return *fTuple; }
  TLayerType LayerType() const override { return ltInterpolated; }

 private:
  std::unique_ptr<TVarTuple> fTuple = std::make_unique<TVarTuple>();
};

}  // namespace quillane

// 'gasp' (grid-fitting ranges, versions 0 and 1) and 'meta' (version 1, of
// which only the design and supported languages are kept).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/glyph/font_table.h"
#include "font/glyph/global_metrics.h"
#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TTableGasp : public TFontTable {
 public:
  explicit TTableGasp(const TTag& aTableTag = TTag("gasp"));

  uint16_t Version() const { return FVersion; }
  void SetVersion(uint16_t aValue) { FVersion = aValue; }

  // Keeps the list sorted by size: the range goes after every range of the
  // same or a smaller size, so equal sizes stay in the order they came.
  void Add(std::unique_ptr<TGaspRange> aRange);
  void AddRange(uint16_t aRangeMaxPPEM, uint16_t aRangeGaspBehavior);
  // EArgumentOutOfRangeException outside the list.
  TGaspRange& Get(int32_t aIndex) const { return FList.Items(aIndex); }
  int32_t Count() const { return FList.Count(); }
  void Delete(int32_t aIndex) { FList.Delete(aIndex); }
  // Frees the range when the list holds it.
  void Remove(TGaspRange* aRange);
  void Clear() { FList.Clear(); }
  // One range up to the largest size: gray with symmetric smoothing.
  void SetSingleGrayRange();

  // The sizes of the first ten ranges from and to gsp0 .. gsp9; further
  // ranges, or values without a range, are left alone.
  void MetricsExport(const TVariationMetrics& aVariationMetrics);
  void VariationMetricsImport(TVariationMetrics& aVariationMetrics) const;

  // An unknown version is kept and no range read.
  void LoadFromStream(TStream& aStream) override;
  // A version 0 table with a behaviour of version 1 (above 3) is written as
  // version 1.
  void SaveToStream(TStream& aStream) override;

 private:
  TOwningObjectList<TGaspRange> FList;
  uint16_t FVersion = 0;
};

class TTableMeta : public TFontTable {
 public:
  explicit TTableMeta(const TTag& aTableTag = TTag("meta"));

  // Comma-separated language tags.
  std::string fDataDlng;
  std::string fDataSlng;

  uint32_t Version() const { return fVersion; }
  uint32_t Flags() const { return fFlags; }
  // The non-empty ones of the two texts.
  int32_t NumDataMaps() const;
  bool IsEmpty() override { return NumDataMaps() == 0; }

  void GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics);
  void GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const;

  // Clears first; then dlng and slng maps of up to 10000 bytes, as lenient UTF-8; other maps
  // are skipped, a later map replaces an earlier one of the same tag. Map
  // records that would lie past the stream's end end the reading. Version 1
  // and flags 0 afterwards in every case.
  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

 private:
  uint32_t fVersion = 1;
  uint32_t fFlags = 0;
};

}  // namespace quillane

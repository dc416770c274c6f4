// The per-glyph array tables 'hmtx', 'vmtx' and 'loca'. Their size is not in
// the table: the reader of a font sets the glyph count and the number of
// long metrics (from maxp, hhea, vhea) or the index format (from head)
// before loading; the writer fills them entry by entry and lets them pick
// the compact form. Every index is checked.
#pragma once

#include <cstdint>

#include "font/glyph/font_table.h"
#include "font/primitives/font_records.h"
#include "font/variation/object_lists.h"

namespace quillane {

class TTableHmtx : public TFontTable {
 public:
  explicit TTableHmtx(const TTag& aTableTag = TTag("hmtx"));

  TOwningObjectList<THmtxMetrics> HmtxMetricsList;

  uint16_t numberOfHMetrics() const { return FnumberOfHMetrics; }
  void SetnumberOfHMetrics(uint16_t aValue) { FnumberOfHMetrics = aValue; }
  uint16_t NumGlyphs() const { return fNumGlyphs; }
  // Stored for callers; nothing here depends on it.
  bool AllowRepeatLastWidth() const { return fAllowRepeatLastWidth; }
  void SetAllowRepeatLastWidth(bool aValue) { fAllowRepeatLastWidth = aValue; }

  void Clear() { HmtxMetricsList.Clear(); }
  void InitializeNumGlyphs(uint16_t aNumGlyphs) { fNumGlyphs = aNumGlyphs; }
  void Add(std::unique_ptr<THmtxMetrics> aMetrics) { HmtxMetricsList.Add(std::move(aMetrics)); }
  void AddHorizontalMetrics(int16_t aLeftSideBearing, uint16_t aAdvanceWidth);
  // A new entry of zeros at the index; the glyph count goes up by one.
  void Insert(int32_t aGlyphIndex);
  // The glyph count goes down by one.
  void Delete(int32_t aGlyphIndex);
  void Swap(int32_t aIndex1, int32_t aIndex2);

  // An index outside the list raises FontException with the operation's
  // name ("GetHorizontalMetricsWidth" and so on). A negative width is
  // stored as 0.
  uint16_t GetHorizontalMetricsWidth(int32_t aIndex) const;
  int16_t GetHorizontalMetricsLeftSide(int32_t aIndex) const;
  void SetHorizontalMetricsWidth(int32_t aIndex, int32_t aValue);
  void SetHorizontalMetricsLeftSide(int32_t aIndex, int16_t aValue);

  // The entries up to the trailing run of equal advances, at least 2 once
  // there are 2 entries (the first entry is never compared).
  void UpdateNumberOfHMetrics();
  // Integer averages, rounded down, 0 with nothing to average: over all
  // entries, and over the entries with an advance.
  int32_t CalculatedAvgCharWidthVersion012() const;
  int32_t CalculatedAvgCharWidthVersion3() const;

  // NumGlyphs entries: numberOfHMetrics long ones, then bearings that
  // repeat the last long advance. A zero long count with glyphs raises
  // FontException "hmtx numberOfHMetrics is zero while numGlyphs>0 !!".
  void LoadFromStream(TStream& aStream) override;
  // Updates the long count, then writes every entry of the list.
  void SaveToStream(TStream& aStream) override;

 private:
  uint16_t FnumberOfHMetrics = 0;
  uint16_t fNumGlyphs = 0;
  bool fAllowRepeatLastWidth = true;
};

class TTableVmtx : public TFontTable {
 public:
  explicit TTableVmtx(const TTag& aTableTag = TTag("vmtx"));

  TOwningObjectList<TVmtxMetrics> VmtxMetricsList;
  uint16_t fNumOfLongVerMetrics = 0;

  uint16_t NumGlyphs() const { return fNumGlyphs; }

  void Clear() { VmtxMetricsList.Clear(); }
  void InitializeNumGlyphs(uint16_t aNumGlyphs) { fNumGlyphs = aNumGlyphs; }
  void AddVerticalMetrics(int16_t aTopSideBearing, uint16_t aAdvanceHeight);

  uint16_t GetVerticalMetricsHeight(int32_t aIndex) const;
  int16_t GetVerticalMetricsTopSide(int32_t aIndex) const;
  void SetVerticalMetricsHeight(int32_t aIndex, int32_t aValue);
  void SetVerticalMetricsTopSide(int32_t aIndex, int16_t aValue);
  void UpdateNumberOfVMetrics();

  // As hmtx, with "vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!".
  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

 private:
  uint16_t fNumGlyphs = 0;
};

class TTableLoca : public TFontTable {
 public:
  explicit TTableLoca(const TTag& aTableTag = TTag("loca"));

  TOwningObjectList<TIndexToLocation> IndexToLocationList;
  // 0: 16-bit offsets stored halved; 1: 32-bit offsets.
  int16_t indexToLocFormat = 0;
  uint16_t NumGlyphs = 0;

  void Clear() { IndexToLocationList.Clear(); }
  void AddOffset(uint32_t aOffset);
  // EArgumentOutOfRangeException outside the list.
  TIndexToLocation& Get(int32_t aIndex) const { return IndexToLocationList.Items(aIndex); }
  int32_t Count() const { return IndexToLocationList.Count(); }
  // 0 when every offset is even and below 0x20000, else 1.
  void UpdateIndexToLocFormat();

  // NumGlyphs + 1 offsets (none without glyphs); a format other than 0 and
  // 1 raises FontException "Wrong indexToLocFormat value <n>".
  void LoadFromStream(TStream& aStream) override;
  // The first NumGlyphs + 1 offsets. Raises before writing anything: with
  // no glyphs FontException "Can't save loca table to stream when numglyphs
  // is zero!", with an unknown format, with fewer entries than that
  // (EArgumentOutOfRangeException), and in format 0 with an offset the short
  // form cannot hold (odd, or 0x20000 and above).
  void SaveToStream(TStream& aStream) override;
};

}  // namespace quillane

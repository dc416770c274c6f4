/*
 * Keeps the list of gasp ranges and moves it between three places: the project stream, the
 * masters' metrics and a generated default set. The limits of the first ranges also live in the
 * metrics, so ProcessMetrics and UpdateMetrics copy them in opposite directions by list position.
 * The behaviours stay in the list alone.
 */
#include "font/container/gasp_ranges.h"

#include <algorithm>
#include <memory>

#include "font/container/font_container.h"
#include "font/container/project_stream.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/base_layer.h"

namespace quillane {

namespace {

// The masters' metrics carry the limits of the first ten ranges.
constexpr int32_t kMetricRanges = 10;

}  // namespace

TGaspRange& TGaspRanges::AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
  auto range = std::make_unique<TGaspRange>();
  range->RangeMaxPPEM = aRangeMaxPPEM;
  range->RangeGaspBehavior = aRangeGaspBehavior;
  return Add(std::move(range));
}

// The source must be another list, since this one is emptied first.
void TGaspRanges::Assign(const TGaspRanges& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i)
    AddGaspRange(aSource.Items(i).RangeMaxPPEM, aSource.Items(i).RangeGaspBehavior);
}

void TGaspRanges::ClearSelection() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Selected = false;
}

void TGaspRanges::Generate(int32_t aWeight) {
  Clear();
  // Weight 300 gives a limit of 9, 400 gives 8 and 700 gives 7.
  AddGaspRange(aWeight < 400 ? 9 : (aWeight >= 700 ? 7 : 8), 10);
  AddGaspRange(17, 5);
  AddGaspRange(65535, 15);
}

void TGaspRanges::RebuildIds() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Index = i;
}

void TGaspRanges::SortRangesByLimit() {
  // The fresh indices break ties between equal limits, so the order does not depend on whether
  // Sort is stable.
  RebuildIds();
  Sort([](const TGaspRange& a, const TGaspRange& b) {
    return a.RangeMaxPPEM != b.RangeMaxPPEM ? a.RangeMaxPPEM < b.RangeMaxPPEM : a.Index < b.Index;
  });
}

// Ranges past the tenth keep their limits.
void TGaspRanges::ProcessMetrics(const TVariationMetrics& aMetrics) {
  for (int32_t i = 0; i < std::min(Count(), kMetricRanges); ++i) Items(i).RangeMaxPPEM = aMetrics.GetGasp(i);
}

void TGaspRanges::UpdateMetrics(TVariationMetrics& aMetrics) const {
  for (int32_t i = 0; i < std::min(Count(), kMetricRanges); ++i) aMetrics.SetGasp(i, Items(i).RangeMaxPPEM);
}

// Fills in defaults only when the list is empty. The new limits 8, 17 and 65535 go into the
// primary masters' metrics too, so both places agree.
void TFontContainer::UpdateGasp() {
  if (fGaspRanges->Count() > 0) return;
  fGaspRanges->Generate(400);
  for (int32_t m = 0; m < fFontMasters->Count(); ++m) {
    TFontMaster& master = fFontMasters->Items(m);
    if (master.IsPrimary()) fGaspRanges->UpdateMetrics(master.Metrics());
  }
}

void TGaspRanges::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, 1);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    WriteUInt16BE(aStream, Items(i).RangeMaxPPEM);
    WriteUInt16BE(aStream, Items(i).RangeGaspBehavior);
  }
}

void TGaspRanges::LoadFromStream(TStream& aStream) {
  ReadInt32Checked(aStream);
  const int32_t count = ReadInt32Checked(aStream);
  // Each range takes 4 bytes. The check comes before Clear, so a bad count leaves the list intact.
  CheckStreamCount(aStream, count, 4);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    // Read in a statement of its own, because C++ does not fix the order in which arguments are
    // evaluated.
    const int32_t maxPPEM = ReadUInt16BE(aStream);
    AddGaspRange(maxPPEM, ReadUInt16BE(aStream));
  }
}

}  // namespace quillane

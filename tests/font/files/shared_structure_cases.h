// The cases of the shared structure test: what one operation on one file
// did, and the rows that build a file at three sizes and run it. The rows of
// the layout tables are in a unit of their own (layout_sharing_cases.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/work_meter.h"
#include "table_test_support.h"

namespace quillane::sharing_cases {

// A step the rows name: the kind of work it charges and the name it charges
// it under.
struct TStep {
  TWorkKind Kind;
  TWorkStep What;
};

// The steps whose counts an outcome keeps: each row names one.
inline constexpr TStep kSharingSteps[] = {
    {wkVisit, TWorkStep::ComponentWalks},        {wkObject, TWorkStep::FlattenedComponents},
    {wkIndexEntry, TWorkStep::CmapMappings},     {wkObject, TWorkStep::ColourLayers},
    {wkVisit, TWorkStep::SvgDocuments},          {wkInflatedByte, TWorkStep::BytesInflated},
    {wkVisit, TWorkStep::CharstringOperators},   {wkIndexEntry, TWorkStep::FDSelectRanges},
    {wkObject, TWorkStep::PaletteColours},       {wkGlyphLayer, TWorkStep::GlyphLayers},
    {wkObject, TWorkStep::FontMasters},          {wkVisit, TWorkStep::VariationDeltas},
    {wkCompare, TWorkStep::VariationRegions},    {wkInflatedByte, TWorkStep::NameStrings},
    {wkIndexEntry, TWorkStep::CharacterRanges},  {wkIndexEntry, TWorkStep::ContextLookupRecords},
    {wkIndexEntry, TWorkStep::LayoutRecords},    {wkIndexEntry, TWorkStep::CoverageTables},
    {wkIndexEntry, TWorkStep::ClassDefinitions}, {wkVisit, TWorkStep::DeviceRegions},
    {wkObject, TWorkStep::LayoutObjects},        {wkObject, TWorkStep::AnchorLayers},
    {wkIndexEntry, TWorkStep::AnchorSets},       {wkIndexEntry, TWorkStep::PositioningRules},
    {wkIndexEntry, TWorkStep::PairClasses},      {wkIndexEntry, TWorkStep::SubstitutionRules},
    {wkObject, TWorkStep::DecomposedComponents}, {wkIndexEntry, TWorkStep::SearchesOfPlaces},
    {wkObject, TWorkStep::FlattenedContours},
    {wkObject, TWorkStep::VariationDeltaSets},  {wkVisit, TWorkStep::SearchesOfPlaces},
    {wkVisit, TWorkStep::PairClasses},           {wkObject, TWorkStep::VariationRegions},
    {wkVisit, TWorkStep::AnchorSets},            {wkIndexEntry, TWorkStep::AnchorLayers},
    {wkVisit, TWorkStep::AnchorLayers},          {wkVisit, TWorkStep::FontMasters},
    {wkVisit, TWorkStep::CompositePointCounts},  {wkCompare, TWorkStep::LookupComparisons},
    {wkCompare, TWorkStep::ScriptListTables},    {wkCompare, TWorkStep::TableComparisons},
    {wkIndexEntry, TWorkStep::GlyphClassNames},  {wkCompare, TWorkStep::GlyphClassComparisons},
    {wkVisit, TWorkStep::GlyphClasses},          {wkObject, TWorkStep::ClassDefinitions},
};

// What one operation on one file did.
struct TOutcome {
  int64_t FileBytes = 0;
  int64_t Held = 0;  // points, mappings, bytes... the result holds
  int64_t Units = 0;
  int64_t Counts[wkKindCount] = {};
  int64_t StepCounts[std::size(kSharingSteps)] = {};
  bool Refused = false;
  std::string Refusal;  // the refusal's message
  int64_t Memory = 0;   // the peak of the memory counted

  // The elements aStep charged.
  int64_t Count(const TStep& aStep) const {
    for (size_t i = 0; i < std::size(kSharingSteps); ++i)
      if (kSharingSteps[i].Kind == aStep.Kind && kSharingSteps[i].What == aStep.What)
        return StepCounts[i];
    return -1;  // a step the outcomes do not keep
  }
};

// What aWork counted, into aOutcome.
inline void TakeCounts(TOutcome& aOutcome, const TWorkMeter& aWork) {
  aOutcome.Units = aWork.Units();
  aOutcome.Memory = aWork.Memory();
  for (int k = 0; k < wkKindCount; ++k) aOutcome.Counts[k] = aWork.Count(static_cast<TWorkKind>(k));
  for (size_t i = 0; i < std::size(kSharingSteps); ++i)
    aOutcome.StepCounts[i] = aWork.CountOf(kSharingSteps[i].Kind, kSharingSteps[i].What);
}

// aBytes read as one table under a counting meter; aHeld counts what the
// table holds.
template <class TTable>
TOutcome LoadTable(const std::string& aBytes, int64_t (*aHeld)(TTable&)) {
  TOutcome outcome;
  outcome.FileBytes = static_cast<int64_t>(aBytes.size());
  TTable table;
  TWorkMeter work(TWorkMeter::Unbounded());
  table_testing::Load(table, aBytes);
  outcome.Held = aHeld(table);
  TakeCounts(outcome, work);
  return outcome;
}

// The index entries a search of aPlaces places (the masters' tuples) makes:
// each place added, and past the places listed in order (16), every entry
// moved as the table doubles to stay at most half full (from 64 slots).
inline int64_t HashedPlaces(int64_t aPlaces) {
  int64_t entries = aPlaces;
  if (aPlaces <= 16) return entries;
  for (int64_t slots = 64; 2 * aPlaces > slots; slots *= 2) entries += slots / 2;
  return entries;
}

// A step a row bounds besides its own: its count at a size must reach
// AtLeast and, where the row gives one, stay within AtMost (a memo that
// keeps a walk from following every path is seen by the count it keeps
// down).
struct TStepBound {
  TStep Step;
  std::function<int64_t(const TOutcome& aOutcome, int aSize)> AtLeast;
  std::function<int64_t(const TOutcome& aOutcome, int aSize)> AtMost = {};
};

// One kind of sharing, built at three sizes. The row names the step its
// sharing makes work for: the step's count must reach AtLeast (what the
// result holds, unless the row says otherwise), and grow no faster than the
// file between two sizes that end.
struct TSharingCase {
  const char* Name;
  std::array<int, 3> Sizes;
  std::function<TOutcome(int aSize)> Run;
  TStep Step;
  // The least count of the step at a size; without it, what the result
  // holds.
  std::function<int64_t(const TOutcome& aOutcome, int aSize)> AtLeast = {};
  // The work is held to what the result holds rather than to the file,
  // where the result is what the file declares: flattening writes each
  // shared glyph once per path by design.
  bool GrowsWithResult = false;
  // Other steps the sharing makes work for, each bounded as the row's own
  // and held to the same growth.
  std::vector<TStepBound> Also = {};
};

// The rows of the layout tables (GDEF, GSUB, GPOS read into the layout
// model).
std::vector<TSharingCase> LayoutSharingCases();

}  // namespace quillane::sharing_cases

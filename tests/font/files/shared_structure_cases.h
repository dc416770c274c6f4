// The cases of the shared structure test: what one operation on one file
// did, and the rows that build a file at three sizes and run it. The rows of
// the layout tables are in a unit of their own (layout_sharing_cases.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/work_meter.h"
#include "table_test_support.h"

namespace quillane::sharing_cases {

// What one operation on one file did.
struct TOutcome {
  int64_t FileBytes = 0;
  int64_t Held = 0;  // points, mappings, bytes... the result holds
  int64_t Units = 0;
  int64_t Counts[wkKindCount] = {};
  bool Refused = false;
};

// What aWork counted, into aOutcome.
inline void TakeCounts(TOutcome& aOutcome, const TWorkMeter& aWork) {
  aOutcome.Units = aWork.Units();
  for (int k = 0; k < wkKindCount; ++k) aOutcome.Counts[k] = aWork.Count(static_cast<TWorkKind>(k));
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

struct TSharingCase {
  const char* Name;
  std::array<int, 3> Sizes;
  std::function<TOutcome(int aSize)> Run;
  // The work is held to what the result holds rather than to the file:
  // flattening writes each shared glyph once per path by design.
  bool GrowsWithResult = false;
};

// The rows of the layout tables (GDEF, GSUB, GPOS read into the layout
// model).
std::vector<TSharingCase> LayoutSharingCases();

}  // namespace quillane::sharing_cases

// Fuzzed GPOS tables whose coverages list one glyph hundreds of thousands of
// times.
#include <gtest/gtest.h>


#include "font/container/font_container.h"
#include "font/lookups/gpos/gpos_lookup.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/lookups/io/feature_set_writer.h"
#include "../damaged_layout_input.h"
#include "font/variation/font_masters.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The layout target's inputs (first byte 2 picks GPOS). Their single
// adjustment subtables' coverages list ranges of ids past the font's 300
// glyphs, each of which stands for glyph 0: the reader made a rule of every
// entry, about 250,000 and 1,170,000 rules, and the writer's sort of them
// made both rules' keys in every comparison and looked each rule up in a
// map: 5.5 and 26 s an execution in the fuzz build. Each rule's key is made
// once per sort, and the reader makes no second rule of a glyph in a
// subtable (shaping applies the first, and the writer kept only that one).
// The bytes written are those written before.
TEST(GposDamaged, BrokenRulesKeyedOncePerSort) {
  const struct {
    const char* file;
    size_t size;
    int64_t keys;  // every rule of every sort keyed once (507,458 and 2,345,688 before)
    int64_t written;
    uint64_t hash;
  } cases[] = {
      {"gpos_single_rules_sorted_472.bin", 472, 18028, 722, 16175121283684940542ull},
      {"gpos_single_rules_sorted_567.bin", 567, 21600, 218, 14034239838000651883ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::TDamagedLayoutInput input(c.file);
    ASSERT_EQ(input.Bytes.size(), c.size);
    ASSERT_EQ(input.TableKind(), 2) << "the target's GPOS";
    TOpenTypeFeatureSet& features = input.Features();
    TBytesStream stream(input.Table());
    try {
      TGPOSOpenTypeFeatureSetReader(&features).LoadFromStream(stream);
    } catch (const Exception&) {
    }
    TMemoryStream written;
    TWorkMeter work(TWorkMeter::Unbounded());
    try {
      TOpenTypeFeatureSetWriter(&features).SaveToStream(written);
    } catch (const Exception&) {
    }
    const uint64_t hash = test_support::HashOfWritten(written);
    // Each sort makes every rule's key once: before, two keys in each of
    // the n log n comparisons, and a map look-up per rule; and the sorts
    // see one rule per glyph of a subtable, not one per coverage entry.
    EXPECT_LE(work.Count(wkIndexEntry), c.keys);
    EXPECT_EQ(written.Size(), c.written);
    EXPECT_EQ(hash, c.hash);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

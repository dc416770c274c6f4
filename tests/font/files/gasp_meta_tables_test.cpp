/*
 * Checks the gasp and meta font tables both as lists in memory and as bytes. Tables are filled by
 * hand or by Load from words built with Bytes, then compared with expected ranges or strings, or
 * with what Saved returns. Both also trade values with metrics objects: an Import call copies from
 * the table into the metrics, an Export call from the metrics into the table. Damaged input is
 * expected to leave fewer entries or none.
 */
#include "font/files/tables/gasp_meta_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// Keeps the table's own order, so a comparison with the result checks the sorting as well as the
// values.
std::vector<std::pair<int32_t, int32_t>> Ranges(const TTableGasp& aTable) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (int32_t i = 0; i < aTable.Count(); ++i) ranges.emplace_back(aTable.Get(i).RangeMaxPPEM, aTable.Get(i).RangeGaspBehavior);
  return ranges;
}

TEST(GaspTable, RangesAreSortedWithEqualSizesInTheirOrder) {
  TTableGasp table;
  table.AddRange(20, 1);
  table.AddRange(8, 2);
  table.AddRange(65535, 3);
  table.AddRange(8, 4);
  EXPECT_EQ(Ranges(table), (std::vector<std::pair<int32_t, int32_t>>{{8, 2}, {8, 4}, {20, 1}, {65535, 3}}));

  TTableGasp read;  // a file in any order is read sorted
  Load(read, Bytes({U16(0), U16(3), U16(100), U16(2), U16(9), U16(1), U16(9), U16(3)}));
  EXPECT_EQ(Ranges(read), (std::vector<std::pair<int32_t, int32_t>>{{9, 1}, {9, 3}, {100, 2}}));
  // Index 1 is {9, 3}, the second of the equal sizes; {9, 1} stays at index 0 for the Delete that
  // follows.
  read.Remove(&read.Get(1));
  read.Delete(0);
  EXPECT_EQ(Ranges(read), (std::vector<std::pair<int32_t, int32_t>>{{100, 2}}));
}

TEST(GaspTable, SymmetricBehavioursRaiseTheVersionToOne) {
  TTableGasp table;
  table.AddRange(8, 2);
  table.AddRange(65535, 3);
  EXPECT_EQ(Saved(table), Bytes({U16(0), U16(2), U16(8), U16(2), U16(65535), U16(3)}));
  // 10 is 8 + 2, and the bit of value 8 is a symmetric smoothing flag that gasp version 0 does not
  // define.
  table.AddRange(100, 10);
  EXPECT_EQ(ValueAt(Saved(table), 0, 2), 1u);

  table.SetSingleGrayRange();
  EXPECT_EQ(Saved(table), Bytes({U16(1), U16(1), U16(65535), U16(10)}));
}

TEST(GaspTable, UnknownVersionReadsNoRanges) {
  TTableGasp table;
  // Present before the load, so a count of 0 also shows that loading drops the old ranges.
  table.AddRange(8, 2);
  Load(table, Bytes({U16(2), U16(1), U16(8), U16(2)}));
  EXPECT_EQ(table.Version(), 2);
  EXPECT_EQ(table.Count(), 0);
}

// A damaged count reads the ranges the table holds, never zeros past its
// end: 16 bytes declaring 65,469 ranges made that many, saved twice.
TEST(GaspTable, ACountBeyondTheTableReadsOnlyTheRangesItHolds) {
  using TRanges = std::vector<std::pair<int32_t, int32_t>>;
  // In "half a range over" the two trailing bytes are half of a four-byte range; read as a size
  // they would give 0x0707, or 1799.
  const struct {
    const char* name;
    std::string bytes;
    TRanges ranges;
  } cases[] = {
      {"far too many", Bytes({U16(0), U16(65469), U16(20), U16(2), U16(8), U16(1)}), {{8, 1}, {20, 2}}},
      {"half a range over", Bytes({U16(1), U16(2), U16(9), U16(10)}) + std::string(2, '\x07'), {{9, 10}}},
      {"none held", Bytes({U16(0), U16(3)}), {}},
      {"as declared", Bytes({U16(0), U16(2), U16(300), U16(3), U16(7), U16(0)}), {{7, 0}, {300, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTableGasp table;
    Load(table, c.bytes);
    EXPECT_EQ(Ranges(table), c.ranges);
  }
}

TEST(GaspTable, SizesMoveToAndFromTheFirstTenMetrics) {
  TTableGasp table;
  for (int32_t i = 1; i <= 12; ++i) table.AddRange(static_cast<uint16_t>(i * 10), 2);
  TVariationMetricsInterpolated metrics(TVarTuple{});
  table.VariationMetricsImport(metrics);
  EXPECT_EQ(metrics.gsp0(), 10);
  EXPECT_EQ(metrics.gsp9(), 100);

  for (int32_t i = 0; i < 10; ++i) metrics.SetGasp(i, 1000 + i);
  table.MetricsExport(metrics);
  EXPECT_EQ(table.Get(9).RangeMaxPPEM, 1009);
  // The export does not sort again: 110 stays at index 10 although index 9 now holds 1009.
  EXPECT_EQ(table.Get(10).RangeMaxPPEM, 110);  // beyond gsp9: left alone

  TTableGasp two;
  two.AddRange(8, 2);
  // No 16-bit size can be -1, so finding it afterwards shows that a table of one range writes gsp0
  // and leaves gsp5 as it was.
  metrics.SetGasp(5, -1);
  two.VariationMetricsImport(metrics);
  EXPECT_EQ(metrics.gsp0(), 8);
  EXPECT_EQ(metrics.gsp5(), -1);
}

TEST(MetaTable, WritesOneRecordPerLanguageList) {
  TTableMeta table;
  EXPECT_TRUE(table.IsEmpty());
  table.fDataSlng = "Latn";
  // The data starts at 28: a 16-byte header and one 12-byte record. The empty dlng list gets no
  // record.
  EXPECT_EQ(Saved(table), Bytes({U32(1), U32(0), U32(28), U32(1)}) + "slng" + Bytes({U32(28), U32(4)}) + "Latn");

  table.fDataDlng = "Gr\xC3\xA4k";  // four characters, five bytes
  const std::string saved = Saved(table);
  // Two records move the data to 16 + 2 * 12 = 40. Lengths count bytes, so slng follows the five
  // bytes of dlng at 45.
  EXPECT_EQ(saved.substr(8, 8), Bytes({U32(40), U32(2)}));
  EXPECT_EQ(saved.substr(16, 12), "dlng" + Bytes({U32(40), U32(5)}));
  EXPECT_EQ(saved.substr(28, 12), "slng" + Bytes({U32(45), U32(4)}));
  EXPECT_EQ(saved.substr(40), "Gr\xC3\xA4kLatn");

  TTableMeta read;
  Load(read, saved);
  EXPECT_EQ(read.fDataDlng, "Gr\xC3\xA4k");
  EXPECT_EQ(read.fDataSlng, "Latn");
  TGlobalMetrics global;
  read.GlobalMetricsImport(global);
  EXPECT_EQ(global.DataDlng, "Gr\xC3\xA4k");
  TTableMeta exported;
  exported.GlobalMetricsExport(global);
  EXPECT_EQ(Saved(exported), saved);
}

TEST(MetaTable, ReadingIsLenient) {
  // Flags of 7 and a data offset of 0, neither of which may matter; each case appends its own map
  // count.
  const std::string header = Bytes({U32(1), U32(7), U32(0)});
  // With three records the data starts at 16 + 3 * 12 = 52, so the first slng is "x" and the last,
  // at 53, is "y". In "records past the end" the second record would start at 28, where only the
  // "Z" is left.
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Dlng;
    std::string Slng;
  } cases[] = {
      {"version 2", Bytes({U32(2), U32(0), U32(28), U32(1)}) + "slng" + Bytes({U32(28), U32(4)}) + "Latn", "", ""},
      {"a damaged map count", header + Bytes({U32(0xFFFFFFFF)}), "", ""},
      {"invalid UTF-8", header + Bytes({U32(1)}) + "dlng" + Bytes({U32(28), U32(3)}) + "a\xFF" "b",
       "a\xEF\xBF\xBD" "b", ""},
      {"a later map replaces", header + Bytes({U32(3)}) + "slng" + Bytes({U32(52), U32(1)}) + "appl" +
           Bytes({U32(52), U32(2)}) + "slng" + Bytes({U32(53), U32(1)}) + "xy",
       "", "y"},
      {"a map over 10000 bytes", header + Bytes({U32(1)}) + "slng" + Bytes({U32(28), U32(10001)}) + "Latn", "", ""},
      {"records past the end", header + Bytes({U32(2)}) + "slng" + Bytes({U32(28), U32(1)}) + "Z", "", "Z"},
  };
  for (const auto& c : cases) {
    TTableMeta table;
    // Must be gone after each load, even one whose version is refused.
    table.fDataDlng = "old";
    Load(table, c.Bytes);
    EXPECT_EQ(table.fDataDlng, c.Dlng) << c.Name;
    EXPECT_EQ(table.fDataSlng, c.Slng) << c.Name;
    // Unlike gasp, which reports the version it read, meta reports 1 even after the version 2
    // case.
    EXPECT_EQ(table.Version(), 1u);
    EXPECT_EQ(table.Flags(), 0u);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The item variation store's bytes, its direct storing and its reading,
// checked against fontTools where a file format is involved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/delta_set_index_map.h"
#include "font/variation/font_masters.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_axes.h"
#include "rtl/work_meter.h"
#include "variation_check_support.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_check::Hex;
using variation_test::AddAxis;
using variation_test::Tuple;

class StoreBytes : public ::testing::Test {
 protected:
  StoreBytes() {
    AddAxis(fAxes, "wght", 100, 400, 900);
    AddAxis(fAxes, "wdth", 50, 100, 200);
    fAxes.FixOrder();
  }
  // A region on both axes.
  int32_t Region(double aPeak0, double aPeak1) {
    // The peak is also the outer limit on each axis: (-1, 0) gives start (-1, 0), peak (-1, 0) and
    // end (0, 0). A peak of 0 leaves its axis unrestricted. Equal regions come back with the same
    // index.
    return fStore.ForceRegion(TVariationRegion(Tuple({std::min(0.0, aPeak0), std::min(0.0, aPeak1)}),
                                               Tuple({aPeak0, aPeak1}),
                                               Tuple({std::max(0.0, aPeak0), std::max(0.0, aPeak1)}), nullptr));
  }
  std::string Write() {
    TMemoryStream stream;
    fStore.SaveToStream(stream, fAxes);
    return Hex(stream);
  }
  // The subtable's bytes alone.
  static std::string SubtableHex(const TItemVariationDataSubtable& aSubtable) {
    TMemoryStream stream;
    aSubtable.SaveToStream(stream);
    return Hex(stream);
  }
  static std::unique_ptr<TItemVariationDataSubtable> Temp(std::initializer_list<int32_t> aRegions,
                                                          std::initializer_list<int32_t> aRow) {
    auto temp = std::make_unique<TItemVariationDataSubtable>();
    temp->RegionIndexes.AddRange(aRegions);
    temp->AddDeltaSet().AddRange(aRow);
    return temp;
  }

  TVariationAxes fAxes;
  TItemVariationStore fStore;
};

// Even an empty store has its region list: format 1, list offset 8, no subtables, then 2 axes and
// 0 regions.
TEST_F(StoreBytes, EmptyStoreAndWordCounts) {
  EXPECT_EQ(Write(), "000100000008000000020000");

  struct Case {
    std::vector<int32_t> Row;
    const char* Hex;
  };
  // The bytes are row count, word count, region count, region indexes and the row. Words form a
  // leading run and saving does not reorder columns, so 300 in front costs one word, while 300 at
  // the end makes all three columns words.
  const Case cases[] = {
      {{300, 5, 6}, "000100010003000000010002012c0506"},
      {{5, 6, 300}, "00010003000300000001000200050006012c"},
      {{5, -6, 7}, "00010000000300000001000205fa07"},
  };
  for (const Case& c : cases) {
    TItemVariationDataSubtable subtable;
    subtable.RegionIndexes.AddRange({0, 1, 2});
    TDeltaSet& row = subtable.AddDeltaSet();
    for (int32_t v : c.Row) row.Add(v);
    EXPECT_EQ(SubtableHex(subtable), c.Hex);
  }
}

TEST_F(StoreBytes, EqualSubtablesShareOneBlock) {
  for (int i = 0; i < 2; ++i) {
    TItemVariationDataSubtable& subtable = fStore.AddSubtable();
    // The second call finds the region from the first, so both subtables have the same bytes.
    subtable.RegionIndexes.Add(Region(1, 0));
    subtable.AddDeltaSet().Add(40);
  }
  TMemoryStream stream;
  fStore.SaveToStream(stream, fAxes);
  // Format, region list offset and subtable count fill the first 8 bytes; the two subtable offsets
  // follow at 8 and 12.
  stream.SetPosition(8);
  const uint32_t first = ReadUInt32BE(stream);
  EXPECT_EQ(ReadUInt32BE(stream), first);
  // header 16 + region list 4 + 12, then one block of 6 + 2 + 1 bytes.
  EXPECT_EQ(first, 32u);
  EXPECT_EQ(stream.Size(), 41);
}

TEST_F(StoreBytes, MergeVariationSharesRowsAndSubtables) {
  const int32_t bold = Region(1, 0);
  const int32_t wide = Region(0, 1);
  TVarValueRecord record;
  // A row of zeros varies nothing: the record gets 0xFFFF for both indexes and no subtable is
  // added. IsEmpty holds although two regions exist, so regions alone do not count as content.
  fStore.MergeVariation(*Temp({bold, wide}, {0, 0}), record);
  EXPECT_EQ(record.deltaSetOuterIndex, 0xFFFF);
  EXPECT_EQ(record.deltaSetInnerIndex, 0xFFFF);
  EXPECT_TRUE(fStore.IsEmpty());

  TVarValueRecord a, b, c, d, e;
  fStore.MergeVariation(*Temp({bold, wide}, {200, 300}), a);  // word count 2
  fStore.MergeVariation(*Temp({bold, wide}, {5, 6}), b);      // 0: a subtable of its own
  fStore.MergeVariation(*Temp({bold, wide}, {200, 300}), c);
  EXPECT_EQ(a.deltaSetOuterIndex, 0);
  EXPECT_EQ(a.deltaSetInnerIndex, 0);
  EXPECT_EQ(b.deltaSetOuterIndex, 1);
  EXPECT_EQ(b.deltaSetInnerIndex, 0);
  EXPECT_TRUE(a.EqualIndexes(c));

  // Word count 3 halves to 1 like 2 and joins subtable 0; 4 does not.
  const int32_t third = Region(1, 1);
  const int32_t fourth = Region(-1, 0);
  // Takes index 2, with word count 2 because of the 200 in its second column. The row for d has
  // 300 in the third column, and 3 / 2 = 2 / 2 = 1, so it becomes row 1 here; e has count 4, which
  // halves to 2, and gets subtable 3.
  TItemVariationDataSubtable& wider = fStore.AddSubtable();
  wider.RegionIndexes.AddRange({bold, wide, third, fourth});
  wider.AddDeltaSet().AddRange({1, 200, 1, 1});
  fStore.MergeVariation(*Temp({bold, wide, third, fourth}, {1, 1, 300, 1}), d);
  fStore.MergeVariation(*Temp({bold, wide, third, fourth}, {1, 1, 1, 300}), e);
  EXPECT_EQ(d.deltaSetOuterIndex, 2);
  EXPECT_EQ(d.deltaSetInnerIndex, 1);
  EXPECT_EQ(e.deltaSetOuterIndex, 3);
}

TEST_F(StoreBytes, FontToolsDecodesAndAgreesOnDeltas) {
  const int32_t bold = Region(1, 0);
  const int32_t wide = Region(0, 1);
  const int32_t both = Region(1, 1);
  // This region peaks at -0.4 but reaches on to -1, which Region cannot express because it ends a
  // region at its peak.
  const int32_t light = fStore.ForceRegion(TVariationRegion(Tuple({-1, 0}), Tuple({-0.4, 0}), Tuple({0, 0}), nullptr));
  std::vector<std::pair<int32_t, int32_t>> indexes;
  auto store = [&](std::initializer_list<int32_t> aRegions, std::initializer_list<int32_t> aRow) {
    TVarValueRecord record;
    fStore.MergeVariation(*Temp(aRegions, aRow), record);
    indexes.emplace_back(record.deltaSetOuterIndex, record.deltaSetInnerIndex);
  };
  store({bold, wide}, {40, -7});
  store({bold, wide}, {300, 3});
  store({bold, wide, both, light}, {-3, 1000, 17, 5});
  store({bold, light}, {70000, -5});  // 32-bit words
  store({wide}, {-129});
  TMemoryStream stream;
  fStore.SaveToStream(stream, fAxes);

  nlohmann::json request{{"hex", Hex(stream)}, {"axes", 2}, {"locations", nlohmann::json::array()}};
  std::vector<TVarTuple> places;
  for (int i = 0; i < 20; ++i) {
    // x takes -0.95, -0.5, -0.05, 0.4 and 0.85, so both sides of the light region's peak are
    // covered; y takes 0, 0.31, 0.62 and 0.93.
    const double x = -1 + (i % 5) * 0.45 + 0.05, y = (i / 5) * 0.31;
    places.push_back(Tuple({x, y}));
    request["locations"].push_back({x, y});
  }
  for (auto [outer, inner] : indexes) request["indexes"].push_back({outer, inner});
  const nlohmann::json answer = variation_check::Ask("varstore", request);
  ASSERT_EQ(answer["regions"], 4);
  ASSERT_EQ(answer["data"].size(), static_cast<size_t>(fStore.ItemVariationDataSubtables().Count()));

  // Read back by the store too.
  TItemVariationStore readBack;
  stream.SetPosition(0);
  readBack.LoadFromStream(stream, 2);
  for (size_t p = 0; p < places.size(); ++p)
    for (size_t i = 0; i < indexes.size(); ++i) {
      const int32_t ours = fStore.GetDelta(places[p], indexes[i].first, indexes[i].second);
      // GetDelta rounds to an integer and the answer is read as a double, hence the tolerance of
      // 0.5. The store read back must match exactly, though -0.4 has no exact value in the file's
      // 2.14 numbers.
      EXPECT_NEAR(ours, answer["deltas"][p][i].get<double>(), 0.5) << p << " " << i;
      EXPECT_EQ(readBack.GetDelta(places[p], indexes[i].first, indexes[i].second), ours);
    }
}

TEST_F(StoreBytes, ReadingOddAndHostileStores) {
  auto read = [](const std::string& aHex, int32_t aAxes = 1) {
    TMemoryStream stream;
    for (size_t i = 0; i + 1 < aHex.size(); i += 2) WriteUInt8(stream, std::stoi(aHex.substr(i, 2), nullptr, 16));
    stream.SetPosition(0);
    auto store = std::make_unique<TItemVariationStore>();
    store->LoadFromStream(stream, aAxes);
    return store;
  };
  // Format 2 is no error; the store just stays empty.
  EXPECT_TRUE(read("000200000008000100000010")->IsEmpty());
  // One subtable at offset 0: present and empty; region list of another axis count: no region.
  auto zero = read("00010000000c0001000000000002000000");
  // The subtable with offset 0 keeps its place, since outer indexes count subtables and later ones
  // would shift.
  ASSERT_EQ(zero->ItemVariationDataSubtables().Count(), 1);
  EXPECT_EQ(zero->ItemVariationDataSubtables().Items(0).DeltaSets.Count(), 0);
  EXPECT_EQ(zero->VariationRegionList().Count(), 0);
  // Regions of fewer axes than the font's (once no region either) are read
  // as shapers read them: the axis they do not name does not limit them.
  auto fewer = read("000100000008000000010001000040004000", 2);
  ASSERT_EQ(fewer->VariationRegionList().Count(), 1);
  const TVariationRegion& region = fewer->VariationRegionList().Items(0);
  EXPECT_EQ(region.StartTuple().Items(), (std::vector<double>{0, 0}));
  EXPECT_EQ(region.PeakTuple().Items(), (std::vector<double>{1, 0}));
  EXPECT_EQ(region.EndTuple().Items(), (std::vector<double>{1, 0}));
  // Counts that pass the end are refused before anything is allocated.
  const char* hostile[] = {
      "00010000000800ff",                                      // 255 offsets in no bytes
      "00010000000800000001ffff",                              // 65535 regions
      "00010000000c000100000012000100000000ffff0000ffff",      // 65535 rows of 65535 columns
  };
  for (const char* h : hostile) {
    // The message is compared as well as the type, so a FontException thrown for another reason
    // does not pass.
    try {
      read(h);
      ADD_FAILURE() << h;
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), "The item variation store is cut short");
    }
  }
}

// A region of no axis takes no byte of the file: twelve bytes can claim
// 65,535 of them. They are paid for before any is made, so the file's
// budget refuses them, naming them.
TEST_F(StoreBytes, RegionsOfNoAxisArePaidForBeforeTheyAreMade) {
  // Format 1, the region list at 8, no subtable; the list: no axis,
  // 65,535 regions.
  TMemoryStream stream;
  for (const int32_t word : {1, 0, 8, 0, 0, 0xFFFF}) WriteUInt16BE(stream, word);
  stream.SetPosition(0);
  TItemVariationStore read;
  // The meter is not passed to the load; it works by being alive during it, so it must be created
  // first. It is given the stream's 12 bytes as the size.
  const TWorkMeter work("font", stream.Size());
  try {
    read.LoadFromStream(stream, 1);
    ADD_FAILURE() << "read " << read.VariationRegionList().Count() << " regions, " << work.Units() << " units";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_NE(e.Message().find("(variation regions)"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(read.VariationRegionList().Count(), 0);
}

TEST_F(StoreBytes, IndexesPastSixteenBitsAreRefused) {
  // 65,536 rows would need an inner index of 0x10000.
  TItemVariationDataSubtable& subtable = fStore.AddSubtable();
  subtable.RegionIndexes.Add(Region(1, 0));
  // 0x10000 rows are one more than the subtable's 16-bit row count can hold.
  for (int32_t i = 0; i < 0x10000; ++i) subtable.AddDeltaSet().Add(1);
  TMemoryStream stream;
  try {
    fStore.SaveToStream(stream, fAxes);
    ADD_FAILURE() << "written";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "The item variation store is too large");
  }
  // The refusal comes before the first byte is written, so no partial table is left in the stream.
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(StoreBytes, CFF2DeltaAndMetricRecords) {
  const int32_t bold = Region(1, 0);
  TItemVariationDataSubtable& subtable = fStore.AddSubtable();
  subtable.RegionIndexes.Add(bold);
  subtable.AddDeltaSet().Add(50);
  TDeltaSet blend;
  blend.Add(7);
  // The deltas come from the caller's row, not from the stored 50; the subtable only supplies the
  // regions, so the sum is 0.5 x 7 = 3.5. A subtable that does not exist throws here, where
  // GetDelta returns 0.
  EXPECT_EQ(fStore.GetCFF2Delta(Tuple({0.5, 0}), 0, blend), 4);  // 3.5 to even
  EXPECT_THROW(fStore.GetCFF2Delta(Tuple({0.5, 0}), 1, blend), Exception);

  // MVAR's hcld varies usWinDescent, which the system keeps negative.
  TFontMasters masters(&fAxes);
  masters.AddDefault();
  TFontMaster& master = masters.AddMaster(Tuple({1, 0}));
  master.Metrics().ProcessDelta("hcld", -200);
  TMVValueRecord descent, xHeight;
  descent.valueTag = "hcld";
  xHeight.valueTag = "xhgt";
  // Neither record has its indexes set; they address row 0 of subtable 0, whose delta at this
  // master is 50. For hcld it is subtracted, -200 - 50 = -250; for xhgt it is added to 0.
  fStore.Apply(master, descent);
  fStore.Apply(master, xHeight);
  EXPECT_EQ(master.Metrics().Value("hcld"), -250);
  EXPECT_EQ(master.Metrics().Value("xhgt"), 50);
}

// Two bytes of entry format and two of count come first. For (0, 5) and (1, 2) the inner index
// needs 3 bits, giving 0x05 and 1 << 3 | 2 = 0x0a. With 300 it needs 9 bits and each entry two
// bytes: 2 << 9 | 300 = 0x052c.
TEST(DeltaSetIndexMap, BytesTrimmingAndFontTools) {
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> Entries;
    const char* Hex;
  };
  // Repeats of the last entry at the end are dropped, as a reader uses the last entry for an index
  // past the count. In the last case the final (0, 1) differs from its neighbour, so all three
  // stay.
  const Case cases[] = {
      {{}, "00000000"},
      {{{0, 0}, {0, 0}, {0, 0}}, "0000000100"},
      {{{0, 5}, {1, 2}}, "00020002050a"},
      {{{2, 300}, {0, 1}}, "00180002052c0001"},
      {{{0, 1}, {0, 2}, {0, 2}, {0, 2}}, "000100020102"},
      {{{0, 1}, {0, 2}, {0, 1}}, "00010003010201"},
  };
  for (const Case& c : cases) {
    // Sized at once: the map is given pointers to the records, and a growing vector would move
    // them.
    std::vector<TVarValueRecord> records(c.Entries.size());
    TDeltaSetIndexMap map;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].deltaSetOuterIndex = c.Entries[i].first;
      records[i].deltaSetInnerIndex = c.Entries[i].second;
      map.Add(&records[i]);
    }
    TMemoryStream stream;
    map.SaveToStream(stream);
    EXPECT_EQ(Hex(stream), c.Hex);
    const nlohmann::json read = variation_check::Ask("deltasetmap", {{"hex", Hex(stream)}});
    ASSERT_EQ(read.size(), static_cast<size_t>(map.Count())) << c.Hex;
    for (int32_t i = 0; i < map.Count(); ++i)
      EXPECT_EQ(read[i], nlohmann::json({map.Items(i)->deltaSetOuterIndex, map.Items(i)->deltaSetInnerIndex}));
  }
}

// Byte order puts upper case first: H is 0x48 and c is 0x63, so Hasc leads cpht.
TEST(MVValueRecords, SortByTagInByteOrder) {
  TMVValueRecords records;
  for (const char* tag : {"xhgt", "hasc", "cpht", "Hasc"}) records.Add(std::make_unique<TMVValueRecord>()).valueTag = tag;
  records.SortByTag();
  std::vector<std::string> tags;
  for (int32_t i = 0; i < records.Count(); ++i) tags.push_back(std::string(records.Items(i).valueTag.Bytes()));
  EXPECT_EQ(tags, (std::vector<std::string>{"Hasc", "cpht", "hasc", "xhgt"}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

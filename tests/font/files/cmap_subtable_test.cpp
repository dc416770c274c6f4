#include "font/files/tables/cmap_subtable.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "rtl/work_meter.h"
#include "support/work_refusal.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;
using TMap = std::vector<std::pair<int32_t, int32_t>>;  // code, glyph

class CmapSubTable : public ::testing::Test {
 protected:
  void SetUp() override {
    TWarningCollector::SetTestHook([this](const std::string& aMessage) { warnings.push_back(aMessage); });
  }
  void TearDown() override { TWarningCollector::SetTestHook(nullptr); }

  static std::string Save(TCmapEncodingSubTable& aSub) {
    TMemoryStream stream;
    aSub.SaveToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
  static void LoadInto(TCmapEncodingSubTable& aSub, const std::string& aBytes, int32_t aLimit = 0) {
    TMemoryStream stream;
    stream.WriteBuffer(aBytes);
    stream.SetPosition(0);
    aSub.LoadFromStream(stream, aLimit);
  }
  static TMap Mappings(const TCmapEncodingSubTable& aSub) {
    TMap result;
    for (int32_t i = 0; i < aSub.Count(); ++i) result.emplace_back(aSub.Get(i).Character, aSub.Get(i).GlyphIndex);
    return result;
  }
  static void Fill(TCmapEncodingSubTable& aSub, uint16_t aFormat, const TMap& aMappings) {
    aSub.SetSubTableFormat(aFormat);
    for (const auto& [code, glyph] : aMappings)
      aSub.AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(glyph), code);
  }
  bool Warned(const std::string& aText) const {
    for (const std::string& w : warnings)
      if (w.find(aText) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> warnings;
};

// A format 4 subtable taken apart.
struct TFormat4 {
  struct TSeg {
    uint32_t start, end, delta, rangeOffset;
    bool operator==(const TSeg&) const = default;
  };
  std::vector<TSeg> segments;
  std::vector<uint32_t> glyphs;
  uint32_t length = 0;
};

TFormat4 Parse4(const std::string& b) {
  TFormat4 f;
  EXPECT_EQ(ValueAt(b, 0, 2), 4u);
  f.length = ValueAt(b, 2, 2);
  EXPECT_EQ(f.length, b.size());
  const uint32_t n = ValueAt(b, 6, 2) / 2;
  for (uint32_t i = 0; i < n; ++i)
    f.segments.push_back({ValueAt(b, 16 + 2 * n + 2 * i, 2), ValueAt(b, 14 + 2 * i, 2),
                          ValueAt(b, 16 + 4 * n + 2 * i, 2), ValueAt(b, 16 + 6 * n + 2 * i, 2)});
  for (size_t p = 16 + 8 * n; p < b.size(); p += 2) f.glyphs.push_back(ValueAt(b, p, 2));
  return f;
}

constexpr TFormat4::TSeg kEndSegment{0xFFFF, 0xFFFF, 1, 0};

TEST_F(CmapSubTable, Format4ChoosesDeltaAndArraySegmentsAndNeverWrites0xFFFF) {
  TMap alphabet;
  for (int32_t c = 0x41; c <= 0x5A; ++c) alphabet.emplace_back(c, 3 + c - 0x41);
  struct TCase {
    const char* name;
    TMap mappings;
    std::vector<TFormat4::TSeg> segments;
    std::vector<uint32_t> glyphs;
    TMap loaded;  // what reads back
  } cases[] = {
      {"one delta run", alphabet, {{0x41, 0x5A, (3 - 0x41) & 0xFFFF, 0}, kEndSegment}, {}, alphabet},
      {"free glyphs", {{0x41, 7}, {0x42, 3}, {0x43, 9}}, {{0x41, 0x43, 0, 4}, kEndSegment}, {7, 3, 9},
       {{0x41, 7}, {0x42, 3}, {0x43, 9}}},
      {"short run, then an unrelated glyph", {{0x41, 10}, {0x42, 11}, {0x43, 12}, {0x44, 50}},
       {{0x41, 0x44, 0, 4}, kEndSegment}, {10, 11, 12, 50}, {{0x41, 10}, {0x42, 11}, {0x43, 12}, {0x44, 50}}},
      {"0xFFFF alone after 0x41", {{0x41, 5}, {0xFFFF, 6}}, {{0x41, 0x41, (5 - 0x41) & 0xFFFF, 0}, kEndSegment}, {},
       {{0x41, 5}}},
      {"0xFFFF ending a run", {{0xFFFD, 5}, {0xFFFE, 6}, {0xFFFF, 7}}, {{0xFFFD, 0xFFFE, 0, 4}, kEndSegment}, {5, 6},
       {{0xFFFD, 5}, {0xFFFE, 6}}},
      // A second mapping of one code would give overlapping segments: the
      // first one, which the lookups see, is written.
      {"a code mapped twice", {{0x41, 5}, {0x41, 9}}, {{0x41, 0x41, (5 - 0x41) & 0xFFFF, 0}, kEndSegment}, {},
       {{0x41, 5}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCmapEncodingSubTable sub;
    Fill(sub, 4, c.mappings);
    const std::string bytes = Save(sub);
    const TFormat4 parsed = Parse4(bytes);
    EXPECT_EQ(parsed.segments, c.segments);
    EXPECT_EQ(parsed.glyphs, c.glyphs);
    EXPECT_TRUE(sub.CountFormat4().AllMappingsFit);
    TCmapEncodingSubTable loaded;
    LoadInto(loaded, bytes);
    EXPECT_EQ(Mappings(loaded), c.loaded);
  }
}

TEST_F(CmapSubTable, Format4ArraySegmentEndsBeforeALongDeltaRun) {
  // Three codes with free glyphs, then a delta run of nine: the array
  // segment stops before the run, which becomes a segment of its own.
  TMap mappings{{0x20, 40}, {0x21, 2}, {0x22, 77}};
  for (int32_t i = 0; i < 9; ++i) mappings.emplace_back(0x23 + i, 100 + i);
  TCmapEncodingSubTable sub;
  Fill(sub, 4, mappings);
  const TFormat4 parsed = Parse4(Save(sub));
  ASSERT_EQ(parsed.segments.size(), 3u);
  EXPECT_EQ(parsed.segments[0], (TFormat4::TSeg{0x20, 0x22, 0, 6}));
  EXPECT_EQ(parsed.segments[1], (TFormat4::TSeg{0x23, 0x2B, (100 - 0x23) & 0xFFFF, 0}));
  EXPECT_EQ(parsed.glyphs, (std::vector<uint32_t>{40, 2, 77}));
}

TEST_F(CmapSubTable, Format4StopsAtItsLengthLimitWithTheEndSegmentLast) {
  // Every other code: one delta segment each, far more than 65,535 bytes.
  TCmapEncodingSubTable sub;
  sub.SetSubTableFormat(4);
  for (int32_t i = 0; i < 20000; ++i) sub.AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(1 + i), 2 * i);
  const TFormat4Layout layout = sub.CountFormat4();
  EXPECT_FALSE(layout.AllMappingsFit);
  EXPECT_EQ(layout.SegmentCount, (65535 - 16) / 8);
  const TFormat4 parsed = Parse4(Save(sub));
  EXPECT_LE(parsed.length, 65535u);
  ASSERT_EQ(parsed.segments.size(), static_cast<size_t>(layout.SegmentCount));
  EXPECT_EQ(parsed.segments.back(), kEndSegment);
  EXPECT_EQ(parsed.segments[parsed.segments.size() - 2].start, 2u * (parsed.segments.size() - 2));
}

TEST_F(CmapSubTable, Format4ReadingEdges) {
  TCmapEncodingSubTable sub;
  // Only the end segment.
  LoadInto(sub, Bytes({U16(4), U16(24), U16(0), U16(2), U16(2), U16(0), U16(0), U16(0xFFFF), U16(0), U16(0xFFFF),
                       U16(1), U16(0)}));
  EXPECT_EQ(sub.Count(), 0);
  EXPECT_TRUE(warnings.empty());
  // No segment at all.
  EXPECT_THROW(LoadInto(sub, Bytes({U16(4), U16(14), U16(0), U16(0), U16(0), U16(0), U16(0)})), FontException);
  // A glyph array that points past the end reads 0; a glyph at the limit is
  // skipped with a warning; wrong binary-search fields warn.
  LoadInto(sub,
           Bytes({U16(4), U16(32), U16(0), U16(4), U16(0), U16(1), U16(0), U16(0x43), U16(0xFFFF), U16(0), U16(0x41),
                  U16(0xFFFF), U16(0), U16(1), U16(4), U16(0), U16(9), U16(200)}),
           10);
  EXPECT_EQ(Mappings(sub), (TMap{{0x41, 9}, {0x43, 0}}));
  EXPECT_TRUE(Warned("A character maps to an invalid glyphindex 200."));
  EXPECT_TRUE(Warned("SearchRange not correct (0 should be 4)."));
}

TEST_F(CmapSubTable, OtherFormatsRoundTrip) {
  TMap block;
  for (int32_t c = 0x100; c <= 0x1FF; ++c) block.emplace_back(c, 5);
  TCmapEncodingSubTable f13;
  Fill(f13, 13, block);
  const std::string bytes13 = Save(f13);
  EXPECT_EQ(ValueAt(bytes13, 12, 4), 1u);  // one group
  EXPECT_EQ(bytes13.size(), 16u + 12u);
  EXPECT_EQ(ValueAt(bytes13, 4, 4), bytes13.size());

  const TMap wide{{0x41, 3}, {0x42, 4}, {0x1F600, 5}, {0x1F601, 6}, {0x1F603, 9}};
  TCmapEncodingSubTable f12;
  Fill(f12, 12, wide);
  const std::string bytes12 = Save(f12);
  EXPECT_EQ(ValueAt(bytes12, 12, 4), 3u);
  EXPECT_EQ(ValueAt(bytes12, 4, 4), bytes12.size());

  const TMap low{{0x20, 3}, {0x22, 300}, {0x41, 7}};
  TCmapEncodingSubTable f6;
  Fill(f6, 6, low);
  const std::string bytes6 = Save(f6);
  EXPECT_EQ(bytes6.size(), 10u + 2u * (0x41 - 0x20 + 1));
  EXPECT_EQ(ValueAt(bytes6, 2, 2), bytes6.size());

  struct TCase {
    TCmapEncodingSubTable* sub;
    TMap loaded;
  } cases[] = {{&f13, block}, {&f12, wide}};
  for (const TCase& c : cases) {
    TCmapEncodingSubTable copy;
    copy.Assign(*c.sub);
    EXPECT_EQ(copy.SubTableFormat(), c.sub->SubTableFormat());
    EXPECT_EQ(Mappings(copy), c.loaded);
  }
  TCmapEncodingSubTable copy6;
  copy6.Assign(f6);
  EXPECT_EQ(copy6.GetGlyphIndex(0x22), 300);
  EXPECT_EQ(copy6.GetGlyphIndex(0x21), 0);  // the gap reads as glyph 0
  EXPECT_EQ(copy6.Count(), 0x41 - 0x20 + 1);
}

TEST_F(CmapSubTable, Format0ReadsLengthBytesAndWritesSmallGlyphsOnly) {
  std::string bytes = Bytes({U16(0), U16(262), U16(0)});
  for (int32_t c = 0; c < 256; ++c) bytes.push_back(static_cast<char>(c % 7));
  TCmapEncodingSubTable sub;
  LoadInto(sub, bytes);
  EXPECT_EQ(sub.Count(), 256);  // codes on glyph 0 included
  EXPECT_EQ(Save(sub), bytes);

  TCmapEncodingSubTable big;
  LoadInto(big, Bytes({U16(0), U16(300), U16(0)}) + std::string(300, '\1'));
  EXPECT_EQ(big.Count(), 256);
  EXPECT_TRUE(Warned("limited to 256 glyphs, while this table has a length value of 300 bytes"));
  TCmapEncodingSubTable empty;
  LoadInto(empty, Bytes({U16(0), U16(6), U16(0)}));
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_TRUE(Warned("Cmap Format 0 seems to be empty as the length value is 6 bytes"));

  TCmapEncodingSubTable wide;
  Fill(wide, 0, {{0x41, 300}, {0x42, 9}, {0x100, 4}});
  const std::string written = Save(wide);
  EXPECT_EQ(written.size(), 262u);
  EXPECT_EQ(static_cast<uint8_t>(written[6 + 0x41]), 0);
  EXPECT_EQ(static_cast<uint8_t>(written[6 + 0x42]), 9);
}

TEST_F(CmapSubTable, Format2SharesEqualArraysAndReadsBack) {
  TMap mappings{{0x20, 1}, {0x41, 2}};
  // Groups 0x81 and 0x83 hold the same run of glyphs moved by 100: 0x83 reads
  // 0x81's array; 0x82 holds a gap, which must stay unmapped.
  for (int32_t i = 0; i < 5; ++i) mappings.emplace_back(0x8140 + i, 10 + 3 * i);
  for (int32_t i = 0; i < 5; ++i) mappings.emplace_back(0x8340 + i, 110 + 3 * i);
  mappings.insert(mappings.end(), {{0x8240, 7}, {0x8242, 8}, {0x8440, 9}});
  TCmapEncodingSubTable sub;
  Fill(sub, 2, mappings);
  const std::string bytes = Save(sub);
  // Subheaders: high byte 0, 0x81, 0x82, 0x83, 0x84; arrays of 0x20..0x41
  // (34 entries), 0x81 (5) and 0x82 (3): 0x83 reads 0x81's array, 0x84 the
  // first entry of high byte 0's.
  EXPECT_EQ(bytes.size(), 6u + 512u + 5u * 8u + 2u * (34u + 5u + 3u));
  EXPECT_EQ(ValueAt(bytes, 2, 2), bytes.size());
  TCmapEncodingSubTable loaded;
  LoadInto(loaded, bytes);
  loaded.CharacterToGlyphIndexMappings.SortTheMappings();
  sub.CharacterToGlyphIndexMappings.SortTheMappings();
  EXPECT_EQ(Mappings(loaded), Mappings(sub));
}

TEST_F(CmapSubTable, Format14KeepsDefaultRangesAndNonDefaultPairs) {
  TCmapEncodingSubTable sub;
  sub.SetSubTableFormat(14);
  TUnicodeVariationSequences& sequences = sub.UnicodeVariationSequences();
  sequences.AddSequence(0x4E03, 0xFE00, -0x4E03);
  sequences.AddSequence(0x4E00, 0xFE00, -0x4E00);
  sequences.AddSequence(0x4E01, 0xFE00, -0x4E01);
  sequences.AddSequence(0x845B, 0xE0100, 77);
  const std::string bytes = Save(sub);
  // Header 10, two records of 11, default table (4 + 2 * 4), non-default (4 + 5).
  ASSERT_EQ(bytes.size(), 10u + 22u + 12u + 9u);
  EXPECT_EQ(ValueAt(bytes, 2, 4), bytes.size());
  EXPECT_EQ(ValueAt(bytes, 10, 3), 0xFE00u);
  EXPECT_EQ(ValueAt(bytes, 13, 4), 32u);
  EXPECT_EQ(ValueAt(bytes, 17, 4), 0u);
  EXPECT_EQ(ValueAt(bytes, 32, 4), 2u);
  EXPECT_EQ(ValueAt(bytes, 36, 3), 0x4E00u);
  EXPECT_EQ(ValueAt(bytes, 39, 1), 1u);
  EXPECT_EQ(ValueAt(bytes, 40, 3), 0x4E03u);
  EXPECT_EQ(ValueAt(bytes, 43, 1), 0u);

  TCmapEncodingSubTable loaded;
  LoadInto(loaded, bytes);
  ASSERT_EQ(loaded.UnicodeVariationSequences().Count(), 4);
  EXPECT_EQ(loaded.UnicodeVariationSequences().Get(1).Base, 0x4E01);
  EXPECT_EQ(loaded.UnicodeVariationSequences().Get(1).GlyphIndex, -0x4E01);
  EXPECT_EQ(loaded.UnicodeVariationSequences().Get(3).GlyphIndex, 77);
  EXPECT_FALSE(loaded.IsEmpty());
  EXPECT_EQ(Save(loaded), bytes);
}

TEST_F(CmapSubTable, CountsAreHeldToTheData) {
  // A format 12 subtable claiming 0x7FFFFFFF groups with the bytes of one.
  TCmapEncodingSubTable sub;
  LoadInto(sub, Bytes({U16(12), U16(0), U32(28), U32(0), U32(0x7FFFFFFF), U32(0x41), U32(0x43), U32(5)}));
  EXPECT_EQ(Mappings(sub), (TMap{{0x41, 5}, {0x42, 6}, {0x43, 7}}));
  EXPECT_TRUE(Warned("The group count 2147483647 is more than the data holds; 1 are read."));
}

// The list of mappings asks the meter before it makes a larger block, for
// that block alone (the old one, live while the mappings are copied, is
// counted already): a block that takes the memory right to its bound is
// made; one byte less room refuses it, naming the mappings, before it is,
// and the block never made is not in the meter's figures.
TEST_F(CmapSubTable, TheMappingsListIsRefusedOnlyForTheBlockItIsAboutToMake) {
  constexpr int64_t kMapping = sizeof(TCharacterToGlyphIndexMapping);
  constexpr int32_t kHeld = 1024;  // made by doubling: a block of exactly that many
  const struct {
    const char* What;
    int64_t Block;
    int32_t Added;
    void (*Grow)(TCharacterToGlyphIndexMappings&);
  } kCases[] = {
      {"a doubling", 2 * kHeld * kMapping, 1, [](TCharacterToGlyphIndexMappings& aList) { aList.Add(1, kHeld); }},
      {"a reserve", 5000 * kMapping, 0, [](TCharacterToGlyphIndexMappings& aList) { aList.Reserve(5000); }},
  };
  for (const auto& c : kCases) {
    for (const int64_t pastTheBound : {0, 1}) {
      SCOPED_TRACE(std::string(c.What) + (pastTheBound != 0 ? ", a byte past the bound" : ", at the bound"));
      TCharacterToGlyphIndexMappings list;
      for (int32_t i = 0; i < kHeld; ++i) list.Add(1, i);
      ASSERT_EQ(list.CharacterToGlyphIndexMappingsList().capacity(), size_t{kHeld});
      const TWorkMeter work("font", 0);
      // The room is taken by a block the operation holds, then to the byte
      // by hand.
      const std::vector<char> taken(static_cast<size_t>(work.MemoryBudget() - work.LiveMemory() - c.Block - 4096));
      TWorkMeter::ChargeMemory(work.MemoryBudget() - work.LiveMemory() - c.Block + pastTheBound, TWorkStep::FontRead);
      ASSERT_EQ(work.MemoryBudget() - work.LiveMemory() - work.StepMemory(TWorkStep::FontRead),
                c.Block - pastTheBound);
      const int64_t memoryBefore = work.Memory();
      try {
        c.Grow(list);
        EXPECT_EQ(pastTheBound, 0) << "not refused";
      } catch (const EWorkBudgetSpent& e) {
        EXPECT_EQ(pastTheBound, 1) << e.what();
        EXPECT_STREQ(e.what(), "The font needs more memory than its size allows (cmap mappings)");
        // (The error and its message are made and counted.)
        EXPECT_LT(work.Memory(), memoryBefore + 1024);
        EXPECT_EQ(work.StepMemory(TWorkStep::CmapMappings), 0);
      }
      EXPECT_EQ(list.Count(), kHeld + (pastTheBound == 0 ? c.Added : 0));
    }
  }
}

// The mappings' storage holds what the operation admitted to them and takes
// that along wherever it goes: moved into a vector of no holding and freed
// there, swapped for one, cleared and shrunk, or moved into another list
// that is freed, with no word to the meter, it lends the other steps
// nothing: past the input's own bound they are refused.
TEST_F(CmapSubTable, StorageGivenAwayByTheMappingsTakesTheirAdmissionAlong) {
  constexpr int64_t kMB = 1 << 20;
  constexpr int64_t kMappings = 48 * kMB / static_cast<int64_t>(sizeof(TCharacterToGlyphIndexMapping));
  using TList = std::vector<TCharacterToGlyphIndexMapping>;
  const struct {
    const char* What;
    void (*GiveAway)(TCharacterToGlyphIndexMappings&);
  } kCases[] = {
      {"moved into a vector, freed there",
       [](TCharacterToGlyphIndexMappings& aList) { TList away = std::move(aList.CharacterToGlyphIndexMappingsList()); }},
      {"swapped for an empty vector, freed there",
       [](TCharacterToGlyphIndexMappings& aList) {
         TList other;
         aList.CharacterToGlyphIndexMappingsList().swap(other);
       }},
      {"cleared and shrunk to fit",
       [](TCharacterToGlyphIndexMappings& aList) {
         aList.Clear();
         aList.CharacterToGlyphIndexMappingsList().shrink_to_fit();
       }},
      {"moved into another list, freed there",
       [](TCharacterToGlyphIndexMappings& aList) { TCharacterToGlyphIndexMappings other = std::move(aList); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.What);
    // A 0-byte input: a bound of a few megabytes, and 64 admitted to the
    // mappings.
    const TWorkMeter work("font", 0);
    ASSERT_LT(work.MemoryBudget(), 40 * kMB);
    TWorkMeter::Admit(wkIndexEntry, 0, 64 * kMB, TWorkStep::CmapMappings);
    TCharacterToGlyphIndexMappings list;
    list.Reserve(kMappings);
    list.Add(1, 65);
    ASSERT_EQ(work.HeldMemory(TWorkStep::CmapMappings), 48 * kMB);
    c.GiveAway(list);
    EXPECT_EQ(work.HeldMemory(TWorkStep::CmapMappings), 0);
    EXPECT_EQ(testing_support::RefusalOfBlock(TWorkStep::LayoutObjects, 40 * kMB),
              "The font needs more memory than its size allows (layout objects)");
  }
}

// One subtable maps each code point once: ranges that name more mappings
// than there are code points overlap past any legal font and are refused,
// naming them, before a mapping is made, and the operation stays refused.
// A group over all of Unicode is within the domain.
TEST_F(CmapSubTable, RangesPastOneMappingACodePointAreRefusedBeforeAnyIsMade) {
  const auto overlappingFormat4 = [](int aSegments) {
    std::string bytes = Bytes({U16(4), U16(0), U16(0), U16(2 * aSegments), U16(64), U16(5), U16(2 * aSegments - 64)});
    for (int i = 0; i < aSegments; ++i) bytes += Bytes({U16(i + 1 < aSegments ? 0xFFFE : 0xFFFF)});
    bytes += Bytes({U16(0)});
    for (int i = 0; i < aSegments; ++i) bytes += Bytes({U16(i + 1 < aSegments ? 0 : 0xFFFF)});
    for (int i = 0; i < aSegments; ++i) bytes += Bytes({U16(1)});
    for (int i = 0; i < aSegments; ++i) bytes += Bytes({U16(0)});
    return bytes;
  };
  const auto groups = [](uint16_t aFormat, int aGroups) {
    std::string bytes = Bytes({U16(aFormat), U16(0), U32(16 + 12 * aGroups), U32(0), U32(aGroups)});
    for (int i = 0; i < aGroups; ++i) bytes += Bytes({U32(0), U32(0x10FFFF), U32(1)});
    return bytes;
  };
  // Format 2: every high byte but 0 reads one subheader of 65,535 codes.
  std::string format2 = Bytes({U16(2), U16(6 + 512 + 16), U16(0), U16(0)});
  for (int h = 1; h < 256; ++h) format2 += Bytes({U16(8)});
  format2 += Bytes({U16(0), U16(0), U16(0), U16(0), U16(0), U16(0xFFFF), U16(0), U16(0)});
  const struct {
    const char* Name;
    std::string Bytes;
    int64_t Taken;  // -1: refused
    const char* Named;
  } kCases[] = {
      // Forty overlapping segments over the whole plane: 2.6 million.
      {"format 4, 41 segments", overlappingFormat4(41), -1, "format 4 segments naming 2621400 mappings"},
      // Sixteen over the plane and the end segment: within the domain.
      {"format 4, 17 segments", overlappingFormat4(17), 16 * 0xFFFF, nullptr},
      {"format 2, 255 high bytes", format2, -1, "format 2 subheaders naming 16711425 mappings"},
      {"format 12, two groups over all", groups(12, 2), -1, "format 12 groups naming 2228224 mappings"},
      {"format 13, two groups over all", groups(13, 2), -1, "format 13 groups naming 2228224 mappings"},
      {"format 13, one group over all", groups(13, 1), cCmapMaxMappingsPerSubTable, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    warnings.clear();
    TCmapEncodingSubTable sub;
    if (c.Taken >= 0) {
      LoadInto(sub, c.Bytes);
      EXPECT_EQ(sub.Count(), c.Taken);
      continue;
    }
    // The refusal is the operation's: its meter stays spent, so that a
    // handler that leaves the subtable out meets it again.
    const TWorkMeter work("font", 1 << 20);
    try {
      LoadInto(sub, c.Bytes);
      ADD_FAILURE() << "not refused";
    } catch (const EWorkBudgetSpent& e) {
      EXPECT_EQ(std::string(e.what()), "The font needs more cmap mappings than there are code points (" +
                                           std::string(c.Named) + ")");
    }
    EXPECT_THROW(TWorkMeter::Check(TWorkStep::FontRead), EWorkBudgetSpent);
    EXPECT_EQ(sub.Count(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{});
  }
}

// Mappings to glyphs the font lacks use up the budget as valid ones do, and
// a run of them that a group or a delta segment makes by arithmetic is cut
// at once, told in one warning: a group over all of Unicode into glyph
// 70000 would make a million mappings to drop. The mappings kept are those
// of the glyphs the font has, in the order read.
TEST_F(CmapSubTable, InvalidGlyphsUseUpTheBudgetAndAreCutByRuns) {
  const std::string allToMissing = Bytes({U16(13), U16(0), U32(28), U32(0), U32(1), U32(0), U32(0x10FFFF), U32(70000)});
  // Codes 4 to 15 onto (code - 8) modulo 65536: 65532 to 65535, then 0 to 7.
  const std::string wrapping = Bytes({U16(4), U16(32), U16(0), U16(4), U16(4), U16(1), U16(0), U16(0x0F), U16(0xFFFF),
                                      U16(0), U16(0x04), U16(0xFFFF), U16(0xFFF8), U16(1), U16(0), U16(0)});
  const struct {
    const char* Name;
    std::string Bytes;
    int32_t Limit;
    int64_t MaxEntries;
    int64_t Taken;
    TMap Kept;
    std::vector<std::string> Warnings;
  } kCases[] = {
      {"format 13 over all onto a missing glyph", allToMissing, 100, cCmapMaxMappingsPerSubTable, 0x110000, {},
       {"[cmap encoding format 13] 1114112 characters map to the invalid glyphindex 70000."}},
      // The subtable's own share of the table's budget ends it as soon.
      {"the same within 1,000 mappings", allToMissing, 100, 1000, 1000, {},
       {"[cmap encoding format 13] 1000 characters map to the invalid glyphindex 70000.",
        "[cmap encoding format 13] More than 1000 mappings; the rest is dropped."}},
      // Valid and invalid mappings share the budget of the table.
      {"format 12, a group onto missing glyphs, then one onto present ones",
       Bytes({U16(12), U16(0), U32(40), U32(0), U32(2), U32(0x41), U32(0x42), U32(200), U32(0x43), U32(0x44), U32(1)}),
       10, 3, 3, {{0x43, 1}},
       {"[cmap encoding format 12] 2 characters map to the invalid glyphindexes 200-201.",
        "[cmap encoding format 12] More than 3 mappings; the rest is dropped."}},
      {"format 12, a group past the last glyph",
       Bytes({U16(12), U16(0), U32(28), U32(0), U32(1), U32(0x41), U32(0x45), U32(8)}), 10,
       cCmapMaxMappingsPerSubTable, 5, {{0x41, 8}, {0x42, 9}},
       {"[cmap encoding format 12] 3 characters map to the invalid glyphindexes 10-12."}},
      {"format 4, a delta segment past glyph 65535", wrapping, 5, cCmapMaxMappingsPerSubTable, 12,
       {{8, 0}, {9, 1}, {10, 2}, {11, 3}, {12, 4}},
       {"[cmap encoding format 4] 4 characters map to the invalid glyphindexes 65532-65535.",
        "[cmap encoding format 4] 3 characters map to the invalid glyphindexes 5-7."}},
      {"format 4, the same within 10 mappings", wrapping, 5, 10, 10, {{8, 0}, {9, 1}, {10, 2}, {11, 3}, {12, 4}},
       {"[cmap encoding format 4] 4 characters map to the invalid glyphindexes 65532-65535.",
        "[cmap encoding format 4] A character maps to an invalid glyphindex 5.",
        "[cmap encoding format 4] More than 10 mappings; the rest is dropped."}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    warnings.clear();
    TCmapEncodingSubTable sub;
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes);
    stream.SetPosition(0);
    const TWorkMeter work(TWorkMeter::Unbounded());
    EXPECT_EQ(sub.LoadFromStream(stream, c.Limit, c.MaxEntries), c.Taken);
    EXPECT_EQ(Mappings(sub), c.Kept);
    EXPECT_EQ(warnings, c.Warnings);
    // Only the mappings made are paid for.
    EXPECT_EQ(work.Count(wkIndexEntry), static_cast<int64_t>(c.Kept.size()));
  }
}

TEST_F(CmapSubTable, FormatErrors) {
  TCmapEncodingSubTable sub;
  LoadInto(sub, Bytes({U16(8), U16(0), U16(0)}));
  EXPECT_EQ(sub.SubTableFormat(), 4);
  EXPECT_TRUE(Warned("Unsupported cmap encoding format: Format 8"));

  sub.SetSubTableFormat(10);
  sub.SetSubTableLanguage(3);
  try {
    Save(sub);
    FAIL();
  } catch (const FontException& e) {
    EXPECT_STREQ(e.what(), "Unsupported cmap encoding format: Format 10 Version 3");
  }
}

TEST_F(CmapSubTable, RenumberingAndCleanUps) {
  TCmapEncodingSubTable sub;
  Fill(sub, 4, {{0x41, 1}, {0x42, 2}, {0x43, 3}, {0x10000, 4}, {0x20, 0}});
  sub.DeleteGlyphMappings(2);
  EXPECT_EQ(Mappings(sub), (TMap{{0x41, 1}, {0x43, 2}, {0x10000, 3}, {0x20, 0}}));
  sub.InsertGlyphMappings(2);
  sub.Swap(1, 3);
  EXPECT_EQ(Mappings(sub), (TMap{{0x41, 3}, {0x43, 1}, {0x10000, 4}, {0x20, 0}}));
  EXPECT_TRUE(sub.GlyphHasMappings(4));
  EXPECT_EQ(sub.GlyphsFirstMapping(1), 0x43);

  int32_t first = 0, last = 0, firstGlyph = -1, lastGlyph = -1;
  sub.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);  // glyph 0 does not count
  EXPECT_EQ(std::vector<int32_t>({first, last, firstGlyph, lastGlyph}), std::vector<int32_t>({0x41, 0x10000, 3, 4}));
  EXPECT_TRUE(sub.HasCharacterInUnicodeRange(0x42, 0x43));
  EXPECT_FALSE(sub.HasCharacterInUnicodeRange(0x20, 0x20));

  EXPECT_TRUE(sub.RemoveInvalidMappings(3));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "[fixed] TCmapEncodingSubTable with FSubTableFormat 4 has illegal mapping from glyph index 4 "
                          "to character 65536."}));
  EXPECT_FALSE(sub.RemoveInvalidMappings(3));
  sub.AddCharacterToGlyphIndexMappings(5, 0x10001);
  sub.RemoveAbove64K();
  EXPECT_EQ(Mappings(sub), (TMap{{0x41, 3}, {0x43, 1}, {0x20, 0}}));

  TCmapEncodingSubTable mac;
  Fill(mac, 0, {{0x41, 3}, {0xDB, 4}, {0xF0, 5}, {0x42, 0}});
  mac.ConvertFromMacToMicrosoftUnicodeBMPOnly();
  EXPECT_EQ(Mappings(mac), (TMap{{0x41, 3}, {0xA4, 4}}));
}

// The format 12 and 13 writer walks the sorted mappings in place: a code
// outside Unicode is left out, a code mapped twice keeps its first mapping
// (in arrival order) without breaking the group around it, and a list
// already in code order is written as it stands. What it writes reads back
// as those mappings, and that read-back writes the same bytes again (the
// cmap table writes these subtables once, without a read-back copy).
TEST_F(CmapSubTable, Format12And13GroupTheFirstMappingOfEachCodeAndWriteWhatReadsBack) {
  using TGroups = std::vector<std::array<uint32_t, 3>>;  // start, end, glyph
  TMap everyPlane;
  for (int32_t c = 0; c <= 0x10FFFF; c += 0x1111) everyPlane.emplace_back(c, 1);
  const struct {
    const char* name;
    uint16_t format;
    TMap mappings;
    TGroups groups;
    TMap readBack;
  } kCases[] = {
      {"repeats and codes outside Unicode", 12,
       {{0x43, 5}, {0x41, 3}, {0x110000, 8}, {0x42, 4}, {-5, 2}, {0x42, 9}, {0x10FFFF, 7}},
       {{0x41, 0x43, 3}, {0x10FFFF, 0x10FFFF, 7}},
       {{0x41, 3}, {0x42, 4}, {0x43, 5}, {0x10FFFF, 7}}},
      {"a repeat at a group's end", 13,
       {{0x100, 1}, {0x101, 1}, {0x101, 2}, {0x102, 1}, {0x103, 2}, {0x103, 1}},
       {{0x100, 0x102, 1}, {0x103, 0x103, 2}},
       {{0x100, 1}, {0x101, 1}, {0x102, 1}, {0x103, 2}}},
      {"format 13 groups one glyph, not consecutive ones", 13,
       {{0x20, 3}, {0x21, 4}, {0x22, 4}},
       {{0x20, 0x20, 3}, {0x21, 0x22, 4}},
       {{0x20, 3}, {0x21, 4}, {0x22, 4}}},
      {"in code order, gaps between", 13, everyPlane, {}, everyPlane},
      {"nothing inside Unicode", 12, {{-1, 3}, {0x110000, 4}, {0x7FFFFFFF, 5}}, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TCmapEncodingSubTable sub;
    Fill(sub, c.format, c.mappings);
    const std::string bytes = Save(sub);
    TGroups groups;
    for (uint32_t g = 0; g < ValueAt(bytes, 12, 4); ++g)
      groups.push_back({ValueAt(bytes, 16 + 12 * g, 4), ValueAt(bytes, 20 + 12 * g, 4), ValueAt(bytes, 24 + 12 * g, 4)});
    if (c.groups.empty() && !c.readBack.empty())
      EXPECT_EQ(groups.size(), c.readBack.size());  // no two codes follow each other
    else
      EXPECT_EQ(groups, c.groups);
    EXPECT_EQ(ValueAt(bytes, 4, 4), bytes.size());
    EXPECT_EQ(bytes.size(), 16 + 12 * groups.size());

    TCmapEncodingSubTable read;
    LoadInto(read, bytes);
    EXPECT_EQ(read.SubTableFormat(), c.format);
    EXPECT_EQ(Mappings(read), c.readBack);
    EXPECT_EQ(Save(read), bytes);
    TCmapEncodingSubTable copy;
    copy.Assign(sub);
    EXPECT_EQ(Save(copy), bytes);
  }
}

// A format 12 or 13 subtable that maps nothing, as when every mapping led
// past the font's glyphs and was removed, failed on writing ("List index out
// of bounds (0)"). It is written as a valid subtable of no group and reads
// back empty; removing its last mapping says so.
TEST_F(CmapSubTable, AFormat12Or13SubtableLeftWithoutMappingsIsWrittenEmpty) {
  for (const int32_t format : {12, 13}) {
    SCOPED_TRACE(format);
    warnings.clear();
    TCmapEncodingSubTable sub;
    Fill(sub, format, {{0x1F600, 40}, {0x1F601, 41}});
    EXPECT_TRUE(sub.RemoveInvalidMappings(30));
    EXPECT_EQ(sub.Count(), 0);
    EXPECT_TRUE(Warned("[fixed] TCmapEncodingSubTable with FSubTableFormat " + std::to_string(format) +
                       " maps no character any more."));
    std::string bytes;
    ASSERT_NO_THROW(bytes = Save(sub));
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_EQ(ValueAt(bytes, 0, 2), static_cast<uint32_t>(format));
    EXPECT_EQ(ValueAt(bytes, 4, 4), 16u);  // length
    EXPECT_EQ(ValueAt(bytes, 12, 4), 0u);  // groups
    TCmapEncodingSubTable read;
    LoadInto(read, bytes);
    EXPECT_EQ(read.Count(), 0);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

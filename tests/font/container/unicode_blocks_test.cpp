/*
 * Checks the list of Unicode blocks and the planes built from it: parsing, character counts,
 * lookup by code point and the filling of gaps. The small tests load literal text through
 * LoadText, so their numbers can be worked out by hand. CalculateBlockSizes has to follow the
 * load, because it combines the blocks with a separate database of character names. The last two
 * tests use the process-wide lists instead, which EnsureFontData fills and BlocksSwap replaces for
 * one scope.
 */
#include "font/container/unicode/unicode_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "support/font_data_fixture.h"
#include "font/container/unicode/unicode_names.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Hands the text to the stream parser as plain bytes, so a test needs no file.
void LoadText(TUnicodeBlocks& aBlocks, const std::string& aText) {
  TBytesStream data(TBytes(aText.begin(), aText.end()));
  aBlocks.LoadFromStream(data);
}

TEST(UnicodeBlocks, ParserReadsRangeAndName) {
  TUnicodeBlocks blocks;
  LoadText(blocks,
           "# Blocks-15.0.0.txt\n"
           "\n"
           "0000..007F; Basic Latin\n"
           "0080..00FF;   Latin-1 Supplement  \n"
           "0100..XYZ; Bad End\n"
           "10000..1007F; Linear B Syllabary\n");
  // The comment and the empty line give no block, but the line with the unreadable end is kept.
  ASSERT_EQ(blocks.Count(), 4);
  EXPECT_EQ(blocks[0].StartCode, 0);
  EXPECT_EQ(blocks[0].EndCode, 0x7F);
  EXPECT_EQ(blocks[0].BlockName, "Basic Latin");
  // Blanks on both sides of the name are removed.
  EXPECT_EQ(blocks[1].BlockName, "Latin-1 Supplement");
  EXPECT_EQ(blocks[2].EndCode, 0);  // an invalid end reads as 0
  // The block starts at 0x100 and ends at 0, which would give -255 by plain subtraction; the size
  // is held at 1.
  EXPECT_EQ(blocks[2].BlockSize(), 1);
  EXPECT_EQ(blocks[3].StartCode, 0x10000);
  // Both ends count: 0x1007F - 0x10000 + 1 = 0x80.
  EXPECT_EQ(blocks[3].BlockSize(), 0x80);
  // A missing file leaves the list empty.
  blocks.LoadFromFile("/nonexistent/Blocks.txt");
  // The four blocks loaded before are gone, and no exception is raised.
  EXPECT_EQ(blocks.Count(), 0);
}

TEST(UnicodeBlocks, SizesCountDatabaseCharactersAndRangeMarkers) {
  TUnicodeBlocks blocks;
  LoadText(blocks, "0000..007F; Basic Latin\n4E00..9FFF; CJK Unified Ideographs\nE000..F8FF; Private Use Area\n");
  TUnicodeNames names;
  const std::string data =
      "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
      "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
      "0042;LATIN CAPITAL LETTER B;Lu;0;L;;;;;N;;;;0062;\n"
      "0043;LATIN CAPITAL LETTER C;Lu;0;L;;;;;N;;;;0063;\n"
      "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n"
      "9FFF;<CJK Ideograph, Last>;Lo;0;L;;;;;N;;;;;\n";
  TBytesStream stream(TBytes(data.begin(), data.end()));
  names.LoadFromStream(stream);
  // Only records in the database can be counted, so the names must be loaded before this call.
  blocks.CalculateBlockSizes(names);

  EXPECT_EQ(blocks[0].Size, 3);  // the control is not counted
  EXPECT_EQ(blocks[0].CharCount, 3);
  EXPECT_TRUE(blocks[0].HasKnownUnicodeNames);
  EXPECT_EQ(blocks[0].LastChar, 0x43);
  EXPECT_EQ(blocks[0].CharNameFirst, "LATIN CAPITAL LETTER A");
  EXPECT_EQ(blocks[0].CharNameLast, "LATIN CAPITAL LETTER C");
  EXPECT_FALSE(blocks[1].HasKnownUnicodeNames);
  // The block has just two records, the range markers, but they stand for everything between them:
  // 0x9FFF + 1 - 0x4E00 = 20992.
  EXPECT_EQ(blocks[1].CharCount, 0x9FFF + 1 - 0x4E00);
  // A block without database characters counts its whole range.
  EXPECT_FALSE(blocks[2].HasKnownUnicodeNames);
  // 0xF8FF - 0xE000 + 1 = 0x1900.
  EXPECT_EQ(blocks[2].CharCount, 0x1900);
  // Counting again gives the same.
  blocks.CalculateBlockSizes(names);
  // The counts start afresh on each run; adding to the old ones would give 6.
  EXPECT_EQ(blocks[0].Size, 3);
  EXPECT_EQ(blocks[0].CharNameFirst, "LATIN CAPITAL LETTER A");
}

TEST(UnicodeBlocks, SymbolPseudoBlocksAndTheCache) {
  TUnicodeBlocks blocks;
  LoadText(blocks, "0000..007F; Basic Latin\n0080..00FF; Latin-1 Supplement\n");
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0xF041, nullptr, true)->BlockName, "Symbol");
  // With the symbol flag set, codes below and above the symbol range map to two pseudo blocks,
  // recognised here by address. Zero and values above 0xFFFF belong to none.
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x41, nullptr, true), &blocks.SymbolUnicodeBlockBefore());
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0xF100, nullptr, true), &blocks.SymbolUnicodeBlockAfter());
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0, nullptr, true), nullptr);
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x10000, nullptr, true), nullptr);
  EXPECT_EQ(blocks.SymbolUnicodeBlock().Size, 224);
  EXPECT_EQ(blocks.NonUnicodeBlock().BlockName, "ANSI character set");
  EXPECT_EQ(blocks.WansungBlock().Size, 17364);
  // The current block serves when it holds the value, else the list does.
  TUnicodeBlock elsewhere(0x40, 0x50, "Cache");
  // The list has its own block for 0x41, so the address shows that the caller's block is asked
  // first. 0x81 lies outside 0x40 to 0x50 and falls back to the list.
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x41, &elsewhere, false), &elsewhere);
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x81, &elsewhere, false), &blocks[1]);
  EXPECT_EQ(blocks.GetUnicodeBlockByValue(0x100, &elsewhere, false), nullptr);
}

TEST(UnicodeBlocks, ExtendFillsTheGapsWithReservedBlocks) {
  TUnicodeBlocks source;
  LoadText(source, "0010..001F; First\n0030..003F; Second\n0040..004F; Third\n");
  // Deliberately different from the range's 0x10 codes: finding 7 again shows that Extend copies
  // the size instead of working it out.
  source[0].Size = 7;
  TUnicodeBlocks blocks;
  LoadText(blocks, "0000..FFFF; Old\n");
  // The old block covering 0000 to FFFF has to disappear, since the result is built from the
  // source alone.
  blocks.Extend(source);
  // Three blocks and two gaps, 0 to F and 20 to 2F. Second and Third touch, so nothing goes
  // between them, and nothing is added after the last block.
  ASSERT_EQ(blocks.Count(), 5);
  const struct {
    int32_t start, end, size;
    const char* name;
  } expected[] = {{0, 0xF, 0x10, "Reserved"},
                  {0x10, 0x1F, 7, "First"},
                  {0x20, 0x2F, 0x10, "Reserved"},
                  {0x30, 0x3F, 0, "Second"},
                  {0x40, 0x4F, 0, "Third"}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i].StartCode, expected[i].start);
    EXPECT_EQ(blocks[i].EndCode, expected[i].end);
    EXPECT_EQ(blocks[i].Size, expected[i].size);
    EXPECT_EQ(blocks[i].BlockName, expected[i].name);
  }
}

TEST(UnicodePlanes, FromBlocksGroupsBlocksByPlane) {
  TUnicodeBlocks blocks;
  // Block C follows B although it belongs to plane 0, so grouping must not depend on the order of
  // the lines.
  LoadText(blocks,
           "0000..007F; A\n10000..1007F; B\n0080..00FF; C\n20000..2A6DF; D\nE0000..E007F; E\n"
           "F0000..FFFFF; F\n100000..10FFFF; G\n");
  TUnicodePlanes planes;
  planes.FromBlocks(blocks);
  // Seven blocks in six planes, because A and C share plane 0. The planes are 0, 1, 2, 14, 15 and
  // 16.
  ASSERT_EQ(planes.Count(), 6);
  EXPECT_EQ(planes.MinPlane(), 0);
  EXPECT_EQ(planes.MaxPlane(), 16);
  EXPECT_EQ(planes[0].PlaneName, "Basic Multilingual Plane");
  EXPECT_EQ(planes[0].EndCode, 0xFF);
  EXPECT_EQ(planes[1].PlaneName, "Supplementary Multilingual Plane");
  EXPECT_EQ(planes[2].PlaneName, "Supplementary Ideographic Plane");
  EXPECT_EQ(planes[3].PlaneName, "Supplementary Special-purpose Plane");
  EXPECT_EQ(planes[4].PlaneName, "Supplementary Private Use Area-A Plane");
  EXPECT_EQ(planes[5].PlaneName, "Supplementary Private Use Area-B Plane");
  // The index counts only the planes present, so plane 14 is fourth in the list.
  EXPECT_EQ(planes.GetPlaneIndex(14), 3);
  EXPECT_FALSE(planes.PlaneExists(3));
  // The argument is a code point: 0x30000 / 0x10000 = 3. A plane without a special name gets its
  // number.
  EXPECT_EQ(TUnicodePlanes::GetPlaneName(0x30000), "Plane 3");
}

// Sets the process-wide block list for one test and puts the old one back.
class BlocksSwap {
 public:
  // The old list is moved into the member before the body stores the new one, so it is never
  // destroyed by that assignment.
  explicit BlocksSwap(std::unique_ptr<TUnicodeBlocks> aBlocks) : fSaved(std::move(UnicodeBlocks)) {
    UnicodeBlocks = std::move(aBlocks);
  }
  // Runs even when an assertion leaves the test early. Swaps in nested scopes are undone in
  // reverse order.
  ~BlocksSwap() { UnicodeBlocks = std::move(fSaved); }

 private:
  std::unique_ptr<TUnicodeBlocks> fSaved;
};

TEST(UnicodeBlocks, StartUpFillsBlocksAndPlanes) {
  testing_support::EnsureFontData();
  ASSERT_NE(UnicodeBlocks, nullptr);
  ASSERT_EQ(UnicodeBlocks->Count(), 327);  // Blocks.txt of Unicode 15.0
  const TUnicodeBlock* basicLatin = UnicodeBlocks->GetUnicodeBlock(0x41);
  EXPECT_EQ(basicLatin->BlockName, "Basic Latin");
  // The characters 0x20 to 0x7E: 0x7E - 0x20 + 1 = 95. The control characters of the block are
  // left out.
  EXPECT_EQ(basicLatin->CharCount, 95);
  EXPECT_TRUE(basicLatin->HasKnownUnicodeNames);
  const TUnicodeBlock* cjk = UnicodeBlocks->GetUnicodeBlock(0x4E01);
  EXPECT_EQ(cjk->BlockName, "CJK Unified Ideographs");
  EXPECT_FALSE(cjk->HasKnownUnicodeNames);
  EXPECT_EQ(cjk->CharCount, 20992);

  ASSERT_EQ(UnicodePlanes->Count(), 7);
  EXPECT_EQ((*UnicodePlanes)[3].PlaneName, "Plane 3");

  EXPECT_TRUE(IsUnassignedCodepoint(0x378));
  // Lies between the two markers of a range and has no record of its own, yet counts as assigned.
  EXPECT_FALSE(IsUnassignedCodepoint(0x4E01));
  EXPECT_FALSE(IsUnassignedCodepoint(0x41));
  EXPECT_TRUE(IsUnassignedCodepoint(0x1F));      // a control character
  EXPECT_TRUE(IsUnassignedCodepoint(0x2FE0));    // outside every block
  EXPECT_TRUE(IsUnassignedCodepoint(0xD7A4));    // beyond the last syllable of its block
  EXPECT_FALSE(IsUnassignedCodepoint(0xD7A3));
  EXPECT_FALSE(IsUnassignedCodepoint(0xE123));   // private use counts as assigned

  // A second start-up changes nothing.
  const TUnicodeBlocks* before = UnicodeBlocks.get();
  testing_support::EnsureFontData();
  // The same address shows that the list was kept and not rebuilt.
  EXPECT_EQ(UnicodeBlocks.get(), before);
  EXPECT_EQ(UnicodeBlocks->Count(), 327);
}

TEST(UnicodeBlocks, WithoutBlocksNothingOrEverythingIsUnassigned) {
  {
    BlocksSwap absent(nullptr);
    // A missing list gives no ground to call anything unassigned, while in the empty list below
    // 0x41 lies outside every block.
    EXPECT_FALSE(IsUnassignedCodepoint(0x41));
  }
  BlocksSwap swap(std::make_unique<TUnicodeBlocks>());
  EXPECT_TRUE(IsUnassignedCodepoint(0x41));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

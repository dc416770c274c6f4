// The code-page lists built into the program and the code-page coverage of a
// font: which OS/2 code-page bits a font's character map earns.
#include "font/container/unicode/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/unicode/global_font_data.h"
#include "rtl/streams.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

const char* const kListNames[] = {
    "MSWC437",  "MSWC708",  "MSWC737",  "MSWC775",  "MSWC850",  "MSWC852",  "MSWC855",  "MSWC857",  "MSWC860",
    "MSWC861",  "MSWC862",  "MSWC863",  "MSWC864",  "MSWC865",  "MSWC866",  "MSWC869",  "MSWC874",  "MSWC1250",
    "MSWC1251", "MSWC1252", "MSWC1253", "MSWC1254", "MSWC1255", "MSWC1256", "MSWC1257", "MSWC1258", "MSWC932",
    "MSWC936",  "MSWC949",  "MSWC950",  "MSWC1361", "MCROMAN",  "OEM"};

// The bytes of a list as the program carries it.
std::string EmbeddedList(const std::string& aName) {
  TMemoryStream data;
  CodePageResources->SaveResourceToStream(aName + ".dat", data);
  return std::string(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size()));
}

TCodePageList LoadedList(const std::string& aName, bool aIgnoreLatin1 = true) {
  const std::string text = EmbeddedList(aName);
  TBytesStream data(TBytes(text.begin(), text.end()));
  TCodePageList list;
  list.SetIgnoreLatin1(aIgnoreLatin1);
  list.LoadFromStream(data);
  return list;
}

class CodePageCoverage : public testing_support::FontDataTest {
 protected:
  // A font whose glyph 1 carries the first aCount values of the list (all
  // of them for -1), and U+0041.
  void Map(const std::string& aListName, int32_t aCount, int32_t aGlyphIndex = 1) {
    const TCodePageList list = LoadedList(aListName);
    const int32_t count = aCount < 0 ? list.Count() : aCount;
    for (int32_t i = 0; i < count; ++i) Map(list.GetUnicodeValue(i), aGlyphIndex);
  }
  void Map(int32_t aCodepoint, int32_t aGlyphIndex = 1) { fFont.AddCharacter(aCodepoint, aGlyphIndex); }
  uint32_t Range1(uint32_t aCurrent = 0) { return CodePages.CalculatedCodePageRange1(fFont, aCurrent); }
  uint32_t Range2() { return CodePages.CalculatedCodePageRange2(fFont); }

  void SetUp() override {
    fFont.BeginUpdate();
    fFont.AddGlyph();
    fFont.AddGlyph();
  }
  void TearDown() override { fFont.EndUpdate(false); }

  TFontContainer fFont;
};

TEST_F(CodePageCoverage, TheBuiltInListsAndTheirCounts) {
  for (const char* name : kListNames) {
    // Every list is carried as committed: a build that lost one fails here
    // instead of claiming that code page.
    EXPECT_EQ(EmbeddedList(name), LoadFileBytes(std::string(QUILLANE_SOURCE_DIR) + "/data/codepages/" + name + ".dat"))
        << name;
  }
  const auto rows = [](const std::string& aName) {
    int32_t count = 0;
    for (const char c : EmbeddedList(aName)) count += c == '\n';
    return count - 2;  // the title and the header
  };
  EXPECT_EQ(rows("MSWC932"), 7915);
  EXPECT_EQ(rows("MSWC936"), 21920);
  EXPECT_EQ(rows("MSWC949"), 17176);
  EXPECT_EQ(rows("MSWC950"), 13631);
  EXPECT_EQ(rows("MCROMAN"), 223);
  EXPECT_EQ(rows("OEM"), 224);
  EXPECT_EQ(rows("MSWC1361"), 0);
  const struct {
    const char* Name;
    int32_t Count;
  } filtered[] = {{"MSWC1250", 53}, {"MSWC1254", 6}, {"MSWC1252", 0}, {"MSWC936", 21763}, {"MSWC1361", 0}};
  for (const auto& f : filtered) EXPECT_EQ(LoadedList(f.Name).Count(), f.Count) << f.Name;

  // The single-byte lists are glibc's charmaps; Mac OS Roman differs from
  // glibc's MACINTOSH only where Apple changed it (the euro sign, the logo).
  EXPECT_EQ(testing_support::RunCommandTrimmed("/usr/bin/python3 " QUILLANE_SOURCE_DIR
                                               "/tests/tools/os2_ranges_reference.py charmaps " QUILLANE_SOURCE_DIR
                                               "/data/codepages"),
            "26 - C6 F0");
}

TEST(CodePageList, ParsingAndFiltering) {
  const std::string text =
      "# title\r\n#Code;Unicode\r\n"
      "41;0041\r\n"   // Windows-1252: dropped with IgnoreLatin1
      ";0100\n"       // no code: a comment
      "#1;0101\n"     // a comment
      "1;0102;x\n"    // a third field is ignored
      "2; 0103 \n"    // blanks around the value
      "3;zz\n"        // no number: 0, dropped
      "4;001F\n5;007F\n6;0080\n7;E000\n8;D800\n9;110000\n"  // outside the ranges
      "A;F900\nB;10FFFF\nC;20AC\nD;00E9\nE;0104";
  TCodePageList list;
  EXPECT_TRUE(list.IgnoreLatin1());
  TBytesStream data(TBytes(text.begin(), text.end()));
  data.SetPosition(5);  // read from the start all the same
  list.LoadFromStream(data);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < list.Count(); ++i) values.push_back(list.GetUnicodeValue(i));
  EXPECT_EQ(values, (std::vector<int32_t>{0x102, 0x103, 0xF900, 0x10FFFF, 0x104}));
  EXPECT_TRUE(list.HasUnicodeValue(0xF900));
  EXPECT_FALSE(list.HasUnicodeValue(0x20AC));
  EXPECT_THROW(list.GetUnicodeValue(5), EArgumentOutOfRangeException);

  list.SetIgnoreLatin1(false);
  list.LoadFromStream(data);
  EXPECT_EQ(list.Count(), 8);  // 0041, 20AC and 00E9 as well

  list.LoadFromFile("/nonexistent/list.dat");
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(CodePageCoverage, ShareOfASingleByteList) {
  Map("MSWC1250", 43);
  EXPECT_EQ(Range1(), 1u);  // 82 % of 53 is 43.46
  Map("MSWC1250", -1);
  EXPECT_EQ(Range1(), 3u);
  EXPECT_TRUE(CodePages.IsCodePageSupported("MSWC1250", fFont));
}

TEST_F(CodePageCoverage, EntriesOnGlyphZeroDoNotCount) {
  Map("MSWC1250", -1, 0);
  EXPECT_FALSE(CodePages.IsCodePageSupported("MSWC1250", fFont));
}

TEST_F(CodePageCoverage, FarEastBitsDependOnTheCurrentWord) {
  constexpr uint32_t kBit17 = 1u << 17, kBit18 = 1u << 18, kBit19 = 1u << 19, kBit21 = 1u << 21;
  Map("MSWC936", 3046);
  EXPECT_EQ(Range1(kBit18), 1u);  // 14 % of 21,763 is 3,046.82
  const TCodePageList list = LoadedList("MSWC936");
  fFont.AddCharacter(list.GetUnicodeValue(3046), 1);
  EXPECT_EQ(Range1(kBit18), 1u | kBit18);
  EXPECT_EQ(Range1(0), 1u);  // never without the bit coming in

  EXPECT_EQ(Range1(kBit17 | kBit21), 1u | kBit17 | kBit21);  // kept and copied

  Map("MSWC932", -1);
  EXPECT_EQ(Range1(0) & kBit17, kBit17);
  EXPECT_EQ(Range1(kBit19) & kBit17, 0u);  // 932 is not measured then
}

TEST_F(CodePageCoverage, HebrewAndArabicLettersCountByTheirBlocks) {
  Map(0x05D0);
  EXPECT_EQ(Range1(), 1u);
  Map(0x05D1);
  EXPECT_EQ(Range1(), 1u | 1u << 5);
  Map(0x0627);
  Map(0x0628);
  EXPECT_EQ(Range1() & 1u << 6, 0u);
  Map(0x0629);
  EXPECT_EQ(Range1() & 1u << 6, 1u << 6);
}

TEST_F(CodePageCoverage, LatinFontsSymbolFontsAndMissingLists) {
  for (int32_t c = 0x20; c <= 0xFF; ++c)
    if (c < 0x7F || c >= 0xA0) Map(c);
  EXPECT_EQ(CodePages.CalculatedCodePageRanges(fFont), (TCodePageRanges{1, 0}));
  // OEM and Mac OS Roman need more than Windows-1252 gives.
  Map("OEM", -1);
  Map("MCROMAN", -1);
  Map("MSWC437", -1);
  EXPECT_EQ(Range1(), 1u | 1u << 29 | 1u << 30);
  EXPECT_EQ(Range2() & 1u << 31, 1u << 31);

  // A list the group lacks counts as supported, an empty one does not.
  EXPECT_TRUE(CodePages.IsCodePageSupported("MSWC1", fFont));
  EXPECT_FALSE(CodePages.IsCodePageSupported("MSWC1361", fFont));
  TorvResourceGroupInline* group = CodePageResources;
  CodePageResources = nullptr;
  EXPECT_TRUE(CodePages.IsCodePageSupported("MSWC1361", fFont));
  CodePageResources = group;

  fFont.EndUpdate(false);
  fFont.SetIsSymbol(true);
  fFont.BeginUpdate();
  EXPECT_EQ(CodePages.CalculatedCodePageRanges(fFont), (TCodePageRanges{0x80000000u, 0}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

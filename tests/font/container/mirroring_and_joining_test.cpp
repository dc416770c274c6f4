/*
 * Checks the readers of two Unicode data files, one for mirrored characters and one for Arabic
 * joining types. Short texts written here mix good lines with damaged ones, so that the counts
 * show what is dropped. The files built into the program are then loaded through one shared stream
 * and checked by lookups and by the version in their first line.
 */
#include "font/container/unicode/mirroring_and_joining.h"

#include <gtest/gtest.h>

#include <string>

#include "font/container/unicode/font_data_startup.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TBytesStream StreamOf(const std::string& aText) { return TBytesStream(TBytes(aText.begin(), aText.end())); }

TEST(UnicodeOMPL, ParsesPairsAndFindsMirrors) {
  TUnicodeOMPL pairs;
  TBytesStream data = StreamOf(
      "# BidiMirroring-15.0.0.txt\n"
      "# Field 0: code; Field 1: mirror\n"
      "0029; 0028 # RIGHT PARENTHESIS\n"
      "0028; 0029 # LEFT PARENTHESIS\n"
      "2039; XYZ # bad mirror\n"
      "\n"
      "003C;003E\n");
  pairs.LoadFromStream(data);
  // The line for 2039 is dropped because its mirror is not a hexadecimal number, while the last
  // line counts although it has neither spaces nor a remark. The pairs do not come in code order,
  // and the lookups must find them all the same.
  ASSERT_EQ(pairs.Count(), 3);
  uint32_t mirror = 0;
  EXPECT_TRUE(pairs.Exists(0x28, mirror));
  EXPECT_EQ(mirror, 0x29u);
  EXPECT_TRUE(pairs.Exists(0x29, mirror));
  EXPECT_EQ(mirror, 0x28u);
  EXPECT_TRUE(pairs.Exists(0x3C, mirror));
  EXPECT_EQ(mirror, 0x3Eu);
  EXPECT_FALSE(pairs.Exists(0x41, mirror));
  EXPECT_FALSE(pairs.Exists(-1, mirror));
  // A missing file raises here, whereas the joining types below just end up empty.
  EXPECT_THROW(pairs.LoadFromFile("/nonexistent/BidiMirroring.txt"), EFOpenError);
}

TEST(UnicodeArabicShapingEntries, ParsesJoiningTypes) {
  TUnicodeArabicShapingEntries entries;
  TBytesStream data = StreamOf(
      "# ArabicShaping-15.0.0.txt\n"
      "0628; BEH; D; BEH\n"
      "0627; ALEF; R; ALEF\n"
      "A872; PHAGS-PA SUPERFIXED LETTER RA; L; No_Joining_Group\n"
      "180A; MONGOLIAN NIRUGU; C; No_Joining_Group\n"
      "0600; ARABIC NUMBER SIGN; U; No_Joining_Group\n"
      "0610; ARABIC SIGN SALLALLAHOU; T; No_Joining_Group\n"
      "0611; SOMETHING; Q; No_Joining_Group\n"
      "XYZ; BAD; D; BAD\n");
  entries.LoadFromStream(data);
  // Of the eight data lines, XYZ alone is dropped. The entry 0611 is kept although its type Q is
  // unknown, and it reads as OTJTUndefined, just like 0041, which has no entry at all.
  EXPECT_EQ(entries.Count(), 7);
  const struct {
    int64_t codePoint;
    TOpenTypeJoiningTypes type;
  } cases[] = {{0x628, OTJTDualJoining},  {0x627, OTJTRightJoining}, {0xA872, OTJTLeftJoining},
               {0x180A, OTJTJoinCausing}, {0x600, OTJTNonJoining},   {0x610, OTJTTransparent},
               {0x611, OTJTUndefined},    {0x41, OTJTUndefined}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(entries.GetArabicShapingEntry(c.codePoint), c.type);
  }
  // A missing file leaves the list empty.
  entries.LoadFromFile("/nonexistent/ArabicShaping.txt");
  EXPECT_EQ(entries.Count(), 0);
  EXPECT_EQ(entries.GetArabicShapingEntry(0x628), OTJTUndefined);
}

TEST(MirroringAndJoining, BuiltInFilesOfUnicode15) {
  TMemoryStream data;
  LoadEmbeddedUnicodeFile("BidiMirroring.txt", data);
  TUnicodeOMPL pairs;
  pairs.LoadFromStream(data);
  EXPECT_EQ(pairs.Count(), 428);
  uint32_t mirror = 0;
  EXPECT_TRUE(pairs.Exists(0x28, mirror));
  EXPECT_EQ(mirror, 0x29u);

  LoadEmbeddedUnicodeFile("ArabicShaping.txt", data);
  TUnicodeArabicShapingEntries entries;
  entries.LoadFromStream(data);
  EXPECT_EQ(entries.GetArabicShapingEntry(0x628), OTJTDualJoining);
  EXPECT_EQ(entries.GetArabicShapingEntry(0x41), OTJTUndefined);

  // The five files are those of Unicode 15.0.
  for (const char* file : {"Blocks.txt", "Scripts.txt", "ArabicShaping.txt", "BidiMirroring.txt"}) {
    LoadEmbeddedUnicodeFile(file, data);
    std::string head(static_cast<size_t>(data.Size()), '\0');
    // The stream is reused, so each load has to replace the former content and leave the position
    // at the start, where this read of the full size begins.
    data.ReadBuffer(head.data(), data.Size());
    head.resize(head.find('\n'));
    // The version goes in front of the four characters of ".txt", so Blocks.txt must begin with "#
    // Blocks-15.0.0.txt".
    EXPECT_EQ(head, "# " + std::string(file).insert(std::string(file).size() - 4, "-15.0.0"));
  }
  EXPECT_THROW(LoadEmbeddedUnicodeFile("NamesList.txt", data), Exception);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Checks how TMemIniFile parses INI text, looks values up, falls back to defaults and writes
 * entries back. Most text goes in through FromText, which needs no file; the last test writes real
 * files to check how their bytes are decoded. Each read passes a default that shows whether the
 * value was found or the fallback was used.
 */
#include "rtl/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

void FromText(TMemIniFile& aIni, std::string_view aText) {
  TBytesStream stream(TBytes(aText.begin(), aText.end()));
  aIni.LoadFromStream(stream);
}

TEST(TMemIniFile, ReadsSectionsAndKeysWithoutRegardToCase) {
  TMemIniFile ini;
  FromText(ini,
           "top=ignored\r\n"
           "; a comment\r\n"
           "  [Options.TTF]  \r\n"
           "  Instances = 3  \r\n"
           ";hinting=1\r\n"
           "path=/tmp/a=b\r\n"
           "empty=\r\n"
           "[options.ttf]\r\n"
           "instances=4\n"
           "[other]\n"
           "hex=0x1F\n"
           "dollar=$10\n"
           "word=abc\n"
           "flag=7\n");
  EXPECT_EQ(ini.ReadString("OPTIONS.ttf", "INSTANCES", "d"), "3");  // the first of two sections
  // The line is split at its first equals sign, so later ones belong to the value.
  EXPECT_EQ(ini.ReadString("options.ttf", "path", "d"), "/tmp/a=b");
  EXPECT_EQ(ini.ReadString("options.ttf", "empty", "d"), "");  // present, though empty
  EXPECT_EQ(ini.ReadString("options.ttf", "hinting", "d"), "d");  // commented out
  EXPECT_EQ(ini.ReadString("nowhere", "top", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("nowhere"));
  EXPECT_TRUE(ini.ValueExists("OTHER", "Hex"));

  struct TCase {
    const char* key;
    int32_t expected;
  };
  // The default -5 is unlike any stored value, so it shows the fallback. Both hexadecimal prefixes
  // are read: 0x1F is 16 + 15 = 31 and $10 is 16.
  for (const TCase& c : {TCase{"hex", 31}, TCase{"dollar", 16}, TCase{"word", -5}, TCase{"missing", -5},
                         TCase{"flag", 7}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("other", c.key, -5), c.expected);
  }
  // 7 counts as true, not just 1.
  EXPECT_TRUE(ini.ReadBool("other", "flag", false));
  EXPECT_TRUE(ini.ReadBool("other", "missing", true));
  EXPECT_FALSE(ini.ReadBool("other", "missing", false));
  EXPECT_TRUE(ini.ReadBool("other", "word", true));  // no number: the default
}

TEST(TMemIniFile, WritingReplacesOrAddsAndReadsBack) {
  TMemIniFile ini;
  FromText(ini, "[a]\nx=1\n");
  ini.WriteString("A", "X", "2");
  ini.WriteInteger("b", "y", -3);
  ini.WriteBool("b", "z", true);
  // The lookup of "A" and "X" ignores case, so no second section appears: the header keeps its
  // spelling while the key takes the new one. Lines end in CRLF although the input had bare line
  // feeds.
  EXPECT_EQ(ini.GetStrings().Text(), "[a]\r\nX=2\r\n\r\n[b]\r\ny=-3\r\nz=1\r\n");
  EXPECT_EQ(ini.ReadInteger("a", "x", 0), 2);
}

TEST(TMemIniFile, LoadsFilesInTheirEncodingAndToleratesAMissingOne) {
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "settings.ini";
  // The literal is split before the "e" because a hex escape would otherwise take it in as another
  // digit. The temporary stream closes at the end of the statement, so the bytes are in the file
  // before it is loaded.
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF[s]\r\nname=Gr\xC3\xBC\xC3\x9F" "e\r\n";
  TMemIniFile ini(file.string());
  EXPECT_EQ(ini.ReadString("s", "name", ""), "Gr\xC3\xBC\xC3\x9F" "e");
  // Without a mark: UTF-8 when valid, else the ANSI code page.
  std::ofstream(file, std::ios::binary) << "[s]\nname=Gr\xC3\xBC\xC3\x9F" "e\n";
  ini.LoadFromFile(file.string());
  EXPECT_EQ(ini.ReadString("s", "name", ""), "Gr\xC3\xBC\xC3\x9F" "e");
  // FC DF is not valid UTF-8, so these bytes are read through the code page and come back as the
  // UTF-8 pairs C3 BC and C3 9F.
  std::ofstream(file, std::ios::binary) << "[s]\nname=Gr\xFC\xDF" "e\n";
  ini.LoadFromFile(file.string());
  EXPECT_EQ(ini.ReadString("s", "name", ""), "Gr\xC3\xBC\xC3\x9F" "e");
  TMemIniFile missing((std::filesystem::path(::testing::TempDir()) / "none.ini").string());
  EXPECT_FALSE(missing.SectionExists("s"));
  std::filesystem::remove(file);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

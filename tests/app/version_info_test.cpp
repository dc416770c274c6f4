// The version resource of program files read into the version record, on
// small PE files the test builds.
#include "app/update/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/pe_fixture.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TPeFixture;

// Each test describes a small PE file in a TPeFixture, has Write put it on disk and passes the
// name to GetVersionInfo, then checks the result and the filled record. Write reuses one file
// name, so a file has to be read before the next one is written.
class VersionInfo : public ::testing::Test {
 protected:
  std::string Write(const TPeFixture& aFixture) {
    const std::string name = (std::filesystem::path(::testing::TempDir()) / "versioned.exe").string();
    testing::WritePeFile(name, aFixture);
    return name;
  }
};

TEST_F(VersionInfo, AFileWithoutAResourceLeavesTheRecordUntouched) {
  TPeFixture fixture;
  fixture.WithVersionResource = false;
  TVersionInfo info;
  // Marker values: they survive only if a failed read writes nothing into the record.
  info.CompanyName = "kept";
  info.FileVersionEx.Major = 3;
  EXPECT_FALSE(GetVersionInfo(Write(fixture), info));
  EXPECT_EQ(info.CompanyName, "kept");
  EXPECT_EQ(info.FileVersionEx.Major, 3);
  EXPECT_FALSE(GetVersionInfo("/nonexistent/editor", info));
}

TEST_F(VersionInfo, TheTranslationChoosesTheStringTable) {
  TPeFixture fixture;
  fixture.Major = 1;
  fixture.Minor = 2;
  fixture.Release = 3;
  fixture.Build = 4;
  fixture.Table = "040704E4";
  fixture.Strings = {{u"CompanyName", u"Deutsch GmbH"}, {u"LegalTrademarks", u"Marke"}, {u"FileVersion", u""}};
  // The low word is the language, 0x0407, and the high word the code page, 0x04E4. The table name
  // puts the language first, giving 040704E4.
  fixture.Translations = {0x04E40407};
  TVersionInfo info;
  ASSERT_TRUE(GetVersionInfo(Write(fixture), info));
  EXPECT_EQ(info.CompanyName, "Deutsch GmbH");
  EXPECT_EQ(info.LegalTrademakrs, "Marke");
  // An empty string keeps the numbers of the fixed block.
  EXPECT_EQ(info.FileVersion, "1.2.3.4");
  EXPECT_EQ(info.ProductVersion, "1.2.3.4");
  // Four 16-bit parts with Major on top: 1, 2, 3 and 4 give 0x0001000200030004.
  EXPECT_EQ(info.FileVersionEx.Version(), 0x0001000200030004ull);

  // German first, US English with code page 1252 second: the English table.
  fixture.MoreTables = {{"040904E4", {{u"CompanyName", u"English Inc."}, {u"FileVersion", u"7.0 beta"}}}};
  // The German entry still comes first, so taking the first translation would fail here.
  fixture.Translations = {0x04E40407, 0x04E40409};
  // A fresh record, so nothing read from the German table can show up in the English result.
  TVersionInfo english;
  ASSERT_TRUE(GetVersionInfo(Write(fixture), english));
  EXPECT_EQ(english.CompanyName, "English Inc.");
  EXPECT_EQ(english.FileVersion, "7.0 beta");
  // The English table has no LegalTrademarks, and the German "Marke" must not fill the gap.
  EXPECT_EQ(english.LegalTrademakrs, "");
}

TEST_F(VersionInfo, FlagsCountOnlyUnderTheirMask) {
  TPeFixture fixture;
  fixture.FileFlags = 0x3F;
  // 0x3F & 0x05 leaves bits 0x01 and 0x04, debug and patched. The raw flags and the mask are still
  // reported unchanged; only FileFlagsEx is masked.
  fixture.FileFlagsMask = 0x05;
  fixture.Translations = {0x04E40409};
  TVersionInfo info;
  ASSERT_TRUE(GetVersionInfo(Write(fixture), info));
  EXPECT_EQ(info.FileFlags, 0x3Fu);
  EXPECT_EQ(info.FileFlagsMask, 0x05u);
  // Debug, patched, pre-release, private build, special build.
  const bool expected[5] = {true, true, false, false, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(info.FileFlagsEx[i], expected[i]) << i;
}

TEST_F(VersionInfo, NoTranslationListGivesFalse) {
  TPeFixture fixture;
  // The string is in the file, but without a translation to select its table it is not read.
  fixture.Strings = {{u"CompanyName", u"Somebody"}};
  TVersionInfo info;
  EXPECT_FALSE(GetVersionInfo(Write(fixture), info));
  EXPECT_EQ(info.CompanyName, "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

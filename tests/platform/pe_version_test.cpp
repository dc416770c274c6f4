/*
 * Checks the version reader against images built in memory or written to a temporary directory.
 * SampleFixture supplies the common input; the tests then query its values, offer input that has
 * no version resource, and cut or alter the valid bytes one position at a time.
 */
#include "platform/pe_version.h"

#include <gtest/gtest.h>

#include "platform/pe_fixture.h"
#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TPeFixture;

TPeFixture SampleFixture() {
  TPeFixture f;
  f.Major = 9;
  f.Minor = 1;
  f.Release = 2;
  f.Build = 345;
  f.Strings = {{u"CompanyName", u"Orvanta"}, {u"FileVersion", u"9.1.2.345"}, {u"ProductName", u"Quill\u00E4ne"}};
  return f;
}

TEST(TPeVersionResource, ReadsFixedVersionAndStrings) {
  testing::TTempDir dir;
  const std::string file = dir / "sample.exe";
  testing::WritePeFile(file, SampleFixture());
  TPeVersionResource resource;
  ASSERT_TRUE(resource.LoadFromFile(file));
  ASSERT_TRUE(resource.HasFixedInfo());
  // The high word is the major number and the low word the minor: 9 * 65536 + 1 = 589825.
  EXPECT_EQ(resource.FixedInfo().FileVersionMS, (9u << 16) | 1);
  EXPECT_EQ(resource.FixedInfo().FileVersionLS, (2u << 16) | 345);
  std::string value;
  // The fixture spells the table "040904E4", so this lookup expects letter case in the table name
  // not to matter.
  ASSERT_TRUE(resource.QueryString("040904e4", "ProductName", value));
  // U+00E4 from the UTF-16 resource is expected as the two UTF-8 bytes C3 A4.
  EXPECT_EQ(value, "Quill\xC3\xA4ne");
  EXPECT_TRUE(resource.QueryString("040904E4", "FileVersion", value));
  EXPECT_EQ(value, "9.1.2.345");
  // First a missing string in an existing table, then an existing name in a missing table.
  EXPECT_FALSE(resource.QueryString("040904E4", "Comments", value));
  EXPECT_FALSE(resource.QueryString("040704B0", "CompanyName", value));
}

TEST(TPeVersionResource, RefusesFilesWithoutVersionResource) {
  TPeFixture noVersion = SampleFixture();
  noVersion.WithVersionResource = false;
  TPeVersionResource resource;
  EXPECT_FALSE(resource.LoadFromBytes(testing::BuildPeFile(noVersion)));
  EXPECT_FALSE(resource.LoadFromBytes({}));
  EXPECT_FALSE(resource.LoadFromBytes(std::vector<uint8_t>(4096, 0)));
  EXPECT_FALSE(resource.LoadFromFile("/nonexistent/file.exe"));
  EXPECT_FALSE(resource.LoadFromFile("/proc/self/exe"));  // an ELF program
}

// Every cut of a valid file and every damaged byte stays inside the data
// (the sanitizer build catches any read beyond it).
TEST(TPeVersionResource, TruncatedAndCorruptedFilesAreReadSafely) {
  const std::vector<uint8_t> good = testing::BuildPeFile(SampleFixture());
  TPeVersionResource resource;
  ASSERT_TRUE(resource.LoadFromBytes(good));
  // The image ends with the version block, so even losing only the last byte must make the load
  // fail.
  for (size_t size = 0; size < good.size(); ++size) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(resource.LoadFromBytes(cut)) << size;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}}) {
      std::vector<uint8_t> bad = good;
      bad[at] = value;
      // The result is left unchecked because some changes still leave a readable file, for
      // instance where the byte already had that value.
      resource.LoadFromBytes(bad);
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

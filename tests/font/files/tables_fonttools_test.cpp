// The tables of real fonts, read and written back: the fixed and per-glyph
// tables come out byte for byte, and OS/2 (raised to version 4) decodes in
// fontTools to the same values for every field of its original version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "font/files/tables/gasp_meta_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/os2_table.h"
#include "support/test_support.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using table_testing::Load;
using table_testing::Saved;
using testing_support::RunCommand;
using testing_support::SfntTableOf;

// Runs its tests once for each font path in the list at the end. SetUp stops a test at a missing
// font file, before a table is asked for.
class TablesFontTools : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    font = GetParam();
    ASSERT_TRUE(fs::exists(font)) << font << " is missing: run scripts/deps.sh test";
  }
  // A missing table is recorded as a failure but does not stop the test; the caller goes on with
  // an empty string.
  std::string Table(const char* aTag) {
    std::string bytes = SfntTableOf(font, aTag);
    EXPECT_FALSE(bytes.empty()) << aTag;
    return bytes;
  }
  std::string font;
};

TEST_P(TablesFontTools, FixedAndPerGlyphTablesComeBackByteForByte) {
  TTableHead head;
  TTableHhea hhea;
  TTableMaxp maxp;
  const std::string headBytes = Table("head");
  const std::string hheaBytes = Table("hhea");
  const std::string maxpBytes = Table("maxp");
  Load(head, headBytes);
  Load(hhea, hheaBytes);
  Load(maxp, maxpBytes);
  EXPECT_EQ(Saved(head), headBytes);
  EXPECT_EQ(Saved(hhea), hheaBytes);
  EXPECT_EQ(Saved(maxp), maxpBytes);

  // The sizes come from the other tables, as the importer sets them.
  TTableHmtx hmtx;
  // hmtx holds no counts of its own, so both must be set before Load: the first numberOfHMetrics
  // glyphs take 4 bytes each, the others 2, being a side bearing only.
  hmtx.InitializeNumGlyphs(maxp.NumGlyphs);
  hmtx.SetnumberOfHMetrics(hhea.NumberOfHMetrics);
  const std::string hmtxBytes = Table("hmtx");
  Load(hmtx, hmtxBytes);
  EXPECT_EQ(hmtx.HmtxMetricsList.Count(), maxp.NumGlyphs);
  EXPECT_EQ(Saved(hmtx), hmtxBytes);
  // Read after saving, so that a count changed by the writing would show.
  EXPECT_EQ(hmtx.numberOfHMetrics(), hhea.NumberOfHMetrics);

  TTableLoca loca;
  // loca has one entry more than there are glyphs, 2 bytes wide for format 0 and 4 for format 1;
  // its own bytes state neither the count nor the format.
  loca.NumGlyphs = maxp.NumGlyphs;
  loca.indexToLocFormat = head.IndexToLocFormat;
  const std::string locaBytes = Table("loca");
  Load(loca, locaBytes);
  EXPECT_EQ(Saved(loca), locaBytes);

  // gasp is optional in a font, so it is fetched without Table(), which would report its absence
  // as a failure.
  const std::string gaspBytes = SfntTableOf(font, "gasp");
  if (!gaspBytes.empty()) {
    TTableGasp gasp;
    Load(gasp, gaspBytes);
    EXPECT_GT(gasp.Count(), 0);
    EXPECT_EQ(Saved(gasp), gaspBytes);
  }
}

TEST_P(TablesFontTools, OS2ComesBackAsVersionFourWithTheSameValues) {
  const std::string original = Table("OS/2");
  TTableOS_2 table;
  Load(table, original);
  const std::string written = Saved(table);
  EXPECT_EQ(written.size(), 96u);

  // The directory is named after the font, so that the runs for the two fonts do not overwrite
  // each other's files.
  const fs::path dir = fs::path(::testing::TempDir()) / ("os2_table_" + fs::path(font).stem().string());
  fs::create_directories(dir);
  const std::string before = (dir / "before.bin").string();
  const std::string after = (dir / "after.bin").string();
  SaveToFileAtomically(before, original.data(), original.size());
  SaveToFileAtomically(after, written.data(), written.size());
  const std::string script = std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/compare_os2.py";
  // Error output is merged into the result, so a Python traceback appears in the failed
  // comparison.
  const std::string result = RunCommand("/usr/bin/python3 " + script + " " + before + " " + after + " 2>&1");
  const uint16_t version = static_cast<uint16_t>(table_testing::ValueAt(original, 0, 2));
  EXPECT_EQ(result, std::to_string(version) + " 4 same\n");
  // With an error code, remove_all does not throw when a deletion fails, so leftover files do not
  // fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TablesFontTools,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Checks how the OS/2 font table is parsed, written, filled on export and read back into font
 * data. The tests build big-endian bytes by hand, pass them to TTableOS_2 through Load, and
 * inspect either the fields or the bytes that Saved returns. Byte offsets in the assertions refer
 * to positions in the written table, so they depend on field order and width. Version0 supplies
 * the common 78-byte start, and tests of later versions append the extra fields to it.
 */
#include "font/files/tables/os2_table.h"

#include <gtest/gtest.h>

#include <string>

#include "font/variation/var_instances.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// The 78 bytes of version 0 with a given version and weight class.
std::string Version0(uint16_t aVersion, uint16_t aWeight) {
  // Sixteen 16-bit values fill bytes 0 to 31, so the weight class lands at offset 4 and the
  // subscript y offset, 75, at offset 16.
  std::string bytes = Bytes({U16(aVersion), U16(480), U16(aWeight), U16(5), U16(0), U16(650), U16(600), U16(0),
                             U16(75), U16(650), U16(600), U16(0), U16(350), U16(50), U16(260), U16(0x0805)});
  // The ten PANOSE bytes; the third, 6, is the weight digit that the first test expects.
  bytes += std::string("\x02\x0B\x06\x03\x03\x08\x04\x02\x02\x04", 10);
  bytes += Bytes({U32(0x80000001), U32(2), U32(3), U32(4)}) + "ABCD";
  // Bytes 62 to 77. The selection flags 0x00C0 set bits 6 and 7, and the last value is a positive
  // descent of 512; the import test relies on both.
  bytes += Bytes({U16(0x00C0), U16(32), U16(0xFFFD), U16(760), U16(-240), U16(200), U16(900), U16(512)});
  return bytes;
}

TEST(OS2Table, OldVersionsAreReadAsVersionFourWithTheMissingFields) {
  ASSERT_EQ(Version0(0, 0).size(), 78u);
  TTableOS_2 table;
  // Stale values are planted first so the test proves that loading a short table resets the fields
  // it lacks.
  table.ulCodePageRange1 = 5;
  table.sxHeight = 9;
  Load(table, Version0(0, 0));
  EXPECT_EQ(table.Version, 4);
  EXPECT_EQ(table.usWeightClass, 400);
  EXPECT_EQ(table.ulCodePageRange1, 0u);
  EXPECT_EQ(table.sxHeight, 0);
  EXPECT_EQ(table.usUpperPointSize, 0xFFFF);
  EXPECT_EQ(table.achVendID, TTag("ABCD"));
  EXPECT_EQ(table.panose.Weight, 6);
  const std::string saved = Saved(table);
  ASSERT_EQ(saved.size(), 96u);
  EXPECT_EQ(ValueAt(saved, 0, 2), 4u);
  // Comparison starts at byte 6 because the version changes from 0 to 4 and the weight class from
  // 0 to 400; everything after them must survive unchanged.
  EXPECT_EQ(saved.substr(6, 72), Version0(0, 0).substr(6));
  // The 18 added bytes are two 32-bit code page ranges and five 16-bit fields, all zero.
  EXPECT_EQ(saved.substr(78), std::string(18, '\0'));
}

TEST(OS2Table, WeightClassRepairAndVersionFiveKept) {
  const struct {
    uint16_t Weight;
    uint16_t Read;
  } weights[] = {{0, 400}, {1, 1}, {1000, 1000}, {1001, 400}};
  for (const auto& w : weights) {
    TTableOS_2 table;
    Load(table, Version0(1, w.Weight) + Bytes({U32(1), U32(0)}));
    EXPECT_EQ(table.usWeightClass, w.Read);
  }

  const std::string five =
      Version0(5, 700) + Bytes({U32(1), U32(2), U16(500), U16(700), U16(0), U16(32), U16(3), U16(8), U16(72)});
  TTableOS_2 table;
  Load(table, five);
  EXPECT_EQ(table.Version, 5);
  EXPECT_EQ(table.usLowerPointSize, 8);
  EXPECT_EQ(Saved(table), five);
}

TEST(OS2Table, WrittenLengthFollowsTheVersion) {
  const struct {
    uint16_t Version;
    // Version 1 adds 8 bytes of code page ranges, version 2 ten more, and version 5 another 4 for
    // the point sizes: 78, 86, 96, 100.
    size_t Size;
  } cases[] = {{0, 78}, {1, 86}, {2, 96}, {4, 96}, {5, 100}};
  for (const auto& c : cases) {
    TTableOS_2 table;
    table.Version = c.Version;
    EXPECT_EQ(Saved(table).size(), c.Size) << c.Version;
  }
}

TEST(OS2Table, ExportDataWritesVersionFourOrOneForSymbolFonts) {
  TGlobalMetrics global;
  global.UseTypoMetrics = true;
  global.FontEmbedding = 4;
  global.CodePageRange1 = 0x80000000u;
  global.VendID = "QUIL";
  TVariationMetricsInterpolated metrics(TVarTuple{});
  metrics.SetWinDescent(-512);
  metrics.SetWinAscent(1900);
  metrics.SetxHeight(480);
  TVarInstance instance;
  instance.fWeightClass = 700;
  instance.fSelection = 0x0020;
  instance.fPanose.Weight = 8;
  TCalculatedProperties calculated;
  calculated.AvgCharWidth = 512;
  calculated.FirstCharacter = 0x20;
  calculated.LastCharacter = 0x1F600;
  calculated.BreakChar = 0x20;

  TTableOS_2 table;
  // Export must clear the first of these planted values and leave the second alone.
  table.usMaxContext = 3;
  table.usUpperPointSize = 40;
  table.ExportData(global, metrics, instance, calculated, false);
  const std::string saved = Saved(table);
  ASSERT_EQ(saved.size(), 96u);
  EXPECT_EQ(ValueAt(saved, 0, 2), 4u);
  EXPECT_EQ(ValueAt(saved, 2, 2), 512u);
  EXPECT_EQ(ValueAt(saved, 4, 2), 700u);
  EXPECT_EQ(ValueAt(saved, 8, 2), 4u);     // fsType
  // 0x0020 from the instance combined with bit 7, 0x0080, gives 0xA0.
  EXPECT_EQ(ValueAt(saved, 62, 2), 0xA0u);  // bold with the typographic-metrics bit
  EXPECT_EQ(ValueAt(saved, 64, 2), 0x20u);
  EXPECT_EQ(ValueAt(saved, 66, 2), 0xFFFFu);  // clamped
  EXPECT_EQ(ValueAt(saved, 74, 2), 1900u);
  EXPECT_EQ(ValueAt(saved, 76, 2), 512u);  // usWinDescent is the negated hcld
  EXPECT_EQ(ValueAt(saved, 86, 2), 480u);
  EXPECT_EQ(ValueAt(saved, 90, 2), 0u);     // usDefaultChar: .notdef
  EXPECT_EQ(ValueAt(saved, 92, 2), 0x20u);  // usBreakChar: the space the font maps
  EXPECT_EQ(ValueAt(saved, 94, 2), 0u);  // usMaxContext: set later by the exporter
  EXPECT_EQ(table.usUpperPointSize, 40);
  EXPECT_EQ(table.achVendID, TTag("QUIL"));
  EXPECT_EQ(table.panose.Weight, 8);

  global.UseTypoMetrics = false;
  // Bit 7 is now set in the instance but switched off globally. The global setting wins, so 0x00A1
  // is exported as 0x0021.
  instance.fSelection = 0x00A1;
  table.ExportData(global, metrics, instance, calculated, true);
  EXPECT_EQ(table.fsSelection, 0x0021);
  EXPECT_EQ(Saved(table).size(), 86u);

  TVarInstance imported;
  // Reloads the bytes saved from the first export, not the symbol export that the table now holds,
  // so the selection comes back as 0xA0 with bit 7 intact.
  Load(table, saved);
  table.VarInstanceImport(imported);
  EXPECT_EQ(imported.fWeightClass, 700);
  EXPECT_EQ(imported.fSelection, 0xA0);
  EXPECT_EQ(imported.fPanose.Weight, 8);
}

TEST(OS2Table, ImportsGoToTheirTargets) {
  TTableOS_2 table;
  Load(table, Version0(1, 700) + Bytes({U32(0x80000001), U32(7)}));
  TGlobalMetrics global;
  // Starts false so that the true expected below can only come from the import.
  global.UseTypoMetrics = false;
  table.GlobalMetricsImport(global);
  EXPECT_EQ(global.FontEmbedding, 0);
  EXPECT_EQ(global.UnicodeRange1, 0x80000001u);
  EXPECT_EQ(global.UnicodeRange4, 4u);
  EXPECT_EQ(global.VendID, TTag("ABCD"));
  EXPECT_EQ(global.CodePageRange2, 7u);
  EXPECT_TRUE(global.UseTypoMetrics);  // fsSelection 0x00C0 has bit 7

  TVariationMetricsInterpolated metrics(TVarTuple{});
  table.VariationMetricsImport(metrics);
  // The table stores descent as a positive 512 and the metrics hold it negated, mirroring the
  // export.
  EXPECT_EQ(metrics.WinDescent(), -512);
  EXPECT_EQ(metrics.WinAscent(), 900);
  EXPECT_EQ(metrics.TypoDescender(), -240);
  EXPECT_EQ(metrics.SubscriptYOffset(), 75);
  EXPECT_EQ(metrics.StrikeoutPosition(), 260);

  TGeneralFontInfoItem item;
  table.AddGeneralFontInfo(item);
  EXPECT_EQ(item.Weight, 700);
  EXPECT_EQ(item.FontSelection, 0x00C0);
  EXPECT_TRUE(item.IsRegular);
  EXPECT_EQ(item.Italic, 0);
  EXPECT_TRUE(item.IsSymbol);  // code page bit 31

  // The code page value stays in memory, but version 0 has no such field, so bit 31 must no longer
  // mark the font as symbol.
  table.Version = 0;
  TGeneralFontInfoItem versionZero;
  table.AddGeneralFontInfo(versionZero);
  EXPECT_FALSE(versionZero.IsSymbol);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

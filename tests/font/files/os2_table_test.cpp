#include "font/files/tables/os2_table.h"

#include <gtest/gtest.h>

#include <string>

#include "table_test_support.h"

namespace quillane {
namespace {

using namespace table_testing;

// The 78 bytes of version 0 with a given version and weight class.
std::string Version0(uint16_t aVersion, uint16_t aWeight) {
  std::string bytes = Bytes({U16(aVersion), U16(480), U16(aWeight), U16(5), U16(0), U16(650), U16(600), U16(0),
                             U16(75), U16(650), U16(600), U16(0), U16(350), U16(50), U16(260), U16(0x0805)});
  bytes += std::string("\x02\x0B\x06\x03\x03\x08\x04\x02\x02\x04", 10);
  bytes += Bytes({U32(0x80000001), U32(2), U32(3), U32(4)}) + "ABCD";
  bytes += Bytes({U16(0x00C0), U16(32), U16(0xFFFD), U16(760), U16(-240), U16(200), U16(900), U16(512)});
  return bytes;
}

TEST(OS2Table, OldVersionsAreReadAsVersionFourWithTheMissingFields) {
  ASSERT_EQ(Version0(0, 0).size(), 78u);
  TTableOS_2 table;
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
  EXPECT_EQ(saved.substr(6, 72), Version0(0, 0).substr(6));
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
    size_t Size;
  } cases[] = {{0, 78}, {1, 86}, {2, 96}, {4, 96}, {5, 100}};
  for (const auto& c : cases) {
    TTableOS_2 table;
    table.Version = c.Version;
    EXPECT_EQ(Saved(table).size(), c.Size) << c.Version;
  }
}

TEST(OS2Table, ImportsGoToTheirTargets) {
  TTableOS_2 table;
  Load(table, Version0(1, 700) + Bytes({U32(0x80000001), U32(7)}));
  TGlobalMetrics global;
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

  table.Version = 0;
  TGeneralFontInfoItem versionZero;
  table.AddGeneralFontInfo(versionZero);
  EXPECT_FALSE(versionZero.IsSymbol);
}

}  // namespace
}  // namespace quillane

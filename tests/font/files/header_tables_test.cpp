/*
 * Checks the head, hhea, vhea and maxp tables of a font file both as bytes and against the font
 * model. The byte tests load a hand-made table, save it again and compare, which shows what
 * reading keeps and what writing forces. The model tests fill a table from metrics and calculated
 * properties and look at its fields or saved bytes for clamping and rounding. In the other
 * direction a table fills a fresh model object, which is compared with what went in.
 */
#include "font/files/tables/header_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "font/variation/var_instances.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// A head table as a font might carry it, with a wrong version and magic
// number and odd direction hint and data format.
std::string HeadBytes(uint32_t aVersion, uint32_t aMagic) {
  // The fields come to 54 bytes. The last three words, direction hint, location format and data
  // format, start at byte 48, where the first test below cuts the saved table.
  return Bytes({U32(aVersion), U32(0x00028000), U32(0x12345678), U32(aMagic), U16(0x000B), U16(1000),
                I64(3600000000), I64(3700000000), U16(-50), U16(-200), U16(1100), U16(900), U16(3), U16(9),
                U16(-2), U16(1), U16(5)});
}

TEST(HeadTable, WritesForcedValuesAndKeepsTheRest) {
  TTableHead head;
  Load(head, HeadBytes(0x00020000, 0));
  EXPECT_EQ(head.Version, 0x00020000u);  // reading keeps every value
  EXPECT_EQ(head.MagicNumber, 0u);
  EXPECT_EQ(head.FontRevision.Major, 2);
  EXPECT_EQ(head.FontRevision.Minor, 0x8000);
  EXPECT_EQ(head.Created, 3600000000);
  EXPECT_EQ(head.yMin, -200);
  EXPECT_EQ(head.IndexToLocFormat, 1);

  const std::string saved = Saved(head);
  ASSERT_EQ(saved.size(), 54u);
  // These bytes differ from the loaded ones in version and magic number, the two values that
  // writing replaces before byte 48. The checksum adjustment 0x12345678 lies in the same stretch
  // and must come through unchanged.
  const std::string expected = HeadBytes(0x00010000, 0x5F0F3CF5);
  // Only the direction hint (2) and the glyph data format (0) differ further.
  EXPECT_EQ(saved.substr(0, 48), expected.substr(0, 48));
  EXPECT_EQ(saved.substr(48), Bytes({U16(2), U16(1), U16(0)}));
}

TEST(HeadTable, NewTableHasTheDefaultsAndTheCreationTime) {
  TTableHead head;
  EXPECT_EQ(head.FontRevision.AsDouble(), 1.0);
  EXPECT_EQ(head.Flags, 3);
  EXPECT_EQ(head.UnitsPerEm, 2048);
  EXPECT_EQ(head.LowestRecPPEM, 7);
  EXPECT_GT(head.Created, int64_t{3786825600});  // after 2024-01-01
  EXPECT_EQ(head.Modified, head.Created);
}

TEST(HeadTable, GlobalMetricsImportTakesTheFontWideValues) {
  TTableHead head;
  Load(head, HeadBytes(0x00010000, 0x5F0F3CF5));
  TGlobalMetrics global;
  head.GlobalMetricsImport(global);
  EXPECT_EQ(global.FontRevision, head.FontRevision);
  EXPECT_EQ(global.UnitsPerEm, 1000);
  EXPECT_EQ(global.Created, 3600000000);
  EXPECT_EQ(global.Modified, 3700000000);
  EXPECT_EQ(global.LowestRecPPEM, 9);
  EXPECT_EQ(global.Flags, 0x0B);
}

TEST(HeadTable, MetricsExportTakesTheFontModel) {
  TGlobalMetrics global;
  global.FontRevision.Major = 3;
  global.UnitsPerEm = 1000;
  global.Created = 100;
  global.Modified = 200;
  global.Flags = 0x400B;
  TVarInstance instance;
  // Selection and Mac style number the same styles differently: bold 0x20 becomes 1, italic 1
  // becomes 2, underscore 2 becomes 4 and outlined 8 stays 8, together 0x0F. Regular, 0x40, has no
  // Mac style bit and adds nothing.
  instance.fSelection = 0x0020 | 0x0001 | 0x0002 | 0x0008 | 0x0040;  // bold italic underscore outlined regular
  TCalculatedProperties calculated;
  // The order is left, bottom, right, top. -10.5 is rounded to -10 and -300.5 to -300, and 40000
  // stops at 32767 instead of wrapping to -25536.
  calculated.BoundingBoxInfo.BoundingBox = {-10.5, -300.5, 40000, 1200.4};

  TTableHead head;
  head.IndexToLocFormat = 1;
  head.CheckSumAdjustment = 77;
  // The smallest size has a floor of 7: 6 is raised to it, while 7 and 9 pass as they are.
  const struct {
    int32_t Global;
    uint16_t Written;
  } sizes[] = {{6, 7}, {7, 7}, {9, 9}};
  for (const auto& s : sizes) {
    global.LowestRecPPEM = s.Global;
    head.MetricsExport(global, instance, calculated);
    EXPECT_EQ(head.LowestRecPPEM, s.Written) << s.Global;
  }
  EXPECT_EQ(head.FontRevision.Major, 3);
  EXPECT_EQ(head.UnitsPerEm, 1000);
  EXPECT_EQ(head.Created, 100);
  EXPECT_EQ(head.Modified, 200);
  EXPECT_EQ(head.Flags, 0x400B);
  EXPECT_EQ(head.MacStyle, 0x000F);
  EXPECT_EQ(head.xMin, -10);  // halves to even
  EXPECT_EQ(head.yMin, -300);
  EXPECT_EQ(head.xMax, 32767);
  EXPECT_EQ(head.yMax, 1200);
  EXPECT_EQ(head.IndexToLocFormat, 1);  // left to the exporter
  EXPECT_EQ(head.CheckSumAdjustment, 77u);

  // The second export into the same table must bring the style from 0x0F down to 1, so it is built
  // anew and not added to the old bits.
  instance.fSelection = 0x0020;
  head.MetricsExport(global, instance, calculated);
  EXPECT_EQ(head.MacStyle, 0x0001);
}

TEST(HheaTable, MetricsExportClampsTheExtremes) {
  TTableHhea hhea;
  TGlobalMetrics global;
  TVariationMetricsInterpolated metrics(TVarTuple{});
  metrics.SetCaretSlopeRise(100);
  metrics.SetCaretSlopeRun(-20);
  metrics.SetCaretOffset(3);
  TVariationMetricsExInterpolated extended(TVarTuple{});
  extended.SetAscender(800);
  extended.SetDescender(-200);
  extended.SetLineGap(90);
  TCalculatedProperties calculated;
  // The advance is an unsigned word and the bearings are signed ones, so 70000 stops at 65535,
  // -40000 at -32768 and 40000 at 32767.
  calculated.AdvanceWidthMax = 70000;
  calculated.MinLeftSideBearing = -40000;
  calculated.MinRightSideBearing = 40000;
  calculated.MaxXExtent = 1200;
  hhea.Reserved2 = 5;
  hhea.MetricsExport(global, metrics, extended, calculated, 42);
  EXPECT_EQ(Saved(hhea), Bytes({U32(0x00010000), U16(800), U16(-200), U16(90), U16(65535), U16(-32768), U16(32767),
                                U16(1200), U16(100), U16(-20), U16(3), U16(0), U16(0), U16(0), U16(0), U16(0),
                                U16(42)}));

  TTableHhea read;
  Load(read, Saved(hhea));
  TVariationMetricsInterpolated imported(TVarTuple{});
  TVariationMetricsExInterpolated importedEx(TVarTuple{});
  read.VariationMetricsImport(imported, importedEx);
  EXPECT_EQ(importedEx.Ascender(), 800);
  EXPECT_EQ(importedEx.Descender(), -200);
  EXPECT_EQ(importedEx.LineGap(), 90);
  EXPECT_EQ(imported.CaretSlopeRun(), -20);
}

TEST(VheaTable, SharesTheLayoutAndKeepsVersionAndLongCount) {
  TTableVhea vhea;
  EXPECT_EQ(Saved(vhea), Bytes({U32(0x00011000), U16(1854), U16(-434), U16(67), U16(0), U16(0), U16(0), U16(0),
                                U16(1), U16(0), U16(0), U16(0), U16(0), U16(0), U16(0), U16(0), U16(0)}));
  TVariationMetricsInterpolated metrics(TVarTuple{});
  metrics.SetVertTypoAscender(500);
  metrics.SetVertTypoDescender(-500);
  metrics.SetVertCaretSlopeRise(0);
  metrics.SetVertCaretSlopeRun(1);
  TCalculatedProperties calculated;
  // The unsigned advance is clamped from below too: -5 is written as 0.
  calculated.AdvanceHeightMax = -5;
  calculated.MinTopSideBearing = -40000;
  calculated.MaxYExtent = 900;
  // The vertical export takes no count, unlike the horizontal one that is handed 42, so the count
  // is set by hand and has to survive the export.
  vhea.NumOfLongVerMetrics = 7;
  vhea.MetricsExport(metrics, calculated);
  const std::string saved = Saved(vhea);
  EXPECT_EQ(saved, Bytes({U32(0x00011000), U16(500), U16(-500), U16(0), U16(0), U16(-32768), U16(0), U16(900),
                          U16(0), U16(1), U16(0), U16(0), U16(0), U16(0), U16(0), U16(0), U16(7)}));

  TTableVhea read;
  Load(read, saved);
  TVariationMetricsInterpolated imported(TVarTuple{});
  read.VariationMetricsImport(imported);
  EXPECT_EQ(imported.VertTypoAscender(), 500);
  EXPECT_EQ(imported.VertCaretSlopeRise(), 0);
  EXPECT_EQ(imported.VertCaretSlopeRun(), 1);
}

TEST(MaxpTable, VersionHalfIsReadAsOneWithZeroLimits) {
  TTableMaxp maxp;
  // A limit set beforehand shows that reading version 0.5 clears the limits: the 13 words after
  // the glyph count must be zero in the saved table.
  maxp.maxZones = 2;
  Load(maxp, Bytes({U32(0x00005000), U16(12)}));
  EXPECT_EQ(maxp.Version, TTableMaxp::kVersion10);
  const std::string saved = Saved(maxp);
  ASSERT_EQ(saved.size(), 32u);
  EXPECT_EQ(saved, Bytes({U32(0x00010000), U16(12)}) + std::string(26, '\0'));
}

TEST(MaxpTable, UnknownVersionsAreReadQuietlyAndRefusedOnWriting) {
  TTableMaxp maxp;
  maxp.maxStorage = 9;
  // The glyph count of an unknown version is still taken, but the 77 after it is not read as the
  // point limit. Unlike version 0.5, this leaves earlier limits alone, such as the 9 in
  // maxStorage.
  Load(maxp, Bytes({U32(0x00020000), U16(3), U16(77)}));
  EXPECT_EQ(maxp.Version, TTableMaxp::kVersion10);
  EXPECT_EQ(maxp.NumGlyphs, 3);
  EXPECT_EQ(maxp.maxPoints, 0);  // left as it was
  EXPECT_EQ(maxp.maxStorage, 9);

  // Reading has turned the version into 1.0, so the bad one is put in by hand. The message shows
  // its two halves, 2 and 1.
  maxp.Version = 0x00020001;
  try {
    Saved(maxp);
    ADD_FAILURE() << "version 2.x must not be written";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Unknown maxp table version (2,1)");
  }
}

TEST(MaxpTable, ExportDataSetsTheVersionAndTheHintingLimits) {
  TGlobalMetrics global;
  global.MaxTwilightPoints = 16;
  global.MaxStorage = 47;
  global.MaxStackElements = 300;
  TCalculatedProperties calculated;
  calculated.MaxPoints = 120;
  calculated.MaxComponentDepth = 2;
  calculated.MaxSizeOfInstructions = 999;

  TTableMaxp maxp;
  // With the fourth argument true the version is 0.5 and six bytes are saved; false gives version
  // 1.0 and 32 bytes. Without the last argument the hinting limits in the inputs are ignored: one
  // zone, no storage, no instructions.
  maxp.ExportData(global, calculated, 300, true, false);
  EXPECT_EQ(Saved(maxp), Bytes({U32(0x00005000), U16(300)}));
  EXPECT_EQ(maxp.maxPoints, 120);  // set for CFF fonts too, never written

  maxp.ExportData(global, calculated, 300, false, false);
  EXPECT_EQ(Saved(maxp).size(), 32u);
  EXPECT_EQ(maxp.maxZones, 1);
  EXPECT_EQ(maxp.maxStorage, 0);
  EXPECT_EQ(maxp.maxSizeOfInstructions, 0);

  // Two zones are kept and the other values become 1. This is not a clamp, since 3 gives 1 and not
  // 2.
  const struct {
    int32_t Global;
    uint16_t Written;
  } zones[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}};
  for (const auto& z : zones) {
    global.MaxZones = z.Global;
    maxp.ExportData(global, calculated, 300, false, true);
    EXPECT_EQ(maxp.maxZones, z.Written) << z.Global;
  }
  EXPECT_EQ(maxp.maxStorage, 47);
  EXPECT_EQ(maxp.maxStackElements, 300);
  EXPECT_EQ(maxp.maxSizeOfInstructions, 999);

  // The instruction size went in from the calculated properties but comes back in the global
  // metrics.
  TGlobalMetrics imported;
  maxp.GlobalMetricsImport(imported);
  EXPECT_EQ(imported.MaxTwilightPoints, 16);
  EXPECT_EQ(imported.MaxSizeOfInstructions, 999);
}

TEST(MaxpTable, AssignKeepsVersionHalf) {
  TTableMaxp source;
  source.ExportData(TGlobalMetrics{}, TCalculatedProperties{}, 5, true, false);
  source.maxContours = 4;
  TTableMaxp copy;
  // Assigning is not reading: version 0.5 stays 0.5, and a limit that this version does not write
  // is copied as well.
  copy.Assign(source);
  EXPECT_EQ(copy.Version, TTableMaxp::kVersion05);
  EXPECT_EQ(copy.NumGlyphs, 5);
  EXPECT_EQ(copy.maxContours, 4);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

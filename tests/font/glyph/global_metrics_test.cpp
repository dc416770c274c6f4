/*
 * Checks the record of font-wide metrics: its defaults, its copying and comparing, and the block
 * it writes to and reads from a stream. One helper fills a record with values that the tests then
 * follow through Assign, SaveToStream and LoadFromStream. The second argument of LoadFromStream
 * chooses the layout, 20 for the blocks SaveToStream writes and 14 for the older one built by hand
 * here. Loading starts at the stream's position, so each test rewinds first, and a failed load
 * must leave the record as it was. The last test checks that interpolated metric records hold a
 * tuple of their own.
 */
#include "font/glyph/global_metrics.h"

#include <gtest/gtest.h>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The two derived metrics also fix the length of the saved block: the version 5 test cuts off a
// tail computed for exactly two.
void Fill(TGlobalMetrics& aMetrics) {
  aMetrics.FontRevision.SetDouble(1.5);
  aMetrics.UnitsPerEm = 2048;
  aMetrics.Created = 3600;
  aMetrics.Modified = 7200;
  aMetrics.Flags = 11;
  aMetrics.DataDlng = "Latn";
  aMetrics.MaxStorage = 64;
  aMetrics.UnicodeRange4 = 0x80000000u;
  aMetrics.VendID = "QL";
  aMetrics.UseTypoMetrics = false;
  aMetrics.UpperOpticalPointSize = 72;
  aMetrics.FontName.SetDefaultName("Quill");
  aMetrics.NameVarPostScriptPrefix.ForceName(1031, "Feder");
  aMetrics.ReadPostFixedPitch = 0x100;
  // A stored false is not the same as no value. The round trip has to bring back an optional that
  // is set and holds false.
  aMetrics.ReadCFFFixedPitch = false;
  aMetrics.DerivedMetrics = {{TTag("hcld"), 100}, {TTag("hcla"), -5}};
}

TEST(TGlobalMetrics, DefaultsAndTheLastResortBit) {
  TGlobalMetrics metrics;
  EXPECT_FALSE(metrics.LastResort());
  EXPECT_TRUE(metrics.UseTypoMetrics);
  EXPECT_EQ(metrics.FontEmbedding, 8);
  EXPECT_EQ(metrics.LowestRecPPEM, 7);
  EXPECT_EQ(metrics.UnitsPerEm, 0);
  EXPECT_EQ(metrics.FontName.Count(), 0);
  metrics.Flags = 3;
  metrics.SetLastResort(true);
  // 16387 is 16384 + 3: the last resort mark is bit 14, and the two low flags stay as they were.
  EXPECT_EQ(metrics.Flags, 16387);
  EXPECT_TRUE(metrics.LastResort());
  metrics.SetLastResort(false);
  EXPECT_EQ(metrics.Flags, 3);
}

TEST(TGlobalMetrics, AssignEqualsAndStreamRoundTrip) {
  TGlobalMetrics source;
  Fill(source);
  TGlobalMetrics copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.Equals(source));
  EXPECT_EQ(copy.VendID, TTag("QL"));
  // Only one nested name differs now, so Equals has to look into the name lists too.
  copy.NameVarPostScriptPrefix.ForceName(1031, "Kiel");
  EXPECT_FALSE(copy.Equals(source));

  TMemoryStream stream;
  source.SaveToStream(stream);
  TGlobalMetrics read;
  stream.SetPosition(0);
  read.LoadFromStream(stream, 20);
  // Ending exactly at the end shows that loading consumes as many bytes as saving wrote.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(read.UnitsPerEm, 2048);
  EXPECT_EQ(read.FontRevision.AsDouble(), 1.5);
  EXPECT_EQ(read.Modified, 7200);
  EXPECT_EQ(read.DataDlng, "Latn");
  EXPECT_EQ(read.MaxStorage, 64);
  EXPECT_EQ(read.UnicodeRange4, 0x80000000u);
  EXPECT_FALSE(read.UseTypoMetrics);
  EXPECT_EQ(read.FontName.DefaultName(), "Quill");
  // The vendor comes back as four characters.
  EXPECT_EQ(read.VendID, TTag("QL  "));
  EXPECT_EQ(read.NameVarPostScriptPrefix.NameByLanguage(1031), "Feder");
  EXPECT_EQ(read.ReadPostFixedPitch, std::optional<uint32_t>(0x100));
  EXPECT_EQ(read.ReadCFFFixedPitch, std::optional<bool>(false));
  EXPECT_TRUE(read.IsDerivedMetric(TTag("hcld"), 100));
  EXPECT_TRUE(read.IsDerivedMetric(TTag("hcla"), -5));
  EXPECT_FALSE(read.IsDerivedMetric(TTag("hcld"), 101));
  // The record equals its source although one vendor tag is "QL" and the other came back padded as
  // "QL  ".
  EXPECT_TRUE(read.Equals(source));
}

// A block of version 5 (before what an import read or derived was kept)
// ends after the names: it loads, and the font is saved as one made from
// pages would be.
TEST(TGlobalMetrics, VersionFiveBlocksLoadWithoutWhatTheImportRead) {
  TGlobalMetrics source;
  Fill(source);
  TMemoryStream stream;
  source.SaveToStream(stream);
  // The version 6 block with its own version set to 5 and its last part
  // (flags, post's value, two derived metrics) cut.
  const int64_t size = stream.Size() - (1 + 4 + 4 + 2 * 8);
  TMemoryStream old;
  WriteInt32(old, 5);
  // The first 4 bytes held the old version number, which the 5 just written replaces, so copying
  // starts behind them and is 4 bytes shorter.
  old.WriteBuffer(static_cast<const uint8_t*>(stream.Memory()) + 4, size - 4);
  old.SetPosition(0);
  TGlobalMetrics read;
  // The record starts with the imported values set, so their absence afterwards proves that
  // loading cleared them.
  read.Assign(source);
  read.LoadFromStream(old, 20);
  EXPECT_EQ(old.Position(), old.Size());
  EXPECT_EQ(read.UpperOpticalPointSize, 72);
  EXPECT_EQ(read.NameVarPostScriptPrefix.NameByLanguage(1031), "Feder");
  EXPECT_FALSE(read.ReadPostFixedPitch.has_value());
  EXPECT_FALSE(read.ReadCFFFixedPitch.has_value());
  EXPECT_TRUE(read.DerivedMetrics.empty());
}

TEST(TGlobalMetrics, OldContainerBlocksGetDefaultLimitsAndKeepWhatTheyLack) {
  // The block of an old container: the revision as a Double and no version
  // of its own, hence the skipped fields of the oldest layout.
  TMemoryStream stream;
  WriteDouble(stream, 2.25);
  WriteInt32(stream, 1000);
  WriteInt64BE(stream, 1);
  WriteInt64BE(stream, 2);
  WriteInt32(stream, 9);
  WriteInt32(stream, 0);
  // The filler is 0xEE and not zero, so a field wrongly read from skipped bytes would show up in
  // the checks below.
  for (int i = 0; i < 12; ++i) WriteUInt8(stream, 0xEE);
  WriteUTF16BEStringPrefixed(stream, "");
  WriteUTF16BEStringPrefixed(stream, "Grek");
  for (int i = 0; i < 4 + 18; ++i) WriteUInt8(stream, 0xEE);
  WriteInt32(stream, 4);
  for (int i = 0; i < 4; ++i) WriteUInt8(stream, 0xEE);
  // The values 1 to 6 identify the fields: the first lands in CodePageRange1, the last in
  // UnicodeRange4.
  for (int i = 0; i < 6; ++i) WriteInt32(stream, i + 1);
  WriteTag(stream, "ABCD");
  WriteInt32(stream, 8);
  WriteInt32(stream, 24);

  TGlobalMetrics metrics;
  // Not the default, so the check below can tell a value that was kept from one that was reset.
  metrics.UseTypoMetrics = false;
  metrics.FontName.SetDefaultName("Kept");
  stream.SetPosition(0);
  metrics.LoadFromStream(stream, 14);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(metrics.FontRevision.AsDouble(), 2.25);
  EXPECT_EQ(metrics.UnitsPerEm, 1000);
  EXPECT_EQ(metrics.LowestRecPPEM, 9);
  EXPECT_EQ(metrics.DataSlng, "Grek");
  // The block holds none of these limits; loading the old layout puts fixed values in their place.
  EXPECT_EQ(metrics.MaxZones, 2);
  EXPECT_EQ(metrics.MaxTwilightPoints, 500);
  EXPECT_EQ(metrics.MaxStorage, 1000);
  EXPECT_EQ(metrics.MaxFunctionDefs, 300);
  EXPECT_EQ(metrics.MaxInstructionDefs, 0);
  EXPECT_EQ(metrics.MaxStackElements, 10000);
  EXPECT_EQ(metrics.MaxSizeOfInstructions, 30000);
  EXPECT_EQ(metrics.FontEmbedding, 4);
  EXPECT_EQ(metrics.CodePageRange1, 1u);
  EXPECT_EQ(metrics.UnicodeRange4, 6u);
  EXPECT_EQ(metrics.VendID, TTag("ABCD"));
  EXPECT_FALSE(metrics.UseTypoMetrics);
  EXPECT_EQ(metrics.LowerOpticalPointSize, 8);
  EXPECT_EQ(metrics.UpperOpticalPointSize, 24);
  EXPECT_EQ(metrics.FontName.DefaultName(), "Kept");
}

TEST(TGlobalMetrics, ACutBlockRaisesAndChangesNothing) {
  TGlobalMetrics source;
  Fill(source);
  TMemoryStream stream;
  source.SaveToStream(stream);
  // The cuts fall near the start, further in, and two bytes before the end. Even the last one,
  // with nearly everything read, must not change the record.
  for (int64_t keep : {int64_t{6}, int64_t{40}, stream.Size() - 2}) {
    TMemoryStream cut;
    cut.WriteBuffer(stream.Memory(), keep);
    cut.SetPosition(0);
    TGlobalMetrics metrics;
    metrics.UnitsPerEm = 1000;
    EXPECT_THROW(metrics.LoadFromStream(cut, 20), EReadError) << keep;
    EXPECT_EQ(metrics.UnitsPerEm, 1000);
    EXPECT_EQ(metrics.FontName.Count(), 0);
  }
}

TEST(MetricLayers, InterpolatedRecordsKeepTheirOwnTuple) {
  TVarTuple tuple;
  tuple.AddRange({0.5, -1});
  TVariationMetricsInterpolated metrics(tuple);
  TVariationMetricsExInterpolated metricsEx(tuple);
  // Changing the caller's tuple after construction shows that both records copied it and keep no
  // reference.
  tuple.Put(0, 0.25);
  EXPECT_EQ(metrics.Tuple().Items(), (std::vector<double>{0.5, -1}));
  EXPECT_EQ(metricsEx.Tuple().Items(), (std::vector<double>{0.5, -1}));
  EXPECT_EQ(metrics.LayerType(), ltInterpolated);
  EXPECT_EQ(metricsEx.LayerType(), ltInterpolated);
  EXPECT_FALSE(metrics.IsMaster());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The readers of older project data: the naming record, and the
// generation-13 glyph outlines and properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/project_stream.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/var_instances.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr int32_t kGerman = 1031;

// Strings of the naming record: "s1", "s2", ... in stream order.
void WriteStrings(TStream& aStream, int32_t aCount) {
  for (int32_t i = 1; i <= aCount; ++i) WriteUnicodeString(aStream, "s" + std::to_string(i));
}

// Global is a reference into Font, so Font has to stay declared before it. A copy of the struct
// would still refer to the metrics of the struct it was copied from.
struct TNamingTargets {
  TFontContainer Font;
  TGlobalMetrics& Global = Font.GlobalMetrics();
  TVarInstance Instance;
};

TEST(LegacyProject, ANamingRecordOfVersionZeroSetsNothing) {
  TNamingTargets targets;
  targets.Global.NameCopyright.SetDefaultName("kept");
  TMemoryStream stream;
  WriteInt32(stream, 0);
  WriteUnicodeString(stream, "not read");
  stream.SetPosition(0);
  TFontNaming naming;
  naming.LoadFromStream(stream, targets.Global, targets.Instance);
  // Four bytes are the version number alone, so the string behind it stays unread.
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_EQ(naming.NameInfoList().Count(), 0);
  EXPECT_EQ(targets.Global.NameCopyright.DefaultName(), "kept");
  EXPECT_EQ(targets.Instance.fNameFullFontName.Count(), 0);
}

TEST(LegacyProject, ANamingRecordOfVersionTwoSetsTheTwentyTwoNames) {
  TNamingTargets targets;
  // These two names get texts beforehand because a version 2 record has no strings for them.
  // Finding both again at the end shows that the reader leaves them alone instead of emptying
  // them.
  targets.Global.NamePaletteBackgroundLight.SetDefaultName("light");
  targets.Global.NameVarPostScriptPrefix.SetDefaultName("prefix");
  TMemoryStream stream;
  WriteInt32(stream, 2);
  WriteStrings(stream, 22);
  stream.SetPosition(0);
  TFontNaming naming;
  naming.LoadFromStream(stream, targets.Global, targets.Instance);
  // Reaching the end proves that all 22 strings are consumed, including those with no row in the
  // table below, such as s7 and s10.
  EXPECT_EQ(stream.Position(), stream.Size());
  const struct {
    const TSingleNameList& List;
    const char* Text;
  } kCases[] = {{targets.Instance.fNameFullFontName, "s1"},
                {targets.Instance.fNameFontFamily, "s2"},
                {targets.Global.NameCopyright, "s3"},
                {targets.Instance.fNameFontSubfamily, "s4"},
                {targets.Global.FontName, "s5"},
                {targets.Instance.fStyleName, "s6"},
                {targets.Instance.fNameWWSSubfamily, "s8"},
                {targets.Instance.fNameVersion, "s9"},
                {targets.Instance.fNamePostScript, "s11"},
                {targets.Instance.fNameCompatibleFull, "s13"},
                {targets.Global.NameSample, "s14"},
                {targets.Global.NameTrademark, "s15"},
                {targets.Global.NameVendorURL, "s19"},
                {targets.Global.NameDescription, "s22"},
                {targets.Global.NamePaletteBackgroundLight, "light"},
                {targets.Global.NameVarPostScriptPrefix, "prefix"}};
  for (const auto& test : kCases) EXPECT_EQ(test.List.DefaultName(), test.Text);
}

TEST(LegacyProject, CustomNamesAreMergedAfterTheStoredTexts) {
  TNamingTargets targets;
  TMemoryStream stream;
  WriteInt32(stream, 7);
  TNameInfoList custom;
  // The custom list stands before the strings in the record. Name 16 ends up in FontName beside
  // the default text s5, and name 25 in NameVarPostScriptPrefix beside s25, so setting the default
  // texts must not throw away the German entries.
  custom.AddName(kGerman, 16, "Schrift");
  custom.AddName(kGerman, 25, "Vorsatz");
  custom.SaveToStream(stream);
  WriteUInt8(stream, 1);
  // Version 7 carries 25 strings where version 2 has 22, which is why NameVarPostScriptPrefix gets
  // a text here and kept its old one there.
  WriteStrings(stream, 25);
  stream.SetPosition(0);
  TFontNaming naming;
  naming.LoadFromStream(stream, targets.Global, targets.Instance);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(targets.Global.FontName.DefaultName(), "s5");
  EXPECT_EQ(targets.Global.FontName.NameByLanguage(kGerman), "Schrift");
  EXPECT_EQ(targets.Global.NameVarPostScriptPrefix.DefaultName(), "s25");
  EXPECT_EQ(targets.Global.NameVarPostScriptPrefix.NameByLanguage(kGerman), "Vorsatz");
}

TEST(LegacyProject, ADamagedNamingRecordRaisesAndSetsNothing) {
  TNamingTargets targets;
  TMemoryStream stream;
  WriteInt32(stream, 2);
  // One string short of the 22 that version 2 needs. The first 21 can be read, yet s1 must not
  // show up in the instance, so that text may not be stored before the whole record has been read.
  WriteStrings(stream, 21);
  stream.SetPosition(0);
  TFontNaming naming;
  EXPECT_THROW(naming.LoadFromStream(stream, targets.Global, targets.Instance), EReadError);
  EXPECT_EQ(targets.Instance.fNameFullFontName.Count(), 0);
}

TEST(LegacyProject, TheFontNamesSectionGoesToTheDefaultInstance) {
  TFontContainer font;
  font.Init(false, 0);
  TMemoryStream stream;
  WriteInt32(stream, 1);
  // Three strings are enough for a version 1 record. They are split by owner: s2 goes to the
  // default instance, s3 to the metrics of the whole font.
  WriteStrings(stream, 3);
  stream.SetPosition(0);
  font.LoadFontNamesFromStream(stream);
  EXPECT_EQ(font.VarInstances().Count(), 1);
  EXPECT_EQ(font.GetDefaultVarInstance()->fNameFontFamily.DefaultName(), "s2");
  EXPECT_EQ(font.GlobalMetrics().NameCopyright.DefaultName(), "s3");
}

// One properties record of the given version.
void WriteProperties(TStream& aStream, int32_t aVersion, const std::string& aName, int32_t aTag,
                     const std::string& aRSB) {
  // A higher version appends its fields to those of the lower ones, so the checks must stay in
  // ascending order. The tag, type and component count go through WriteInt32, the metrics and
  // export options through the big-endian writers, and the reader has to use the same mix.
  WriteUTF16BEStringPrefixed(aStream, aName);
  WriteInt32(aStream, aTag);
  if (aVersion > 1) {
    WriteInt32(aStream, gotMark);
    WriteInt32(aStream, 4);
  }
  if (aVersion > 2)
    for (const int32_t value : {20, 600, 30, 1000}) WriteInt32BE(aStream, value);
  if (aVersion > 3) WriteUInt16BE(aStream, 1u << eoWeb);
  if (aVersion > 4) WriteUInt8(aStream, 1);
  if (aVersion > 5) {
    WriteUTF16BEStringPrefixed(aStream, "=a");
    WriteUTF16BEStringPrefixed(aStream, aRSB);
    WriteUTF16BEStringPrefixed(aStream, "");
  }
}

TEST(LegacyProject, GlyphPropertiesOfGenerationThirteen) {
  TFontContainer font;
  font.Init(false, 0);
  TMemoryStream stream;
  WriteInt32(stream, 5);
  WriteInt32(stream, 0);
  WriteProperties(stream, 5, "first", 0, "");
  WriteProperties(stream, 5, "second", 3, "");
  stream.SetPosition(0);
  font.BeginUpdate();
  // The glyph gets a tag first so that the stored 0 of its record has something to remove;
  // otherwise ttNone could simply be the initial state.
  font.Glyph(0)->TagObject().SetTagIndex(1);
  font.EndUpdate(false);
  font.LoadGlyphPropsFromStreamLL13(stream, 2);
  EXPECT_EQ(stream.Position(), stream.Size());

  const TGlyphContainer& first = *font.Glyph(0);
  EXPECT_EQ(first.Name(), "first");
  EXPECT_EQ(first.TagObject().TagType(), ttNone);
  EXPECT_EQ(first.OTType(), gotMark);
  EXPECT_EQ(first.LigaCompCount(), 4);
  EXPECT_EQ(first.ExportOptions(), TGlyphExportOptions({eoWeb}));
  EXPECT_TRUE(first.AutoAttach());
  const TOutlineMetrics& metrics = first.Layers().DefaultMaster()->Metrics();
  EXPECT_EQ(metrics.IntValueAW(), 600);
  EXPECT_EQ(metrics.IntValueAH(), 1000);
  EXPECT_EQ(font.Glyph(1)->Name(), "second");
  // Stored tags count from one and 0 means no tag, so the 3 written for this glyph becomes index
  // 2.
  EXPECT_EQ(font.Glyph(1)->TagObject().TagIndex(), 2);

  // Version 0 reads nothing more.
  TMemoryStream empty;
  WriteInt32(empty, 0);
  WriteInt32(empty, 99);
  empty.SetPosition(0);
  font.LoadGlyphPropsFromStreamLL13(empty, 2);
  EXPECT_EQ(empty.Position(), 4);
}

TEST(LegacyProject, FormulasOfGenerationThirteenTargetTheGlyphWhenNotEmpty) {
  TFontContainer font;
  font.Init(false, 0);
  TGlyphContainer& glyph = *font.Glyph(1);
  TOutlineMetrics& metrics = glyph.Layers().DefaultMaster()->Metrics();
  // Both targets are set to etValue up front, so that the checks below can tell an untouched
  // target from one the loader switched to etGlyph, as it does for the left bearing with "=a".
  metrics.SetTargetRSB(etValue);
  metrics.SetTargetAW(etValue);
  TMemoryStream stream;
  WriteProperties(stream, 6, "glyph", 1, "");
  stream.SetPosition(0);
  font.BeginUpdate();
  glyph.LoadPropertiesFromStreamLL13(stream, 6);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(glyph.ExpressionLSB(), "=a");
  EXPECT_EQ(glyph.ExpressionRSB(), "");
  EXPECT_EQ(metrics.TargetLSB(), etGlyph);
  // Empty formulas leave their targets as they were.
  EXPECT_EQ(metrics.TargetRSB(), etValue);
  EXPECT_EQ(metrics.TargetAW(), etValue);
  glyph.SetExpressionLSB("");
  font.EndUpdate(false);
}

TEST(LegacyProject, GlyphOutlinesOfGenerationThirteenFillTheGlyphsThere) {
  TFontContainer font;
  font.Init(false, 0);
  TMemoryStream stream;
  WriteUInt32BE(stream, 1);
  WriteUInt32BE(stream, 2);
  // The two offsets are the ends of the records, counted from the start of the stream. The header
  // takes 4 + 4 + 2 * 4 = 16 bytes and a record 2 + 4 + 4 = 10, so the first ends at 26 and the
  // second at 36.
  WriteUInt32BE(stream, 26);
  WriteUInt32BE(stream, 36);
  WriteUInt16BE(stream, 0);  // an empty outline
  WriteInt32BE(stream, 0);
  WriteInt32BE(stream, 700);
  WriteUInt16BE(stream, 0);
  WriteInt32BE(stream, 0);
  WriteInt32BE(stream, 300);
  stream.SetPosition(0);
  font.LoadGlyphOutlinesFromStreamLL13(stream, false);
  EXPECT_EQ(stream.Position(), 36);
  EXPECT_EQ(font.Glyph(0)->Layers().DefaultMaster()->Metrics().IntValueAW(), 700);
  EXPECT_EQ(font.Glyph(1)->Layers().DefaultMaster()->Metrics().IntValueAW(), 300);

  // More listed glyphs than the font has: refused before anything is read.
  TMemoryStream tooMany;
  WriteUInt32BE(tooMany, 1);
  WriteUInt32BE(tooMany, 3);
  // All three table entries are present, so the refusal comes from the count of 3 against the
  // font's two glyphs and not from a table that is cut short.
  for (int i = 0; i < 3; ++i) WriteUInt32BE(tooMany, 0);
  tooMany.SetPosition(0);
  EXPECT_THROW(font.LoadGlyphOutlinesFromStreamLL13(tooMany, false), EReadError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

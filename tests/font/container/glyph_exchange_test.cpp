// The glyph data record and the universal layer record: what the flags
// take over, the code-point rules and the layers they create.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/layout/model/feature_set.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;
using container_test::CodePointsOf;

// Copies the whole stream from its first byte, whatever its current position is.
std::string Bytes(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

// A font with .notdef, space, A (U+0041, also U+0061) and B (U+0042).
struct TExchangeFont {
  // Builds the same small font each time, so source and target agree in glyph order and names and
  // a test can tell loaded values from existing ones. The update is closed at the end, and each
  // test opens its own.
  TExchangeFont() {
    Font.Init(false, 0);
    Font.BeginUpdate();
    Font.AddDefaultPalette();
    A = Font.AddCharacterEx(0x41);
    // Maps a second code point to the glyph that already has U+0041; the code-point rules need a
    // glyph with more than one.
    Font.AddCharacter(0x61, A->GlyphIndex());
    AddBox(*A, 0, 0, 500, 700);
    B = Font.AddCharacterEx(0x42);
    A->SetName("A");
    B->SetName("B");
    Font.EndUpdate(false);
  }
  TFontContainer Font;
  // Both pointers refer to glyphs owned by Font and are valid as long as it lives.
  TGlyphContainer* A = nullptr;
  TGlyphContainer* B = nullptr;
};

// The record of a glyph named "B" with code points U+0042 and U+0043 and
// every property set.
void WriteSourceRecord(TMemoryStream& aStream) {
  // The source font is gone when this function returns, so the record must carry all it needs by
  // value or by name, not by reference to the font.
  TExchangeFont source;
  source.Font.BeginUpdate();
  TGlyphContainer& glyph = *source.B;
  source.Font.AddCharacter(0x43, glyph.GlyphIndex());
  glyph.SetGlyphNote("from elsewhere");
  glyph.TagObject().SetTagIndex(3);
  glyph.SetExportOptions({eoNone});
  glyph.SetOTType(gotMark);
  glyph.SetLigaCompCount(5);
  glyph.SetAutoAttach(true);
  glyph.SetExpressionRSB("=A");
  // Layer glyph 1 is the space and 2 is the palette entry; the loading test looks for exactly
  // these two.
  source.Font.AddColorLayer(glyph.GlyphIndex(), 1, 2);
  glyph.ColorSVGDocument().WriteBuffer(std::string("<svg/>"));
  source.Font.EndUpdate(false);
  glyph.SaveGlyphDataToStream(aStream);
  // Saving must leave the position behind the last byte written. The stream is then rewound, so
  // callers can load from it directly.
  EXPECT_EQ(aStream.Position(), aStream.Size());
  aStream.SetPosition(0);
}

TEST(GlyphExchange, NoFlagsChangeNothingAndEndAtTheRecordsEnd) {
  TMemoryStream record;
  WriteSourceRecord(record);
  record.Seek(0, soEnd);
  // Five bytes of foreign data follow the record. The reader must stop in front of them, which is
  // why the expected position is the size minus 5.
  record.WriteBuffer(std::string("after"));
  record.SetPosition(0);
  TExchangeFont target;
  // Remembered from the target itself, so the check does not depend on which type a new glyph has.
  const TGlyphOpenTypeType type = target.A->OTType();
  target.Font.BeginUpdate();
  // Empty sets and cpfNone select nothing, but the record is still read to its end, so a caller
  // can skip records in a sequence this way.
  target.A->LoadGlyphDataFromStream(record, {}, {}, cpfNone);
  target.Font.EndUpdate(false);
  EXPECT_EQ(record.Position(), record.Size() - 5);
  EXPECT_EQ(target.A->Name(), "A");
  EXPECT_EQ(target.A->GlyphNote(), "");
  EXPECT_EQ(target.A->OTType(), type);
  EXPECT_EQ(CodePointsOf(*target.A), (std::vector<int32_t>{0x41, 0x61}));
  EXPECT_EQ(target.A->ColorGlyphs().Count(), 0);
}

TEST(GlyphExchange, TheFlagsTakeOverTheProperties) {
  TMemoryStream record;
  WriteSourceRecord(record);
  TExchangeFont target;
  target.Font.BeginUpdate();
  // cpfNone keeps the code points out of this test; they have rules of their own below.
  target.A->LoadGlyphDataFromStream(record, {gpfName, gpNoteTagExport, gpType, gpAllLayers, gpExpressions, gpOutlineColor},
                                    {}, cpfNone);
  target.Font.EndUpdate(false);
  TGlyphContainer& glyph = *target.A;
  // "B" is taken in the target: the name is numbered.
  EXPECT_NE(glyph.Name(), "B");
  // A result of 0 means that the new name begins with B; which number follows is left open.
  EXPECT_EQ(glyph.Name().rfind("B", 0), 0u);
  EXPECT_EQ(glyph.GlyphNote(), "from elsewhere");
  EXPECT_EQ(glyph.TagObject().TagIndex(), 3);
  EXPECT_EQ(glyph.ExportOptions(), TGlyphExportOptions({eoNone}));
  EXPECT_EQ(glyph.OTType(), gotMark);
  EXPECT_EQ(glyph.LigaCompCount(), 5);
  EXPECT_TRUE(glyph.AutoAttach());
  EXPECT_EQ(glyph.ExpressionRSB(), "=A");
  // The colour layer names the space glyph, which the target finds by name.
  ASSERT_EQ(glyph.ColorGlyphs().Count(), 1);
  EXPECT_EQ(glyph.ColorGlyphs().GetItem(0).Glyph(), target.Font.Glyph(1));
  EXPECT_EQ(glyph.ColorGlyphs().GetItem(0).PaletteEntryIndex(), 2);
  EXPECT_EQ(Bytes(glyph.ColorSVGDocument()), "<svg/>");
}

// The record lists U+0042 and U+0043. In the target, A holds U+0041 and U+0061 and B holds U+0042,
// so one listed code point is taken and the other free, and each rule gives a different result.
TEST(GlyphExchange, CodePointRules) {
  const struct {
    TCharacterPropertyFlag Flag;
    std::vector<int32_t> A;
    std::vector<int32_t> B;
  } kCases[] = {
      // Only U+0043 is free: U+0042 stays with B.
      {cpfKeep, {0x41, 0x43, 0x61}, {0x42}},
      // The listed code points move to A, which loses its own.
      {cpfOverrule, {0x42, 0x43}, {}},
      // The listed code points move to A, which keeps its own.
      {cpfAdd, {0x41, 0x42, 0x43, 0x61}, {}},
  };
  for (const auto& test : kCases) {
    TMemoryStream record;
    WriteSourceRecord(record);
    // Loading moves code points between glyphs, so each rule starts from a fresh font.
    TExchangeFont target;
    target.Font.BeginUpdate();
    target.A->LoadGlyphDataFromStream(record, {}, {}, test.Flag);
    target.Font.EndUpdate(false);
    std::vector<int32_t> a = CodePointsOf(*target.A);
    // The order of the code points depends on how they were added; sorting makes the comparison
    // independent of it.
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, test.A) << test.Flag;
    EXPECT_EQ(CodePointsOf(*target.B), test.B) << test.Flag;
    EXPECT_EQ(record.Position(), record.Size());
  }
}

TEST(GlyphExchange, ARecordPointingPastTheStreamIsRefused) {
  TMemoryStream record;
  WriteSourceRecord(record);
  const std::string whole = Bytes(record);
  // Drops the last byte, so the end the record announces lies one byte beyond the stream.
  TBytesStream cut(TBytes(whole.begin(), whole.end() - 1));
  TExchangeFont target;
  target.Font.BeginUpdate();
  // The refusal comes before any property is applied: gpfName was requested, yet the name is still
  // A afterwards. The update stays open after the exception and has to be ended as usual.
  EXPECT_THROW(target.A->LoadGlyphDataFromStream(cut, {gpfName}, {}, cpfNone), EReadError);
  target.Font.EndUpdate(false);
  EXPECT_EQ(target.A->Name(), "A");
}

// Moves one glyph instance, its outline and an anchor, from one font's default master to a second
// master of another font, scaled on the way.
TEST(GlyphExchange, AUniversalRecordCreatesTheMissingMasterLayer) {
  TExchangeFont source;
  TAnchorClass* top = source.Font.GetFeatureSet().AnchorClasses().ForceClass("top");
  TFontMaster* sourceMaster = source.Font.FontMasters().DefaultMaster();
  TOTGPOSAnchor& anchor = source.Font.GetFeatureSet().Anchors().ForceAnchor(source.A, top, false, 0, sourceMaster);
  anchor.SetXCoord(250);
  anchor.SetYCoord(701);
  TMemoryStream record;
  source.A->SaveInstanceToUniversalStream(record, sourceMaster);
  EXPECT_EQ(record.Position(), record.Size());

  TExchangeFont target;
  TVarTuple tuple;
  TFontMaster& second = target.Font.FontMasters().AddMaster(tuple);
  // Adding a master does not give the existing glyphs a layer for it, so the layer found after
  // loading must have been created by the load.
  ASSERT_EQ(target.A->Layers().FindByMaster(&second), nullptr);
  record.SetPosition(0);
  target.Font.BeginUpdate();
  // The scale of 2.0 applies to the anchor coordinates: 250 becomes 500 and 701 becomes 1402.
  target.A->LoadInstanceFromUniversalStream(record, &second, false, 2.0, {gpOutline, gpAnchors}, {});
  target.Font.EndUpdate(false);
  TGlyphLayerMaster* layer = target.A->Layers().FindByMaster(&second);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->Outline().Elements().Count(), 1);
  // Anchor classes belong to their font, so the class is looked up by name in the target; the
  // pointer from the source would not fit.
  TAnchorClass* targetTop = target.Font.GetFeatureSet().AnchorClasses().ForceClass("top");
  const TOTGPOSAnchor* read = target.Font.GetFeatureSet().Anchors().FindAnchor(target.A, targetTop, false, 0, &second);
  ASSERT_NE(read, nullptr);
  // Scaled by 2; 701 * 2 stays exact, the rounding is halves to even.
  EXPECT_EQ(read->XCoord(), 500);
  EXPECT_EQ(read->YCoord(), 1402);
}

TEST(GlyphExchange, AnchorsOfALayerWithoutItsOwnAreComputed) {
  // Only the default master holds the anchor: the record of the second
  // master carries the anchor computed for it, here the default's.
  TExchangeFont source;
  TAnchorClass* top = source.Font.GetFeatureSet().AnchorClasses().ForceClass("top");
  TOTGPOSAnchor& anchor = source.Font.GetFeatureSet().Anchors().ForceAnchor(
      source.A, top, false, 0, source.Font.FontMasters().DefaultMaster());
  anchor.SetXCoord(250);
  anchor.SetYCoord(701);
  TVarTuple tuple;
  // The master is added after the anchor was set, so the anchor exists for the default master
  // only.
  TFontMaster& second = source.Font.FontMasters().AddMaster(tuple);
  TMemoryStream record;
  source.Font.GetFeatureSet().Anchors().SaveToUniversalStreamInstance(record, source.A, &second);

  TExchangeFont target;
  record.SetPosition(0);
  TFontMaster* targetMaster = target.Font.FontMasters().DefaultMaster();
  // The anchor was written for the second master but is read into the target's default master: the
  // record is not tied to the master it came from. Scale 1.0 leaves 250 and 701 as they are.
  target.Font.GetFeatureSet().Anchors().LoadFromUniversalStreamInstance(record, target.A, 1.0, targetMaster);
  EXPECT_EQ(record.Position(), record.Size());
  TAnchorClass* targetTop = target.Font.GetFeatureSet().AnchorClasses().ForceClass("top");
  const TOTGPOSAnchor* read =
      target.Font.GetFeatureSet().Anchors().FindAnchor(target.A, targetTop, false, 0, targetMaster);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->XCoord(), 250);
  EXPECT_EQ(read->YCoord(), 701);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

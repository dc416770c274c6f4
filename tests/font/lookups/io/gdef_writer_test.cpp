/*
 * Checks the GDEF table written from a font's glyph types, filter classes and caret anchors. The
 * tests set these up through the fixture's helpers, serialize the table with Write and then look
 * at it in up to three ways: raw words at known offsets, a fontTools script that prints the
 * decoded parts, and a complete test font run through ots, ttx and the shaper. Write saves the
 * state of the set at the time of the call, so a test can change the set and write again to see
 * what the change adds to the table.
 */
#include "font/lookups/io/gdef_writer.h"

#include <gtest/gtest.h>

#include "../gpos/gpos_test_support.h"
#include "font/layout/layout_test_support.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/primitives/lookup_types.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// Decodes a GDEF table with fontTools: classes, carets and mark sets.
const char* const kDecodeGDEF =
    "t = load(otTables.GDEF, paths[0])\n"
    "print('version', hex(t.Version))\n"
    "if t.GlyphClassDef: print('classes', sorted((gid(g), c) for g, c in t.GlyphClassDef.classDefs.items()))\n"
    "if t.LigCaretList:\n"
    "    for g, lg in zip(t.LigCaretList.Coverage.glyphs, t.LigCaretList.LigGlyph):\n"
    "        print('carets', gid(g), [(c.Format, c.Coordinate) for c in lg.CaretValue])\n"
    "if getattr(t, 'MarkGlyphSetsDef', None):\n"
    "    print('marksets', [sorted(gid(g) for g in c.glyphs) for c in t.MarkGlyphSetsDef.Coverage])\n";

// Works on eight glyphs, ids 0 to 7; the requests that build a whole font list eight glyph names
// too, so that the ids in the table exist there.
class GDEFWriter : public gpos_test::GposTest {
 protected:
  GDEFWriter() : GposTest(8) {}

  TGlyphContainer* G(int32_t aId) { return fFont.Glyphs().Items(aId); }
  TBytesVector Write() {
    TOpenTypeFeatureFontStream stream;
    Set().SaveToFontGDEFStream(stream);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
  // The anchors of the glyph's "caret" set in the default master; a
  // negative x stands for a NULL anchor.
  void Carets(int32_t aGlyph, std::initializer_list<int16_t> aXs) {
    TAnchorClass* caret = Set().AnchorClasses().ForceClass("caret");
    TVarAnchorSet& set = Set().Anchors().ForceByGlyph(G(aGlyph)).ForceAnchorSet(caret, false);
    TOTGPOSAnchorList& anchors = set.AnchorsLayers().ForceMaster(fMaster, false).Anchors();
    int32_t i = 0;
    for (int16_t x : aXs) {
      TOTGPOSAnchor& anchor = anchors.ForceAnchor(i);
      // A NULL anchor is first made and then deleted while i still counts it, so the anchors after
      // it keep their index: {200, -1, 600} leaves anchors at 0 and 2 with a gap at 1.
      anchor.SetXCoord(x < 0 ? 0 : x);
      anchor.SetYCoord(100);
      if (x < 0) anchors.DeleteAnchor(i);
      ++i;
    }
  }
  // The caret at index 0 of the glyph in another master.
  void TCaretAt(int32_t aGlyph, TFontMaster& aMaster, int16_t aX) {
    TAnchorClass* caret = Set().AnchorClasses().ForceClass("caret");
    TVarAnchorSet& set = Set().Anchors().ForceByGlyph(G(aGlyph)).ForceAnchorSet(caret, false);
    TOTGPOSAnchor& anchor = set.AnchorsLayers().ForceMaster(&aMaster, false).Anchors().ForceAnchor(0);
    anchor.SetXCoord(aX);
    anchor.SetYCoord(100);
  }
  void SetTypes(std::initializer_list<std::pair<int32_t, TGlyphOpenTypeType>> aTypes) {
    // Clears the type of every glyph first, so a test's expected classes are just the ones it
    // lists, whatever an earlier call had set.
    for (int32_t i = 0; i < fFont.GlyphCount(); ++i) G(i)->SetOTType(gotUnassigned);
    for (auto [id, type] : aTypes) G(id)->SetOTType(type);
  }
};

TEST_F(GDEFWriter, HeaderFollowsFilterClassesAndAssignedGlyphs) {
  // Nothing assigned, nothing filtered: a bare 12-byte header.
  SetTypes({});
  // Version 1.0 followed by four zero offsets: class definition, attachment list, ligature carets
  // and mark attachment classes.
  EXPECT_EQ(Write(), (TBytesVector{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  SetTypes({{1, gotBase}, {2, gotLigature}, {3, gotMark}, {4, gotComponent}});
  TBytesVector table = Write();
  ASSERT_GE(table.size(), 12u);
  EXPECT_EQ(Word(table, 2), 0);
  EXPECT_EQ(Word(table, 4), 12) << "GlyphClassDef right after the header";
  EXPECT_EQ(Word(table, 6), 0) << "attachment points are not written: no AttachList";
  EXPECT_EQ(Word(table, 8), 0) << "no caret class, no LigCaretList";
  EXPECT_EQ(FontTools(kDecodeGDEF, {table}), "version 0x10000\nclasses [(1, 1), (2, 2), (3, 3), (4, 4)]\n");

  // One filter class: version 1.2, a 14-byte header, one mark set coverage.
  Set().FilterClasses().Add(Class("filter", {5, 3}));
  table = Write();
  EXPECT_EQ(Word(table, 2), 2);
  EXPECT_EQ(Word(table, 4), 14);
  // The mark set offset is the word at 12, which is what lengthens the header from 12 to 14 bytes
  // and moves GlyphClassDef along with it. The table it leads to starts with format 1 and the
  // number of sets.
  const size_t markSets = Word(table, 12);
  EXPECT_EQ(Word(table, markSets), 1);
  EXPECT_EQ(Word(table, markSets + 2), 1);
  // The filter class was given as 5, 3; the ascending order in this output comes from the script,
  // which sorts each set before printing.
  EXPECT_EQ(FontTools(kDecodeGDEF, {table}),
            "version 0x10002\nclasses [(1, 1), (2, 2), (3, 3), (4, 4)]\nmarksets [[3, 5]]\n");
}

TEST_F(GDEFWriter, CaretsOfLigaturesWithNullAnchorsAndSharing) {
  SetTypes({{2, gotLigature}, {5, gotLigature}, {6, gotLigature}});
  Carets(2, {200, -1, 600});
  Carets(5, {300});
  Carets(6, {200, -1, 600});
  const TBytesVector table = Write();
  // The deleted middle anchor is written as a caret at coordinate 0 rather than left out, so the
  // ligature keeps three carets and the one at 600 stays the third.
  EXPECT_EQ(FontTools(kDecodeGDEF, {table}),
            "version 0x10000\nclasses [(2, 2), (5, 2), (6, 2)]\n"
            "carets 2 [(1, 200), (1, 0), (1, 600)]\ncarets 5 [(1, 300)]\ncarets 6 [(1, 200), (1, 0), (1, 600)]\n");
  const size_t carets = Word(table, 8);
  EXPECT_EQ(Word(table, carets + 2), 3) << "ligGlyphCount";
  // The LigGlyph offsets start at 4, one word per covered glyph: 4 is glyph 2, 6 is glyph 5 and 8
  // is glyph 6. Glyphs 2 and 6 have the same carets, so their offsets must be equal.
  EXPECT_EQ(Word(table, carets + 4), Word(table, carets + 8)) << "equal LigGlyph tables are written once";

  // With a mark set as well, in a font: ots passes and ttx shows all parts.
  Set().FilterClasses().Add(Class("filter", {7, 3}));
  testing_support::TLayoutCheckRequest request;
  for (int32_t i = 0; i < 8; ++i) {
    request.fGlyphs.push_back(i == 0 ? ".notdef" : "g" + std::to_string(i));
    request.fAdvances.push_back(600);
  }
  request.fTables["GDEF"] = Write();
  const std::string checked = testing_support::RunLayoutCheck(request);
  EXPECT_NE(checked.find("ots: ok\n"), std::string::npos) << checked;
  // One sign for each part: g6 is a ligature, 600 is a caret of the shared LigGlyph table, and g7
  // appears as a member of the mark set.
  for (const char* part : {"<ClassDef glyph=\"g6\" class=\"2\"/>", "<Coordinate value=\"600\"/>",
                           "<MarkGlyphSetsDef>", "<Glyph value=\"g7\"/>"})
    EXPECT_NE(checked.find(part), std::string::npos) << part << "\n" << checked;
}

// Glyph 2 moves its caret from 300 to 340 between the masters and glyph 3 keeps 120 in both. The
// first needs a delta, the second must stay a plain format 1 caret without a device table.
TEST_F(GDEFWriter, CaretThatMovesAcrossMastersIsAVariationIndex) {
  TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 100;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  fFont.VariationAxes().RebuildIds();
  TVarTuple origin;
  origin.Add(0);
  // Places the default master at the axis default, normalized 0; the second master stands at 1,
  // the heavy end.
  fMaster->SetTuple(origin);
  SetTypes({{2, gotLigature}, {3, gotLigature}});
  Carets(2, {300});
  Carets(3, {120});
  TVarTuple heavy;
  heavy.Add(1);
  TFontMaster& bold = fFont.FontMasters().ForceMaster(heavy, false);
  TCaretAt(2, bold, 340);
  TCaretAt(3, bold, 120);
  const TBytesVector table = Write();
  EXPECT_EQ(Word(table, 2), 3) << "GDEF 1.3 with the store";
  // Evaluates the store at the heavy end, where the full delta applies: 340 - 300 = 40. The store
  // is addressed by the outer index in the high 16 bits and the inner index in the low 16 bits.
  const char* decode =
      "t = load(otTables.GDEF, paths[0])\n"
      "from fontTools.varLib.varStore import VarStoreInstancer\n"
      "class A: axisTag = 'wght'\n"
      "inst = VarStoreInstancer(t.VarStore, [A()], {'wght': 1.0})\n"
      "for g, lg in zip(t.LigCaretList.Coverage.glyphs, t.LigCaretList.LigGlyph):\n"
      "    for c in lg.CaretValue:\n"
      "        d = getattr(c, 'DeviceTable', None)\n"
      "        print(gid(g), c.Format, c.Coordinate, d and (d.StartSize, d.EndSize, d.DeltaFormat),\n"
      "              d and int(inst[(d.StartSize << 16) | d.EndSize]))\n";
  // StartSize/EndSize hold the outer and inner index of a VariationIndex.
  EXPECT_EQ(FontTools(decode, {table}), "2 3 300 (0, 0, 32768) 40\n3 1 120 None None\n");
}

TEST_F(GDEFWriter, MarkClassLetsAPairSkipTheMark) {
  // g1 = A, g2 = a mark at U+E000 that only our GDEF classifies, g3 = V.
  SetTypes({{1, gotBase}, {2, gotMark}, {3, gotBase}});
  auto* kern = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
  // Marks are skipped according to the glyph classes, so whether this pair sees g1 and g3 as
  // neighbours depends on the GDEF table beside it.
  kern->SetFlags(kLookupFlagIgnoreMarks);
  TGPOSPair& rule = static_cast<TGPOSPairLookupSub*>(kern->AddSubTable())->AddPair(Glyph(1), Glyph(3));
  SetValue(rule.LayersFirst(), -80);
  rule.LayersSecond().SetEmpty();
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), kern, false);
  TOpenTypeFeatureFontStream gpos;
  Set().SaveToFontStream(gpos);
  const TBytesVector gdef = Write();

  testing_support::TLayoutCheckRequest request;
  for (int32_t i = 0; i < 8; ++i) {
    request.fGlyphs.push_back(i == 0 ? ".notdef" : "g" + std::to_string(i));
    request.fAdvances.push_back(600);
  }
  // U+E000 is a private use character, so its Unicode category does not make it a mark. Without a
  // GDEF the shaper has nothing else to go by and treats g2 as an ordinary glyph.
  request.fCmap = {{'A', "g1"}, {0xE000, "g2"}, {'V', "g3"}};
  request.fTables["GPOS"] = TBytesVector(gpos.Memory(), gpos.Memory() + gpos.Size());
  // The three escaped bytes are U+E000 in UTF-8, standing between A and V.
  request.fShapes = {{"A\xEE\x80\x80V", "kern"}};
  std::string checked = testing_support::RunLayoutCheck(request);
  // The control run without GDEF: g2 separates the pair, so all three keep their advance of 600.
  EXPECT_NE(checked.find("shape 0: g1=600 g2=600 g3=600\n"), std::string::npos) << checked;

  request.fTables["GDEF"] = gdef;
  checked = testing_support::RunLayoutCheck(request);
  EXPECT_NE(checked.find("ots: ok\n"), std::string::npos) << checked;
  // With the classes, the pair reaches across g2 and g1 shrinks to 600 - 80 = 520. The advance of
  // g2 becomes 0 because the shaper zeroes the width of glyphs classed as marks.
  EXPECT_NE(checked.find("shape 0: g1=520 g2=0 g3=600\n"), std::string::npos) << checked;
  EXPECT_NE(checked.find("<ClassDef glyph=\"g2\" class=\"3\"/>"), std::string::npos) << checked;
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

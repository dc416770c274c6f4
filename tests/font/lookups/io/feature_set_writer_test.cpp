/*
 * Exercises the binary GPOS writer from outside: each test builds lookups, features and scripts in
 * a feature set, saves it to a font stream and inspects the bytes that come out. Small tables are
 * checked at fixed offsets, larger ones through the text that kDecodeGPOS prints with fontTools,
 * and some also through a layout check that validates and shapes the text "AVA". Lookups are
 * numbered in the order they are added to the set, so the expected strings depend on the order of
 * the building calls. The later tests push tables past the 65,535 bytes a 16-bit offset can span,
 * and expect either extension lookups or an exception with nothing left in the stream.
 */
#include "font/lookups/io/feature_set_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "../gpos/gpos_test_support.h"
#include "font/layout/layout_test_support.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/lookups/io/lookup_records.h"
#include "support/layout_check.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// Glyph indexes, not character codes. A and V must stay in step with the character map in Check,
// or shaping would not meet the pairs the tests add.
constexpr int32_t A = 1, V = 3, T = 2, o = 6;

// Decodes a written GPOS table with fontTools: its scripts, features and
// lookups, one line each.
const char* const kDecodeGPOS =
    "t = otTables.GPOS()\n"
    "t.decompile(OTTableReader(open(paths[0], 'rb').read(), tableTag='GPOS'), font)\n"
    "for r in t.ScriptList.ScriptRecord:\n"
    "    d = r.Script.DefaultLangSys\n"
    "    langs = ' '.join('%s=%s' % (l.LangSysTag, l.LangSys.FeatureIndex) for l in r.Script.LangSysRecord)\n"
    "    print('script', r.ScriptTag, d.FeatureIndex if d else None, langs)\n"
    "for r in t.FeatureList.FeatureRecord:\n"
    "    print('feature', r.FeatureTag, r.Feature.LookupListIndex)\n"
    "for l in t.LookupList.Lookup:\n"
    "    sub = l.SubTable[0] if l.SubTable else None\n"
    "    ext = ' ext%d' % sub.ExtensionLookupType if l.LookupType == 9 else ''\n"
    "    if l.LookupType == 9: sub = sub.ExtSubTable\n"
    "    pairs = ''\n"
    "    if sub is not None and sub.Format == 1:\n"
    "        found = ['%d:%d=%d' % (gid(g), gid(p.SecondGlyph), p.Value1.XAdvance)\n"
    "                 for g, ps in zip(sub.Coverage.glyphs, sub.PairSet) for p in ps.PairValueRecord]\n"
    "        pairs = ' '.join(found) if len(found) <= 4 else '%d pairs, %s' % (len(found), found[-1])\n"
    "    print('lookup', l.LookupType, l.LookupFlag, l.SubTableCount, getattr(l, 'MarkFilteringSet', None),\n"
    "          ext, pairs)\n";

class FeatureSetWriter : public gpos_test::GposTest {
 protected:
  // The count must agree with the 40 glyphs that Check declares and with AddLookupsOutOfReach,
  // whose pairs run over the indexes 0 to 39.
  FeatureSetWriter() : GposTest(40) {}

  // A pair lookup of one subtable with the pair's advance.
  TGPOSPairLookup* PairLookup(int32_t aFirst, int32_t aSecond, int16_t aXAdvance) {
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    AddPair(*lookup, aFirst, aSecond, aXAdvance);
    return lookup;
  }
  // Reuses the first subtable when there is one, so a lookup filled by repeated calls keeps a
  // single subtable. The decoding script depends on that, since it prints pairs from SubTable[0]
  // alone.
  void AddPair(TGPOSPairLookup& aLookup, int32_t aFirst, int32_t aSecond, int16_t aXAdvance) {
    auto* sub = aLookup.SubTables().Count() > 0 ? static_cast<TGPOSPairLookupSub*>(aLookup.SubTables().Items(0))
                                                : static_cast<TGPOSPairLookupSub*>(aLookup.AddSubTable());
    TGPOSPair& rule = sub->AddPair(Glyph(aFirst), Glyph(aSecond));
    SetValue(rule.LayersFirst(), aXAdvance);
    // The adjustment sits on the first glyph only, which is why the decoding script reads Value1
    // and nothing of the second value.
    rule.LayersSecond().SetEmpty();
  }
  void Attach(const char* aScript, const char* aFeature, TAbstractFeatureSetLookup* aLookup) {
    Set().AddLookupToFeature(ScriptTag(aScript), FeatureTag(aFeature), aLookup, false);
  }
  // Eleven lookups of 40 x 40 glyph pairs (about 6.5 KB each, no two pair
  // sets alike) and a small one: together out of 16-bit reach.
  void AddLookupsOutOfReach() {
    // The values keep equal-table sharing from shrinking the result. Lookup k uses -(40k) down to
    // -(40k + 39), so k = 1 covers -40 to -79 and k = 2 starts at -80; no value recurs under
    // another first glyph or in another lookup.
    for (int16_t k = 1; k <= 11; ++k) {
      auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
      for (int32_t first = 0; first < 40; ++first)
        for (int32_t second = 0; second < 40; ++second)
          AddPair(*lookup, first, second, static_cast<int16_t>(-(40 * k + first)));
      Attach("latn", "kern", lookup);
    }
    // Added last, so this lookup has index 11. It repeats the pair (1, 3) that the big lookups
    // also hold, and its -80 therefore adds to theirs when shaping.
    Attach("latn", "kern", PairLookup(A, V, -80));
  }
  // "first/second=xadvance" of every rule of every lookup, a line each.
  static std::string Rules(const TOpenTypeFeatureSet& aSet) {
    std::string out;
    for (int32_t l = 0; l < aSet.Lookups().Count(); ++l) {
      TAbstractFeatureSetLookup* lookup = aSet.Lookups().Items(l);
      out += "lookup " + std::to_string(lookup->LookupKind()) + ":";
      for (int32_t s = 0; s < lookup->SubTables().Count(); ++s) {
        auto* sub = dynamic_cast<TGPOSPairLookupSub*>(lookup->SubTables().Items(s));
        if (sub == nullptr) continue;
        for (int32_t i = 0; i < sub->Items().Count(); ++i) {
          const TGPOSPair& rule = sub->Items().Items(i);
          out += " " + std::to_string(rule.ClassFirst()->PrimaryGlyphIndex()) + "/" +
                 std::to_string(rule.ClassSecond()->PrimaryGlyphIndex()) + "=" +
                 std::to_string(XAdvanceOf(rule.LayersFirst()));
        }
      }
      out += "\n";
    }
    return out;
  }
  TBytesVector WriteTable() { return WriteTable(Set()); }
  // Static, so that the lambda in the extension rewriting test can call it without capturing the
  // fixture, and so that sets of other fonts can be written. The bytes are copied out before the
  // local stream is destroyed.
  static TBytesVector WriteTable(TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureFontStream stream;
    aSet.SaveToFontStream(stream);
    return TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  }
  std::string Decode(const TBytesVector& aTable) { return FontTools(kDecodeGPOS, {aTable}); }
  // Glyphs g0.. of advance 600, with 'A' and 'V' mapped to g1 and g3.
  static std::string Check(const TBytesVector& aGPOS) {
    testing_support::TLayoutCheckRequest request;
    for (int32_t i = 0; i < 40; ++i) {
      request.fGlyphs.push_back("g" + std::to_string(i));
      request.fAdvances.push_back(600);
    }
    request.fGlyphs[0] = ".notdef";
    request.fCmap = {{'A', "g1"}, {'V', "g3"}};
    request.fTables["GPOS"] = aGPOS;
    // The order here fixes the numbers in the output: "shape 0" is the text with kerning on,
    // "shape 1" the same text with it off.
    request.fShapes = {{"AVA", "kern"}, {"AVA", "-kern"}};
    return testing_support::RunLayoutCheck(request);
  }
};

TEST_F(FeatureSetWriter, WritesScriptFeatureAndPairLookup) {
  Attach("latn", "kern", PairLookup(A, V, -80));
  const TBytesVector table = WriteTable();
  ASSERT_GE(table.size(), 10u);
  // Version 1.0 followed by the ScriptList offset 10, meaning the list starts directly after the
  // ten-byte header.
  EXPECT_EQ(TBytesVector(table.begin(), table.begin() + 6), (TBytesVector{0, 1, 0, 0, 0, 10}));
  EXPECT_EQ(Decode(table),
            "script latn [0] \n"
            "feature kern [0]\n"
            "lookup 2 0 1 None  1:3=-80\n");
  const std::string checked = Check(table);
  EXPECT_NE(checked.find("ots: ok\n"), std::string::npos) << checked;
  // Only the first A stands before a V, so it alone narrows, 600 - 80 = 520. The pair V, A has no
  // rule and the last A has no successor.
  EXPECT_NE(checked.find("shape 0: g1=520 g3=600 g1=600\n"), std::string::npos) << checked;
  EXPECT_NE(checked.find("shape 1: g1=600 g3=600 g1=600\n"), std::string::npos) << checked;
  for (const char* text : {"<ScriptTag value=\"latn\"/>", "<FeatureTag value=\"kern\"/>", "<PairPos index=\"0\""})
    EXPECT_NE(checked.find(text), std::string::npos) << text;
}

TEST_F(FeatureSetWriter, SharesEqualTablesAndWritesTheFields) {
  // These four calls give the lookups their indexes 0 to 3. The order of attaching below does not
  // change them, as the expected "feature dist [1]" shows.
  TGPOSPairLookup* kern = PairLookup(A, V, -80);
  TGPOSPairLookup* dist = PairLookup(T, o, -40);
  TGPOSPairLookup* marks = PairLookup(T, V, -10);
  TGPOSPairLookup* kernAgain = PairLookup(A, V, -80);
  // A mark attachment type without a filter class: the byte is dropped.
  marks->SetFlags(0x0300 | kLookupFlagIgnoreMarks);
  Attach("latn", "kern", kern);
  Attach("latn", "kern", kernAgain);
  Attach("latn", "mark", marks);
  // Two scripts with only equal default language systems.
  Attach("cyrl", "dist", dist);
  Attach("grek", "dist", dist);
  // Has to follow the attaching above, which is what brings the latn script into the set.
  TOpenTypeFeatureScript* latn = Set().Scripts().FindByTag(ScriptTag("latn"));
  // Stored parameters behind three lookup indexes.
  TOpenTypeFeature* size = Set().AddFeature(FeatureTag("size"));
  for (TAbstractFeatureSetLookup* lookup : std::vector<TAbstractFeatureSetLookup*>{kern, dist, marks})
    size->Lookups().Add(lookup);
  WriteUInt16BE(size->FeatureParams(), 0x1234);
  latn->DefaultLanguage()->Features().Add(size);
  // A language system that says what the default says.
  TOpenTypeFeatureLanguage* trk = Set().AddLanguage(*latn, TOpenTypeLanguageTag(LayoutTagValue("TRK ")));
  // Done after size has joined the default language system, so both lists hold kern, mark and size
  // and the TRK record is redundant.
  trk->Features().AssignByRef(latn->DefaultLanguage()->Features());

  const TBytesVector table = WriteTable();
  // ScriptList: cyrl, grek, latn; the first two share one Script table and
  // latn's keeps only its default.
  const size_t scriptList = Word(table, 4);
  ASSERT_EQ(Word(table, scriptList), 3);
  // A ScriptList is a two-byte count and six-byte records of tag and offset, so the offset of
  // record i is at 2 + 6i + 4: 6, 12 and 18 for the three scripts.
  EXPECT_EQ(Word(table, scriptList + 6), Word(table, scriptList + 12));
  const size_t latnScript = scriptList + Word(table, scriptList + 18);
  EXPECT_NE(Word(table, latnScript), 0);
  EXPECT_EQ(Word(table, latnScript + 2), 0) << "langSysCount";
  // LookupList: lookups 0 and 3 share one Lookup table.
  const size_t lookupList = Word(table, 8);
  // The offsets follow the two-byte count, two bytes each. Sharing makes two entries point to one
  // table but removes no entry, so feature indexes remain valid and fontTools still lists four
  // lookups.
  EXPECT_EQ(Word(table, lookupList + 2), Word(table, lookupList + 2 + 2 * 3));
  EXPECT_NE(Word(table, lookupList + 2), Word(table, lookupList + 2 + 2 * 1));
  // FeatureList sorted by tag: dist (merged), kern, mark, size.
  const size_t featureList = Word(table, 6);
  ASSERT_EQ(Word(table, featureList), 4);
  // Record 3 begins at 2 + 6 x 3 = 20 and its offset follows the four-byte tag, at 24.
  const size_t sizeFeature = featureList + Word(table, featureList + 2 + 6 * 3 + 4);
  // The parameters follow the offset field, the count and three indexes: 2 + 2 + 3 x 2 = 10 bytes
  // from the start of the Feature table.
  EXPECT_EQ(Word(table, sizeFeature), 10) << "featureParamsOffset";
  EXPECT_EQ(Word(table, sizeFeature + 2), 3);
  EXPECT_EQ(Word(table, sizeFeature + 10), 0x1234);

  EXPECT_EQ(Decode(table),
            "script cyrl [0] \n"
            "script grek [0] \n"
            "script latn [1, 2, 3] \n"
            "feature dist [1]\n"
            "feature kern [0, 3]\n"
            "feature mark [2]\n"
            "feature size [0, 1, 2]\n"
            "lookup 2 0 1 None  1:3=-80\n"
            "lookup 2 0 1 None  2:6=-40\n"
            "lookup 2 8 1 None  2:3=-10\n"
            "lookup 2 0 1 None  1:3=-80\n");
}

TEST_F(FeatureSetWriter, PromotesTheLargestLookupsToExtensions) {
  AddLookupsOutOfReach();
  const TBytesVector table = WriteTable();
  const std::string decoded = Decode(table);
  // Equal keys keep their list order, so the last two big lookups go.
  EXPECT_NE(decoded.find("lookup 2 0 1 None  1600 pairs, 39:39=-399\n"
                         "lookup 9 0 1 None  ext2 1600 pairs, 39:39=-439\n"
                         "lookup 9 0 1 None  ext2 1600 pairs, 39:39=-479\n"
                         "lookup 2 0 1 None  1:3=-80\n"),
            std::string::npos)
      << decoded;
  // The promoted lookup of -479 holds the pair (g1, g3) with -(440 + 1).
  const std::string checked = Check(table);
  EXPECT_NE(checked.find("ots: ok\n"), std::string::npos) << checked;
  EXPECT_NE(checked.find("<ExtensionPos index=\"0\" Format=\"1\">\n"), std::string::npos);
  EXPECT_NE(checked.find("<ExtensionLookupType value=\"2\"/>"), std::string::npos);
  EXPECT_NE(checked.find("shape 1: g1=600 g3=600 g1=600\n"), std::string::npos) << checked;
  // Every lookup applies its pair: 600 - 80 - (41 + 81 + ... + 441).
  int32_t advance = 600 - 80;
  for (int32_t k = 1; k <= 11; ++k) advance -= 40 * k + 1;
  // The sum of 40k + 1 for k = 1 to 11 is 2,651, so the first A ends at 520 - 2,651 = -2,131. The
  // V is left unchecked here because the big lookups also hold the pair (3, 1) and move it too.
  EXPECT_NE(checked.find("shape 0: g1=" + std::to_string(advance) + " g3="), std::string::npos) << checked;
}

TEST_F(FeatureSetWriter, PromotedLookupsReadBackIntoTheSameRules) {
  AddLookupsOutOfReach();
  const TBytesVector table = WriteTable();
  // Stops early if nothing was promoted, since the round trip would then say nothing about reading
  // extension lookups.
  ASSERT_NE(Decode(table).find("lookup 9 "), std::string::npos) << "the table has extension lookups";
  TFontContainer font;
  font.FontMasters().AddDefault();
  for (int32_t i = 0; i < 40; ++i) font.AddGlyph()->SetName("g" + std::to_string(i));
  TBytesStream stream{TBytes(table)};
  TGPOSOpenTypeFeatureSetReader reader(&font.GetFeatureSet());
  reader.LoadFromStream(stream);
  const std::string rules = Rules(font.GetFeatureSet());
  EXPECT_EQ(font.GetFeatureSet().Lookups().Count(), 12);
  // Compared as a plain truth value so that a failure prints 300 characters instead of two
  // listings of 17,601 rules.
  EXPECT_TRUE(rules == Rules(Set())) << rules.substr(0, 300);
  // Written again, fontTools and HarfBuzz find what the first writing had.
  const TBytesVector again = WriteTable(font.GetFeatureSet());
  EXPECT_EQ(Decode(again), Decode(table));
  const std::string checked = Check(table);
  const std::string checkedAgain = Check(again);
  // Compares the text ahead of the ttx dump, which holds the validation and shaping results. If
  // the marker is absent, find returns npos and substr takes the whole text.
  EXPECT_EQ(checkedAgain.substr(0, checkedAgain.find("--- ttx")), checked.substr(0, checked.find("--- ttx")));
  EXPECT_NE(checkedAgain.find("ots: ok\n"), std::string::npos) << checkedAgain.substr(0, 300);
}

TEST_F(FeatureSetWriter, LookupTablesOutOfReachEndTheWriting) {
  // 6 + 2 x 39,318 = 78,642 bytes of Lookup tables: 20 percent too many.
  TAbstractFeatureSetLookup* lookup = Set().AddLookup(layout_test::TPairLookup::Class());
  // Each subtable costs a two-byte offset in the Lookup table, so the offsets alone overflow. The
  // excess is 78,642 - 65,535 = 13,107 bytes, exactly the 20 percent of 65,535 that the message
  // names.
  for (int32_t i = 0; i < 39318; ++i) lookup->SubTables().Add(std::make_unique<layout_test::TTestSub>(lookup));
  Attach("latn", "kern", lookup);
  TOpenTypeFeatureFontStream stream;
  try {
    Set().SaveToFontStream(stream);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The font contains too many OpenType features. Try to reduce the number of lookups, subtables, and "
              "rules by 20 percent.");
  }
  // The refusal must leave no partial table behind for a caller that catches the exception.
  EXPECT_EQ(stream.Size(), 0);
}

// "00 01 ...".
std::string Hex(const TBytesVector& aBytes) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : aBytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

TEST_F(FeatureSetWriter, FeatureVariationsFollowTheLookupListInVersion11) {
  TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 700;
  fFont.VariationAxes().RebuildIds();
  TAbstractFeatureSetLookup* kern = PairLookup(A, V, -80);
  Attach("latn", "kern", kern);
  const TBytesVector plain = WriteTable(Set());
  EXPECT_EQ(Hex(TBytesVector(plain.begin(), plain.begin() + 6)), "00 01 00 00 00 0A") << "no records: version 1.0";

  TOpenTypeFeatureVariation* record = Set().Variations().AddVariation();
  // With the axis running from 400 to 700 and its default at 400, 550 normalizes to 150 / 300 =
  // 0.5 and 700 to 1.0. In F2Dot14 these are 0x2000 and 0x4000, the last four bytes checked below.
  record->Conditions().AddConditionUser(&axis, 550, 700);
  TOpenTypeFeature* alternate = Set().AddVarFeature(FeatureTag("kern"));
  alternate->Lookups().Add(kern);
  // Item 0 is the kern feature, the only one attached so far.
  record->Substitutions().AddSubstitution(Set().Features().Items(0), alternate);
  const TBytesVector table = WriteTable(Set());
  ASSERT_GT(table.size(), 14u);
  // The minor version rises to 1 and the header grows by a four-byte offset, so the ScriptList now
  // starts at 14 (0x0E) instead of 10.
  EXPECT_EQ(Hex(TBytesVector(table.begin(), table.begin() + 6)), "00 01 00 01 00 0E");
  // This offset is 32 bits wide, so it is put together from two big-endian words. It counts from
  // the start of the table.
  const size_t variations = (static_cast<size_t>(Word(table, 10)) << 16) | Word(table, 12);
  EXPECT_GT(variations, static_cast<size_t>(Word(table, 8))) << "after the LookupList";
  // The FeatureVariations: version 1.0, one record; its condition on axis
  // 0 from 0.5 to 1.0 in F2Dot14.
  EXPECT_EQ(Hex(TBytesVector(table.begin() + variations, table.begin() + variations + 8)),
            "00 01 00 00 00 00 00 01");
  // The first record follows the eight bytes of version and count. Its offset counts from the
  // FeatureVariations table, while the next one, behind a two-byte count, counts from the
  // condition set.
  const size_t conditionSet = variations + ((static_cast<size_t>(Word(table, variations + 8)) << 16) |
                                            Word(table, variations + 10));
  const size_t condition = conditionSet + ((static_cast<size_t>(Word(table, conditionSet + 2)) << 16) |
                                           Word(table, conditionSet + 4));
  EXPECT_EQ(Hex(TBytesVector(table.begin() + condition, table.begin() + condition + 8)), "00 01 00 00 20 00 40 00");
}

// Writes aSize bytes; from its aFailFrom-th writing on (the first is the
// measuring one) it first writes half of them and then finds a piece out of
// reach.
class TFailingSub : public layout_test::TTestSub {
 public:
  TFailingSub(TAbstractFeatureSetLookup* aParent, int32_t aSize, int32_t aFailFrom, int32_t aFailCount)
      : TTestSub(aParent), fSize(aSize), fFailFrom(aFailFrom), fFailCount(aFailCount) {}
  void SaveToFontStream(TStream& aStream, TTableOptimizer& /*aOptimizer*/) override {
    ++fCalls;
    // The failing calls form a window of aFailCount calls from aFailFrom on. With 2 and 1 only the
    // second call fails, with 2 and 2 the second and third, and with a count of 0 none does.
    const bool fail = fCalls >= fFailFrom && fCalls < fFailFrom + fFailCount;
    for (int32_t i = 0; i < (fail ? fSize / 2 : fSize); ++i) WriteUInt8(aStream, static_cast<uint8_t>(i));
    if (fail) throw TableOptimizerOffsetException("out of reach");
  }

 private:
  // fCalls counts over the life of the object, so a subtable that has been written once cannot
  // serve for a second run.
  int32_t fSize, fFailFrom, fFailCount, fCalls = 0;
};

TEST_F(FeatureSetWriter, AnExtensionLookupIsRewrittenOnceWhenItsPiecesAreOutOfReach) {
  // One failure while sharing pieces across the lookup: the streams are cut
  // back and the per-subtable writing gives the table a clean run gives.
  const auto table = [](int32_t aFailCount) {
    // A new font for each run starts the call counters of its subtables at zero.
    TFontContainer font;
    font.FontMasters().AddDefault();
    font.AddGlyph();
    TOpenTypeFeatureSet& set = font.GetFeatureSet();
    TAbstractFeatureSetLookup* lookup = set.AddLookup(layout_test::TPairLookup::Class());
    // A body of 70,000 bytes is beyond a 16-bit offset, which forces the lookup into extension
    // form. The second subtable never fails, but its bytes must also come out once and in place.
    lookup->SubTables().Add(std::make_unique<TFailingSub>(lookup, 70000, 2, aFailCount));
    lookup->SubTables().Add(std::make_unique<TFailingSub>(lookup, 100, 2, 0));
    set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), lookup, false);
    return WriteTable(set);
  };
  const TBytesVector clean = table(0);
  // Header 10, ScriptList 20, FeatureList 14, LookupList 4 + Lookup table
  // 10 + two Extension subtables 16 + the bodies.
  EXPECT_EQ(clean.size(), 10u + 20 + 14 + 4 + 10 + 16 + 70100);
  // The failed attempt leaves 35,000 bytes of the first body in the stream. Any of them surviving
  // the cut would make this table differ from the clean one.
  EXPECT_EQ(table(1), clean);
  // A second failure passes on.
  EXPECT_THROW(table(2), TableOptimizerOffsetException);
}

TEST_F(FeatureSetWriter, AFeatureListOutOfReachIsRefused) {
  // 33,000 lookup indexes make a Feature table of 66,004 bytes; the lookups
  // are equal and share one Lookup table.
  TOpenTypeFeature* feature = nullptr;
  for (int32_t i = 0; i < 33000; ++i) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(layout_test::TPairLookup::Class());
    // The first lookup goes through Attach to create the script and the feature; the rest are
    // added straight to that feature, so they all count towards one Feature table.
    if (feature == nullptr) {
      Attach("latn", "kern", lookup);
      feature = Set().Features().Items(0);
    } else {
      feature->Lookups().Add(lookup);
    }
  }
  TOpenTypeFeatureFontStream stream;
  try {
    Set().SaveToFontStream(stream);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Unlike the message for Lookup tables out of reach, this one names no percentage.
    EXPECT_EQ(e.Message(),
              "The font contains too many OpenType features. Try to reduce the number of lookups, subtables, and "
              "rules.");
  }
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

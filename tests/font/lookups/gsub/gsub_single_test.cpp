// Single substitution: the bytes written in both formats (and what
// fontTools makes of them), reading format 1 with its delta, and the
// automatic classes.
#include "font/lookups/gsub/gsub_single.h"

#include <gtest/gtest.h>

#include "font/layout/context/coverage_table.h"
#include "gsub_test_support.h"
#include "rtl/exception.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::GposTest;
using gpos_test::TBytesVector;

// A font of numbered glyphs "g0", "g1", ...
class GsubSingle : public GposTest {
 protected:
  // Glyph ids run from 0 to aGlyphCount - 1, so the default font ends at 299. The tests of pairs
  // past the last glyph depend on that number.
  explicit GsubSingle(int32_t aGlyphCount = 300) : GposTest(aGlyphCount) {}

  // Each call adds a lookup of its own, so the cases of one test never share a subtable. The cast
  // is unchecked: kind 11 has to be the one whose subtables are TGSUBSingleLookupSub.
  TGSUBSingleLookupSub& NewSub() {
    return *static_cast<TGSUBSingleLookupSub*>(Set().AddLookup(11)->AddSubTable());
  }
  // One rule per pair, even for neighbouring glyphs, so a class seen in a result was made by the
  // code under test.
  void AddPair(TGSUBSingleLookupSub& aSub, int32_t aFrom, int32_t aTo) {
    TGSUBSimpleItem& rule = aSub.Items().AddItem();
    rule.Input().Add(Glyph(aFrom));
    rule.Output().Add(Glyph(aTo));
  }
  // "in>out" of every glyph-level pair.
  static std::string Pairs(const TGSUBSingleLookupSub& aSub) {
    // Going through GetFlatList makes glyph rules and class rules print alike; tests that care
    // about the difference look at Items() as well.
    TFlatItemList pairs;
    aSub.GetFlatList(pairs);
    std::string out;
    for (int32_t i = 0; i < pairs.Count(); ++i)
      out += (i ? " " : "") + std::to_string(pairs.Items(i).Left->GlyphIndex()) + ">" +
             std::to_string(pairs.Items(i).Right->GlyphIndex());
    return out;
  }
  // SingleSubst format 1 at 0: coverage {aGlyphs} at 6, delta.
  static TBytesVector Format1(std::initializer_list<uint16_t> aGlyphs, uint16_t aDelta) {
    // Words are big-endian. The glyph count fills only the low byte of its word, so the list must
    // stay below 256 glyphs.
    TBytesVector bytes = {0, 1, 0, 6, static_cast<uint8_t>(aDelta >> 8), static_cast<uint8_t>(aDelta), 0, 1, 0,
                          static_cast<uint8_t>(aGlyphs.size())};
    for (uint16_t g : aGlyphs) bytes.insert(bytes.end(), {static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g)});
    return bytes;
  }
  TGSUBSingleLookupSub& ReadSub(const TBytesVector& aBytes) {
    TGSUBSingleLookupSub& sub = NewSub();
    Read(sub, aBytes);
    return sub;
  }
};

// 5>105, 6>106 and 7>107 share the delta 100 (00 64). Adding 8>200, a delta of 192, forces format
// 2, which lists the substitutes 69, 6A, 6B and C8. A downward move is stored modulo 65,536: 10>5
// gives FF FB, or -5. No pairs still give a complete subtable with an empty coverage.
TEST_F(GsubSingle, WritesFormat1ForOneDeltaElseFormat2) {
  const struct {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const char* bytes;
  } cases[] = {
      {{{5, 105}, {6, 106}, {7, 107}}, "00 01 00 06 00 64 00 02 00 01 00 05 00 07 00 00"},
      {{{5, 105}, {6, 106}, {7, 107}, {8, 200}},
       "00 02 00 0E 00 04 00 69 00 6A 00 6B 00 C8 00 02 00 01 00 05 00 08 00 00"},
      {{{10, 5}, {20, 15}}, "00 01 00 06 FF FB 00 01 00 02 00 0A 00 14"},
      {{}, "00 01 00 06 00 00 00 02 00 00"},
  };
  // The subtables are collected so that one fontTools run decodes them all, printing one line for
  // each; the empty case gives an empty line.
  std::vector<TBytesVector> written;
  std::string expected;
  for (const auto& c : cases) {
    TGSUBSingleLookupSub& sub = NewSub();
    for (auto [from, to] : c.pairs) AddPair(sub, from, to);
    written.push_back(Write(sub));
    EXPECT_EQ(gsub_test::Hex(written.back()), c.bytes);
    for (auto [from, to] : c.pairs) expected += "g" + std::to_string(from) + ">g" + std::to_string(to) + " ";
    expected += "\n";
  }
  const std::string decoded = FontTools(
      "for p in paths:\n"
      "    t = load(otTables.SingleSubst, p)\n"
      "    print(''.join('%s>%s ' % kv for kv in sorted(t.mapping.items(), key=lambda kv: gid(kv[0]))))\n",
      written);
  EXPECT_EQ(decoded, expected);
}

TEST_F(GsubSingle, GetFlatListKeepsTheFirstPairOfAGlyph) {
  TGSUBSingleLookupSub& sub = NewSub();
  TGSUBSimpleItem& rule = sub.Items().AddItem();
  rule.Input().Add(Class("in", {3, 1, 2}));
  rule.Output().Add(Class("out", {13, 11, 12}));
  TGSUBSimpleItem& first = sub.Items().AddItem();
  first.Input().Add(Class("in2", {4, 3}));
  first.Output().Add(Class("out2", {20, 21, 22}));
  // Classes of equal size map glyph by glyph, others to the first output.
  EXPECT_EQ(Pairs(sub), "1>11 2>12 3>13 4>20");
  // The full count is 3 + 2 and includes the second rule for glyph 3, which the flat list drops.
  EXPECT_EQ(sub.FullItemCount(), 5);
  // Only inputs count as included: 4 is replaced, while 11 appears just as an output.
  EXPECT_TRUE(sub.IncludesGlyph(fFont.Glyph(4)));
  EXPECT_FALSE(sub.IncludesGlyph(fFont.Glyph(11)));
}

// Two covered glyphs become two glyph rules, three become a single rule between two classes.
TEST_F(GsubSingle, ReadsFormat1AsGlyphRulesOrOneClassRule) {
  TGSUBSingleLookupSub& two = ReadSub(Format1({10, 11}, 5));
  EXPECT_EQ(Pairs(two), "10>15 11>16");
  EXPECT_EQ(two.Items().Count(), 2);

  TGSUBSingleLookupSub& three = ReadSub(Format1({10, 11, 12}, 5));
  ASSERT_EQ(three.Items().Count(), 1);
  EXPECT_EQ(three.Items().Items(0).Input().Items(0)->Name(), "SubstClass1");
  EXPECT_EQ(three.Items().Items(0).Output().Items(0)->Name(), "SubstClass2");
  EXPECT_EQ(Pairs(three), "10>15 11>16 12>17");

  // Past the last glyph (299): the pair is left out, of glyph rules as of
  // a class rule (never glyph 0).
  EXPECT_EQ(Pairs(ReadSub(Format1({250, 299}, 1))), "250>251");
  EXPECT_EQ(Pairs(ReadSub(Format1({250, 297, 298, 299}, 1))), "250>251 297>298 298>299");

  try {
    // Apart from the format number this is a well-formed subtable with an empty coverage, so the
    // format alone causes the exception.
    ReadSub({0, 3, 0, 6, 0, 0, 0, 1, 0, 0});
    ADD_FAILURE() << "format 3 read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown Single Substitution Table format");
  }
}

TEST_F(GsubSingle, ReadsFormat2AndSkipsCoverageWithoutSubstitute) {
  // Coverage {5, 6, 7} at 10, two substitutes.
  const TBytesVector bytes = {0, 2, 0, 10, 0, 2, 0, 50, 0, 60, 0, 1, 0, 3, 0, 5, 0, 6, 0, 7};
  EXPECT_EQ(Pairs(ReadSub(bytes)), "5>50 6>60");
}

class GsubSingleLargeFont : public GsubSingle {
 protected:
  // Deltas above 32,767 need glyph ids this far apart, and both ends of a pair must exist in the
  // font.
  GsubSingleLargeFont() : GsubSingle(40000) {}
};

TEST_F(GsubSingleLargeFont, Format1DeltaWrapsAroundTheGlyphIds) {
  // Our own writer stores these deltas for 100 -> 39,000 and 35,000 -> 5.
  TGSUBSingleLookupSub& up = NewSub();
  AddPair(up, 100, 39000);
  const TBytesVector upBytes = Write(up);
  // 39,000 - 100 = 38,900, which is 97 F4. Read as a signed word it is -26,636, so the reader has
  // to reduce the sum modulo 65,536 to get back to 39,000.
  EXPECT_EQ(gsub_test::Hex(TBytesVector(upBytes.begin(), upBytes.begin() + 6)), "00 01 00 06 97 F4");
  EXPECT_EQ(Pairs(ReadSub(upBytes)), "100>39000");
  // 0x774D is 30,541; 35,000 + 30,541 = 65,541, which wraps to 5. The next line repeats this with
  // three glyphs to cover the class rule path.
  EXPECT_EQ(Pairs(ReadSub(Format1({35000}, 0x774D))), "35000>5");
  EXPECT_EQ(Pairs(ReadSub(Format1({35000, 35001, 35002}, 0x774D))), "35000>5 35001>6 35002>7");
}

TEST_F(GsubSingle, AutoClassesJoinRunsOfThreeOrMore) {
  const struct {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const char* rules;
  } cases[] = {
      {{{1, 11}, {2, 12}, {3, 13}}, "@SingleClass1 -> @SingleClass2"},
      {{{1, 11}, {2, 12}}, "g1 -> g11 | g2 -> g12"},
      // 4 -> 30 breaks the run; 5, 6, 7 form one of their own. The classes
      // of 1, 2, 3 exist already.
      {{{1, 11}, {2, 12}, {3, 13}, {4, 30}, {5, 21}, {6, 22}, {7, 23}},
       "@SingleClass1 -> @SingleClass2 | g4 -> g30 | @SingleClass3 -> @SingleClass4"},
  };
  // The cases share one glyph set, so their order matters: the third finds SingleClass1 and
  // SingleClass2 from the first, and its new run 5, 6, 7 gets numbers 3 and 4.
  for (const auto& c : cases) {
    TGSUBSingleLookupSub& sub = NewSub();
    for (auto [from, to] : c.pairs) AddPair(sub, from, to);
    sub.AutoClass();
    EXPECT_EQ(gsub_test::Rules(sub), c.rules);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

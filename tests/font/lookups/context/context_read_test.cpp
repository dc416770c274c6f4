// Context and chained-context subtables read from bytes: the rules and
// classes they make, the excluded classes that keep class0 meaning "in no
// class of the ClassDef", the errors that drop a subtable, and the reading
// limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context_test_support.h"
#include "font/lookups/io/reading_limit.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using context_test::ShapedNames;
using context_test::TBytesVector;
using context_test::Words;

class ContextRead : public context_test::ContextTest {
 protected:
  template <class Sub>
  Sub& ReadSub(int32_t aKind, const TBytesVector& aBytes, const char* aFeature = "calt") {
    Sub& sub = NewContextSub<Sub>(aKind, aFeature);
    Read(sub, aBytes);
    sub.Parent()->ResolveReferences(nullptr);
    return sub;
  }
};

// A message of a subtable that fails to read.
template <class Read>
std::string ErrorOf(Read aRead) {
  try {
    aRead();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST_F(ContextRead, ErrorsDropTheSubtable) {
  // Type 5 format 2 without ClassDef, and a format past 3.
  EXPECT_EQ(ErrorOf([&] { ReadSub<TGSUBContextLookupSub>(15, Words({2, 8, 0, 0})); }), "ClassDef table offset is 0 ?");
  EXPECT_EQ(ErrorOf([&] { ReadSub<TGSUBChainedContextLookupSub>(15, Words({4})); }),
            "Unknown (chaining) context format (4): not supported");
  EXPECT_EQ(ErrorOf([&] { ReadSub<TGSUBContextLookupSub>(15, Words({4})); }),
            "Unknown (chaining) context format (4): not supported");
}

TEST_F(ContextRead, Format1GlyphRules) {
  // Type 5: the rule set of a holds a x y and a x; each glyph position gets
  // a "CG_" class of its own.
  auto& context = ReadSub<TGSUBContextLookupSub>(15, Words({1, 8, 1, 14, 1, 1, 1, 2, 6, 14, 3, 0, 5, 6, 2, 0, 5}));
  ASSERT_EQ(context.Rules().Count(), 2);
  const TContextRule& first = context.Rules().Items(0);
  EXPECT_EQ(first.Input().Description(), "a x y");
  EXPECT_EQ(first.Input().Items(1)->Name().substr(0, 3), "CG_");
  EXPECT_NE(first.Input().Items(1), context.Rules().Items(1).Input().Items(1));
  EXPECT_EQ(context.Parent()->LookupKind(), 15) << "a context lookup reports the chained kind";

  // Chained: a rule naming glyph 999, which the font lacks, is dropped.
  auto& chained = ReadSub<TGSUBChainedContextLookupSub>(
      15, Words({1, 8, 1, 14, 1, 1, 1, 2, 6, 16, 0, 2, 999, 0, 0, 0, 2, 2, 0, 0}));
  ASSERT_EQ(chained.Rules().Count(), 1);
  EXPECT_EQ(chained.Rules().Items(0).Input().Description(), "a b");
}

TEST_F(ContextRead, Format3BuildsASharedCoverageOnce) {
  const int32_t classes = Set().GlyphClasses().ItemCount();
  auto& sub = ReadSub<TGSUBChainedContextLookupSub>(15, Words({3, 1, 16, 1, 24, 1, 16, 0, 1, 2, 3, 4, 1, 1, 2}));
  ASSERT_EQ(sub.Rules().Count(), 1);
  const TContextRule& rule = sub.Rules().Items(0);
  EXPECT_EQ(rule.BackTrack().Items(0), rule.LookAhead().Items(0));
  EXPECT_EQ(rule.BackTrack().Items(0)->Glyphs().Count(), 2);
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classes + 2) << "one class of c d, the single-glyph class of b";
}

// A format 3 coverage keeps the glyphs the font holds and drops the ids it
// does not, whatever its length and in either lookup kind: an id past the
// glyph count is no glyph, not glyph 0 (a one-entry coverage of such an id
// made the rule match .notdef).
TEST_F(ContextRead, Format3CoveragesDropIdsPastTheGlyphCount) {
  struct TCase {
    const char* Name;
    bool Chained;
    std::vector<int32_t> Ids;
    std::vector<std::string> Kept;  // the input class's glyphs
  };
  const std::vector<TCase> cases = {
      {"chained, one id past the glyphs", true, {999}, {}},
      {"chained, two ids past the glyphs", true, {998, 999}, {}},
      {"chained, one id past the glyphs beside a glyph", true, {2, 999}, {"b"}},
      {"chained, one glyph", true, {2}, {"b"}},
      {"context, one id past the glyphs", false, {999}, {}},
  };
  const TGlyphClass* withoutGlyphs = nullptr;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Chained: no backtrack, one input coverage, no lookahead, no records;
    // context: one coverage, no records.
    std::vector<int32_t> words = c.Chained ? std::vector<int32_t>{3, 0, 1, 12, 0, 0} : std::vector<int32_t>{3, 1, 0, 8};
    words.push_back(1);
    words.push_back(static_cast<int32_t>(c.Ids.size()));
    words.insert(words.end(), c.Ids.begin(), c.Ids.end());
    TBytesVector bytes;
    for (const int32_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w >> 8));
      bytes.push_back(static_cast<uint8_t>(w));
    }
    const TAbstractContextBaseLookupSub& sub =
        c.Chained ? static_cast<TAbstractContextBaseLookupSub&>(ReadSub<TGSUBChainedContextLookupSub>(15, bytes))
                  : ReadSub<TGSUBContextLookupSub>(15, bytes);
    ASSERT_EQ(sub.Rules().Count(), 1);
    const TGlyphClass& input = *sub.Rules().Items(0).Input().Items(0);
    std::vector<std::string> kept;
    for (int32_t i = 0; i < input.Glyphs().Count(); ++i) kept.push_back(input.Glyphs().Items(i)->Name());
    EXPECT_EQ(kept, c.Kept);
    // Every coverage without a glyph the font holds is the one class of
    // no glyphs, the same as a longer one's.
    if (c.Kept.empty()) {
      if (withoutGlyphs == nullptr) withoutGlyphs = &input;
      EXPECT_EQ(&input, withoutGlyphs);
    }
  }
}

TEST_F(ContextRead, ChainedFormat2ExcludesEveryClassDefClass) {
  // Backtrack ClassDef {x: 1}, input {a: 1}, lookahead {c: 1, d: 2};
  // rules [x] a [d] -> lookup 0 and a [class0] -> lookup 1.
  Single("a", "a.alt");
  Single("a", "x.alt");
  auto& sub = ReadSub<TGSUBChainedContextLookupSub>(
      15, Words({2, 16, 22, 30, 38, 2, 0, 48, 1, 1, 1, 1, 5, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2,
                 2, 6, 22, 1, 1, 1, 1, 2, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1}));
  ASSERT_EQ(sub.Rules().Count(), 2);
  EXPECT_EQ(sub.LookAheadExcl().Description(), "@CG__c @CG__d") << "{c} and {d}";
  const TGlyphClassReferenceList& lookahead = sub.Rules().Items(1).LookAhead();
  EXPECT_FALSE(lookahead.ClassContainsGlyph(0, sub.LookAheadExcl(), G("c")));
  EXPECT_FALSE(lookahead.ClassContainsGlyph(0, sub.LookAheadExcl(), G("d")));
  EXPECT_TRUE(lookahead.ClassContainsGlyph(0, sub.LookAheadExcl(), G("b")));

  const std::string output = Check("GSUB", WriteTable(), {{"ad", "calt"}, {"ab", "calt"}, {"xad", "calt"}});
  EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
  EXPECT_EQ(ShapedNames(output, 0), "a d");
  EXPECT_EQ(ShapedNames(output, 1), "x.alt b");
  EXPECT_EQ(ShapedNames(output, 2), "x a.alt d");
}

TEST_F(ContextRead, ContextFormat2KeepsClassesNoRuleNames) {
  // GSUB type 5 format 2: ClassDef {b: 1, c: 2}, one rule [b][class0]
  // calling b -> b.alt. Class 0 is "in no class", so "bc" stays.
  Single("b", "b.alt");
  auto& sub = ReadSub<TGSUBContextLookupSub>(
      15, Words({2, 12, 18, 2, 0, 28, 1, 1, 2, 1, 2, 2, 1, 2, 1, 4, 2, 1, 0, 0, 0}));
  ASSERT_EQ(sub.Rules().Count(), 1);
  EXPECT_EQ(sub.InputExcl().Count(), 2);

  TFontContainer copyFont;
  copyFont.FontMasters().AddDefault();
  for (const std::string& name : context_test::kGlyphNames) copyFont.AddGlyph()->SetName(name);
  TOpenTypeFeatureSet& copy = copyFont.GetFeatureSet();
  copy.AssignLL14(Set());
  EXPECT_NE(dynamic_cast<TGSUBChainedContextLookup*>(copy.Lookups().Items(1)), nullptr) << "a copy is chained";

  for (TOpenTypeFeatureSet* set : {&Set(), &copy}) {
    TOpenTypeFeatureFontStream stream;
    set->SaveToFontStream(stream);
    const std::string output =
        Check("GSUB", TBytesVector(stream.Memory(), stream.Memory() + stream.Size()), {{"bc", "calt"}, {"bx", "calt"}});
    EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
    EXPECT_NE(output.find("<ChainContextSubst"), std::string::npos) << "type 5 comes back as type 6";
    EXPECT_EQ(ShapedNames(output, 0), "b c");
    EXPECT_EQ(ShapedNames(output, 1), "b.alt x");
  }
}

TEST_F(ContextRead, RepeatedRuleSetsStopAtTheReadingLimit) {
  // 2,000 rule-set offsets to one set of 1,000 offsets to one rule of
  // 1,000 input glyphs: 2 x 10^9 glyph positions from 8 KB.
  TBytesVector bytes = Words({1, 4006, 2000});
  for (int32_t i = 0; i < 2000; ++i) bytes.push_back(0x0F), bytes.push_back(0xB0);  // 4016
  for (uint8_t b : Words({2, 1, 0, 1999, 0})) bytes.push_back(b);
  for (uint8_t b : Words({1000})) bytes.push_back(b);
  for (int32_t i = 0; i < 1000; ++i) bytes.push_back(0x07), bytes.push_back(0xD2);  // 2002
  for (uint8_t b : Words({0, 1000})) bytes.push_back(b);
  for (int32_t i = 1; i < 1000; ++i) bytes.push_back(0), bytes.push_back(1);
  for (uint8_t b : Words({0, 0})) bytes.push_back(b);
  const TLayoutReadingLimit limit(static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(ErrorOf([&] { ReadSub<TGSUBChainedContextLookupSub>(15, bytes); }), "Layout table exceeds the reading limit");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

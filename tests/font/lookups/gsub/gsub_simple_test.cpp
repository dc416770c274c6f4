// The rule model every simple substitution shares: item types, breaking
// class rules, the order and duplicates before writing, glyph deletion, the
// range check, size splits and copies.
#include "font/lookups/gsub/gsub_simple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/lookups/io/feature_set_writer.h"
#include "font/variation/font_masters.h"
#include "../damaged_layout_input.h"
#include "gsub_test_support.h"
#include "font/glyph/warning_collector.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class GsubSimple : public gsub_test::GsubTest {};

TEST_F(GsubSimple, ListItemTypeCombinesTheRules) {
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  EXPECT_EQ(sub.Items().ItemType(), sitInvalid);
  AddRule(sub, {S("a")}, {S("A")});
  EXPECT_EQ(sub.Items().ItemType(), sitSingle);
  AddRule(sub, {S("f"), S("i")}, {S("f_i")});
  EXPECT_EQ(sub.Items().ItemType(), sitLigature);
  TGSUBSimpleItem& alternate = AddRule(sub, {S("a")}, {S("a.alt1"), S("a.alt2")});
  EXPECT_EQ(alternate.ItemType(), sitMultiple);
  alternate.SetFlags({sifMarkedAsAlternate});
  EXPECT_EQ(alternate.ItemType(), sitAlternate);
  EXPECT_EQ(sub.Items().ItemType(), sitInvalid);
  // Deletion rules are multiple substitutions; no output of a longer input
  // is nothing.
  EXPECT_EQ(CombineItemTypes(sitSingle, sitMultiple), sitMultiple);
  EXPECT_EQ(CombineItemTypes(sitMultiple, sitLigature), sitInvalid);
  EXPECT_EQ(CombineItemTypes(sitAlternate, sitAlternate), sitAlternate);
}

TEST_F(GsubSimple, BreakItemMakesGlyphRulesAtTheRulesPosition) {
  const struct {
    std::vector<const char*> output;
    const char* expected;
  } cases[] = {
      {{"A", "B", "C"}, "x -> y | c -> C | b -> B | a -> A | y -> x"},
      {{"X"}, "x -> y | c -> X | b -> X | a -> X | y -> x"},
      {{"A", "B"}, "x -> y | b -> B | a -> A | y -> x"},
  };
  for (const auto& c : cases) {
    auto& sub = NewSub<TGSUBSingleLookupSub>(11);
    AddRule(sub, {S("x")}, {S("y")});
    AddRule(sub, {C({"a", "b", "c"})}, {C(c.output)});
    AddRule(sub, {S("y")}, {S("x")});
    sub.BreakItem(1);
    EXPECT_EQ(gsub_test::Rules(sub), c.expected);
  }
}

TEST_F(GsubSimple, PreparingKeepsTheEarlierRuleAndOrdersLongerInputsFirst) {
  auto& single = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(single, {S("b")}, {S("B")});
  AddRule(single, {S("a")}, {S("A")});
  AddRule(single, {S("a")}, {S("X")});
  single.PrepareForFontSave();
  EXPECT_EQ(gsub_test::Rules(single), "a -> A | b -> B");

  auto& ligature = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(ligature, {S("f"), S("l")}, {S("f_l")});
  AddRule(ligature, {S("f"), S("i")}, {S("f_i")});
  AddRule(ligature, {S("f"), S("f"), S("i")}, {S("f_f_i")});
  AddRule(ligature, {S("f"), S("i")}, {S("fj")});
  ligature.SortItems();
  // Duplicates are only marked by sorting: the later f i gets -1 and stays
  // behind the one kept, which shaping applies meanwhile.
  EXPECT_EQ(gsub_test::Rules(ligature), "f f i -> f_f_i | f i -> f_i | f i -> fj | f l -> f_l");
  EXPECT_EQ(ligature.Items().Items(2).ItemIndex(), -1);
  // Sorting again numbers the rules again: the one kept is still first.
  ligature.SortItems();
  EXPECT_EQ(gsub_test::Rules(ligature), "f f i -> f_f_i | f i -> f_i | f i -> fj | f l -> f_l");
  ligature.PrepareForFontSave();
  EXPECT_EQ(gsub_test::Rules(ligature), "f f i -> f_f_i | f i -> f_i | f l -> f_l");
}

// Of ligatures of the same components, the one listed first is written,
// whatever numbers an earlier sort left on the rules: a rule added after
// a sort (numbered 0, as every new rule), or the rules a class rule breaks
// into.
TEST_F(GsubSimple, PreparingLigaturesKeepsTheOneListedFirst) {
  const struct {
    const char* name;
    std::vector<std::vector<std::vector<const char*>>> rules;  // input classes, then the output class
    const char* prepared;
  } cases[] = {
      {"a rule added after a sort", {{{"f"}, {"l"}, {"f_l"}}, {{"f"}, {"i"}, {"f_i"}}}, "f i -> f_i | f l -> f_l"},
      {"a class rule after a glyph rule", {{{"f"}, {"i"}, {"fj"}}, {{"f"}, {"i", "l"}, {"f_i", "f_l"}}},
       "f i -> fj | f l -> f_l"},
      {"a class rule before a glyph rule", {{{"f"}, {"i", "l"}, {"f_i", "f_l"}}, {{"f"}, {"i"}, {"fj"}}},
       "f i -> f_i | f l -> f_l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& ligature = NewSub<TGSUBLigatureLookupSub>(14);
    for (const auto& rule : c.rules) AddRule(ligature, {C(rule[0]), C(rule[1])}, {C(rule[2])});
    // Numbered by a sort: the rules are 0 and 1, until one is added.
    ligature.SortItems();
    AddRule(ligature, {S("f"), S("i")}, {S("j")});
    ligature.PrepareForFontSave();
    EXPECT_EQ(gsub_test::Rules(ligature), c.prepared);
  }
}

// A class listing a glyph again: shaping applies its first entry, so
// breaking makes the rule of that entry only (the rules of the later ones
// could never apply), and that is the rule written. A later entry with
// another result is warned about.
TEST_F(GsubSimple, BreakingAClassListingAGlyphAgainMakesTheRuleOfItsFirstEntry) {
  const struct {
    int32_t kind;
    std::vector<std::vector<const char*>> input;
    std::vector<std::vector<const char*>> output;
    const char* prepared;
    int64_t made;        // the objects the breaking makes: glyph rules and their classes
    const char* warned;  // the input named by the warning ("" for none)
  } cases[] = {
      {11, {{"a", "b", "a"}}, {{"A", "B", "C"}}, "a -> A | b -> B", 7, "a"},
      {11, {{"a", "b", "a", "a"}}, {{"X"}}, "a -> X | b -> X", 2, ""},
      // Only the output lists several glyphs: one input, one rule.
      {11, {{"a"}}, {{"A", "B", "C"}}, "a -> A", 1, "a"},
      {11, {{"a", "b", "a"}}, {{"A", "B", "A"}}, "a -> A | b -> B", 2, ""},
      {12, {{"a", "b", "a"}}, {{"x"}, {"y1", "y2", "y"}}, "a -> x y1 | b -> x y2", 5, "a"},
      {14, {{"f", "l", "f"}, {"i"}}, {{"f_i", "f_l", "fj"}}, "f i -> f_i | l i -> f_l", 7, "f i"},
      {14, {{"f", "f"}, {"i", "l", "i"}}, {{"f_f"}}, "f i -> f_f | f l -> f_f", 2, ""},
  };
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&warnings](const std::string& aMessage) { warnings.push_back(aMessage); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prepared);
    warnings.clear();
    auto& sub = NewSub<TAbstractGSUBSimpleLookupSub>(c.kind);
    TGSUBSimpleItem& rule = sub.Items().AddItem();
    for (const auto& glyphs : c.input) rule.Input().Add(C(glyphs));
    for (const auto& glyphs : c.output) rule.Output().Add(C(glyphs));
    TWorkMeter work(TWorkMeter::Unbounded());
    sub.PrepareForFontSave();
    EXPECT_EQ(gsub_test::Rules(sub), c.prepared);
    EXPECT_EQ(work.Count(wkObject), c.made);
    if (*c.warned == 0) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings.front().find(std::string(" lists ") + c.warned + " again with another result"),
                std::string::npos)
          << warnings.front();
    }
  }
  TWarningCollector::SetTestHook({});
  // AutoClass breaks alike.
  auto& single = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(single, {C({"a", "b", "a"})}, {C({"A", "B", "C"})});
  TWorkMeter work(TWorkMeter::Unbounded());
  single.AutoClass();
  EXPECT_EQ(work.Count(wkObject), 2);
  EXPECT_EQ(gsub_test::Rules(single), "a -> A | b -> B");
}

// Breaking a rule gives one answer, whichever way it is asked for: every
// rule broken at once, each rule on its own, or every rule of a class.
TEST_F(GsubSimple, BreakingAllRulesEqualsBreakingEach) {
  const struct {
    int32_t kind;
    const char* broken;
  } cases[] = {
      {11, "x -> y | b -> B | a -> A | c -> C | b -> X | a -> X | y -> x"},
      // Multiple substitutions stand in the input's order; a rule of one
      // output glyph for several inputs stays a class rule.
      {12, "x -> y | a -> A | b -> B | c -> C | @a_b_b -> X | y -> x"},
      {13, "x -> y | b -> B | a -> A | c -> C | b -> X | a -> X | y -> x"},
      {14, "x -> y | b -> B | a -> A | c b -> C | c a -> C | b -> X | a -> X | y -> x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto fill = [&](TAbstractGSUBSimpleLookupSub& aSub) {
      AddRule(aSub, {S("x")}, {S("y")});
      AddRule(aSub, {C({"a", "b", "a"})}, {C({"A", "B", "C"})});
      if (c.kind == 14)
        AddRule(aSub, {S("c"), C({"a", "b"})}, {S("C")});
      else
        AddRule(aSub, {S("c")}, {S("C")});
      AddRule(aSub, {C({"a", "b", "b"})}, {S("X")});
      AddRule(aSub, {S("y")}, {S("x")});
    };
    auto& all = NewSub<TAbstractGSUBSimpleLookupSub>(c.kind);
    fill(all);
    all.BreakAllItems();
    EXPECT_EQ(gsub_test::Rules(all), c.broken);
    auto& each = NewSub<TAbstractGSUBSimpleLookupSub>(c.kind);
    fill(each);
    for (int32_t i = each.Items().Count() - 1; i >= 0; --i) each.BreakItem(i);
    EXPECT_EQ(gsub_test::Rules(each), c.broken);
  }
}

TEST_F(GsubSimple, DeletingAGlyphKeepsTheClassRulesOtherGlyphsInPlace) {
  auto& sub = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(sub, {S("x")}, {S("y")});
  AddRule(sub, {C({"a", "b", "c"})}, {C({"A", "B", "C"})});
  AddRule(sub, {S("y")}, {S("x")});
  // A glyph rule producing a glyph being deleted goes with it.
  AddRule(sub, {S("e")}, {S("C")});
  G("b")->MarkForDeletion();
  G("C")->MarkForDeletion();
  Set().PrepareForGlyphDeletion();
  Set().DeleteMarkedGlyphs();
  EXPECT_EQ(gsub_test::Rules(sub), "x -> y | a -> A | y -> x");
}

TEST_F(GsubSimple, RangeCheckCountsGlyphLevelInputs) {
  // 300 glyphs more, so that 256 x 256 combinations exist.
  std::vector<TGlyphContainer*> extra;
  for (int32_t i = 0; i < 300; ++i) {
    extra.push_back(fFont.AddGlyph());
    extra.back()->SetName("e" + std::to_string(i));
  }
  const auto classOf = [&](int32_t aCount) {
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    for (int32_t i = 0; i < aCount; ++i) created->Glyphs().Add(extra[static_cast<size_t>(i)]);
    TGlyphClassList& classes = Set().GlyphClasses();
    return classes.GetItem(classes.Add(std::move(created)));
  };
  TAbstractFeatureSetLookup* lookup = Set().AddLookup(14);
  lookup->SetName("liga1");
  auto& sub = *static_cast<TGSUBLigatureLookupSub*>(lookup->AddSubTable("Subtable 1"));
  AddRule(sub, {classOf(256), classOf(255)}, {S("f_i")});
  AddRule(sub, {classOf(255)}, {S("f_l")});
  EXPECT_NO_THROW(sub.CheckRanges()) << "65,535 inputs";
  AddRule(sub, {S("f")}, {S("f_f")});
  try {
    sub.CheckRanges();
    ADD_FAILURE() << "65,536 inputs pass";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Lookup liga1 subtable Subtable 1 (3/65536) has too many input items (65536)");
  }
}

TEST_F(GsubSimple, SplitCutsAtTheFirstRulePast65000Bytes) {
  // A rule of one input and 47 output classes is estimated at 100 bytes.
  for (const int32_t rules : {650, 651}) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(12);
    auto& sub = *static_cast<TGSUBMultipleLookupSub*>(lookup->AddSubTable());
    for (int32_t r = 0; r < rules; ++r) {
      TGSUBSimpleItem& rule = AddRule(sub, {S(r % 2 ? "a" : "b")}, {});
      for (int32_t o = 0; o < 47; ++o) rule.Output().Add(S("x"));
    }
    lookup->SplitLargeSubTables();
    ASSERT_EQ(lookup->SubTables().Count(), rules == 650 ? 1 : 2) << rules;
    EXPECT_EQ(sub.Items().Count(), 650);
    if (rules == 651) {
      EXPECT_EQ(lookup->SubTables().Items(1)->ItemCount(), 1);
    }
  }
}

TEST_F(GsubSimple, ContextInputCountIsTheFirstRules) {
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  try {
    sub.ContextInputCount();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "GetContextInputCount: No input items!");
  }
  AddRule(sub, {S("f"), S("i")}, {S("f_i")});
  AddRule(sub, {S("f"), S("f"), S("i")}, {S("f_f_i")});
  EXPECT_EQ(sub.ContextInputCount(), 2);
  EXPECT_EQ(sub.MaxContext(), 3);
}

TEST_F(GsubSimple, WholeSetCopyWritesTheSameGSUB) {
  auto& single = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(single, {C({"a", "b", "c"})}, {C({"a.sc", "b.sc", "c.sc"})});
  auto& multiple = NewSub<TGSUBMultipleLookupSub>(12);
  AddRule(multiple, {S("i")}, {S("idotless"), S("dotaccent")});
  auto& alternate = NewSub<TGSUBAlternateLookupSub>(13);
  AddRule(alternate, {S("a")}, {S("a.alt1"), S("a.alt2")});
  auto& ligature = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(ligature, {S("f"), C({"i", "l"})}, {C({"f_i", "f_l"})});
  for (int32_t i = 0; i < Set().Lookups().Count(); ++i)
    Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag(i == 0 ? "smcp" : i == 1 ? "ccmp" : i == 2 ? "salt" : "liga"),
                             Set().Lookups().Items(i), false);
  TFontContainer copyFont;
  copyFont.FontMasters().AddDefault();
  for (const std::string& name : gsub_test::kGlyphNames) copyFont.AddGlyph()->SetName(name);
  copyFont.GetFeatureSet().AssignLL14(Set());
  const auto write = [](TOpenTypeFeatureSet& aSet) {
    TOpenTypeFeatureFontStream stream;
    aSet.SaveToFontStream(stream);
    return gsub_test::TBytesVector(stream.Memory(), stream.Memory() + stream.Size());
  };
  const gsub_test::TBytesVector copied = write(copyFont.GetFeatureSet());
  EXPECT_EQ(copied, write(Set()));
  EXPECT_GT(copied.size(), 60u);
}

// Two GSUB tables found by fuzzing, as the fuzz target reads them: a first
// byte that picks GSUB, then the table, read into the layout model of a font
// of 300 glyphs and written again. Their class rules hold classes of
// thousands of entries (every id past the font's glyphs stands for glyph 0),
// and writing breaks them into one rule per entry before it drops the
// duplicates. Each rule made was inserted in the middle of the rule list and
// found its single-glyph classes by going through every class: up to 23 s
// for one table. Breaking now makes the new rule list in one pass, finds
// the classes through an index by glyph and makes one rule per distinct
// input (the one kept before), so that it makes only the rules that stay;
// the bytes written are those written before (the hash of the slow writer's
// output).
TEST(GsubSimpleDamaged, ClassRulesOfThousandsOfEntriesBreakInOnePass) {
  const struct {
    const char* file;
    size_t size;
    int32_t rules;
    int64_t written;
    uint64_t hash;
  } cases[] = {
      // (Ids past the font's 300 glyphs are left out as the table is read:
      // the rules that stood for glyph 0 are gone.)
      {"gsub_class_rules_breaking_into_many_rules.bin", 660, 1160, 176, 11918436673003423814ull},
      // (Its tags hold NUL bytes: records in the order of the tags as written.
      // Its feature and language-system records repeat indices thousands of
      // times, which are read once: 376 bytes fewer than when they were
      // written back.)
      {"gsub_subtables_sharing_a_large_class.bin", 613, 300, 2218, 7596143119881265666ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::TDamagedLayoutInput input(c.file);
    ASSERT_EQ(input.Bytes.size(), c.size);
    ASSERT_EQ(input.TableKind(), 1) << "the target's GSUB";
    TOpenTypeFeatureSet& features = input.Features();
    TBytesStream stream(input.Table());
    ASSERT_NO_THROW(TGSUBOpenTypeFeatureSetReader(&features).LoadFromStream(stream));
    TWorkMeter work(TWorkMeter::Unbounded());
    TMemoryStream written;
    ASSERT_NO_THROW(TOpenTypeFeatureSetWriter(&features).SaveToStream(written));
    // Before, every glyph of every rule made went through all classes:
    // hundreds of classes for each of tens of thousands of rules.
    EXPECT_LE(work.Count(wkVisit), 8 * static_cast<int64_t>(c.size));
    int32_t rules = 0;
    for (int32_t l = 0; l < features.Lookups().Count(); ++l) rules += features.Lookups().Items(l)->SubTables().ItemCount();
    EXPECT_EQ(rules, c.rules);
    // The rules and the classes of their positions; one rule per class
    // entry before: tens of thousands.
    EXPECT_LE(work.Count(wkObject), 2 * c.rules);
    const uint64_t hash = test_support::HashOfWritten(written);
    EXPECT_EQ(written.Size(), c.written);
    EXPECT_EQ(hash, c.hash);
  }
}

// Fuzzed GSUB tables (the layout target's input: first byte 1 picks GSUB).
// In the first, five subtables each break a class rule of 64,565 entries
// into as many glyph rules, of which 1,500 differ. The writer sorted every
// subtable's rules twice, each comparison looking both rules' keys up in a
// hash map: 1.6 to 5.5 s an execution in the fuzz build. Now each rule's key
// is made once, the duplicates go before the second sort, and a list found
// in order is not sorted again: every rule the breaking makes is sorted once.
// And the breaking makes one rule per distinct input: 3,000 rules made and
// sorted, not 322,825. Those are the inputs' first entries, the ones shaping
// applies.
TEST(GsubSimpleDamaged, BrokenRulesAreSortedOnce) {
  const struct {
    const char* file;
    size_t size;
    int64_t made;  // the glyph rules the breaking makes
    int32_t rules;
    int64_t written;
    uint64_t hash;
    size_t warned;  // the warnings of entries that never apply
  } cases[] = {
      // (Its class rules name ids past the font's 300 glyphs, left out as
      // the table is read: no input is listed again with another result.)
      {"gsub_rules_sorted_twice_601.bin", 601, 3000, 3000, 188, 14740397377336611800ull, 0},
      {"gsub_rules_sorted_twice_804.bin", 804, 0, 0, 2290, 4815366200421847147ull, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::TDamagedLayoutInput input(c.file);
    ASSERT_EQ(input.Bytes.size(), c.size);
    ASSERT_EQ(input.TableKind(), 1) << "the target's GSUB";
    TOpenTypeFeatureSet& features = input.Features();
    TBytesStream stream(input.Table());
    ASSERT_NO_THROW(TGSUBOpenTypeFeatureSetReader(&features).LoadFromStream(stream));
    TMemoryStream written;
    TWorkMeter work(TWorkMeter::Unbounded());
    size_t warned = 0;
    TWarningCollector::SetTestHook([&warned](const std::string& aMessage) {
      warned += aMessage.find(" again with another result") != std::string::npos;
    });
    ASSERT_NO_THROW(TOpenTypeFeatureSetWriter(&features).SaveToStream(written));
    TWarningCollector::SetTestHook({});
    EXPECT_EQ(warned, c.warned);
    // Before, every rule went through two sorts of the whole list, and the
    // breaking made a rule of every class entry (the rules made now, and
    // the classes of their positions).
    EXPECT_LE(work.Count(wkObject), 2 * c.made);
    // A key per rule in each of the two sorts (the second finds the list
    // in order); before, two per comparison.
    EXPECT_LE(work.Count(wkIndexEntry), 2 * c.made);
    int32_t rules = 0;
    for (int32_t l = 0; l < features.Lookups().Count(); ++l) rules += features.Lookups().Items(l)->SubTables().ItemCount();
    EXPECT_EQ(rules, c.rules);
    const uint64_t hash = test_support::HashOfWritten(written);
    EXPECT_EQ(written.Size(), c.written);
    EXPECT_EQ(hash, c.hash);
  }
}

// The writer warns of entries that never apply only when someone receives
// the warning: an operation's scope does, without any test hook. Four class
// rules each listing a glyph again with another result.
TEST_F(GsubSimple, EntriesThatNeverApplyReachTheOperationsWarnings) {
  std::vector<TGSUBSingleLookupSub*> subs;
  for (const char* glyph : {"a", "b", "c", "e"}) {
    auto& sub = NewSub<TGSUBSingleLookupSub>(11);
    AddRule(sub, {C({glyph, "f", glyph})}, {C({"A", "B", "C"})});
    subs.push_back(&sub);
  }
  TWarningList gathered;
  {
    const TWarningScope scope(gathered);
    for (TGSUBSingleLookupSub* sub : subs) sub->PrepareForFontSave();
  }
  EXPECT_EQ(gsub_test::Rules(*subs[3]), "e -> A | f -> B");
  // The four entries are warnings of one kind: one line counts the other three.
  const std::vector<std::string> lines = gathered.Lines();
  std::vector<std::string> entries;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(entries), [](const std::string& aLine) {
    return aLine.find(" again with another result; only its first entry applies") != std::string::npos;
  });
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].ends_with(" (and 3 more like it)")) << entries[0];
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Checks how a feature set's lookups are turned into records before a table is written: which
 * lookups share the table of an equal earlier one, how many bytes the Lookup tables and subtables
 * take, and which lookups must become extension lookups to stay within 16-bit offsets. Tests fill
 * the set, call Build and read the records, which stand in the order of the set's lookups.
 * Subtables of chosen sizes drive the size tests; real subtables of many kinds drive the search
 * for equal lookups. There the results are mostly held against a plain pairwise comparison, and a
 * work meter bounds the number of comparisons.
 */
#include "font/lookups/io/lookup_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../gpos/gpos_test_support.h"
#include "font/glyph/anchor_classes.h"
#include "font/layout/context/context_base.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/layout/layout_test_support.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/lookups/gsub/gsub_simple.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/lookups/io/table_optimizer.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A subtable that writes a given number of bytes.
class TSizedSub : public layout_test::TTestSub {
 public:
  // Its length is all that matters to the size tests, so they can place a total exactly on a
  // limit.
  TSizedSub(TAbstractFeatureSetLookup* aParent, int32_t aSize) : TTestSub(aParent), fSize(aSize) {}
  void SaveToFontStream(TStream& aStream, TTableOptimizer& /*aOptimizer*/) override {
    for (int32_t i = 0; i < fSize; ++i) WriteUInt8(aStream, 0);
  }

 private:
  int32_t fSize;
};

class LookupRecords : public gpos_test::GposTest {
 protected:
  // A lookup whose subtables write the given sizes.
  TAbstractFeatureSetLookup* Sized(std::initializer_list<int32_t> aSizes) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(layout_test::TPairLookup::Class());
    for (int32_t size : aSizes) lookup->SubTables().Add(std::make_unique<TSizedSub>(lookup, size));
    return lookup;
  }
  TLookupObjectList& Build() {
    fList.Build(Set());
    return fList;
  }
  // Per lookup of the built list the index of its dupe, -1 for none.
  std::vector<int32_t> Dupes() const {
    std::vector<int32_t> dupes;
    for (int32_t i = 0; i < fList.Count(); ++i) {
      const TLookup* dupe = fList.Items(i).Dupe();
      int32_t index = -1;
      for (int32_t j = 0; j < i && dupe != nullptr; ++j)
        if (&fList.Items(j) == dupe) index = j;
      dupes.push_back(index);
    }
    return dupes;
  }
  // The same by comparing each lookup with every earlier one without a dupe.
  std::vector<int32_t> PairwiseDupes() {
    // The reference result, quadratic but simple. Skipping earlier lookups that are dupes
    // themselves makes each entry point at the lookup that owns the table, not at another dupe:
    // three equal lookups give -1, 0, 0.
    std::vector<int32_t> dupes;
    const TFeatureSetLookupList& lookups = Set().Lookups();
    for (int32_t i = 0; i < lookups.Count(); ++i) {
      int32_t index = -1;
      for (int32_t j = 0; j < i && index < 0; ++j)
        if (dupes[static_cast<size_t>(j)] < 0 && lookups.Items(j)->Matches(*lookups.Items(i))) index = j;
      dupes.push_back(index);
    }
    return dupes;
  }

  TLookupObjectList fList;
};

TEST(LookupOverrunPercentage, StepsOfFiveAboveTheReach) {
  // The percentage is the distance from 65535, the largest 16-bit offset, in multiples of five.
  // 40000 lies 38.96 percent below and gives -40; 68812 is 3277 above, just over 5 percent, and
  // gives 5; 78642 is 13107 above, exactly a fifth.
  const struct {
    int32_t headerSize;
    int32_t percentage;
  } cases[] = {{0, -100}, {40000, -40}, {65535, 0}, {68812, 5}, {78642, 20}, {131070, 100}};
  for (const auto& c : cases) EXPECT_EQ(LookupOverrunPercentage(c.headerSize), c.percentage) << c.headerSize;
}

TEST_F(LookupRecords, EmptySetMeasuresNothing) {
  TLookupObjectList& list = Build();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.LookupHeaderSize(), 0);
  EXPECT_EQ(list.OverrunPercentage(), -100);
  EXPECT_EQ(list.OptimizerOffset(), 0);
}

TEST_F(LookupRecords, EqualLookupsShareTheFirstTable) {
  for (int i = 0; i < 2; ++i) {
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    TGPOSPair& rule = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable())->AddPair(Glyph(1), Glyph(3));
    SetValue(rule.LayersFirst(), -80);
    rule.LayersSecond().SetEmpty();
    lookup->PrepareForFontSave();
  }
  TLookupObjectList& list = Build();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Dupe(), nullptr);
  EXPECT_EQ(list.Items(1).Dupe(), &list.Items(0));
  // A dupe has no subtables of its own to write, and it adds nothing to the header size either:
  // the 8 bytes are one Lookup table, 6 fixed bytes and one 2-byte subtable offset.
  EXPECT_EQ(list.Items(1).Count(), 0);
  EXPECT_EQ(list.LookupHeaderSize(), 8);
  EXPECT_GT(list.Items(0).Size(), 0);
  // The shared pieces come after the subtables, so their offset is the sum of the subtable sizes,
  // here that of the first lookup alone.
  EXPECT_EQ(list.OptimizerOffset(), list.Items(0).Size());
  // The pair subtable's coverage is a shared piece.
  EXPECT_GT(list.Items(0).OptiSize(), 0);
}

TEST_F(LookupRecords, PromotesTheLargestLookupsUntilEverythingIsInReach) {
  // Reach: 8 + 8 + 10 bytes of Lookup tables (one filter class) and the
  // subtables.
  struct Case {
    int32_t bigSize;
    bool promoted;
  };
  // The other two subtables take 60 + 40 = 100 bytes. With 65409 for the big one the total is 26 +
  // 65409 + 100 = 65535, still in reach; one byte more makes 65536 and the largest lookup is
  // promoted.
  for (const Case c : {Case{65535 - 26 - 100, false}, Case{65535 - 26 - 99, true}}) {
    Set().Clear(true);
    fList = TLookupObjectList();
    TAbstractFeatureSetLookup* big = Sized({c.bigSize});
    Sized({60});
    TAbstractFeatureSetLookup* filtered = Sized({40});
    // The filter class adds a 2-byte mark set index, which makes this Lookup table 10 bytes
    // instead of 8.
    filtered->SetFilterClass(Glyph(5));
    TLookupObjectList& list = Build();
    EXPECT_EQ(list.LookupHeaderSize(), 26);
    EXPECT_EQ(list.Items(0).Lookup(), big);
    EXPECT_EQ(list.Items(0).Extended(), c.promoted) << c.bigSize;
    EXPECT_FALSE(list.Items(1).Extended());
    EXPECT_FALSE(list.Items(2).Extended());
    // A promoted subtable leaves an 8-byte extension record in its place, so the offset drops from
    // 65409 + 100 to 8 + 100, while the header size stays at 26.
    EXPECT_EQ(list.OptimizerOffset(), (c.promoted ? 8 : c.bigSize) + 100);
  }
}

TEST_F(LookupRecords, ALookupTooLargeAloneCountsItsExtensionSubtables) {
  // Each subtable would fit, but together they take 90000 bytes. Promotion applies to the lookup
  // as a whole, so its three subtables leave 3 * 8 = 24 bytes, followed by the 10 of the small
  // lookup.
  Sized({30000, 30000, 30000});
  Sized({10});
  TLookupObjectList& list = Build();
  EXPECT_TRUE(list.Items(0).Extended());
  EXPECT_FALSE(list.Items(1).Extended());
  EXPECT_EQ(list.OptimizerOffset(), 24 + 10);
}

// Lookups of each kind whose content differs only where the filler is told
// to: through the class it gets (classes of the same glyphs are equal) and
// through a number (a value, a glyph, an anchor class).
class LookupDupes : public LookupRecords {
 protected:
  using TFill = std::function<void(TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber)>;

  // Prepared as for saving.
  TAbstractFeatureSetLookup* Filled(int32_t aKind, const TFill& aFill, TGlyphClass* aClass, int32_t aNumber) {
    // The lookup is added before the filler runs, so a lookup that the filler makes through Called
    // comes after it in the set.
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(aKind);
    aFill(*lookup->AddSubTable(), aClass, aNumber);
    lookup->PrepareForFontSave();
    return lookup;
  }
  // The single substitution lookup (glyph 1 by glyph 2) that the context
  // kinds call, made when first asked for.
  TAbstractFeatureSetLookup* Called() {
    // All context rules of one round must call the same lookup, or they would differ in more than
    // class and number. Whoever clears the set has to reset fCalled as well, since it points at a
    // lookup of that set.
    if (fCalled == nullptr) {
      fCalled = Set().AddLookup(11);
      TGSUBSimpleItem& item = static_cast<TGSUBSingleLookupSub*>(fCalled->AddSubTable())->Items().AddItem();
      item.Input().Add(Glyph(1));
      item.Output().Add(Glyph(2));
    }
    return fCalled;
  }

  TAbstractFeatureSetLookup* fCalled = nullptr;
};

TEST_F(LookupDupes, EachKindFindsEqualLookupsAndOnlyThose) {
  const auto simple = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    TGSUBSimpleItem& item = static_cast<TAbstractGSUBSimpleLookupSub&>(aSub).Items().AddItem();
    item.Input().Add(Glyph(3));
    item.Input().Add(aClass);
    item.Output().Add(Glyph(aNumber));
  };
  const auto single = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TGPOSSingleLookupSub&>(aSub);
    SetValue(sub.AddRule(Glyph(3)).Layers(), 10);
    SetValue(sub.AddRule(aClass).Layers(), static_cast<int16_t>(aNumber));
  };
  const auto pair = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TGPOSPairLookupSub&>(aSub);
    TGPOSPair& rule = sub.AddPair(aClass, Glyph(3));
    SetValue(rule.LayersFirst(), -20);
    SetValue(rule.LayersSecond(), static_cast<int16_t>(aNumber));
  };
  const auto cursive = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TGPOSCursiveLookupSub&>(aSub);
    sub.Bases().Add(aClass);
    sub.Marks().Add(Glyph(aNumber));
  };
  const auto mark = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TGPOSMarkToXXXLookupSub&>(aSub);
    sub.Bases().Add(aClass);
    sub.AddMark(Glyph(20), Set().AnchorClasses().ForceClass("mark" + std::to_string(aNumber)));
  };
  const auto context = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TAbstractContextBaseLookupSub&>(aSub);
    TContextRule& rule = sub.Rules().AddRule();
    rule.BackTrack().Add(Glyph(3));
    rule.Input().Add(aClass);
    // The numbers 8 and 9 become 3 and 4 here, so the number changes nothing but this argument of
    // the call.
    rule.SubstTables().Add(Called(), aNumber - 5);
  };
  const auto reverse = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t aNumber) {
    auto& sub = static_cast<TGSUBRevChainingContextLookupSub&>(aSub);
    sub.Rule().LookAhead().Add(aClass);
    sub.Rule().LookAhead().Add(Glyph(aNumber));
    sub.Rule().SubstTables().Add(Called(), -1);
  };
  // The flag tells whether equal lookups of a kind are found at all. Reverse chaining lookups do
  // not match even with equal content, so each of them keeps its own table.
  const struct {
    const char* name;
    int32_t kind;
    TFill fill;
    bool matches;
  } kinds[] = {
      {"single substitution", 11, simple, true}, {"ligature", 14, simple, true},
      {"single positioning", 1, single, true},    {"pair positioning", 2, pair, true},
      {"cursive", 7, cursive, true},              {"mark to base", 3, mark, true},
      {"mark to mark", 4, mark, true},            {"substitution context", 15, context, true},
      {"positioning context", 5, context, true},  {"reverse chaining", 17, reverse, false},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    Set().Clear(true);
    fList = TLookupObjectList();
    fCalled = nullptr;
    // a and b are separate classes with equal glyphs and must count as equal; c differs in one
    // glyph.
    TGlyphClass* a = Class("a", {5, 6});
    TGlyphClass* b = Class("b", {5, 6});
    TGlyphClass* c = Class("c", {5, 7});
    // The lookup the context kinds call comes in between: only the tested
    // kind's are looked at here.
    std::vector<TAbstractFeatureSetLookup*> tested;
    // Entry 1 equals entry 0 through class b, entry 2 differs by its class and entry 3 by its
    // number. Entry 4 repeats entry 2, and entry 5 must name entry 0, the owner of the table,
    // rather than its twin at 1.
    for (const auto& [cls, number] : std::vector<std::pair<TGlyphClass*, int32_t>>{
             {a, 8}, {b, 8}, {c, 8}, {a, 9}, {c, 8}, {b, 8}})
      tested.push_back(Filled(k.kind, k.fill, cls, number));
    TLookupObjectList& list = Build();
    std::vector<int32_t> dupes;
    for (TAbstractFeatureSetLookup* lookup : tested) {
      // Positions in the set are shifted by the called lookup, so the dupe is translated back into
      // its place among the tested ones.
      const int32_t at = Set().Lookups().IndexOf(lookup);
      const TLookup* dupe = list.Items(at).Dupe();
      const auto found = dupe == nullptr ? tested.end() : std::find(tested.begin(), tested.end(), dupe->Lookup());
      dupes.push_back(found == tested.end() ? -1 : static_cast<int32_t>(found - tested.begin()));
    }
    EXPECT_EQ(dupes, k.matches ? std::vector<int32_t>({-1, 0, -1, -1, 2, 0}) : std::vector<int32_t>(6, -1));
    // Compares the complete list, so the called lookup is covered here too.
    EXPECT_EQ(Dupes(), PairwiseDupes());
  }
}

TEST_F(LookupDupes, FlagsAndTheFilterClassKeepLookupsApart) {
  const auto fill = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* aClass, int32_t /*aNumber*/) {
    SetValue(static_cast<TGPOSSingleLookupSub&>(aSub).AddRule(aClass).Layers(), 10);
  };
  Filled(1, fill, Glyph(4), 0);
  Filled(1, fill, Glyph(4), 0)->SetFlags(kLookupFlagIgnoreMarks);
  Filled(1, fill, Glyph(4), 0)->SetFilterClass(Glyph(5));
  // This class holds the same single glyph as Glyph(5), yet the lookup stays apart from the one
  // before it. For the filter, unlike for the classes in rules, equal glyphs are not enough.
  Filled(1, fill, Glyph(4), 0)->SetFilterClass(Class("filter", {5}));
  Filled(1, fill, Glyph(4), 0)->SetFlags(kLookupFlagIgnoreMarks);
  Filled(1, fill, Glyph(4), 0)->SetFilterClass(Glyph(5));
  Build();
  // Only the exact repeats share: entry 4 has the flags of entry 1, and entry 5 has the filter
  // class of entry 2.
  EXPECT_EQ(Dupes(), std::vector<int32_t>({-1, -1, -1, -1, 1, 2}));
  EXPECT_EQ(Dupes(), PairwiseDupes());
}

// Writing a pair subtable as glyph pairs breaks its classes into single
// glyphs. A later lookup is compared with what the written one has become.
TEST_F(LookupDupes, LaterLookupsMeetALookupAsWritingLeftIt) {
  TGlyphClass* both = Class("both", {5, 6});
  // The first lookup has one rule for the class {5, 6}, the second one rule each for 5 and 6. Both
  // give the same glyph pairs with the same values.
  for (const std::vector<TGlyphClass*>& firsts : {std::vector<TGlyphClass*>{both}, {Glyph(5), Glyph(6)}}) {
    auto& sub = *static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
    for (TGlyphClass* first : firsts) {
      TGPOSPair& rule = sub.AddPair(first, Glyph(3));
      SetValue(rule.LayersFirst(), -20);
      SetValue(rule.LayersSecond(), 8);
    }
  }
  // Has to be asked before Build, which changes the first lookup. It shows that the match found
  // afterwards comes from the writing and was not there from the start.
  ASSERT_FALSE(Set().Lookups().Items(0)->Matches(*Set().Lookups().Items(1)));
  Build();
  EXPECT_EQ(Dupes(), std::vector<int32_t>({-1, 0}));
}

// Thousands of lookups of one shape. Each was compared with every earlier
// one that had a table of its own: half the square of their number.
TEST_F(LookupDupes, EachLookupIsComparedOnlyWithLookupsOfItsHash) {
  constexpr int32_t kLookups = 3000;
  // Three rules of which only the last differs, or repeats of a few.
  const auto fill = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* /*aClass*/, int32_t aNumber) {
    auto& sub = static_cast<TGPOSSingleLookupSub&>(aSub);
    SetValue(sub.AddRule(Glyph(1)).Layers(), 10);
    SetValue(sub.AddRule(Glyph(2)).Layers(), 20);
    SetValue(sub.AddRule(Glyph(3)).Layers(), static_cast<int16_t>(aNumber));
  };
  const auto reverse = [this](TAbstractFeatureSetLookupSub& aSub, TGlyphClass* /*aClass*/, int32_t /*aNumber*/) {
    auto& sub = static_cast<TGSUBRevChainingContextLookupSub&>(aSub);
    sub.Rule().LookAhead().Add(Glyph(3));
    sub.Rule().SubstTables().Add(Called(), -1);
  };
  const struct {
    const char* name;
    int32_t kind;
    TFill fill;
    // Number of different contents, repeated in turn: with 7, the last value runs from 100 to 106
    // and starts again. The reverse chaining case has 1, as its lookups are all filled alike and
    // still must not match; they show that lookups which cannot match do not bring the quadratic
    // cost back.
    int32_t distinct;
  } cases[] = {
      {"all distinct", 1, fill, kLookups},
      {"seven repeated", 1, fill, 7},
      {"never matching", 17, reverse, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set().Clear(true);
    fList = TLookupObjectList();
    fCalled = nullptr;
    for (int32_t i = 0; i < kLookups; ++i) Filled(c.kind, c.fill, nullptr, 100 + i % c.distinct);
    // Started after the lookups are filled, so that the count covers the work of Build alone.
    TWorkMeter work(TWorkMeter::Unbounded());
    TLookupObjectList& list = Build();
    // A few comparisons of lookups and their parts per lookup; before,
    // every earlier lookup (4.5 million for the distinct ones).
    EXPECT_LE(work.Count(wkCompare), 8 * kLookups);
    // Worked out from the way the lookups were filled, because PairwiseDupes would be quadratic
    // here. With 7 contents, lookup 20 shares the table of 20 % 7 = 6; with all distinct, no index
    // reaches the limit and each entry is -1.
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < list.Count(); ++i) {
      // In the reverse chaining case the list also holds the called lookup, which is of another
      // kind and has no dupe.
      const bool tested = list.Items(i).Lookup()->LookupKind() == c.kind;
      expected.push_back(tested && c.kind != 17 && i >= c.distinct ? i % c.distinct : -1);
    }
    EXPECT_EQ(Dupes(), expected);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

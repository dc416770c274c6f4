/*
 * Drives subtables through their parent lookup and checks which of them each pass reaches, and in
 * what order. The recording subtable logs its calls to gLog and answers from public fields that a
 * test sets beforehand. Its lookup class names it as the subtable kind, so AddSubTable creates
 * recording subtables. gLog and gFreed are shared by all tests here: the fixture clears the log
 * before each test, and a test must reset either one itself before measuring a further step.
 */
#include "font/layout/model/lookup_sub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/layout/model/lookup.h"
#include "layout_test_support.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;
using layout_test::TTestSub;

// What the recording subtables were asked, in order.
std::vector<std::string> gLog;
// Raised by the subtable destructor; atomic, so the count holds whichever thread frees the
// objects.
std::atomic<int32_t> gFreed{0};

// Declared ahead because the meta alias names the class, and the macro inside the class body needs
// that alias.
class TRecordingSub;
using TRecordingSubMeta = TFeatureSetLookupSubClassOf<TRecordingSub>;

// Records the passes; answers as its fields say. Splitting adds aSplits
// subtables behind it.
class TRecordingSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TRecordingSub, TRecordingSubMeta)
 public:
  explicit TRecordingSub(TAbstractFeatureSetLookup* aParent) : TAbstractFeatureSetLookupSub(aParent) {}
  ~TRecordingSub() override { ++gFreed; }

  void BreakClass(TGlyphClass* aClass) override { gLog.push_back(Name() + " break " + aClass->Name()); }
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
  int32_t FullItemCount() const override { return Full; }
  bool Empty() const override { return IsEmpty; }
  // Equality is by name alone, so a test controls matching through the names it gives.
  bool Matches(const TAbstractFeatureSetLookupSub& aSubTable) const override {
    return aSubTable.Name() == Name();
  }
  // Marks the classes in Uses as referenced, which is what BreakReferencedClasses goes by when
  // choosing classes to break.
  void ReferenceClasses(bool /*aIncludeSingle*/) override {
    for (TGlyphClass* used : Uses) used->Reference();
  }
  void SortItems() override { gLog.push_back(Name() + " sort"); }
  void PrepareForFontSave() override { gLog.push_back(Name() + " prepare"); }
  // Appends to the parent's list while the parent may be walking it. With Splits at 2, "a" adds
  // "a.1" and "a.2"; their own Splits is 0, so splitting ends there.
  void SplitLargeSubTable() override {
    gLog.push_back(Name() + " split");
    for (int32_t i = 1; i <= Splits; ++i) Parent()->AddSubTable(Name() + "." + std::to_string(i));
  }
  // Leaves the class untouched; only the log entry and the preset answer matter to the tests.
  bool GetInputClass(int32_t /*aIndex*/, TGlyphClass& /*aClass*/) override {
    gLog.push_back(Name() + " input");
    return Answer;
  }
  bool SuggestsGlyphNames() const override { return true; }
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& /*aNameData*/) override {
    gLog.push_back(Name() + " name");
    return Answer;
  }
  // The cast relies on the source being a recording subtable. Full is the only field carried over
  // here, so a copied Full shows that this override ran.
  void AssignLL14(const TAbstractFeatureSetObject& aSource) override {
    TAbstractFeatureSetLookupSub::AssignLL14(aSource);
    Full = static_cast<const TRecordingSub&>(aSource).Full;
  }

  // A value of -1 stands for no full count: totals stop at it and display names leave the second
  // number out.
  int32_t Full = -1;
  int32_t Splits = 0;
  bool IsEmpty = false;
  bool Answer = true;
  std::vector<TGlyphClass*> Uses;
};

class TRecordingLookupClass : public TFeatureSetLookupClass {
 public:
  using TFeatureSetLookupClass::TFeatureSetLookupClass;
  int32_t LookupKind() const override { return 1; }
  // AddSubTable depends on this; a lookup kind that names no subtable class throws EAbstractError
  // instead.
  const TFeatureSetLookupSubClass* SubTableClass() const override { return &TRecordingSub::Class(); }
};

class TRecordingLookup;
using TRecordingLookupMeta = TFeatureSetLookupClassOf<TRecordingLookup, TRecordingLookupClass>;

class TRecordingLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TRecordingLookup, TRecordingLookupMeta)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
  // The unchecked cast holds because this lookup's subtables come from the recording class.
  TRecordingSub& Sub(int32_t aIndex) const { return static_cast<TRecordingSub&>(*SubTables().Items(aIndex)); }
  TRecordingSub& Add(const std::string& aName) { return static_cast<TRecordingSub&>(*AddSubTable(aName)); }
};

// Each test gets its own font, whose feature set owns the lookup, so fLookup is a plain pointer
// that must not be deleted here.
class LookupSubTables : public ::testing::Test {
 protected:
  LookupSubTables() {
    gLog.clear();
    fLookup = static_cast<TRecordingLookup*>(Set().AddLookup(TRecordingLookup::Class()));
  }
  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }

  TFontContainer fFont;
  TRecordingLookup* fLookup = nullptr;
};

TEST_F(LookupSubTables, CountsAndDisplayNames) {
  EXPECT_EQ(fLookup->ContextInputCount(), 1);
  EXPECT_EQ(fLookup->SubTables().FullItemCount(), -1);
  // The total stops at the first -1: 3 + 4 gives 7, and the 6 behind it is not added.
  for (int32_t full : {3, 4, -1, 6}) static_cast<TRecordingSub*>(fLookup->AddSubTable())->Full = full;
  EXPECT_EQ(fLookup->SubTables().FullItemCount(), 7);
  EXPECT_EQ(fLookup->Sub(1).Name(), "Subtable 2");
  EXPECT_EQ(fLookup->Sub(2).DisplayName(), "Subtable 3 (0)");
  EXPECT_EQ(fLookup->Sub(3).DisplayName(), "Subtable 4 (0/6)");
  // With -1 in first place nothing has been summed yet, so the total itself is -1.
  fLookup->Sub(0).Full = -1;
  EXPECT_EQ(fLookup->SubTables().FullItemCount(), -1);
  EXPECT_EQ(fLookup->ContextInputCount(), 1);

  // A name of blanks counts as missing and is replaced by the numbered one, while a real name is
  // kept.
  fLookup->Sub(1).SetName(" ");
  fLookup->Sub(2).SetName("kept");
  fLookup->CreatePrettySubTableNames(false);
  EXPECT_EQ(fLookup->Sub(1).Name(), "Subtable 2");
  EXPECT_EQ(fLookup->Sub(2).Name(), "kept");
  EXPECT_EQ(fLookup->SubTables().FindByName("kept"), &fLookup->Sub(2));
}

TEST_F(LookupSubTables, PassOrders) {
  fLookup->Add("a").Splits = 2;
  fLookup->Add("b");
  fLookup->SplitLargeSubTables();
  // The split pass runs forwards and also visits subtables appended on the way, so a.1 and a.2 get
  // their turn after b.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a split", "b split", "a.1 split", "a.2 split"}));

  gLog.clear();
  fLookup->PrepareForFontSave();
  // Preparation runs from the last subtable to the first.
  EXPECT_EQ(gLog, (std::vector<std::string>{"a.2 prepare", "a.1 prepare", "b prepare", "a prepare"}));

  // Input classes stop at the first false, name info at the first true.
  fLookup->Sub(1).Answer = false;
  gLog.clear();
  TGlyphClass input(&Set(), gcsUser);
  EXPECT_FALSE(fLookup->GetInputClass(0, input));
  TGlyphNameData nameData;
  EXPECT_TRUE(fLookup->GetSuggestedGlyphNameInfo(nameData));
  EXPECT_EQ(gLog, (std::vector<std::string>{"a input", "b input", "a name"}));

  // The list is a, b, a.1, a.2 here, so indexes 0 and 3 empty a and a.2; the two that remain keep
  // their order.
  fLookup->Sub(0).IsEmpty = true;
  fLookup->Sub(3).IsEmpty = true;
  fLookup->RemoveEmptySubTables();
  ASSERT_EQ(fLookup->SubTables().Count(), 2);
  EXPECT_EQ(fLookup->Sub(0).Name(), "b");
  EXPECT_EQ(fLookup->Sub(1).Name(), "a.1");
}

TEST_F(LookupSubTables, BreaksOnlyReferencedMultiGlyphClasses) {
  for (const char* name : {"a", "b", "c"}) fFont.AddGlyph()->SetName(name);
  TGlyphClassList& classes = Set().GlyphClasses();
  // The list takes ownership; Add returns the index, through which the still valid plain pointer
  // is fetched.
  auto add = [&](const std::string& aName, std::initializer_list<int32_t> aGlyphs) {
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    created->SetName(aName);
    for (int32_t glyph : aGlyphs) created->AddGlyphByID(glyph);
    return classes.GetItem(classes.Add(std::move(created)));
  };
  TGlyphClass* unused = add("unused", {0, 1});
  TGlyphClass* used = add("used", {1, 2});
  TGlyphClass* single = classes.ForceByGlyphId(2);
  TGlyphClass* used2 = add("used2", {0, 2});
  TRecordingSub& sub = fLookup->Add("s");
  // Given out of order on purpose: the log must follow the order in which the classes were added.
  // The single-glyph class is referenced but has nothing to break, and sorting comes once, after
  // the last break.
  sub.Uses = {used2, single, used};
  (void)unused;
  sub.BreakReferencedClasses();
  EXPECT_EQ(gLog, (std::vector<std::string>{"s break used", "s break used2", "s sort"}));
}

TEST_F(LookupSubTables, CopiesAcrossSetsWithTheFilterClass) {
  fFont.AddGlyph()->SetName("a");
  auto marks = std::make_unique<TGlyphClass>(&Set(), gcsUser);
  marks->SetName("marks");
  TGlyphClassList& classes = Set().GlyphClasses();
  fLookup->SetFilterClass(classes.GetItem(classes.Add(std::move(marks))));
  fLookup->SetFlags(0x0110);
  fLookup->Add("first").Full = 4;
  fLookup->Add("second");
  classes.RebuildIds();

  TFontContainer other;
  other.AddGlyph()->SetName("a");
  // The target set needs its own classes before the lookup is copied, because the copied filter
  // class must be the target's object and not the source's.
  other.GetFeatureSet().GlyphClasses().Assign(classes);
  auto* copy = static_cast<TRecordingLookup*>(other.GetFeatureSet().AddLookup(TRecordingLookup::Class()));
  copy->Assign(fLookup);
  EXPECT_EQ(copy->Flags(), 0x0110);
  EXPECT_EQ(copy->FilterClass(), other.GetFeatureSet().GlyphClasses().GetItem(0));
  ASSERT_EQ(copy->SubTables().Count(), 2);
  // A copied subtable has to belong to the new lookup, not to the one it was copied from.
  EXPECT_EQ(copy->Sub(0).Parent(), copy);
  EXPECT_EQ(copy->Sub(0).Name(), "first");
  EXPECT_EQ(copy->Sub(0).Full, 4);
  EXPECT_EQ(copy->Sub(1).Name(), "second");
}

TEST_F(LookupSubTables, MatchingAndMerging) {
  TRecordingLookup* other = static_cast<TRecordingLookup*>(Set().AddLookup(TRecordingLookup::Class()));
  fLookup->Add("x");
  other->Add("x");
  EXPECT_TRUE(fLookup->Matches(*other));
  // The subtables still match by name, so the flags alone make the lookups differ.
  other->SetFlags(1);
  EXPECT_FALSE(fLookup->Matches(*other));
  other->Add("y");
  other->SetName("kern");
  // Merging moves the subtables over, gives them a new parent and renames them from the source
  // lookup's name and their place in it: x and y become kern_1 and kern_2.
  fLookup->MergeWith(*other);
  ASSERT_EQ(fLookup->SubTables().Count(), 3);
  EXPECT_EQ(fLookup->Sub(1).Name(), "kern_1");
  EXPECT_EQ(fLookup->Sub(2).Name(), "kern_2");
  EXPECT_EQ(fLookup->Sub(2).Parent(), fLookup);
  EXPECT_TRUE(other->Empty());
  // A kind without a subtable class makes none.
  TPairLookup plain(&Set());
  EXPECT_THROW(plain.AddSubTable(), EAbstractError);
}

TEST_F(LookupSubTables, DeletedLookupsHandTheirSubTablesToTheCollector) {
  TGarbageCollectorInstance* collector = TGarbageCollector::Instance();
  for (const bool active : {true, false}) {
    // Subtables of earlier tests still pending are freed first.
    collector->SetActive(false);
    collector->SetActive(active);
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(TRecordingLookup::Class());
    lookup->AddSubTable();
    lookup->AddSubTable();
    // Reset after pending subtables are flushed and before the deletion, so only the two just
    // added are counted.
    gFreed = 0;
    Set().DeleteLookup(lookup);
    if (!active) {
      EXPECT_EQ(gFreed, 2);
    }  // freed at once while inactive
    // Switching the collector off frees what it still holds. While it is active the moment of
    // freeing is not fixed, so the count is checked only after this call.
    collector->SetActive(false);
    EXPECT_EQ(gFreed, 2);
  }
  // The collector is shared by the whole process, so it is left switched on for later tests.
  collector->SetActive(true);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Exercises glyph classes, the list that holds them and the reference lists that point into it:
 * look-up by name and by glyph, unique naming, set comparison, deletion, clean-up and copying to
 * other lists. Most tests fill one list through a helper that hands over ownership and keeps a raw
 * pointer, then compare later answers with that pointer. Look-ups may be answered from indexes, so
 * many tests change names, sources or membership between two look-ups and expect the second to
 * show it. Work meters check how much an answer costs.
 */
#include "font/layout/model/glyph_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/join_split.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class GlyphClasses : public ::testing::Test {
 protected:
  // The glyph indices used below are a 0, b 1, c 2, x 3 and d 4. As x stands before d, index order
  // and name order differ, which the sorting test relies on.
  GlyphClasses() {
    for (const char* name : {"a", "b", "c", "x", "d"}) fFont.AddGlyph()->SetName(name);
  }

  TOpenTypeFeatureSet* Set() { return &fFont.GetFeatureSet(); }
  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  // The list takes ownership, so the returned pointer is good only until the class is deleted,
  // cleaned away or the list is cleared. A glyph given twice stays in the class twice, which the
  // tests of repeats need.
  TGlyphClass* NewClass(std::initializer_list<int32_t> aGlyphs, TGlyphClassSource aSource = gcsUser,
                        const std::string& aName = "") {
    auto created = std::make_unique<TGlyphClass>(Set(), aSource);
    for (int32_t glyph : aGlyphs) created->AddGlyphByID(glyph);
    created->SetName(aName);
    TGlyphClass* result = created.get();
    fList.Add(std::move(created));
    return result;
  }
  // Joins the glyph names without a separator; this stays unambiguous because the names in these
  // tests are one letter long.
  static std::string Names(const TGlyphClass& aClass) {
    std::string text;
    for (int32_t i = 0; i < aClass.Glyphs().Count(); ++i) text += aClass.Glyphs().Items(i)->Name();
    return text;
  }

  TFontContainer fFont;
  // Declared after fFont so that it is destroyed first, while the font its classes refer to still
  // exists.
  TGlyphClassList fList{&fFont.GetFeatureSet(), true};
};

TEST_F(GlyphClasses, Class0AndLookupsByName) {
  // Class0 is reached at index -1 and is not one of the items, so on this still empty list index 0
  // is already out of range.
  EXPECT_EQ(fList.GetItem(-1), fList.Class0());
  EXPECT_EQ(fList.Class0()->Id(), -1);
  EXPECT_EQ(fList.Class0()->Source(), gcsSystem);
  EXPECT_EQ(fList.GetClassByName("class0"), fList.Class0());
  EXPECT_EQ(fList.GetClassByName("Class0"), nullptr);
  EXPECT_EQ(fList.GetClassByFullName("@class0"), fList.Class0());
  // Class0 answers to its exact name only; the search that ignores case does not find it, unlike
  // Kern below.
  EXPECT_EQ(fList.GetClassByNameCI("CLASS0"), nullptr);
  EXPECT_THROW(fList.GetItem(0), EArgumentOutOfRangeException);

  TGlyphClass* kern = NewClass({0, 1}, gcsUser, "Kern");
  TGlyphClass* single = fList.ForceByGlyph(Glyph(2));
  EXPECT_EQ(single->Name(), "_c");
  EXPECT_EQ(fList.GetClassByName("_c"), nullptr);  // single-glyph classes never answer by name
  EXPECT_EQ(fList.GetClassByName("Kern"), kern);
  EXPECT_EQ(fList.GetClassByName("kern"), nullptr);
  EXPECT_EQ(fList.GetClassByNameCI("KERN"), kern);
  EXPECT_EQ(fList.GetClassByFullName("@Kern"), kern);
  EXPECT_EQ(single->DisplayName(), "c");
  EXPECT_EQ(kern->DisplayName(), "@Kern");
  // Only Kern counts here, not the single-glyph class. GetCount gives 3 for the two items and
  // Class0.
  EXPECT_EQ(fList.NonAutoCount(), 1);
  EXPECT_EQ(fList.GetCount(), 3);
}

// The look-up by name answers from an index made at an earlier look-up:
// every later change of names, sources and membership must show.
TEST_F(GlyphClasses, LookupByNameFollowsLaterChanges) {
  TGlyphClass* first = NewClass({0, 1}, gcsUser, "Kern");
  EXPECT_EQ(fList.GetClassByName("Kern"), first);
  // A name that is not found matters as well: the index made by now must not go on answering null
  // once a class takes this name below.
  EXPECT_EQ(fList.GetClassByName("Other"), nullptr);

  TGlyphClass* second = NewClass({2, 3}, gcsUser, "Kern");  // added behind: the first keeps the name
  EXPECT_EQ(fList.GetClassByName("Kern"), first);
  TGlyphClass* unnamed = NewClass({3, 4}, gcsFont);
  EXPECT_EQ(fList.GetClassByName(""), unnamed);
  unnamed->SetName("Other");  // named after it was listed, as the readers do
  EXPECT_EQ(fList.GetClassByName("Other"), unnamed);
  EXPECT_EQ(fList.GetClassByName(""), nullptr);

  first->SetSource(gcsSingle);  // no longer answers by name
  EXPECT_EQ(fList.GetClassByName("Kern"), second);
  // The class is renamed while it does not answer by name and only then made a user class again,
  // so the index has to pick up the new name at the change of source.
  first->SetName("Renamed");
  first->SetSource(gcsUser);
  EXPECT_EQ(fList.GetClassByName("Renamed"), first);
  EXPECT_EQ(fList.GetClassByName("Kern"), second);

  // This source is in no list. Assign carries its name over, so the listed class must answer to
  // Copied and no longer to Kern.
  TGlyphClass source(Set(), gcsUser);
  source.SetName("Copied");
  second->Assign(source);
  EXPECT_EQ(fList.GetClassByName("Copied"), second);
  EXPECT_EQ(fList.GetClassByName("Kern"), nullptr);

  fList.Delete(fList.IndexOf(second));
  EXPECT_EQ(fList.GetClassByName("Copied"), nullptr);
  EXPECT_EQ(fList.GetClassByName("Renamed"), first);

  // A new single-glyph class takes "_" and its glyph's name unless a
  // class of that name exists, made after the first look-ups.
  NewClass({0, 1}, gcsUser, "_d");
  // The user class added just above holds _d, so the class for glyph d falls back to a bare
  // number, while _b is still free for glyph b.
  EXPECT_EQ(fList.ForceByGlyph(Glyph(4))->Name(), "1");
  EXPECT_EQ(fList.ForceByGlyph(Glyph(1))->Name(), "_b");
  // Clear frees the classes, so the pointers kept above must not be used after it; only names are
  // asked for.
  fList.Clear();
  EXPECT_EQ(fList.GetClassByName("Renamed"), nullptr);
  EXPECT_EQ(fList.GetClassByName("_d"), nullptr);
}

// Class names are unique within a font: its class lists' name indexes are
// kept while only other fonts rename classes, whatever thread does it. A
// look-up then makes nothing again, nor does naming a run of new classes
// (a few names asked per class). A list of another feature set of the
// same font (the splitter's views) sees this font's renames.
TEST_F(GlyphClasses, OtherFontsRenamesLeaveTheNameIndexAlone) {
  TFontContainer other;
  other.AddGlyph()->SetName("o");
  auto foreign = std::make_unique<TGlyphClass>(&other.GetFeatureSet(), gcsUser);
  int32_t renames = 0;
  const auto renameElsewhere = [&] {
    // The thread is joined at once, so renames never overlap a look-up; what is tested is that a
    // change made on another thread leaves this font's index valid.
    std::thread([&] { foreign->SetName("Other" + std::to_string(++renames)); }).join();
  };
  TGlyphClass* kern = NewClass({0, 1}, gcsUser, "Kern");
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"}) NewClass({2, 3}, gcsUser, name);
  // Makes the index before a meter is opened, so that the counts below hold only the work of later
  // look-ups.
  EXPECT_EQ(fList.GetClassByName("Kern"), kern);
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    for (int32_t i = 0; i < 100; ++i) {
      renameElsewhere();
      EXPECT_EQ(fList.GetClassByName("Kern"), kern);
    }
    // Making the index again would count entries, so zero shows it was kept through 100 foreign
    // renames. The 100 visits are one for each look-up.
    EXPECT_EQ(counting.Count(wkIndexEntry), 0);
    EXPECT_EQ(counting.Count(wkVisit), 100);
  }

  int32_t counter = 0;
  {
    TWorkMeter counting(TWorkMeter::Unbounded());
    for (int32_t i = 0; i < 100; ++i) {
      auto named = std::make_unique<TGlyphClass>(Set(), gcsAuto);
      named->AddGlyphByID(0);
      named->AddGlyphByID(1);
      renameElsewhere();
      fList.AddAutoNamed(std::move(named), "Auto", counter);
    }
    EXPECT_EQ(counting.Count(wkIndexEntry), 0);
    // Allows four visits for each class named. The list grows by 100 classes meanwhile, so a walk
    // through it for each new name would go far beyond 400.
    EXPECT_LE(counting.Count(wkVisit), 4 * 100);
  }
  // The last of the hundred classes gets number 100: the counter is carried from call to call, and
  // numbering starts at 1.
  EXPECT_EQ(fList.GetItem(fList.ItemCount() - 1)->Name(), "Auto100");
  EXPECT_EQ(fList.GetClassByName("Auto100"), fList.GetItem(fList.ItemCount() - 1));

  TVirtualOpenTypeFeatureSet view(&fFont);
  view.GlyphClasses().Add(kern);
  // This look-up makes the view's own index, so the rename that follows has to reach two indexes,
  // that of the view and that of fList.
  EXPECT_EQ(view.GlyphClasses().GetClassByName("Kern"), kern);
  kern->SetName("Renamed");
  EXPECT_EQ(view.GlyphClasses().GetClassByName("Renamed"), kern);
  EXPECT_EQ(fList.GetClassByName("Renamed"), kern);
}

TEST_F(GlyphClasses, SingleGlyphClassesAreShared) {
  TGlyphClass* c = fList.ForceByGlyph(Glyph(2));
  EXPECT_EQ(fList.ForceByGlyph(Glyph(2)), c);
  EXPECT_EQ(fList.ForceByGlyphId(2), c);
  EXPECT_EQ(fList.ItemCount(), 1);
  // An id the font does not hold stands for glyph 0.
  TGlyphClass* zero = fList.ForceByGlyphId(fFont.GlyphCount());
  EXPECT_EQ(zero->PrimaryGlyph(), Glyph(0));
  EXPECT_EQ(fList.ForceByGlyphId(-3), zero);
  TGlyphClass* byName = nullptr;
  EXPECT_TRUE(fList.ForceByGlyphName("x", byName));
  // A class made through the glyph's name is called x, without the underscore that ForceByGlyph
  // puts in front.
  EXPECT_EQ(byName->Name(), "x");
  EXPECT_FALSE(fList.ForceByGlyphName("nothing", byName));
  // On failure the out parameter is set to null and does not keep the class found before.
  EXPECT_EQ(byName, nullptr);
}

TEST_F(GlyphClasses, FastGlyphIdModeUsesItsTableOnlyWhileOpen) {
  TGlyphClass* b = fList.ForceByGlyph(Glyph(1));
  {
    TFastGlyphIdScope outer(fList);
    // This class was made before the scope opened, so the table has to take in the classes already
    // listed.
    EXPECT_EQ(fList.ForceByGlyphId(1), b);
    TGlyphClass* d = fList.ForceByGlyphId(4);
    {
      TFastGlyphIdScope inner(fList);  // nested: no rebuild
      EXPECT_EQ(fList.ForceByGlyphId(4), d);
      EXPECT_EQ(fList.ForceByGlyphId(99), fList.ForceByGlyphId(0));
    }
    // Closing the inner scope must leave the mode on; it ends only with the outermost scope.
    EXPECT_TRUE(fList.IsInFastGlyphId());
    // A deleted class is not handed out again.
    fList.Delete(fList.IndexOf(d));
    TGlyphClass* again = fList.ForceByGlyphId(4);
    // The check goes by position at the end of the list, not by comparing with d, because the new
    // class may be allocated at the address the deleted one had.
    EXPECT_EQ(fList.IndexOf(again), fList.ItemCount() - 1);
    EXPECT_EQ(again->PrimaryGlyph(), Glyph(4));
    // Leaves no class for glyph 4, so that the call after the scope has to make one without the
    // help of the table.
    fList.Delete(fList.IndexOf(again));
  }
  EXPECT_FALSE(fList.IsInFastGlyphId());
  TGlyphClass* d = fList.ForceByGlyphId(4);
  EXPECT_EQ(d->PrimaryGlyph(), Glyph(4));
  EXPECT_EQ(fList.IndexOf(d), fList.ItemCount() - 1);
}

// The index by glyph answers what the search through every class does: the
// first single-glyph class of the glyph, also after classes were added or
// removed while it was open; user classes of one glyph are not single.
TEST_F(GlyphClasses, SingleGlyphIndexFindsWhatTheSearchFinds) {
  // A user class of the same glyph stands first in the list, so a search that looked at the glyph
  // alone would wrongly return it.
  NewClass({2}, gcsUser, "one");
  TGlyphClass* first = NewClass({2}, gcsSingle);
  TGlyphClass* second = NewClass({2}, gcsSingle);
  TGlyphClass* x = fList.ForceByGlyph(Glyph(3));
  // Also checks on each call that the returned flag and the out pointer agree.
  const auto find = [&](int32_t aGlyph) {
    TGlyphClass* found = nullptr;
    const bool listed = fList.FindByGlyph(Glyph(aGlyph), found);
    EXPECT_EQ(listed, found != nullptr);
    return found;
  };
  {
    TSingleGlyphIndexScope outer(fList);
    EXPECT_EQ(find(2), first);
    EXPECT_EQ(find(3), x);
    EXPECT_EQ(find(4), nullptr);
    TGlyphClass* d = nullptr;
    {
      TSingleGlyphIndexScope inner(fList);
      d = fList.ForceByGlyph(Glyph(4));
      EXPECT_EQ(fList.IndexOf(d), fList.ItemCount() - 1);
      EXPECT_EQ(fList.ForceByGlyph(Glyph(4)), d);
      // Added behind the first: the index keeps the first.
      NewClass({4}, gcsSingle);
      EXPECT_EQ(find(4), d);
    }
    fList.Delete(fList.IndexOf(first));
    // With the first class gone the index must move on to the next single-glyph class of glyph 2,
    // and not answer null or the freed one.
    EXPECT_EQ(find(2), second);
    fList.Delete(fList.IndexOf(second));
    EXPECT_EQ(find(2), nullptr);
    // The user class named one still holds glyph 2 but does not count, so a new single-glyph class
    // is made and the open index must know it.
    TGlyphClass* made = fList.ForceByGlyph(Glyph(2));
    EXPECT_EQ(made->Source(), gcsSingle);
    EXPECT_EQ(find(2), made);
  }
  // Closed: the search again, over the same classes.
  TGlyphClass* found = nullptr;
  ASSERT_TRUE(fList.FindByGlyph(Glyph(4), found));
  EXPECT_EQ(found->PrimaryGlyph(), Glyph(4));
  EXPECT_EQ(fList.ForceByGlyph(Glyph(2))->PrimaryGlyph(), Glyph(2));
}

TEST_F(GlyphClasses, UniqueNames) {
  NewClass({0, 1}, gcsUser, "Kern");
  NewClass({0, 2}, gcsUser, "kern");
  NewClass({0, 3}, gcsUser, "KERN");
  fList.ForceUniqueCI();
  EXPECT_EQ(fList.GetItem(0)->Name(), "Kern");
  // The first holder keeps its name and later ones keep their own case. KERN_1 would equal kern_1
  // when case is ignored, so the third class goes on to KERN_2.
  EXPECT_EQ(fList.GetItem(1)->Name(), "kern_1");
  EXPECT_EQ(fList.GetItem(2)->Name(), "KERN_2");

  // Ten digit glyphs: only the first nine's code points are looked at.
  TFontContainer digits;
  TGlyphClassList list(&digits.GetFeatureSet(), true);
  for (int32_t i = 0; i < 10; ++i) {
    TGlyphContainer* glyph = digits.AddGlyph();
    glyph->SetName("d" + std::to_string(i));
    // Glyphs 0 to 8 get the digits 0x30 to 0x38. The tenth gets 0x30 + 0x11 = 0x41, the letter A,
    // which would spoil the figures name if it were looked at.
    digits.AddCharacter(0x30 + (i == 9 ? 0x11 : i), i);
  }
  // Both rounds build the same class. The first is added to the list before the second is named,
  // so FIGS1 is taken by then.
  for (const char* expected : {"FIGS1", "FIGS2"}) {
    auto figures = std::make_unique<TGlyphClass>(&digits.GetFeatureSet(), gcsAuto);
    for (int32_t i = 0; i < 10; ++i) figures->AddGlyphByID(i);
    list.CreateUniqueAutoClassName(*figures, "Auto");
    EXPECT_EQ(figures->Name(), expected);
    list.Add(std::move(figures));
  }
  // A letter as the first code point gives a suffix, a taken name a number.
  digits.AddGlyph()->SetName("x");
  digits.AddCharacter('x', 10);
  auto context = std::make_unique<TGlyphClass>(&digits.GetFeatureSet(), gcsAuto);
  context->AddGlyphByID(10);
  context->AddGlyphByID(1);
  list.CreateUniqueContextClassName(*context);
  // The base CG_ is followed by the suffix _x. The next class starts with the same glyph, finds
  // this name taken and becomes CG_1.
  EXPECT_EQ(context->Name(), "CG__x");
  list.Add(std::move(context));
  auto second = std::make_unique<TGlyphClass>(&digits.GetFeatureSet(), gcsAuto);
  second->AddGlyphByID(10);
  second->AddGlyphByID(2);
  list.CreateUniqueContextClassName(*second);
  EXPECT_EQ(second->Name(), "CG_1");

  // In a read-only list new names are the fixed text RO and are not made unique; a class for a
  // glyph can still be made and gets the same text.
  list.SetIsReadOnly(true);
  list.CreateUniqueContextClassName(*second);
  EXPECT_EQ(second->Name(), "RO");
  EXPECT_EQ(list.ForceByGlyphId(3)->Name(), "RO");
}

TEST_F(GlyphClasses, MarkAttachmentNamesAdvanceTheirCounter) {
  // Takes number 1 by hand, so the first generated name has to step over it to 2.
  NewClass({}, gcsUser, "M2B_M_1");
  auto first = std::make_unique<TGlyphClass>(Set(), gcsAuto);
  first->AddGlyphByID(0);
  first->AddGlyphByID(1);
  fFont.AddCharacter(0x301, 0);
  fList.CreateUniqueM2XClassName(*first, true, false);
  EXPECT_EQ(first->Name(), "M2B_M_2");
  fList.Add(std::move(first));
  auto next = std::make_unique<TGlyphClass>(Set(), gcsAuto);
  // This class has no glyphs; naming it must work all the same.
  fList.CreateUniqueM2XClassName(*next, true, false);
  EXPECT_EQ(next->Name(), "M2B_M_3");  // searched from the last number used
  fList.CreateUniqueM2XClassName(*next, false, true);
  // The flags choose the prefix, and each prefix has its own numbers: M2M_B starts at 1 although
  // M2B_M has reached 3.
  EXPECT_EQ(next->Name(), "M2M_B_1");
}

TEST_F(GlyphClasses, SetTestsThroughTheGlyphCounters) {
  // a b a c b
  TGlyphClass* dupes = NewClass({0, 1, 0, 2, 1});
  std::string info = "kept";
  EXPECT_FALSE(dupes->GetIsUnique(info));
  // The text receives the name of the repeated glyph, here a, the first to come up again in a b a
  // c b. It is written only when the check really runs; a cached answer leaves it alone.
  EXPECT_EQ(info, "a");
  info = "kept";
  EXPECT_FALSE(dupes->GetIsUnique(info));  // cached
  EXPECT_EQ(info, "kept");
  dupes->RemoveDupes();
  // The first occurrence of each glyph stays in place, so a b a c b becomes a b c. The cached
  // answer must be dropped too, or the next check would still say false.
  EXPECT_EQ(Names(*dupes), "abc");
  EXPECT_TRUE(dupes->GetIsUnique(info));

  TGlyphClass* xx = NewClass({3, 3});
  TGlyphClass* cba = NewClass({2, 1, 0});
  TGlyphClass* ab = NewClass({0, 1});
  TGlyphClass* dx = NewClass({4, 3});
  EXPECT_FALSE(dupes->Contains(*xx));
  // Contains ignores order, so c b a contains a b c, while Matches below needs the same glyphs in
  // the same order.
  EXPECT_TRUE(cba->Contains(*dupes));
  EXPECT_TRUE(dupes->Contains(*ab));
  EXPECT_FALSE(ab->Contains(*dupes));
  EXPECT_TRUE(xx->Contains(*xx));
  EXPECT_TRUE(dupes->OverlapsWith(*ab));
  EXPECT_FALSE(dupes->OverlapsWith(*dx));
  EXPECT_TRUE(dx->OverlapsWith(*xx));
  EXPECT_FALSE(cba->Matches(*dupes));
  EXPECT_TRUE(dupes->Matches(*NewClass({0, 1, 2})));
}

TEST_F(GlyphClasses, ForceByClassReusesAnEqualNamedClass) {
  TGlyphClass* existing = NewClass({0, 1}, gcsFont, "AB");
  fList.ForceByGlyph(Glyph(2));
  TGlyphClass* equal = new TGlyphClass(Set(), gcsFont);
  equal->AddGlyphByID(0);
  equal->AddGlyphByID(1);
  EXPECT_FALSE(fList.ForceByClass(equal));
  // When an equal class is listed, the caller's pointer is redirected to it. The object passed in
  // must not be used any more through another copy of the pointer.
  EXPECT_EQ(equal, existing);
  TGlyphClass* single = new TGlyphClass(Set(), gcsFont);
  single->AddGlyphByID(2);
  EXPECT_TRUE(fList.ForceByClass(single));  // an equal single-glyph class does not count
  EXPECT_EQ(fList.ItemCount(), 3);
}

// A new class handed to the list is the list's at once: when the work
// budget refuses the search for an equal class, the class is freed, not
// lost (the sanitizer build reports a leak otherwise; a context subtable's
// classes met it in fuzzing).
TEST_F(GlyphClasses, ForceByClassFreesTheClassWhenItsSearchIsRefused) {
  NewClass({0, 1}, gcsFont, "AB");
  const int32_t before = fList.ItemCount();
  // The meter has to stay alive to the end of the test, since the refusal below comes from its
  // spent budget.
  TWorkMeter meter("font", 0);
  try {
    // Charges one unit more than the whole budget. The exception thrown here is expected and
    // swallowed; the search below must then be refused at its own charge.
    TWorkMeter::Charge(wkVisit, TWorkMeter::BudgetFor(0) + 1, TWorkStep::GlyphClasses);
  } catch (const EWorkBudgetSpent&) {
  }
  TGlyphClass* created = new TGlyphClass(Set(), gcsFont);
  created->AddGlyphByID(2);
  EXPECT_THROW(fList.ForceByClass(created), EWorkBudgetSpent);
  EXPECT_EQ(fList.ItemCount(), before);
}

TEST_F(GlyphClasses, EmptyClassHasNoPrimaryGlyph) {
  TGlyphClass* empty = NewClass({}, gcsUser, "Lonely");
  // Asking for the index is allowed on an empty class and gives -1; asking for the glyph itself
  // throws and names the class.
  EXPECT_EQ(empty->PrimaryGlyphIndex(), -1);
  try {
    empty->PrimaryGlyph();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Internal error: Glyph class \"Lonely\" is empty?");
  }
}

TEST_F(GlyphClasses, DeletionFlagsAndCleanUp) {
  TGlyphClass* gone = NewClass({3, 3}, gcsUser, "Gone");
  TGlyphClass* partly = NewClass({0, 3, 1}, gcsUser, "Partly");
  TGlyphClass* kept = NewClass({0}, gcsUser, "Kept");
  Glyph(3)->MarkForDeletion();
  // Works out the class flags from the marks on the glyphs, so it has to run after the marking.
  // All glyphs of Gone go, only one of Partly does, and none of Kept.
  fList.CalculateClassDeletionFlags();
  EXPECT_EQ(gone->Flags(), TGlyphClassFlags({kgfMarkedForDeletion, kgfHasGlyphsDeleting}));
  EXPECT_EQ(partly->Flags(), TGlyphClassFlags({kgfHasGlyphsDeleting}));
  EXPECT_TRUE(partly->Deleting());
  EXPECT_EQ(kept->Flags(), TGlyphClassFlags());

  TGlyphClassReferenceList refs;
  EXPECT_EQ(refs.Flags(), TGlyphClassFlags({kgfMarkedForDeletionFull}));
  refs.Add(gone);
  refs.Add(kept);
  // Kept, which loses nothing, does not take the full flag away; Partly, which loses only some of
  // its glyphs, does so below.
  EXPECT_EQ(refs.Flags(), TGlyphClassFlags({kgfMarkedForDeletion, kgfHasGlyphsDeleting, kgfMarkedForDeletionFull}));
  refs.Insert(0, partly);
  EXPECT_EQ(refs.Flags(), TGlyphClassFlags({kgfMarkedForDeletion, kgfHasGlyphsDeleting}));
  // Takes the doomed class out of the reference list before CleanClasses frees it; the other way
  // round the list would point to a freed class.
  refs.DeleteMarkedGlyphs();
  EXPECT_EQ(refs.Description(), "@Partly @Kept");

  fList.CleanClasses({gcfDeleteMarked});
  EXPECT_EQ(fList.ItemCount(), 2);
  EXPECT_EQ(Names(*partly), "ab");

  // Unused classes: single-glyph ones only with gcfSingleOnly.
  TGlyphClass* single = fList.ForceByGlyph(Glyph(2));
  TGlyphClass* usedSingle = fList.ForceByGlyph(Glyph(1));
  // The callback marks the classes in use. Four are listed here, and only the unused single-glyph
  // one goes: Partly and Kept are unused too but hold their place until the flag is left out
  // below.
  fList.CleanClasses({gcfSingleOnly}, [&] { usedSingle->Reference(); });
  EXPECT_EQ(fList.IndexOf(single), -1);
  EXPECT_EQ(fList.ItemCount(), 3);
  fList.CleanClasses({}, [&] { usedSingle->Reference(); });
  EXPECT_EQ(fList.ItemCount(), 1);
  EXPECT_EQ(fList.GetItem(0), usedSingle);
}

TEST_F(GlyphClasses, ReferenceListOperations) {
  TGlyphClass* ab = NewClass({0, 1}, gcsUser, "AB");
  TGlyphClass* x = fList.ForceByGlyph(Glyph(3));
  TGlyphClassReferenceList refs;
  refs.Add(ab);
  refs.Add(fList.Class0());
  refs.Add(x);
  // Equality goes by glyphs, not by pointer: the new unnamed class equals AB, so the position of
  // AB comes back and nothing is added.
  EXPECT_EQ(refs.AddUnique(NewClass({0, 1})), 0);
  EXPECT_EQ(refs.Description(), "@AB @class0 x");
  EXPECT_EQ(refs.DescriptionRev(), "x @class0 @AB");
  // Two glyphs of AB and one of x; class0 adds none to the sum.
  EXPECT_EQ(refs.GetTotalGlyphCount(), 3);
  EXPECT_EQ(refs.FirstGlyphIndex(), 0);

  TGlyphClassReferenceList includes;
  includes.Add(fList.ForceByGlyph(Glyph(4)));
  // At position 1 stands class0, which means the glyphs held neither by another class of the list
  // nor by aIncludes. That leaves c (glyph 2) as the one accepted here.
  EXPECT_FALSE(refs.ClassContainsGlyph(1, includes, Glyph(0)));  // held by AB
  EXPECT_FALSE(refs.ClassContainsGlyph(1, includes, Glyph(4)));  // held by aIncludes
  EXPECT_TRUE(refs.ClassContainsGlyph(1, includes, Glyph(2)));
  EXPECT_TRUE(refs.ClassContainsGlyph(0, includes, Glyph(1)));

  TGlyphClass* flat = NewClass({1});
  refs.GetFlatClass(*flat, true);
  // The class starts with b. From AB only a is new, class0 gives nothing and x is added at the
  // end, hence b a x.
  EXPECT_EQ(Names(*flat), "bax");

  // The references are carried over to the copied list by class id, so the ids must agree with the
  // list positions first.
  fList.RebuildIds();
  TGlyphClassList copy(Set(), true);
  copy.Assign(fList);
  TGlyphClassReferenceList copied;
  copied.AssignLL14(refs, copy);
  EXPECT_EQ(copied.Items(0), copy.GetItem(0));
  EXPECT_EQ(copied.Items(1), copy.Class0());
  EXPECT_TRUE(copied.Matches(refs));
}

TEST_F(GlyphClasses, PairAdjustmentOrderPutsTheLargestClassFirst) {
  TGlyphClassReferenceList refs;
  refs.Add(NewClass({4, 0, 1}, gcsUser, "D3"));
  refs.Add(NewClass({}, gcsUser, "Empty"));
  refs.Add(NewClass({0}, gcsUser, "A1"));
  refs.Add(NewClass({1, 2, 3}, gcsUser, "B3"));
  refs.Sort4PairAdjustmentFormat2();
  // Size decides only the first place: B3 goes to the front, then A1 with one glyph precedes D3
  // with three, and the empty class comes last.
  EXPECT_EQ(refs.Description(), "@B3 @A1 @D3 @Empty");

  TGlyphClassReferenceList byName;
  byName.Add(fList.ForceByGlyph(Glyph(3)));
  byName.Add(fList.ForceByGlyph(Glyph(1)));
  byName.Add(fList.ForceByGlyph(Glyph(4)));
  byName.SortByGlyphName();
  // By glyph index the order would be b x d, so this result can only come from the names.
  EXPECT_EQ(byName.Description(), "b d x");
}

TEST_F(GlyphClasses, AssignAcrossFontsGoesByGlyphIndex) {
  NewClass({0, 4}, gcsFont, "AD");
  fList.ForceByGlyph(Glyph(1));
  TFontContainer other;
  for (const char* name : {"p", "q", "r", "s", "t"}) other.AddGlyph()->SetName(name);
  TGlyphClassList copy(&other.GetFeatureSet(), true);
  copy.Assign(fList);
  ASSERT_EQ(copy.ItemCount(), 2);
  // Indices 0 and 4 were a and d in the source font and are p and t here; glyph names play no
  // part.
  EXPECT_EQ(Names(*copy.GetItem(0)), "pt");
  EXPECT_EQ(copy.GetItem(0)->Name(), "AD");
  EXPECT_EQ(copy.GetItem(1)->Source(), gcsSingle);
  EXPECT_EQ(copy.GetItem(1)->Id(), 1);

  TFontContainer small;
  small.AddGlyph();
  TGlyphClassList tooSmall(&small.GetFeatureSet(), true);
  // The font has one glyph, so index 4 does not exist. Assign throws and does not fall back to
  // glyph 0 as ForceByGlyphId does.
  EXPECT_THROW(tooSmall.Assign(fList), EArgumentOutOfRangeException);

  TGlyphClassList view(Set(), false);
  fList.GetItem(0)->Reference();
  view.AssignReferenced(fList);
  EXPECT_EQ(view.ItemCount(), 1);
  view.AssignByRef(fList);
  // AssignByRef replaces the earlier content, or there would be three items, and it lists the very
  // same objects. The view was made with false because fList goes on owning them.
  EXPECT_EQ(view.ItemCount(), 2);
  EXPECT_EQ(view.GetItem(1), fList.GetItem(1));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

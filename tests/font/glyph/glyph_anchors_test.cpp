/*
 * Checks the anchors of glyphs: the store that holds them, the classes that name them, and the
 * layers computed between font masters. The store keeps containers by glyph, a container keeps
 * sets by class and side, and a set keeps one layer of anchors per master. Lookups by glyph, by
 * class and by unique name are compared with a plain scan after each of many changes, so a stale
 * index would show. These step tables build on the state the earlier steps left, so their order
 * matters. The interpolation tests compute missing layers from stored ones and compare the results
 * as short texts.
 */
#include "font/glyph/glyph_anchors.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/layer_selection.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "font/variation/master_reference_list.h"
#include "layer_test_support.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;

// Joins the anchors as "x,y" parted by spaces and writes NULL for a placeholder, so "NULL 2,2"
// shows both positions and values. An empty list gives an empty text.
std::string AnchorText(const TOTGPOSAnchorList& aList) {
  std::string text;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TOTGPOSAnchor& anchor = aList.Items(i);
    if (!text.empty()) text += " ";
    text += anchor.IsNULL() ? "NULL" : std::to_string(anchor.XCoord()) + "," + std::to_string(anchor.YCoord());
  }
  return text;
}

// Returns the message of a FontException, or a fixed text when nothing is thrown. An exception of
// another type passes through and fails the test.
template <class F>
std::string FontExceptionText(F aCall) {
  try {
    aCall();
  } catch (const FontException& e) {
    return e.Message();
  }
  return "no exception";
}

class GlyphAnchors : public ::testing::Test {
 protected:
  // Six glyphs, indices 0 to 5, and two masters, of which master 0 is the default.
  TTwoMasterFont fFont{6};
  TOpenTypeFeatureSet& Set() { return fFont.Font().GetFeatureSet(); }
  TGlyphAnchors& Store() { return Set().Anchors(); }
  TAnchorClassList& Classes() { return Set().AnchorClasses(); }
  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  // Forces the anchor and sets its place. Without a master it goes into the default master's
  // layer. The reference points into the store, so it must not be used after the anchor is
  // deleted.
  TOTGPOSAnchor& Place(int32_t aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX, int16_t aY,
                       int32_t aIndex = 0, TFontMaster* aMaster = nullptr) {
    TOTGPOSAnchor& anchor = Store().ForceAnchor(Glyph(aGlyph), aClass, aMark, aIndex, aMaster);
    anchor.SetXCoord(aX);
    anchor.SetYCoord(aY);
    return anchor;
  }
};

TEST_F(GlyphAnchors, ForceAnchorFillsPlaceholdersInTheDefaultMastersLayer) {
  TAnchorClass* top = Classes().ForceClass("top");
  // Index 2 in an empty list: positions 0 and 1 are filled with NULL placeholders, and only the
  // requested anchor is a real one.
  EXPECT_EQ(Store().ForceAnchor(Glyph(1), top, false, 2, nullptr).IsNULL(), false);
  ASSERT_EQ(Store().Count(), 1);
  TVarAnchorSet* set = Store().FindAnchorSetBase(Glyph(1), top);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->AnchorsLayers().Count(), 1);
  EXPECT_EQ(set->AnchorsLayers().Items(0).Master(), fFont.Master(0));
  EXPECT_EQ(AnchorText(set->AnchorsLayers().Items(0).Anchors()), "NULL NULL 0,0");

  // A placeholder is found like an anchor, so callers have to ask IsNULL. Only an index past the
  // end, such as 3, gives nullptr.
  TOTGPOSAnchor* placeholder = Store().FindAnchor(Glyph(1), top, false, 1, nullptr);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->IsNULL());
  EXPECT_EQ(Store().FindAnchor(Glyph(1), top, false, 3, nullptr), nullptr);
  // The class may also be given by its id, and naming the default master finds the same anchor as
  // passing nullptr.
  EXPECT_EQ(Store().FindAnchor(Glyph(1), 0, false, 2, fFont.Master(0)), &set->AnchorsLayers().Items(0).Anchors().Items(2));
  // Lookups create nothing: the other side, master and glyph have nothing.
  EXPECT_EQ(Store().FindAnchor(Glyph(1), top, true, 2, nullptr), nullptr);
  EXPECT_EQ(Store().FindAnchor(Glyph(1), top, false, 2, fFont.Master(1)), nullptr);
  EXPECT_EQ(Store().FindAnchor(Glyph(2), top, false, 0, nullptr), nullptr);
  EXPECT_EQ(Store().Count(), 1);
  EXPECT_THROW(Store().ClassById(1), EArgumentOutOfRangeException);
}

TEST_F(GlyphAnchors, AnchorsInRectangleAndSelectionValidation) {
  TAnchorClass* top = Classes().ForceClass("top");
  TAnchorClass* bottom = Classes().ForceClass("bottom");
  Place(1, top, false, 100, 700, 0);
  Place(1, top, false, 200, 800, 1);
  Place(1, bottom, true, 0, 0);
  Store().ForceAnchor(Glyph(1), top, false, 3, nullptr);  // a NULL placeholder at index 2, (0, 0) at 3
  const TGlyphLayerMaster& layer = fFont.Layer(1, 0);

  // Given right to left and bottom to top; anchors on the edges count.
  const TDoubleRect rect{200, 800, 100, 700};
  TAnchorSelection found;
  // An entry that fits nothing in the store. The search must replace the old content of the
  // selection, not add to it.
  found.AddSelection({9, true, 9});
  EXPECT_TRUE(Store().AnchorsInRectangle(layer, rect, &found));
  EXPECT_EQ(found.Items(),
            (std::vector<TAnchorSelectionItem>{{top->Id(), false, 0}, {top->Id(), false, 1}}));
  EXPECT_TRUE(Store().AnchorsInRectangle(layer, rect, nullptr));
  // No anchor lies between x 300 and 400, and a search without a hit still empties the selection
  // it was given.
  EXPECT_FALSE(Store().AnchorsInRectangle(layer, TDoubleRect{300, 0, 400, 50}, &found));
  EXPECT_TRUE(found.Empty());
  EXPECT_FALSE(Store().AnchorsInRectangle(fFont.Layer(2, 0), rect, nullptr));

  TAnchorSelection& selection = Glyph(1)->AnchorSelection();
  selection.AddSelection({top->Id(), false, 0});
  selection.AddSelection({top->Id(), false, 1});
  selection.AddSelection({top->Id(), false, 2});     // NULL
  selection.AddSelection({bottom->Id(), true, 0});
  selection.AddSelection({bottom->Id(), false, 0});  // no such set
  selection.AddSelection({7, false, 0});             // no such class
  // Later anchors follow in this list, so the deleted one turns into a placeholder and index 1
  // still means the same anchor. Its own selection entry must go.
  Store().DeleteAnchor(Glyph(1), top, false, 0, fFont.Master(0));
  // Of the six entries two survive: index 0 was just deleted, index 2 is NULL, and the last two
  // name a set and a class that do not exist.
  Store().ValidateSelection(Glyph(1), nullptr);
  EXPECT_EQ(selection.Items(),
            (std::vector<TAnchorSelectionItem>{{top->Id(), false, 1}, {bottom->Id(), true, 0}}));
}

TEST_F(GlyphAnchors, DeletingAnchorsCompactsFromTheEnd) {
  TAnchorClass* top = Classes().ForceClass("top");
  Place(0, top, false, 10, 20);
  // Placing the anchor may have marked the glyph as changed. The states are reset so that the mark
  // checked below comes from the deletion.
  Glyph(0)->ResetStates();
  Store().DeleteAnchor(Glyph(0), top, false, 0, fFont.Master(0));
  // With its only anchor gone, the layer, the set and the container go too.
  EXPECT_EQ(Store().Count(), 0);
  EXPECT_TRUE(Glyph(0)->States().Contains(gsAnchorChanged));

  // The first of two ligature anchors stays as a placeholder.
  Place(1, top, false, 1, 1, 0);
  Place(1, top, false, 2, 2, 1);
  // Removing the first entry outright would move the second from index 1 to 0 and so attach it to
  // another part of the ligature.
  Store().DeleteAnchor(Glyph(1), top, false, 0, fFont.Master(0));
  EXPECT_EQ(AnchorText(*Store().FindBaseAnchors(Glyph(1), top, nullptr)), "NULL 2,2");
  // A missing layer changes nothing.
  Glyph(1)->ResetStates();
  Store().DeleteAnchor(Glyph(1), top, false, 1, fFont.Master(1));
  EXPECT_FALSE(Glyph(1)->States().Contains(gsAnchorChanged));
  EXPECT_EQ(AnchorText(*Store().FindBaseAnchors(Glyph(1), top, nullptr)), "NULL 2,2");
}

TEST_F(GlyphAnchors, EntryAndExitShareTheCursiveClassOnOppositeSides) {
  Store().ForceExit(Glyph(0), nullptr).SetXCoord(500);
  EXPECT_EQ(Store().FindEntry(Glyph(0), nullptr), nullptr);
  ASSERT_NE(Store().FindExit(Glyph(0), nullptr), nullptr);
  EXPECT_EQ(Store().FindExit(Glyph(0), nullptr)->XCoord(), 500);
  EXPECT_EQ(Store().FindAnchorSetExit(Glyph(0))->AnchorClassTypeName(), "Exit");
  EXPECT_EQ(Store().FindAnchorSetExit(Glyph(0))->AnchorClass(), Classes().EntryExitClass());
  // The exit is the base side of the class with id -1, so the general lookup must return the very
  // same set.
  EXPECT_EQ(Store().FindAnchorSetExit(Glyph(0)), Store().FindAnchorSet(Glyph(0), Store().ClassById(-1), false));
  EXPECT_FALSE(Store().GlyphHasMarkAnchors(Glyph(0)));
  Store().ForceEntry(Glyph(0), nullptr);
  EXPECT_FALSE(Store().GlyphHasMarkAnchors(Glyph(0)));  // entry is not a mark side
  // A mark anchor of an ordinary class is what makes the glyph a mark glyph; the cursive entry
  // lies on the mark side too but does not count.
  Place(0, Classes().ForceClass("top"), true, 0, 0);
  EXPECT_TRUE(Store().GlyphHasMarkAnchors(Glyph(0)));
}

TEST_F(GlyphAnchors, ReplaceAnchorClassKeepsTheLaterSetPerSide) {
  TAnchorClass* x = Classes().ForceClass("X");
  TAnchorClass* y = Classes().ForceClass("Y");
  Place(0, x, false, 1, 0);
  Place(0, y, false, 2, 0);
  Place(0, x, true, 3, 0);
  // On the base side both classes have a set, and the later one, Y with x = 2, wins. On the mark
  // side only X had one, so it just changes its class.
  Store().ReplaceAnchorClass(x, y);
  TVarAnchorSetList& sets = Store().ForceByGlyph(Glyph(0));
  ASSERT_EQ(sets.Count(), 2);
  EXPECT_EQ(Store().FindAnchor(Glyph(0), y, false, 0, nullptr)->XCoord(), 2);
  EXPECT_EQ(Store().FindAnchor(Glyph(0), y, true, 0, nullptr)->XCoord(), 3);
  EXPECT_EQ(Store().FindAnchorSet(Glyph(0), x, false), nullptr);
}

TEST_F(GlyphAnchors, MoveOutlineMovesTheLayersUnlockedAnchors) {
  TAnchorClass* top = Classes().ForceClass("top");
  // These references stay in use while more anchors and another layer are added, so the store must
  // not relocate anchors when it grows.
  TOTGPOSAnchor& free = Place(0, top, false, 100, 0);
  TOTGPOSAnchor& locked = Place(1, top, false, 100, 0);
  TOTGPOSAnchor& otherMaster = Place(0, top, false, 100, 0, 0, fFont.Master(1));
  // The lock belongs to the glyph, so glyph 0 is still free to move.
  Store().LockAnchors(Glyph(1), true);
  // Moving the outline reaches the anchors without any call to the store: those of the same glyph
  // and master follow by the same 10 units.
  fFont.Layer(0, 0).Outline().MoveOutline(10, 0);
  fFont.Layer(1, 0).Outline().MoveOutline(10, 0);
  EXPECT_EQ(free.XCoord(), 110);
  EXPECT_EQ(locked.XCoord(), 100);
  EXPECT_EQ(otherMaster.XCoord(), 100);  // another master's layer stays
  Store().LockAnchors(Glyph(1), false);
  fFont.Layer(1, 0).Outline().MoveOutline(10, 0);
  EXPECT_EQ(locked.XCoord(), 110);
  // A glyph without anchors is left alone.
  fFont.Layer(2, 0).Outline().MoveOutline(10, 0);
  EXPECT_EQ(Store().Count(), 2);
}

TEST_F(GlyphAnchors, MastersAndInterpolation) {
  TAnchorClass* top = Classes().ForceClass("top");
  Place(0, top, false, 1, 0);
  Place(0, top, false, 2, 0, 0, fFont.Master(1));
  Place(1, top, false, 3, 0, 0, fFont.Master(1));
  // Refers into the set of glyph 0. It stays valid as long as that set exists, which ends with the
  // last deletion below.
  TVarAnchorLayers& layers = Store().FindAnchorSetBase(Glyph(0), top)->AnchorsLayers();
  EXPECT_EQ(FontExceptionText([&] { layers.ForceMaster(nullptr, true); }), "An anchor layer needs a master");
  // Glyphs 0 and 1 both have a layer for this master, so the call finds nothing to compute.
  Store().ForceDefault(fFont.Master(1));  // every set has that layer
  // Glyph 1's default layer is computed from its only layer.
  Store().ForceDefault(fFont.Master(0));
  EXPECT_EQ(AnchorText(*Store().FindAnchorList(Glyph(1), top, false, fFont.Master(0))), "3,0");
  EXPECT_EQ(AnchorText(*Store().FindAnchorList(Glyph(0), top, false, fFont.Master(0))), "1,0");
  // The list gathers over both calls without duplicates. Glyph 1 gives master 1 and then the
  // computed master 0; glyph 0 brings nothing new.
  TFontMasterReferenceList masters;
  Store().CollectMasters(Glyph(1), masters);
  Store().CollectMasters(Glyph(0), masters);
  ASSERT_EQ(masters.Count(), 2);
  EXPECT_EQ(masters.Items(0), fFont.Master(1));
  EXPECT_EQ(masters.Items(1), fFont.Master(0));

  Place(2, top, false, 4, 0, 0, fFont.Master(1));
  // Only default layers stay. Glyph 2 had just one layer, for the other master, so its set is left
  // without any.
  Store().DeleteVarLayers();
  EXPECT_EQ(layers.Count(), 1);
  EXPECT_EQ(layers.DefaultMaster()->Master(), fFont.Master(0));
  ASSERT_NE(Store().FindAnchorSetBase(Glyph(2), top), nullptr);  // no compaction
  EXPECT_TRUE(Store().FindAnchorSetBase(Glyph(2), top)->AnchorsLayers().IsNull());

  // Unlike the call before, this one also removes what has become empty, including the set of
  // glyph 2 that already had no layers.
  Store().DeleteMaster(fFont.Master(0));
  EXPECT_EQ(Store().Count(), 0);
}

TEST_F(GlyphAnchors, AssignMatchesGlyphsByIndexAndClassesByName) {
  TAnchorClass* top = Classes().ForceClass("top");
  Place(4, top, false, 7, 8);
  Place(4, top, false, 9, 9, 0, fFont.Master(1));
  Store().ForceExit(Glyph(2), nullptr).SetXCoord(5);

  TTwoMasterFont other(5);
  TOpenTypeFeatureSet& target = other.Font().GetFeatureSet();
  // The target already has a class, so "top" need not have the same index in both fonts and has to
  // be matched by its name.
  target.AnchorClasses().CreateClass("bottom");
  target.Anchors().Assign(Store());
  ASSERT_EQ(target.AnchorClasses().Count(), 2);
  TAnchorClass* copiedTop = target.AnchorClasses().FindClass("top");
  ASSERT_NE(copiedTop, nullptr);
  TOTGPOSAnchor* copied = target.Anchors().FindAnchor(other.Glyph(4), copiedTop, false, 0, other.Master(1));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->XCoord(), 9);
  EXPECT_EQ(target.Anchors().FindExit(other.Glyph(2), nullptr)->XCoord(), 5);

  // Glyphs 0 to 3 only, while the source has an anchor on glyph 4. The missing index raises
  // instead of dropping the anchor.
  TTwoMasterFont small(4);
  EXPECT_THROW(small.Font().GetFeatureSet().Anchors().Assign(Store()), EArgumentOutOfRangeException);
}

TEST_F(GlyphAnchors, SortExOrdersGlyphsThenClasses) {
  TAnchorClass* a = Classes().ForceClass("a");
  TAnchorClass* b = Classes().ForceClass("b");
  // Glyphs are placed out of order, and on glyph 1 class b comes before a and the cursive class,
  // so both levels of sorting have work to do.
  for (int32_t glyph : {5, 1, 3}) Place(glyph, b, false, 0, 0);
  Place(1, a, false, 0, 0);
  Store().ForceEntry(Glyph(1), nullptr);
  Store().SortEx();
  ASSERT_EQ(Store().Count(), 3);
  EXPECT_EQ(Store().Items(0).Glyph(), Glyph(1));
  EXPECT_EQ(Store().Items(1).Glyph(), Glyph(3));
  EXPECT_EQ(Store().Items(2).Glyph(), Glyph(5));
  TVarAnchorSetList& sets = Store().Items(0).VarAnchorSetList();
  // The cursive class has the id -1 and comes before the listed classes.
  EXPECT_EQ(sets.Items(0).AnchorClass(), Classes().EntryExitClass());
  EXPECT_EQ(sets.Items(1).AnchorClass(), a);
  EXPECT_EQ(sets.Items(2).AnchorClass(), b);
}

TEST_F(GlyphAnchors, GlyphLookupsFollowEveryChangeOfTheContainers) {
  // After each change every glyph is found where a scan of the list finds
  // its first container, and a glyph without one is not found.
  const auto expectScanResults = [this](const char* aStep) {
    SCOPED_TRACE(aStep);
    for (int32_t g = 0; g < 6; ++g) {
      // The scan stops at the first match and leaves -1 for a glyph without a container, the value
      // IndexOfGlyph must give as well.
      int32_t scan = -1;
      for (int32_t i = 0; i < Store().Count() && scan < 0; ++i)
        if (Store().Items(i).Glyph() == Glyph(g)) scan = i;
      EXPECT_EQ(Store().IndexOfGlyph(Glyph(g)), scan) << "glyph " << g;
    }
  };
  TAnchorClass* top = Classes().ForceClass("top");
  // The glyphs in the list are now 4, 1, 3. Each step below changes this list further.
  for (int32_t glyph : {4, 1, 3}) Place(glyph, top, false, 0, 0);
  expectScanResults("forced");
  // A second container of a glyph, at the end: lookups keep the first.
  TAnchorContainer& second = Store().Add(std::make_unique<TAnchorContainer>(&Set(), Glyph(1)));
  expectScanResults("appended twice");
  EXPECT_EQ(Store().ByGlyph(Glyph(1)), &Store().Items(1));
  // A second container of a glyph put first: now that one is found.
  Store().Insert(0, std::make_unique<TAnchorContainer>(&Set(), Glyph(3)));
  expectScanResults("inserted");
  EXPECT_EQ(Store().IndexOfGlyph(Glyph(3)), 0);
  // Removes the container at index 2 and leaves 3, 4, 3, 1. The later container of glyph 1 must
  // now be found instead of none.
  Store().Delete(Store().IndexOfGlyph(Glyph(1)));
  expectScanResults("deleted");
  EXPECT_EQ(Store().ByGlyph(Glyph(1)), &second);
  // The first container goes to the end, giving 4, 3, 1, 3, so glyph 3 is now found through its
  // other container.
  Store().Move(0, Store().Count() - 1);
  expectScanResults("moved");
  Store().SortEx();
  expectScanResults("sorted");
  // Sorting gave 1, 3, 3, 4. Taking out the first leaves 3, 3, 4, and glyph 1 must no longer be
  // found although its container still lives here.
  std::unique_ptr<TAnchorContainer> taken = Store().Extract(0);
  expectScanResults("extracted");
  // The list becomes 5, 3, 4: one glyph enters and another loses its first container in a single
  // call.
  Store().Replace(0, std::make_unique<TAnchorContainer>(&Set(), Glyph(5)));
  expectScanResults("replaced");
  // The positions count in the list before the call, so 5 and 3 go and only glyph 4 stays.
  Store().DeleteAscending({0, 1});
  expectScanResults("deleted several");
  Store().Items(0).Glyph()->MarkForDeletion();
  Store().DeleteMarkedGlyphs();
  expectScanResults("deleted pending");
  Place(2, top, false, 0, 0);
  expectScanResults("forced again");
  Store().Clear();
  expectScanResults("cleared");
  EXPECT_EQ(Store().ByGlyph(Glyph(2)), nullptr);
}

TEST_F(GlyphAnchors, SetLookupsFollowEveryChangeOfTheSetsAndTheirClasses) {
  // Long enough that lookups go through the list's index, and back to a
  // scan at the end. After each change every class (one without sets, the
  // cursive one and nil included) finds on each side the first set a scan
  // of the list finds, or none.
  std::vector<TAnchorClass*> classes{nullptr, Classes().EntryExitClass()};
  for (int k = 0; k < 12; ++k) classes.push_back(Classes().ForceClass("c" + std::to_string(k)));
  TVarAnchorSetList& sets = Store().ForceByGlyph(Glyph(1));
  const auto expectScanResults = [&](const char* aStep) {
    SCOPED_TRACE(aStep);
    for (TAnchorClass* anchorClass : classes)
      for (const bool mark : {false, true}) {
        // The expected result is found by a plain loop over the list, so it does not depend on the
        // lookup being tested.
        const TVarAnchorSet* scan = nullptr;
        for (int32_t i = 0; i < sets.Count() && scan == nullptr; ++i)
          if (sets.Items(i).AnchorClass() == anchorClass && sets.Items(i).Mark() == mark) scan = &sets.Items(i);
        EXPECT_EQ(sets.FindAnchorSet(anchorClass, mark), scan)
            << (anchorClass == nullptr ? std::string("nil") : anchorClass->Name()) << (mark ? " mark" : " base");
      }
  };
  // Builds a set outside the list, so a step can bring in a class and side that is already there.
  const auto made = [&](int aClass, bool aMark) {
    return std::make_unique<TVarAnchorSet>(&sets, classes[static_cast<size_t>(aClass)], aMark);
  };
  // Holds a set between steps while it belongs to no list. Later steps need what earlier ones put
  // here.
  std::unique_ptr<TVarAnchorSet> outside;
  // The counter the list uses at the start, kept so that a later step can give it back.
  TEditGeneration* own = sets.EditGeneration();
  TEditGeneration elsewhere;
  const struct {
    const char* What;
    std::function<void()> Change;
  } kChanges[] = {
      {"forced",
       [&] {
         // Eleven sets, for classes 1 to 11. Those divisible by three, 3, 6 and 9, are on the mark
         // side.
         for (int k = 1; k < 12; ++k) sets.ForceAnchorSet(classes[static_cast<size_t>(k)], k % 3 == 0);
       }},
      {"forced again, found", [&] { sets.ForceAnchorSet(classes[4], false); }},
      {"a later set given the class of an earlier one", [&] { sets.Items(9).SetAnchorClass(classes[2]); }},
      {"an earlier set given the class of a later one", [&] { sets.Items(0).SetAnchorClass(classes[7]); }},
      {"given a class without sets", [&] { sets.Items(4).SetAnchorClass(classes[13]); }},
      {"given nil", [&] { sets.Items(5).SetAnchorClass(nullptr); }},
      {"deleted", [&] { sets.Delete(0); }},
      {"a duplicate inserted first", [&] { sets.Insert(0, made(8, false)); }},
      {"a duplicate appended", [&] { sets.Add(made(10, false)); }},
      {"forced after a duplicate", [&] { sets.ForceAnchorSet(classes[12], true); }},
      {"moved", [&] { sets.Move(sets.Count() - 1, 1); }},
      {"sorted", [&] {
         // The set without a class gets one first, so the sort compares only sets that have a
         // class.
         for (int32_t i = 0; i < sets.Count(); ++i)
           if (sets.Items(i).AnchorClass() == nullptr) sets.Items(i).SetAnchorClass(classes[3]);
         sets.SortByAnchorClass();
       }},
      {"extracted, its class changed outside the list",
       [&] {
         // Once taken out, the set no longer counts. Changing its class must neither disturb the
         // list's lookups nor make it findable there.
         outside = sets.Extract(2);
         outside->SetAnchorClass(classes[9]);
       }},
      {"put back first", [&] { sets.Insert(0, std::move(outside)); }},
      {"replaced", [&] { outside = sets.Replace(3, made(6, true)); }},
      {"the replaced set's class changed outside the list", [&] { outside->SetAnchorClass(classes[11]); }},
      {"deleted several", [&] { sets.DeleteAscending({1, 4}); }},
      {"permuted",
       [&] {
         // Reverses the list: where a class has two sets on one side, the one that was last is now
         // found first.
         std::vector<int32_t> order;
         for (int32_t i = sets.Count() - 1; i >= 0; --i) order.push_back(i);
         sets.Permute(order);
       }},
      {"shrunk to a scan, changed, grown by a force",
       [&] {
         // The list gets short, changes while short and then grows again, so an index built
         // earlier must not be used with the old positions.
         sets.DeleteAscending({0, 1, 2});
         sets.Items(0).SetAnchorClass(classes[13]);
         sets.ForceAnchorSet(nullptr, true);
       }},
      {"every class forced on both sides",
       [&] {
         // Gives classes 1 to 13 a set on each side. Sets already there are found and not doubled,
         // and nil is left out.
         for (int k = 1; k < 14; ++k)
           for (const bool mark : {true, false}) sets.ForceAnchorSet(classes[static_cast<size_t>(k)], mark);
       }},
      {"classes replaced by the store", [&] { Store().ReplaceAnchorClass(classes[8], classes[10]); }},
      {"classes merged by the store", [&] { Store().ReplaceAnchorClasses({{classes[6], classes[9]}}); }},
      {"a class's references deleted", [&] { sets.DeleteClassReferences(classes[10]); }},
      {"edits counted elsewhere",
       [&] {
         // Edits now count in another counter. Lookups must still notice the changed class and the
         // deletion, though the list's own counter does not see them.
         sets.CountEditsIn(&elsewhere);
         sets.Items(1).SetAnchorClass(classes[2]);
         sets.Delete(0);
       }},
      {"counted in the list again",
       [&] {
         // Going back to the first counter must not revive what was known when it was last in use.
         sets.CountEditsIn(own);
         sets.Items(0).SetAnchorClass(classes[12]);
       }},
      {"cleared", [&] { sets.Clear(); }},
      {"a few forced", [&] {
         sets.ForceAnchorSet(classes[5], false);
         sets.ForceAnchorSet(classes[5], true);
       }},
  };
  for (const auto& change : kChanges) {
    change.Change();
    // Checking after each step also lets the lookups build their index, so the next change meets
    // one that can go stale.
    expectScanResults(change.What);
  }
  // The last step forced the two sides of one class after the list was cleared.
  EXPECT_EQ(sets.Count(), 2);
}

TEST_F(GlyphAnchors, GlyphsPendingDeletionAndClassesLoseTheirAnchors) {
  TAnchorClass* top = Classes().ForceClass("top");
  TAnchorClass* bottom = Classes().ForceClass("bottom");
  Place(0, top, false, 0, 0);
  Place(1, top, false, 0, 0);
  Place(1, bottom, false, 0, 0);
  Glyph(0)->MarkForDeletion();
  // Called on the feature set, not on the store: the deletion of marked glyphs has to be passed on
  // to the anchors.
  Set().DeleteMarkedGlyphs();
  EXPECT_EQ(Store().ByGlyph(Glyph(0)), nullptr);
  Store().DeleteClassReferences(top);
  EXPECT_EQ(Store().FindAnchorSetBase(Glyph(1), top), nullptr);
  EXPECT_NE(Store().FindAnchorSetBase(Glyph(1), bottom), nullptr);
}

TEST_F(GlyphAnchors, ClearEmptiesAnchorsOnlyWhenAsked) {
  Place(0, Classes().ForceClass("top"), false, 0, 0);
  Set().Clear(false);
  EXPECT_EQ(Store().Count(), 1);
  EXPECT_EQ(Classes().Count(), 1);
  Set().Clear(true);
  EXPECT_EQ(Store().Count(), 0);
  EXPECT_EQ(Classes().Count(), 0);
}

// Computed anchors: a font with masters at 0 (default), 1 and 0.5 (in that
// order of the master list) and one anchor set.
class AnchorInterpolation : public GlyphAnchors {
 protected:
  struct A {
    int16_t X = 0;
    int16_t Y = 0;
    bool Null = false;
  };
  static constexpr A kNull{0, 0, true};

  void SetUp() override {
    // The master at 0.5 is added last and so has index 2. The order of the master list is
    // therefore not the order of the positions.
    fFont.Font().FontMasters().AddMaster(layer_test::Tuple({0.5}));
    fFont.Font().FontMasters().RebuildIds();
    // Points into the set made here. A test may empty the layers but must not delete the set while
    // it uses them.
    fLayers = &Store().ForceAnchorSet(Glyph(0), Classes().ForceClass("top"), false).AnchorsLayers();
  }
  TFontMaster* Regular() { return fFont.Master(0); }
  TFontMaster* Bold() { return fFont.Master(1); }
  TFontMaster* Half() { return fFont.Master(2); }
  TVarAnchorLayers& Layers() { return *fLayers; }
  // Sets a layer to exactly the given anchors. The layer is forced without computing, and old
  // entries are cleared so that a shorter list leaves none behind.
  void Put(TFontMaster* aMaster, std::initializer_list<A> aAnchors) {
    TOTGPOSAnchorList& list = Layers().ForceMaster(aMaster, false).Anchors();
    list.Clear();
    int32_t i = 0;
    for (const A& a : aAnchors) {
      TOTGPOSAnchor& anchor = list.ForceAnchor(i++);
      anchor.SetXCoord(a.X);
      anchor.SetYCoord(a.Y);
      anchor.SetIsNULL(a.Null);
    }
  }
  // Gives the anchors at a layer's position as text. The instance dies on return, so ownership and
  // text are read before; it owns its layer when the anchors were computed rather than stored.
  std::string At(TBaseLayer& aLayer, bool* aOwns = nullptr) {
    const std::unique_ptr<TVarAnchorLayerInstance> instance = Layers().InstanceNeededEx(aLayer);
    if (aOwns != nullptr) *aOwns = instance->OwnsLayer();
    return AnchorText(instance->Layer().Anchors());
  }
  // "none" means there is no layer, an empty text a layer without anchors. The tests rely on this
  // difference.
  std::string Stored(TFontMaster* aMaster) {
    TVarAnchorLayerPrimary* layer = Layers().FindByLayer(aMaster);
    return layer == nullptr ? "none" : AnchorText(layer->Anchors());
  }

  TVarAnchorLayers* fLayers = nullptr;
};

TEST_F(AnchorInterpolation, InstancesReadOwnLayersAndComputeTheRest) {
  Put(Regular(), {{100, 10}, kNull, {300, 0}});
  Put(Bold(), {{200, 30}, {50, 50}, {401, 0}});
  bool owns = true;
  EXPECT_EQ(At(*Regular(), &owns), "100,10 NULL 300,0");
  EXPECT_FALSE(owns);
  // A stored layer is handed out itself and not as a copy, hence the comparison of addresses.
  EXPECT_EQ(&Layers().InstanceNeededEx(*Regular())->Layer(), Layers().FindByLayer(Regular()));

  // Halfway: NULL entries of the default layer stay NULL, 350.5 rounds to
  // even; beyond the bold master the ramp goes on.
  TLayerInterpolated half(layer_test::Tuple({0.5}));
  EXPECT_EQ(At(half, &owns), "150,20 NULL 350,0");
  EXPECT_TRUE(owns);
  EXPECT_EQ(At(*Half()), "150,20 NULL 350,0");
  // At 1.5 the first x is 100 + 1.5 * 100 = 250. The third is 300 + 1.5 * 101 = 451.5, which
  // rounds to the even 452.
  TLayerInterpolated beyond(layer_test::Tuple({1.5}));
  EXPECT_EQ(At(beyond), "250,40 NULL 452,0");

  // A disabled master is computed: the bold one from the default alone, the
  // default one from its stored layer, which still carries the deltas.
  Bold()->SetEnabled(false);
  EXPECT_EQ(At(*Bold(), &owns), "100,10 NULL 300,0");
  EXPECT_TRUE(owns);
  Bold()->SetEnabled(true);
  Regular()->SetEnabled(false);
  // The text is the same as with the master enabled. Only ownership shows that it was computed
  // this time.
  EXPECT_EQ(At(*Regular(), &owns), "100,10 NULL 300,0");
  EXPECT_TRUE(owns);
  Regular()->SetEnabled(true);

  // A layer that holds only NULL anchors counts as absent; Compact drops it.
  Put(Half(), {kNull});
  // The stored layer still exists here but is passed over. Using it would give "NULL".
  EXPECT_EQ(At(*Half(), &owns), "150,20 NULL 350,0");
  EXPECT_TRUE(owns);
  Layers().Compact();
  EXPECT_EQ(Stored(Half()), "none");
  EXPECT_EQ(Layers().Count(), 2);

  // Without layers, and for a glyph without the set, the instance is empty.
  Layers().SetEmpty();
  EXPECT_EQ(At(half, &owns), "");
  EXPECT_TRUE(owns);
  // Glyph 3 has no anchors at all. The caller still gets an instance with an empty layer at the
  // bold position, so it needs no check for nullptr.
  const std::unique_ptr<TVarAnchorLayerInstance> none =
      Store().InstanceNeededEntry(Glyph(3), *Bold());
  EXPECT_TRUE(none->OwnsLayer());
  EXPECT_EQ(none->Layer().Anchors().Count(), 0);
  EXPECT_EQ(none->Layer().BaseLayer()->Tuple()[0], 1);
}

TEST_F(AnchorInterpolation, ForcingLayers) {
  Put(Regular(), {{100, 10}});
  Put(Bold(), {{200, 30}});
  // Without computing, the new layer starts empty even though the other two could supply values.
  EXPECT_EQ(AnchorText(Layers().ForceMaster(Half(), false).Anchors()), "");
  // A layer that exists is kept as it is, so it has to go before the same call can show a computed
  // one.
  Layers().DeleteMaster(Half());
  EXPECT_EQ(AnchorText(Layers().ForceMaster(Half(), true).Anchors()), "150,20");
  EXPECT_EQ(Layers().Count(), 3);
  // A master with a layer keeps it, empty or not.
  Layers().ForceMaster(Half(), false).Anchors().Clear();
  // The layer exists, so it is not filled again although it is empty. Only after it is deleted
  // does the same call compute 150,20.
  Layers().ForceDefault(Half());
  EXPECT_EQ(Stored(Half()), "");
  Layers().DeleteMaster(Half());
  Layers().ForceDefault(Half());
  EXPECT_EQ(Stored(Half()), "150,20");

  // ForceIntersections with only the default's layer: both others from it,
  // appended in the order of the master list.
  Layers().DeleteMaster(Half());
  Layers().DeleteMaster(Bold());
  // With a single source there is nothing to vary, so both new layers repeat its values.
  Layers().ForceIntersections();
  ASSERT_EQ(Layers().Count(), 3);
  EXPECT_EQ(Layers().Items(1).Master(), Bold());
  EXPECT_EQ(Layers().Items(2).Master(), Half());
  EXPECT_EQ(Stored(Bold()), "100,10");
  EXPECT_EQ(Stored(Half()), "100,10");
}

TEST_F(AnchorInterpolation, ReinterpolateRecomputesFromTheOtherLayers) {
  Put(Regular(), {{100, 10}});
  Put(Half(), {{170, 20}});
  Put(Bold(), {{200, 30}});
  // The stored 170 must not take part: the result is the middle of 100 and 200, written into the
  // layer where it stands.
  TVarAnchorLayerPrimary& half = Layers().Reinterpolate(Half());
  EXPECT_EQ(&half, &Layers().Items(1));
  EXPECT_EQ(AnchorText(half.Anchors()), "150,20");
  // The mark must be off afterwards, or the layer would go on being passed over.
  EXPECT_FALSE(half.Ignore());
  // A missing layer is appended; the default master's layer is its own
  // source.
  Layers().DeleteMaster(Half());
  TVarAnchorLayerPrimary& added = Layers().Reinterpolate(Half());
  EXPECT_EQ(&added, &Layers().Items(2));
  EXPECT_EQ(Stored(Half()), "150,20");
  EXPECT_EQ(AnchorText(Layers().Reinterpolate(Regular()).Anchors()), "100,10");

  // Through the store, for every set.
  Store().ForceAnchor(Glyph(1), Classes().ForceClass("top"), false, 0, Regular()).SetXCoord(5);
  Store().ForceIntersections();
  EXPECT_EQ(AnchorText(*Store().FindAnchorList(Glyph(1), Classes().ForceClass("top"), false, Half())), "5,0");
  // Spoils the stored value, so the 150 found below can only come from computing it again.
  Layers().FindByLayer(Half())->Anchors().Items(0).SetXCoord(0);
  Store().Reinterpolate(Half());
  EXPECT_EQ(Stored(Half()), "150,20");
}

TEST(AnchorClassList, UniqueNamesSkipTakenNumbers) {
  TAnchorClassList list(true);
  EXPECT_EQ(list.CreateUniqueClass()->Name(), "Anchor_1");
  EXPECT_EQ(list.CreateUniqueClass()->Name(), "Anchor_2");
  list.CreateClass("Anchor_3");
  // Number 3 is taken by a class made by name, so the next unique name is "Anchor_4", while its id
  // is its position, 3.
  TAnchorClass* fourth = list.CreateUniqueClass();
  EXPECT_EQ(fourth->Name(), "Anchor_4");
  EXPECT_EQ(fourth->Id(), 3);
  list.Delete(3);
  EXPECT_EQ(list.CreateUniqueClass()->Name(), "Anchor_5");  // numbers are not reused
}

// The list remembers which numbers ahead of its counter are taken; every
// way a class can come, go or be renamed must be seen. Each change is
// followed by unique classes checked against the plain search: the first
// number above the counter that no listed class is named after.
TEST(AnchorClassList, UniqueNamesFollowEveryChangeOfTheClassesAndTheirNames) {
  TAnchorClassList list(true);
  TAnchorClassList other(true);
  // Follows the number the list itself has reached. No step sets it back, not even those that
  // clear or assign the list.
  int32_t counter = 0;
  // Names a class that many numbers past the counter, where the next unique names would fall.
  const auto ahead = [&](int32_t aSteps) { return "Anchor_" + std::to_string(counter + aSteps); };
  const auto last = [&] { return list.Items(list.Count() - 1); };
  const struct {
    const char* What;
    std::function<void()> Change;
  } kChanges[] = {
      {"nothing", [] {}},
      {"made by name ahead",
       [&] {
         // Both of the next two numbers are taken, so the first unique class after this step is
         // counter + 3.
         list.CreateClass(ahead(1));
         list.ForceClass(ahead(2));
       }},
      {"renamed ahead", [&] { list.Items(0)->SetName(ahead(1)); }},
      {"the newest renamed ahead", [&] { last()->SetName(ahead(1)); }},
      {"renamed away",
       [&] {
         // The number is taken and freed again before a unique class is made, so it must be handed
         // out and not skipped.
         list.CreateClass(ahead(1));
         last()->SetName("free");
       }},
      {"deleted",
       [&] {
         list.CreateClass(ahead(1));
         list.Delete(list.Count() - 1);
       }},
      {"deleted together",
       [&] {
         list.CreateClass(ahead(1));
         list.DeleteClasses({last()});
       }},
      {"added from outside",
       [&] {
         auto added = std::make_unique<TAnchorClass>();
         added->SetName(ahead(1));
         // The list takes over the pointer, and the name was set before the list ever saw the
         // class.
         list.Add(added.release());
       }},
      {"added, then renamed",
       [&] {
         // Here the order is the other way round: the class enters without a name, and only the
         // later renaming takes the number.
         list.Add(new TAnchorClass());
         last()->SetName(ahead(1));
       }},
      {"made valid",
       [&] {
         // The space keeps the name from matching a number as it stands. Making it valid may
         // change that, and the search below decides by the name that results.
         list.CreateClass("Anchor_ " + std::to_string(counter + 1));
         list.ForceValidNames();
       }},
      {"not a number as written",
       [&] {
         const std::string next = std::to_string(counter + 1);
         // None of these is spelled as the list would spell the next name, so none may block it.
         // The last is also too large for a 32-bit number.
         for (const std::string& name : {"Anchor_0" + next, "Anchor_+" + next, "Anchor_" + next + " ", "anchor_" + next,
                                         std::string("Anchor_"), std::string("Anchor_99999999999")})
           list.CreateClass(name);
       }},
      {"merged",
       [&] {
         other.CreateClass(ahead(1));
         list.Merge(other);
       }},
      {"assigned",
       [&] {
         other.CreateClass(ahead(2));
         // Replaces the classes but not the counter: numbering goes on from where it was, passing
         // over copied names that lie ahead.
         list.Assign(other);
       }},
      {"cleared", [&] { list.Clear(); }},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.What);
    change.Change();
    for (int n = 0; n < 3; ++n) {
      std::string expected;
      // Steps the counter until no listed class has the name. With counter 6 and "Anchor_7" taken
      // it stops at 8. This has to run before the list adds its class.
      do expected = "Anchor_" + std::to_string(++counter);
      while (list.FindClass(expected) != nullptr);
      EXPECT_EQ(list.CreateUniqueClass()->Name(), expected);
    }
  }
}

// A name taken ahead is passed over however many unique classes come
// before it, and the list is looked at once, not per class.
TEST(AnchorClassList, UniqueNamesLookAtTheListOnce) {
  constexpr int kClasses = 3000;
  TAnchorClassList list(true);
  // The taken name lies at the far end, so it must be remembered over 2999 new classes before it
  // matters.
  list.CreateClass("Anchor_" + std::to_string(kClasses));
  TWorkMeter counting(TWorkMeter::Unbounded());
  for (int i = 1; i <= kClasses; ++i) list.CreateUniqueClass();
  // Before, every new name was compared with every listed one.
  EXPECT_LE(counting.Count(wkVisit) + counting.Count(wkIndexEntry), 3 * kClasses);
  // Position 0 holds the class made by name, so "Anchor_1" stands at 1 and "Anchor_2999" at 2999.
  // The last call passes over 3000 and gives 3001.
  EXPECT_EQ(list.Items(kClasses - 1)->Name(), "Anchor_" + std::to_string(kClasses - 1));
  EXPECT_EQ(list.Items(kClasses)->Name(), "Anchor_" + std::to_string(kClasses + 1));
}

TEST(AnchorClassList, LookupsByNameAndIndex) {
  TAnchorClassList list(true);
  EXPECT_EQ(list.FindClassByIndex(-1), list.EntryExitClass());
  EXPECT_EQ(list.EntryExitClass()->Id(), -1);
  EXPECT_TRUE(list.EntryExitClass()->IsCursive());
  TAnchorClass* top = list.ForceClass("top");
  EXPECT_EQ(list.ForceClass("top"), top);
  // The second call found the class again, and the cursive class is not counted among the listed
  // ones.
  EXPECT_EQ(list.Count(), 1);
  // Names are compared with regard to case.
  EXPECT_EQ(list.FindClass("Top"), nullptr);
  EXPECT_EQ(list.FindClassByIndex(0), top);
  EXPECT_EQ(list.FindClassByIndex(1), nullptr);
  EXPECT_EQ(list.FindClassByIndex(-2), nullptr);
}

TEST(AnchorClassList, AssignCopiesOrSharesByOwnership) {
  TAnchorClassList source(true);
  source.CreateClass("a");
  source.CreateClass("b");
  source.Delete(0);  // "b" keeps the stale id 1
  TAnchorClassList copy(true);
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Name(), "b");
  EXPECT_EQ(copy.Items(0)->Id(), 1);
  // The copy owns classes of its own. Equal names and ids are not enough, as matching asks for the
  // same class objects.
  EXPECT_FALSE(copy.Matches(source));
  copy.RebuildIds();
  EXPECT_EQ(copy.Items(0)->Id(), 0);

  TAnchorClassReferenceList view;
  view.Assign(source);
  // The view refers to the source's own classes, so they match. Its cursive class is still a
  // separate object.
  EXPECT_TRUE(view.Matches(source));
  EXPECT_NE(view.EntryExitClass(), source.EntryExitClass());
  EXPECT_TRUE(TAnchorClassList(true).Matches(TAnchorClassList(false)));

  // The copy already has a "b", so merging the source adds nothing. The view then brings only
  // "own", which makes two.
  copy.Merge(source);
  view.CreateClass("own");  // kept alive by the view itself
  copy.Merge(view);
  EXPECT_EQ(copy.Count(), 2);
}

// Two lists are compared position by position, and pay for the positions:
// lists of thousands of classes compared as one comparison let a damaged
// table compare them for free.
TEST(AnchorClassList, MatchesPaysForThePositionsItCompares) {
  TAnchorClassList owner(true);
  for (int i = 0; i < 1000; ++i) owner.CreateClass("c" + std::to_string(i));
  TAnchorClassReferenceList view;
  view.Assign(owner);
  TAnchorClassReferenceList shorter;
  shorter.Assign(owner);
  // One class fewer than the owner, so the two lists differ in length while all remaining
  // positions agree.
  shorter.Delete(999);
  const struct {
    const TAnchorClassList& Other;
    bool Matches;
    // The fewest comparisons to be counted: one for each of the 1000 positions, or a single one
    // when the lengths already differ.
    int64_t AtLeast;
  } kCases[] = {{view, true, 1000}, {shorter, false, 1}};
  for (const auto& c : kCases) {
    // A new meter for each case, so the count holds only the one call to Matches that follows.
    TWorkMeter counting(TWorkMeter::Unbounded());
    EXPECT_EQ(owner.Matches(c.Other), c.Matches);
    const int64_t compared = counting.CountOf(wkVisit, TWorkStep::AnchorClassComparisons);
    EXPECT_GE(compared, c.AtLeast);
    // One step more is allowed for the comparison as a whole, but the positions must not be
    // counted twice.
    EXPECT_LE(compared, c.AtLeast + 1);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "layer_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;

class AnchorAttachment : public ::testing::Test {
 protected:
  TTwoMasterFont fFont{4};
  TGlyphAnchors& Store() { return fFont.Font().GetFeatureSet().Anchors(); }
  TAnchorClass* Class(const std::string& aName) { return fFont.Font().GetFeatureSet().AnchorClasses().ForceClass(aName); }
  TAnchorClass* Cursive() { return fFont.Font().GetFeatureSet().AnchorClasses().EntryExitClass(); }
  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  TFontMaster* Default() { return fFont.Master(0); }
  TOTGPOSAnchor& Place(int32_t aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX, int16_t aY, int32_t aIndex = 0) {
    TOTGPOSAnchor& anchor = Store().ForceAnchor(Glyph(aGlyph), aClass, aMark, aIndex, Default());
    anchor.SetXCoord(aX);
    anchor.SetYCoord(aY);
    return anchor;
  }
  // The stored anchors of the default master: "x,y" with "*" for an
  // inherited copy, NULL for a placeholder; "-" when there is no list.
  std::string Text(int32_t aGlyph, TAnchorClass* aClass, bool aMark) {
    TOTGPOSAnchorList* list = Store().FindAnchorList(Glyph(aGlyph), aClass, aMark, Default());
    if (list == nullptr) return "-";
    std::string text;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TOTGPOSAnchor& a = list->Items(i);
      if (!text.empty()) text += " ";
      text += a.IsNULL() ? "NULL" : std::to_string(a.XCoord()) + "," + std::to_string(a.YCoord());
      if (!a.IsNULL() && a.AutoAttach()) text += "*";
    }
    return text;
  }
};

TEST_F(AnchorAttachment, BaseAnchorsOfALigatureLandAtItsComponentPositions) {
  TAnchorClass* top = Class("top");
  TOTGPOSAnchor& first = Place(0, top, false, 100, 700, 0);
  Place(0, top, false, 400, 700, 2);  // index 1 stays a NULL placeholder
  // A locked anchor of the composite is overwritten all the same.
  TOTGPOSAnchor& locked = Place(1, top, false, 1, 1, 4);
  locked.Lock(true);
  Store().AssignKnownBaseMarks(Glyph(0), Glyph(1), 2, 10, -20, Default());
  EXPECT_EQ(Text(1, top, false), "NULL NULL 110,680* NULL 410,680*");
  EXPECT_FALSE(locked.Locked());
  EXPECT_TRUE(first.UsedBy());
  EXPECT_FALSE(first.AutoAttach());
  // A source without anchors contributes nothing.
  Store().AssignKnownBaseMarks(Glyph(2), Glyph(3), 0, 0, 0, Default());
  EXPECT_EQ(Store().ByGlyph(Glyph(3)), nullptr);
}

TEST_F(AnchorAttachment, CursiveAnchorsAreCopiedOnlyWhenValid) {
  // Glyph 0 has no cursive anchors, glyph 1 a NULL entry, glyph 2 both.
  Place(0, Class("top"), false, 5, 5);
  Store().ForceAnchor(Glyph(1), Cursive(), true, 1, Default());
  Place(2, Cursive(), true, 0, 100);
  Place(2, Cursive(), false, 500, 120);
  Store().AssignKnownCursiveEntry(Glyph(0), Glyph(3), 7, 0, Default());
  Store().AssignKnownCursiveEntry(Glyph(1), Glyph(3), 7, 0, Default());
  EXPECT_EQ(Store().ByGlyph(Glyph(3)), nullptr);
  Store().AssignKnownCursiveEntry(Glyph(2), Glyph(3), 7, 0, Default());
  Store().AssignKnownCursiveExit(Glyph(2), Glyph(3), 7, 1, Default());
  EXPECT_EQ(Text(3, Cursive(), true), "7,100*");
  EXPECT_EQ(Text(3, Cursive(), false), "507,121*");
}

// A member whose two cursive lookups give it other anchors (one in the
// entry/exit class, one in a further cursive class) hands each class its
// own anchors: the composite is joined by both lookups as the member is.
TEST_F(AnchorAttachment, EveryCursiveClassOfAMemberReachesTheComposite) {
  TAnchorClass* second = fFont.Font().GetFeatureSet().AnchorClasses().CreateCursiveClass();
  Place(2, Cursive(), true, 0, 100);
  Place(2, Cursive(), false, 500, 120);
  Place(2, second, true, 10, 300);
  Place(2, second, false, 480, 320);
  Store().AssignKnownCursiveEntry(Glyph(2), Glyph(3), 7, 1, Default());
  Store().AssignKnownCursiveExit(Glyph(2), Glyph(3), 7, 1, Default());
  EXPECT_EQ(Text(3, Cursive(), true), "7,101*");
  EXPECT_EQ(Text(3, Cursive(), false), "507,121*");
  EXPECT_EQ(Text(3, second, true), "17,301*");
  EXPECT_EQ(Text(3, second, false), "487,321*");
}

TEST_F(AnchorAttachment, AMarksOwnBaseAnchorFollowsItsAttachment) {
  TAnchorClass* top = Class("top");
  Place(0, top, true, 250, 500);   // the mark's mark anchor
  Place(0, top, false, 250, 800);  // the mark's own base anchor
  Place(1, top, false, 300, 700, 1);
  Store().AssignKnownMarkMarksCool(Glyph(0), Glyph(1), top, 1);
  EXPECT_EQ(Text(1, top, false), "NULL 300,1000*");
  // Without the composite's base anchor at that component nothing moves.
  Store().AssignKnownMarkMarksCool(Glyph(0), Glyph(2), top, 0);
  EXPECT_EQ(Text(2, top, false), "-");
}

TEST_F(AnchorAttachment, BestMarkClassIsTheMostImportantCommonOne) {
  TAnchorClass* top = Class("top");
  TAnchorClass* bottom = Class("bottom");
  TAnchorClass* other = Class("other");
  struct Case {
    std::vector<TAnchorClass*> Base;
    std::vector<TAnchorClass*> Mark;
    TAnchorClass* Expected;
  } cases[] = {
      {{top, bottom}, {bottom, top}, top},
      {{bottom, top}, {top, bottom}, top},
      {{bottom}, {top}, nullptr},
      {{other}, {other}, other},
      {{}, {top}, nullptr},
  };
  for (const Case& c : cases) {
    Store().Clear();
    for (TAnchorClass* cls : c.Base) Place(0, cls, false, 1, 1);
    for (TAnchorClass* cls : c.Mark) Place(1, cls, true, 1, 1);
    EXPECT_EQ(Store().GetBestMarkAnchorClass(Glyph(0), Glyph(1)), c.Expected);
  }
  EXPECT_EQ(Store().GetBestMarkAnchorClass(nullptr, Glyph(1)), nullptr);
  // Compaction comes first: a set left with only NULL anchors is no candidate.
  Store().Clear();
  Place(0, top, false, 1, 1);
  Store().ForceAnchor(Glyph(1), top, true, 0, Default()).SetIsNULL(true);
  EXPECT_EQ(Store().GetBestMarkAnchorClass(Glyph(0), Glyph(1)), nullptr);
}

TEST_F(AnchorAttachment, FallbackClassesNeedABaseAndAMarkSetOfOneClass) {
  TAnchorClass* top = Class("top");
  TAnchorClass* bottom = Class("bottom");
  Place(0, top, false, 1, 1);
  Place(0, bottom, false, 1, 1);
  Place(0, bottom, true, 1, 1);
  TMarkAnchorClasses both = Store().GetMarkAnchorClassesFallback(Glyph(0));
  EXPECT_EQ(both.AnchorClassBase, bottom);
  EXPECT_EQ(both.AnchorClassMark, bottom);
  Place(1, top, false, 1, 1);
  Place(1, bottom, false, 1, 1);
  TMarkAnchorClasses baseOnly = Store().GetMarkAnchorClassesFallback(Glyph(1));
  EXPECT_EQ(baseOnly.AnchorClassBase, bottom);
  EXPECT_EQ(baseOnly.AnchorClassMark, nullptr);
  TMarkAnchorClasses none = Store().GetMarkAnchorClassesFallback(Glyph(2));
  EXPECT_EQ(none.AnchorClassBase, nullptr);
}

TEST(AnchorClassRefs, SortByImportanceOrdersByTheWordsInTheName) {
  TAnchorClassList classes(true);
  TAnchorClassRefs refs;
  for (const char* name : {"Anchor_1", "overlay", "bottom", "bottomleft", "topright", "top", "stacked"})
    refs.Add(classes.CreateClass(name));
  refs.SortByImportance();
  std::string order;
  for (TAnchorClass* cls : refs) order += cls->Name() + " ";
  EXPECT_EQ(order, "stacked topright top bottomleft bottom overlay Anchor_1 ");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

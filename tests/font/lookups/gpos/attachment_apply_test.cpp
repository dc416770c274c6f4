// Mark-to-base, mark-to-mark, mark-to-ligature and cursive attachment
// applied to a segment.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "../apply_test_support.h"
#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/lookups/gpos/cursive_pos.h"
#include "font/lookups/gpos/mark_pos.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class AttachmentApply : public apply_test::ApplyTest {
 protected:
  AttachmentApply() {
    Type({1, 2, 3, 4}, gotBase);
    Type({10, 11, 12}, gotMark);
    Type({20}, gotLigature);
    fClass = Set().AnchorClasses().CreateUniqueClass();
  }
  // A subtable of a new lookup of that kind attaching the mark glyph to
  // the base glyph with fClass.
  TGPOSMarkToXXXLookupSub& NewSub(int32_t aKind, int32_t aBase, int32_t aMark) {
    fLookup = Set().AddLookup(aKind);
    auto& sub = *static_cast<TGPOSMarkToXXXLookupSub*>(fLookup->AddSubTable());
    sub.Bases().Add(Glyph(aBase));
    sub.AddMark(Glyph(aMark), fClass);
    return sub;
  }
  void SetAnchor(int32_t aGlyphId, TAnchorClass* aClass, bool aMark, int32_t aComponent, int16_t aX, int16_t aY,
                 TFontMaster* aMaster = nullptr) {
    TOTGPOSAnchor& anchor = Set().Anchors().ForceAnchor(G(aGlyphId), aClass, aMark, aComponent, aMaster);
    anchor.SetXCoord(aX);
    anchor.SetYCoord(aY);
  }
  // "base>(x,y)" for an attached glyph, "-" for one attached to nothing.
  static std::string Placement(const TGlyphPositioning& aGlyph) {
    const TGlyphPositioning* base = aGlyph.PlacementGlyphMarkPos();
    if (base == nullptr) base = aGlyph.ConnectGlyphCursPrev();
    if (base == nullptr) return "-";
    return base->GlyphName() + ">(" + std::to_string(aGlyph.XPlacementMrk()) + "," +
           std::to_string(aGlyph.YPlacement()) + ")";
  }
  static std::string Placements(const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t i = 0; i < aSegment.Count(); ++i) result += (i > 0 ? " " : "") + Placement(aSegment.Items(i));
    return result;
  }

  TAnchorClass* fClass = nullptr;
  TAbstractFeatureSetLookup* fLookup = nullptr;
};

TEST_F(AttachmentApply, MarksAttachToThePrecedingBaseAtTheirAnchors) {
  TGPOSMarkToXXXLookupSub& sub = NewSub(3, 1, 10);
  sub.AddMark(Glyph(12), fClass);
  SetAnchor(1, fClass, false, 0, 300, 700);
  SetAnchor(10, fClass, true, 0, 100, 500);
  // g12 is listed but has no anchor; g2 is no base of the subtable; marks
  // between a mark and its base are passed over.
  TScriptSegment& segment = Segment({1, 10, 10, 12, 2, 10});
  Apply(*fLookup, segment);
  EXPECT_EQ(Placements(segment), "- g1>(200,200) g1>(200,200) - - -");
  EXPECT_EQ(Trace(segment),
            "Contextual Alternates (calt)\n"
            "  Lookup (MarkToBase)\n"
            "    Subtable 1 (2)\n"
            "      Index 0 1 : g1 g10 -> (200, 200)\n"
            "      Index 0 2 : g1 g10 -> (200, 200)\n"
            "      Index 0 3 : g1 g12 -> (NULL)\n");
  // A mark without an anchor is left where it is, yet the subtable applied.
  EXPECT_TRUE(sub.ApplyAt(segment, 3, 0));
  EXPECT_FALSE(sub.ApplyAt(segment, 5, 0));
  EXPECT_FALSE(sub.ApplyAt(segment, 0, 0));
}

TEST_F(AttachmentApply, MarkMatchingFollowsChangedBasesAndPairs) {
  // A subtable applied again after its base classes or pairs changed
  // attaches as a new subtable of the same classes would.
  TGPOSMarkToXXXLookupSub& sub = NewSub(3, 1, 10);
  TAnchorClass* other = Set().AnchorClasses().CreateUniqueClass();
  // A second pair for g10: the first pair that holds a mark is the one.
  sub.AddMark(Glyph(10), other);
  SetAnchor(1, fClass, false, 0, 300, 700);
  SetAnchor(2, fClass, false, 0, 400, 700);
  SetAnchor(10, fClass, true, 0, 100, 500);
  SetAnchor(1, other, false, 0, 0, 0);
  SetAnchor(10, other, true, 0, 50, 50);
  const auto placed = [this] {
    TScriptSegment& segment = Segment({1, 10, 2, 10});
    Apply(*fLookup, segment);
    return Placements(segment);
  };
  EXPECT_EQ(placed(), "- g1>(200,200) - -");
  sub.Bases().Add(Glyph(2));
  EXPECT_EQ(placed(), "- g1>(200,200) - g2>(300,200)");
  // g2 has no base anchor of the other class.
  sub.Pairs().Move(1, 0);
  EXPECT_EQ(placed(), "- g1>(-50,-50) - -");
  sub.Pairs().Delete(0);
  EXPECT_EQ(placed(), "- g1>(200,200) - g2>(300,200)");
  sub.Bases().Delete(1);
  EXPECT_EQ(placed(), "- g1>(200,200) - -");
  // A glyph joining a class the subtable uses.
  Glyph(1)->Glyphs().Add(G(2));
  EXPECT_EQ(placed(), "- g1>(200,200) - g2>(300,200)");
}

// Every kind of edit the mark index is made from shows in the next
// shaping: the base classes, the glyphs of a base or mark class, the pairs
// and their mark classes.
TEST_F(AttachmentApply, EveryEditOfTheMarkIndexShowsInTheNextShaping) {
  TAnchorClass* other = Set().AnchorClasses().CreateUniqueClass();
  SetAnchor(1, fClass, false, 0, 300, 700);
  SetAnchor(2, fClass, false, 0, 400, 700);
  SetAnchor(10, fClass, true, 0, 100, 500);
  SetAnchor(11, fClass, true, 0, 0, 0);
  SetAnchor(1, other, false, 0, 0, 0);
  SetAnchor(10, other, true, 0, 50, 50);
  int32_t classes = 0;
  const auto newClass = [&](std::initializer_list<int32_t> aGlyphIds) {
    return Class("Edited" + std::to_string(++classes), aGlyphIds);
  };
  // Classes an edit puts in are made before the first shaping: making a
  // class is an edit of its own.
  struct Edits {
    TGPOSMarkToXXXLookupSub* Sub;
    TGlyphClass* Bases;
    TGlyphClass* Marks;
    TGlyphClass* Of2;
    TGlyphClass* Of10;
    TGlyphClass* Of11;
  };
  struct Case {
    const char* Edit;
    std::function<void(Edits&)> Apply;
    const char* Expected;
  };
  const Case cases[] = {
      {"nothing", [](Edits&) {}, "- g1>(200,200) - - - -"},
      {"glyph added to a base class", [this](Edits& e) { e.Bases->Glyphs().Add(G(2)); },
       "- g1>(200,200) - g2>(300,200) - -"},
      {"glyph taken from a base class", [](Edits& e) { e.Bases->Glyphs().Delete(0); }, "- - - - - -"},
      {"base class added", [](Edits& e) { e.Sub->Bases().Add(e.Of2); },
       "- g1>(200,200) - g2>(300,200) - -"},
      {"base class deleted", [](Edits& e) { e.Sub->Bases().Delete(0); }, "- - - - - -"},
      {"base classes cleared", [](Edits& e) { e.Sub->Bases().Clear(); }, "- - - - - -"},
      {"glyph added to a mark class", [this](Edits& e) { e.Marks->Glyphs().Add(G(11)); },
       "- g1>(200,200) - - - g1>(300,700)"},
      {"glyph taken from a mark class", [](Edits& e) { e.Marks->Glyphs().Delete(0); }, "- - - - - -"},
      {"mark class of a pair replaced", [](Edits& e) { e.Sub->Pairs().Items(0).SetMarkClass(e.Of11); },
       "- - - - - g1>(300,700)"},
      {"pair inserted before", [&](Edits& e) {
         e.Sub->Pairs().Insert(0, std::make_unique<TMarkBaseSetAnchorPair>(&Set(), e.Of10, other));
       },
       "- g1>(-50,-50) - - - -"},
      {"pairs cleared", [](Edits& e) { e.Sub->Pairs().Clear(); }, "- - - - - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Edit);
    fLookup = Set().AddLookup(3);
    Edits edits{static_cast<TGPOSMarkToXXXLookupSub*>(fLookup->AddSubTable()),
                newClass({1}),
                newClass({10}),
                newClass({2}),
                newClass({10}),
                newClass({11})};
    edits.Sub->Bases().Add(edits.Bases);
    edits.Sub->AddMark(edits.Marks, fClass);
    const auto placed = [this] {
      TScriptSegment& segment = Segment({1, 10, 2, 10, 1, 11});
      Apply(*fLookup, segment);
      return Placements(segment);
    };
    ASSERT_EQ(placed(), "- g1>(200,200) - - - -");
    c.Apply(edits);
    EXPECT_EQ(placed(), c.Expected);
  }
}

// Shaping again without an edit of this font's layout model does not look
// at the classes again, whatever other fonts' edits; one edit makes the
// next shaping look once.
TEST_F(AttachmentApply, ShapingAgainWithoutAnEditChecksNoMarkClass) {
  TGPOSMarkToXXXLookupSub& sub = NewSub(3, 1, 10);
  SetAnchor(1, fClass, false, 0, 300, 700);
  SetAnchor(2, fClass, false, 0, 400, 700);
  SetAnchor(10, fClass, true, 0, 100, 500);
  const auto placed = [this] {
    TScriptSegment& segment = Segment({1, 10, 2, 10});
    Apply(*fLookup, segment);
    return Placements(segment);
  };
  EXPECT_EQ(placed(), "- g1>(200,200) - -");
  EXPECT_EQ(sub.MatchIndexChecks(), 1);
  for (int32_t i = 0; i < 5; ++i) {
    EditAnotherFontsLayout();
    EXPECT_EQ(placed(), "- g1>(200,200) - -");
  }
  EXPECT_EQ(sub.MatchIndexChecks(), 1);
  sub.Bases().Add(Glyph(2));
  EXPECT_EQ(placed(), "- g1>(200,200) - g2>(300,200)");
  EXPECT_EQ(placed(), "- g1>(200,200) - g2>(300,200)");
  EXPECT_EQ(sub.MatchIndexChecks(), 2);
}

TEST_F(AttachmentApply, AnchorsAreTakenAtTheSegmentsLayer) {
  TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 700;
  fFont.VariationAxes().RebuildIds();
  fMaster->Tuple().AddRange({0});  // the default master came before the axis
  TVarTuple bold;
  bold.AddRange({1});
  TFontMaster& boldMaster = fFont.FontMasters().ForceMaster(bold, true);
  NewSub(3, 1, 10);
  SetAnchor(1, fClass, false, 0, 300, 700, fMaster);
  SetAnchor(1, fClass, false, 0, 500, 900, &boldMaster);
  SetAnchor(10, fClass, true, 0, 100, 500, fMaster);
  SetAnchor(10, fClass, true, 0, 100, 500, &boldMaster);
  TVarTuple half;
  half.AddRange({0.5});
  TLayerInterpolated between(half);
  const std::pair<TBaseLayer*, const char*> cases[] = {
      {nullptr, "g1>(200,200)"}, {&boldMaster, "g1>(400,400)"}, {&between, "g1>(300,300)"}};
  for (const auto& [layer, placed] : cases) {
    TScriptSegment& segment = Segment({1, 10}, layer);
    Apply(*fLookup, segment);
    EXPECT_EQ(Placement(segment.Items(1)), placed);
  }
}

TEST_F(AttachmentApply, IgnoredMarksAreNeitherAttachedNorInTheWay) {
  NewSub(3, 1, 10);
  SetAnchor(1, fClass, false, 0, 300, 700);
  SetAnchor(10, fClass, true, 0, 100, 500);
  fLookup->SetFilterClass(Class("filter", {10}));
  TScriptSegment& segment = Segment({1, 11, 10});
  Apply(*fLookup, segment);
  EXPECT_EQ(Placements(segment), "- - g1>(200,200)");
}

TEST_F(AttachmentApply, LigatureMarksTakeTheAnchorOfTheirComponent) {
  NewSub(6, 20, 10);
  SetAnchor(20, fClass, false, 0, 100, 200);
  SetAnchor(20, fClass, false, 1, 300, 400);
  SetAnchor(10, fClass, true, 0, 50, 60);
  TScriptSegment& segment = Segment({20, 10, 10, 10});
  segment.Items(2).SetComponentIndex(1);
  segment.Items(3).SetComponentIndex(2);  // the ligature has no anchor there
  Apply(*fLookup, segment);
  EXPECT_EQ(Placements(segment), "- g20>(50,140) g20>(250,340) -");
  EXPECT_NE(Trace(segment).find("Index 0 2 : g20 g10 (ligComp 1) -> (250, 340)"), std::string::npos);
}

TEST_F(AttachmentApply, MarkToMarkStaysWithinOneLigatureComponent) {
  struct Case {
    int32_t BaseLigature, BaseComponent, MarkLigature, MarkComponent;
    bool Attaches;
  };
  const Case cases[] = {
      {0, 0, 0, 0, true},   // two marks outside ligatures
      {2, 1, 2, 1, true},   // the same component of one ligature
      {2, 0, 2, 1, false},  // different components of one ligature
      {2, 1, 0, 0, false},  // the mark belongs to no component
      {2, 0, 3, 0, true},   // a mark of a later ligature's first component
  };
  NewSub(4, 11, 10);
  SetAnchor(11, fClass, false, 0, 10, 300);
  SetAnchor(10, fClass, true, 0, 0, 0);
  for (const Case& c : cases) {
    TScriptSegment& segment = Segment({1, 11, 10});
    segment.Items(1).SetLigatureIndex(c.BaseLigature);
    segment.Items(1).SetComponentIndex(c.BaseComponent);
    segment.Items(2).SetLigatureIndex(c.MarkLigature);
    segment.Items(2).SetComponentIndex(c.MarkComponent);
    Apply(*fLookup, segment);
    EXPECT_EQ(Placement(segment.Items(2)), c.Attaches ? "g11>(10,300)" : "-")
        << c.BaseLigature << "/" << c.BaseComponent << " " << c.MarkLigature << "/" << c.MarkComponent;
  }
}

TEST_F(AttachmentApply, CursiveChainsAlignOnlyUnderTheRightToLeftFlag) {
  TAbstractFeatureSetLookup* lookup = Set().AddLookup(7);
  auto* sub = static_cast<TGPOSCursiveLookupSub*>(lookup->AddSubTable());
  TAnchorClass* entryExit = Set().AnchorClasses().EntryExitClass();
  // g1 exits at (500, 100); g2 enters at (0, 0) and exits at (400, 150);
  // g3 enters at (0, 50); g4 is listed as entering but has no anchor.
  sub->Bases().Add(Glyph(1));
  sub->Bases().Add(Glyph(2));
  sub->Marks().Add(Glyph(2));
  sub->Marks().Add(Glyph(3));
  sub->Marks().Add(Glyph(4));
  SetAnchor(1, entryExit, false, 0, 500, 100);
  SetAnchor(2, entryExit, true, 0, 0, 0);
  SetAnchor(2, entryExit, false, 0, 400, 150);
  SetAnchor(3, entryExit, true, 0, 0, 50);
  for (const bool rightToLeft : {false, true}) {
    lookup->SetFlags(rightToLeft ? 0x0001 : 0);
    TScriptSegment& segment = Segment({1, 2, 3, 10, 4, 3});
    Apply(*lookup, segment);
    // Marks and glyphs without a fitting anchor break the chain.
    EXPECT_EQ(Placements(segment), "- g1>(500,100) g2>(400,100) - - -");
    EXPECT_EQ(segment.Items(0).YPlacement(), rightToLeft ? -200 : 0);
    EXPECT_EQ(segment.Items(1).ConnectGlyphCursNext(), &segment.Items(2));
  }
}

// Cursive attachment finds its entry and exit glyphs through an index: an
// edit of its classes or of their glyphs shows in the next shaping.
TEST_F(AttachmentApply, CursiveAttachmentFollowsEditsOfItsClasses) {
  TAbstractFeatureSetLookup* lookup = Set().AddLookup(7);
  auto* sub = static_cast<TGPOSCursiveLookupSub*>(lookup->AddSubTable());
  TAnchorClass* entryExit = Set().AnchorClasses().EntryExitClass();
  SetAnchor(1, entryExit, false, 0, 500, 100);
  SetAnchor(2, entryExit, false, 0, 300, 0);
  SetAnchor(2, entryExit, true, 0, 0, 0);
  SetAnchor(3, entryExit, true, 0, 0, 50);
  TGlyphClass* exits = Class("Exits", {1});
  sub->Bases().Add(exits);
  sub->Marks().Add(Glyph(3));
  const auto shape = [&] {
    TScriptSegment& segment = Segment({1, 3, 2, 3, 1, 2});
    Apply(*lookup, segment);
    return Placements(segment);
  };
  EXPECT_EQ(shape(), "- g1>(500,50) - - - -");
  sub->Marks().Add(Glyph(2));
  EXPECT_EQ(shape(), "- g1>(500,50) - - - g1>(500,100)");
  exits->Glyphs().Add(G(2));
  EXPECT_EQ(shape(), "- g1>(500,50) - g2>(300,-50) - g1>(500,100)");
  sub->Marks().Delete(0);
  EXPECT_EQ(shape(), "- - - - - g1>(500,100)");
  sub->Bases().Clear();
  EXPECT_EQ(shape(), "- - - - - -");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

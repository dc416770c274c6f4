// Outline operations of glyphs and fonts: which layers they touch, the
// .notdef placeholder, composite decomposition and the removal of glyphs
// without a layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../glyph/layer_test_support.h"
#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::TRecorder;
using layer_test::TFakeInterpolatorScope;
using layer_test::TTwoMasterFont;
using outline_test::Square;
using outline_test::TTestFont;

TCompositeMember& Place(TGlyphLayerMaster& aLayer, TGlyphContainer& aPlaced, double aDx = 0) {
  TCompositeMember& member = aLayer.Outline().Elements().AddComponent()->Component();
  member.ConnectGlyph(&aPlaced);
  member.offsetX = aDx;
  return member;
}

std::vector<std::string> NamesOf(const TFontContainer& aFont) {
  std::vector<std::string> names;
  for (const TGlyphContainer* glyph : aFont.Glyphs()) names.push_back(glyph->Name());
  return names;
}

TEST(OutlineOperations, NotdefBoxOnEveryMaster) {
  struct TCase {
    int32_t UnitsPerEm;
    int32_t CapHeight;
    double Width;
    double Height;
  };
  // A cap height below a quarter em gives way to 0.7 em; the strokes and
  // side bearings are 1/80 of the height in steps of 10.
  for (const TCase& c : {TCase{2048, 700, 525, 700}, TCase{1000, 200, 525, 700}}) {
    TTwoMasterFont fixture(1);
    TFontContainer& font = fixture.Font();
    font.GlobalMetrics().UnitsPerEm = c.UnitsPerEm;
    for (int32_t m = 0; m < 2; ++m) fixture.Master(m)->Metrics().SetCapHeight(c.CapHeight);
    TGlyphContainer& notdef = *fixture.Glyph(0);
    // Only the bold layer: the layers are made anew, none interpolated
    // (no interpolator is installed).
    notdef.Layers().DeleteMaster(fixture.Master(0));
    font.BeginUpdate();
    font.ForceNotdefOutline(&notdef);
    font.EndUpdate(false);
    ASSERT_EQ(notdef.Layers().Count(), 2) << c.UnitsPerEm;
    for (int32_t m = 0; m < 2; ++m) {
      TGlyphLayerMaster& layer = *notdef.Layers().FindByMaster(fixture.Master(m));
      const TDoubleRect box = layer.Outline().BoundingBox();
      EXPECT_DOUBLE_EQ(box.Right - box.Left, c.Width) << c.UnitsPerEm;
      EXPECT_DOUBLE_EQ(box.Bottom - box.Top, c.Height) << c.UnitsPerEm;
      TOutlinePath* inner = nullptr;
      ASSERT_TRUE(layer.Outline().Elements().ElementAsPath(1, inner));
      EXPECT_DOUBLE_EQ(inner->VisualBoundingBox().Left - box.Left, 90) << c.UnitsPerEm;
      EXPECT_DOUBLE_EQ(layer.Metrics().ValueLSB(), 90) << c.UnitsPerEm;
      EXPECT_DOUBLE_EQ(layer.Metrics().ValueAW(), 705) << c.UnitsPerEm;
    }
  }

  // A .notdef glyph with contours stays as it is.
  TTwoMasterFont fixture(1);
  TGlyphContainer& notdef = *fixture.Glyph(0);
  fixture.Layer(0, 0).Outline().Elements().AddPath(Square(0, 0, 10));
  fixture.Font().ForceNotdefOutline(&notdef);
  EXPECT_EQ(fixture.Layer(0, 0).Outline().Elements().Count(), 1);
  EXPECT_EQ(fixture.Layer(0, 1).Outline().Elements().Count(), 0);
}

// g0 is a square; g1 has a contour overlapping a component, g2 a scaled
// component, g3 one plain component.
TEST(OutlineOperations, ComponentActionsChooseTheGlyphsToDecompose) {
  struct TCase {
    TComponentAction Action;
    std::vector<bool> Decomposed;  // g1, g2, g3
  };
  const TCase cases[] = {{comNoChange, {false, false, false}},
                         {comDecomposeOverlapping, {true, false, false}},
                         {comDecomposeScaled, {false, true, false}},
                         {comDecomposeOverScal, {true, true, false}},
                         {comDecomposeAll, {true, true, true}}};
  for (const TCase& c : cases) {
    TTestFont fixture(4);
    fixture.Elements(0).AddPath(Square(0, 0, 100));
    fixture.Elements(1).AddPath(Square(0, 0, 100));
    fixture.AddComponent(1, 0, 50);
    fixture.AddComponent(2, 0).xScale = 2;
    fixture.AddComponent(3, 0);
    fixture.Font().BeginUpdate();
    fixture.Font().ProcessComponentAction(c.Action);
    fixture.Font().EndUpdate(false);
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(!fixture.Outline(i).HasComposites(), c.Decomposed[i - 1]) << int(c.Action) << " g" << i;
      EXPECT_TRUE(fixture.Outline(i).HasOutlines()) << int(c.Action) << " g" << i;
    }
  }
}

// g0 is a square, g2 places g0, g1 places g2, in both masters; g3 has no
// layer.
TEST(OutlineOperations, CompositeMembersChangeOnlyInTheDefaultMaster) {
  TTwoMasterFont fixture(4);
  TFontContainer& font = fixture.Font();
  for (int32_t m = 0; m < 2; ++m) {
    fixture.Layer(0, m).Outline().Elements().AddPath(Square(0, 0, 10));
    Place(fixture.Layer(2, m), *fixture.Glyph(0));
    Place(fixture.Layer(1, m), *fixture.Glyph(2));
  }
  fixture.Layers(3).Clear();
  font.BeginUpdate();

  font.MoveCompositeMembers(fixture.Glyph(0), 30);
  TOutlineElements& bold = fixture.Layer(2, 1).Outline().Elements();
  EXPECT_DOUBLE_EQ(fixture.Layer(2, 0).Outline().Elements().Element(0)->AsComponent()->Component().offsetX, 30);
  EXPECT_DOUBLE_EQ(bold.Element(0)->AsComponent()->Component().offsetX, 0);

  EXPECT_TRUE(font.HasDependancy(0));
  EXPECT_FALSE(font.HasDependancy(1));
  font.DecomposeCompositesThatUseGlyph(0);  // g1 uses it nested
  for (int32_t g = 1; g <= 2; ++g) {
    EXPECT_FALSE(fixture.Layer(g, 0).Outline().HasComposites()) << g;
    EXPECT_TRUE(fixture.Layer(g, 0).Outline().HasOutlines()) << g;
    EXPECT_TRUE(fixture.Layer(g, 1).Outline().HasComposites()) << g;
  }
  EXPECT_TRUE(font.HasDependancy(0));  // the bold layers still place it
  font.EndUpdate(false);
}

// g1 keeps its layer for the bold master and places g2 there, which has no
// bold layer of its own; g3 has no bold layer and is placed by g1 only in
// the default master; g4 has no bold layer.
TEST(OutlineOperations, RemoveGlyphsWithoutLayerKeepsWhatTheKeptGlyphsPlace) {
  const auto build = [](TTwoMasterFont& aFixture) {
    TFontContainer& font = aFixture.Font();
    font.BeginUpdate();
    for (int32_t i = 2; i <= 4; ++i) aFixture.Glyph(i)->Layers().DeleteMaster(aFixture.Master(1));
    aFixture.Layer(2, 0).Outline().Elements().AddPath(Square(0, 0, 10));
    aFixture.Layer(3, 0).Outline().Elements().AddPath(Square(0, 0, 10));
    Place(aFixture.Layer(1, 0), *aFixture.Glyph(3));
    Place(aFixture.Layer(1, 1), *aFixture.Glyph(2));
    font.AddCharacter(0x41, 4);
    font.AddCharacter(0x42, 1);
    aFixture.Glyph(1)->ColorGlyphs().Add(aFixture.Glyph(4), 0);
    font.EndUpdate(false);
  };

  TTwoMasterFont fixture(5);
  build(fixture);
  std::vector<std::string> log;
  TRecorder recorder(log);
  fixture.Font().AddListener(&recorder);
  {
    const TFakeInterpolatorScope interpolator;  // g2's bold instance
    fixture.Font().RemoveGlyphsWithoutLayer(fixture.Master(1));
  }
  fixture.Font().RemoveListener(&recorder);
  TFontContainer& font = fixture.Font();
  EXPECT_FALSE(font.IsUpdating());
  EXPECT_TRUE(log.empty());  // closed without dispatch
  EXPECT_EQ(NamesOf(font), (std::vector<std::string>{"g0", "g1", "g2"}));
  for (int32_t i = 0; i < font.GlyphCount(); ++i) EXPECT_EQ(font.Glyph(i)->GlyphIndex(), i);
  EXPECT_EQ(font.CharacterByCodepoint(0x41), nullptr);
  EXPECT_EQ(font.GlyphIndexByCodepoint(0x42), 1);
  EXPECT_EQ(font.Glyph(1)->ColorGlyphs().Count(), 0);
  // g1's default layer placed g3, which went: the component is decomposed
  // instead of pointing at a freed glyph.
  const TOutlineBase& kept = fixture.Layer(1, 0).Outline();
  EXPECT_FALSE(kept.HasComposites());
  EXPECT_EQ(kept.Elements().Count(), 1);
  EXPECT_TRUE(fixture.Layer(1, 1).Outline().HasComposites());

  // A step that raises (g2's bold instance cannot be interpolated) still
  // closes the update, and nothing is deleted.
  TTwoMasterFont failing(5);
  build(failing);
  SetGlyphLayerInterpolatorFactory([](TVariationAxes&, TGlyphLayers&) -> std::unique_ptr<IGlyphLayerInterpolator> {
    throw FontException("no interpolator here");
  });
  EXPECT_THROW(failing.Font().RemoveGlyphsWithoutLayer(failing.Master(1)), FontException);
  SetGlyphLayerInterpolatorFactory(nullptr);
  EXPECT_FALSE(failing.Font().IsUpdating());
  EXPECT_EQ(failing.Font().GlyphCount(), 5);
}

// Deleting a glyph through MarkForDeletion and EndUpdate decomposes the
// components of kept glyphs that place it, in every master, as
// RemoveGlyphsWithoutLayer does: none is left pointing at the freed glyph.
TEST(OutlineOperations, DeletedGlyphsAreDecomposedWhereTheyArePlaced) {
  TTwoMasterFont fixture(3);
  TFontContainer& font = fixture.Font();
  font.BeginUpdate();
  for (int32_t m = 0; m < 2; ++m) {
    fixture.Layer(2, m).Outline().Elements().AddPath(Square(0, 0, 10));
    Place(fixture.Layer(1, m), *fixture.Glyph(2), 5);
  }
  font.EndUpdate(false);
  font.BeginUpdate();
  fixture.Glyph(2)->MarkForDeletion();
  font.EndUpdate(false);
  EXPECT_EQ(font.GlyphCount(), 2);
  for (int32_t m = 0; m < 2; ++m) {
    const TOutlineBase& kept = fixture.Layer(1, m).Outline();
    EXPECT_FALSE(kept.HasComposites()) << m;
    ASSERT_EQ(kept.Elements().Count(), 1) << m;
    EXPECT_TRUE(kept.HasOutlines()) << m;
  }
}

// g2 and g3 place each other (a damaged font); g1 places g0 by index
// only, as a loaded component does.
TEST(OutlineOperations, CompositeConnectionsBreakCyclesAfterLoading) {
  TTestFont fixture(4);
  TFontContainer& font = fixture.Font();
  fixture.Elements(0).AddPath(Square(0, 0, 10));
  TCompositeMember& loaded = fixture.Elements(1).AddComponent()->Component();
  loaded.GlyphIndexOrg = 0;
  fixture.AddComponent(2, 3);
  fixture.AddComponent(3, 2);
  font.BeginUpdate();
  for (int32_t i = 0; i < 4; ++i) font.Glyph(i)->DoStateChange({gsLoading}, {});
  font.InitCompositeConnections();
  EXPECT_EQ(loaded.GetGlyph(), font.Glyph(0));
  // The first glyph of the cycle loses its outline; then the second no
  // longer uses itself.
  EXPECT_EQ(fixture.Elements(2).Count(), 0);
  EXPECT_EQ(fixture.Elements(3).Count(), 1);
  for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(font.Glyph(i)->States().Contains(gsLoading)) << i;
  font.EndUpdate(false);
}

TEST(OutlineOperations, CurveKindsAndComponents) {
  TTestFont fixture(3);
  TFontContainer& font = fixture.Font();
  fixture.Elements(0).AddPath(Square(0, 0, 10));
  fixture.Elements(1).AddPath(Square(20, 0, 10));
  fixture.AddComponent(1, 0);
  fixture.Elements(2).AddPath(Square(20, 0, 10));
  fixture.AddComponent(2, 0);
  const auto curves = [&](int32_t aGlyph) {
    std::vector<TBezierCurve> kinds;
    for (TOutlineElement* element : fixture.Elements(aGlyph))
      if (TOutlinePath* path = element->AsPath()) kinds.push_back(path->Contour().BezierCurve());
    return kinds;
  };
  font.BeginUpdate();
  // Cubic curves come with decomposed components.
  font.Glyph(1)->ForceCubicBezierCurves();
  EXPECT_FALSE(fixture.Outline(1).HasComposites());
  EXPECT_EQ(curves(1), (std::vector<TBezierCurve>{bcCubicCFF, bcCubicCFF}));
  // Quadratic curves keep them.
  fixture.Elements(2).Element(0)->SetBezierCurve(bcCubicCFF, 0.5);
  font.Glyph(2)->ForceQuadraticBezierCurves();
  EXPECT_TRUE(fixture.Outline(2).HasComposites());
  EXPECT_EQ(curves(2), (std::vector<TBezierCurve>{bcQuadraticTTF}));
  font.EndUpdate(false);
}

// g1 scales its component in the bold master only, which a variable
// font cannot express; g2 places it alike in both.
TEST(OutlineOperations, VariableCompositesAreDecomposed) {
  TTwoMasterFont fixture(3);
  for (int32_t m = 0; m < 2; ++m) {
    fixture.Layer(0, m).Outline().Elements().AddPath(Square(0, 0, 10));
    Place(fixture.Layer(1, m), *fixture.Glyph(0)).xScale = 1 + m;
    Place(fixture.Layer(2, m), *fixture.Glyph(0));
  }
  fixture.Font().BeginUpdate();
  fixture.Font().ConvertVariableComposites();
  for (int32_t m = 0; m < 2; ++m) {
    EXPECT_FALSE(fixture.Layer(1, m).Outline().HasComposites()) << m;
    EXPECT_TRUE(fixture.Layer(2, m).Outline().HasComposites()) << m;
  }
  fixture.Font().EndUpdate(false);
}

TEST(OutlineOperations, MasksOfEveryLayer) {
  TTwoMasterFont fixture(1);
  TGlyphContainer& glyph = *fixture.Glyph(0);
  for (int32_t m = 0; m < 2; ++m) fixture.Layer(0, m).Outline().Elements().AddPath(Square(0, 0, 10 + m));
  fixture.Font().BeginUpdate();
  glyph.CopyToMask();
  glyph.RemoveAllOutlines();
  for (int32_t m = 0; m < 2; ++m) {
    EXPECT_EQ(fixture.Layer(0, m).Outline().Elements().Count(), 0) << m;
    EXPECT_EQ(fixture.Layer(0, m).Mask().Outline().Elements().Count(), 1) << m;
  }
  glyph.SwapWithMask();
  EXPECT_DOUBLE_EQ(fixture.Layer(0, 1).Outline().BoundingBox().Right, 11);
  glyph.SwapWithMask();
  glyph.ClearMask();
  for (int32_t m = 0; m < 2; ++m) EXPECT_EQ(fixture.Layer(0, m).Mask().Outline().Elements().Count(), 0) << m;
  fixture.Font().EndUpdate(false);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// One glyph: states and their caches, OpenType types, usage flags, and the
// automatic attachment and linked-metric passes of its font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;
using container_test::TCharacterDataScope;

// Gives the glyph's main outline one 10 by 10 contour with its lower left corner at the origin.
// The tests need it as something that can be moved and placed as a component.
void AddSquare(TGlyphContainer& aGlyph) {
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (const TCoordinatePoint& p : {TCoordinatePoint{0, 0}, {0, 10}, {10, 10}, {10, 0}})
    contour->AddCopy(TTrueTypePoint(p, true));
  // The element list takes the contour over; the local pointer is empty afterwards.
  aGlyph.MainOutline()->Elements().AddPath(std::move(contour));
}

// Appends a component that refers to aPlaced, so aGlyph depends on it without holding a copy of
// its outline. No offset is set here.
void AddComponent(TGlyphContainer& aGlyph, TGlyphContainer& aPlaced) {
  aGlyph.MainOutline()->Elements().AddComponent()->Component().ConnectGlyph(&aPlaced);
}

TEST(GlyphContainer, StateChangesAndTheirCaches) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TGlyphContainer& glyph = *font.Glyph(0);
  font.BeginUpdate();
  // The first set is added and the second removed, and removal wins: gsTagChanged stands in both
  // and ends up absent.
  glyph.DoStateChange({gsChanging, gsTagChanged}, {gsTagChanged});
  EXPECT_TRUE(glyph.States().Contains(gsChanging));
  EXPECT_FALSE(glyph.States().Contains(gsTagChanged));  // in both sets: absent
  glyph.MarkChanged();
  // MarkChanged does more than add a state: gsChanging from the step above is gone, and gsChanged
  // is left alone in the set.
  EXPECT_EQ(glyph.States(), TGlyphContainerStates{gsChanged});
  glyph.MarkForDeletion();
  EXPECT_TRUE(glyph.States().Contains(gsStoreDataForUndo));
  // Takes back both states set by MarkForDeletion, so that glyph 0 is an ordinary glyph again for
  // the rest of the test.
  glyph.DoStateChange({}, {gsDeletePending, gsStoreDataForUndo});

  // The answer about member changes is asked of the layers once.
  AddSquare(*font.Glyph(1));
  AddComponent(*font.Glyph(2), *font.Glyph(1));
  // Ending the update empties the states. Without this the construction of the square and the
  // component could itself count as a member change below.
  font.EndUpdate(false);
  font.BeginUpdate();
  TGlyphContainer& composite = *font.Glyph(2);
  EXPECT_FALSE(composite.HasMemberChanges());
  // A negative answer is remembered too: the state records that the question was asked, not that
  // something changed.
  EXPECT_TRUE(composite.States().Contains(gsProcessedOutlineChanged));
  // The member really moves here, after the composite has been asked, so the next answer is out of
  // date on purpose.
  font.Glyph(1)->MainOutline()->Elements().Element(0)->MoveElement(5, 0);
  EXPECT_FALSE(composite.HasMemberChanges());  // cached until the states are reset
  font.EndUpdate(false);
  EXPECT_TRUE(composite.States().Empty());
  font.BeginUpdate();
  // The first move was forgotten when EndUpdate cleared the states, so the member has to move
  // again. This time the composite is asked after the move and answers true.
  font.Glyph(1)->MainOutline()->Elements().Element(0)->MoveElement(5, 0);
  EXPECT_TRUE(composite.HasMemberChanges());
  font.EndUpdate(false);

  // Changes outside an update are applied all the same.
  glyph.MarkChanging();
  // No update is open at this point, yet the state is set.
  EXPECT_TRUE(glyph.States().Contains(gsChanging));
}

// Marking glyph 1 must reach glyph 0, which it places. Glyphs 2 and 3 place each other, so marking
// 2 leads to 3 and back to 2; a walk that did not stop there would never return.
TEST(GlyphContainer, MarkGenericFollowsComponentsAndStopsOnCycles) {
  TFontContainer font;
  AddNamedGlyphs(font, 4);
  AddSquare(*font.Glyph(0));
  AddComponent(*font.Glyph(1), *font.Glyph(0));
  AddComponent(*font.Glyph(2), *font.Glyph(3));
  AddComponent(*font.Glyph(3), *font.Glyph(2));  // a damaged font
  font.BeginUpdate();
  font.Glyph(1)->MarkGeneric(font.FontMasters().DefaultMaster());
  font.Glyph(2)->MarkGeneric(font.FontMasters().DefaultMaster());
  // Glyphs 0 and 3 were not marked directly, so their state shows that the walk went through the
  // components.
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(font.Glyph(i)->States().Contains(gsGeneric)) << i;
  font.EndUpdate(false);
}

// The values in use come from two sources: the type and count set on the glyph, and the calculated
// pair, which counts as long as the set type is gotAuto.
TEST(GlyphContainer, OpenTypeTypesAndCounts) {
  TFontContainer font;
  AddNamedGlyphs(font, 1);
  TGlyphContainer& glyph = *font.Glyph(0);
  font.BeginUpdate();
  glyph.SetOTType(gotLigature);
  EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
  // A ligature whose count was never set reports 2 components, while an explicit 0 is raised to 1
  // below.
  EXPECT_EQ(glyph.LigaCompCountUsed(), 2);
  glyph.SetLigaCompCount(0);
  EXPECT_EQ(glyph.LigaCompCountUsed(), 1);
  // From here on the calculated type and count apply, so the 0 set above no longer matters and the
  // count in use becomes 3.
  glyph.SetOTType(gotAuto);
  glyph.SetOTTypeCalc(gotLigature);
  glyph.SetLigaCompCountCalc(3);
  EXPECT_EQ(glyph.OTTypeUsed(), gotLigature);
  EXPECT_EQ(glyph.LigaCompCountUsed(), 3);
  // The calculated count is still 3, but a mark is no ligature and therefore reports 1.
  glyph.SetOTTypeCalc(gotMark);
  EXPECT_EQ(glyph.LigaCompCountUsed(), 1);
  // IsMarkEx accepts the calculated type; IsMark does not, because the set type is still gotAuto.
  // Setting gotBase next overrules the calculated mark.
  EXPECT_TRUE(glyph.IsMarkEx());
  EXPECT_FALSE(glyph.IsMark());
  glyph.SetOTType(gotBase);
  EXPECT_FALSE(glyph.IsMarkEx());
  font.EndUpdate(false);

  // A new update starts with empty states, so gsPropertyChanged can come only from the setters
  // below. Setting a value the glyph already has must not raise it.
  font.BeginUpdate();
  glyph.SetOTType(gotBase);  // unchanged
  glyph.SetExportOptions({eoAll});
  EXPECT_FALSE(glyph.States().Contains(gsPropertyChanged));
  glyph.SetExportOptions({eoWeb});
  EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
  font.EndUpdate(false);
}

// Glyphs with a code point get their type from its category: letters and digits are bases, a
// nonspacing mark is a mark, a comma stays unassigned. Glyphs without one depend on their names.
TEST(GlyphContainer, CalculatedTypesFromCodePointsAndNames) {
  const TCharacterDataScope data({{0x61, gcLowercaseLetter, bcLeftToRight},
                                  {0x66, gcLowercaseLetter, bcLeftToRight},
                                  {0x30, gcDecimalNumber, bcEuropeanNumber},
                                  {0x2C, gcOtherPunctuation, bcCommonSeparator},
                                  {0x301, gcNonspacingMark, bcNonspacingMark}});
  TFontContainer font;
  font.Init(false, 0);
  font.AddCharacterEx(0x61)->SetName("a");
  font.AddCharacterEx(0x66)->SetName("f");
  font.AddCharacterEx(0x30)->SetName("zero");
  font.AddCharacterEx(0x2C)->SetName("comma");
  font.AddCharacterEx(0x301)->SetName("acutecomb");
  // The suffix is dropped to find the parent: a.alt follows a, but x.sc stays unassigned because
  // the font has no x. The name f_f_i gives gotBase, not gotLigature.
  font.AddGlyph()->SetName("a.alt");
  font.AddGlyph()->SetName("f_f_i");
  font.AddGlyph()->SetName("x.sc");
  font.InitOTTypeCalc(true);
  const struct {
    const char* Name;
    TGlyphOpenTypeType Type;
  } cases[] = {{"a", gotBase},     {"zero", gotBase},  {"comma", gotUnassigned}, {"acutecomb", gotMark},
               {"a.alt", gotBase}, {"f_f_i", gotBase}, {"x.sc", gotUnassigned}};
  for (const auto& c : cases) {
    TGlyphContainer* glyph = nullptr;
    ASSERT_TRUE(font.GlyphByName(c.Name, glyph)) << c.Name;
    EXPECT_EQ(glyph->OTTypeCalc(), c.Type) << c.Name;
  }
  // Without recalculation only the counts are reset.
  TGlyphContainer* a = nullptr;
  font.GlyphByName("a", a);
  // A count that no calculation produced, so that its return to 0 shows the reset while the type
  // stays gotBase.
  a->SetLigaCompCountCalc(4);
  font.InitOTTypeCalc(false);
  EXPECT_EQ(a->LigaCompCountCalc(), 0);
  EXPECT_EQ(a->OTTypeCalc(), gotBase);
}

// Usage flags are derived data: UpdateUsageFlags works them out from components, colour layers and
// variation sequences, and replaces what was there before, with gfUsedBy as the exception seen
// here.
TEST(GlyphContainer, UsageFlagsOfMembersColourLayersAndSequences) {
  TFontContainer font;
  AddNamedGlyphs(font, 5);
  AddSquare(*font.Glyph(0));
  AddComponent(*font.Glyph(1), *font.Glyph(0));
  font.BeginUpdate();
  font.Glyph(2)->ColorGlyphs().Add(font.Glyph(3), 0);
  EXPECT_TRUE(font.Glyph(2)->States().Contains(gsPropertyChanged));
  font.EndUpdate(false);
  font.UniVarSequences().AddSequence(0x4E00, 0xFE00, font.Glyph(4));
  // Planted flags that nothing in the font supports. The update must drop gfUVS and gfOTLFGSUB,
  // but gfUsedBy survives it.
  font.Glyph(1)->DoFlagChange({gfUVS, gfOTLFGSUB, gfUsedBy}, {});

  font.UpdateUsageFlags(true);
  EXPECT_EQ(font.Glyph(0)->Flags(), TGlyphContainerFlags{gfIsCompositeGlyphMember});
  EXPECT_EQ(font.Glyph(1)->Flags(), TGlyphContainerFlags{gfUsedBy});
  EXPECT_EQ(font.Glyph(3)->Flags(), TGlyphContainerFlags{gfIsColorGlyphMember});
  EXPECT_EQ(font.Glyph(4)->Flags(), TGlyphContainerFlags{gfUVS});

  // With an empty set even gfUsedBy is cleared.
  font.ClearFlags({});
  EXPECT_TRUE(font.Glyph(1)->Flags().Empty());

  // Colour layers and sequences of deleted glyphs go.
  font.BeginUpdate();
  font.Glyph(3)->MarkForDeletion();
  font.Glyph(4)->MarkForDeletion();
  // This has to run between marking and deleting, while the marked glyphs can still be recognised;
  // afterwards the layer of glyph 2 would refer to a glyph the font no longer has.
  font.RemoveDeletedGlyphsFromColor();
  font.DeleteMarkedGlyphs();
  EXPECT_EQ(font.Glyph(2)->ColorGlyphs().Count(), 0);
  EXPECT_EQ(font.UniVarSequences().Count(), 0);
  font.EndUpdate(false);
  EXPECT_EQ(font.GlyphCount(), 3);
}

// A composite A places B, B places C; each follows its base component's
// left side bearing and C has a fixed one. One pass brings all three to it.
TEST(GlyphContainer, LinkedMetricPassesTakeMembersBeforeComposites) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);  // A = g0, B = g1, C = g2
  TGlyphContainer& a = *font.Glyph(0);
  TGlyphContainer& b = *font.Glyph(1);
  TGlyphContainer& c = *font.Glyph(2);
  AddSquare(c);
  AddComponent(b, c);
  AddComponent(a, b);
  // The composites come first in the font, so a pass in plain index order would evaluate A before
  // B and C had their values.
  for (TGlyphContainer* glyph : {&a, &b, &c}) {
    glyph->SetExpressionLSB(" base() ");
    glyph->Layers().DefaultMaster()->Metrics().SetTargetLSB(etGlyph);
  }
  // Blanks around an expression are trimmed when it is stored.
  EXPECT_EQ(a.ExpressionLSB(), "base()");
  // The left edge of the square is at 0, so a bearing of 40 can only come from this expression,
  // handed on from C to B and from B to A.
  c.SetExpressionLSB("=40");

  font.BeginUpdate();
  font.ProcessAutoAttach();
  for (TGlyphContainer* glyph : {&a, &b, &c}) {
    EXPECT_TRUE(glyph->States().Contains(gsChanged));
    EXPECT_TRUE(glyph->DefaultMetrics()->ExpressionValidLSB());
  }
  font.EndUpdate(false);
  for (TGlyphContainer* glyph : {&a, &b, &c}) EXPECT_EQ(glyph->DefaultMetrics()->IntValueLSB(), 40);
}

TEST(GlyphContainer, AutomaticAttachmentOfComposites) {
  TFontContainer font;
  // Init creates two glyphs of its own, which is why the named ones start at index 2.
  font.Init(false, 0);
  AddNamedGlyphs(font, 3);
  TGlyphContainer& base = *font.Glyph(2);
  TGlyphContainer& composite = *font.Glyph(3);
  TGlyphContainer& plain = *font.Glyph(4);
  AddSquare(base);
  AddComponent(composite, base);
  font.BeginUpdate();
  // Switching the property on is not enough: without a component there is nothing to attach. The
  // pass still marks such a glyph as processed.
  plain.SetAutoAttach(true);
  EXPECT_FALSE(plain.CanAutoAttach());
  font.ProcessAutoAttach();  // nothing to position
  EXPECT_TRUE(plain.States().Contains(gsAutoAttachProcessed));
  font.EndUpdate(false);

  font.BeginUpdate();
  plain.SetAutoAttach(false);
  composite.SetAutoAttach(true);
  EXPECT_TRUE(composite.CanAutoAttach());
  // The advance of 640 and the offset of 75 differ from what the composite should end with or
  // start from, so the pass must change both: the offset to 0 and the composite's advance to 640.
  base.DefaultMetrics()->InitAW(640);
  composite.MainOutline()->Elements().OutlineComponents()[0]->offsetX = 75;
  font.ProcessAutoAttach();
  EXPECT_TRUE(composite.States().Contains(gsAutoAttachProcessed));
  // Neither glyph has automatic attachment on now, so the pass leaves both unmarked.
  EXPECT_FALSE(base.States().Contains(gsAutoAttachProcessed));
  EXPECT_FALSE(plain.States().Contains(gsAutoAttachProcessed));
  // The member is placed at the start and the composite takes its advance.
  EXPECT_EQ(composite.MainOutline()->Elements().OutlineComponents()[0]->offsetX, 0);
  EXPECT_EQ(composite.DefaultMetrics()->IntValueAW(), 640);
  font.EndUpdate(true);
  EXPECT_FALSE(font.IsUpdating());

  // Twice in one pass positions once.
  font.BeginUpdate();
  // Sets the state by hand, as if the composite had already been positioned in this pass.
  composite.DoStateChange({gsAutoAttachProcessed}, {});
  composite.DoPositionGlyphMembers();
  font.EndUpdate(false);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The element list's questions about the glyphs its components place, and
// the glyph names made from them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "font/container/glyph_name.h"
#include "font/glyph/element_list.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/glyph_names.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using outline_test::MakeContour;
using outline_test::Square;
using outline_test::TTestFont;

// Installs a production-name list (or none) for one test and puts the
// process-wide one back afterwards.
class TProductionNamesScope {
 public:
  // The initializer takes the current list out of GlyphNamesNew before the body overwrites it, so
  // the order matters: assigning first would lose the list that has to come back. A null aList
  // stands for having no production names.
  explicit TProductionNamesScope(std::unique_ptr<TGlyphNames> aList) : fSaved(std::move(GlyphNamesNew)) {
    GlyphNamesNew = std::move(aList);
  }
  // Handing the saved list back also destroys the one installed for the test. Scopes that nest
  // must therefore end in reverse order, which block scope ensures as long as each one is a local
  // variable.
  ~TProductionNamesScope() { GlyphNamesNew = std::move(fSaved); }

 private:
  std::unique_ptr<TGlyphNames> fSaved;
};

std::unique_ptr<TGlyphNames> ProductionNames(const std::map<int32_t, std::string>& aNames) {
  auto list = std::make_unique<TGlyphNames>();
  for (const auto& [codepoint, name] : aNames) list->AddName(codepoint, name, false);
  return list;
}

TEST(ComplexGlyphName, TakesNamesApartAndPutsThemTogether) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Ligatures;
    std::string Script;
    std::vector<std::string> Suffixes;
    const char* GlyphName;
  };
  // The script starts at the first hyphen and the suffixes at the first dot, so "a-b-c.x.y" gives
  // the part "a", the script "b-c" and the suffixes "x" and "y". A leading underscore yields no
  // parts and an empty GlyphName(), whereas a doubled underscore inside a name keeps an empty part
  // between its neighbours. Outer spaces are dropped.
  const TCase cases[] = {
      {"f_i.liga.ss01", {"f", "i"}, "", {"liga", "ss01"}, "f_i.liga.ss01"},
      {"lam_alef-ar.fina", {"lam", "alef"}, "ar", {"fina"}, "lam_alef-ar.fina"},
      {"a-b-c.x.y", {"a"}, "b-c", {"x", "y"}, "a-b-c.x.y"},
      {".notdef", {}, "", {"notdef"}, ".notdef"},
      {"_part.alt", {}, "", {}, ""},
      {"  a__b  ", {"a", "", "b"}, "", {}, "a__b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TComplexGlyphName name(c.Text);
    EXPECT_EQ(name.Ligatures().Strings(), c.Ligatures);
    EXPECT_EQ(name.Script(), c.Script);
    EXPECT_EQ(name.SuffixList().Strings(), c.Suffixes);
    EXPECT_EQ(name.GlyphName(), c.GlyphName);
  }
  // Name() still returns the text as given where GlyphName(), rebuilt from the parts, is empty.
  EXPECT_EQ(TComplexGlyphName("_part.alt").Name(), "_part.alt");

  TComplexGlyphName greek("a-gr");
  // Both names carry a script and the two differ, so AddGlyph refuses and has to leave the name as
  // it was, not half joined.
  EXPECT_FALSE(greek.AddGlyph("b-cy"));
  EXPECT_EQ(greek.GlyphName(), "a-gr");
  TComplexGlyphName plain("a.sc");
  // A name without a script takes over that of the added glyph. The suffix "sc", present on both
  // sides, appears once in the result, and the new suffix "alt" goes behind it.
  EXPECT_TRUE(plain.AddGlyph("b-cy.sc.alt"));
  EXPECT_EQ(plain.GlyphName(), "a_b-cy.sc.alt");
}

TEST(ComplexGlyphName, ProductionNamesOfCodepoints) {
  {
    // Without a production-name list the default comes back, even for 0.
    const TProductionNamesScope absent(nullptr);
    EXPECT_EQ(GlyphNameOfCodepointEx(0, "zero"), "zero");
    EXPECT_EQ(GlyphNameOfCodepointEx(0x41, ""), "");
  }

  const TProductionNamesScope scope(ProductionNames({{0x41, "A"}, {0x66, "f"}}));
  // With a list installed, 0 and the control codes 9, 10 and 13 get fixed names even though the
  // list has no entry for them, and the default passed in is ignored.
  EXPECT_EQ(GlyphNameOfCodepointEx(0, "zero"), ".null");
  for (const int32_t cp : {9, 10, 13}) EXPECT_EQ(GlyphNameOfCodepointEx(cp, "x"), "nonmarkingreturn");
  // The order of choice is the list's entry, then a default that isn't empty, then a name built
  // from the code point: "u" and at least four lower-case hex digits, so 0xE9 becomes "u00e9" and
  // 0x1F600 becomes "u1f600".
  EXPECT_EQ(GlyphNameOfCodepointEx(0x41, "other"), "A");
  EXPECT_EQ(GlyphNameOfCodepointEx(0xE9, "other"), "other");
  EXPECT_EQ(GlyphNameOfCodepointEx(0xE9, ""), "u00e9");
  EXPECT_EQ(GlyphNameOfCodepointEx(0x1F600, ""), "u1f600");
  // A surrogate such as 0xD800 and a negative number are no characters, so no name is built for
  // them and the result stays empty.
  EXPECT_EQ(GlyphNameOfCodepointEx(0xD800, ""), "");
  EXPECT_EQ(GlyphNameOfCodepointEx(-1, ""), "");
}

TEST(ElementComponents, GenerateGlyphNameJoinsTheComponentsNames) {
  TTestFont font(5);
  font.Glyph(0)->SetName("f");
  font.Glyph(1)->SetName("i.sc");
  font.Glyph(2)->SetName("glyph2");
  // This maps the code point 0x66 to glyph 2. It has no effect on the generated name until a
  // production-name list with an entry for 0x66 is installed further down.
  font.Font().AddCharacter(0x66, 2);
  font.Glyph(3)->SetName("b-cy");
  TOutlineElements& list = font.Elements(4);
  EXPECT_EQ(list.GenerateGlyphName(), "");
  list.AddPath(Square(0, 0, 10));
  font.AddComponent(4, 0);
  // The path in the list adds nothing to the name; only the component counts.
  EXPECT_EQ(list.GenerateGlyphName(), "f");
  font.AddComponent(4, 1);
  // Suffixes are collected behind the joined parts, so "f" and "i.sc" give "f_i.sc". A third
  // component is then inserted before the suffix, not after it.
  EXPECT_EQ(list.GenerateGlyphName(), "f_i.sc");

  // A code point's production name stands for the glyph's own name.
  font.AddComponent(4, 2);
  EXPECT_EQ(list.GenerateGlyphName(), "f_i_glyph2.sc");
  const TProductionNamesScope scope(ProductionNames({{0x66, "f"}}));
  EXPECT_EQ(list.GenerateGlyphName(), "f_i_f.sc");

  // Two different script parts give no name.
  font.Glyph(0)->SetName("a-gr");
  font.AddComponent(4, 3);
  // Glyph 0 now brings the script "gr" and glyph 3 the script "cy". AddGlyph refuses such a pair,
  // and the whole name comes back empty instead of stopping at the parts joined so far.
  EXPECT_EQ(list.GenerateGlyphName(), "");
}

TEST(ElementComponents, MarkedAndChangedComponentGlyphs) {
  // g2 places g1, g1 places g0.
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0);
  font.AddComponent(2, 1);
  TOutlineElements& list = font.Elements(2);

  EXPECT_FALSE(list.ContainsMarkedComponent());
  font.Glyph(0)->DoFlagChange({gfUsedBy}, {});
  EXPECT_FALSE(list.ContainsMarkedComponent());  // only the glyphs it places
  font.Glyph(1)->DoFlagChange({gfUsedBy}, {});
  EXPECT_TRUE(list.ContainsMarkedComponent());

  // Unlike the question about marks, this one follows the components down through every level. A
  // glyph's own state doesn't count as a dependency, which is why g0 still answers no once it is
  // changing itself.
  EXPECT_FALSE(list.HasChangingDependancy().Contains(gsChanging));
  font.Glyph(0)->DoStateChange({gsChanging}, {});
  EXPECT_TRUE(list.HasChangingDependancy().Contains(gsChanging));  // two levels down
  EXPECT_FALSE(font.Elements(0).HasChangingDependancy().Contains(gsChanging));

  // Asking leaves gsProcessedChanged on g1. While that state is set, g1 isn't searched again, so
  // the change made to g0 afterwards goes unseen.
  EXPECT_FALSE(list.HasChangedDependancy());
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsProcessedChanged));  // the answer is cached
  font.Glyph(0)->DoStateChange({gsChanged}, {});
  EXPECT_FALSE(list.HasChangedDependancy());
  // Taking the marker off makes g1 look at its components again. It finds g0 changed, and g1
  // itself then gets gsChanged.
  font.Glyph(1)->DoStateChange({}, {gsProcessedChanged});
  EXPECT_TRUE(list.HasChangedDependancy());
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsChanged));
}

TEST(ElementComponents, ComponentCyclesOfADamagedFontEndTheQuestions) {
  // g0 and g1 place each other (a damaged font; AddElement would refuse).
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(0, 1);
  font.AddComponent(1, 0, 100, 0);
  font.Glyph(1)->DoStateChange({gsChanging}, {});
  // The search has to end although each glyph leads back to the other, and it must still find the
  // state set on g1.
  EXPECT_TRUE(font.Elements(0).HasChangingDependancy().Contains(gsChanging));
  EXPECT_FALSE(font.Elements(0).HasChangedDependancy());
  EXPECT_TRUE(font.Elements(0).HasMemberChanges());  // the layers changed as they were built
}

TEST(ElementComponents, MemberChangesNotifyTheListOnce) {
  TTestFont font(4);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.Elements(1).AddPath(Square(0, 0, 10));
  font.AddComponent(3, 0);
  font.AddComponent(3, 1);
  // Building the glyphs leaves their layers marked as changed. Without this reset the first
  // HasMemberChanges() would already be true.
  for (int i = 0; i < 4; ++i) font.Glyph(i)->Layers().ResetStates();
  TOutlineElements& list = font.Elements(3);
  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  EXPECT_FALSE(list.HasMemberChanges());
  EXPECT_EQ(notices, 0);

  // Both placed glyphs are asked, so both fill their caches.
  for (int i = 0; i < 2; ++i) font.Glyph(i)->DoStateChange({}, {gsProcessedOutlineChanged});
  font.Elements(0).Element(0)->MoveElement(1, 0);
  font.Elements(1).Element(0)->MoveElement(1, 0);
  // Two glyphs have changed, but the list sends a single notice. Both end up with
  // gsOutlineChanged, so the search must not stop at the first change it finds.
  EXPECT_TRUE(list.HasMemberChanges());
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(font.Glyph(0)->States().Contains(gsOutlineChanged));
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsOutlineChanged));
}

TEST(ElementComponents, PointMatchingNotifiesOnceWhenAnOffsetMoved) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(5, 5, 10));
  TOutlineElements& list = font.Elements(1);
  list.AddPath(MakeContour({{0, 0}, {0, 300}, {400, 300}}));
  TCompositeMember& first = font.AddComponent(1, 0);
  TCompositeMember& second = font.AddComponent(1, 0);
  for (TCompositeMember* m : {&first, &second}) {
    m->AreXYValues = false;
    m->Match1 = 2;
  }
  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  // Both members put their point 0, (5,5), on the list's point 2, (400,300), which gives an x
  // offset of 400 - 5 = 395. Two offsets move, yet one notice covers the pass.
  list.FixAllNotAreXYValues();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(second.offsetX, 395);

  // Nothing moved: no notice.
  first.AreXYValues = false;
  // The point is matched again, but the offset found is the 395 already stored, so nothing is
  // reported.
  list.FixAllNotAreXYValues();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(first.offsetX, 395);

  // A member that already had an offset still lands its point on the
  // matched one.
  TCompositeMember& shifted = font.AddComponent(1, 0, 7, 8);
  shifted.AreXYValues = false;
  shifted.Match1 = 1;  // (0, 300)
  shifted.Match2 = 2;  // (15, 15) of the placed glyph
  list.FixAllNotAreXYValues();
  // The old offset (7,8) plays no part in the result: 0 - 15 = -15 and 300 - 15 = 285.
  EXPECT_EQ(shifted.offsetX, -15);
  EXPECT_EQ(shifted.offsetY, 285);
}

TEST(ElementComponents, ResettingPlacementsNotifiesOnce) {
  TTestFont font(2);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(1, 0, 5, 0).xScale = 2;
  font.AddComponent(1, 0, 0, 7);
  TOutlineElements& list = font.Elements(1);
  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  list.ResetComposites();
  EXPECT_EQ(notices, 1);
  for (const TCompositeMember* m : list.OutlineComponents()) EXPECT_TRUE(m->IdentityMatrix());
  // Both placements are already the identity, so the second call changes nothing and stays silent.
  list.ResetComposites();
  EXPECT_EQ(notices, 1);
}

TEST(ElementComponents, MembersFollowTheHorizontalShiftOfTheirGlyph) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(10, 0, 10));
  font.Elements(1).AddPath(Square(10, 0, 10));
  font.AddComponent(2, 0, 100, 0);
  font.AddComponent(2, 1, 200, 0);
  // g0 was imported with a left side bearing 30 units beyond its box.
  font.Glyph(0)->Layers().DefaultMaster()->Metrics().InitHmtxMetrics(40, 500);
  font.Glyph(1)->Layers().DefaultMaster()->Metrics().InitHmtxMetrics(10.00001, 500);  // within 1e-4
  TOutlineElements& list = font.Elements(2);
  int notices = 0;
  list.SetOnChange([&](TOutlineElements*) { ++notices; });
  list.ProcessMemberHorDiff();
  // The box of g0 starts at x = 10 while its bearing says 40, so the member moves left by 30: 100
  // - 30 = 70. The second member's difference of 0.00001 is too small to count, and its offset
  // stays at 200.
  EXPECT_EQ(list.OutlineComponents()[0]->offsetX, 70);
  EXPECT_EQ(list.OutlineComponents()[1]->offsetX, 200);
  EXPECT_EQ(notices, 1);
}

TEST(ElementComponents, AutomaticAttachmentAsksOnlyMarkedGlyphsOncePerPass) {
  TTestFont font(3);
  font.Elements(0).AddPath(Square(0, 0, 10));
  font.AddComponent(2, 0);
  font.AddComponent(2, 1);
  TOutlineElements& list = font.Elements(2);
  list.ComponentsAutoAttach();  // neither glyph attaches automatically

  font.Glyph(1)->SetAutoAttach(true);
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsPropertyChanged));
  // Setting the state by hand makes g1 look finished for this pass, so the next call has nothing
  // to position. Glyph 0 doesn't attach automatically and must not receive the state at all.
  font.Glyph(1)->DoStateChange({gsAutoAttachProcessed}, {});
  list.ComponentsAutoAttach();  // already positioned in this pass
  EXPECT_FALSE(font.Glyph(0)->States().Contains(gsAutoAttachProcessed));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

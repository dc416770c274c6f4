#include "font/layout/shaping/script_segment.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "font/container/smart_text.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/gpos_anchor.h"
#include "font/primitives/gpos_value.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;
using shaping_test::TCurrentSubtable;

class ScriptSegment : public ShapingTest {
 protected:
  TScriptSegment& Run(const std::string& aText) {
    fRun.ClearAndInit(false);
    fRun.AddText(aText, nullptr, nullptr);
    return fRun.Items(0);
  }
  std::string Numbers(const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t i = 0; i < aSegment.Count(); ++i) {
      const TGlyphPositioning& g = aSegment.Items(i);
      result += g.GlyphName() + ":" + std::to_string(g.LigatureIndex()) + "/" + std::to_string(g.ComponentIndex()) + " ";
    }
    return result;
  }
  TGlyphRun fRun{&fFont};
};

TEST_F(ScriptSegment, LigatureNumbersReachMarksAndFollowingBases) {
  Chars({'f', 'i', 0x0301, 'x'});
  TGlyphContainer* fi = Named("f_i", gotLigature);
  TScriptSegment& segment = Run("fi\u0301xfi");
  TCurrentSubtable current(fFont, "liga");
  current.Enter(segment);
  TSmartChar entry;
  segment.Items(1).SetSmartChar(&entry);
  entry.SetDestination(&segment.Items(1));
  segment.StoreSubstitutionLigature(0, nullptr, {&segment.Items(0), &segment.Items(1)}, false, fi);
  // Every glyph after the components takes the numbers, up to the next ligature glyph.
  EXPECT_EQ(Numbers(segment), "f_i:2/0 acutecomb:2/1 x:2/1 f:2/1 i:2/1 ");
  EXPECT_EQ(entry.Destination(), &segment.Items(0));
  EXPECT_EQ(segment.Items(0).LastAction()->DisplayName(), "Index 0 : f i  -> f_i");
  segment.StoreSubstitutionLigature(3, nullptr, {&segment.Items(3), &segment.Items(4)}, false, fi);
  EXPECT_EQ(Numbers(segment), "f_i:2/0 acutecomb:2/1 x:2/1 f_i:3/0 ");

  // A ligature of marks leaves every number alone.
  Chars({0x0300});
  TGlyphContainer* marks = Named("gravecomb_acutecomb", gotMark);
  TScriptSegment& markRun = Run("x\u0300\u0301x");
  markRun.StoreSubstitutionLigature(1, nullptr, {&markRun.Items(1), &markRun.Items(2)}, true, marks);
  EXPECT_EQ(Numbers(markRun), "x:0/0 gravecomb_acutecomb:0/0 x:0/0 ");
}

TEST_F(ScriptSegment, ComponentNumbersInOneWalkEqualAWalkPerComponent) {
  // 'L' stands for a ligature glyph: the walks stop at it.
  Chars({'a', 'b', 'c', 'L', 0x0301});
  Char('L')->SetOTType(gotLigature);
  struct TCase {
    const char* Text;
    std::vector<int32_t> Components;
  };
  const TCase cases[] = {
      {"abcab", {0, 1}},          {"ab\u0301cab", {0, 1}},  {"abLcab", {0, 1}},    {"aLbcLa", {0, 2, 3}},
      {"aLbcLa", {0, 1, 3}},      {"Labc", {0, 1}},          {"aLLb", {0, 1, 2}},   {"abcab", {0, 2, 4}},
      {"abcab", {4}},             {"abcab", {3, 1}},         {"abcab", {}},         {"aLbLc", {0, 4}},
      {"ab\u0301\u0301L\u0301", {0, 1, 2}}};
  const auto numbered = [this](const TCase& aCase, bool aOneWalk) {
    TScriptSegment& segment = Run(aCase.Text);
    // Numbers of their own first, so that a glyph left alone shows.
    for (int32_t i = 0; i < segment.Count(); ++i) {
      segment.Items(i).SetLigatureIndex(100 + i);
      segment.Items(i).SetComponentIndex(200 + i);
    }
    TGlyphPositioningList components;
    for (const int32_t index : aCase.Components) components.push_back(&segment.Items(index));
    segment.IncLigatureIndex();
    if (aOneWalk) {
      segment.SetMarkComponentIndexes(components, aCase.Components.empty() ? 0 : aCase.Components[0]);
    } else {
      for (size_t k = 0; k < components.size(); ++k)
        segment.SetMarkComponentIndexAfter(components[k], static_cast<int32_t>(k), aCase.Components[0]);
    }
    return Numbers(segment);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(numbered(c, true), numbered(c, false));
  }
  // Two cases spelt out: a walk stops at a ligature glyph; the next
  // component's walk starts after its own component.
  EXPECT_EQ(numbered({"abcLab", {0, 2}}, true), "a:100/200 b:2/0 c:2/0 L:103/203 a:104/204 b:105/205 ");
  EXPECT_EQ(numbered({"aLbcab", {0, 2}}, true), "a:100/200 L:101/201 b:102/202 c:2/1 a:2/1 b:2/1 ");
}

TEST_F(ScriptSegment, LigatureNumbersWrittenLaterInAPassEqualThoseWrittenAtOnce) {
  // Within a lookup pass the numbers after a ligature's last component are
  // written when first read; outside one at once. Every sequence of steps
  // must leave the same numbers either way, read part way or at the end.
  Chars({'a', 'b', 'c', 'L', 0x0301});
  Char('L')->SetOTType(gotLigature);
  TGlyphContainer* ab = Named("a_b", gotLigature);
  TGlyphContainer* mark = Named("ab_mark", gotMark);
  enum TStep : uint8_t { sLigature, sMarkLigature, sSingle, sToLigatureGlyph, sSplit, sDelete, sRead };
  struct TStepAt {
    TStep Step;
    std::vector<int32_t> At;
  };
  struct TCase {
    const char* Text;
    std::vector<TStepAt> Steps;
  };
  const TCase cases[] = {
      // Ligatures from left to right, the later one's tail over the earlier one's.
      {"abcabcabcabc", {{sLigature, {0, 1}}, {sLigature, {2, 3}}, {sRead, {5}}, {sLigature, {6, 8}}}},
      // The tails stop at a ligature glyph, and one deleted stops nothing.
      {"abcLabcLab", {{sLigature, {0, 1}}, {sLigature, {4, 5}}, {sDelete, {5}}, {sRead, {6}}}},
      {"abcLabcLab", {{sLigature, {0, 1}}, {sRead, {1}}, {sDelete, {2}}, {sLigature, {3, 4}}}},
      // A ligature glyph made in an earlier tail's reach stops the later tail first.
      {"abcabcabca", {{sLigature, {0, 1}}, {sToLigatureGlyph, {6}}, {sLigature, {2, 3}}}},
      {"abcabcabca", {{sLigature, {0, 1}}, {sRead, {3}}, {sToLigatureGlyph, {4}}, {sLigature, {5, 6}}}},
      // A later ligature before an earlier one's tail.
      {"abcabcabca", {{sLigature, {3, 4}}, {sLigature, {0, 1}}, {sRead, {6}}}},
      {"abcabcabca", {{sLigature, {6, 7}}, {sRead, {7}}, {sLigature, {1, 2}}, {sLigature, {4, 5}}}},
      // Marks between components, ligatures of marks, and out of order components.
      {"ab\u0301\u0301cab\u0301", {{sLigature, {0, 1}}, {sMarkLigature, {1, 2}}, {sLigature, {3, 4}}}},
      {"abcabcabc", {{sLigature, {0, 2, 4}}, {sLigature, {3, 5}}, {sLigature, {4, 1}}}},
      // Glyphs replaced, split in two and deleted inside a tail.
      {"abcabcabcab",
       {{sLigature, {0, 1}}, {sSingle, {4}}, {sSplit, {5}}, {sRead, {2}}, {sDelete, {7}}, {sLigature, {7, 8}}}},
      {"abcabc", {{sLigature, {0, 1}}, {sSplit, {3}}, {sRead, {4}}, {sSplit, {4}}, {sLigature, {1, 2}}}},
  };
  const auto shaped = [&](const TCase& aCase, bool aInPass) {
    TScriptSegment& segment = Run(aCase.Text);
    TCurrentSubtable current(fFont, "liga");
    current.Enter(segment);
    const uint64_t outer = aInPass ? segment.BeginLookupPass() : 0;
    std::string reads;
    for (const TStepAt& step : aCase.Steps) {
      const int32_t at = step.At[0];
      TGlyphPositioningList components;
      for (const int32_t index : step.At) components.push_back(&segment.Items(index));
      switch (step.Step) {
        case sLigature:
          segment.StoreSubstitutionLigature(at, nullptr, components, false, ab);
          break;
        case sMarkLigature:
          segment.StoreSubstitutionLigature(at, nullptr, components, true, mark);
          break;
        case sSingle:
          segment.StoreSubstitutionSingle(at, nullptr, segment.Items(at).Glyph(), Char('c'));
          break;
        case sToLigatureGlyph:
          segment.StoreSubstitutionMultiple(at, nullptr, segment.Items(at).Glyph(), {{Char('L')}}, 0);
          break;
        case sSplit:
          segment.StoreSubstitutionMultiple(at, nullptr, segment.Items(at).Glyph(), {{Char('a')}, {Char('L')}}, 0);
          break;
        case sDelete:
          segment.StoreSubstitutionMultiple(at, nullptr, segment.Items(at).Glyph(), {}, 0);
          break;
        case sRead:
          reads += std::to_string(segment.LigatureIndexAt(at)) + "/" + std::to_string(segment.ComponentIndexAt(at)) + " ";
          break;
      }
    }
    if (aInPass) segment.EndLookupPass(outer);
    return reads + "| " + Numbers(segment);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(shaped(c, true), shaped(c, false));
  }
  // One spelt out: each ligature's numbers reach the next one's first
  // component, the last one's the end.
  EXPECT_EQ(shaped(cases[0], true), "3/1 | a_b:2/0 c:2/1 a_b:3/0 c:3/1 a:3/1 b:3/1 a_b:4/0 a:4/0 c:4/1 ");
}

// A const read of a position's ligature numbers writes nothing: inside a
// pass the segment holds some back until they are read through it or the
// pass ends, and outside a pass it holds none back.
TEST_F(ScriptSegment, LigatureNumbersHeldBackInAPassAreWrittenByItsEnd) {
  Chars({'a', 'b', 'c'});
  TGlyphContainer* ab = Named("a_b", gotLigature);
  TScriptSegment& segment = Run("abcc");
  TCurrentSubtable current(fFont, "liga");
  current.Enter(segment);
  const uint64_t outer = segment.BeginLookupPass();
  segment.StoreSubstitutionLigature(0, nullptr, {&segment.Items(0), &segment.Items(1)}, false, ab);
  EXPECT_TRUE(segment.LigatureNumbersPending());
  EXPECT_EQ(segment.Items(2).StoredLigatureIndex(), 0);
  EXPECT_EQ(segment.LigatureIndexAt(1), 2);
  EXPECT_EQ(segment.ComponentIndexAt(1), 1);
  EXPECT_EQ(segment.Items(2).StoredLigatureIndex(), 0);
  EXPECT_TRUE(segment.LigatureNumbersPending());
  segment.EndLookupPass(outer);
  EXPECT_FALSE(segment.LigatureNumbersPending());
  EXPECT_EQ(Numbers(segment), "a_b:2/0 c:2/1 c:2/1 ");
  // Outside a pass a ligature's numbers are written at once.
  segment.StoreSubstitutionLigature(1, nullptr, {&segment.Items(1), &segment.Items(2)}, false, ab);
  EXPECT_FALSE(segment.LigatureNumbersPending());
  EXPECT_EQ(Numbers(segment), "a_b:2/0 a_b:3/0 ");
}

TEST_F(ScriptSegment, SingleAndMultipleSubstitutions) {
  Chars({'a', 'b', 'x'});
  TGlyphContainer* alt = Named("a.alt");
  TScriptSegment& segment = Run("ab");
  TCurrentSubtable current(fFont, "salt");
  current.Enter(segment);
  TSmartChar entry;
  segment.Items(0).SetSmartChar(&entry);
  entry.SetDestination(&segment.Items(0));
  segment.Items(0).SetLigatureIndex(5);
  segment.Items(0).SetComponentIndex(1);
  segment.StoreSubstitutionSingle(0, nullptr, Char('a'), alt);
  TGlyphPositioning& replaced = segment.Items(0);
  EXPECT_EQ(replaced.Glyph(), alt);
  EXPECT_EQ(entry.Destination(), &replaced);
  EXPECT_EQ(replaced.SmartChar(), &entry);
  EXPECT_EQ(replaced.LigatureIndex(), 5);
  EXPECT_EQ(replaced.ComponentIndex(), 1);
  EXPECT_EQ(replaced.OriginalCodepoint(), -1);  // the preferred code point of a.alt
  EXPECT_EQ(replaced.OriginalGeneralCategory(), gcLowercaseLetter);
  ASSERT_EQ(replaced.Actions().size(), 1u);
  EXPECT_EQ(replaced.LastAction()->DisplayName(), "Index 0 : a -> a.alt");

  // One input glyph into three; the second output class is too short.
  segment.StoreSubstitutionMultiple(1, nullptr, Char('b'), {{Char('x'), Char('a')}, {Char('b')}, {alt, Char('x')}},
                                    1);
  EXPECT_EQ(Names(fRun), "a.alt a b x");
  EXPECT_EQ(segment.Items(1).LastAction()->DisplayName(), "Index 1 : b -> a b x ");
  EXPECT_EQ(segment.RunIndex(), 3);

  // An empty output deletes the glyph.
  TScriptSegment& deleting = Run("ab");
  current.Enter(deleting);
  deleting.UpdateRunIndex(0);
  deleting.StoreSubstitutionMultiple(0, nullptr, Char('a'), {}, 0);
  EXPECT_EQ(Names(fRun), "b");
  // The run index steps back, so that the lookup's next step reaches the
  // glyph that moved into the deleted one's place.
  EXPECT_EQ(Children(*deleting.DebugData().LastLookupSub()),
            "Warning: Substitution (index 0 - a) is used as delete which is strongly discouraged\n");
  EXPECT_EQ(deleting.RunIndex(), -1);
}

TEST_F(ScriptSegment, SubstitutionsHandOverLinksCharactersAndSequenceMarks) {
  // A substitution's outputs take over the links other glyphs had to its
  // input and the input's smart character; new glyphs come marked in
  // sequence, the others keep their marks.
  Chars({'a', 'b', 'c', 'f', 'i', 'x', 0x0301});
  TGlyphContainer* alt = Named("a.alt");
  TGlyphContainer* fi = Named("f_i", gotLigature);
  const auto sequence = [](const TScriptSegment& aSegment) {
    std::string result;
    for (int32_t n = 0; aSegment.SequenceIndex(n) >= 0; ++n) result += std::to_string(aSegment.SequenceIndex(n)) + " ";
    return result;
  };
  TCurrentSubtable current(fFont, "ccmp");
  TSmartChar entry;

  TScriptSegment& single = Run("abc");
  current.Enter(single);
  single.Items(0).SetSmartChar(&entry);
  entry.SetDestination(&single.Items(0));
  single.Items(2).SetPlacementGlyphMarkPos(&single.Items(0));
  single.ResetSequence();
  single.InSequence(2);
  single.StoreSubstitutionSingle(0, nullptr, Char('a'), alt);
  EXPECT_EQ(Names(fRun), "a.alt b c");
  EXPECT_EQ(single.Items(2).PlacementGlyphMarkPos(), &single.Items(0));
  EXPECT_EQ(entry.Destination(), &single.Items(0));
  EXPECT_EQ(sequence(single), "0 2 ");

  // The smart character shows the first output; the links go to the last.
  TScriptSegment& multiple = Run("abc");
  current.Enter(multiple);
  multiple.Items(0).SetSmartChar(&entry);
  entry.SetDestination(&multiple.Items(0));
  multiple.Items(2).SetPlacementGlyphAdjkPos(&multiple.Items(0));
  multiple.ResetSequence();
  multiple.InSequence(2);
  multiple.StoreSubstitutionMultiple(0, nullptr, Char('a'), {{Char('x')}, {Char('b')}, {alt}}, 0);
  EXPECT_EQ(Names(fRun), "x b a.alt b c");
  EXPECT_EQ(entry.Destination(), &multiple.Items(0));
  EXPECT_EQ(multiple.Items(4).PlacementGlyphAdjkPos(), &multiple.Items(2));
  EXPECT_EQ(sequence(multiple), "0 1 2 4 ");
  EXPECT_EQ(multiple.RunIndex(), 2);

  // A ligature of components apart, a mark between them.
  TScriptSegment& ligature = Run("f\u0301ix");
  current.Enter(ligature);
  ligature.Items(2).SetSmartChar(&entry);
  entry.SetDestination(&ligature.Items(2));
  ligature.Items(3).SetConnectGlyphCursPrev(&ligature.Items(2));
  ligature.ResetSequence();
  ligature.InSequence(3);
  ligature.StoreSubstitutionLigature(0, nullptr, {&ligature.Items(0), &ligature.Items(2)}, false, fi);
  EXPECT_EQ(Names(fRun), "f_i acutecomb x");
  EXPECT_EQ(Numbers(ligature), "f_i:2/0 acutecomb:2/0 x:2/1 ");
  EXPECT_EQ(ligature.Items(2).ConnectGlyphCursPrev(), &ligature.Items(0));
  EXPECT_EQ(entry.Destination(), &ligature.Items(0));
  EXPECT_EQ(sequence(ligature), "0 2 ");
  EXPECT_EQ(ligature.Items(0).LastAction()->DisplayName(), "Index 0 : f i  -> f_i");
}

TEST_F(ScriptSegment, SkipTestsAndSearches) {
  Chars({'a', 'b', 0x0301, 0x0300});
  TScriptSegment& segment = Run("a\u0301\u0300b");
  TGlyphClass grave(&fFont.GetFeatureSet(), gcsUser);
  grave.Glyphs().Add(Char(0x0300));
  struct TCase {
    int32_t index;
    uint16_t flags;
    const TGlyphClass* filter;
    bool ignored;
  } cases[] = {
      {1, 0x0008, &grave, true},   {2, 0x0008, &grave, true},  {1, 0, &grave, true}, {2, 0, &grave, false},
      {0, 0, &grave, false},       {0, 0x0002, nullptr, true}, {1, 0, nullptr, false}, {9, 0x000E, nullptr, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.index * 100 + c.flags);
    EXPECT_EQ(segment.IgnoreGlyph(c.index, c.flags, c.filter), c.ignored);
  }
  EXPECT_EQ(segment.GetNextCompGlyph(0, 0x0008, nullptr), 3);
  EXPECT_EQ(segment.GetPrevCompGlyph(3, 0, &grave), 2);
  EXPECT_EQ(segment.GetPrevCompGlyph(0, 0, nullptr), -1);
  // Mark to mark: the mark before; with a base first, none.
  EXPECT_EQ(segment.GetPrecedingBaseGlyph(2, 0, nullptr, 4), 1);
  EXPECT_EQ(segment.GetPrecedingBaseGlyph(1, 0, nullptr, 4), -1);
  // Mark to base and cursive pass over marks.
  EXPECT_EQ(segment.GetPrecedingBaseGlyph(3, 0, nullptr, 3), 0);
  EXPECT_EQ(segment.GetPrecedingBaseGlyph(3, 0, nullptr, 7), 0);
  EXPECT_EQ(segment.GetPrecedingBaseGlyph(0, 0, nullptr, 3), -1);

  segment.Items(1).InSequence = false;
  segment.Items(3).InSequence = false;
  EXPECT_EQ(segment.SequenceIndex(1), 2);
  EXPECT_EQ(segment.SequenceIndex(2), -1);
  segment.SetOperateRangeLength(2);
  EXPECT_TRUE(segment.ValidInputCount(2));
  EXPECT_FALSE(segment.ValidInputCount(3));
  EXPECT_FALSE(segment.ValidInputCountExact(1));
  EXPECT_FALSE(segment.ValidInputCount(0));
}

TEST_F(ScriptSegment, PositionalFormsInLatinAndArabic) {
  Chars({'a', 'b', 'c', ' ', ',', 0x0628, 0x0627, 0x064E});
  TScriptSegment& latin = Run("a b, abc");
  const uint32_t isol = LayoutTagValue("isol");
  const uint32_t init = LayoutTagValue("init");
  const uint32_t medi = LayoutTagValue("medi");
  const uint32_t fina = LayoutTagValue("fina");
  EXPECT_TRUE(latin.DoProcess(isol, 0));
  EXPECT_TRUE(latin.DoProcess(init, 2));  // before punctuation
  EXPECT_FALSE(latin.DoProcess(isol, 2));
  EXPECT_FALSE(latin.DoProcess(init, 3));  // not a letter
  EXPECT_TRUE(latin.DoProcess(init, 5));
  EXPECT_TRUE(latin.DoProcess(medi, 6));
  EXPECT_TRUE(latin.DoProcess(fina, 7));
  EXPECT_FALSE(latin.DoProcess(medi, 7));
  EXPECT_TRUE(latin.DoProcess(LayoutTagValue("liga"), 1));

  // beh fatha beh alef: init, (mark), medi, fina.
  TScriptSegment& arabic = Run("\u0628\u064E\u0628\u0627");
  auto forms = [&](int32_t i) {
    std::string f;
    for (uint32_t tag : {isol, init, medi, fina}) f += arabic.DoProcess(tag, i) ? "1" : "0";
    return f;
  };
  EXPECT_EQ(forms(0), "0100");
  EXPECT_EQ(forms(1), "0000");
  EXPECT_EQ(forms(2), "0010");
  EXPECT_EQ(forms(3), "0001");
}

TEST_F(ScriptSegment, AttachmentsAndCursiveAlignment) {
  Chars({'a', 'b', 'c', 0x0301});
  TScriptSegment& segment = Run("a\u0301");
  TGlyphPositioning& base = segment.Items(0);
  TGlyphPositioning& mark = segment.Items(1);
  TOTGPOSValue value;
  value.SetXAdvance(30);
  value.SetXPlacement(12);
  value.SetYPlacement(7);
  mark.SetLayoutPosValue(value);
  TOTGPOSAnchor baseAnchor;
  baseAnchor.SetXCoord(300);
  baseAnchor.SetYCoord(500);
  TOTGPOSAnchor markAnchor;
  markAnchor.SetXCoord(100);
  markAnchor.SetYCoord(50);
  TCurrentSubtable current(fFont, "mark");
  current.Enter(segment);
  segment.StoreMark(0, 1, nullptr, nullptr, base.Glyph(), mark.Glyph(), 0, &baseAnchor, &markAnchor, false, false);
  EXPECT_EQ(mark.PlacementGlyphMarkPos(), &base);
  EXPECT_EQ(mark.XPlacementVal(), 0);
  EXPECT_EQ(mark.XPlacementMrk(), 200);
  EXPECT_EQ(mark.YPlacement(), 450);
  EXPECT_EQ(mark.XAdvance(), 30);
  EXPECT_EQ(mark.LastAction()->DisplayName(), "Index 0 1 : a acutecomb -> (200, 450)");
  TOTGPOSAnchor null;
  null.SetIsNULL(true);
  segment.StoreMark(0, 1, nullptr, nullptr, base.Glyph(), mark.Glyph(), 2, &baseAnchor, &null, false, false);
  EXPECT_EQ(mark.LastAction()->DisplayName(), "Index 0 1 : a acutecomb (ligComp 2) -> (NULL)");

  // a-b-c, c asks for the baseline: a goes down by what b and c rise.
  TScriptSegment& chain = Run("abc");
  chain.Items(1).SetLayoutPosMark(&chain.Items(0), {10, 100}, true, false);
  chain.Items(2).SetLayoutPosMark(&chain.Items(1), {10, 40}, true, true);
  EXPECT_TRUE(chain.Items(0).NeedsCursAlignment);
  chain.AlignCursive();
  EXPECT_EQ(chain.Items(0).YPlacement(), -140);
  EXPECT_FALSE(chain.Items(0).NeedsCursAlignment);
  // A mark attachment cuts the cursive link.
  chain.Items(2).SetLayoutPosMark(&chain.Items(0), {0, 0}, false, false);
  EXPECT_EQ(chain.Items(1).ConnectGlyphCursNext(), nullptr);
  EXPECT_EQ(chain.Items(2).ConnectGlyphCursPrev(), nullptr);

  TGlyphPositioningList list{&chain.Items(0), &chain.Items(1)};
  TGlyphPositioningList other{&chain.Items(1), &chain.Items(2)};
  list.Merge(other);
  EXPECT_EQ(list, (TGlyphPositioningList{&chain.Items(0), &chain.Items(2)}));
  list.Merge(list);
  EXPECT_TRUE(list.empty());
}

TEST_F(ScriptSegment, PositionsTextsAndWidths) {
  Chars({'a', 0x0301});
  Named("x.alt");
  TScriptSegment& segment = Run("a\u0301/x.alt");
  EXPECT_EQ(fRun.ToText(), "a\u0301/x.alt");
  const TGlyphPositioning& a = segment.Items(0);
  const TGlyphPositioning& mark = segment.Items(1);
  const TGlyphPositioning& lineBreak = *fRun.AddChar(10, nullptr, nullptr);
  EXPECT_EQ(lineBreak.GlyphName(), "newline");
  EXPECT_GT(a.AdvanceWidth(), 0);
  EXPECT_EQ(lineBreak.AdvanceWidth(), 0);
  // A glyph that was a mark when the position was made keeps no advance,
  // even after its type changed.
  mark.Glyph()->Layers().DefaultMaster()->Metrics().InitAW(500);
  Char(0x0301)->SetOTType(gotBase);
  EXPECT_EQ(mark.AdvanceWidth(), 0);
  EXPECT_FALSE(mark.ActsAsMark());
  EXPECT_EQ(mark.PositioningToText(), "acutecomb (Base) :xy (0, 0) wh (0, 0)");
  EXPECT_EQ(a.ExtendedGlyphInfo(),
            "a glyphtype: Base pos(0.00, 0.00) lsb: 0 aw: " + std::to_string(a.AdvanceWidth()) + " xy(0, 0) wh(0, 0)");

  segment.ValidateGlyphType();
  EXPECT_EQ(Children(segment.DebugData()),
            "Warning: Character acutecomb is known as a nonspacing mark, but is defined as base.\n");
}

TEST_F(ScriptSegment, NormalisationAndMirroring) {
  Chars({'e', 0x0301, 0x00E9, 'x', '(', ')', 0x05D0});
  TScriptSegment& segment = Run("xe\u0301\u00E9e\u0301");
  TSmartChar mark;
  segment.Items(2).SetSmartChar(&mark);
  mark.SetDestination(&segment.Items(2));
  segment.ScriptShapeOpenType();
  // The preview character of a replaced glyph shows the glyph that took its place.
  EXPECT_EQ(mark.Destination(), &segment.Items(1));
  EXPECT_EQ(Names(fRun), "x eacute eacute eacute");
  EXPECT_EQ(segment.Items(1).OriginalCodepoint(), -1);
  EXPECT_EQ(segment.Items(2).OriginalCodepoint(), 0x00E9);  // a lone precomposed character stays
  EXPECT_EQ(Children(segment.DebugData()), "Normalization\n");
  EXPECT_EQ(Children(static_cast<const TOTLFDebugActions&>(segment.DebugData().Actions().Items(0))),
            "Index 1 :  e acutecomb ->  eacute\nIndex 3 :  e acutecomb ->  eacute\n");

  // Right-to-left text is mirrored; the code point stays.
  TScriptSegment& hebrew = Run("\u05D0(");
  ASSERT_EQ(fRun.Count(), 1);
  hebrew.ScriptShapeOpenType();
  EXPECT_EQ(hebrew.Items(1).Glyph(), Char(')'));
  EXPECT_EQ(hebrew.Items(1).OriginalCodepoint(), '(');
  EXPECT_EQ(Children(hebrew.DebugData()), "Character Level Mirroring\n");
  EXPECT_EQ(Children(static_cast<const TOTLFDebugActions&>(hebrew.DebugData().Actions().Items(0))),
            "Index: 1 - parenleft -> parenright\n");
}

// The lookups read the glyphs from the segment's own array: after every kind
// of edit of the positions it must name the glyphs the positions hold. Only
// the segment's editors reach the positions: were the segment a list of
// them, an edit through a reference to the list would leave the array
// behind, unnoticed in an optimised build.
static_assert(!std::is_convertible_v<TScriptSegment&, TOwningObjectList<TGlyphPositioning>&>);
static_assert(!std::is_base_of_v<TOwningObjectList<TGlyphPositioning>, TScriptSegment>);

TEST_F(ScriptSegment, TheGlyphArrayFollowsEveryEditOfThePositions) {
  Chars({'a', 'b', 'c', 'd', 'e', 'x', 0x0301, 0x00E9, '(', ')', 0x05D0});
  TGlyphContainer* alt = Named("a.alt");
  TGlyphContainer* lig = Named("b_c", gotLigature);
  const auto glyphs = [](const TScriptSegment& aSegment) {
    std::string fromPositions, fromArray;
    for (int32_t i = 0; i < aSegment.Count(); ++i) {
      fromPositions += aSegment.Items(i).Glyph()->Name() + " ";
      fromArray += aSegment.GlyphAt(i)->Name() + " ";
    }
    EXPECT_EQ(fromArray, fromPositions);
    EXPECT_TRUE(aSegment.GlyphsInStep());
    return fromArray;
  };
  struct TCase {
    const char* Edit;
    const char* Text;
    std::function<void(TScriptSegment&)> Apply;
    const char* Expected;
  };
  const TCase cases[] = {
      {"as made", "abcde", [](TScriptSegment&) {}, "a b c d e "},
      {"inserted", "abcde", [&](TScriptSegment& aSeg) { aSeg.InsertSubGlyph(2, alt, &aSeg.Items(1)); },
       "a b a.alt c d e "},
      {"appended", "abcde", [&](TScriptSegment& aSeg) { aSeg.InsertSubGlyph(5, alt, nullptr); },
       "a b c d e a.alt "},
      {"added", "abcde",
       [&](TScriptSegment& aSeg) { aSeg.Add(std::make_unique<TGlyphPositioning>(&aSeg, alt, nullptr, nullptr)); },
       "a b c d e a.alt "},
      {"replaced", "abcde",
       [&](TScriptSegment& aSeg) {
         aSeg.Replace(2, std::make_unique<TGlyphPositioning>(&aSeg, alt, nullptr, &aSeg.Items(2)));
       },
       "a b a.alt d e "},
      {"extracted", "abcde", [](TScriptSegment& aSeg) { aSeg.Extract(1); }, "a c d e "},
      {"deleted", "abcde", [](TScriptSegment& aSeg) { aSeg.Delete(4); }, "a b c d "},
      {"deleted in one pass", "abcde", [](TScriptSegment& aSeg) { aSeg.DeleteAscending({0, 2, 3}); }, "b e "},
      {"moved", "abcde", [](TScriptSegment& aSeg) { aSeg.Move(4, 1); }, "a e b c d "},
      {"sorted", "dbeac",
       [](TScriptSegment& aSeg) {
         aSeg.Sort([](const TGlyphPositioning& aA, const TGlyphPositioning& aB) {
           return aA.Glyph()->Name() < aB.Glyph()->Name();
         });
       },
       "a b c d e "},
      {"permuted", "abcde", [](TScriptSegment& aSeg) { aSeg.Permute({4, 3, 2, 1, 0}); }, "e d c b a "},
      {"cleared", "abcde", [](TScriptSegment& aSeg) { aSeg.Clear(); }, ""},
      {"glyph set", "abcde", [&](TScriptSegment& aSeg) { aSeg.Items(3).SetGlyph(alt); }, "a b c a.alt e "},
      {"single substitution", "abcde",
       [&](TScriptSegment& aSeg) { aSeg.StoreSubstitutionSingle(2, nullptr, Char('c'), alt); }, "a b a.alt d e "},
      {"multiple substitution", "abcde",
       [&](TScriptSegment& aSeg) {
         aSeg.StoreSubstitutionMultiple(1, nullptr, Char('b'), {{Char('x')}, {alt}, {Char('e')}}, 0);
       },
       "a x a.alt e c d e "},
      {"deleting substitution", "abcde",
       [&](TScriptSegment& aSeg) { aSeg.StoreSubstitutionMultiple(0, nullptr, Char('a'), {}, 0); }, "b c d e "},
      {"ligature", "abcde",
       [&](TScriptSegment& aSeg) {
         aSeg.StoreSubstitutionLigature(1, nullptr, {&aSeg.Items(1), &aSeg.Items(2)}, false, lig);
       },
       "a b_c d e "},
      {"ligature out of order", "abcde",
       [&](TScriptSegment& aSeg) {
         aSeg.StoreSubstitutionLigature(1, nullptr, {&aSeg.Items(3), &aSeg.Items(1)}, false, lig);
       },
       "a b_c c e "},
      {"normalised", "xe\u0301e", [](TScriptSegment& aSeg) { aSeg.ScriptShapeOpenType(); }, "x eacute e "},
      {"mirrored", "\u05D0(", [](TScriptSegment& aSeg) { aSeg.ScriptShapeOpenType(); }, "alef-hebr parenright "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Edit);
    TScriptSegment& segment = Run(c.Text);
    TCurrentSubtable current(fFont, "test");
    current.Enter(segment);
    glyphs(segment);
    c.Apply(segment);
    EXPECT_EQ(glyphs(segment), c.Expected);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

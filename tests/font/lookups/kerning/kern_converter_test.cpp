#include "font/lookups/kerning/kern_converter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "../gpos/gpos_test_support.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_metrics.h"
#include "font/lookups/gpos/pair_pos.h"

namespace quillane {
namespace {

// Glyphs g1..g9 with right side bearing 10 (g9: 11); all left side
// bearings are equal.
class PairToClass : public gpos_test::GposTest {
 protected:
  PairToClass() {
    for (int32_t i = 1; i < 10; ++i)
      fFont.Glyph(i)->Layers().DefaultMaster()->Metrics().SetRSBValueLL14(i == 9 ? 11 : 10);
    fSub = static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
  }
  void Pair(int32_t aLeft, int32_t aRight, int16_t aValue = -50) {
    TGPOSPair& pair = fSub->AddPair(Glyph(aLeft), Glyph(aRight));
    SetValue(pair.LayersFirst(), aValue);
    pair.LayersSecond().SetEmpty();
  }
  // "left/right=value " per pair, classes by their glyphs.
  std::string Pairs() {
    const auto glyphs = [](const TGlyphClass* aClass) {
      std::string text;
      for (int32_t i = 0; i < aClass->Glyphs().Count(); ++i) text += (i ? "+" : "") + aClass->Glyphs().Items(i)->Name();
      return text;
    };
    std::string text;
    for (int32_t i = 0; i < fSub->Items().Count(); ++i) {
      const TGPOSPair& pair = fSub->Items().Items(i);
      text += glyphs(pair.ClassFirst()) + "/" + glyphs(pair.ClassSecond()) + "=" +
              std::to_string(XAdvanceOf(pair.LayersFirst())) + " ";
    }
    return text;
  }
  TGPOSPairLookupSub* fSub = nullptr;
};

TEST_F(PairToClass, BlocksOfFourOrMoreBecomeClassPairs) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> Pairs;
    std::string Result;
  };
  const std::vector<Case> cases = {
      // A 2 x 2 block.
      {{{1, 3}, {1, 4}, {2, 3}, {2, 4}}, "g1+g2/g3+g4=-50 "},
      // Three equal pairs stay.
      {{{1, 3}, {1, 4}, {2, 3}}, "g1/g3=-50 g1/g4=-50 g2/g3=-50 "},
      // An L of five in 3 x 3: the full row of g1 (on equal weights a row
      // goes first unless the column's glyph has the higher code point;
      // these glyphs have none), and the two cells left outside stay glyph
      // pairs.
      {{{1, 4}, {1, 5}, {1, 6}, {2, 4}, {3, 4}}, "g1/g4+g5+g6=-50 g2/g4=-50 g3/g4=-50 "},
      // g9's right side bearing differs: it never shares a class with g1.
      {{{1, 3}, {1, 4}, {9, 3}, {9, 4}}, "g1/g3=-50 g1/g4=-50 g9/g3=-50 g9/g4=-50 "},
  };
  for (const Case& c : cases) {
    fSub->Items().Clear();
    for (const auto& [left, right] : c.Pairs) Pair(left, right);
    fSub->AutoClass();
    EXPECT_EQ(Pairs(), c.Result);
  }
  // The 2 x 2 class pair is named from "PairClass" and reused.
  fSub->Items().Clear();
  for (const auto& [left, right] : std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}})
    Pair(left, right, -20);
  const int32_t classes = Set().GlyphClasses().ItemCount();
  fSub->AutoClass();
  ASSERT_EQ(fSub->Items().Count(), 1);
  EXPECT_EQ(fSub->Items().Items(0).ClassFirst()->Name().rfind("PairClass", 0), 0u);
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classes);
}

TEST(KernGrid, IndexesOutsideTheActiveLinesRaise) {
  TKernGrid grid;
  grid.AddColumn(nullptr);
  grid.AddRow(nullptr);
  grid.HideColumn(0);
  try {
    grid.GetColumn(0);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Column index out of bounds (0)");
  }
  try {
    grid.GetRow(-1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Row index out of bounds (-1)");
  }
  grid.Reset();
  EXPECT_EQ(grid.CellCount(), 1);
}

}  // namespace
}  // namespace quillane

/*
 * Checks how lists of glyph ids become ranges and class pairs. Assign folds neighbouring ids into
 * records, whose data is a fixed class id in class ranges and a running coverage index in coverage
 * ranges. Coverage indexes depend on record order, so sorting has to number them anew. The pair
 * list is filled, sorted by glyph and then asked for classes.
 */
#include "font/primitives/glyph_ranges.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TGlyphIdList Glyphs(std::initializer_list<GlyphID> aIds) {
  TGlyphIdList list;
  list.AddRange(aIds);
  return list;
}

// Flattens the records to tuples so that one comparison covers bounds, data and order.
std::vector<std::tuple<int32_t, int32_t, int32_t>> Records(const TAbstractGlyphRangeList& aList) {
  std::vector<std::tuple<int32_t, int32_t, int32_t>> records;
  for (int32_t i = 0; i < aList.Count(); ++i)
    records.emplace_back(aList.Items(i).StartGlyph, aList.Items(i).EndGlyph, aList.Items(i).Data);
  return records;
}

using R = std::tuple<int32_t, int32_t, int32_t>;

TEST(GlyphRanges, RunsFollowTheListOrder) {
  TClassRangeList list;
  list.Assign(Glyphs({5, 6, 7, 9}));
  EXPECT_EQ(Records(list), (std::vector<R>{{5, 7, 0}, {9, 9, 0}}));

  TClassRangeList reversed;
  reversed.SetClassId(4);
  reversed.Assign(Glyphs({7, 6, 5, 5}));
  // Only a step of +1 extends a run; falling or repeated ids each start a new one.
  EXPECT_EQ(Records(reversed), (std::vector<R>{{7, 7, 4}, {6, 6, 4}, {5, 5, 4}, {5, 5, 4}}));

  // 65535 is never followed by 0 in one run.
  TClassRangeList top;
  top.Assign(Glyphs({65534, 65535, 0}));
  EXPECT_EQ(Records(top), (std::vector<R>{{65534, 65535, 0}, {0, 0, 0}}));

  TClassRangeList empty;
  empty.Assign(TGlyphIdList());
  EXPECT_EQ(empty.Count(), 0);
}

TEST(GlyphRanges, CoverageIndexesCountOnAndRestartAfterSorting) {
  TCoverageRangeList list;
  list.Assign(Glyphs({3, 4, 5, 10, 11}));
  EXPECT_EQ(Records(list), (std::vector<R>{{3, 5, 0}, {10, 11, 3}}));
  // Assign appends, and the index counts on: 3 + 2 glyphs come before glyph 20, so it gets 5.
  list.Assign(Glyphs({20}));
  EXPECT_EQ(Records(list), (std::vector<R>{{3, 5, 0}, {10, 11, 3}, {20, 20, 5}}));

  TCoverageRangeList unsorted;
  unsorted.Assign(Glyphs({10, 11, 3, 4, 5}));
  EXPECT_EQ(Records(unsorted), (std::vector<R>{{10, 11, 0}, {3, 5, 2}}));
  // Sorting renumbers: 3..5 goes from 2 to 0, and 10..11 from 0 to 3.
  unsorted.SortByRange();
  EXPECT_EQ(Records(unsorted), (std::vector<R>{{3, 5, 0}, {10, 11, 3}}));
}

TEST(GlyphRanges, PairListAnswersTheFirstClassOfAGlyph) {
  glyph_ranges::TGlyphClassList pairs;
  pairs.AddGlyphList(Glyphs({9, 4}), 2);
  pairs.AddGlyphList(Glyphs({1}), 1);
  pairs.SortByGlyphId();
  ASSERT_EQ(pairs.Count(), 3);
  EXPECT_EQ(pairs.Items(0).GlyphId, 1);
  EXPECT_EQ(pairs.Items(2).GlyphId, 9);
  EXPECT_EQ(pairs.GlyphClass(4), 2);
  EXPECT_EQ(pairs.GlyphClass(1), 1);
  // A glyph in no pair has class 0.
  EXPECT_EQ(pairs.GlyphClass(5), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

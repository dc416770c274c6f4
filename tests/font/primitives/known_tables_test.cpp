/*
 * Checks two lookup tables: sfnt table tags to kind numbers, and variation axis tags to display
 * names. Both compare the tag exactly, including case and blanks, and an unknown tag gives kind 0
 * or an empty name.
 */
#include "font/primitives/known_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(KnownTables, KindsByExactTag) {
  EXPECT_EQ(TableTagToKind("glyf"), 5);
  EXPECT_EQ(TableTagToKind("cvt "), 2);
  EXPECT_EQ(TableTagToKind("cvt"), 0);  // the blank belongs to the tag
  EXPECT_EQ(TableTagToKind("GLYF"), 0);
  EXPECT_EQ(TableTagToKind("OS/2"), 19);
  EXPECT_EQ(TableTagToKind(TTag(std::string_view("TSI\xA9", 4))), 87);
  EXPECT_EQ(TableTagToKind("clas"), 101);

  // Kinds 1..101 without 16, each once; tags unique.
  std::set<int> kinds;
  std::set<std::string> tags;
  for (const TKnownTable& table : KnownTables()) {
    kinds.insert(table.Kind);
    tags.insert(std::string(table.Tag.Bytes()));
    EXPECT_EQ(table.Tag.Length(), 4);
  }
  // A hundred distinct numbers from 1 to 101 with 16 absent leave no other gap, so the sizes and
  // the two ends prove the numbering complete.
  EXPECT_EQ(KnownTables().size(), 100u);
  EXPECT_EQ(kinds.size(), 100u);
  EXPECT_EQ(tags.size(), 100u);
  EXPECT_EQ(*kinds.begin(), 1);
  EXPECT_EQ(*kinds.rbegin(), 101);
  EXPECT_EQ(kinds.count(16), 0u);
}

TEST(KnownTables, AxisNames) {
  std::string name = "old";
  EXPECT_TRUE(TryGetAxisName("wght", name));
  EXPECT_EQ(name, "Weight");
  EXPECT_TRUE(TryGetAxisName("XTFI", name));
  EXPECT_EQ(name, "X transparent figures");
  EXPECT_FALSE(TryGetAxisName("WGHT", name));
  // A failed lookup clears the earlier name instead of leaving it.
  EXPECT_EQ(name, "");
  EXPECT_FALSE(TryGetAxisName("wgh", name));

  ASSERT_EQ(KnownAxes().size(), 39u);
  int official = 0;
  for (const TAxisRecord& axis : KnownAxes()) official += axis.Official;
  EXPECT_EQ(official, 5);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

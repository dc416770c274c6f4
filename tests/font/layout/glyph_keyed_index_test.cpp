// The glyph-keyed index the lookups search at every glyph of a run: the
// glyphs present are found with their value (the first of a glyph listed
// again), the absent ones not, whether the digest or the search turns them
// away.
#include "font/layout/context/glyph_keyed_index.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Keys are only compared, never read: slots of one block, 16 bytes apart
// like the allocations glyphs live in.
class TGlyphSlots {
 public:
  explicit TGlyphSlots(size_t aCount) : fSlots(aCount) {}
  const TGlyphContainer* operator[](size_t aIndex) const {
    return reinterpret_cast<const TGlyphContainer*>(fSlots[aIndex].data());
  }
  size_t Count() const { return fSlots.size(); }

 private:
  struct alignas(16) TSlot : std::array<std::byte, 16> {};
  std::vector<TSlot> fSlots;
};

TEST(GlyphKeyedIndex, FindsThePresentGlyphsAndNoneOfTheAbsent) {
  const struct {
    const char* name;
    size_t slots;
    bool (*present)(size_t aSlot);
  } cases[] = {
      {"empty", 8, [](size_t) { return false; }},
      {"one", 8, [](size_t s) { return s == 7; }},
      {"a few, the ends absent", 64, [](size_t s) { return s % 7 == 3; }},
      {"the ends present", 64, [](size_t s) { return s % 9 == 0 || s == 63; }},
      // A thousand glyphs, twice the digest's bits, set practically every
      // bit of it: the absent ones between them pass it and the search
      // turns them away.
      {"dense, every other one", 2048, [](size_t s) { return s % 2 == 1; }},
      {"dense, two of three", 1500, [](size_t s) { return s % 3 != 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGlyphSlots glyphs(c.slots);
    std::vector<TGlyphKeyedIndex<int32_t>::TEntry> entries;
    std::vector<bool> present(c.slots, false);
    // Added from the last back, so that the index sorts them.
    for (size_t s = c.slots; s-- > 0;) {
      if (!c.present(s)) continue;
      present[s] = true;
      entries.emplace_back(glyphs[s], static_cast<int32_t>(s) * 10);
    }
    TGlyphKeyedIndex<int32_t> index;
    index.Assign(entries);
    size_t found = 0;
    for (size_t s = 0; s < c.slots; ++s) {
      const int32_t* value = index.Find(glyphs[s]);
      if (!present[s]) {
        EXPECT_EQ(value, nullptr) << "slot " << s;
        continue;
      }
      ASSERT_NE(value, nullptr) << "slot " << s;
      EXPECT_EQ(*value, static_cast<int32_t>(s) * 10) << "slot " << s;
      ++found;
    }
    EXPECT_EQ(found, entries.size());
  }
  // An index knows nothing before it is given entries.
  const TGlyphSlots one(1);
  EXPECT_EQ(TGlyphKeyedIndex<int32_t>().Find(one[0]), nullptr);
}

TEST(GlyphKeyedIndex, AGlyphListedAgainKeepsItsFirstValue) {
  const TGlyphSlots glyphs(4);
  TGlyphKeyedIndex<std::string> index;
  index.Assign({{glyphs[2], "first c"},
                {glyphs[0], "first a"},
                {glyphs[2], "second c"},
                {glyphs[0], "second a"},
                {glyphs[2], "third c"}});
  ASSERT_NE(index.Find(glyphs[0]), nullptr);
  EXPECT_EQ(*index.Find(glyphs[0]), "first a");
  ASSERT_NE(index.Find(glyphs[2]), nullptr);
  EXPECT_EQ(*index.Find(glyphs[2]), "first c");
  EXPECT_EQ(index.Find(glyphs[1]), nullptr);
  EXPECT_EQ(index.Find(glyphs[3]), nullptr);
  // Assigned again, the index holds the new entries only.
  index.Assign({{glyphs[1], "b"}});
  EXPECT_EQ(index.Find(glyphs[0]), nullptr);
  ASSERT_NE(index.Find(glyphs[1]), nullptr);
  EXPECT_EQ(*index.Find(glyphs[1]), "b");
}

TEST(GlyphKeyedIndex, ListsKeepTheNumbersInTheOrderAddedWithoutRepeatsInARow) {
  const TGlyphSlots glyphs(4);
  TGlyphKeyedLists lists;
  for (const auto& [slot, number] : std::vector<std::pair<size_t, int32_t>>{
           {2, 5}, {0, 1}, {2, 5}, {2, 3}, {0, 1}, {0, 4}, {2, 5}, {3, 0}})
    lists.Add(glyphs[slot], number);
  lists.Build();
  const auto numbers = [&lists](const TGlyphContainer* aGlyph) {
    const auto [first, last] = lists.Find(aGlyph);
    return std::vector<int32_t>(first, last);
  };
  EXPECT_EQ(numbers(glyphs[0]), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(numbers(glyphs[1]), (std::vector<int32_t>{}));
  EXPECT_EQ(numbers(glyphs[2]), (std::vector<int32_t>{5, 3, 5}));
  EXPECT_EQ(numbers(glyphs[3]), (std::vector<int32_t>{0}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

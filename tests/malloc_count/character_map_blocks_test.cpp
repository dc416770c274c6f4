// The character map by malloc's count of blocks: a map of many characters
// (a fallback font maps all of Unicode) is made in a few blocks, not one an
// entry.
#include <gtest/gtest.h>

#include <cstdint>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "malloc_count/malloc_interposer.h"
#include "support/character_map_fixture.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

constexpr int32_t kCharacters = 100000;

TEST(CharacterMapBlocks, ACopyOfAMapOfManyCharactersAndEntriesMadeAgainTakeAFewBlocks) {
  TFontContainer source;
  TFontContainer copy;
  testing_support::MakeManyCharacters(source, copy, kCharacters);
  TCharacterList& map = copy.Characters();

  // (The glyphs' code-point lists grow by doubling: a few dozen blocks.)
  malloc_count::Start();
  map.Assign(source.Characters());
  malloc_count::Stop();
  EXPECT_LE(malloc_count::BlocksMade(), 300);
  ASSERT_EQ(map.Count(), kCharacters);
  EXPECT_EQ(map.Last().Codepoint(), kCharacters - 1);
  EXPECT_EQ(copy.Glyph(3)->MapCount(), kCharacters / 3);

  // The entries freed leave slots the entries made again take.
  constexpr int32_t kAgain = 1000;
  for (int32_t i = kCharacters - kAgain; i < kCharacters; ++i) map.GetItem(i).MarkForDeletion();
  malloc_count::Start();
  map.DeleteMarkedForDeletion();
  for (int32_t codepoint = kCharacters - kAgain; codepoint < kCharacters; ++codepoint)
    map.Add(codepoint, 1 + codepoint % 3);
  malloc_count::Stop();
  // (The list of free slots grows by doubling.)
  EXPECT_LE(malloc_count::BlocksMade(), 50);
  EXPECT_EQ(map.Count(), kCharacters);
  EXPECT_EQ(copy.Glyph(1)->MapCount() + copy.Glyph(2)->MapCount() + copy.Glyph(3)->MapCount(), kCharacters);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

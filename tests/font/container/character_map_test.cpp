// The character map: sorted entries that keep their glyphs' code points in
// step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;
using container_test::CodePointsOf;
using container_test::MapOf;
using container_test::TListening;
using container_test::TRecorder;

TEST(CharacterMap, FindGivesTheFirstOfRepeatedEntriesOrTheInsertionPoint) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TCharacterList& map = font.Characters();
  int32_t index = -1;
  EXPECT_FALSE(map.Find(0x41, index));
  EXPECT_EQ(index, 0);

  font.AddCharacter(0x20, 0);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x61, 0);
  font.AddCharacter(0x41, 2);  // a repeat goes before the entry there
  EXPECT_EQ(MapOf(map), (std::vector<int64_t>{0x20, 0x41, 0x41, 0x61}));
  EXPECT_EQ(map.GetItem(1).Glyph(), font.Glyph(2));
  EXPECT_TRUE(map.Find(0x41, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(map.Find(0x42, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(map.Find(0x10, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(map.Add(0x30, 0), 1);
  EXPECT_EQ(CodePointsOf(*font.Glyph(0)), (std::vector<int32_t>{0x20, 0x61, 0x30}));
  EXPECT_THROW(map.Add(0x31, 3), EArgumentOutOfRangeException);
  EXPECT_EQ(map.Count(), 5);

  // RemoveDuplicates keeps the first entry of each code point; the glyph of
  // the freed one loses that code point once.
  EXPECT_TRUE(map.RemoveDuplicates());
  EXPECT_EQ(MapOf(map), (std::vector<int64_t>{0x20, 0x30, 0x41, 0x61}));
  EXPECT_EQ(map.GetItem(2).Glyph(), font.Glyph(2));
  EXPECT_TRUE(CodePointsOf(*font.Glyph(1)).empty());
  EXPECT_FALSE(map.RemoveDuplicates());
}

TEST(CharacterMap, EntriesTakenOutAreParkedUntilTheUpdateEnds) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x42, 1);
  std::vector<std::string> log;
  TRecorder recorder(log);
  TListening listening(font, recorder);

  font.BeginUpdate();
  TCharacterContainer* entry = font.CharacterByCodepoint(0x41);
  ASSERT_NE(entry, nullptr);
  font.RemoveCharacter(entry);
  EXPECT_EQ(entry->Codepoint(), -1);  // parked, still alive
  EXPECT_EQ(CodePointsOf(*font.Glyph(1)), (std::vector<int32_t>{0x42}));
  EXPECT_TRUE(font.Glyph(1)->States().Contains(gsPropertyChanged));
  EXPECT_EQ(font.CharacterByCodepoint(0x41), nullptr);
  font.EndUpdate(true);
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 1", "end"}));

  // Outside an update each removal runs in an update of its own.
  log.clear();
  font.RemoveCharacter(font.CharacterByCodepoint(0x42));
  EXPECT_TRUE(CodePointsOf(*font.Glyph(1)).empty());
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 1", "end"}));
  EXPECT_FALSE(font.IsUpdating());

  font.BeginUpdate();
  font.AddCharacter(0x43, 0);
  font.AddCharacter(0x44, 0);
  font.AddCharacter(0x45, 1);
  font.EndUpdate(false);
  log.clear();
  TIntegerList codepoints;
  codepoints.AddRange({0x44, 0x50, 0x43});
  font.DeleteCharactersByCodepoint(codepoints);
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x45}));
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "properties 0", "end"}));
}

TEST(CharacterMap, DeletingTheEntriesOfAGlyphNeedsNoUpdate) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.BeginUpdate();
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0xC0, 1);
  font.AddCharacter(0x42, 0);
  font.EndUpdate(false);
  font.DeleteByGlyph(font.Glyph(1));
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x42}));
  EXPECT_EQ(font.Glyph(1)->MapCount(), 0);
  EXPECT_FALSE(font.Glyph(1)->States().Contains(gsPropertyChanged));
  font.Glyph(0)->ClearCodePoints();
  EXPECT_EQ(font.Characters().Count(), 0);

  // Entries of glyphs marked for deletion go with DeleteMarkedGlyphs.
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x42, 0);
  font.BeginUpdate();
  font.Glyph(1)->MarkForDeletion();
  font.DeleteMarkedGlyphs();
  EXPECT_EQ(MapOf(font.Characters()), (std::vector<int64_t>{0x42}));
  font.EndUpdate(false);
  EXPECT_EQ(font.GlyphCount(), 1);
}

TEST(CharacterMap, CodePointsOfAGlyph) {
  TFontContainer font;
  AddNamedGlyphs(font, 1);
  TGlyphContainer& glyph = *font.Glyph(0);
  EXPECT_EQ(glyph.FirstCodePoint(), -1);
  EXPECT_EQ(glyph.PreferredCodePoint(), -1);
  struct TCase {
    std::vector<int32_t> CodePoints;
    int32_t Preferred;
  };
  const TCase cases[] = {{{0x0D, 0x41}, 0x41},   {{0x0D, 0x09}, 0x09},   {{0x05, 0x03}, 0x05},
                         {{0x09, 0xE001}, 0xE001}, {{0x62, 0x41}, 0x41}, {{0xE001, 0x62, 0x41}, 0x41}};
  for (const TCase& c : cases) {
    glyph.ClearCodePoints();
    TIntegerList list;
    for (const int32_t codepoint : c.CodePoints) list.Add(codepoint);
    font.AddCharacters(list, 0);
    EXPECT_EQ(glyph.FirstCodePoint(), *std::min_element(c.CodePoints.begin(), c.CodePoints.end()));
    EXPECT_EQ(glyph.PreferredCodePoint(), c.Preferred);
  }
  EXPECT_EQ(CodePointsOf(glyph), (std::vector<int32_t>{0x41, 0x62, 0xE001}));  // sorted in place
  EXPECT_TRUE(glyph.IsMapped());
  EXPECT_TRUE(glyph.MappedToUnicodeCodepoint());

  TCharacterRange range;
  font.AddCharacter(0x30, 0);
  glyph.AddCharactersToRange(range);
  ASSERT_EQ(range.Count(), 4);
  EXPECT_EQ(range.Items(0)->Codepoint(), 0x41);
  EXPECT_EQ(range.Items(3)->Codepoint(), 0x30);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

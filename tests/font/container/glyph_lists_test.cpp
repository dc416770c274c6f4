// Glyph lists that own their glyphs or only refer to them.
#include <gtest/gtest.h>

#include "container_test_support.h"
#include "font/container/glyph_lists.h"

namespace quillane {
namespace {

TEST(GlyphListEx, IdentityOrderAnswersMembership) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 4);
  TGlyphListEx list(false);
  for (const int32_t i : {3, 0, 2}) list.Add(font.Glyph(i));
  EXPECT_FALSE(list.Sorted());
  int32_t index = -1;
  EXPECT_TRUE(list.Find(font.Glyph(2), index));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Items(index), font.Glyph(2));
  EXPECT_FALSE(list.ExistsEx(font.Glyph(1)));
  EXPECT_TRUE(list.AddUnique(font.Glyph(1)));
  EXPECT_FALSE(list.AddUnique(font.Glyph(1)));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Count(), 4);
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LT(list.Items(i - 1), list.Items(i));
  list.Delete(0);  // a view frees nothing
  EXPECT_EQ(font.GlyphCount(), 4);
  EXPECT_THROW(list.Items(3), EArgumentOutOfRangeException);
}

TEST(GlyphListEx, AnOwningListFreesWhatItHoldsButNotWhatItHandsOut) {
  TFontContainer font;
  TGlyphListEx owning(true);
  owning.Add(font.CreateTempGlyph().release());
  owning.Add(font.CreateTempGlyph().release());
  owning.Add(font.CreateTempGlyph().release());
  std::unique_ptr<TGlyphContainer> extracted(owning.Extract(1));
  EXPECT_EQ(owning.Count(), 2);
  owning.Delete(0);
  EXPECT_EQ(owning.Count(), 1);
  EXPECT_THROW(owning.Insert(5, font.CreateTempGlyph().release()), EArgumentOutOfRangeException);
  EXPECT_EQ(extracted->FontContainer(), &font);
}

TEST(UniVarSequences, SequencesOfDeletedGlyphsGo) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 2);
  TUniVarSequences& sequences = font.UniVarSequences();
  sequences.AddSequence(0x4E00, 0xFE00, font.Glyph(0));
  sequences.AddSequence(0x4E00, 0xFE01, font.Glyph(1));
  sequences.AddSequence(0x4E00, 0xFE00, font.Glyph(1));  // repeats are allowed
  EXPECT_TRUE(sequences.Exists(0x4E00, 0xFE01));
  EXPECT_FALSE(sequences.Exists(0x4E01, 0xFE01));
  font.BeginUpdate();
  font.Glyph(1)->MarkForDeletion();
  sequences.DeleteMarkedGlyphs();
  font.EndUpdate(false);
  ASSERT_EQ(sequences.Count(), 1);
  EXPECT_EQ(sequences.Items(0).Glyph, font.Glyph(0));
}

}  // namespace
}  // namespace quillane

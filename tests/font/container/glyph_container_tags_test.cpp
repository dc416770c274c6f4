/*
 * Checks that a glyph's tag colour is looked up through its font's tag table on each call, so
 * resetting the table recolours a glyph whose index is still 1.
 */
#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(GlyphContainerTags, GlyphTagsReferToTheFontsTableAndMarkTheGlyph) {
  TFontContainer font;
  ASSERT_EQ(font.Tags().Count(), 5);
  TGlyphContainer glyph(font);
  EXPECT_TRUE(glyph.States().Contains(gsNew));
  EXPECT_FALSE(glyph.States().Contains(gsTagChanged));

  glyph.TagObject().SetTagIndex(1);
  EXPECT_TRUE(glyph.States().Contains(gsTagChanged));
  EXPECT_EQ(glyph.TagObject().TagColor(), 0xFFFFC066u);

  font.Tags().InitGlyphs();
  EXPECT_EQ(glyph.TagObject().TagColor(), 0xFFFDB149u);  // positions are the identity of tags
  font.ClearAll();
  EXPECT_EQ(font.Tags().Count(), 5);
  EXPECT_EQ(glyph.TagObject().TagColor(), 0xFFFFC066u);

  // Built as temporary, a glyph starts without gsNew, unlike the one above.
  TGlyphContainer temp(font, true);
  EXPECT_FALSE(temp.States().Contains(gsNew));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

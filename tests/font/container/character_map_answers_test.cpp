// The character map's answers that come from the Unicode data: invalid,
// undefined and non-visual code points, completeness of the glyphs, the
// first and last character, and the Unicode branch of adding a character.
#include <gtest/gtest.h>

#include <string>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "support/font_data_fixture.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_test_support.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class CharacterMapAnswers : public testing_support::FontDataTest {
 protected:

  // A new font of that encoding with one extra glyph (index 2) mapped to
  // every code point given.
  void MakeFont(bool aIsSymbol, std::initializer_list<int64_t> aCodepoints) {
    fFont.Init(aIsSymbol, 0);
    fFont.BeginUpdate();
    fFont.AddGlyph();
    for (const int64_t codepoint : aCodepoints) fFont.Characters().Add(codepoint, 2);
    fFont.EndUpdate(false);
  }
  const TCharacterContainer& Entry(int64_t aCodepoint) {
    int32_t index = 0;
    EXPECT_TRUE(fFont.Characters().Find(aCodepoint, index)) << aCodepoint;
    return fFont.Characters().GetItem(index);
  }

  TFontContainer fFont;
};

TEST_F(CharacterMapAnswers, UnicodeFont) {
  MakeFont(false, {0x0A, 0x01, 0x1D, 0x7F, 0x41, 0x378, 0x4E01, 0xD7A4, 0xFFFE, 0xFDD0, 0xD800, 0x10FFFF, 0x110000,
                   0x200B, 0xE000});
  const struct {
    int64_t codepoint;
    bool invalid, undefined, nonVisual;
  } cases[] = {
      {0x0A, false, false, true},   // a control the font maps: never undefined
      {0x1D, false, false, true},
      {0x01, false, true, true},    // other controls are undefined
      {0x7F, false, true, true},
      {0x20, false, false, true},   // mapped by Init
      {0xA0, false, false, true},
      {0x41, false, false, false},
      {0x378, false, true, false},  // unassigned in a block with names
      {0x4E01, false, false, false},
      {0xD7A4, false, true, false}, // beyond the last syllable
      {0xFFFE, true, true, false},
      {0xFDD0, true, true, false},
      {0xD800, true, false, false}, // a surrogate in its own block
      {0x10FFFF, true, true, false},
      {0x110000, true, true, false},
      {0x200B, false, false, true},
      {0xE000, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("U+%.4x", {static_cast<int32_t>(c.codepoint)}));
    const TCharacterContainer& entry = Entry(c.codepoint);
    EXPECT_EQ(entry.IsInvalid(), c.invalid);
    EXPECT_EQ(entry.IsUndefined(), c.undefined);
    EXPECT_EQ(entry.IsNonVisualChar(), c.nonVisual);
    EXPECT_EQ(entry.MissingOutlines(), !c.nonVisual);
  }
}

TEST_F(CharacterMapAnswers, SymbolFont) {
  MakeFont(true, {0xEFFF, 0xF000, 0xF041, 0xF100, 0xF101, 0x41});
  const struct {
    int64_t codepoint;
    bool invalid, nonVisual;
  } cases[] = {{0xEFFF, true, false}, {0xF000, false, false}, {0xF020, false, true}, {0xF041, false, false},
               {0xF100, false, false}, {0xF101, true, false},  {0x41, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("U+%.4x", {static_cast<int32_t>(c.codepoint)}));
    const TCharacterContainer& entry = Entry(c.codepoint);
    EXPECT_EQ(entry.IsInvalid(), c.invalid);
    EXPECT_FALSE(entry.IsUndefined());
    EXPECT_EQ(entry.IsNonVisualChar(), c.nonVisual);
  }
}

TEST_F(CharacterMapAnswers, AnswersFollowCodepointChangesButNotTheEncoding) {
  MakeFont(false, {0x41});
  TCharacterContainer& entry = fFont.Characters().GetItem(0);
  ASSERT_EQ(entry.Codepoint(), 0x20);  // Init's space comes first
  EXPECT_TRUE(entry.IsNonVisualChar());
  fFont.BeginUpdate();
  entry.ChangeCodepoint(0x21);
  fFont.EndUpdate(false);
  EXPECT_FALSE(entry.IsNonVisualChar());
  // The cached answers stay when the font switches its encoding.
  const TCharacterContainer& a = Entry(0x41);
  EXPECT_FALSE(a.IsInvalid());
  fFont.SetIsSymbol(true);
  EXPECT_FALSE(a.IsInvalid());
}

TEST_F(CharacterMapAnswers, CompletenessOfTheGlyph) {
  MakeFont(false, {0x41});
  // Glyph 2 has an empty outline: a visual character misses it.
  EXPECT_TRUE(Entry(0x41).IsIncomplete());
  EXPECT_FALSE(Entry(0x41).IsOvercomplete());
  // The space glyph is empty as a non-visual character should be.
  EXPECT_FALSE(Entry(0x20).IsIncomplete());
  EXPECT_FALSE(Entry(0x20).IsOvercomplete());

  fFont.BeginUpdate();
  fFont.Glyph(1)->Layers().MainOutline()->Elements().AddPath(outline_test::Square(0, 0, 100));
  fFont.EndUpdate(false);
  // A space with an outline is overcomplete; outlines make it complete.
  EXPECT_TRUE(Entry(0x20).IsOvercomplete());
  EXPECT_FALSE(Entry(0x20).IsIncomplete());

  // A glyph without layers is incomplete, never overcomplete.
  TFontContainer bare;
  bare.SetGlyphCount(1);
  bare.Characters().Add(0x20, 0);
  EXPECT_TRUE(bare.Characters().First().IsIncomplete());
  EXPECT_FALSE(bare.Characters().First().IsOvercomplete());
  bare.Characters().Clear();
}

TEST_F(CharacterMapAnswers, FirstAndLastCharacter) {
  fFont.Init(false, 0);
  fFont.BeginUpdate();
  fFont.Characters().Clear();
  for (int32_t i = 0; i < 4; ++i) fFont.AddGlyph();
  fFont.AddCharacter(0x0000, 0);
  fFont.AddCharacter(0x41, 5);
  fFont.EndUpdate(false);
  int32_t first = -9, last = -9, firstGlyph = -9, lastGlyph = -9;
  fFont.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);
  EXPECT_EQ(first, 0x41);
  EXPECT_EQ(last, 0x41);
  EXPECT_EQ(firstGlyph, 5);
  EXPECT_EQ(lastGlyph, 5);

  fFont.BeginUpdate();
  fFont.AddCharacter(0x20, 1);
  fFont.AddCharacter(0x7A, 3);
  fFont.AddCharacter(0x10FFFF, 0);
  fFont.EndUpdate(false);
  fFont.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);
  EXPECT_EQ(first, 0x20);
  EXPECT_EQ(firstGlyph, 1);
  EXPECT_EQ(last, 0x7A);
  EXPECT_EQ(lastGlyph, 3);

  fFont.BeginUpdate();
  fFont.Characters().Clear();
  fFont.EndUpdate(false);
  fFont.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);
  EXPECT_EQ((std::vector<int32_t>{first, last, firstGlyph, lastGlyph}), (std::vector<int32_t>{0, 0, -1, -1}));
}

TEST_F(CharacterMapAnswers, AssignMapsTheSameGlyphIndexes) {
  MakeFont(false, {0x41, 0x42});
  TFontContainer other;
  other.Init(false, 0);
  other.BeginUpdate();
  other.AddGlyph();
  other.Characters().Assign(fFont.Characters());
  other.EndUpdate(false);
  ASSERT_EQ(other.Characters().Count(), fFont.Characters().Count());
  for (int32_t i = 0; i < other.Characters().Count(); ++i) {
    EXPECT_EQ(other.Characters().GetItem(i).Codepoint(), fFont.Characters().GetItem(i).Codepoint());
    EXPECT_EQ(other.Characters().GetItem(i).Glyph()->GlyphIndex(), fFont.Characters().GetItem(i).Glyph()->GlyphIndex());
    EXPECT_EQ(other.Characters().GetItem(i).Glyph()->FontContainer(), &other);
  }
  EXPECT_EQ(other.Glyph(2)->MapCount(), 2);
  // A glyph index the target lacks raises.
  TFontContainer small;
  small.Init(false, 0);
  small.BeginUpdate();
  EXPECT_THROW(small.Characters().Assign(fFont.Characters()), EArgumentOutOfRangeException);
  small.EndUpdate(false);
}

TEST_F(CharacterMapAnswers, AddCharacterExUsesTheCharacterData) {
  fFont.Init(false, 0);
  fFont.BeginUpdate();
  TGlyphContainer* a = fFont.AddCharacterEx(0x41);
  TGlyphContainer* acute = fFont.AddCharacterEx(0x301);
  TGlyphContainer* unknown = fFont.AddCharacterEx(0x378);
  const double defaultAdvance = fFont.AddGlyph()->Layers().DefaultMaster()->Metrics().ValueAW();
  fFont.EndUpdate(false);
  EXPECT_EQ(a->OTType(), gotBase);
  EXPECT_EQ(a->Layers().DefaultMaster()->Metrics().ValueAW(), 1229);
  EXPECT_EQ(acute->OTType(), gotMark);
  EXPECT_EQ(acute->Layers().DefaultMaster()->Metrics().ValueAW(), defaultAdvance);
  EXPECT_EQ(unknown->OTType(), gotAuto);
  EXPECT_EQ(unknown->Layers().DefaultMaster()->Metrics().ValueAW(), defaultAdvance);
  EXPECT_EQ(fFont.GlyphIndexByCodepoint(0x301), acute->GlyphIndex());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// Glyph lists that own their glyphs or only refer to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/glyph_lists.h"
#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Find puts the list into address order as a side effect. Indexes taken before the first search
// are therefore no longer valid after it.
TEST(GlyphListEx, IdentityOrderAnswersMembership) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 4);
  TGlyphListEx list(false);
  // Added out of order on purpose, so that the sorting by Find is needed.
  for (const int32_t i : {3, 0, 2}) list.Add(font.Glyph(i));
  EXPECT_FALSE(list.Sorted());
  int32_t index = -1;
  EXPECT_TRUE(list.Find(font.Glyph(2), index));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Items(index), font.Glyph(2));
  EXPECT_FALSE(list.ExistsEx(font.Glyph(1)));
  // In a sorted list AddUnique inserts at the proper place and keeps the order; for a glyph
  // already present it returns false and adds nothing.
  EXPECT_TRUE(list.AddUnique(font.Glyph(1)));
  EXPECT_FALSE(list.AddUnique(font.Glyph(1)));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Count(), 4);
  // Strictly ascending addresses prove both the order and the absence of duplicates.
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LT(list.Items(i - 1), list.Items(i));
  list.Delete(0);  // a view frees nothing
  EXPECT_EQ(font.GlyphCount(), 4);
  // Three items are left after the deletion, so 2 is the last valid index.
  EXPECT_THROW(list.Items(3), EArgumentOutOfRangeException);
}

TEST(GlyphListEx, AnOwningListFreesWhatItHoldsButNotWhatItHandsOut) {
  // Declared before the list and the extracted glyph, so the font is destroyed after the glyphs
  // that refer to it.
  TFontContainer font;
  TGlyphListEx owning(true);
  // The list takes ownership, hence the release of the unique pointer.
  owning.Add(font.CreateTempGlyph().release());
  owning.Add(font.CreateTempGlyph().release());
  owning.Add(font.CreateTempGlyph().release());
  // Extract hands ownership back to the caller. Holding the glyph in a unique pointer frees it
  // once, independently of the list.
  std::unique_ptr<TGlyphContainer> extracted(owning.Extract(1));
  EXPECT_EQ(owning.Count(), 2);
  owning.Delete(0);
  EXPECT_EQ(owning.Count(), 1);
  // One item is left, so index 5 is beyond the end and is refused.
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
  // Sequences are recognised by the mark on their glyph, so this runs while the glyph still
  // exists. Two of the three refer to glyph 1 and go.
  sequences.DeleteMarkedGlyphs();
  font.EndUpdate(false);
  ASSERT_EQ(sequences.Count(), 1);
  EXPECT_EQ(sequences.Items(0).Glyph, font.Glyph(0));
}

TEST(GlyphContainerList, UniqueAdditionsReferencesAndMatches) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 3);
  TGlyphContainerList list;
  list.AddUnique(font.Glyph(1));
  list.AddUnique(font.Glyph(1));
  TGlyphContainerList other;
  other.Add(font.Glyph(0));
  other.Add(font.Glyph(1));
  // Glyph 1 is already listed, so only glyph 0 is appended; the order is now 1, 0.
  list.AddUniqueRange(other);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1), font.Glyph(0));

  TGlyphContainerList copy;
  copy.Add(font.Glyph(2));
  // Assign replaces the content: glyph 2 is not in the copy any more, or Matches would fail.
  copy.Assign(list);
  EXPECT_TRUE(copy.Matches(list));
  EXPECT_FALSE(other.Matches(list));  // the same glyphs in another order

  // The count kept in a glyph rises once per listing, not once per list, so glyph 1 reaches 2.
  other.Add(font.Glyph(1));  // glyph 1 listed twice
  EXPECT_FALSE(other.IsReferenced());
  other.ReferenceGlyphs();
  EXPECT_EQ(font.Glyph(1)->ReferenceCount(), 2);
  EXPECT_TRUE(other.IsReferenced());
  other.ClearReferences();
  EXPECT_FALSE(other.IsReferenced());
}

// Gives each test a font with glyph 0 named a and glyph 1 named uni4E00.alt, plus a temporary
// directory. Lines in a sequence file refer to glyphs by these names.
class UniVarSequenceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fFont.BeginUpdate();
    fFont.AddGlyph()->SetName("a");
    fFont.AddGlyph()->SetName("uni4E00.alt");
    fFont.EndUpdate(false);
  }

  // Renders the sequences as text, in list order and with the glyph's name, so that a failed
  // comparison shows what was read.
  std::vector<std::string> Sequences() const {
    std::vector<std::string> result;
    const TUniVarSequences& sequences = fFont.UniVarSequences();
    for (int32_t i = 0; i < sequences.Count(); ++i) {
      const TUniVarSequence& s = sequences.Items(i);
      result.push_back(Format("%x %x %s", {s.Base, s.Selector, s.Glyph->Name()}));
    }
    return result;
  }

  TFontContainer fFont;
  quillane::testing::TTempDir fDir;
};

// Lines that do not parse are passed over without an error; only a file that cannot be opened
// raises one.
TEST_F(UniVarSequenceFile, ReadsGoodLinesAndSkipsTheRest) {
  // A comment; hexadecimal; decimal; a double blank; an unknown glyph.
  const std::string file = fDir.Write("uvs.txt",
                                      "# comment $4E00 $FE00 a\r\n$4E00 $FE00 a\r\n19968 65024 a\r\n"
                                      "$4E00  $FE00 a\r\n$4E00 $FE01 b\r\n");
  TUniVarSequences& sequences = fFont.UniVarSequences();
  sequences.AddSequence(1, 2, fFont.Glyph(1));  // reading empties the list
  sequences.LoadFromFile(file);
  // 19968 and 65024 are 0x4E00 and 0xFE00 in decimal, so two lines give the same sequence and both
  // are kept.
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"4E00 FE00 a", "4E00 FE00 a"}));

  TStringList lines;
  // The first six lines fail: negative or non-numeric values, missing fields, a leading blank. The
  // last two are accepted, because words after the name are ignored and a tab after the base does
  // no harm.
  for (const char* line : {"-1 $FE00 a", "$4E00 -5 a", "x $FE00 a", "$4E00", "$4E00 $FE00", " $4E00 $FE00 a",
                           "$3000 $FE00 a trailing words", "$3000\t $FE02 a"})
    lines.Add(line);
  sequences.LoadFromStrings(lines);
  // The sequences read from the file before are gone: loading from strings replaces the list as
  // well.
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"3000 FE00 a", "3000 FE02 a"}));

  EXPECT_THROW(sequences.LoadFromFile(fDir / "missing.txt"), Exception);
}

TEST_F(UniVarSequenceFile, WritesOneLinePerSequenceAndReadsItBack) {
  TUniVarSequences& sequences = fFont.UniVarSequences();
  sequences.AddSequence(0x4E00, 0xFE00, fFont.Glyph(1));
  sequences.AddSequence(0x41, 0xFE0F, fFont.Glyph(0));
  sequences.SaveToFile(fDir / "out.txt");
  // Values are written in hexadecimal without padding, as in $41. The two heading lines start with
  // # and are skipped when the file is read back.
  EXPECT_EQ(quillane::testing::ReadWholeFile(fDir / "out.txt"),
            "# Unicode Variation Sequences\r\n# Base Selector GlyphName\r\n$4E00 $FE00 uni4E00.alt\r\n"
            "$41 $FE0F a\r\n");
  sequences.LoadFromFile(fDir / "out.txt");
  EXPECT_EQ(Sequences(), (std::vector<std::string>{"4E00 FE00 uni4E00.alt", "41 FE0F a"}));
}

TEST(UniVarSequences, SortCopyAndBinaryComparison) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 3);
  TUniVarSequences& sequences = font.UniVarSequences();
  sequences.AddSequence(0x4E00, 0xFE01, font.Glyph(2));
  sequences.AddSequence(0x4E00, 0xFE00, font.Glyph(1));
  sequences.AddSequence(0x3000, 0xFE00, font.Glyph(0));

  TMemoryStream stream;
  sequences.SaveToStream(stream);
  // A count of 4 bytes, then 12 bytes per sequence: base, selector and glyph index, 4 bytes each
  // with the high byte first. The first sequence reads 00 00 4E 00, 00 00 FE 01, 00 00 00 02.
  ASSERT_EQ(stream.Size(), 4 + 3 * 12);
  const uint8_t* bytes = stream.Memory();
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16),
            (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0x4E, 0, 0, 0, 0xFE, 1, 0, 0, 0, 2}));

  TFontContainer other;
  container_test::AddNamedGlyphs(other, 3);
  TUniVarSequences& copy = other.UniVarSequences();
  // Sequences are carried over by glyph index, so the copy refers to glyphs of its own font and
  // not to those of the source.
  copy.Assign(sequences);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(0).Glyph, other.Glyph(2));  // this font's glyph at the same index
  EXPECT_TRUE(copy.EqualsBinary(sequences));

  // Orders by base first and by selector within equal bases, so 0x3000 moves to the front and FE00
  // comes before FE01.
  copy.SortByBase();
  EXPECT_FALSE(copy.EqualsBinary(sequences));  // the same sequences in another order
  std::vector<std::pair<int32_t, int32_t>> order;
  for (int32_t i = 0; i < copy.Count(); ++i) order.emplace_back(copy.Items(i).Base, copy.Items(i).Selector);
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{0x3000, 0xFE00}, {0x4E00, 0xFE00}, {0x4E00, 0xFE01}}));

  TFontContainer small;
  container_test::AddNamedGlyphs(small, 2);
  // The first sequence needs glyph index 2, but this font ends at index 1, so the assignment is
  // refused.
  EXPECT_THROW(small.UniVarSequences().Assign(sequences), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

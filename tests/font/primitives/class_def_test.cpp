/*
 * Checks TOTClassDef, a table that sorts glyph ids into numbered classes, by comparing its saved
 * bytes as hex text and by loading it from lists of 16-bit words. Saved runs the table through
 * SaveToStream and Hex, while Load goes the other way through a stream filled in big-endian order.
 * Ids returns a class in stored order, so the tests can see order and duplicates as well as
 * membership. Several tests keep one table through successive steps, so later expectations depend
 * on the earlier calls.
 */
#include "font/primitives/class_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/layout/model/glyph_class.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string Hex(TMemoryStream& aStream) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string text;
  for (int64_t i = 0; i < aStream.Size(); ++i) {
    if (!text.empty()) text += ' ';
    text += kDigits[aStream.Memory()[i] >> 4];
    text += kDigits[aStream.Memory()[i] & 15];
  }
  return text;
}

// The table is taken by non-const reference because saving sorts its classes; Ids called
// afterwards sees the sorted order.
std::string Saved(TOTClassDef& aClassDef) {
  TMemoryStream stream;
  aClassDef.SaveToStream(stream);
  return Hex(stream);
}

void Load(TOTClassDef& aClassDef, std::initializer_list<uint16_t> aWords) {
  TMemoryStream stream;
  for (uint16_t word : aWords) WriteUInt16BE(stream, word);
  // Writing leaves the position at the end of the stream, so without this rewind the load would
  // find no words to read.
  stream.SetPosition(0);
  aClassDef.LoadFromStream(stream);
}

std::vector<GlyphID> Ids(const TOTClassDef& aClassDef, int32_t aClass) { return aClassDef.GetClass(aClass).Items(); }

TEST(ClassDef, WritesTheShorterFormat) {
  struct Case {
    std::vector<std::vector<GlyphID>> Classes;  // classes 1, 2, ...
    const char* Bytes;
  };
  // Format 1 takes 6 bytes plus 2 for each id from lowest to highest; format 2 takes 4 bytes plus
  // 6 for each run of ids in one class. Ids 10 and 12 in two classes cost 12 bytes against 16,
  // with a 0 written for the unclassed 11. Glyph 20, held by classes 1 and 2, is saved under class
  // 1. Ids 0 and 65535 need format 2, since 65536 values overflow the 16-bit count.
  const Case cases[] = {
      {{{10, 11, 12}}, "00 02 00 01 00 0A 00 0C 00 01"},
      {{{10}, {12}}, "00 01 00 0A 00 03 00 01 00 00 00 02"},
      {{{5, 7}}, "00 01 00 05 00 03 00 01 00 00 00 01"},
      {{{5}}, "00 01 00 05 00 01 00 01"},
      // Equal sizes: format 2.
      {{{6, 5}}, "00 02 00 01 00 05 00 06 00 01"},
      // A glyph in two classes cannot be a range record.
      {{{20}, {20}}, "00 01 00 14 00 01 00 01"},
      {{{}, {}}, "00 02 00 00"},
      {{{0, 65535}}, "00 02 00 02 00 00 00 00 00 01 FF FF FF FF 00 01"},
  };
  for (const Case& c : cases) {
    TOTClassDef classDef;
    for (size_t i = 0; i < c.Classes.size(); ++i) {
      // Forcing the class first creates it even when its glyph list is empty, so the case with two
      // empty classes really saves a table that has classes but no glyphs.
      classDef.ForceClass(static_cast<int32_t>(i + 1));
      for (GlyphID glyph : c.Classes[i]) classDef.AddSingle(static_cast<int32_t>(i + 1), glyph);
    }
    EXPECT_EQ(Saved(classDef), c.Bytes);
  }

  TOTClassDef full;
  full.AddSingle(1, 4);
  // ClearFull removes class 0 too, giving a count of 0 where Clear leaves 1. Saving then still
  // writes the format 2 header with no ranges.
  full.ClearFull();
  EXPECT_EQ(full.ClassCount(), 0);
  EXPECT_EQ(Saved(full), "00 02 00 00");
}

TEST(ClassDef, SavingSortsTheClassesInPlace) {
  TOTClassDef classDef;
  classDef.AddSingle(1, 9);
  classDef.AddSingle(1, 3);
  classDef.AddSingle(0, 7);  // class 0 is never written
  classDef.AddSingle(0, 2);
  // Ids 3 and 9 make two ranges, 4 + 2 * 6 = 16 bytes, while format 1 would need 6 + 7 * 2 = 20
  // for ids 3 to 9.
  EXPECT_EQ(Saved(classDef), "00 02 00 02 00 03 00 03 00 01 00 09 00 09 00 01");
  EXPECT_EQ(Ids(classDef, 1), (std::vector<GlyphID>{3, 9}));
  EXPECT_EQ(Ids(classDef, 0), (std::vector<GlyphID>{2, 7}));
}

// A 16-bit glyph count cannot span glyphs 0 to 65535; with the overlap that
// rules out format 2, no format holds the classes.
TEST(ClassDef, ClassesNoFormatHoldsAreRefused) {
  TOTClassDef classDef;
  classDef.AddSingle(1, 0);
  classDef.AddSingle(1, 65535);
  classDef.AddSingle(2, 0);
  TMemoryStream stream;
  try {
    classDef.SaveToStream(stream);
    ADD_FAILURE() << "no exception";
  } catch (const FontException& e) {
    EXPECT_STREQ(e.what(), "TOTClassDef.SaveToStream failed.");
  }
  // A refused save leaves no partial table in the stream.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(ClassDef, ReadsBothFormats) {
  TOTClassDef classDef;
  // The words are format 1, first glyph 100, two glyphs, then their classes 0 and 2. Class 1
  // appears only because the classes below the highest one are created as well.
  Load(classDef, {1, 100, 2, 0, 2});
  EXPECT_EQ(classDef.ClassCount(), 3);
  EXPECT_EQ(Ids(classDef, 0), (std::vector<GlyphID>{100}));
  EXPECT_TRUE(Ids(classDef, 1).empty());
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{101}));
  EXPECT_EQ(classDef.ClassOf(100), 0);
  EXPECT_EQ(classDef.ClassOf(101), 2);
  // A glyph listed with class 0 reports 0, but one the table does not list reports -1, so callers
  // must handle both.
  EXPECT_EQ(classDef.ClassOf(50), -1);

  // Format 2 in file order; a reversed range makes its class but no glyphs.
  Load(classDef, {2, 3, 10, 12, 2, 5, 4, 3, 3, 3, 1});
  // Records are first id, last id and class. The highest class is 3, so with class 0 the count is
  // 4.
  EXPECT_EQ(classDef.ClassCount(), 4);
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{10, 11, 12}));
  EXPECT_TRUE(Ids(classDef, 3).empty());
  EXPECT_EQ(Ids(classDef, 1), (std::vector<GlyphID>{3}));

  // Format 1 starting at 65535 wraps to 0.
  Load(classDef, {1, 65535, 2, 1, 1});
  EXPECT_EQ(Ids(classDef, 1), (std::vector<GlyphID>{65535, 0}));
}

TEST(ClassDef, BadTablesReadWithoutRaising) {
  TOTClassDef classDef;
  classDef.AddSingle(2, 4);
  Load(classDef, {3, 1, 5, 6});
  // Format 3 is neither known layout. Loading still replaces the old content: glyph 4 and its
  // class 2 are gone, and an empty class 0 remains.
  EXPECT_EQ(classDef.ClassCount(), 1);
  EXPECT_TRUE(Ids(classDef, 0).empty());

  // Cut short: the missing class values read as 0.
  Load(classDef, {1, 40, 3, 2});
  EXPECT_EQ(classDef.ClassCount(), 3);
  EXPECT_EQ(Ids(classDef, 0), (std::vector<GlyphID>{41, 42}));
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{40}));
}

// Each record may span every glyph id: the table stops growing once it holds
// as many ids as a font can have glyphs, and later records still make their
// classes.
TEST(ClassDef, Format2StopsAtAFontsWorthOfGlyphIds) {
  TOTClassDef classDef;
  Load(classDef, {2, 3, 0, 65535, 1, 0, 65535, 2, 7, 9, 3});
  EXPECT_EQ(classDef.ClassCount(), 4);
  EXPECT_EQ(classDef.GetClass(1).Count(), 65536);
  EXPECT_TRUE(Ids(classDef, 2).empty());
  EXPECT_TRUE(Ids(classDef, 3).empty());

  // A record crossing the limit keeps the ids that fit.
  Load(classDef, {2, 2, 0, 65529, 1, 100, 200, 2});
  // Ids 0 to 65529 are 65530 entries, which leaves room for 65536 - 65530 = 6 more, here 100 to
  // 105.
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{100, 101, 102, 103, 104, 105}));
}

TEST(ClassDef, EditingClasses) {
  TOTClassDef classDef;
  // The range ends at the highest 16-bit value, where a 16-bit loop counter would wrap to 0 and
  // never pass the end.
  classDef.AddRange(1, 65534, 65535);
  EXPECT_EQ(Ids(classDef, 1), (std::vector<GlyphID>{65534, 65535}));
  classDef.AddRange(3, 9, 8);
  EXPECT_EQ(classDef.ClassCount(), 4);
  EXPECT_TRUE(Ids(classDef, 3).empty());
  EXPECT_THROW(classDef.ForceClass(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(classDef.GetClass(4), EArgumentOutOfRangeException);

  classDef.AddSingle(2, 7);
  classDef.AddSingle(2, 8);
  classDef.AddSingle(2, 7);
  // Only the first 7 is moved: 7, 8, 7 becomes 8, 7. The missing target class 5 is created on the
  // way.
  classDef.MoveToClass(7, 2, 5);
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{8, 7}));
  EXPECT_EQ(Ids(classDef, 5), (std::vector<GlyphID>{7}));
  EXPECT_THROW(classDef.MoveToClass(99, 2, 6), EArgumentOutOfRangeException);
  EXPECT_EQ(classDef.ClassCount(), 7);  // the new class was forced first
  // Source class 9 lies beyond the seven classes and is an error, whereas a missing target is
  // created.
  EXPECT_THROW(classDef.MoveToClass(7, 9, 1), EArgumentOutOfRangeException);

  TOTClassDef copy;
  copy.Assign(classDef);
  // Clearing the source after Assign shows that the copy keeps its own glyph lists.
  classDef.Clear();
  EXPECT_EQ(classDef.ClassCount(), 1);
  EXPECT_EQ(copy.ClassCount(), 7);
  EXPECT_EQ(Ids(copy, 2), (std::vector<GlyphID>{8, 7}));
}

TEST(ClassDef, AddsTheLayoutModelsClassesByGlyphIndex) {
  TFontContainer font;
  std::vector<TGlyphContainer*> glyphs;
  for (int i = 0; i < 4; ++i) glyphs.push_back(font.AddGlyph());
  TGlyphClass glyphClass(&font.GetFeatureSet(), gcsUser);
  for (int index : {3, 1, 3}) glyphClass.Glyphs().Add(glyphs[index]);

  TOTClassDef classDef;
  // This creates classes 0 and 1, so the first glyph class added below becomes class 2 and the
  // empty one class 3. Glyph order and the repeated index 3 are kept.
  classDef.AddSingle(1, 0);
  classDef.AddFromGlyphClass(glyphClass);
  classDef.AddFromGlyphClass(TGlyphClass(&font.GetFeatureSet(), gcsUser));
  EXPECT_EQ(classDef.ClassCount(), 4);
  EXPECT_EQ(Ids(classDef, 2), (std::vector<GlyphID>{3, 1, 3}));
  EXPECT_TRUE(Ids(classDef, 3).empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

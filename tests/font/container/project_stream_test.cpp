// The project stream of the font container: header, sections, glyph
// records, the layout model's frame, and streams that end early.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_lists.h"
#include "font/container/project_stream.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;
using container_test::CodePointsOf;

// Takes the whole stream whatever its position is, and leaves the position alone.
std::string Bytes(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

// Moves the position, so a test that loads the stream afterwards has to set it again first.
int32_t Int32At(TMemoryStream& aStream, int64_t aPosition) {
  aStream.SetPosition(aPosition);
  return ReadInt32(aStream);
}

// Header offsets by their place in the header.
enum : int { kAxes = 0, kMasters = 1, kGlyphs = 8, kLayout = 10, kSequences = 11, kHinting = 14, kVariableFonts = 16 };
// The offsets follow 12 bytes of header, 4 bytes each, so entry 8 (the glyphs) is read at 12 + 32
// = 44. The value returned counts from the start of the header, not of the stream; a caller with a
// prefix adds aStart itself.
int32_t HeaderOffset(TMemoryStream& aStream, int64_t aStart, int aIndex) {
  return Int32At(aStream, aStart + 12 + 4 * aIndex);
}

// A small font with something in every section the stream stores.
void MakeRichFont(TFontContainer& aFont) {
  // Init leaves two glyphs in the font, so A becomes glyph 2 and B glyph 3. The tests below use
  // these indexes and the total of 4.
  aFont.Init(false, 0);
  aFont.BeginUpdate();
  aFont.AddDefaultPalette();
  TGlyphContainer* a = aFont.AddCharacterEx(0x41);
  AddBox(*a, 10, 0, 500, 700);
  a->SetGlyphNote("note é");
  a->TagObject().SetTagIndex(2);
  a->SetOTType(gotLigature);
  a->SetLigaCompCount(3);
  a->SetExportOptions({eoDesktop, eoWeb});
  a->SetAutoAttach(true);
  // Each expression has a text of its own, so two fields swapped between writer and reader would
  // be noticed.
  a->SetExpressionLSB("=B");
  a->SetExpressionRSB("=B+10");
  a->SetExpressionAW("600");
  a->SetExpressionTSB("1");
  a->SetExpressionBSB("2");
  a->SetExpressionAH("1000");
  TGlyphContainer* b = aFont.AddCharacterEx(0x42);
  AddBox(*b, 0, 0, 100, 100);
  aFont.AddColorLayer(b->GlyphIndex(), a->GlyphIndex(), 3);
  // 0xFFFF is the largest 16-bit palette index; read back as a signed value it would turn into -1.
  aFont.AddColorLayer(b->GlyphIndex(), b->GlyphIndex(), 0xFFFF);
  b->ColorSVGDocument().WriteBuffer(std::string("<svg/>"));
  aFont.UniVarSequences().AddSequence(0x41, 0xFE00, b);
  aFont.GaspRanges().AddGaspRange(8, 2);
  TMemoryStream table;
  table.WriteBuffer(std::string("raw"));
  aFont.UnknownTables().Add(std::make_unique<TTableUnknown>("ABCD")).LoadFromStream(table);
  aFont.HintingTables().Add(std::make_unique<TTableHinting>("cvt")).LoadFromStream(table);
  aFont.GlobalMetrics().FontName.SetDefaultName("Rich");
  // A different fixed value per glyph, 45002.5 for A, instead of the time of the run.
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) aFont.Glyph(i)->SetLastChange(45000.5 + i);
  aFont.EndUpdate(false);
}

TEST(ProjectStream, AFontWithoutGlyphsWritesTheHeaderAndAShortGlyphSection) {
  TFontContainer font;
  // Gives the font its default master and instance without adding glyphs.
  font.ForceDefaultInstance();
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  EXPECT_EQ(Int32At(stream, 0), 20);
  // Seventeen offsets end at 12 + 17 * 4 = 80, so the first section follows the header directly.
  EXPECT_EQ(HeaderOffset(stream, 0, kAxes), 80);
  // The older names and the note are never written, nor the variable fonts
  // of a font without definitions.
  EXPECT_EQ(HeaderOffset(stream, 0, 5), 0);
  EXPECT_EQ(HeaderOffset(stream, 0, 15), 0);
  EXPECT_EQ(HeaderOffset(stream, 0, kVariableFonts), 0);
  // The next section starts 12 bytes later. Those bytes are the version 10 and two counts of 0,
  // with no glyph offsets behind them.
  const int32_t glyphs = HeaderOffset(stream, 0, kGlyphs);
  EXPECT_EQ(HeaderOffset(stream, 0, kGlyphs + 1) - glyphs, 12);
  EXPECT_EQ(Bytes(stream).substr(static_cast<size_t>(glyphs), 12), std::string("\x0A\0\0\0\0\0\0\0\0\0\0\0", 12));

  TFontContainer read;
  stream.SetPosition(0);
  read.LoadFromProjectStreamEx(stream);
  EXPECT_EQ(read.GlyphCount(), 0);
  EXPECT_EQ(read.FontMasters().Count(), 1);
  EXPECT_EQ(read.FontId(), font.FontId());
  // Compared by pointer: the current layer has to be the master of the font that was read.
  EXPECT_EQ(read.LayerInstance().Layer(), read.FontMasters().DefaultMaster());
  EXPECT_TRUE(read.FontMasters().DefaultMaster()->Selected());
  ASSERT_EQ(read.VarInstances().Count(), 1);
  EXPECT_TRUE(read.VarInstances().Items(0).fSelected);
}

TEST(ProjectStream, VariableFontDefinitionsEndTheStream) {
  TFontContainer font;
  font.ForceDefaultInstance();
  font.VariableFonts().AddVariableFont().SetName("Subset");
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  const int32_t offset = HeaderOffset(stream, 0, kVariableFonts);
  ASSERT_GT(offset, 0);
  // Saving the section alone gives its length. The offset plus this length reaches the end of the
  // stream, so nothing is written after it.
  TMemoryStream section;
  font.VariableFonts().SaveToStream(section);
  EXPECT_EQ(offset + section.Size(), stream.Size());
  TFontContainer read;
  stream.SetPosition(0);
  read.LoadFromProjectStreamEx(stream);
  ASSERT_EQ(read.VariableFonts().Count(), 1);
  EXPECT_EQ(read.VariableFonts().Items(0).Name(), "Subset");
}

TEST(ProjectStream, AVersion18HeaderHasSixteenOffsets) {
  TFontContainer font;
  MakeRichFont(font);
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  // The same stream with the older, shorter header: every offset moves 4
  // bytes down.
  std::string bytes = Bytes(stream);
  // Drops the seventeenth offset, at 12 + 16 * 4 = 76. The first sixteen stay where they are, and
  // everything behind the header moves from byte 80 to byte 76. The rich font has no variable font
  // definitions, so no section loses its offset.
  bytes.erase(76, 4);
  TBytesStream old(TBytes(bytes.begin(), bytes.end()));
  old.SetPosition(0);
  WriteInt32(old, 18);
  for (int i = 0; i < 16; ++i) {
    const int32_t offset = Int32At(old, 12 + 4 * i);
    old.SetPosition(12 + 4 * i);
    // 0 marks a section that is not there and has to stay 0. The glyph offsets inside the glyph
    // section count from that section's start and need no change, and a shift of 4 keeps the
    // records aligned.
    WriteInt32(old, offset > 0 ? offset - 4 : 0);
  }
  TFontContainer read;
  old.SetPosition(0);
  read.LoadFromProjectStreamEx(old);
  ASSERT_EQ(read.GlyphCount(), font.GlyphCount());
  EXPECT_EQ(read.Glyph(2)->GlyphNote(), "note é");
  EXPECT_EQ(read.HintingTables().Count(), 1);
}

TEST(ProjectStream, GlyphRecordsAreAlignedToTheAbsolutePosition) {
  // The prefix of 2 tells the two possible rules apart: records aligned from the start of the
  // project would leave a remainder of 2 here.
  for (const int64_t prefix : {0, 2}) {
    TFontContainer font;
    MakeRichFont(font);
    TMemoryStream stream;
    stream.WriteBuffer(std::string(static_cast<size_t>(prefix), 'x'));
    font.SaveToProjectStreamEx(stream);
    // The glyph section holds its version, the count twice (at 4 and 8) and, from byte 12, one
    // offset per glyph counted from the section's start.
    const int64_t section = prefix + HeaderOffset(stream, prefix, kGlyphs);
    const int32_t count = Int32At(stream, section + 4);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(Int32At(stream, section + 8), count);
    for (int32_t i = 0; i < count; ++i)
      EXPECT_EQ((section + Int32At(stream, section + 12 + 4 * i)) % 4, 0) << "prefix " << prefix << " glyph " << i;
    TFontContainer read;
    // The load starts behind the prefix, and the header's offsets count from there.
    stream.SetPosition(prefix);
    read.LoadFromProjectStreamEx(stream);
    EXPECT_EQ(read.GlyphCount(), 4);
    EXPECT_EQ(read.Glyph(3)->Name(), font.Glyph(3)->Name());
  }
}

TEST(ProjectStream, ARichFontRoundTrips) {
  TFontContainer font;
  MakeRichFont(font);
  std::vector<int> progress;
  // The percentage is reported before each glyph is counted as done: glyph i of 4 gives i * 100 /
  // 4, so the last value is 75 and 100 is never sent.
  font.SetOnProgress([&](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool) {
    EXPECT_EQ(aActivity, "Processing glyph outlines");
    progress.push_back(aPercentage);
  });
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_EQ(stream.Position(), stream.Size());

  TFontContainer read;
  stream.SetPosition(0);
  read.LoadFromProjectStreamEx(stream);
  // The read ends behind the last byte, so a caller could go on with data stored after the
  // project.
  EXPECT_EQ(stream.Position(), stream.Size());
  ASSERT_EQ(read.GlyphCount(), 4);
  const TGlyphContainer& a = *read.Glyph(2);
  EXPECT_EQ(a.Name(), font.Glyph(2)->Name());
  EXPECT_EQ(a.GlyphNote(), "note é");
  EXPECT_EQ(a.TagObject().TagIndex(), 2);
  EXPECT_EQ(a.OTType(), gotLigature);
  EXPECT_EQ(a.LigaCompCount(), 3);
  EXPECT_EQ(a.ExportOptions(), TGlyphExportOptions({eoDesktop, eoWeb}));
  EXPECT_TRUE(a.AutoAttach());
  EXPECT_EQ(a.ExpressionLSB(), "=B");
  EXPECT_EQ(a.ExpressionRSB(), "=B+10");
  EXPECT_EQ(a.ExpressionAW(), "600");
  EXPECT_EQ(a.ExpressionTSB(), "1");
  EXPECT_EQ(a.ExpressionBSB(), "2");
  EXPECT_EQ(a.ExpressionAH(), "1000");
  ASSERT_NE(a.MainOutline(), nullptr);
  // The layers are compared in their saved form, which covers outlines and metrics without a check
  // for each field.
  TMemoryStream before, after;
  font.Glyph(2)->Layers().SaveToStreamLL14(before);
  a.Layers().SaveToStreamLL14(after);
  EXPECT_EQ(Bytes(after), Bytes(before));
  EXPECT_EQ(CodePointsOf(a), std::vector<int32_t>{0x41});

  const TGlyphContainer& b = *read.Glyph(3);
  ASSERT_EQ(b.ColorGlyphs().Count(), 2);
  // The color layer has to point at the glyph of the font that was read, not at its counterpart in
  // the source font.
  EXPECT_EQ(b.ColorGlyphs().GetItem(0).Glyph(), read.Glyph(2));
  EXPECT_EQ(b.ColorGlyphs().GetItem(0).PaletteEntryIndex(), 3);
  EXPECT_EQ(b.ColorGlyphs().GetItem(1).PaletteEntryIndex(), 0xFFFF);
  EXPECT_EQ(Bytes(b.ColorSVGDocument()), "<svg/>");
  EXPECT_EQ(read.Characters().Count(), font.Characters().Count());
  ASSERT_EQ(read.UniVarSequences().Count(), 1);
  EXPECT_EQ(read.UniVarSequences().Items(0).Glyph, read.Glyph(3));
  EXPECT_EQ(read.GaspRanges().Count(), font.GaspRanges().Count());
  ASSERT_EQ(read.UnknownTables().Count(), 1);
  EXPECT_EQ(Bytes(read.UnknownTables().Items(0).MemoryStream()), "raw");
  ASSERT_EQ(read.HintingTables().Count(), 1);
  // The three letters given above come back with a space, since a table tag has four bytes.
  EXPECT_EQ(read.HintingTables().Items(0).TableTag().Bytes(), "cvt ");
  EXPECT_EQ(read.GlobalMetrics().FontName.DefaultName(), "Rich");
  EXPECT_EQ(read.Palettes().Count(), 1);

  // Written again, the stream is the same.
  TMemoryStream again;
  read.SaveToProjectStreamEx(again);
  // Finds differences in stored values that the checks above don't name. Comparing inside
  // EXPECT_TRUE keeps the binary data out of a failure message.
  EXPECT_TRUE(Bytes(again) == Bytes(stream));
}

TEST(ProjectStream, ASequenceOnAGlyphTheFontDoesNotHaveIsDropped) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 2);
  TMemoryStream stream;
  // The section is a count followed by triples of base character, selector and glyph index, all
  // 32-bit big-endian. The font has glyphs 0 and 1, so the index 2 in the second triple is the
  // first one out of range.
  WriteUInt32BE(stream, 2);
  for (const uint32_t value : {0x41u, 0xFE00u, 1u, 0x42u, 0xFE00u, 2u}) WriteUInt32BE(stream, value);
  stream.SetPosition(0);
  font.LoadUVSFromStream(stream);
  ASSERT_EQ(font.UniVarSequences().Count(), 1);
  EXPECT_EQ(font.UniVarSequences().Items(0).Base, 0x41);
  EXPECT_EQ(font.UniVarSequences().Items(0).Glyph, font.Glyph(1));
}

TEST(ProjectStream, CharactersAndTheirUndoForm) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 3);
  font.AddCharacter(0x41, 1);
  font.AddCharacter(0x42, 2);
  TMemoryStream stream;
  font.SaveCharactersToStream(stream);
  // A count of 2 and two pairs of code point and glyph index take 4 + 2 * 8 = 20 bytes. The length
  // is given because the literal contains zero bytes.
  EXPECT_EQ(Bytes(stream), std::string("\0\0\0\x02\0\0\0\x41\0\0\0\x01\0\0\0\x42\0\0\0\x02", 20));
  // The reader empties the map first; the undo reader adds.
  font.AddCharacter(0x43, 0);
  stream.SetPosition(0);
  // 0x43 was added after saving and is gone after this call.
  font.LoadChararactersFromStream(stream);
  EXPECT_EQ(container_test::MapOf(font.Characters()), (std::vector<int64_t>{0x41, 0x42}));
  TMemoryStream undo;
  // The undo data has the same form, here a single entry that maps 0x44 to glyph 0. The entries
  // already in the map have to stay.
  WriteUInt32BE(undo, 1);
  WriteUInt32BE(undo, 0x44);
  WriteUInt32BE(undo, 0);
  undo.SetPosition(0);
  font.LoadChararactersUndo(undo);
  EXPECT_EQ(container_test::MapOf(font.Characters()), (std::vector<int64_t>{0x41, 0x42, 0x44}));
}

TEST(ProjectStream, TheLayoutModelFrameOfAnEmptyModel) {
  TFontContainer font;
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  set.FeatureParams().OTLFFeatureParamOpticalSize().SetDesignSize(120);
  set.FeatureParams().OTLFFeatureParamStylisticSets().Names().AddName(1033, 5, "Swash");
  // Only item 98 gets a character, so its neighbor 99 has to come back as not included.
  set.FeatureParams().OTLFFeatureParamCharacterVariants().Items(98).Characters().Add(0x61);
  TMemoryStream stream;
  set.SaveToProjectStreamEx(stream);
  EXPECT_EQ(Int32At(stream, 0), 12);
  // Only entry 6 is set, the one for the feature parameters filled above. Its value 32 is the
  // length of the eight offsets, 8 * 4, without the 4 bytes of the version.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Int32At(stream, 4 + 4 * i), i == 6 ? 32 : 0) << i;

  TFontContainer read;
  TOpenTypeFeatureSet& copy = read.GetFeatureSet();
  stream.SetPosition(0);
  copy.LoadFromProjectStreamEx(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_EQ(copy.FeatureParams().OTLFFeatureParamOpticalSize().DesignSize(), 120);
  EXPECT_EQ(copy.FeatureParams().OTLFFeatureParamStylisticSets().Names().Count(), 1);
  EXPECT_TRUE(copy.FeatureParams().OTLFFeatureParamCharacterVariants().IncludesCharacterVariant(98));
  EXPECT_FALSE(copy.FeatureParams().OTLFFeatureParamCharacterVariants().IncludesCharacterVariant(99));
}

TEST(ProjectStream, UnknownLayoutModelVersionsAreRefused) {
  const struct {
    int32_t Version;
    const char* Message;
  } kCases[] = {{1, "Unsupported OpenType feature format 00000001"},
                {14, "Unsupported OpenType feature format 0000000E"}};
  for (const auto& test : kCases) {
    // The stream holds nothing but the version, so the refusal has to come before any further
    // read; otherwise a read error would arrive instead. The message shows the version as eight
    // hex digits, 0000000E for 14.
    TMemoryStream old;
    WriteInt32(old, test.Version);
    old.SetPosition(0);
    TFontContainer read;
    try {
      read.GetFeatureSet().LoadFromProjectStreamEx(old);
      ADD_FAILURE() << "no exception for " << test.Version;
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), test.Message);
    }
  }
}

TEST(ProjectStream, EveryCutOfTheStreamRaisesAReadError) {
  TFontContainer font;
  MakeRichFont(font);
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  const std::string whole = Bytes(stream);
  // Runs from the empty stream to the one that lacks only its last byte, so nothing at the end may
  // go unread. Each step loads the font again, so the time grows with the square of the stream's
  // size, a reason to keep the rich font small.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    TBytesStream part(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    TFontContainer read;
    // Another exception type fails the test too, so a cut must not surface as, say, a failed
    // conversion or an allocation error.
    EXPECT_THROW(read.LoadFromProjectStreamEx(part), EReadError) << "cut at " << cut << " of " << whole.size();
  }
}

TEST(ProjectStream, AGlyphCountTheStreamCannotHoldIsRefusedBeforeAnyGlyphIsMade) {
  TMemoryStream stream;
  WriteInt32(stream, 10);
  // A hundred million glyphs would need 400,000,000 bytes of offsets alone, while the stream ends
  // after these 12 bytes.
  WriteInt32(stream, 100000000);
  WriteInt32(stream, 0);
  stream.SetPosition(0);
  TFontContainer font;
  EXPECT_THROW(font.LoadGlyphOutlinesFromStreamLL14(stream), EReadError);
  EXPECT_EQ(font.GlyphCount(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Stored values far beyond any em are refused as the contour reader refuses
// a point there: later steps round coordinates, offsets and advances to
// 32-bit integers. Each case replaces a distinct stored value of a saved
// font: a point's y (Double), glyph B's advance (Single) and the y offset of
// its component (Double).
TEST(ProjectStream, CoordinatesOffsetsAndAdvancesFarFromZeroAreRefused) {
  TFontContainer font;
  font.Init(false, 0);
  TGlyphContainer* a = font.AddCharacterEx(0x41);
  // 1234.5, 777.25 and 333.125 are exact in binary, so the bytes to search for are known, and they
  // differ from the other numbers set here.
  AddBox(*a, 10, 0, 500, 1234.5);
  TGlyphContainer* b = font.AddCharacterEx(0x42);
  b->DefaultMetrics()->InitAW(777.25);
  TCompositeMember& member = b->MainOutline()->Elements().AddComponent()->Component();
  member.ConnectGlyph(a);
  member.offsetY = 333.125;
  TMemoryStream saved;
  font.SaveToProjectStreamEx(saved);
  const std::string bytes = Bytes(saved);
  // Gives the bytes of a value as they lie in memory, 8 for a double and 4 for a float. The
  // argument's type therefore has to match the stored one, as with 777.25f for the advance.
  const auto stored = [](auto aValue) { return std::string(reinterpret_cast<const char*>(&aValue), sizeof aValue); };
  // Returns the message of the exception, or an empty text when the load succeeds.
  const auto load = [](const std::string& aBytes) {
    TMemoryStream stream;
    stream.WriteBuffer(aBytes);
    stream.SetPosition(0);
    TFontContainer loaded;
    try {
      loaded.LoadFromProjectStreamEx(stream);
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  // The unchanged bytes have to load, so that an error in the cases below can only come from the
  // replaced value.
  ASSERT_EQ(load(bytes), "");
  // The limit itself is 10000000. The case just beyond it uses 10000001, which a float holds
  // exactly, as it does every integer up to 16777216. The value 3e9 is also beyond the range of a
  // 32-bit integer.
  const struct {
    const char* Name;
    std::string From, To, Error;
  } cases[] = {
      {"a point's y", stored(1234.5), stored(-1.65e35),
       "The contour data holds the coordinate -1.65E035, more than 10000000 units from zero"},
      {"an advance", stored(777.25f), stored(3e9f),
       "The contour data holds the coordinate 3000000000, more than 10000000 units from zero"},
      {"an advance just beyond", stored(777.25f), stored(10000001.0f),
       "The contour data holds the coordinate 10000001, more than 10000000 units from zero"},
      {"an offset", stored(333.125), stored(-1e30),
       "The contour data holds the coordinate -1E030, more than 10000000 units from zero"},
      {"an offset that is no number", stored(333.125), stored(std::nan("")),
       "The contour data holds a coordinate that is not a finite number"},
  };
  for (const auto& c : cases) {
    std::string patched = bytes;
    size_t replaced = 0;
    // Replaces every occurrence, because a box has two points at its upper y. Both values have the
    // same type and so the same length, which keeps all offsets in the stream valid.
    for (size_t at = patched.find(c.From); at != std::string::npos; at = patched.find(c.From, at + 1), ++replaced)
      patched.replace(at, c.To.size(), c.To);
    // Tells a value that was not found in the stream apart from a bad value that the load
    // accepted.
    ASSERT_GT(replaced, 0u) << c.Name;
    EXPECT_EQ(load(patched), c.Error) << c.Name;
  }
}

TEST(ProjectUndo, EntriesOfGlyphsWaitingForTheirUndoData) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 3);
  font.AddCharacter(0x41, 0);
  font.AddCharacter(0x42, 1);
  font.AddCharacter(0x43, 1);
  font.UniVarSequences().AddSequence(0x41, 0xFE00, font.Glyph(1));
  font.UniVarSequences().AddSequence(0x41, 0xFE01, font.Glyph(2));
  font.BeginUpdate();
  // Glyph 1 owns the characters 0x42 and 0x43 and the sequence with 0xFE00. Only these may be
  // saved; 0x41 and the sequence of glyph 2 belong to glyphs that stay.
  font.Glyph(1)->MarkForDeletion();
  TMemoryStream characters;
  // Saved before EndUpdate deletes the glyph, while it still has the index 1 that goes into the
  // data.
  font.SaveCharactersMarkedForDeletion(characters);
  TMemoryStream sequences;
  font.SaveUVSMarkedForDeletion(sequences);
  font.EndUpdate(false);
  // From the last entry of the map to the first.
  EXPECT_EQ(Bytes(characters), std::string("\0\0\0\x02\0\0\0\x43\0\0\0\x01\0\0\0\x42\0\0\0\x01", 20));
  // A count of 1 and one triple, 4 + 12 = 16 bytes.
  EXPECT_EQ(Bytes(sequences), std::string("\0\0\0\x01\0\0\0\x41\0\0\xFE\0\0\0\0\x01", 16));
  sequences.SetPosition(0);
  font.LoadUVSUndo(sequences);
  EXPECT_EQ(font.UniVarSequences().Count(), 3);
}

TEST(ProjectUndo, GlyphOrderNamesAndGlyphsWaitingForDeletion) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 4);
  TMemoryStream order;
  font.SaveGlyphOrderToStream(order);
  // Four glyphs with 4 bytes each, without a count in front.
  EXPECT_EQ(order.Size(), 16);
  order.SetPosition(0);
  font.RestoreGlyphOrderFromStream(order);
  EXPECT_EQ(font.Glyph(3)->GlyphReorderIndex(), 3);

  TMemoryStream names;
  font.SaveGlyphNamesToStream(names);
  font.BeginUpdate();
  // Clearing the names first makes sure that the name checked below comes from the stream.
  font.ClearGlyphNames();
  names.SetPosition(0);
  font.LoadGlyphNamesFromStream(names);
  EXPECT_EQ(font.Glyph(2)->Name(), "g2");

  font.Glyph(0)->MarkForDeletion();
  font.Glyph(2)->MarkForDeletion();
  font.MoveGlyphsMarkedForDeletion();
  font.UpdateIndexes();
  std::vector<std::string> order2;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) order2.push_back(font.Glyph(i)->Name());
  // g1 and g3 keep their order at the front. The marked g0 and g2 follow in reverse, so g2 comes
  // before g0.
  EXPECT_EQ(order2, (std::vector<std::string>{"g1", "g3", "g2", "g0"}));
  font.EndUpdate(false);
}

// Glyphs waiting for deletion go to the end in one pass, whichever of the
// two ways does it: moved one by one, a font of many empty glyphs (a
// class range of 65,535) shifted its whole list for each.
TEST(ProjectUndo, GlyphsWaitingForDeletionMoveInOnePass) {
  constexpr int32_t kGlyphs = 20000;
  for (const bool undoStored : {false, true}) {
    SCOPED_TRACE(undoStored ? "DataForUndoStored" : "MoveGlyphsMarkedForDeletion");
    TFontContainer font;
    container_test::AddNamedGlyphs(font, kGlyphs);
    font.BeginUpdate();
    // Marks every second glyph, so 10,000 of 20,000 move and the kept ones lie between them.
    for (int32_t i = 0; i < kGlyphs; i += 2) font.Glyph(i)->MarkForDeletion();
    {
      // Counts without a limit. The block ends its life before the names are read and the update
      // is closed, so only the move is measured.
      TWorkMeter work(TWorkMeter::Unbounded());
      if (undoStored) {
        // Called alone, while the other way is followed by UpdateIndexes; both have to end in the
        // order checked below.
        font.DataForUndoStored();
      } else {
        font.MoveGlyphsMarkedForDeletion();
        font.UpdateIndexes();
      }
      const int64_t shifted = work.CountOf(wkVisit, TWorkStep::GlyphListShifts);
      // A counter that was never charged would pass the upper limit with 0.
      EXPECT_GT(shifted, 0);
      // The limit is 40,000. Moving the marked glyphs one by one would shift about 10,000 entries
      // on average for each of the 10,000, around a hundred million.
      EXPECT_LE(shifted, 2 * kGlyphs);
    }
    // The others in their order, the waiting ones after them, the last first.
    EXPECT_EQ(font.Glyph(0)->Name(), "g1");
    // The odd names fill places 0 to 9999, ending with g19999. The even ones follow from g19998 at
    // 10000 down to g0 at 19999.
    EXPECT_EQ(font.Glyph(kGlyphs / 2 - 1)->Name(), "g" + std::to_string(kGlyphs - 1));
    EXPECT_EQ(font.Glyph(kGlyphs / 2)->Name(), "g" + std::to_string(kGlyphs - 2));
    EXPECT_EQ(font.Glyph(kGlyphs - 1)->Name(), "g0");
    font.EndUpdate(false);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(ProjectStream, TheGaspSectionMixesByteOrders) {
  TGaspRanges ranges;
  ranges.AddGaspRange(8, 2);
  ranges.AddGaspRange(0xFFFF, 0x0F);
  TMemoryStream stream;
  ranges.SaveToStream(stream);
  // The first two values, 1 and the count 2, are 32-bit little-endian. The ranges after them are
  // pairs of 16-bit big-endian values: 0008 0002 and FFFF 000F.
  EXPECT_EQ(Bytes(stream), std::string("\x01\0\0\0\x02\0\0\0\0\x08\0\x02\xFF\xFF\0\x0F", 16));
  TGaspRanges read;
  // A range already there has to go, otherwise the count after loading would be 3.
  read.AddGaspRange(1, 1);
  stream.SetPosition(0);
  read.LoadFromStream(stream);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(1).RangeMaxPPEM, 0xFFFF);
  EXPECT_EQ(read.Items(1).RangeGaspBehavior, 0x0F);
}

// The saved bytes stand for the whole font, so two fonts, or two states of one, can be compared as
// strings.
std::string ProjectOf(TFontContainer& aFont) {
  TMemoryStream stream;
  aFont.SaveToProjectStreamEx(stream);
  return Bytes(stream);
}

// The tests dereference the result inside the call. The stream lives until that statement ends, so
// a font must not keep a reference to it.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& aBytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(aBytes);
  stream->SetPosition(0);
  return stream;
}

// The projects of the rich font and of a plain font of 200 glyphs.
std::string RichProject() {
  TFontContainer rich;
  MakeRichFont(rich);
  return ProjectOf(rich);
}

std::string ManyGlyphsProject() {
  TFontContainer many;
  many.Init(false, 0);
  // Each box is one unit wider than the one before, so glyphs in the wrong order change the saved
  // bytes.
  for (int i = 0; i < 200; ++i) AddBox(*many.AddCharacterEx(0x100 + i), 0, 0, 100 + i, 100);
  return ProjectOf(many);
}

// A load that fails, refused by its work budget halfway (its glyphs made)
// or cut short, leaves the font as it was: a new font, or the font the
// person had (before, 3,377 glyphs became 41,263, and the font then saved
// without error).
TEST(ProjectStream, ALoadThatFailsLeavesTheFontAsItWas) {
  const std::string richProject = RichProject();
  const std::string manyProject = ManyGlyphsProject();
  TFontContainer many;
  many.LoadFromProjectStreamEx(*StreamOf(manyProject));
  int64_t units = 0;
  {
    TFontContainer loaded;
    // Measures the work of a complete load; half of this figure sets the point where the refused
    // load stops.
    const TWorkMeter counting(TWorkMeter::Unbounded());
    loaded.LoadFromProjectStreamEx(*StreamOf(manyProject));
    units = counting.Units();
    // Makes sure the measured load was complete.
    ASSERT_EQ(loaded.GlyphCount(), many.GlyphCount());
  }
  for (const bool newFont : {true, false}) {
    for (const bool refused : {true, false}) {
      SCOPED_TRACE(std::string(newFont ? "a new font, " : "a font loaded, ") + (refused ? "refused" : "cut short"));
      TFontContainer font;
      if (!newFont) font.LoadFromProjectStreamEx(*StreamOf(richProject));
      // The saved state before the attempt, compared at the end. It shows changes in masters,
      // names or tables that the glyph count would miss.
      const std::string before = ProjectOf(font);
      const int32_t glyphs = font.GlyphCount();
      if (refused) {
        // An operation around the load has half of its work left.
        TWorkMeter around("project", 0);
        // Uses up the surrounding budget except for units / 2. If a full load takes 1000 units,
        // 500 are left, and the load runs out about halfway.
        TWorkMeter::Charge(wkVisit, around.Budget() - units / 2, TWorkStep::ProjectRead);
        EXPECT_THROW(font.LoadFromProjectStreamEx(*StreamOf(manyProject)), EWorkBudgetSpent);
      } else {
        // Only the last 64 bytes are missing, so the load fails late, after most of the project
        // has been read.
        EXPECT_THROW(font.LoadFromProjectStreamEx(*StreamOf(manyProject.substr(0, manyProject.size() - 64))),
                     EReadError);
      }
      EXPECT_EQ(font.GlyphCount(), glyphs);
      EXPECT_EQ(ProjectOf(font), before);
    }
  }
}

// A project loaded into a font that holds another font gives the font a
// load into a new font gives, whichever was there: not the glyphs of both,
// nor layers of the masters that went.
TEST(ProjectStream, ALoadIntoAFontReplacesWhatItHeld) {
  const std::string rich = RichProject();
  const std::string many = ManyGlyphsProject();
  // Pointers avoid copying the two projects, and their addresses tell the cases apart in the trace
  // text.
  for (const auto& [held, loaded] : {std::pair{&rich, &many}, std::pair{&many, &rich}}) {
    SCOPED_TRACE(held == &rich ? "many glyphs over the rich font" : "the rich font over many glyphs");
    // The result of a load into a new font is what the reused font has to match.
    TFontContainer fresh;
    fresh.LoadFromProjectStreamEx(*StreamOf(*loaded));
    TFontContainer font;
    font.LoadFromProjectStreamEx(*StreamOf(*held));
    font.LoadFromProjectStreamEx(*StreamOf(*loaded));
    ASSERT_EQ(font.GlyphCount(), fresh.GlyphCount());
    EXPECT_EQ(ProjectOf(font), ProjectOf(fresh));
    // The saved bytes hold no back pointers, so equal projects would not reveal a glyph or feature
    // set that still names another container as its owner, or a current layer left on a master
    // that went.
    EXPECT_EQ(font.Glyph(1)->FontContainer(), &font);
    EXPECT_EQ(font.GetFeatureSet().FontContainer(), &font);
    EXPECT_EQ(font.LayerInstance().Layer(), font.FontMasters().DefaultMaster());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// Colour layers, palettes, their stream forms and the SVG documents drawn
// from colour layers.
#include "font/container/color_glyphs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/geometry/contour.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;
using container_test::AddNamedGlyphs;
using container_test::TListenedFont;

// Reads from the start whatever the position was and leaves the stream at its end, so a test that
// goes on reading the same stream must rewind it first. An empty stream skips the read and gives
// an empty string.
std::string Bytes(TMemoryStream& aStream) {
  std::string bytes(static_cast<size_t>(aStream.Size()), '\0');
  aStream.SetPosition(0);
  if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), aStream.Size());
  return bytes;
}

// Goes through Bytes, so it moves the position of the glyph's own document to the end.
std::string SvgOf(const TGlyphContainer& aGlyph) { return Bytes(aGlyph.ColorSVGDocument()); }

// The palette entries in layer order; the tests compare this list to see which layers stayed,
// moved or were renumbered.
std::vector<int32_t> EntriesOf(const TGlyphContainer& aGlyph) {
  std::vector<int32_t> entries;
  for (int32_t i = 0; i < aGlyph.ColorGlyphs().Count(); ++i)
    entries.push_back(aGlyph.ColorGlyphs().GetItem(i).PaletteEntryIndex());
  return entries;
}

// Takes a std::string rather than a C string: most forms below contain zero bytes, so the callers
// build them with an explicit length that keeps those bytes.
TBytes BytesOf(const std::string& aBytes) { return TBytes(aBytes.begin(), aBytes.end()); }

// The default palette has 19 colours, so entries 0 to 18 exist, and 0xFFFF stands for the
// foreground colour beside them.
TEST(FontPalette, ColoursEntriesAndTheClosestColour) {
  TFontContainer font;
  font.AddDefaultPalette();
  const TFontPalette& palette = font.Palettes().Items(0);
  ASSERT_EQ(palette.Count(), 19);
  EXPECT_EQ(palette.ForegroundColor(), 0xFF000000u);
  EXPECT_EQ(palette.BackgroundColor(), 0xFFFFFFFFu);
  // Entry 14 is 0xFF0040FF: it differs from the colour asked for only by 0x40 in green.
  EXPECT_EQ(palette.FindClosestColor(0xFF0000FF), 14);
  EXPECT_EQ(palette.FindClosestColor(0x000040FF), 14);  // alpha is ignored
  // With no colours to compare the answer is still 0, so a result of 0 does not prove that entry 0
  // exists.
  EXPECT_EQ(TFontPalette().FindClosestColor(0xFF0000FF), 0);

  TFontPalette ties;
  ties.AddColor(0xFFFFFFFF);
  ties.AddColor(0xFF200000);
  ties.AddColor(0xFF000020);
  // The query is 0x10 away in red and 0x10 away in blue from both entries.
  EXPECT_EQ(ties.FindClosestColor(0xFF100010), 1);  // 1 and 2 are as near: the earlier wins

  TFontPalette copy;
  copy.SetForegroundColor(0xFF123456);
  EXPECT_EQ(copy.GetColor(kForegroundPaletteEntry), 0xFF123456u);
  // Assign replaces the foreground colour too: the 0xFF123456 set above is gone afterwards.
  copy.Assign(palette);
  EXPECT_EQ(copy.GetColor(kForegroundPaletteEntry), 0xFF000000u);
  EXPECT_EQ(copy.GetColor(14), 0xFF0040FFu);
  // Entries outside 0 to 18 do not raise but give opaque black. The foreground is black here as
  // well, so these two lines do not tell which of the two is returned.
  EXPECT_EQ(copy.GetColor(19), 0xFF000000u);
  EXPECT_EQ(copy.GetColor(-1), 0xFF000000u);
  // The copy has colour objects of its own, so changing an entry in one palette leaves the other
  // as it is.
  EXPECT_NE(&copy.Items(0), &palette.Items(0));
  EXPECT_TRUE(copy.IsValidEntry(18));
  EXPECT_TRUE(copy.IsValidEntry(0xFFFF));
  EXPECT_FALSE(copy.IsValidEntry(19));
  EXPECT_TRUE(font.Palettes().ValidEntryIndex(0xFFFF));
  // A list without palettes has no ordinary entry, not even 0.
  EXPECT_FALSE(TPalettesList().ValidEntryIndex(0));
}

// Only the palette count is big-endian in the current form. Each palette then has a four-byte
// colour count, the foreground, the background and its colours, all little-endian: 0xFF102030 is
// written as 30 20 10 FF. The first palette takes 4 + 4 + 4 + 4 = 16 bytes, the empty one 12.
TEST(FontPalette, StreamFormsAndTheirByteOrders) {
  TPalettesList palettes;
  TFontPalette& first = palettes.AddPalette();
  first.SetForegroundColor(0xFF102030);
  first.AddColor(0x80AABBCC);
  palettes.AddPalette();
  TMemoryStream stream;
  palettes.SaveToStream(stream);
  EXPECT_EQ(Bytes(stream), std::string("\x00\x02"                                                // BE count
                                       "\x01\x00\x00\x00\x30\x20\x10\xFF\xFF\xFF\xFF\xFF"      // LE records
                                       "\xCC\xBB\xAA\x80"
                                       "\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF",
                                       2 + 16 + 12));
  TPalettesList back;
  // Needed because Bytes left the stream at its end.
  stream.SetPosition(0);
  back.LoadFromStream(stream, kPaletteStreamVersion);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(0).ForegroundColor(), 0xFF102030u);
  EXPECT_EQ(back.Items(0).GetColor(0), 0x80AABBCCu);
  EXPECT_EQ(back.Items(1).Count(), 0);

  // The older form: big-endian, the two system colours $00BBGGRR made
  // opaque ARGB, the colours taken as they are.
  TBytesStream old(BytesOf(std::string("\x00\x01"
                                           "\x00\x01"
                                           "\x00\x30\x20\x10\x00\xFF\xFF\xFF"
                                           "\x80\xAA\xBB\xCC",
                                           2 + 2 + 8 + 4)));
  // The version argument selects the form. The foreground bytes 00 30 20 10 are blue 30, green 20
  // and red 10, which gives 0xFF102030. The list held two palettes before and holds one after, so
  // loading replaces and does not append.
  back.LoadFromStream(old, 19);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0).ForegroundColor(), 0xFF102030u);
  EXPECT_EQ(back.Items(0).BackgroundColor(), 0xFFFFFFFFu);
  EXPECT_EQ(back.Items(0).GetColor(0), 0x80AABBCCu);
}

// Reads past the end give zeros, so a count that promises more than the
// stream holds must fail before it adds anything.
TEST(FontPalette, CountsBeyondTheStreamRaiseBeforeAnythingIsAdded) {
  TPalettesList palettes;
  palettes.AddPalette().AddColor(0xFF0000FF);
  // One palette whose colour count promises 1000 colours, with one there.
  TBytesStream colours(BytesOf(std::string("\x00\x01\xE8\x03\x00\x00", 6) + std::string(12, '\0')));
  // The bytes E8 03 00 00 are 1000 in little-endian order, while the 12 bytes behind them hold the
  // two system colours and a single colour.
  EXPECT_THROW(palettes.LoadFromStream(colours, kPaletteStreamVersion), EReadError);
  // FF FF FF FF is -1 as a signed count. It has to be refused as well, since a test for "too many"
  // alone would let it through.
  TBytesStream negative(BytesOf(std::string("\x00\x01\xFF\xFF\xFF\xFF", 6) + std::string(12, '\0')));
  EXPECT_THROW(palettes.LoadFromStream(negative, kPaletteStreamVersion), EReadError);
  // An empty palette already takes 12 bytes, so nine need at least 108 and the stream has room for
  // one.
  TBytesStream manyPalettes(BytesOf(std::string("\x00\x09", 2) + std::string(12, '\0')));
  EXPECT_THROW(palettes.LoadFromStream(manyPalettes, kPaletteStreamVersion), EReadError);
  // The palette from before the three failed loads is still there, so the counts have to be
  // checked before the old content is cleared.
  ASSERT_EQ(palettes.Count(), 1);
  EXPECT_EQ(palettes.Items(0).GetColor(0), 0xFF0000FFu);

  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.AddDefaultPalette();
  font.BeginUpdate();
  font.AddColorLayer(0, 1, 3);
  // The little-endian count is 0x10000000, with bytes for two layers of eight bytes each. Times
  // eight it is 2^31, which no longer fits a signed 32-bit number, so a size computed in 32 bits
  // would not catch it.
  TBytesStream layers(BytesOf(std::string("\x00\x00\x00\x10", 4) + std::string(16, '\0')));
  EXPECT_THROW(font.Glyph(0)->LoadColorDataFromStream(layers), EReadError);
  // The count by name is a big-endian word: 01 00 promises 256 layers, far more than 12 bytes can
  // hold.
  TBytesStream named(BytesOf(std::string("\x01\x00", 2) + std::string(12, '\0')));
  EXPECT_THROW(font.Glyph(0)->LoadColorDataFromStreamCB(named), EReadError);
  // The size promises at least 16 bytes in either byte order, and six follow.
  TBytesStream svg(BytesOf(std::string("\x00\x00\x00\x10<svg/>", 10)));
  font.Glyph(0)->ColorSVGDocument().WriteBuffer("<old/>");
  EXPECT_THROW(font.Glyph(0)->ColorSVGDocumentFromStreamEx(svg), EReadError);
  font.EndUpdate(false);
  EXPECT_EQ(EntriesOf(*font.Glyph(0)), std::vector<int32_t>{3});
  EXPECT_EQ(SvgOf(*font.Glyph(0)), "<old/>");
}

TEST(ColorGlyphs, LayerStreamsSkipWhatTheFontDoesNotHave) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  font.AddDefaultPalette();
  font.BeginUpdate();
  TGlyphContainer& glyph = *font.Glyph(0);
  // The arguments are the glyph that gets the layer, the glyph drawn as the layer, and the palette
  // entry.
  font.AddColorLayer(0, 1, 4);
  font.AddColorLayer(0, 2, 0xFFFF);
  // Three glyphs have the indexes 0 to 2. The failed call leaves no layer behind: the streams
  // below hold two.
  EXPECT_THROW(font.AddColorLayer(0, 3, 1), EArgumentOutOfRangeException);
  TMemoryStream byIndex;
  glyph.SaveColorDataToStream(byIndex);
  // Little-endian: the count, then glyph index and palette entry in four bytes each, 4 + 2 * 8 =
  // 20 bytes.
  EXPECT_EQ(Bytes(byIndex), std::string("\x02\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00"
                                        "\x02\x00\x00\x00\xFF\xFF\x00\x00",
                                        20));
  TMemoryStream byName;
  glyph.SaveColorDataToStreamCB(byName);
  // Big-endian: a two-byte count, then for each layer the name's length in bytes, the name in
  // two-byte characters and a four-byte entry. "g1" has length 4, so a record takes 2 + 4 + 4 = 10
  // bytes. The digits stand in literals of their own because "\x001" would be read as one hex
  // escape.
  EXPECT_EQ(Bytes(byName), std::string("\x00\x02"
                                       "\x00\x04\x00g\x00" "1" "\x00\x00\x00\x04"
                                       "\x00\x04\x00g\x00" "2" "\x00\x00\xFF\xFF",
                                       2 + 20));

  // Glyph index 3 (the glyph count) and entry 19 are skipped by index; by
  // name an unknown glyph is skipped and an unknown entry becomes 0.
  TBytesStream badIndex(BytesOf(std::string("\x03\x00\x00\x00"
                                                "\x03\x00\x00\x00\x01\x00\x00\x00"
                                                "\x01\x00\x00\x00\x13\x00\x00\x00"
                                                "\x02\x00\x00\x00\x12\x00\x00\x00",
                                                28)));
  // Of the records (3, 1), (1, 19) and (2, 18) only the last has both a glyph and an entry that
  // exist. It replaces the two layers added above.
  glyph.LoadColorDataFromStream(badIndex);
  ASSERT_EQ(glyph.ColorGlyphs().Count(), 1);
  EXPECT_EQ(glyph.ColorGlyphs().GetItem(0).Glyph(), font.Glyph(2));
  EXPECT_EQ(EntriesOf(glyph), std::vector<int32_t>{18});
  TBytesStream badName(BytesOf(std::string("\x00\x02"
                                               "\x00\x04\x00g\x00" "9" "\x00\x00\x00\x04"
                                               "\x00\x04\x00g\x00" "1" "\x00\x00\x00\x13",
                                               22)));
  // The record for "g9" is dropped, and the one for "g1" stays with its entry 19 turned into 0.
  glyph.LoadColorDataFromStreamCB(badName);
  ASSERT_EQ(glyph.ColorGlyphs().Count(), 1);
  EXPECT_EQ(glyph.ColorGlyphs().GetItem(0).Glyph(), font.Glyph(1));
  EXPECT_EQ(EntriesOf(glyph), std::vector<int32_t>{0});

  // The SVG document through its sized form, byte for byte; 0 is none.
  glyph.ColorSVGDocument().WriteBuffer(std::string("<svg>\0\xFF</svg>", 13));
  TMemoryStream svg;
  glyph.ColorSVGDocumentToStreamEx(svg);
  // Glyph 1 has no document and writes the empty form. The two are then read back crosswise: glyph
  // 1 takes the first document, and the empty form clears the one of glyph 0. The final position
  // shows that each read consumed exactly its own form.
  font.Glyph(1)->ColorSVGDocumentToStreamEx(svg);
  svg.SetPosition(0);
  font.Glyph(1)->ColorSVGDocumentFromStreamEx(svg);
  glyph.ColorSVGDocumentFromStreamEx(svg);
  font.EndUpdate(false);
  EXPECT_EQ(SvgOf(*font.Glyph(1)), std::string("<svg>\0\xFF</svg>", 13));
  EXPECT_EQ(glyph.ColorSVGDocument().Size(), 0);
  EXPECT_EQ(svg.Position(), svg.Size());

  // Written by the glyphs' positions, also while renumbering is pending.
  font.BeginUpdate();
  // The glyph now has the layers (1, 0) and (2, 1). The new glyph at index 0 pushes every index up
  // by one, so the expected stream names glyphs 2 and 3 and is taken from glyph 1.
  font.AddColorLayer(0, 2, 1);
  font.InsertGlyph(0);
  TMemoryStream moved;
  font.Glyph(1)->SaveColorDataToStream(moved);
  font.EndUpdate(false);
  EXPECT_EQ(Bytes(moved), std::string("\x02\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00"
                                      "\x03\x00\x00\x00\x01\x00\x00\x00",
                                      20));
}

TEST(ColorGlyphs, LayerListOperationsAndTheInkBox) {
  TFontContainer font;
  AddNamedGlyphs(font, 4);
  AddBox(*font.Glyph(1), 0, -100, 300, 500);
  AddBox(*font.Glyph(2), -50, 0, 200, 700);
  font.BeginUpdate();
  TColorGlyphs& layers = font.Glyph(0)->ColorGlyphs();
  TBaseLayer* master = font.FontMasters().DefaultMaster();
  EXPECT_EQ(layers.GetBoundingBox(master), DoubleRect(0, 0, 0, 0));
  layers.Add(font.Glyph(1), 1);
  layers.Insert(0, font.Glyph(2), 2);
  layers.Add(font.Glyph(3), 3);
  // The union of the two boxes: left from glyph 2, bottom and right from glyph 1, top from glyph
  // 2. Glyph 3 has no box added.
  EXPECT_EQ(layers.GetBoundingBox(master), DoubleRect(-50, -100, 300, 700));
  // A move and not a swap: the entries 2, 1, 3 become 1, 3, 2, where a swap would give 3, 1, 2.
  // The next line then turns the leading 1 into 7, which is why UsesColor(1) is false below.
  layers.ChangeGlyphOrder(0, 2);
  layers.SetPaletteEntryIndex(0, 7);
  EXPECT_EQ(EntriesOf(*font.Glyph(0)), (std::vector<int32_t>{7, 3, 2}));
  EXPECT_THROW(layers.SetPaletteEntryIndex(3, 1), EArgumentOutOfRangeException);
  EXPECT_TRUE(font.Glyph(0)->UsesColor(3));
  EXPECT_FALSE(font.Glyph(0)->UsesColor(1));
  // Layers refer to glyphs of the font, so the assigned list shows the same glyph objects in the
  // same order.
  font.Glyph(1)->ColorGlyphs().Assign(layers);
  EXPECT_EQ(font.Glyph(1)->ColorGlyphs().GetItem(2).Glyph(), font.Glyph(2));
  EXPECT_TRUE(font.Glyph(1)->HasColor());
  font.Glyph(1)->ClearColor();
  EXPECT_FALSE(font.Glyph(1)->HasColor());
  font.EndUpdate(false);
}

TEST(FontContainerColour, PaletteSelectionAndBestColour) {
  TListenedFont listened;
  TFontContainer& font = listened.Font;
  // Without a palette there is no selection to reset to, yet the id 0xFFFF is valid.
  EXPECT_THROW(font.ResetPaletteSelection(), EArgumentOutOfRangeException);
  EXPECT_EQ(font.PaletteColorsCount(), 0);
  EXPECT_TRUE(font.ValidPaletteId(0xFFFF));
  EXPECT_FALSE(font.ValidPaletteId(0));
  font.InitPalette();
  font.InitPalette();  // a palette is there: none is added
  EXPECT_EQ(font.Palettes().Count(), 1);
  EXPECT_EQ(font.ColorPaletteEntryIndex(), 14);

  font.SetColorPaletteIndex(3);
  // The whole log is compared, so the InitPalette calls above must not have reported anything.
  EXPECT_EQ(listened.Log, (std::vector<std::string>{"begin", "font settings", "end"}));
  EXPECT_EQ(font.ColorPaletteIndex(), 0);  // no palette 3: back to 0
  // An entry past the last one, 18, falls back to 0 without raising, while 0xFFFF is kept.
  font.SetColorPaletteEntryIndex(19);
  EXPECT_EQ(font.ColorPaletteEntryIndex(), 0);
  font.SetColorPaletteEntryIndex(0xFFFF);
  EXPECT_EQ(font.ColorPaletteEntryIndex(), 0xFFFF);

  font.BeginUpdate();
  font.AddColorLayer(0, 1, 5);
  // Glyph 1 is drawn as a layer with entry 5 and gets that entry. Glyph 0 is no glyph's layer and
  // gets 14, not the selected entry, which is 0xFFFF at this point.
  EXPECT_EQ(font.GetBestColorIndex(1), 5);
  EXPECT_EQ(font.GetBestColorIndex(0), 14);
  EXPECT_THROW(font.GetBestColorIndex(2), EArgumentOutOfRangeException);
  TGlyphListEx users(false);
  EXPECT_TRUE(font.ColorInUse(5, users));
  EXPECT_EQ(users.Count(), 1);
  users.Clear();
  EXPECT_FALSE(font.ColorInUse(4, users));
  font.EndUpdate(false);

  TMemoryStream stream;
  font.SavePalettesToStream(stream);
  // Puts a one-colour palette in front after saving. One palette with 19 colours after the load
  // shows that both were replaced by the saved one.
  font.InsertPalette(0).AddColor(0xFF00FF00);
  stream.SetPosition(0);
  font.LoadPalettesFromStream(stream, 2);
  ASSERT_EQ(font.Palettes().Count(), 1);
  EXPECT_EQ(font.PaletteColorsCount(), 19);
  font.DeletePalette(0);
  EXPECT_EQ(font.Palettes().Count(), 0);
}

TEST(FontContainerColour, InsertingAndDeletingColoursMovesTheLayers) {
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  font.AddDefaultPalette();
  font.AddDefaultPalette();
  font.BeginUpdate();
  for (const int32_t entry : {1, 2, 3, 5, 0xFFFF}) font.AddColorLayer(0, 1, entry);
  // Layers above the deleted position move down by one: 3 becomes 2 and 5 becomes 4. A layer on
  // the deleted entry keeps its number and so shows the colour that moved into its place, and
  // 0xFFFF is never shifted. The colour goes from every palette, not just the selected one.
  font.DeletePaletteColor(2);
  EXPECT_EQ(EntriesOf(*font.Glyph(0)), (std::vector<int32_t>{1, 2, 2, 4, 0xFFFF}));
  EXPECT_EQ(font.Palettes().Items(1).Count(), 18);
  EXPECT_EQ(font.Palettes().Items(1).GetColor(2), 0xFFFFFFFFu);

  font.Glyph(0)->ClearColorGlyphs();
  for (const int32_t entry : {1, 2, 5, 0xFFFF}) font.AddColorLayer(0, 1, entry);
  // Layers at or above the position move up, 2 to 3 and 5 to 6, so each keeps its colour.
  font.InsertPaletteColor(2, 0xFF123456);
  EXPECT_EQ(EntriesOf(*font.Glyph(0)), (std::vector<int32_t>{1, 3, 6, 0xFFFF}));
  EXPECT_EQ(font.Palettes().Items(1).GetColor(2), 0xFF123456u);
  EXPECT_EQ(font.PaletteColorsCount(), 19);

  // A position some palette lacks changes nothing.
  font.Palettes().Items(1).Delete(18);
  // The first palette has an entry 18 and could take a colour at 19, but the second is down to 18
  // colours. All palettes must be checked before one is changed, or they and the layers would no
  // longer match.
  EXPECT_THROW(font.DeletePaletteColor(18), EArgumentOutOfRangeException);
  EXPECT_THROW(font.InsertPaletteColor(19, 0), EArgumentOutOfRangeException);
  EXPECT_EQ(font.PaletteColorsCount(), 19);
  EXPECT_EQ(EntriesOf(*font.Glyph(0)), (std::vector<int32_t>{1, 3, 6, 0xFFFF}));
  font.EndUpdate(false);
}

// A glyph with one colour layer per entry, each showing a 100-unit square.
struct TColourFont {
  explicit TColourFont(std::initializer_list<int32_t> aEntries, int32_t aUnitsPerEm = 1000) {
    AddNamedGlyphs(Font, 2);
    Font.GlobalMetrics().UnitsPerEm = aUnitsPerEm;
    AddBox(*Font.Glyph(1), 0, 0, 100, 100);
    Font.InitPalette();
    Font.BeginUpdate();
    for (const int32_t entry : aEntries) Font.AddColorLayer(0, 1, entry);
    Font.EndUpdate(false);
  }
  // The SVG document drawn from the colour layers.
  std::string Convert(bool aIncludeCPAL, bool aSingleLine) {
    // The conversion runs inside an update, and the document is read once that has ended. Glyph 0
    // is the one with the layers.
    Font.BeginUpdate();
    Font.ConvertCOLRtoSVG(aIncludeCPAL, aSingleLine);
    Font.EndUpdate(false);
    return SvgOf(*Font.Glyph(0));
  }
  TFontContainer Font;
};

// Entry 0xFFFF becomes currentColor, so the text colour around the document applies, and entry 14
// is written as its RGB value. The scale(1,-1) is needed because y points down in SVG and up in
// glyph outlines.
TEST(ColorGlyphs, SvgDocumentsFromColourLayers) {
  TColourFont colours({0xFFFF, 14});
  const std::string svg = colours.Convert(false, false);
  EXPECT_EQ(svg.rfind("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1,-1)\">\r\n", 0),
            0u);
  EXPECT_NE(svg.find(" fill=\"currentColor\"/>\r\n"), std::string::npos) << svg;
  EXPECT_NE(svg.find(" fill=\"#0040ff\"/>\r\n</g></svg>\r\n"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("opacity"), std::string::npos);
  EXPECT_TRUE(colours.Font.Glyph(1)->ColorSVGDocument().Size() == 0);  // no layers: no document

  // An existing document stays; a new one takes the CPAL variables.
  EXPECT_EQ(colours.Convert(true, false), svg);
  colours.Font.BeginUpdate();
  // A second conversion keeps the document that is there, so it has to be cleared before the
  // variable form can appear.
  colours.Font.Glyph(0)->ColorSVGDocument().Clear();
  colours.Font.EndUpdate(false);
  EXPECT_NE(colours.Convert(true, false).find(" fill=\"var(--color14, #0040ff)\"/>"), std::string::npos);

  // Translucent colours carry an opacity written with a period, whatever
  // the user's locale says.
  TFormatSettings comma = UserFormatSettings();
  // The user's settings are shared by the whole program, so they are put back right after the
  // conversion, before the result is checked.
  const TFormatSettings saved = comma;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  TColourFont translucent({3});
  translucent.Font.Palettes().Items(0).Items(3).SetColor(0x80FFFFFF);
  const std::string faint = translucent.Convert(false, false);
  SetUserFormatSettings(saved);
  // The alpha 0x80 is 128 of 255, which is 0.50196078.
  EXPECT_NE(faint.find(" fill=\"#ffffff\" fill-opacity=\"0.50196078\"/>"), std::string::npos) << faint;
}

TEST(ColorGlyphs, SingleLineSvgIsStrokedAndParses) {
  TColourFont colours({0}, 2048);
  const std::string svg = colours.Convert(false, true);
  // The stroke width follows the em size: 2048 / 32 = 64.
  EXPECT_NE(svg.find(" fill=\"none\" stroke=\"#000000\" stroke-width=\"64\" stroke-linecap=\"round\" "
                     "stroke-linejoin=\"round\"/>"),
            std::string::npos)
      << svg;
  const std::string file = ::testing::TempDir() + "/colour_layers.svg";
  std::ofstream(file, std::ios::binary) << svg;
  // The parser prints the root's tag and the number of children in its first element: one group
  // with one path for the single layer.
  EXPECT_EQ(testing_support::RunCommand("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; "
                                        "r = E.parse(sys.argv[1]).getroot(); print(r.tag, len(r[0]))\" " +
                                        file + " 2>&1"),
            "{http://www.w3.org/2000/svg}svg 1\n");

  // A layer whose entry the chosen palette lacks fails.
  colours.Font.BeginUpdate();
  // The palette ends at entry 18, so 19 is the first one it lacks.
  colours.Font.Glyph(0)->ColorGlyphs().SetPaletteEntryIndex(0, 19);
  EXPECT_THROW(colours.Font.Glyph(0)->ConvertCOLRtoSVG(false, false, 1, 0), EArgumentOutOfRangeException);
  colours.Font.EndUpdate(false);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

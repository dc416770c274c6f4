// The export steps on their own: glyph records with loca offsets, the cmap
// subtables, the style flags, the palettes, the name records and the colour
// tables the colour format keeps.
#include "font/files/export/export_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/raw_tables.h"
#include "font/files/tables/svg_table.h"
#include "font/glyph/name_table.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axis.h"
#include "kept_table_bytes.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// ---- glyph records and loca

struct TGlyfResult {
  std::string Glyf;
  std::vector<uint32_t> Offsets;
  int16_t Format;
};

// Records of the given lengths, each filled with its own byte value.
TGlyfResult CopyRecords(const std::vector<int64_t>& aLengths) {
  TMemoryStream records;
  std::vector<int64_t> ends;
  for (size_t i = 0; i < aLengths.size(); ++i) {
    const std::string bytes(static_cast<size_t>(aLengths[i]), static_cast<char>('a' + i % 26));
    records.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ends.push_back(records.Position());
  }
  TTableGlyf glyf;
  TTableLoca loca;
  CopyGlyphRecords(records, ends, glyf, loca);
  loca.UpdateIndexToLocFormat();
  TGlyfResult result;
  result.Glyf.assign(reinterpret_cast<const char*>(glyf.MemoryStream().Memory()),
                     static_cast<size_t>(glyf.MemoryStream().Size()));
  for (int32_t i = 0; i < loca.Count(); ++i) result.Offsets.push_back(loca.Get(i).Offset);
  result.Format = loca.indexToLocFormat;
  return result;
}

TEST(GlyphRecords, EveryRecordIsPaddedToFourBytes) {
  // About 1000 bytes, four of the records not a multiple of 4.
  const TGlyfResult small = CopyRecords({101, 0, 200, 333, 0, 264, 101});
  EXPECT_EQ(small.Glyf.size(), 1008u);
  EXPECT_EQ(small.Offsets, (std::vector<uint32_t>{0, 104, 104, 304, 640, 640, 904, 1008}));
  EXPECT_EQ(small.Glyf.substr(101, 4), std::string("\0\0\0c", 4));
  EXPECT_EQ(small.Format, 0);

  // 200,000 bytes: long offsets, the records still padded.
  const TGlyfResult large = CopyRecords({99999, 1, 100000});
  EXPECT_EQ(large.Glyf.size(), 200004u);
  EXPECT_EQ(large.Offsets, (std::vector<uint32_t>{0, 100000, 100004, 200004}));
  EXPECT_EQ(large.Format, 1);

  // Just below the limit unpadded: the padding decides, not the raw sum.
  const TGlyfResult edge = CopyRecords({0x1FFFD, 1});
  EXPECT_EQ(edge.Glyf.size(), 0x20004u);
  EXPECT_EQ(edge.Format, 1);

  const TGlyfResult empty = CopyRecords({0, 0, 0});
  EXPECT_EQ(empty.Glyf, std::string(1, '\0'));
  EXPECT_EQ(empty.Offsets, (std::vector<uint32_t>{0, 0, 0, 0}));
}

// ---- cmap

std::vector<std::pair<int, int>> Encodings(const TTableCmap& aCmap) {
  std::vector<std::pair<int, int>> result;
  for (int32_t i = 0; i < aCmap.NumberOfEncodingTables(); ++i) {
    const TCmapEncodingTableEntry& entry = aCmap.GetCmapEncodingTableEntry(i);
    result.emplace_back(entry.PlatFormID, entry.PlatformSpecificEncodingID);
  }
  return result;
}

using TPairs = std::vector<std::pair<int, int>>;

TEST(CmapStep, SubtablesFollowTheFontKind) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TTableCmap cmap;
  FillCmapTable(cmap, font, true);
  EXPECT_EQ(Encodings(cmap), (TPairs{{0, 3}, {3, 1}}));

  font.AddCharacter(0x1F600, 0);
  FillCmapTable(cmap, font, false);
  EXPECT_EQ(Encodings(cmap), (TPairs{{0, 3}, {0, 4}, {1, 0}, {3, 1}, {3, 10}}));
  EXPECT_EQ(cmap.GetGlyphIndexFromUnicodeCharMapping(0x1F600), 0);

  TFontContainer symbol;
  symbol.Init(true, 0);
  FillCmapTable(cmap, symbol, true);
  EXPECT_EQ(Encodings(cmap), (TPairs{{3, 0}}));
  FillCmapTable(cmap, symbol, false);
  EXPECT_EQ(Encodings(cmap), (TPairs{{1, 0}, {3, 0}}));

  TFontContainer empty;
  FillCmapTable(cmap, empty, false);
  EXPECT_EQ(cmap.NumberOfEncodingTables(), 0);
}

TEST(CmapStep, ASequenceOnTheBasesOwnGlyphIsADefaultSequence) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.UniVarSequences().AddSequence(0x41, 0xFE00, font.Glyph(0));  // A's own glyph
  font.UniVarSequences().AddSequence(0x42, 0xFE00, font.Glyph(2));  // B shown as C
  TTableCmap cmap;
  FillCmapTable(cmap, font, true);
  EXPECT_EQ(Encodings(cmap), (TPairs{{0, 3}, {0, 5}, {3, 1}}));
  const TUnicodeVariationSequences& sequences =
      cmap.GetCmapEncodingSubTable(0, 5)->UnicodeVariationSequences();
  ASSERT_EQ(sequences.Count(), 2);
  EXPECT_EQ(sequences.Get(0).GlyphIndex, -0x41);
  EXPECT_EQ(sequences.Get(1).GlyphIndex, 2);
}

TEST(CmapStep, BMPMappingsTooManyForFormat4AlsoGoToFormat12) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (int32_t i = 0; i < 9000; ++i) font.AddCharacter(0x100 + 2 * i, 1);
  TTableCmap cmap;
  FillCmapTable(cmap, font, true);
  EXPECT_EQ(Encodings(cmap), (TPairs{{0, 3}, {0, 4}, {3, 1}, {3, 10}}));
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->Count(), 9005);
}

// ---- style flags

TEST(StyleFlags, TheStyleNameSetsTheSelectionBits) {
  const struct {
    const char* Style;
    const char* Typographic;
    int32_t Selection;
    int32_t Held = 0;  // the bits the font had before
  } cases[] = {
      {"Bold Italic", "", 0x21 | 0x100},
      {"Regular", "", 0x40 | 0x100},
      {"Regular", "Other Family", 0x100},
      {"Regular", "Quillane Test", 0x40 | 0x100},
      {"bold", "", 0x100},  // case-sensitive
      {"Semi Bold", "", 0x20 | 0x100},
      // A name that says nothing of the style keeps the font's bits: an
      // imported "Book", a generated font with no English style name.
      {"Book", "", 0x40 | 0x100, 0x40 | 0x80},
      {"", "", 0x21 | 0x100, 0x21 | 0x80},
      // Oblique (and Slanted) is italic; the oblique bit stays where it was; a renamed
      // style wins.
      {"Bold Oblique", "", 0x21 | 0x100, 0x21},
      {"Bold Slanted", "", 0x21 | 0x100, 0x21},
      {"Slanted", "", 0x01 | 0x100},
      {"Oblique", "", 0x01 | 0x100},
      {"Italic", "", 0x201 | 0x100, 0x201},
      {"Regular", "", 0x40 | 0x100, 0x201},
      {"Regular", "Other Family", 0x40 | 0x100, 0x40},
      {"Bold", "", 0x20 | 0x100, 0x41},
      // A weight word with "bold" in it keeps the font's bold bit beside
      // the italic one, as the word alone does (Linux Libertine's
      // "Semibold Italic" is bold, its "Semibold" too).
      {"Semibold Italic", "", 0x21 | 0x100, 0x21},
      {"Semibold Italic", "", 0x01 | 0x100, 0x01},
      {"ExtraBold Oblique", "", 0x221 | 0x100, 0x221},
      {"Semibold", "", 0x20 | 0x100, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Style);
    TFontContainer font;
    test_font::MakeTestFont(font);
    TVarInstance& instance = *font.GetDefaultVarInstance();
    instance.fStyleName.SetDefaultName(c.Style);
    instance.fNameTypographicFamily.SetDefaultName(c.Typographic);
    instance.fSelection = c.Held;
    font.GlobalMetrics().Flags = 0x10;
    UpdateStyleFlags(font);
    EXPECT_EQ(instance.fSelection, c.Selection);
    EXPECT_EQ(font.GlobalMetrics().Flags, 0x13);
  }
  // WWS names take bit 8 away.
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.GetDefaultVarInstance()->fNameWWSFamily.SetDefaultName("Quillane");
  UpdateStyleFlags(font);
  EXPECT_EQ(font.GetDefaultVarInstance()->fSelection, 0x40);
}

// ---- palettes and colour tables

TEST(ColorSteps, PalettesLieOneAfterTheOther) {
  TPalettesList palettes;
  for (int32_t p = 0; p < 2; ++p) {
    TFontPalette& palette = palettes.AddPalette();
    for (uint32_t c = 0; c < 3; ++c) palette.AddColor(0xFF000000u | (p * 3 + c));
  }
  TTableCPAL cpal;
  FillCPALTable(cpal, palettes);
  EXPECT_EQ(cpal.NumPaletteEntries, 3);
  ASSERT_EQ(cpal.Palettes.Count(), 2);
  EXPECT_EQ(cpal.Palettes.Items(0).FirstColorIndex, 0);
  EXPECT_EQ(cpal.Palettes.Items(1).FirstColorIndex, 3);
  ASSERT_EQ(cpal.Colors.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(cpal.Colors.Items(i).Color, 0xFF000000u | i);

  FillCPALTable(cpal, TPalettesList());
  EXPECT_EQ(cpal.Palettes.Count(), 0);
  EXPECT_EQ(cpal.Colors.Count(), 0);
}

TEST(ColorSteps, TheColorFormatChoosesTheTables) {
  const struct {
    TColorFormat Format;
    bool Colr;
    bool Svg;
    const char* Kept;
  } cases[] = {
      {cfNone, true, true, ""},        {cfBoth, true, true, "COLR CPAL SVG "},
      {cfCOLR, true, true, "COLR CPAL"}, {cfSVGCPAL, true, true, "CPAL SVG "},
      {cfSVG, true, true, "SVG "},     {cfBoth, false, false, ""},
      {cfBoth, false, true, "COLR CPAL SVG "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Kept) + " " + std::to_string(c.Format));
    TFontTables tables;
    auto colr = std::make_unique<TTableCOLR>();
    if (c.Colr) colr->BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>());
    tables.Add(std::move(colr));
    tables.Add(std::make_unique<TTableCPAL>());
    auto svg = std::make_unique<TTableSVG>();
    if (c.Svg) {
      TMemoryStream document;
      document.WriteBuffer(std::string("<svg/>"));
      svg->AddDocument(1, document);
    }
    tables.Add(std::move(svg));
    FilterColorTables(tables, c.Format);
    std::string kept;
    for (int32_t i = 0; i < tables.Count(); ++i)
      kept += (kept.empty() ? "" : " ") + TagToString(tables.Get(i)->TableTag());
    EXPECT_EQ(kept, c.Kept);
  }
}

// ---- names

// The name IDs of the platform's first language list, in stored order.
std::vector<int> NameIds(TTableName& aName, int aPlatform, int aEncoding) {
  std::vector<int> ids;
  const TNamePlatformList* platform = aName.GetPlatform(aPlatform, aEncoding);
  if (!platform || platform->Count() == 0) return ids;
  const TNameLanguageList& language = platform->Get(0);
  for (int32_t i = 0; i < language.Count(); ++i) ids.push_back(language.Get(i).NameID);
  return ids;
}

std::vector<TSingleNameList*> EveryNameList(TFontContainer& aFont) {
  TGlobalMetrics& f = aFont.GlobalMetrics();
  TVarInstance& i = *aFont.GetDefaultVarInstance();
  return {&f.NameCopyright,        &i.fNameFontFamily,       &i.fNameTypographicFamily,
          &i.fNameFontSubfamily,   &i.fNameTypographicSubfamily, &i.fNameUniqueFontID,
          &i.fNameFullFontName,    &i.fNameVersion,          &i.fNamePostScript,
          &f.NameTrademark,        &f.NameVendor,            &f.NameDesigner,
          &f.NameDescription,      &f.NameVendorURL,         &f.NameDesignerURL,
          &f.NameLicense,          &f.NameLicenseURL,        &i.fNameCompatibleFull,
          &f.NameSample,           &i.fNamePostScriptCIDFindfontName, &i.fNameWWSFamily,
          &i.fNameWWSSubfamily,    &f.NamePaletteBackgroundLight, &f.NamePaletteBackgroundDark,
          &f.NameVarPostScriptPrefix};
}

TEST(NameStep, TheFamilyListsDecideIds1And16) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TVarInstance& instance = *font.GetDefaultVarInstance();
  TTableName name;

  // Equal lists: ID 1 only.
  instance.fNameTypographicFamily.SetDefaultName("Quillane Test");
  FillNameTable(name, font, true);
  EXPECT_EQ(NameIds(name, 3, 1), (std::vector<int>{1, 2, 4, 6}));
  // Legacy data excluded: Windows records only.
  EXPECT_EQ(name.PlatformCount(), 1);

  // An empty family list (an empty text counts as none): the typographic
  // family goes under ID 1.
  instance.fNameFontFamily.Clear();
  instance.fNameFontFamily.SetDefaultName("");
  instance.fNameTypographicFamily.SetDefaultName("Quillane");
  FillNameTable(name, font, false);
  EXPECT_EQ(NameIds(name, 3, 1), (std::vector<int>{1, 2, 4, 6}));
  std::u16string text;
  ASSERT_TRUE(name.GetPlatform(3, 1)->Get(0).GetNameString(1, text));
  EXPECT_EQ(text, u"Quillane");
  EXPECT_EQ(name.PlatformCount(), 2);
  // Names are written for Windows (and the Macintosh with legacy data),
  // never under the Unicode platform.
  EXPECT_NE(name.GetPlatform(1, 0), nullptr);
  EXPECT_NE(name.GetPlatform(3, 1), nullptr);
  // The working font keeps its lists as they were.
  EXPECT_EQ(instance.fNameFontFamily.Count(), 1);
}

TEST(NameStep, EveryListFilledGivesEveryIdInOrder) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  int32_t n = 0;
  for (TSingleNameList* list : EveryNameList(font)) list->SetDefaultName("name " + std::to_string(++n));
  TTableName name;
  FillNameTable(name, font, false);
  const std::vector<int> staticIds = {0, 1, 16, 2, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                      18, 19, 20, 21, 22, 23, 24};
  EXPECT_EQ(NameIds(name, 1, 0), staticIds);

  TVariationAxis& axis = font.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  ASSERT_TRUE(font.IsVariable());
  FillNameTable(name, font, false);
  std::vector<int> macIds = staticIds;
  macIds.push_back(25);
  EXPECT_EQ(NameIds(name, 1, 0), macIds);
  std::vector<int> windowsIds;
  for (int id : macIds)
    if (id != 18 && id != 20) windowsIds.push_back(id);
  EXPECT_EQ(NameIds(name, 3, 1), windowsIds);
}


// ---- tables kept as bytes

using kept_testing::BaseTable;
using kept_testing::MathItalics;
using kept_testing::MathTable;
using kept_testing::MathVariants;
using kept_testing::Words;
using kept_testing::WithWord;

// Past their headers: the subtables of MATH and BASE are followed to every
// depth, and one that a reader would find outside the table (or inside its
// parent's header) leaves the table out, naming the subtable of the header
// it hangs from. Where a good case and a bad one differ, it is by one word.
TEST(KeptTables, SubtablesOfMathAndBaseMustFitTheTable) {
  const char* const kGlyphInfo = "its MathGlyphInfo subtable does not fit the table";
  const char* const kVariants = "its MathVariants subtable does not fit the table";
  const char* const kConstants = "its MathConstants subtable does not fit the table";
  const char* const kHorizontal = "its horizontal axis does not fit the table";
  const char* const kVertical = "its vertical axis does not fit the table";
  const char* const kOffset = "an offset of its header points outside the table";
  const std::string noInfo = Words({0, 0, 0, 0});
  const std::string noVariants = Words({0, 0, 0, 0, 0});
  const std::string italics = MathItalics();
  const std::string variants = MathVariants();
  const std::string math = MathTable(noInfo, noVariants);
  const std::string base = BaseTable({1, -20});
  const struct {
    std::string Tag;
    std::string Bytes;
    std::string Fault;
  } cases[] = {
      {"MATH", math, ""},
      {"MATH", MathTable(italics, variants), ""},
      // The constants' first device table, past the end.
      {"MATH", WithWord(math, 10 + 8 + 2, 300), kConstants},
      // The glyph info past the constants' end, its header cut short.
      {"MATH", WithWord(math, 6, static_cast<int>(math.size()) - 4), kGlyphInfo},
      {"MATH", WithWord(math, 6, static_cast<int>(math.size())), kOffset},
      // Italics corrections inside the glyph info's header; two records,
      // which reach the coverage; the coverage of the first extended
      // shapes past the end; math kerning past the end.
      {"MATH", MathTable(WithWord(italics, 0, 4), variants), kGlyphInfo},
      {"MATH", MathTable(WithWord(italics, 10, 2), variants), kGlyphInfo},
      {"MATH", MathTable(Words({0, 0, 200, 0}), variants), kGlyphInfo},
      {"MATH", MathTable(Words({0, 0, 0, 200}), variants), kGlyphInfo},
      // The vertical coverage inside the variants' header; the
      // construction past the end; two parts in the assembly's room for one.
      {"MATH", MathTable(italics, WithWord(variants, 2, 4)), kVariants},
      {"MATH", MathTable(italics, WithWord(variants, 10, 200)), kVariants},
      {"MATH", MathTable(italics, WithWord(variants, 30, 2)), kVariants},
      {"BASE", base, ""},
      {"BASE", BaseTable({2, -20, 3, 0}), ""},
      {"BASE", BaseTable({3, -20, 6, 0, 0, 0x8000}), ""},
      // The same axis as the vertical one.
      {"BASE", WithWord(WithWord(base, 4, 0), 6, 8), ""},
      // The script list, the tag list and the script past the end; a tag
      // list of twenty tags; the coordinates of formats 2 and 3 cut short;
      // a device table past the end.
      {"BASE", WithWord(base, 10, 200), kHorizontal},
      {"BASE", WithWord(base, 8, 200), kHorizontal},
      {"BASE", WithWord(base, 24, 200), kHorizontal},
      {"BASE", WithWord(base, 12, 20), kHorizontal},
      {"BASE", BaseTable({2, -20, 3}), kHorizontal},
      {"BASE", BaseTable({3, -20}), kHorizontal},
      {"BASE", BaseTable({3, -20, 200}), kHorizontal},
      {"BASE", WithWord(WithWord(WithWord(base, 4, 0), 6, 8), 10, 200), kVertical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tag + " " + ::testing::PrintToString(c.Bytes));
    TMemoryStream bytes;
    bytes.WriteBuffer(c.Bytes);
    EXPECT_EQ(KeptTableFault(TTag(c.Tag), bytes), c.Fault);
  }
}

// Math kerning tables laid over each other, each reaching past the next:
// every one of them fits, but walking them all would take work in
// proportion to their number times their length. The walk stops at its
// limit and says why.
TEST(KeptTables, SubtablesLaidOverEachOtherStopTheWalk) {
  constexpr int kTables = 256;
  constexpr int kHeights = 0x8000;
  // The glyph info (at 224) holds only the kerning info (at 232): 64
  // records of four offsets, then an empty coverage at 748.
  std::string math = MathTable(Words({0, 0, 0, 8}), "");
  math += Words({516, kTables / 4});
  const int region = 232 + 520;
  for (int i = 0; i < kTables; ++i) math += Words({region - 232 + 4 * i});
  math += Words({1, 0});
  ASSERT_EQ(static_cast<int>(math.size()), region);
  // From the region on: words of 0x8000 and 0 in turn. A table at any
  // multiple of 4 has 0x8000 heights and values whose device tables (at
  // 0x8000 from the table) read as variation indexes.
  const int length = 4 * kTables + 4 * (2 * kHeights + 1) + 2 + 4 * kHeights + 8;
  for (int i = 0; i < length / 4; ++i) math += Words({0x8000, 0});
  TMemoryStream bytes;
  bytes.WriteBuffer(math);
  EXPECT_EQ(KeptTableFault(TTag("MATH"), bytes), "its subtables overlap too often to be checked");
}

TEST(KeptTables, ReadersWouldRefuseEmptyOddAndMisplacedTables) {
  const char* const kEmpty = "it is empty";
  const char* const kTag = "its tag is not four printable characters";
  const char* const kVersion = "its major version is not 1";
  const char* const kMathVersion = "its version is not 1.0";
  const char* const kHeader = "its header does not fit the table";
  const char* const kOffset = "an offset of its header points outside the table";
  const char* const kConstants = "its MathConstants subtable does not fit the table";
  const char* const kHorizontal = "its horizontal axis does not fit the table";
  const char* const kStore = "its item variation store does not fit the table";
  const struct {
    std::string Tag;
    std::string Bytes;
    std::string Fault;
  } cases[] = {
      {"cvt ", Words({10, -20}), ""},
      {"cvt ", "abc", "its length is odd"},
      {"cvt", "", kEmpty},
      {"fpgm", "", kEmpty},
      {"prep", "x", ""},
      {"LTSH", "", kEmpty},
      {std::string("\0\0\0\1", 4), "abcd", kTag},
      {std::string("ab\0c", 4), "abcd", kTag},
      {"ab\x7F" "c", "abcd", kTag},
      // MATH 1.0: three offsets past the 10-byte header, inside the table.
      // Three offsets inside, but no room for the constants.
      {"MATH", Words({1, 0, 10, 12, 14, 0, 0, 0}), kConstants},
      {"MATH", Words({2, 0, 10, 12, 14, 0, 0, 0}), kMathVersion},
      // A minor version other than 0, which the sanitizer discards.
      {"MATH", Words({1, 5, 10, 12, 14, 0, 0, 0}), kMathVersion},
      {"MATH", Words({1, 0, 10, 12}), kHeader},
      {"MATH", Words({1, 0, 10, 12, 16, 0, 0, 0}), kOffset},
      {"MATH", Words({1, 0, 0, 12, 14, 0, 0, 0}), kOffset},
      {"MATH", Words({1, 0, 4, 12, 14, 0, 0, 0}), kOffset},
      // BASE 1.0 (8 bytes) and 1.1 (12, with the store's 32-bit offset):
      // every offset may be null.
      {"BASE", Words({1, 0, 0, 0}), ""},
      {"BASE", Words({1, 0, 8, 0}), kOffset},
      {"BASE", Words({1, 0, 8, 0, 0}), kHorizontal},
      {"BASE", Words({1, 1, 0, 0}), kHeader},
      {"BASE", Words({1, 1, 0, 0, 0, 12, 0}), kStore},
      {"BASE", Words({1, 1, 0, 0, 0, 14, 0}), kOffset},
      {"BASE", Words({0, 1, 0, 0}), kVersion},
      // JSTF 1.0: a script record of tag and offset after the count.
      {"JSTF", Words({1, 0, 1, 0x6C61, 0x746E, 12, 0}), ""},
      {"JSTF", Words({1, 0, 2, 0x6C61, 0x746E, 12, 0}), kHeader},
      {"JSTF", Words({1, 0, 1, 0x6C61, 0x746E, 0, 0}), kOffset},
      {"JSTF", Words({1, 0, 1, 0x6C61, 0x746E, 14, 0}), kOffset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TableTagText(TTag(c.Tag)) + " " + std::to_string(c.Bytes.size()));
    TMemoryStream bytes;
    bytes.WriteBuffer(c.Bytes);
    EXPECT_EQ(KeptTableFault(TTag(c.Tag), bytes), c.Fault);
  }
  EXPECT_EQ(TableTagText(TTag("cvt")), "cvt ");
  EXPECT_EQ(TableTagText(TTag(std::string("\0\0\0\1", 4))), "0x00000001");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

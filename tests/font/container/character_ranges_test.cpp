// The OS/2 Unicode-range and code-page-range words a font's character map
// earns, checked by hand, against fontTools on real fonts and against the
// built-in templates, and the switch between symbol and Unicode encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "container_test_support.h"
#include "font/container/unicode/code_pages.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "templates/built_in_templates.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Each test fills the character map of a fresh font and compares the range words the font computes
// with fixed values, template fields or the output of a Python script. The fixture keeps that font
// in an open update, and tests that run several cases rebuild it before each, since mapped code
// points add up. The words come either straight from the font as a value or, after
// AutoCalcCharRanges, from its global metrics. BitsOf and ParseBits turn both sides into sets of
// bit numbers, so a mismatch names the bits.
const std::string kReference = std::string("/usr/bin/python3 ") + QUILLANE_SOURCE_DIR + "/tests/tools/os2_ranges_reference.py";

// The set bits of the 128-bit value.
std::set<int32_t> BitsOf(const TUnicodeRanges& aRanges) {
  const uint32_t words[4] = {aRanges.Range1, aRanges.Range2, aRanges.Range3, aRanges.Range4};
  std::set<int32_t> bits;
  // Bit numbers run on across the words: bit 60 is bit 28 of the second word, so 1u << 28 in
  // Range2 reads back as 60.
  for (int32_t bit = 0; bit < 128; ++bit)
    if (words[bit / 32] & (1u << (bit % 32))) bits.insert(bit);
  return bits;
}

std::set<int32_t> ParseBits(const std::string& aText, char aSeparator) {
  std::set<int32_t> bits;
  std::stringstream text(aText);
  std::string item;
  while (std::getline(text, item, aSeparator))
    if (!item.empty()) bits.insert(std::stoi(item));
  return bits;
}

std::string Hex8(uint32_t aValue) {
  char text[16];
  // Padded to eight digits, so 0x19F prints as 0000019F and compares equal to the fixed-width
  // words in the tables.
  std::snprintf(text, sizeof text, "%08X", aValue);
  return text;
}

class CharacterRanges : public testing_support::FontDataTest {
 protected:
  void SetUp() override { Reset(); }
  // Ends the update that Reset opened, so a test that closes it must open another before it
  // returns.
  void TearDown() override { fFont->EndUpdate(false); }

  // A new font in an open update: .notdef and glyph 1, which the tests map.
  void Reset() {
    // The old font's update is ended before the assignment below destroys that font. The first
    // call, from SetUp, finds no font.
    if (fFont) fFont->EndUpdate(false);
    fFont = std::make_unique<TFontContainer>();
    fFont->BeginUpdate();
    fFont->AddGlyph();
    fFont->AddGlyph();
  }
  // Both ends are included. All code points share glyph 1, as the range words are checked against
  // code points alone.
  void Map(int32_t aFirst, int32_t aLast) {
    for (int32_t c = aFirst; c <= aLast; ++c) fFont->AddCharacter(c, 1);
  }
  TUnicodeRanges Ranges() { return fFont->CalculatedUnicodeRanges(); }

  std::unique_ptr<TFontContainer> fFont;
};

TEST_F(CharacterRanges, UnicodeRangeBitsFromTheMap) {
  using TRanges = std::vector<std::pair<int32_t, int32_t>>;
  const struct {
    const char* Label;
    TRanges Mapped;
    // One character in a hundred, rounded up, earns a block's bit: Latin Extended-A has 128 code
    // points and needs two, the 20992 ideographs from 0x4E00 need 210. The first block and private
    // use need just one. Operators earn bit 38 only beside Greek, so seven of them alone give
    // nothing.
    TUnicodeRanges Expected;
  } cases[] = {
      {"A-Z", {{0x41, 0x5A}}, {1, 0, 0, 0}},
      {"controls", {{0x00, 0x1F}}, {0, 0, 0, 0}},
      {"one of Latin Extended-A", {{0x100, 0x100}}, {0, 0, 0, 0}},
      {"two of Latin Extended-A", {{0x100, 0x101}}, {4, 0, 0, 0}},
      {"one Hangul syllable", {{0xAC00, 0xAC00}}, {0, 0, 0, 0}},
      {"209 ideographs", {{0x4E00, 0x4E00 + 208}}, {0, 0, 0, 0}},
      {"210 ideographs", {{0x4E00, 0x4E00 + 209}}, {0, 1u << 27, 0, 0}},
      {"seven operators", {{0x2200, 0x2206}}, {0, 0, 0, 0}},
      {"operators and Greek", {{0x2200, 0x2206}, {0x391, 0x392}}, {1u << 7, 1u << 6, 0, 0}},
      {"private use", {{0xE000, 0xE000}}, {0, 1u << 28, 0, 0}},
      {"beyond the BMP", {{0x1F600, 0x1F600}}, {0, 1u << 25, 0, 0}},
      {"plane 16", {{0x10FFFD, 0x10FFFD}}, {0, 1u << 25, 1u << 26, 0}},
  };
  for (const auto& c : cases) {
    Reset();
    for (const auto& [first, last] : c.Mapped) Map(first, last);
    EXPECT_EQ(BitsOf(Ranges()), BitsOf(c.Expected)) << c.Label;
  }
}

TEST_F(CharacterRanges, CountingARange) {
  Map(0x05, 0x06);
  Map(0x41, 0x41);
  Map(0x43, 0x43);
  Map(0x378, 0x378);  // unassigned
  Map(0x391, 0x391);
  // The map holds six entries, 0x05, 0x06, 0x41, 0x43, 0x378 and 0x391, at indexes 0 to 5. For an
  // unmapped code point, true gives the next entry above and false the last one below; past the
  // ends these are the count, 6, and -1.
  EXPECT_EQ(fFont->FindCharacterIndex(0x41, true), 2);
  EXPECT_EQ(fFont->FindCharacterIndex(0x42, true), 3);
  EXPECT_EQ(fFont->FindCharacterIndex(0x42, false), 2);
  EXPECT_EQ(fFont->FindCharacterIndex(0x04, false), -1);
  EXPECT_EQ(fFont->FindCharacterIndex(0x400, true), 6);

  TCharRangeInfo info = fFont->GetCharacterRangeEx(0, 31, nullptr);
  // The mapped controls 0x05 and 0x06 count neither as defined nor as undefined.
  EXPECT_EQ(info.CountDefined + info.CountUndefined, 0);
  EXPECT_EQ(fFont->CharacterRangeCount(0, 0x42), 1);
  EXPECT_EQ(fFont->CharacterRangeCount(0x44, 0x300), 0);
  TCharacterRange range;
  info = fFont->GetCharacterRangeEx(0x370, 0x3FF, &range);
  EXPECT_EQ(info.CountDefined, 1);
  EXPECT_EQ(info.CountUndefined, 1);
  // The list receives the unassigned 0x378 as well as 0x391, while GetCharacterRange below returns
  // the defined count alone.
  ASSERT_EQ(range.Count(), 2);
  EXPECT_EQ(range.Items(0)->Codepoint(), 0x378);
  EXPECT_EQ(fFont->GetCharacterRange(0x370, 0x3FF, nullptr), 1);
  EXPECT_TRUE(fFont->SupportsCharacterRange(0x20, 0x7E));
  // 200 code points need two characters, 201 three.
  EXPECT_TRUE(fFont->SupportsCharacterRange(0x00, 0xC7));
  // Only 0x41 and 0x43 count here, as the two controls in the range do not, so the third character
  // is lacking.
  EXPECT_FALSE(fFont->SupportsCharacterRange(0x00, 0xC8));
}

TEST_F(CharacterRanges, SymbolFontsCountNothing) {
  Map(0x41, 0x5A);
  fFont->SetIsSymbol(true);
  EXPECT_EQ(fFont->CharacterRangeCount(0xF000, 0xF0FF), 0);
  // The same A-Z without the symbol flag gives bit 0.
  EXPECT_EQ(Ranges(), (TUnicodeRanges{0, 0, 0, 0}));
}

// One assigned character of each block of fontTools' table: fontTools sets
// the block's bit for it alone; we do when the block has at most 100 code
// points, and for the blocks that need one character.
TEST_F(CharacterRanges, BlocksAgreeWithFontTools) {
  std::stringstream lines(testing_support::RunCommand(kReference + " blocks"));
  int32_t blocks = 0;
  std::string line;
  while (std::getline(lines, line)) {
    int32_t bit = 0, first = 0, last = 0, codepoint = 0;
    std::string theirs;
    // The numbers are read as decimal. The script's bits must be one comma-separated word, since
    // reading stops at a space.
    std::stringstream(line) >> bit >> first >> last >> codepoint >> theirs;
    std::set<int32_t> expected = ParseBits(theirs, ',');
    const bool oneEnough = bit == 0 || bit == 1 || bit == 60 || bit == 90;
    // Only the block's own bit is dropped: one character of a 128-point block falls short of two.
    // Other bits fontTools sets for the same code point must still match.
    if (last - first + 1 > 100 && !oneEnough) expected.erase(bit);
    expected.erase(38);  // never without Greek
    Reset();
    Map(codepoint, codepoint);
    EXPECT_EQ(BitsOf(Ranges()), expected) << line;
    ++blocks;
  }
  // Without this count, a script that printed nothing would let the test pass with no block
  // compared.
  EXPECT_EQ(blocks, 168);  // 169 blocks; the surrogates have no character
}

TEST_F(CharacterRanges, RealFontsAgainstFontTools) {
  const struct {
    const char* File;
    const char* Words;                // Unicode words / code-page words
    std::set<int32_t> OnlyFontTools;  // a single character fontTools counts
  } fonts[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "E6006EFF D200FDFF 0A246029 0400200C / 600001FF FFFF0000",
       {24}},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
       "E0000AFF 400078FF 00000021 00000000 / 600001BF DFF70000", {}},
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
       "E00002FF 4000201F 08000021 00100000 / 0000019F 00000000", {67}},
  };
  const fs::path cmapFile = fs::path(::testing::TempDir()) / "os2_ranges_cmap.txt";
  for (const auto& font : fonts) {
    // The script writes the font's code points to the file and answers with its Unicode bits, a
    // semicolon and the code-page words.
    const std::string answer = testing_support::RunCommandTrimmed(kReference + " cmap " + font.File + " " +
                                                                  cmapFile.string());
    const size_t separator = answer.find(';');
    ASSERT_NE(separator, std::string::npos) << answer;
    Reset();
    std::ifstream codepoints(cmapFile);
    for (int32_t c = 0; codepoints >> c;) Map(c, c);
    fFont->AutoCalcCharRanges();
    const TGlobalMetrics& m = fFont->GlobalMetrics();
    EXPECT_EQ(Hex8(m.UnicodeRange1) + " " + Hex8(m.UnicodeRange2) + " " + Hex8(m.UnicodeRange3) + " " +
                  Hex8(m.UnicodeRange4) + " / " + Hex8(m.CodePageRange1) + " " + Hex8(m.CodePageRange2),
              font.Words)
        << font.File;
    // The code-page words of the same rule applied to Python's codecs.
    EXPECT_EQ(Hex8(m.CodePageRange1) + " " + Hex8(m.CodePageRange2), answer.substr(separator + 1)) << font.File;
    const std::set<int32_t> ours = BitsOf({m.UnicodeRange1, m.UnicodeRange2, m.UnicodeRange3, m.UnicodeRange4});
    std::set<int32_t> onlyTheirs = ParseBits(answer.substr(0, separator), ' ');
    // Erasing returns 1 only if fontTools has the bit too, so every bit of ours must be among
    // theirs. What is left afterwards is what fontTools alone sets.
    for (const int32_t bit : ours) EXPECT_EQ(onlyTheirs.erase(bit), 1u) << font.File << " bit " << bit;
    EXPECT_EQ(onlyTheirs, font.OnlyFontTools) << font.File;
  }
  fs::remove(cmapFile);
}

TEST_F(CharacterRanges, TemplatesCarryTheirCharactersRanges) {
  for (const int32_t index : {0, 1}) {
    const std::unique_ptr<TFontTemplate> t = CreateBuiltInTemplate(index);
    Reset();
    for (const int32_t c : t->Characters()) Map(c, c);
    for (const int32_t c : {0x5E, 0x20, 0xA0}) Map(c, c);
    fFont->AutoCalcCharRanges();
    const TGlobalMetrics& m = fFont->GlobalMetrics();
    // The last two words must be zero: neither template may map enough characters to earn a bit
    // from 64 up.
    EXPECT_EQ((TUnicodeRanges{m.UnicodeRange1, m.UnicodeRange2, m.UnicodeRange3, m.UnicodeRange4}),
              (TUnicodeRanges{t->ulUnicodeRange1, t->ulUnicodeRange2, 0, 0}))
        << t->Name();
    if (index == 0) {
      EXPECT_EQ((TCodePageRanges{m.CodePageRange1, m.CodePageRange2}), (TCodePageRanges{1, 0}));
    }
  }
}

TEST_F(CharacterRanges, SwitchingTheEncodingReclassifiesAndRecalculates) {
  // Closes the fixture's update so that both conversions below run outside one.
  fFont->EndUpdate(false);
  TFontContainer& font = *fFont;
  font.VarInstances().AddInstance();
  font.VarInstances().AddInstance();
  font.BeginUpdate();
  Map(0x41, 0x5A);
  Map(0x4E00, 0x4E00);
  font.EndUpdate(false);

  const auto mapped = [&font] {
    std::vector<int64_t> codepoints = container_test::MapOf(font.Characters());
    // The map is in ascending order, so the front is the lowest code point. It must not be empty.
    return std::make_pair(codepoints.front(), codepoints.size());
  };
  font.ConvertToSymbolEx();
  // The letters move up by 0xF000, 0x41 to 0xF041. The ideograph is gone: 26 of 27 entries remain,
  // and 0x4E00 would otherwise be the front.
  EXPECT_EQ(mapped(), std::make_pair(int64_t{0xF041}, size_t{26}));
  for (int32_t i = 0; i < font.VarInstances().Count(); ++i) {
    EXPECT_EQ(font.VarInstances().Items(i).fPanose, (TPanose{5, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(font.VarInstances().Items(i).fFamilyClass, 0x0C00);
  }
  // A reference, so the checks after the second conversion read the recalculated words through it.
  const TGlobalMetrics& m = font.GlobalMetrics();
  EXPECT_EQ((TUnicodeRanges{m.UnicodeRange1, m.UnicodeRange2, m.UnicodeRange3, m.UnicodeRange4}),
            (TUnicodeRanges{0, 0, 0, 0}));
  EXPECT_EQ((TCodePageRanges{m.CodePageRange1, m.CodePageRange2}), (TCodePageRanges{0x80000000u, 0}));

  font.ConvertToUnicodeEx();
  // The letters return to their old code points, but the ideograph dropped by the first conversion
  // does not come back.
  EXPECT_EQ(mapped(), std::make_pair(int64_t{0x41}, size_t{26}));
  for (int32_t i = 0; i < font.VarInstances().Count(); ++i) {
    EXPECT_EQ(font.VarInstances().Items(i).fPanose, (TPanose{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(font.VarInstances().Items(i).fFamilyClass, 0);
  }
  EXPECT_EQ((TUnicodeRanges{m.UnicodeRange1, m.UnicodeRange2, m.UnicodeRange3, m.UnicodeRange4}),
            (TUnicodeRanges{1, 0, 0, 0}));
  EXPECT_EQ((TCodePageRanges{m.CodePageRange1, m.CodePageRange2}), (TCodePageRanges{1, 0}));
  font.BeginUpdate();  // for TearDown
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

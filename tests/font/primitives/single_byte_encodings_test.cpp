// The single-byte encodings: the standard Macintosh glyph names with Mac OS
// Roman, Adobe Standard Encoding, ANSI and symbol codes.
#include "font/primitives/single_byte_encodings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// The rows where the table takes its own values rather than the published
// Mac OS Roman mapping of the glyph's Unicode value: row -> (name, Mac code,
// Unicode value).
const std::map<int32_t, TStandardMacGlyph> kOwnRows = {
    {0, {".notdef", -1, -1}},         {1, {".null", 0, -1}},           {2, {"nonmarkingreturn", 13, -1}},
    {159, {"Omega", 189, 0x2126}},    {188, {"fraction", 218, 0x2215}}, {189, {"currency", 219, 0xA4}},
    {195, {"periodcentered", 225, 0x2219}}, {210, {"Apple", 240, -1}},
};
const std::map<int32_t, int32_t> kOwnStandardCodes = {{39, 0x2019}, {96, 0x2018}, {180, 0x2219}};

TEST(MacGlyphNames, RowsFollowTheirSources) {
  const std::string aglfn = std::string(QUILLANE_SOURCE_DIR) + "/data/aglfn.txt";
  const std::string agl = "/usr/share/aglfn/glyphlist.txt";
  ASSERT_TRUE(fs::exists(agl)) << agl << " is missing: run scripts/deps.sh test";
  const fs::path dir = fs::path(::testing::TempDir()) / "mac_glyph_names";
  fs::create_directories(dir);
  // For every row: its name, the Unicode value of the name (the glyph list
  // for new fonts, else the full glyph list) and that value's Mac OS Roman
  // code; for every standard-encoding code the Unicode value of its name;
  // for every byte its Mac OS Roman character.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder\n"
      "from fontTools.encodings.StandardEncoding import StandardEncoding\n"
      "def rows(path, name_first):\n"
      "    out = {}\n"
      "    for line in open(path, encoding='utf-8'):\n"
      "        if line.startswith('#') or not line.strip(): continue\n"
      "        f = line.strip().split(';')\n"
      "        name, codes = (f[0], f[1]) if name_first else (f[1], f[0])\n"
      "        if len(codes.split()) == 1: out.setdefault(name, int(codes, 16))\n"
      "    return out\n"
      "aglfn, agl = rows(sys.argv[1], False), rows(sys.argv[2], True)\n"
      "def uni(name): return aglfn.get(name, agl.get(name, -1))\n"
      "def mac(u):\n"
      "    try: return chr(u).encode('mac_roman')[0]\n"
      "    except (UnicodeEncodeError, ValueError): return -1\n"
      "for i, name in enumerate(standardGlyphOrder): print('M', i, name, mac(uni(name)), uni(name))\n"
      "for code, name in enumerate(StandardEncoding): print('S', code, -1 if name == '.notdef' else uni(name))\n"
      "for b in range(256): print('R', b, ord(bytes([b]).decode('mac_roman')))\n";
  const std::string scriptFile = (dir / "sources.py").string();
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  std::istringstream output(testing_support::RunCommand("/usr/bin/python3 " + scriptFile + " " + aglfn + " " + agl));
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  const auto& table = StandardMacGlyphs();
  std::map<int32_t, int32_t> macRoman;
  int32_t rows = 0, codes = 0;
  std::string kind;
  while (output >> kind) {
    if (kind == "M") {
      int32_t index = 0, code = 0, unicode = 0;
      std::string name;
      output >> index >> name >> code >> unicode;
      ASSERT_LT(index, cStandardMacGlyphCount);
      ++rows;
      const TStandardMacGlyph& row = table[static_cast<size_t>(index)];
      SCOPED_TRACE(name);
      if (const auto own = kOwnRows.find(index); own != kOwnRows.end()) {
        EXPECT_STREQ(row.Name, own->second.Name);
        EXPECT_EQ(row.MacCode, own->second.MacCode);
        EXPECT_EQ(row.Unicode, own->second.Unicode);
        continue;
      }
      EXPECT_EQ(row.Name, name);
      EXPECT_EQ(row.Unicode, unicode);
      // From "Lslash" on the glyphs lie outside Mac OS Roman.
      EXPECT_EQ(row.MacCode, index >= 226 ? -1 : code);
    } else if (kind == "S") {
      int32_t code = 0, unicode = 0;
      output >> code >> unicode;
      ++codes;
      const auto own = kOwnStandardCodes.find(code);
      EXPECT_EQ(StandardEncodingToUnicode(code), own != kOwnStandardCodes.end() ? own->second : unicode) << code;
    } else if (kind == "R") {
      int32_t byte = 0, unicode = 0;
      output >> byte >> unicode;
      macRoman[byte] = unicode;
    }
  }
  EXPECT_EQ(rows, cStandardMacGlyphCount);
  EXPECT_EQ(codes, 256);
  ASSERT_EQ(macRoman.size(), 256u);

  // Every Mac code from 32 to 255 except 127 occurs in exactly one row, and
  // of the codes below 32 only 0 and 13.
  std::map<int32_t, int32_t> uses;
  for (const TStandardMacGlyph& row : table) ++uses[row.MacCode];
  for (int32_t code = 0; code < 256; ++code) {
    EXPECT_EQ(uses[code], (code >= 32 && code != 127) || code == 0 || code == 13 ? 1 : 0) << code;
  }
  // Bytes read as Mac OS Roman does, except the glyphs the table gives other
  // values and the control characters, which have no glyph.
  const std::map<int32_t, int32_t> ownBytes = {{189, 0x2126}, {218, 0x2215}, {219, 0xA4}, {225, 0x2219}, {240, -1}};
  for (const auto& [byte, unicode] : macRoman) {
    const auto own = ownBytes.find(byte);
    const int32_t expected = own != ownBytes.end() ? own->second : (byte < 32 || byte == 127 ? -1 : unicode);
    EXPECT_EQ(MacCodeToUnicode(byte), expected) << byte;
  }
}

TEST(MacGlyphNames, MacCodesOfCharacters) {
  EXPECT_EQ(UnicodeToMacCode(0x20AC), 219);
  EXPECT_EQ(UnicodeToMacCode(0xA4), 219);
  EXPECT_EQ(UnicodeToMacCode(0x3A9), -1);
  EXPECT_EQ(UnicodeToMacCode(0x2126), 189);
  EXPECT_EQ(UnicodeToMacCode(0x41), 0x41);
  EXPECT_EQ(UnicodeToMacCode(0x141), -1);  // Lslash has no Mac code
  EXPECT_EQ(UnicodeToMacCode(13), 13);
  EXPECT_EQ(UnicodeToMacCode(0), 0);
  EXPECT_EQ(UnicodeToMacCode(-1), -1);
  EXPECT_EQ(MacCodeToUnicode(-1), -1);
  EXPECT_EQ(MacCodeToUnicode(256), -1);
  EXPECT_STREQ(StandardMacGlyphs()[257].Name, "dcroat");
  EXPECT_EQ(StandardMacGlyphs()[257].Unicode, 0x111);
}

TEST(MacGlyphNames, TextsToAndFromMacRoman) {
  EXPECT_EQ(MacRomanToText("\x7f"), "\x7f");
  EXPECT_EQ(MacRomanToText("\x07"), " ");
  EXPECT_EQ(MacRomanToText("A\r\n\xbd\xdb\xf0"), "A\r\n\u2126\u00A4\u00F0");
  // The euro sign and the ohm sign have Mac codes; S caron has neither a Mac
  // code nor an ANSI byte with one and is dropped, as is DEL; a character the
  // ANSI code page lacks becomes "?".
  EXPECT_EQ(TextToMacRoman("A\r\n\u20AC\u2126\u0160\x7f\u0394\U0001F600"), "A\r\n\xdb\xbd??");
  EXPECT_EQ(TextToMacRoman(std::string("\0x", 2)), "x");
}

TEST(StandardEncoding, CodesOutsideTheEncoding) {
  EXPECT_EQ(StandardEncodingToUnicode(0x41), 0x41);
  EXPECT_EQ(StandardEncodingToUnicode(31), -1);
  EXPECT_EQ(StandardEncodingToUnicode(252), -1);
  EXPECT_EQ(StandardEncodingToUnicode(-1), -1);
  EXPECT_EQ(StandardEncodingToUnicode(256), -1);
}

TEST(AnsiAndSymbolCodes, ConvertBothWays) {
  EXPECT_EQ(AnsiCodeToUnicode(0x41), 0x41);
  EXPECT_EQ(AnsiCodeToUnicode(0x80), 0x20AC);
  EXPECT_EQ(AnsiCodeToUnicode(0xF080), 0x20AC);
  for (const int32_t code : {0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xF081}) EXPECT_EQ(AnsiCodeToUnicode(code), -1) << code;
  for (const int32_t code : {-1, 256, 0xEFFF, 0xF100}) EXPECT_EQ(AnsiCodeToUnicode(code), -1) << code;

  EXPECT_EQ(UnicodeToSymbolCode(0x41), 0xF041);
  EXPECT_EQ(UnicodeToSymbolCode(0x20AC), 0xF080);
  EXPECT_EQ(UnicodeToSymbolCode('?'), 0xF03F);
  for (const int32_t cp : {0x141, 0x81, 0x1F600, -1}) EXPECT_EQ(UnicodeToSymbolCode(cp), -1) << cp;
  for (int32_t byte = 0; byte < 256; ++byte) {
    const int32_t cp = AnsiCodeToUnicode(byte);
    if (cp >= 0) {
      EXPECT_EQ(UnicodeToSymbolCode(cp), 0xF000 + byte) << byte;
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

// The CFF codecs, the reader of CFF data and Type 2 charstrings, the
// charstring writer and the CFF writer, on small data made by the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff_font.h"
#include "font/files/export/true_type_to_cff.h"
#include "font/files/tables/cff_table.h"
#include "font/geometry/contour.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "support/font_data_fixture.h"
#include "cff_test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Two lowercase digits a byte with single spaces between, the form in which the expected bytes are
// written throughout.
std::string Hex(TMemoryStream& aStream) {
  static const char* const kDigits = "0123456789abcdef";
  std::string text;
  for (int64_t i = 0; i < aStream.Size(); ++i) {
    if (!text.empty()) text += ' ';
    text += kDigits[aStream.Memory()[i] >> 4];
    text += kDigits[aStream.Memory()[i] & 15];
  }
  return text;
}

// Gives aWrite a fresh stream and returns what it wrote as hex text.
template <class F>
std::string Written(F aWrite) {
  TMemoryStream stream;
  aWrite(stream);
  return Hex(stream);
}

// The message of the exception aAction throws, or "" when it ends normally, so comparing with ""
// asserts success. What isn't derived from std::exception passes through.
template <class F>
std::string ErrorOf(F aAction) {
  try {
    aAction();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Takes numbers instead of a literal, since a zero byte would end a C string and CFF data is full
// of them.
std::string Bytes(std::initializer_list<int> aBytes) {
  std::string text;
  for (const int b : aBytes) text += static_cast<char>(b);
  return text;
}

// Uses the writer under test to build input for the reader. The views point into aItems, which
// outlives the call.
std::string Index(const std::vector<std::string>& aItems) {
  TMemoryStream stream;
  WriteCFFIndex(stream, std::vector<std::string_view>(aItems.begin(), aItems.end()));
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// A 32-bit DICT integer, so that offsets have a known length.
std::string Int32(int32_t aValue) {
  // The prefix 29 and four big-endian bytes: 5 bytes whatever the value, so an offset can be
  // filled in later without moving what follows.
  return Bytes({29, (aValue >> 24) & 255, (aValue >> 16) & 255, (aValue >> 8) & 255, aValue & 255});
}

// The result starts with the prefix byte 30, so it can be placed in a DICT as it is.
std::string Real(double aValue) {
  TMemoryStream stream;
  WriteDictReal(stream, aValue);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// CFF data of one font named "F": the Top DICT bytes given, then the
// CharStrings and Private entries (the Private DICT with a Subrs entry when
// there are local subroutines); parts follow the Global Subr INDEX.
struct TCFFData {
  std::string Top;
  std::vector<std::string> Strings;
  std::vector<std::string> Global;
  // One glyph that holds just endchar, the least a font needs here.
  std::vector<std::string> CharStrings = {Bytes({14})};
  std::string Private;
  std::vector<std::string> Subrs;
  std::string After;  // bytes placed after the Private DICT and Subrs

  // Lays the parts out as header, Name, Top DICT, String and Global Subr INDEX, CharStrings,
  // Private DICT, Subrs, After. With the defaults the head takes 10 bytes, the Top DICT INDEX 22
  // and the two empty INDEXes 4, so CharStrings start at 36 and, being 6 bytes long, put the
  // Private DICT at 42.
  std::string Build() const {
    const std::string fixed = Top + Int32(0) + Bytes({17}) + Int32(0) + Int32(0) + Bytes({18});
    const std::string head = Bytes({1, 0, 4, 4}) + Index({"F"});
    const std::string tail = Index(Strings) + Index(Global);
    const int32_t charStrings = static_cast<int32_t>(head.size() + Index({fixed}).size() + tail.size());
    const std::string charStringIndex = Index(CharStrings);
    const int32_t privateAt = charStrings + static_cast<int32_t>(charStringIndex.size());
    std::string privateDict = Private;
    // The Subrs offset counts from the start of the Private DICT. The entry itself takes 6 bytes,
    // 5 for the number and 1 for the operator, so the size plus 6 is the end of the DICT, where
    // the Subrs are placed.
    if (!Subrs.empty()) privateDict += Int32(static_cast<int32_t>(Private.size()) + 6) + Bytes({19});
    const std::string top = Top + Int32(charStrings) + Bytes({17}) + Int32(static_cast<int32_t>(privateDict.size())) +
                            Int32(privateAt) + Bytes({18});
    return head + Index({top}) + tail + charStringIndex + privateDict + (Subrs.empty() ? "" : Index(Subrs)) + After;
  }
};

// The units per em are set before the data is read, because the FontMatrix is taken relative to
// them.
void Load(TCFFFont& aFont, const std::string& aData, int32_t aUnitsPerEm = 1000) {
  aFont.SetUnitsPerEm(aUnitsPerEm);
  aFont.LoadFromBytes(std::vector<uint8_t>(aData.begin(), aData.end()));
}

class CFFFont : public testing_support::FontDataTest {};

// ---- codecs

TEST_F(CFFFont, IndexesTakeTheSmallestOffsetSize) {
  // An empty INDEX is its two-byte count alone, without an offset size or offsets, and the reader
  // must stop right after it.
  EXPECT_EQ(Written([](TStream& s) { WriteCFFIndex(s, {}); }), "00 00");
  const std::vector<uint8_t> empty = {0, 0};
  TCFFReader reader(empty);
  EXPECT_TRUE(ReadCFFIndex(reader).empty());
  EXPECT_EQ(reader.Position(), 2);
  // The cases lie around the switches: with 3 items, 250 data bytes take one-byte offsets, 253
  // take two bytes and 65530 take three. The INDEX below reaches 253 as 100 + 100 + 53.
  EXPECT_EQ(CFFIndexOffSize(250, 3), 1);
  EXPECT_EQ(CFFIndexOffSize(253, 3), 2);
  EXPECT_EQ(CFFIndexOffSize(65536 - 6, 3), 3);
  const std::string items = Index({std::string(100, 'a'), std::string(100, 'b'), std::string(53, 'c')});
  // Byte 2, right behind the 16-bit count, is the offset size.
  EXPECT_EQ(static_cast<uint8_t>(items[2]), 2);
  const std::vector<uint8_t> bytes(items.begin(), items.end());
  TCFFReader back(bytes);
  const std::vector<TCFFIndexItem> read = ReadCFFIndex(back);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[2].Size, 53);
  // Offset is a position in the whole data, not the 1-based offset stored in the INDEX.
  EXPECT_EQ(bytes[static_cast<size_t>(read[2].Offset)], 'c');
  // Reading the INDEX leaves the reader behind its last data byte, so the next part can be read
  // from there.
  EXPECT_EQ(back.Position(), back.Size());
}

// Two items need three offsets, counted from 1; the valid row for these four data bytes would be
// 1, 3, 5. The last case promises 65536 offsets of 4 bytes, 262144 in all, with 4 bytes left to
// read.
TEST_F(CFFFont, HostileIndexesAreRefused) {
  // count 2, offSize 1, offsets as given, then 4 data bytes.
  const std::vector<std::vector<uint8_t>> cases = {
      {0, 2, 1, 0, 2, 3, 'a', 'b', 'c', 'd'},      // an offset below 1
      {0, 2, 1, 1, 3, 2, 'a', 'b', 'c', 'd'},      // offsets that decrease
      {0, 2, 1, 1, 3, 9, 'a', 'b', 'c', 'd'},      // data past the end
      {0xFF, 0xFF, 4, 0, 0, 0, 1},                 // 65535 offsets promised, none there
  };
  for (const auto& bytes : cases) {
    TCFFReader reader(bytes);
    EXPECT_EQ(ErrorOf([&] { ReadCFFIndex(reader); }), "Invalid CFF INDEX");
  }
}

TEST_F(CFFFont, NumbersAreEncodedInTheShortestForm) {
  // A single byte holds -107..107 as value + 139, so 0 is 8b. Two bytes reach 1131: fa ff is (250
  // - 247) * 256 + 255 + 108. From 1132 on the prefix 1c takes 16 bits, and 40000, too large for a
  // signed 16-bit number, needs 1d with 32 bits.
  const std::vector<std::pair<int32_t, std::string>> integers = {
      {0, "8b"}, {108, "f7 00"}, {-108, "fb 00"}, {1131, "fa ff"}, {1132, "1c 04 6c"}, {40000, "1d 00 00 9c 40"}};
  for (const auto& [value, hex] : integers) {
    // The value is copied by name, since a structured binding can't be captured directly before
    // C++20.
    EXPECT_EQ(Written([v = value](TStream& s) { WriteDictInteger(s, v); }), hex) << value;
    TMemoryStream stream;
    WriteDictInteger(stream, value);
    TCFFReader reader(stream.Memory(), stream.Size());
    // The reader function wants the first byte already taken, because that byte tells a number
    // from an operator.
    EXPECT_EQ(ReadDictInteger(reader.Byte(), reader), value);
  }
  // The 32-bit form exists in DICTs but not in charstrings, so -32768 still fits in 16 bits while
  // 40000 is refused.
  EXPECT_EQ(Written([](TStream& s) { WriteCharStringInteger(s, -32768); }), "1c 80 00");
  EXPECT_EQ(ErrorOf([] {
              TMemoryStream s;
              WriteCharStringInteger(s, 40000);
            }),
            "Can't store this value 40000");

  // After the prefix 1e each half byte is one character: 0 to 9 are digits, a is the point, c is
  // "E-", e the minus sign and f the end. So e0 a5 ff reads as -0.5, and a second f fills the last
  // byte.
  const std::vector<std::pair<double, std::string>> reals = {{-0.5, "1e e0 a5 ff"},
                                                             {0.001, "1e 0a 00 1f"},
                                                             {1.0 / 2048, "1e 0a 00 04 88 28 1f"},
                                                             {1e-6, "1e 1c 6f"}};
  for (const auto& [value, hex] : reals) EXPECT_EQ(Written([v = value](TStream& s) { WriteDictReal(s, v); }), hex);
  // A cut keeps the exponent: mantissa digits go instead.
  EXPECT_EQ(DictRealText(1.23456789012345e-6), "1.234567E-6");
  // Both texts are 11 characters long, so the two-digit exponent costs one mantissa digit. Digits
  // are cut and not rounded: 1.23456789 above ends in 567.
  EXPECT_EQ(DictRealText(3.5527136788005e-15), "3.55271E-15");
  for (const double value : {-0.5, 0.001, 1e-6, 3.5527136788005e-15, 12.25}) {
    TMemoryStream stream;
    WriteDictReal(stream, value);
    // Skips the prefix byte 30, as ReadDictReal starts at the digits.
    TCFFReader reader(stream.Memory() + 1, stream.Size() - 1);
    // The tolerance is relative to the value, because the digits cut from a long number are lost
    // for good.
    EXPECT_NEAR(ReadDictReal(reader), value, std::abs(value) * 1e-5) << value;
  }
}

// ---- reading

TEST_F(CFFFont, HeaderStringsAndTopDict) {
  TCFFFont font;
  const std::string data = TCFFData().Build();
  Load(font, data);
  ASSERT_EQ(font.Count(), 1);
  EXPECT_EQ(font.GetItem(0).Name, "F");
  EXPECT_EQ(font.GetItem(0).GlyphCount(), 1);
  std::string major2 = data;
  // The first header byte is the major version, and the reader takes version 1 data.
  major2[0] = 2;
  EXPECT_EQ(ErrorOf([&] { Load(font, major2); }), "Invalid CFF header");

  TCFFFont strings;
  // Standard strings keep their fixed SIDs 0..390 and custom ones count up from 391. Adding a name
  // again returns its old SID, and "a b(c)" is stored without the space and parentheses. A SID
  // outside the known strings reads as "".
  EXPECT_EQ(strings.SetStringBySID("florin"), 101);
  EXPECT_EQ(strings.SetStringBySID("Acircumflex"), 172);
  EXPECT_EQ(strings.SetStringBySID("a.alt"), 391);
  EXPECT_EQ(strings.SetStringBySID("a b(c)"), 392);
  EXPECT_EQ(strings.SetStringBySID("a.alt"), 391);
  EXPECT_EQ(strings.GetStringBySID(392), "abc");
  EXPECT_EQ(strings.GetStringBySID(393), "");
  EXPECT_EQ(strings.GetStringBySID(-1), "");

  // A FontMatrix of 1/2000 read at 2000 units per em is the identity.
  TCFFData matrix;
  // Six operands for FontMatrix (12 7), with 139 standing for 0, then the version entry: 248 27 is
  // 256 + 27 + 108 = 391, the first custom string. The scale becomes 0.0005 * 2000 = 1.
  matrix.Top = Real(0.0005) + Bytes({139, 139}) + Real(0.0005) + Bytes({139, 139, 12, 7, 248, 27, 0});
  matrix.Strings = {"1.5"};
  Load(font, matrix.Build(), 2000);
  EXPECT_TRUE(IsIdentityMatrix(font.GetItem(0).Matrix2));
  EXPECT_EQ(font.GetItem(0).Version, "1.5");

  TCFFData wrong;
  wrong.Top = Bytes({12, 99});
  EXPECT_EQ(ErrorOf([&] { Load(font, wrong.Build()); }), "Wrong DICT bytes 12 99");
  TCFFData fdArray;
  // The offset 100 is never followed: without the ROS operator (12 30) the FDArray operator alone
  // is refused.
  fdArray.Top = Int32(100) + Bytes({12, 36});
  EXPECT_EQ(ErrorOf([&] { Load(font, fdArray.Build()); }),
            "CFF font not marked containing CID data, yet an FDArray operator exists");
}

TEST_F(CFFFont, CharsetsAndFDSelect) {
  // Glyph count 4; the charset and FDSelect follow the Private DICT.
  TCFFData data;
  data.CharStrings = {Bytes({14}), Bytes({14}), Bytes({14}), Bytes({14})};
  auto withCharset = [&data](const std::string& aCharset, bool aCID) {
    // Three zero operands and ROS, the operator that marks the font as CID-keyed.
    const std::string ros = aCID ? Bytes({139, 139, 139, 12, 30}) : "";
    TCFFData d = data;
    d.Top = ros + Int32(0) + Bytes({15});  // measured first: the offset has a fixed length
    // After is still empty when the data is measured, so its length is the very offset at which
    // the charset will start.
    d.Top = ros + Int32(static_cast<int32_t>(d.Build().size())) + Bytes({15});
    d.After = aCharset;
    TCFFFont font;
    Load(font, d.Build());
    std::string names;
    for (int32_t g = 0; g < font.GetItem(0).CharSet().Count(); ++g) names += font.GetItem(0).CharSet().GetGlyphName(g) + " ";
    return names;
  };
  // Format 1 gives a first SID and how many follow it: 1 and 2 more make 1, 2, 3. Glyph 0 isn't
  // stored and is always .notdef.
  EXPECT_EQ(withCharset(Bytes({1, 0, 1, 2}), true), ".notdef cid1 cid2 cid3 ");
  EXPECT_EQ(withCharset(Bytes({0, 0, 5, 0, 101, 0, 172}), true), ".notdef cid5 cid101 cid172 ");
  // The same bytes as above, but without ROS the numbers are SIDs and read as standard names.
  EXPECT_EQ(withCharset(Bytes({0, 0, 5, 0, 101, 0, 172}), false), ".notdef dollar florin Acircumflex ");
  // Format 2 is like format 1 with a 16-bit count: SID 5 and 2 more.
  EXPECT_EQ(withCharset(Bytes({2, 0, 5, 0, 2}), false), ".notdef dollar percent ampersand ");
  // Offsets 0 to 2 name the predefined charsets instead of a position in the data. They leave the
  // list empty, so no glyph names come from them.
  for (const int predefined : {0, 1, 2}) {
    TCFFData d = data;
    d.Top = Bytes({139 + predefined, 15});
    TCFFFont font;
    Load(font, d.Build());
    EXPECT_EQ(font.GetItem(0).CharSet().Count(), 0);
  }

  // FDSelect: format 3 fills ranges, format 2 is refused.
  auto fdSelect = [&data](const std::string& aFDSelect) {
    TCFFData d = data;
    const std::string ros = Bytes({139, 139, 139, 12, 30});
    d.Top = ros + Int32(0) + Bytes({12, 37});
    d.Top = ros + Int32(static_cast<int32_t>(d.Build().size())) + Bytes({12, 37});
    d.After = aFDSelect;
    TCFFFont font;
    Load(font, d.Build());
    std::string fds;
    for (int32_t g = 0; g < 4; ++g) fds += std::to_string(font.GetItem(0).FDSelect().GetItem(g));
    return fds;
  };
  // Two ranges, FD 0 from glyph 0 and FD 1 from glyph 1, and the closing 4 that ends the last one:
  // glyphs 1 to 3 get FD 1.
  EXPECT_EQ(fdSelect(Bytes({3, 0, 2, 0, 0, 0, 0, 1, 1, 0, 4})), "0111");
  // Ranges that go back cover glyphs again: the last range over a glyph
  // gives its FD (1 over 0..3, then 0 over 1..2 and 0 over 3).
  EXPECT_EQ(fdSelect(Bytes({3, 0, 4, 0, 0, 1, 0, 4, 1, 0, 1, 0, 0, 3, 0, 0, 4})), "1000");
  // Format 0 has one FD byte for each glyph.
  EXPECT_EQ(fdSelect(Bytes({0, 1, 0, 1, 0})), "1010");
  EXPECT_EQ(ErrorOf([&] { fdSelect(Bytes({2, 0, 0})); }), "Unsupported FDSelect format!");
}


TEST_F(CFFFont, TheTableWithoutAFont) {
  TTableCFF table;
  EXPECT_EQ(table.GlyphCount(), 0);
  EXPECT_EQ(table.GetGlyphName(0), "");
  EXPECT_EQ(ErrorOf([] { TTableCFF wrong(TTag("CFF2")); }), "Creating Fonttable TTableCFF with tag CFF2");
  // A Name INDEX without fonts.
  TBytesStream empty(TBytes{1, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0});
  // Four empty INDEXes follow the header. Loading accepts this and leaves no font, while saving
  // refuses it.
  table.LoadFromStream(empty);
  EXPECT_EQ(table.FirstFont(), nullptr);
  EXPECT_EQ(table.GlyphCount(), 0);
  TMemoryStream out;
  EXPECT_EQ(ErrorOf([&] { table.SaveToStream(out); }),
            "OpenType fonts with CFF based outlines require exactly one font!");

  // More custom strings than a 16-bit SID can name.
  TCFFFont cff;
  // Fills the SIDs 391 to 65535, the last that 16 bits can hold.
  for (int32_t i = 0; i < 65536 - 391; ++i) cff.NonStdStrings().AddUnique("n" + std::to_string(i));
  TCFFCharset charset;
  charset.Add(".notdef");
  charset.Add("n0");
  // Format byte 0, then SID 391 (0187) for "n0"; .notdef is left out since it is implied.
  EXPECT_EQ(Written([&](TStream& s) { charset.SaveToStream(s, cff); }), "00 01 87");
  // This name would need SID 65536.
  charset.Add("one.more");
  EXPECT_EQ(ErrorOf([&] {
              TMemoryStream s;
              charset.SaveToStream(s, cff);
            }),
            "Too many items to store");
}

// ---- Type 2 charstrings

struct TGlyphRun {
  // What became of one charstring: the error message, or "" for none, and the points by contour,
  // including those drawn before an error.
  std::string Error;
  std::vector<std::vector<std::pair<double, double>>> Contours;
  // The first point with its fractions cut off, or "none", so that one text column can hold a
  // point or an error.
  std::string First() const {
    if (Contours.empty() || Contours[0].empty()) return "none";
    return std::to_string(static_cast<int>(Contours[0][0].first)) + "," +
           std::to_string(static_cast<int>(Contours[0][0].second));
  }
};

// Interprets aCharString (with aSubrs as local subroutines) into a glyph.
TGlyphRun Interpret(const std::string& aCharString, const std::vector<std::string>& aSubrs = {}) {
  TCFFData data;
  data.CharStrings = {aCharString};
  data.Subrs = aSubrs;
  TCFFFont cff;
  Load(cff, data.Build());
  TFontContainer font;
  test_font::MakeTestFont(font);
  // Glyph 4 begins without contours of its own, so the contours found afterwards come from the
  // charstring.
  TGlyphLayerMaster& layer = *font.Glyph(4)->Layers().DefaultMaster();
  TGlyphRun run;
  // The load above lies outside ErrorOf: an error in building the font ends the test instead of
  // passing as a charstring error.
  run.Error = ErrorOf([&] { cff.GetItem(0).GetGlyphOutline(0, nullptr, layer); });
  const TOutlineContours& contours = layer.Outline().Elements().OutlineContours();
  for (int32_t c = 0; c < contours.Count(); ++c) {
    run.Contours.emplace_back();
    for (int32_t i = 0; i < contours.Get(c)->Count(); ++i)
      run.Contours.back().emplace_back(contours.Get(c)->Get(i)->Coordinate.X, contours.Get(c)->Get(i)->Coordinate.Y);
  }
  return run;
}

// Charstring bytes from a text of numbers and operator names.
std::string CS(const std::string& aText) {
  // A word in the map becomes its operator, x and hex digits one raw byte, and the rest must be an
  // integer. The raw form is for hint mask bytes and unknown operators, which must not be encoded
  // as numbers.
  static const std::map<std::string, std::string> kOps = {
      {"hstemhm", Bytes({18})}, {"hintmask", Bytes({19})}, {"rmoveto", Bytes({21})}, {"hmoveto", Bytes({22})},
      {"rlineto", Bytes({5})},  {"endchar", Bytes({14})},  {"callsubr", Bytes({10})}, {"return", Bytes({11})},
      {"put", Bytes({12, 20})}, {"get", Bytes({12, 21})},  {"add", Bytes({12, 10})},  {"vstem", Bytes({3})},
      {"ifelse", Bytes({12, 22})}};
  std::string bytes;
  std::istringstream in(aText);
  for (std::string word; in >> word;) {
    const auto it = kOps.find(word);
    if (it != kOps.end()) {
      bytes += it->second;
    } else if (word[0] == 'x') {
      bytes += static_cast<char>(std::stoi(word.substr(1), nullptr, 16));
    } else {
      TMemoryStream s;
      WriteCharStringInteger(s, std::stoi(word));
      bytes += std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
  }
  return bytes;
}

TEST_F(CFFFont, Type2CharstringsDrawWhatTheySay) {
  struct TCase {
    const char* charString;
    std::string first;  // the first point, or the error
    size_t points = 0;  // points of the first contour (0: not checked)
  };
  // 49 operands, one more than the 48 a Type 2 stack holds.
  std::string many;
  for (int i = 0; i < 49; ++i) many += "1 ";
  // One operand more than the first moveto needs is the width and doesn't move the point, so 30
  // 100 50 rmoveto starts at 100,50; two more are an error. The square's last line returns to 0,0
  // without adding a fifth point. "5 3 put 3 get" stores 5 in slot 3 and fetches it again; slots
  // run from 0 to 31, so 32 fails.
  const std::vector<TCase> cases = {
      {"100 50 rmoveto endchar", "100,50", 1},
      {"30 100 50 rmoveto endchar", "100,50", 1},
      {"200 40 hmoveto endchar", "40,0", 1},
      {"40 hmoveto endchar", "40,0", 1},
      {"1 2 3 hmoveto endchar", "Problem!"},
      {"0 0 rmoveto 100 0 rlineto 0 100 rlineto -100 0 rlineto 0 -100 rlineto endchar", "0,0", 4},
      // 2 + 7 stems: the hint masks are 2 bytes each (xff would read as a number).
      {"0 10 20 10 hstemhm 0 10 20 10 40 10 60 10 80 10 100 10 120 10 hintmask xff xff 10 20 rmoveto hintmask xff "
       "xff 5 5 rlineto endchar",
       "10,20", 2},
      {"5 3 put 3 get 0 rmoveto endchar", "5,0", 1},
      {"1 2 add", "Arithmetic Operators not implemented yet!"},
      {"1 2 3 4 ifelse", "Conditional Operators not implemented yet!"},
      {"1 2 endchar", "Expected empty stack but still 2 items left"},
      {"5 32 put", "List index out of bounds (32)"},
      {"0 0 rmoveto x0c x26", "Wrong Type 2 Operator bytes 12 38"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.charString);
    const TGlyphRun run = Interpret(CS(c.charString));
    // A case that fails unexpectedly is caught here too, as its message differs from the point.
    // One that should fail but draws is caught by the comparison of points.
    if (!run.Error.empty()) {
      EXPECT_EQ(run.Error, c.first);
      continue;
    }
    EXPECT_EQ(run.First(), c.first);
    if (c.points > 0) {
      EXPECT_EQ(run.Contours[0].size(), c.points);
    }
  }
  EXPECT_EQ(Interpret(CS(many + "rmoveto")).Error, "Stack overflow");

  // Ten local subroutines: index 0 is item 107 (bias 107), -107 is item 0.
  std::vector<std::string> subrs(10, CS("return"));
  // The one subroutine that draws, so the point 7,8 shows that item 0 was the one called.
  subrs[0] = CS("7 8 rmoveto return");
  EXPECT_EQ(Interpret(CS("0 callsubr endchar"), subrs).Error, "List index out of bounds (107)");
  EXPECT_EQ(Interpret(CS("-107 callsubr endchar"), subrs).First(), "7,8");
  // Each subroutine calls itself: the eleventh nested call fails.
  std::vector<std::string> recursive(10, CS("-107 callsubr return"));
  EXPECT_EQ(Interpret(CS("-107 callsubr endchar"), recursive).Error, "Subroutine stack limit exceeded 10");
}

// ---- hostile data

TEST_F(CFFFont, HostileDataEndsQuicklyWithAnError) {
  const std::string freeSans = cff_testing::TableBytes("/usr/share/fonts/opentype/freefont/FreeSans.otf", "CFF ");
  ASSERT_FALSE(freeSans.empty()) << "run scripts/deps.sh test";
  // Loads the data and draws every glyph; the first error, or "".
  auto readAll = [](const std::string& aData) {
    TCFFFont cff;
    TFontContainer font;
    test_font::MakeTestFont(font);
    // The same layer takes each glyph in turn, so it is cleared before each one and the outlines
    // don't pile up.
    TGlyphLayerMaster& layer = *font.Glyph(4)->Layers().DefaultMaster();
    return ErrorOf([&] {
      Load(cff, aData);
      for (int32_t g = 0; g < cff.GetItem(0).GlyphCount(); ++g) {
        layer.Outline().Clear();
        cff.GetItem(0).GetGlyphOutline(g, nullptr, layer);
      }
    });
  };
  // What bounds the work is the reader's checks (every count against the
  // bytes left before anything is allocated, 100,000 operators a glyph):
  // the errors below show which one stopped each read. The time is only a
  // backstop against a read without end, with room for a busy machine.
  auto timed = [&readAll](const std::string& aData) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = readAll(aData);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    return error;
  };
  EXPECT_EQ(timed(freeSans), "");
  for (int i = 1; i <= 50; ++i) {
    // The cuts run from 1/51 to 50/51 of the table, so none is empty or complete. Where a cut
    // falls decides which of the two errors comes first.
    const size_t cut = freeSans.size() * static_cast<size_t>(i) / 51;
    const std::string error = timed(freeSans.substr(0, cut));
    EXPECT_TRUE(error == "Unexpected end of CFF data" || error == "Invalid CFF INDEX") << cut << ": " << error;
  }

  // The CharStrings INDEX's last offset points past the end.
  TCFFData past;
  past.CharStrings = {Bytes({14}), Bytes({14})};
  std::string data = past.Build();
  // The bytes searched for are the CharStrings INDEX: count 2, offset size 1, offsets 1, 2, 3 and
  // two endchars. Position 5 in it is the last offset, the 3 that becomes 99.
  const size_t lastOffset = data.find(Bytes({0, 2, 1, 1, 2, 3, 14, 14})) + 5;
  data[lastOffset] = 99;
  EXPECT_EQ(timed(data), "Invalid CFF INDEX");

  // A Font DICT that names its own FDArray again: the FDArray is read once.
  TCFFData nested;
  const std::string ros = Bytes({139, 139, 139, 12, 30});
  // Sets the Top DICT for the given FDArray offset and returns the length of the data, which
  // doesn't depend on the offset since Int32 has a fixed length.
  auto fdArrayAt = [&nested, &ros](int32_t aOffset) {
    nested.Top = ros + Int32(aOffset) + Bytes({12, 36}) + Int32(0) + Bytes({12, 37});
    return static_cast<int32_t>(nested.Build().size());
  };
  const int32_t at = fdArrayAt(0);
  fdArrayAt(at);
  // The FDSelect comes right behind the FDArray INDEX, whose length can be taken before the final
  // data is built.
  const int32_t fdSelectAt = at + static_cast<int32_t>(Index({ros + Int32(at) + Bytes({12, 36})}).size());
  nested.Top = ros + Int32(at) + Bytes({12, 36}) + Int32(fdSelectAt) + Bytes({12, 37});
  // An FDArray with one Font DICT whose FDArray entry points back at this same INDEX, then an
  // FDSelect of format 0 giving glyph 0 the FD 0.
  nested.After = Index({ros + Int32(at) + Bytes({12, 36})}) + Bytes({0, 0});
  TCFFFont cid;
  Load(cid, nested.Build());
  EXPECT_EQ(cid.GetItem(0).FDArrayCount(), 1);
  // The inner entry isn't followed, which is what keeps the reading from going round without end.
  EXPECT_EQ(cid.GetItem(0).FDArrayItem(0).FDArrayCount(), 0);
  EXPECT_EQ(timed(nested.Build()), "");

  // Ten subroutines, each calling the next 400 times.
  TCFFData calls;
  // Subroutine s calls s + 1, with the bias of 107 taken off, and the last one just returns. The
  // nesting is 10 deep and so within the limit, but the calls would multiply to 400 to the 9th
  // power; the operator count has to stop them.
  for (int s = 0; s < 10; ++s) {
    std::string body;
    if (s < 9)
      for (int k = 0; k < 400; ++k) body += CS(std::to_string(s + 1 - 107) + " callsubr");
    calls.Subrs.push_back(body + CS("return"));
  }
  calls.CharStrings = {CS("-107 callsubr endchar")};
  EXPECT_EQ(timed(calls.Build()), "Charstring too complex");
}

// ---- the charstring writer

std::unique_ptr<TContour> Contour(std::initializer_list<test_font::TPoint> aPoints, TBezierCurve aCurve = bcCubicCFF) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const test_font::TPoint& p : aPoints) contour->AddCopy(TTrueTypePoint({p.X, p.Y}, p.On));
  return contour;
}

// A glyph layer and a CFF entry to write it with. The font and the CFF data are members because
// the entry pointer and the layer refer into them.
class TWriterGlyph {
 public:
  TWriterGlyph() {
    test_font::MakeTestFont(fFont);
    fEntry = &fCFF.AddEntry();
    // The same 200 that CharString takes by default, so a width appears in the bytes only when a
    // test passes another one.
    fEntry->DefaultWidthX = 200;
  }
  TGlyphLayerMaster& Layer() { return *fFont.Glyph(4)->Layers().DefaultMaster(); }
  void AddContour(std::initializer_list<test_font::TPoint> aPoints, TBezierCurve aCurve = bcCubicCFF) {
    Layer().Outline().Elements().AddPath(Contour(aPoints, aCurve));
  }
  // Can be called again after more contours are added; each call writes the whole glyph anew.
  std::string CharString(double aWidth = 200) {
    Layer().Metrics().InitAW(aWidth);
    return Written([this](TStream& s) {
      // The contours are checked before the writer starts, and the error for non-cubic ones is the
      // one tested below.
      TCFFCharString::CheckContours(Layer());
      TCFFCharString(*fEntry, Layer()).SaveToStream(s);
    });
  }
  TCFFFontEntry& Entry() { return *fEntry; }

 private:
  TFontContainer fFont;
  TCFFFont fCFF;
  TCFFFontEntry* fEntry = nullptr;
};

TEST_F(CFFFont, TheCharstringWriterJoinsOperators) {
  {
    TWriterGlyph glyph;
    EXPECT_EQ(glyph.CharString(), "0e");
    // f8 88 is 256 + 136 + 108 = 500, the width ahead of endchar.
    EXPECT_EQ(glyph.CharString(500), "f8 88 0e");
  }
  {
    TWriterGlyph glyph;
    glyph.AddContour({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // 8b 04 moves vertically by 0 to the start. The sides alternate between horizontal and
    // vertical, so one hlineto (06) takes 100, 100 and -100. The closing side is implied and not
    // written.
    EXPECT_EQ(glyph.CharString(), "8b 04 ef ef 27 06 0e");
    glyph.AddContour({{50, 20}, {60, 20}});
    // The second moveto counts from the last point drawn, 0,100, and not from the start of the
    // square: bd 3b is 50, -80, which leads to 50,20.
    EXPECT_EQ(glyph.CharString(), "8b 04 ef ef 27 06 bd 3b 15 95 06 0e");
  }
  {
    // 25 diagonal segments: rlineto with 48 operands, then one with 2.
    TWriterGlyph glyph;
    // 26 points make 25 equal steps of 10, 5 (95 90). Two operands each fill the stack of 48 after
    // 24 steps, so the last step needs an operator of its own.
    auto contour = std::make_unique<TContour>(bcCubicCFF);
    for (int i = 0; i <= 25; ++i) contour->AddCopy(TTrueTypePoint({10.0 * i, 5.0 * i}, true));
    glyph.Layer().Outline().Elements().AddPath(std::move(contour));
    std::string expected = "8b 04";
    for (int i = 0; i < 24; ++i) expected += " 95 90";
    expected += " 05 95 90 05 0e";
    EXPECT_EQ(glyph.CharString(), expected);
  }
  {
    // Halves round to even; a zero-length line writes nothing; a curve.
    TWriterGlyph glyph;
    // 10.5, 11.5 rounds to 10, 12, and so does 10.4, 11.6, which leaves a line of no length. The
    // curve operands are steps from point to point: 10 28, 20 0, 10 -28. Steps are taken between
    // rounded points, so rounding errors don't add up.
    glyph.AddContour({{10.5, 11.5}, {10.4, 11.6}, {20, 11.5}, {30, 40, false}, {50, 40, false}, {60, 12}});
    EXPECT_EQ(glyph.CharString(), "95 97 15 95 06 95 a7 9f 8b 95 6f 08 0e");
  }
  // Refused twice with the same message: once for the kind of the contour, and once for a cubic
  // contour with a single control point where a curve needs two.
  for (const auto curve : {bcQuadraticTTF, bcCubicCFF}) {
    TWriterGlyph glyph;
    if (curve == bcQuadraticTTF)
      glyph.AddContour({{0, 0}, {50, 100, false}, {100, 0}}, bcQuadraticTTF);
    else
      glyph.AddContour({{0, 0}, {50, 100, false}, {100, 0}});
    EXPECT_EQ(ErrorOf([&] { glyph.CharString(); }), "Type 2 charstrings need cubic contours");
  }
}

// ---- the CFF writer

// The bytes of a written CFF font; the entry is set up by aSetUp.
std::string WrittenCFF(const std::function<void(TCFFFontEntry&, TFontContainer&)>& aSetUp, int32_t aGlyphs = 2) {
  // Declared before the CFF font, since the entry keeps a pointer to it that is still needed while
  // saving.
  TFontContainer font;
  font.BeginUpdate();
  font.ClearAll();
  font.ForceDefaultInstance();
  for (int32_t i = 0; i < aGlyphs; ++i) test_font::AddGlyph(font, i == 0 ? ".notdef" : "g" + std::to_string(i), -1, 200);
  font.EndUpdate(false);
  TCFFFont cff;
  TCFFFontEntry& entry = cff.AddEntry();
  entry.FontContainer = &font;
  entry.Name = "Test";
  // Names are added in glyph order, so charset index and glyph index agree.
  for (int32_t i = 0; i < font.GlyphCount(); ++i) entry.CharSet().Add(font.Glyph(i)->Name());
  entry.Matrix2 = IdentityMatrix();
  // 0.001 is the default FontMatrix, which the writer leaves out.
  MatrixScale(entry.Matrix2, 0.001, 0.001);
  // Runs after the defaults are set, so a test can override them. A callback that touches glyph 2
  // has to ask for at least 3 glyphs.
  aSetUp(entry, font);
  TMemoryStream stream;
  cff.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST_F(CFFFont, ThePrivateDictAndTheTopDictEntries) {
  TCFFFont cff;
  TCFFFontEntry& entry = cff.AddEntry();
  // 7c 8b is -15 and then a step of 0, with the operator 06: BlueValues of -15, -15. A default
  // width of 0 is not written.
  EXPECT_EQ(Written([&](TStream& s) { entry.SavePrivateDict(s); }), "7c 8b 06");
  entry.DefaultWidthX = 200;
  // f7 5c is 92 + 108 = 200, followed by the operator 14 (20) for the default width.
  EXPECT_EQ(Written([&](TStream& s) { entry.SavePrivateDict(s); }), "7c 8b 06 f7 5c 14");

  auto readBack = [](const std::string& aData) {
    auto font = std::make_unique<TCFFFont>();
    Load(*font, aData);
    return font;
  };
  // The default matrix is not written; 1/2048 is.
  const std::string plain = WrittenCFF([](TCFFFontEntry&, TFontContainer&) {});
  // The bytes 12 7 are the FontMatrix operator; 12 3 and 12 4 below are those of underline
  // position and thickness.
  EXPECT_EQ(plain.find(Bytes({12, 7})), std::string::npos);
  const std::string scaled = WrittenCFF([](TCFFFontEntry& e, TFontContainer&) {
    e.Matrix2 = IdentityMatrix();
    MatrixScale(e.Matrix2, 1.0 / 2048, 1.0 / 2048);
  });
  EXPECT_NE(scaled.find(Bytes({30, 0x0a, 0x00, 0x04, 0x88, 0x28, 0x1f})), std::string::npos);
  // Underline defaults are not written; other values are and read back.
  EXPECT_EQ(plain.find(Bytes({12, 3})), std::string::npos);
  EXPECT_EQ(plain.find(Bytes({12, 4})), std::string::npos);
  // Each value is one off its CFF default of -100 and 50, so a default wrongly taken for them
  // would show.
  const auto underline = readBack(WrittenCFF([](TCFFFontEntry& e, TFontContainer&) {
    e.UnderlinePosition = -101;
    e.UnderlineThickness = 49;
  }));
  EXPECT_EQ(underline->GetItem(0).UnderlinePosition, -101);
  EXPECT_EQ(underline->GetItem(0).UnderlineThickness, 49);
  // "Bold" is a standard string; custom names come first, then Version.
  const auto strings = readBack(WrittenCFF(
      [](TCFFFontEntry& e, TFontContainer&) {
        e.Weight = "Bold";
        e.Version = "1.000";
        e.CharSet().SetGlyphName(1, "a.alt");
        e.CharSet().SetGlyphName(2, "b.alt");
      },
      3));
  // Two glyph names and the version; "Bold" takes up no custom string.
  EXPECT_EQ(strings->NonStdStrings().Count(), 3);
  EXPECT_EQ(strings->GetStringBySID(391), "a.alt");
  EXPECT_EQ(strings->GetStringBySID(392), "b.alt");
  EXPECT_EQ(strings->GetStringBySID(393), "1.000");
  EXPECT_EQ(strings->GetItem(0).Version, "1.000");

  for (const int entries : {0, 2}) {
    TCFFFont none;
    for (int i = 0; i < entries; ++i) none.AddEntry();
    TMemoryStream stream;
    EXPECT_EQ(ErrorOf([&] { none.SaveToStream(stream); }),
              "OpenType fonts with CFF based outlines require exactly one font!");
    // The check comes before the first byte is written, so a refused font leaves the stream
    // untouched.
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST_F(CFFFont, ThePartsLieWhereTheTopDictSays) {
  // Glyph counts whose offsets fall on both sides of 1131 and of 32767.
  for (const int32_t glyphs : {2, 60, 200, 3000, 6000}) {
    // In the shortest form an offset takes 2 bytes up to 1131, 3 up to 32767 and 5 beyond. The Top
    // DICT holds these offsets and lies before the parts they point to, so its own length moves
    // them. A wrong length would shift the parts and break the reading below.
    SCOPED_TRACE(glyphs);
    const std::string data = WrittenCFF(
        [](TCFFFontEntry& e, TFontContainer& f) {
          e.DefaultWidthX = 100;
          // The glyphs are 200 wide, neither the default nor the nominal width, so their
          // charstrings have to carry a width.
          e.NominalWidthX = 150;
          e.FontBBox = {0, -200, 900, 800};
          for (int32_t i = 1; i < f.GlyphCount(); ++i) {
            // The second point's x of 5 * i marks the glyph, up to 29995 for the last of 6000,
            // which still fits a 16-bit charstring number.
            f.Glyph(i)->Layers().DefaultMaster()->Outline().Elements().AddPath(
                Contour({{0, 0}, {5.0 * i, 0}, {0, 20}}));
          }
        },
        glyphs);
    TCFFFont back;
    Load(back, data);
    TCFFFontEntry& entry = back.GetItem(0);
    ASSERT_EQ(entry.GlyphCount(), glyphs);
    // The last glyph is checked, as an offset that is off by some bytes shows up there too.
    EXPECT_EQ(entry.CharSet().GetGlyphName(glyphs - 1), "g" + std::to_string(glyphs - 1));
    EXPECT_EQ(entry.DefaultWidthX, 100);
    EXPECT_EQ(entry.NominalWidthX, 150);
    const TGlyphRun last = [&] {
      TFontContainer font;
      test_font::MakeTestFont(font);
      TGlyphLayerMaster& layer = *font.Glyph(4)->Layers().DefaultMaster();
      entry.GetGlyphOutline(glyphs - 1, nullptr, layer);
      TGlyphRun run;
      run.Contours.emplace_back();
      const TContour& c = *layer.Outline().Elements().OutlineContours().Get(0);
      // Just the x coordinates are kept, since they tell the glyphs apart.
      for (int32_t i = 0; i < c.Count(); ++i) run.Contours.back().emplace_back(c.Get(i)->Coordinate.X, 0);
      return run;
    }();
    ASSERT_EQ(last.Contours[0].size(), 3u);
    EXPECT_EQ(last.Contours[0][1].first, 5.0 * (glyphs - 1));
  }
}

// ---- the converter

TEST_F(CFFFont, TheConverterFillsOneEntry) {
  struct TCase {
    std::string fullName;
    int32_t weightClass;
    int32_t selection;
    int32_t unitsPerEm;
    double revision;
    bool forceBold;
    std::string version;
  };
  // The first name has 34 characters and is cut to 26, "Quillane Test Extra Long N". ForceBold
  // comes from a weight class of 700 or from bit 5 of the selection, the bold flag, which is
  // enough even at weight 400. The version is the revision with three decimals.
  const std::vector<TCase> cases = {
      {"Quillane Test Extra Long Name Bold", 700, 0, 2048, 1.0, true, "1.000"},
      {"Quillane Test", 500, 0, 1000, 1.5, false, "1.500"},
      {"Quillane Test", 400, 1 << 5, 1000, 2.0, true, "2.000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.fullName);
    TFontContainer font;
    test_font::MakeTestFont(font);
    TVarInstance& instance = *font.GetDefaultVarInstance();
    instance.fNameFullFontName.SetDefaultName(c.fullName);
    instance.fWeightClass = c.weightClass;
    instance.fSelection = c.selection;
    font.GlobalMetrics().UnitsPerEm = c.unitsPerEm;
    SetFixedRec(font.GlobalMetrics().FontRevision, c.revision);
    TFontMaster* master = font.FontMasters().DefaultMaster();
    master->Metrics().SetUnderlinePosition(-100);
    master->Metrics().SetUnderlineThickness(51);
    TTableCFF table;
    // The converter reads the names, metrics and revision from the font, so they are changed
    // before it runs.
    TTrueTypeToCFFConverter(font, master, font.CalcCalculatedProperties(master), table).Convert();
    ASSERT_EQ(table.CFFFont().Count(), 1);
    const TCFFFontEntry& entry = table.CFFFont().GetItem(0);
    EXPECT_EQ(entry.FullFontName, c.fullName.substr(0, 26));
    EXPECT_EQ(entry.ForceBold, c.forceBold);
    EXPECT_EQ(entry.Version, c.version);
    // The position moves from the top of the line to its middle, down by half the thickness: -100
    // - 25 = -125, where 51 / 2 is cut to 25.
    EXPECT_EQ(entry.UnderlinePosition, -125);
    EXPECT_EQ(entry.UnderlineThickness, 51);
    EXPECT_EQ(entry.DefaultWidthX, 200);
    EXPECT_EQ(entry.CharSet().GetGlyphName(3), "D");
    // The matrix scales by one over the units per em, so only 1000 gives the default of 0.001.
    EXPECT_EQ(IsDefaultFontMatrix(entry.Matrix2), c.unitsPerEm == 1000);
    EXPECT_DOUBLE_EQ(entry.Matrix2[0][0], 1.0 / c.unitsPerEm);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Kerning class lists are parsed from text here, and the result is compared as one string per
 * load. The fixture holds a small font and an empty class list; Load feeds bytes through a stream
 * into the list, and Text writes out what the list then contains. The default mode mostly passes
 * over bad lines and members, while strict mode raises at the first one and keeps what was read
 * before it. A test that loads more than once clears the list between loads, so each expected
 * string covers one input only.
 */
#include "font/lookups/kerning/kerning_classes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "rtl/exception.h"
#include "rtl/utf.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A font mapping A, B, C, Ä and U+1F600 to glyphs of their own names.
class KerningClasses : public ::testing::Test {
 protected:
  // The font starts without glyphs, so the running index equals the index of the glyph just added.
  // Adding a glyph elsewhere in the loop would map the characters to the wrong names.
  KerningClasses() {
    fFont.FontMasters().AddDefault();
    int32_t index = 0;
    for (const auto& [code, name] : std::vector<std::pair<int32_t, std::string>>{
             {'A', "A"}, {'B', "B"}, {'C', "C"}, {0xC4, "Adieresis"}, {0x1F600, "smile"}}) {
      fFont.AddGlyph()->SetName(name);
      fFont.AddCharacter(code, index++);
    }
  }
  // Each class as "name/side:glyphs|@subclasses;".
  std::string Load(const std::string& aBytes, bool aStrict = false) {
    // When strict loading raises, the return below is not reached; such a test calls Text itself.
    fClasses.SetStrict(aStrict);
    TBytesStream stream{TBytes(aBytes.begin(), aBytes.end())};
    fClasses.LoadFromStream(stream);
    return Text();
  }
  // The side is printed as a number: l gives 1, r gives 2 and another word, such as "both", gives
  // 0.
  std::string Text() const {
    std::string text;
    for (int32_t i = 0; i < fClasses.Count(); ++i) {
      const TFontKerningClass& item = *fClasses.Items(i);
      text += item.Name() + "/" + std::to_string(item.Direction()) + ":";
      for (int32_t g = 0; g < item.Glyphs().Count(); ++g) text += (g ? "," : "") + item.Glyphs().Items(g)->Name();
      for (int32_t s = 0; s < item.SubClasses().Count(); ++s) text += "|@" + item.SubClasses().Items(s)->Name();
      text += ";";
    }
    return text;
  }

  TFontContainer fFont;
  // Declared after fFont because it takes its address, and so destroyed before it.
  TFontKerningClasses fClasses{&fFont};
};

TEST_F(KerningClasses, LinesDefineClasses) {
  struct Case {
    std::string Line;
    std::string Classes;
  };
  // A trailing semicolon yields an empty fourth field, so "Kern;l;A,B,C;" has the four columns a
  // line needs. The NUL cases pass their length, as a plain literal would end at the first NUL.
  const std::vector<Case> cases = {
      {"Kern;l;A,B,C;", "Kern/1:A,B,C;"},
      {"Kern;L;A;", ""},  // one glyph
      {"Empty;r;;", "Empty/2:;"},
      {"K;l;A B,C;x", "K/1:A,B,C;"},
      {"K ;l;A,B;x", "K /1:A,B;"},
      {"Two;both;$0041,$0042;", "Two/0:A,B;"},
      {"\"Q;uoted\";R;A,\"B\",A;", "Q;uoted/2:A,B;"},
      {"  # comment\r\n\r\nX;l;A,B;", "X/1:A,B;"},
      {"Bad;l;$ZZ,A,B;", "Bad/1:A,B;"},
      {"First;l;Z,A,B;", ""},  // an unmapped first member ends the members
      {"Later;l;A,Z,B;", "Later/1:A,B;"},
      {"Wide;l;A,\xF0\x9F\x98\x80,B;", "Wide/1:A,B;"},  // two UTF-16 units: ignored
      {"Bad;l;A;B", ""},                                // three fields: skipped
      {"A;l;B;x;y", ""},
      // A NUL separates members as a space does (it used to make empty
      // items for ever).
      {std::string("N;l;A\0B,\0C;", 11), "N/1:A,B,C;"},
      {std::string("N;l;\0;", 6), "N/1:;"},
  };
  for (const Case& c : cases) {
    fClasses.Clear();
    // The three bytes in front mark the text as UTF-8; without them the emoji's four bytes would
    // be read as four characters.
    EXPECT_EQ(Load("\xEF\xBB\xBF" + c.Line), c.Classes) << c.Line;
  }
}

TEST_F(KerningClasses, SubClassesAndEncodings) {
  // A class reference is looked up by name. An unknown one after a known one is passed over, but
  // an unknown first one ends the members, so "None" yields no class.
  EXPECT_EQ(Load("Kern;l;A,B;\nGroup;r;@Kern,@Missing;\nNone;r;@Missing,@Kern;\n"), "Kern/1:A,B;Group/2:|@Kern;");
  // Without a byte-order mark the text is Windows-1252; UTF-16 reads alike.
  fClasses.Clear();
  EXPECT_EQ(Load("U;l;\xC4,A;"), "U/1:Adieresis,A;");
  for (const std::string& bom : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    const std::string text = "U;l;\xC3\x84,A;\r\nW;r;A,\xF0\x9F\x98\x80,B;";
    std::string utf16 = bom;
    for (char16_t unit : Utf8ToUtf16(text)) {
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>(unit >> 8);
      // The mark FF FE means low byte first, FE FF high byte first; writing the bytes singly keeps
      // this independent of the machine's own order.
      utf16 += bom[0] == '\xFF' ? std::string{low, high} : std::string{high, low};
    }
    fClasses.Clear();
    EXPECT_EQ(Load(utf16), "U/1:Adieresis,A;W/2:A,B;");
  }
}

TEST_F(KerningClasses, StrictModeRaisesAndKeepsTheClassesBefore) {
  struct Case {
    std::string Line;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"S;l;$ZZ;", "Invalid unicode value \"$ZZ\" on line 2"},
      {"S;l;A,,B;", "Invalid fileformat! Empty item in members on line 2"},
      {"S;l;A,B,;", "Invalid fileformat! Empty item in members on line 2"},
      {"A;l;B;x;y", "Line 2 does not contain the right amount of columns (5 found 4 expected)"},
  };
  for (const Case& c : cases) {
    fClasses.Clear();
    try {
      // The faulty line stands between two good ones: "Kern" must survive, and "Last" must not be
      // reached.
      Load("Kern;l;A,B;\n" + c.Line + "\nLast;l;A,C;", true);
      ADD_FAILURE() << c.Line;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(Text(), "Kern/1:A,B;");
  }
}

TEST_F(KerningClasses, SavingIsRefusedAndLeavesTheFileAlone) {
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kerning_classes.txt").string();
  SaveToFileAtomically(file, "Kern;l;A,B;", 11);
  fClasses.LoadFromFile(file);
  EXPECT_EQ(Text(), "Kern/1:A,B;");
  EXPECT_THROW(fClasses.SaveToFile(file), Exception);
  // The refusal has to come before the file is opened for writing, or the eleven bytes saved above
  // would be gone.
  EXPECT_EQ(LoadFileBytes(file), "Kern;l;A,B;");
  std::filesystem::remove(file);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

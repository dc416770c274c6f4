// Glyph-name lists: reading rows, lookups both ways, writing, and the
// built-in Adobe glyph list for new fonts.
#include "font/primitives/glyph_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "font/primitives/glyph_name_rules.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Built from the source directory, so the test does not depend on the working directory.
const std::string kAglfn = std::string(QUILLANE_SOURCE_DIR) + "/data/aglfn.txt";

class GlyphNamesFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory named after the running test keeps tests from meeting each other's files.
    fDir = fs::path(::testing::TempDir()) /
           ("glyph_names_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(fDir);
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    fs::remove_all(fDir, ignored);
  }
  // Returns the full path so that a call can be nested directly in a load.
  std::string Write(const std::string& aName, const std::string& aText) {
    const std::string file = (fDir / aName).string();
    SaveToFileAtomically(file, aText.data(), aText.size());
    return file;
  }
  std::string Path(const std::string& aName) const { return (fDir / aName).string(); }

  fs::path fDir;
};

void LoadText(TGlyphNames& aList, const std::string& aText) {
  TMemoryStream stream;
  stream.WriteBuffer(aText);
  stream.SetPosition(0);
  aList.LoadFromStream(stream);
}

TEST(GlyphNames, RowsThatCountAndRowsThatDoNot) {
  TGlyphNames list;
  // Three rows count: 00e9, 1F600 and 0043. CRLF and LF endings may be mixed, and text after a
  // second semicolon is ignored. FFFFFFFF is hexadecimal but would be -1 as a 32-bit number, and
  // is left out.
  LoadText(list,
           "# comment\r\n"
           "00e9;eacute;LATIN SMALL LETTER E WITH ACUTE\r\n"
           "\r\n"
           " 0041;A\r\n"          // a blank before the code
           "$ 0042;B\r\n"         // no hexadecimal number
           "zz;C\r\n"
           "FFFFFFFF;negative\r\n"
           "1F600;grinning\n"
           "0043\n"               // no name
           ";empty\n");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0).Codepoint, 0xE9);
  EXPECT_EQ(list.GetItem(0).GlyphName, "eacute");
  EXPECT_EQ(list.GetGlyphName(0x1F600), "grinning");
  // A row without a name still makes an entry. GetGlyphName returns an empty text for it and for
  // an unknown code point alike; only GetItemByCodepoint tells them apart.
  ASSERT_NE(list.GetItemByCodepoint(0x43), nullptr);
  EXPECT_EQ(list.GetItemByCodepoint(0x43)->GlyphName, "");
  EXPECT_EQ(list.GetItemByCodepoint(0x41), nullptr);
  EXPECT_THROW(list.GetItem(3), EArgumentOutOfRangeException);
}

TEST(GlyphNames, LookupsBothWays) {
  TGlyphNames list;
  // Out of order on purpose and with 0x41 twice, so that the lookups run on an unsorted list
  // first.
  LoadText(list, "0062;b\n0041;A\n0061;a\n0041;A.alt\n");
  EXPECT_FALSE(list.SortedByCodepoint());
  EXPECT_EQ(list.GetGlyphName(0x41), "A");
  // Made-up names have at least four hex digits in lower case; a surrogate gets none.
  EXPECT_EQ(list.GetGlyphNameEx(0x42), "u0042");
  EXPECT_EQ(list.GetGlyphNameEx(0x1F600), "u1f600");
  EXPECT_EQ(list.GetGlyphNameEx(0xD800), "");
  EXPECT_EQ(list.GetUnicodeValueBasic("A.alt"), 0x41);
  EXPECT_EQ(list.GetUnicodeValueBasic("B"), -1);
  // This lookup also reads a name by its digits: "uni00E9" is not in the list.
  EXPECT_EQ(list.GetUnicodeValue("uni00E9"), 0xE9);
  EXPECT_EQ(list.GetUnicodeValue("a"), 0x61);

  // Sorted, the lookups bisect and still find the first entry of a code point.
  list.SortByCodepoint();
  EXPECT_TRUE(list.SortedByCodepoint());
  EXPECT_EQ(list.GetItem(0).Codepoint, 0x41);
  EXPECT_EQ(list.GetItem(2).Codepoint, 0x61);
  // Compared with the first item rather than with "A", so the test does not depend on how the sort
  // orders the two entries for 0x41.
  EXPECT_EQ(list.GetGlyphName(0x41), list.GetItem(0).GlyphName);
  EXPECT_EQ(list.GetGlyphName(0x62), "b");
  EXPECT_EQ(list.GetGlyphName(0x63), "");

  // An entry appended to a sorted list is still found.
  list.AddName(0x30, "zero", false);
  EXPECT_EQ(list.GetGlyphName(0x30), "zero");
  // With true the existing entry for the code point is renamed instead of a second one being
  // added, hence 5 entries and not 6.
  list.AddName(0x30, "zero.alt", true);
  EXPECT_EQ(list.GetGlyphName(0x30), "zero.alt");
  EXPECT_EQ(list.Count(), 5);

  // This order breaks the one by code point, so the flag has to go; a bisecting lookup would
  // otherwise miss entries.
  list.SortByGlyphName();
  EXPECT_FALSE(list.SortedByCodepoint());
  EXPECT_EQ(list.GetItem(0).GlyphName, "A");  // ordinal: upper case first
  EXPECT_EQ(list.GetItem(4).GlyphName, "zero.alt");

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetGlyphNameEx(0x41), "u0041");
}

TEST(GlyphNames, SearchPartOfName) {
  TGlyphNames list;
  // The search walks the list in its own order and takes the first match whose code point lies
  // above the start, or below it when going backwards. From -1 that is 0x61, the first row, not
  // the lower 0x41. From 0x61 it passes over "A.sc", since 0x41 is not above 0x61, and reaches
  // 0x63. The three flags are case-sensitive, whole name and backwards.
  LoadText(list, "0061;a.sc\n0041;A.sc\n0062;b\n0063;a.sc\n");
  EXPECT_EQ(list.SearchPartOfName("A.SC", -1, false, false, false), 0x61);
  EXPECT_EQ(list.SearchPartOfName("A.SC", 0x61, false, false, false), 0x63);
  EXPECT_EQ(list.SearchPartOfName(".sc", -1, true, false, false), 0x61);
  EXPECT_EQ(list.SearchPartOfName("A.sc", -1, true, false, false), 0x41);
  EXPECT_EQ(list.SearchPartOfName("sc", -1, false, true, false), -1);
  EXPECT_EQ(list.SearchPartOfName("b", -1, false, true, false), 0x62);
  EXPECT_EQ(list.SearchPartOfName("sc", 0x1000, false, false, true), 0x63);
  EXPECT_EQ(list.SearchPartOfName("sc", 0x63, false, false, true), 0x41);
  EXPECT_EQ(list.SearchPartOfName("sc", 0x41, false, false, true), -1);
}

TEST_F(GlyphNamesFiles, LoadOverrideAndSave) {
  TGlyphNames list;
  // A missing file is no error: the list is just empty.
  list.LoadFromFile(Path("missing.txt"));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetGlyphNameEx(0x41), "u0041");

  // The ANSI code page unless a byte-order mark says otherwise.
  list.LoadFromFile(Write("ansi.txt", "00e9;\xe9t\xe9\n"));
  EXPECT_EQ(list.GetGlyphName(0xE9), "été");
  // The literal is split because the hex escape would otherwise swallow the digits "00e9" that
  // follow.
  list.LoadFromFile(Write("utf8.txt", "\xEF\xBB\xBF" "00e9;été\n"));
  EXPECT_EQ(list.GetGlyphName(0xE9), "été");

  list.LoadFromFile(Write("base.txt", "0041;A\n0042;B\n"));
  // Overriding merges where loading replaces: 0042 is renamed, 0043 and 0044 are new, so 2 + 2 = 4
  // entries.
  list.OverrideFromFile(Write("override.txt", "0042;Bee\n0043;C\n0043;Cee\n0044;é\n"));
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetGlyphName(0x41), "A");
  EXPECT_EQ(list.GetGlyphName(0x42), "Bee");
  EXPECT_EQ(list.GetGlyphName(0x43), "Cee");  // the last row of a code point wins
  EXPECT_EQ(list.GetGlyphName(0x44), "é");    // override files are UTF-8
  list.OverrideFromFile(Path("missing.txt"));
  EXPECT_EQ(list.Count(), 4);

  // The override also finds code points when the list was sorted.
  list.SortByCodepoint();
  // The second row for 0030 has to find the entry that the first has just added, or the count
  // would be 6.
  list.OverrideFromFile(Write("override2.txt", "0030;zero\n0030;zero.alt\n0041;Ay\n"));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.GetGlyphName(0x30), "zero.alt");
  EXPECT_EQ(list.GetGlyphName(0x41), "Ay");

  list.AddName(0x1F600, "grinning", false);
  const std::string saved = Path("saved.txt");
  list.SaveToFile(saved);
  // Rows come out by code point, though 0x30 and 0x1F600 were added after the sort. The é is the
  // single byte E9, and without a byte-order mark the load below reads it back in the same code
  // page.
  EXPECT_EQ(LoadFileBytes(saved),
            "# Unicode - Postscript Name mapping\r\n"
            "# Based on Adobe Glyph List For New Fonts v1.1 located at\r\n"
            "# https://github.com/adobe-type-tools/agl-aglfn\r\n"
            "0030;zero.alt\r\n0041;Ay\r\n0042;Bee\r\n0043;Cee\r\n0044;\xe9\r\n1f600;grinning\r\n");
  TGlyphNames again;
  again.LoadFromFile(saved);
  // Six entries: the three header rows start with "#" and are skipped on reading.
  EXPECT_EQ(again.Count(), 6);
  EXPECT_EQ(again.GetGlyphName(0x44), "é");

  // A write error of the list is not reported.
  EXPECT_NO_THROW(list.SaveToFile(Path("no/such/dir/saved.txt")));
}

TEST_F(GlyphNamesFiles, Duplicates) {
  TGlyphNames list;
  const std::string file = Path("dupes.txt");
  LoadText(list, "0041;A\n0042;B\n");
  list.SaveDupesToFile(file);
  EXPECT_EQ(LoadFileBytes(file), "No dupes!\r\n");

  // An entry between two equal neighbours is written twice.
  LoadText(list, "0041;A\n0391;A\n0042;B\n0410;A\n");
  // Each pair of neighbours with the same name is written in full: 0041 with 0391, then 0391 with
  // 0410. The names have to be brought together first, as B stands between them in the input.
  list.SaveDupesToFile(file);
  EXPECT_EQ(LoadFileBytes(file), "0041;A\r\n0391;A\r\n0391;A\r\n0410;A\r\n");
  // Unlike SaveToFile, this one does report a write error.
  EXPECT_THROW(list.SaveDupesToFile(Path("no/such/dir/dupes.txt")), Exception);
}

TEST_F(GlyphNamesFiles, LegacyNames) {
  TLegacyGlyphNameList list;
  TMemoryStream stream;
  // A row is new name, then old name. It needs both, so "Aogonek;" and ";x.old" do not count, and
  // a third field is ignored.
  stream.WriteBuffer(std::string("# legacy\nAogonek;Aogonek.old\nAogonek;\n;x.old\nbar;foo;more\n"));
  stream.SetPosition(0);
  list.LoadFromStream(stream);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetNewGlyphName("Aogonek.old"), "Aogonek");
  EXPECT_EQ(list.GetNewGlyphName("foo"), "bar");
  // Old names are matched with regard to case.
  EXPECT_EQ(list.GetNewGlyphName("aogonek.old"), "");
  EXPECT_EQ(list.GetNewGlyphName("x.old"), "");

  list.LoadFromFile(Write("legacy.txt", "Zcaron;Zcaron.old\n"));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetNewGlyphName("Zcaron.old"), "Zcaron");
  // Loading a missing file still drops the entries from before.
  list.LoadFromFile(Path("missing.txt"));
  EXPECT_EQ(list.Count(), 0);
}

TEST(GlyphNames, AdobeGlyphListForNewFonts) {
  TMemoryStream stream;
  stream.LoadFromFile(kAglfn);
  TGlyphNames list;
  list.LoadFromStream(stream);
  // Tied to the contents of data/aglfn.txt, so it has to change along with that file.
  EXPECT_EQ(list.Count(), 586);
  EXPECT_EQ(list.GetGlyphName(0x20AC), "Euro");
  // The list gives this name to the ohm sign, not to the Greek letter 0x3A9.
  EXPECT_EQ(list.GetUnicodeValueBasic("Omega"), 0x2126);
  EXPECT_EQ(list.GetUnicodeValueBasic("dcroat"), 0x111);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

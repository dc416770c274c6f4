/*
 * Checks the table that maps code points to scripts: parsing lines in the format of Unicode's
 * Scripts.txt, looking up a block or its tag, loading again, and the table filled at start-up.
 * Loading replaces the ranges but keeps the list of script tags gathered so far, so the two counts
 * are checked apart.
 */
#include "font/layout/shaping/unicode_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/font_data_fixture.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

void LoadText(TUnicodeScripts& aScripts, const std::string& aText) {
  TBytesStream data(TBytes(aText.begin(), aText.end()));
  aScripts.LoadFromStream(data);
}

// The ranges stand out of order, and the last three lines are malformed in different ways. Six of
// the nine data lines therefore survive loading.
const char* const kFixture =
    "# Scripts-15.0.0.txt\n"
    "\n"
    "0041..005A    ; Latin # L&  [26] LATIN CAPITAL LETTER A..LATIN CAPITAL LETTER Z\n"
    "00AA          ; Latin # Lo       FEMININE ORDINAL INDICATOR\n"
    "10300..1031F  ; Old_Italic # Lo  [32] OLD ITALIC LETTER A..OLD ITALIC LETTER UU\n"
    "A840..A873    ; Phags_Pa # Lo  [52] PHAGS-PA LETTER KA..PHAGS-PA LETTER CANDRABINDU\n"
    "0000..001F    ; Common # Cc  [32] <control-0000>..<control-001F>\n"
    "0300..036F    ; Inherited # Mn [112] COMBINING GRAVE ACCENT..COMBINING LATIN SMALL LETTER X\n"
    "0061..0041    ; Latin # a reversed range\n"
    "XYZ           ; Latin # no number\n"
    "0080..XYZ     ; Latin # no end\n";

TEST(UnicodeScripts, ParsesRangesNamesAndTags) {
  TUnicodeScripts scripts;
  LoadText(scripts, kFixture);
  ASSERT_EQ(scripts.Count(), 6);
  // Sorted by start.
  EXPECT_EQ(scripts[0].StartCode, 0);
  // Common and Inherited carry the small numbers 1 and 2 in place of a four-letter tag; 0 means no
  // script.
  EXPECT_EQ(scripts[0].Script, 1u);  // Common
  const TUnicodeScript* latin = scripts.GetScriptBlock(0x41);
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(latin->StartCode, 0x41);
  EXPECT_EQ(latin->EndCode, 0x5A);
  EXPECT_EQ(latin->Name, "Latin");
  EXPECT_EQ(latin->Script, 0x6E74616Cu);  // "latn", first letter in the lowest byte
  EXPECT_EQ(scripts.GetScriptBlock(0xAA)->EndCode, 0xAA);
  // The underscore of the file becomes a space here but a hyphen in Phags-Pa, so the names are not
  // all converted by one plain replacement.
  EXPECT_EQ(scripts.GetScriptBlock(0x10300)->Name, "Old Italic");
  EXPECT_EQ(scripts.GetScriptBlock(0xA840)->Name, "Phags-Pa");
  EXPECT_EQ(scripts.GetScript(0x300), 2u);  // Inherited
  // 0x5B is one past the end of the Latin range and 0xA9 one before the next range, so both ends
  // of a block are tested as inclusive.
  EXPECT_EQ(scripts.GetScript(0x5B), 0u);
  EXPECT_EQ(scripts.GetScript(0xA9), 0u);
  EXPECT_EQ(scripts.GetScript(-1), 0u);
  EXPECT_EQ(scripts.GetScript(0x1031F), scripts.GetScript(0x10300));
  // One item per tag: latn, ital, phag, Common, Inherited.
  EXPECT_EQ(scripts.Scripts().size(), 5u);
}

TEST(UnicodeScripts, LoadingAgainReplacesTheRangesAndKeepsTheTags) {
  TUnicodeScripts scripts;
  EXPECT_EQ(scripts.GetScript(0x41), 0u);
  LoadText(scripts, kFixture);
  LoadText(scripts, kFixture);
  EXPECT_EQ(scripts.Count(), 6);
  EXPECT_EQ(scripts.Scripts().size(), 5u);
  LoadText(scripts, "0391..03A1 ; Greek\n");
  EXPECT_EQ(scripts.Count(), 1);
  EXPECT_EQ(scripts.GetScript(0x41), 0u);
  // Greek joins the five tags kept from the earlier loads, although its range is now the only one.
  EXPECT_EQ(scripts.Scripts().size(), 6u);
  // A missing file gives no lines.
  scripts.LoadFromFile("/nonexistent/Scripts.txt");
  EXPECT_EQ(scripts.Count(), 0);
}

TEST(UnicodeScripts, StartUpLoadsTheBuiltInTable) {
  testing_support::EnsureFontData();
  ASSERT_NE(UnicodeScripts, nullptr);
  EXPECT_EQ(UnicodeScripts->GetScript(0x41), 0x6E74616Cu);
  EXPECT_EQ(UnicodeScripts->GetScript(0x300), 2u);
  EXPECT_EQ(UnicodeScripts->GetScript(0x20), 1u);
  EXPECT_EQ(UnicodeScripts->GetScript(0x378), 0u);
  EXPECT_EQ(UnicodeScripts->GetScriptBlock(0x10300)->Name, "Old Italic");
  EXPECT_EQ(UnicodeScripts->GetScriptBlock(0xA840)->Name, "Phags-Pa");
  // Every range lies after the one before it.
  for (int32_t i = 1; i < UnicodeScripts->Count(); ++i) {
    // Comparing a start with the previous end proves both the sorting and that no two ranges
    // overlap.
    EXPECT_GT((*UnicodeScripts)[i].StartCode, (*UnicodeScripts)[i - 1].EndCode);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

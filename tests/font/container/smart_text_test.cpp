/*
 * Checks an editable list of characters and named glyphs: how escape text becomes entries and is
 * written back, how caret and selection actions change the list, and how one shaped glyph takes
 * over its entry. The tests fill a TSmartText through AddText or the Add calls and compare
 * EntriesOf, a flat list of short strings, with a literal list. Caret, selection and entries are
 * shared state inside one text, so within a test each step starts from what the step before it
 * left.
 */
#include "font/container/smart_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/layout/shaping/glyph_run.h"
#include "rtl/utf.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Keeps the clipboard in a public string, so a test can read what a copy wrote and empty it before
// a paste.
class TFakeClipboard : public ISmartTextClipboard {
 public:
  std::string GetText() override { return Text; }
  void SetText(const std::string& aText) override { Text = aText; }
  std::string Text;
};

// Each entry as text: "c:<character>", "g:<name>", "empty", "nl", "ph".
std::vector<std::string> EntriesOf(const TSmartText& aText) {
  std::vector<std::string> entries;
  for (int32_t i = 0; i < aText.Count(); ++i) {
    const TSmartChar& entry = *aText.Items(i);
    // There is no default case: an entry of another type would add no string, and the list would
    // come out shorter than Count().
    switch (entry.CharType()) {
      case ctChar: {
        std::string text;
        // The code point is written as UTF-8, so entries beyond ASCII compare equal to the
        // literals in the tables, as "c:é" does.
        AppendUtf8(text, static_cast<uint32_t>(entry.CodePoint()));
        entries.push_back("c:" + text);
        break;
      }
      case ctGlyph: entries.push_back("g:" + entry.GlyphName()); break;
      case ctEmpty: entries.push_back("empty"); break;
      case ctNewline: entries.push_back("nl"); break;
      case ctPlaceholder: entries.push_back("ph"); break;
    }
  }
  return entries;
}

using E = std::vector<std::string>;

// A slash starts a glyph name. A blank or backslash ends it and is swallowed, while another slash,
// a line break or a non-ASCII character ends it and is still read. A doubled slash, or one with no
// name behind it, stays a slash character. A question mark is a placeholder only on its own:
// "/x?y" is one name. "\r\n" makes one line break, and a tab makes no entry.
TEST(SmartText, TheEscapeSyntax) {
  const struct {
    const char* Text;
    E Entries;
  } kCases[] = {
      {"a/b c", {"c:a", "g:b", "c:c"}},
      {"a//b", {"c:a", "c:/", "c:b"}},
      {"/x?y", {"g:x?y"}},
      {"/?", {"ph"}},
      {"/A.alt/B", {"g:A.alt", "g:B"}},
      {"/A.alt\n", {"g:A.alt", "nl"}},
      {"a/", {"c:a", "c:/"}},
      {"/A\\b", {"g:A", "c:b"}},
      {"/Aé", {"g:A", "c:é"}},
      {"a\r\nb\tc", {"c:a", "nl", "c:b", "c:c"}},
      {"/\n", {"c:/", "nl"}},
      {"x\xF0\x9F\x98\x80", {"c:x", "c:\xF0\x9F\x98\x80"}},
  };
  for (const auto& test : kCases) {
    TSmartText text;
    text.AddText(test.Text);
    EXPECT_EQ(EntriesOf(text), test.Entries) << test.Text;
    // Adding leaves the caret behind the last entry, so a further call would append.
    EXPECT_EQ(text.Current(), text.Count()) << test.Text;
  }
}

TEST(SmartText, TheTextFormAndItsRoundTrip) {
  TSmartText text;
  text.AddChar('a', true);
  text.AddGlyph("A.alt", true);
  text.AddNewline();
  text.AddPlaceholder();
  // No blank follows A.alt here, because the line break already ends the name.
  EXPECT_EQ(text.Text(), "a/A.alt\r\n/?");

  // A glyph name followed by something that would join or end it is kept
  // apart by a blank, also across an empty entry.
  const std::vector<std::vector<std::string>> kFollowers = {{"c:b"}, {"empty", "c:b"}, {"c: "}, {"c:\\"}, {"c:/"}};
  for (const auto& followers : kFollowers) {
    TSmartText source;
    source.AddGlyph("A.alt", true);
    for (const std::string& follower : followers) {
      if (follower == "empty") {
        // An empty entry comes from clearing a character. The caret must step back onto the entry
        // for ClearCurrentChar and then return to the end, or the next character would not follow
        // it.
        source.AddChar('x', true);
        source.SetCurrent(source.Count() - 1);
        source.ClearCurrentChar();
        source.SetCurrent(source.Count());
      } else {
        // Index 2 is the character behind the "c:" prefix.
        source.AddChar(static_cast<unsigned char>(follower[2]), true);
      }
    }
    TSmartText copy;
    copy.AddText(source.Text());
    E expected = EntriesOf(source);
    // Empty entries leave nothing in the text form, so the copy cannot have them. With the
    // followers "empty" and "c:b" the copy must hold A.alt and b; without the separating blank it
    // would read back as one glyph, A.altb.
    expected.erase(std::remove(expected.begin(), expected.end(), "empty"), expected.end());
    EXPECT_EQ(EntriesOf(copy), expected) << source.Text();
  }
}

TEST(SmartText, AtMostOneThousandAndTwentyFourEntries) {
  TSmartText text;
  int notifications = 0;
  text.SetOnChange([&](TSmartText*) { ++notifications; });
  // ASSERT stops the test at the first refused entry, since the checks below assume a full list.
  for (int i = 0; i < TSmartText::kMaxEntries; ++i) ASSERT_NE(text.AddChar('a', true), nullptr);
  EXPECT_EQ(text.AddChar('b', true), nullptr);
  EXPECT_EQ(text.AddGlyph("b", true), nullptr);
  EXPECT_EQ(text.Count(), TSmartText::kMaxEntries);
  // The last entry is still the old one: a refused add does not overwrite it.
  EXPECT_EQ(text.Items(TSmartText::kMaxEntries - 1)->CodePoint(), 'a');
  // The bound is strict, so one notification for each accepted entry would not be enough to pass.
  EXPECT_GT(notifications, TSmartText::kMaxEntries);
}

TEST(SmartText, CaretActions) {
  TSmartText empty;
  // With no entries even selecting everything changes nothing, and the result says so.
  EXPECT_FALSE(empty.ChangeCurrent(caSelectAll, false));
  EXPECT_FALSE(empty.ChangeCurrent(caLeft, false));

  TSmartText text;
  // Five entries: a, b, the line break, c, d at 0 to 4. Caret position n lies in front of entry n,
  // so 5 is the end.
  text.AddText("ab\ncd");
  text.SetCurrent(0);
  EXPECT_FALSE(text.ChangeCurrent(caLeft, false));
  // The second argument extends the selection from the old caret position. The end is exclusive: 0
  // to 1 selects entry 0 alone.
  EXPECT_TRUE(text.ChangeCurrent(caRight, true));
  EXPECT_EQ(text.SelStart(), 0);
  EXPECT_EQ(text.SelEnd(), 1);
  EXPECT_TRUE(text.Items(0)->InSelection());
  EXPECT_FALSE(text.Items(1)->InSelection());
  EXPECT_TRUE(text.ChangeCurrent(caEOL, false));
  // The end of the first line is 2, in front of the line break entry and not behind it. Moving
  // without extending also drops the selection.
  EXPECT_EQ(text.Current(), 2);
  EXPECT_FALSE(text.HasSelection());
  text.SetCurrent(4);
  EXPECT_TRUE(text.ChangeCurrent(caBOL, false));
  EXPECT_EQ(text.Current(), 3);
  // The nearest character before the caret skips the line break.
  EXPECT_TRUE(text.ChangeCurrent(caLeftChar, false));
  EXPECT_EQ(text.Current(), 1);
  EXPECT_TRUE(text.ChangeCurrent(caEnd, false));
  // From the end the search for a character to the right wraps round to the first entry and still
  // reports a change.
  EXPECT_TRUE(text.ChangeCurrent(caRightChar, false));
  EXPECT_EQ(text.Current(), 0);
  EXPECT_TRUE(text.ChangeCurrent(caSelectAll, false));
  EXPECT_EQ(text.SelCount(), 5);

  // Back at 2 removes the second entry and leaves the caret at 1.
  text.SetCurrent(2);
  // All five entries were selected before SetCurrent, so this also shows that placing the caret
  // keeps Back from removing the whole selection.
  EXPECT_TRUE(text.ChangeCurrent(caBack, false));
  EXPECT_EQ(EntriesOf(text), (E{"c:a", "nl", "c:c", "c:d"}));
  EXPECT_EQ(text.Current(), 1);
  EXPECT_TRUE(text.ChangeCurrent(caDelete, false));
  EXPECT_EQ(EntriesOf(text), (E{"c:a", "c:c", "c:d"}));
  text.SetCurrent(text.Count());
  EXPECT_FALSE(text.ChangeCurrent(caDelete, false));
  text.SetCurrent(0);
  EXPECT_FALSE(text.ChangeCurrent(caBack, false));
}

TEST(SmartText, CutCopyAndPasteGoThroughTheClipboard) {
  // Declared before the text that holds its address, so it is destroyed after it.
  TFakeClipboard clipboard;
  TSmartText text(&clipboard);
  text.AddGlyph("A.alt", true);
  text.AddText("b c");
  // Copying needs a selection; without one the action reports false.
  EXPECT_FALSE(text.ChangeCurrent(caCopy, false));
  text.SetSelStart(0);
  text.SetSelEnd(2);
  EXPECT_TRUE(text.ChangeCurrent(caCopy, false));
  // The blank separates the glyph name from b. It is not the blank entry at index 2, which lies
  // outside the selection and survives the cut below.
  EXPECT_EQ(clipboard.Text, "/A.alt b");
  EXPECT_TRUE(text.ChangeCurrent(caCut, false));
  EXPECT_EQ(EntriesOf(text), (E{"c: ", "c:c"}));
  // After a cut the caret stands where the selection began.
  EXPECT_EQ(text.Current(), 0);
  text.SetCurrent(text.Count());
  EXPECT_TRUE(text.ChangeCurrent(caPaste, false));
  // Pasted text goes through the escape syntax, so the glyph comes back as a glyph and the
  // separating blank disappears.
  EXPECT_EQ(EntriesOf(text), (E{"c: ", "c:c", "g:A.alt", "c:b"}));
  // A selection is replaced by the pasted text; an empty clipboard does
  // nothing.
  text.SetSelStart(0);
  text.SetSelCount(2);
  EXPECT_TRUE(text.ChangeCurrent(caPaste, false));
  EXPECT_EQ(EntriesOf(text), (E{"g:A.alt", "c:b", "g:A.alt", "c:b"}));
  clipboard.Text.clear();
  EXPECT_FALSE(text.ChangeCurrent(caPaste, false));
}

TEST(SmartText, TheEntryAtTheCaret) {
  TSmartText text;
  text.AddText("ab");
  text.SetCurrent(1);
  // A code point of -1 together with a name turns the entry at the caret into a glyph.
  text.SetCurrentCharEx(-1, "x.sc");
  text.SetCurrent(2);
  // The caret is at the end, where there is no entry, so this appends one. The caret stays at 2,
  // on the new entry, and ClearCurrentChar below therefore hits it.
  text.SetCurrentCharEx(0x63, "");
  EXPECT_EQ(EntriesOf(text), (E{"c:a", "g:x.sc", "c:c"}));
  EXPECT_EQ(text.Current(), 2);
  text.ClearCurrentChar();
  EXPECT_EQ(text.Items(2)->CharType(), ctEmpty);
  // An entry without a character reads as a question mark.
  EXPECT_EQ(text.Items(2)->AsUCS4(), '?');
  EXPECT_EQ(text.Items(0)->AsUCS4(), 'a');
  text.SetCurrentChar(text.Items(1));
  EXPECT_EQ(text.Current(), 1);
  // A null entry sends the caret to the start.
  text.SetCurrentChar(nullptr);
  EXPECT_EQ(text.Current(), 0);
  text.SetCurrent(99);
  // Positions beyond the end are cut to Count(), which is 3 here, and no entry stands there.
  EXPECT_EQ(text.Current(), 3);
  EXPECT_EQ(text.CurrentChar(), nullptr);
}

TEST(SmartText, ForceCharacterReplacesTheEntryBehindAShapedGlyph) {
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  TGlyphContainer* a = font.AddCharacterEx(0x41);
  TGlyphContainer* alt = font.AddGlyph();
  alt->SetName("A.alt");
  font.EndUpdate(false);

  TSmartText text;
  text.AddText("zA");
  TSmartChar* entry = text.Items(1);
  // The entry was shaped into two glyphs: A.alt and A.
  TGlyphRun run(&font);
  // The reference is used again after the second AddGlyph, so the run must not move its glyphs
  // when it grows.
  TGlyphPositioning& first = run.AddGlyph(alt, nullptr);
  TGlyphPositioning& second = run.AddGlyph(a, nullptr);
  first.SetSmartChar(entry);
  second.SetSmartChar(entry);
  // The links run both ways: both glyphs name the entry, while the entry names only the first
  // glyph made from it.
  entry->SetDestination(&first);
  int notifications = 0;
  text.SetOnChange([&](TSmartText*) { ++notifications; });
  text.ForceCharacter(&first);
  // The entry becomes the forced glyph, and the second glyph, which would have lost its source,
  // gets an entry of its own. That one is a character because its glyph has code point 0x41.
  EXPECT_EQ(EntriesOf(text), (E{"c:z", "g:A.alt", "c:A"}));
  EXPECT_EQ(text.Current(), 1);
  EXPECT_GE(notifications, 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

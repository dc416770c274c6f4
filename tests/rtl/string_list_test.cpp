/*
 * Pins down how TStringList behaves through its public calls: ordering and duplicates, comparison
 * rules, splitting and joining text, name=value lines, and stream loading and saving. Tests build
 * their own lists, so nothing passes from one to the next. Within a test the steps do build on
 * each other: a setting changed or a line added stays in force for the checks below it, so
 * reordering them changes the expected indexes and counts.
 */
#include "rtl/string_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using Lines = std::vector<std::string>;

// Adds one string at a time to an unsorted list, so a string's index is its place in the braces.
TStringList ListOf(const Lines& aLines) {
  TStringList l;
  for (const std::string& s : aLines) l.Add(s);
  return l;
}

// Takes the length from the stream, not from a terminator, because UTF-16 output holds NUL bytes
// that would cut the string short.
std::string Bytes(TMemoryStream& s) { return std::string(reinterpret_cast<const char*>(s.Memory()), s.Size()); }

TEST(StringList, SortedListsFollowTheDuplicateRule) {
  TStringList l;
  l.SetSorted(true);
  l.Add("pear");
  l.Add("Apple");
  l.Add("fig");
  EXPECT_EQ(l.Strings(), (Lines{"Apple", "fig", "pear"}));

  EXPECT_EQ(l.Add("APPLE"), 0);  // dupIgnore: the index of the one present
  EXPECT_EQ(l.Count(), 3);

  l.SetDuplicates(dupError);
  try {
    // Equal to "fig" once case is ignored, so it is refused and the list stays at three strings.
    l.Add("FIG");
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }

  l.SetDuplicates(dupAccept);
  l.Add("fig");
  l.Add("FIG");
  int32_t index = -1;
  EXPECT_TRUE(l.Find("Fig", index));
  EXPECT_EQ(index, 1);  // the first of the equal strings
  // Three strings from before plus the two just accepted; the ignored "APPLE" and the refused
  // "FIG" added nothing.
  EXPECT_EQ(l.Count(), 5);

  // A position picked by the caller could break the order that Find relies on, so a sorted list
  // refuses both calls.
  EXPECT_THROW(l.Insert(0, "x"), EListError);
  EXPECT_THROW(l.Put(0, "x"), EListError);
}

TEST(StringList, DuplicatesAreOnlyCheckedInSortedLists) {
  TStringList l;
  l.SetDuplicates(dupError);
  l.Add("a");
  l.Add("a");
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, ComparisonsIgnoreCaseUnlessAskedAndFoldLatinLetters) {
  TStringList l = ListOf({"Straße", "\xC3\x84rger", "one"});  // "Ärger"
  // Folding does not expand ß to SS, so these two stay different.
  EXPECT_EQ(l.IndexOf("STRASSE"), -1);
  EXPECT_EQ(l.IndexOf("\xC3\xA4rger"), 1);  // "ärger": the default compare folds non-ASCII letters
  EXPECT_EQ(l.IndexOf("ONE"), 2);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("ONE"), -1);
  EXPECT_EQ(l.IndexOf("one"), 2);

  // Without the locale rule only ASCII letters fold, as in SameText.
  TStringList plain = ListOf({"\xC3\x84rger"});
  plain.SetUseLocale(false);
  EXPECT_EQ(plain.IndexOf("\xC3\xA4rger"), -1);
  // The two bytes of Ä are identical on both sides here; only "rger" has to fold.
  EXPECT_EQ(plain.IndexOf("\xC3\x84RGER"), 0);

  // Case-sensitive sorting puts lower case first among otherwise equal texts.
  TStringList s = ListOf({"b", "B", "a", "A"});
  s.SetCaseSensitive(true);
  s.Sort();
  // Plain byte order would give A, B, a, b instead.
  EXPECT_EQ(s.Strings(), (Lines{"a", "A", "b", "B"}));
}

TEST(StringList, IndexErrorsAreListErrors) {
  TStringList l = ListOf({"a"});
  try {
    l.Get(1);
    FAIL() << "no error";
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (1)");
  }
  EXPECT_THROW(l.Delete(-1), EListError);
  // Insert takes positions up to and including Count: with one string, 1 appends and 2 is out of
  // range.
  EXPECT_THROW(l.Insert(2, "x"), EListError);
  l.Insert(1, "b");
  EXPECT_EQ(l[1], "b");
}

TEST(StringList, TextSplitsAtEveryLineBreakAndJoinsWithTheListsOne) {
  TStringList l;
  // Mixes all three kinds of break. A CR LF pair counts as one, so the only empty line comes from
  // the doubled pair after "d", and the break at the very end starts no further line.
  l.SetText("a\r\nb\nc\rd\r\n\r\ne\r\n");
  EXPECT_EQ(l.Strings(), (Lines{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
  l.SetTrailingLineBreak(false);
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\ne");

  l.SetLineBreak("|");
  // With a break of its own set, the list splits at that alone and the line feed stays inside the
  // second string.
  l.SetText("x|y\nz|");
  EXPECT_EQ(l.Strings(), (Lines{"x", "y\nz"}));
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);

  l.SetLineBreak("\r\n");
  // The length is passed because a string built from the bare literal would stop at the NUL.
  l.SetText(std::string("a\0b\r\nc", 6));  // a NUL character does not end the text
  EXPECT_EQ(l.Strings(), (Lines{std::string("a\0b", 3), "c"}));
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndReadsItBack) {
  const TStringList l = ListOf({"plain", "two words", "a,b", "say \"hi\"", ""});
  // Blanks, commas and quotes force quoting, and inner quotes are doubled. The empty last string
  // shows only as the trailing comma.
  EXPECT_EQ(l.CommaText(), "plain,\"two words\",\"a,b\",\"say \"\"hi\"\"\",");
  TStringList back;
  back.SetCommaText(l.CommaText());
  EXPECT_EQ(back.Strings(), l.Strings());

  // A lone empty string needs its quotes, since empty text reads back as no strings at all.
  EXPECT_EQ(ListOf({""}).CommaText(), "\"\"");

  struct Case {
    const char* text;
    Lines items;
  };
  // A trailing comma yields one more empty string, a closing quote ends its item even with no
  // comma after it, and a missing closing quote lets the item run to the end.
  const Case cases[] = {
      {"", {}},
      {"\"\"", {""}},
      {"  a, b ,c  ", {"a", "b", "c"}},
      {"a b", {"a", "b"}},  // blanks separate outside quotes
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"\"unterminated", {"unterminated"}},
  };
  for (const Case& c : cases) {
    TStringList parsed;
    parsed.SetCommaText(c.text);
    EXPECT_EQ(parsed.Strings(), c.items) << c.text;
  }
}

TEST(StringList, DelimitedTextWithStrictDelimiterKeepsBlanks) {
  TStringList l;
  l.SetDelimiter(';');
  l.SetStrictDelimiter(true);
  l.SetDelimitedText(" a b ;c");
  EXPECT_EQ(l.Strings(), (Lines{" a b ", "c"}));
  EXPECT_EQ(l.DelimitedText(), " a b ;c");
  EXPECT_EQ(l.CommaText(), "\" a b \",c");  // comma text never uses the strict rule
  EXPECT_EQ(l.Delimiter(), ';');
}

TEST(StringList, NameValueLines) {
  // The name ends at the first "=", so the third line is "Name" with the value "a=b", and the
  // fourth has an empty name.
  TStringList l = ListOf({"Width=10", "noseparator", "Name=a=b", "=empty"});
  EXPECT_EQ(l.Values("WIDTH"), "10");
  EXPECT_EQ(l.Values("name"), "a=b");
  EXPECT_EQ(l.Values(""), "empty");
  EXPECT_EQ(l.Values("missing"), "");
  EXPECT_EQ(l.Names(1), "");
  EXPECT_EQ(l.Names(2), "Name");
  EXPECT_EQ(l.ValueFromIndex(1), "");
  EXPECT_EQ(l.IndexOfName("noseparator"), -1);

  // The line is found ignoring case but rewritten with the name as passed, hence "width".
  l.SetValue("width", "20");
  EXPECT_EQ(l[0], "width=20");
  l.SetValue("Height", "5");
  EXPECT_EQ(l[4], "Height=5");
  // Setting an empty value removes the line altogether.
  l.SetValue("Name", "");
  EXPECT_EQ(l.IndexOfName("Name"), -1);
  l.SetValueFromIndex(0, "30");
  EXPECT_EQ(l[0], "width=30");

  // A sorted list takes new values too: the line moves to its sorted place.
  TStringList sorted = ListOf({"b=1", "c=2"});
  sorted.SetSorted(true);
  sorted.SetValue("a", "0");
  sorted.SetValue("c", "9");
  EXPECT_EQ(sorted.Strings(), (Lines{"a=0", "b=1", "c=9"}));
}

TEST(StringList, LoadingTakesTheEncodingFromTheByteOrderMark) {
  struct Case {
    std::string bytes;
    TTextEncoding encoding;
  };
  // Every row decodes to the same two lines. The UTF-16 rows give their length, 2 bytes of mark
  // and 7 characters of 2 bytes, because they contain NULs. Literals are split after an escape
  // where the next letter would be read as another hex digit.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "caf\xC3\xA9\r\nx", TTextEncoding::Utf8},
      {std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0x\0", 16), TTextEncoding::Utf16LE},
      {std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\r\0\n\0x", 16), TTextEncoding::Utf16BE},
      {"caf\xE9\r\nx", TTextEncoding::Ansi},  // no mark: the ANSI code page
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    s.WriteBuffer(c.bytes);
    s.SetPosition(0);
    TStringList l;
    l.LoadFromStream(s);
    EXPECT_EQ(l.Strings(), (Lines{"caf\xC3\xA9", "x"}));
    EXPECT_EQ(l.Encoding(), c.encoding);

    // Saving without an encoding uses the one that was read.
    TMemoryStream out;
    l.SaveToStream(out);
    // The mark is written again, and the last line gains a break the input lacked: 16 bytes become
    // 20 in UTF-16.
    EXPECT_EQ(Bytes(out), c.bytes + EncodeText("\r\n", c.encoding));
  }
}

TEST(StringList, AnsiBytesWithoutACharacterAndMalformedUtf8) {
  TMemoryStream s;
  s.WriteBuffer("a\x81" "b\x80");
  s.SetPosition(0);
  TStringList l;
  l.LoadFromStream(s);
  EXPECT_EQ(l[0], "a\xEF\xBF\xBD" "b\xE2\x82\xAC");  // U+FFFD, then the euro sign

  TStringList utf8 = ListOf({"kept"});
  // The default encoding applies as the bytes carry no mark, and 0x81 cannot start a character in
  // UTF-8.
  utf8.SetDefaultEncoding(TTextEncoding::Utf8);
  s.SetPosition(0);
  try {
    utf8.LoadFromStream(s);
    FAIL() << "no error";
  } catch (const EEncodingError& e) {
    EXPECT_EQ(e.Message(), "No mapping for the Unicode character exists in the target multi-byte code page.");
  }
  // A failed load must leave the old lines alone, so decoding has to succeed before they are
  // replaced.
  EXPECT_EQ(utf8.Strings(), (Lines{"kept"}));
}

TEST(StringList, AnExplicitEncodingIgnoresOtherMarksButSkipsItsOwn) {
  TMemoryStream s;
  s.WriteBuffer("\xEF\xBB\xBFok");
  s.SetPosition(0);
  TStringList l;
  l.LoadFromStream(s, TTextEncoding::Utf8);
  EXPECT_EQ(l[0], "ok");
  s.SetPosition(0);
  l.LoadFromStream(s, TTextEncoding::Ansi);
  EXPECT_EQ(l[0], "\xC3\xAF\xC2\xBB\xC2\xBFok");  // the mark read as three ANSI characters
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

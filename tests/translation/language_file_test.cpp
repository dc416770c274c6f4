/*
 * Checks the language file format from single lines up to whole files. The first tests cover
 * splitting a line into key, property and value, and the escape rules. The next ones load a
 * written file into a TTranslation and look entries up. The last ones save entries, compare the
 * bytes exactly, and read the result back to show that writing and reading undo each other. Files
 * go to a temporary folder made by the test that needs them.
 */
#include "translation/language_file.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::ReadWholeFile;
using testing::TTempDir;

// An invalid line has to leave name, property and text empty, which is why the failing cases
// expect empty strings as well as false. In the valid cases a known last part of the key, such as
// Hint or Items[3], becomes the property. Caption is not one of them, so "Foo.Bar.Caption" stays
// whole.
TEST(LanguageFile, ParseLineSplitsKeyPropertyAndValue) {
  struct Case {
    const char* line;
    bool valid;
    const char* name;
    const char* prop;
    const char* text;
  };
  const Case cases[] = {
      {"Foo.Bar.Hint = \"Tip\";", true, "Foo.Bar", "Hint", "Tip"},
      {"Foo.Bar = \"Caption\";", true, "Foo.Bar", "", "Caption"},
      {"Foo.Bar.TextPrompt = \"p\";", true, "Foo.Bar", "TextPrompt", "p"},
      {"Foo.cb.Items[3] = \"x\";", true, "Foo.cb", "Items[3]", "x"},
      {"Foo.lv.Columns[0] = \"c\";", true, "Foo.lv", "Columns[0]", "c"},
      {"X.Text = \"ignored\";", true, "X", "Text", "ignored"},
      {"Foo.Bar.Caption = \"c\";", true, "Foo.Bar.Caption", "", "c"},
      // Snippet keys are never split; number snippets only at "Forms[".
      {"Snippets.File.Open = \"Open\";", true, "Snippets.File.Open", "", "Open"},
      {"Snippets.A.Hint = \"h\";", true, "Snippets.A.Hint", "", "h"},
      {"NumberSnippets.Files.Forms[0] = \"file\";", true, "NumberSnippets.Files", "Forms[0]", "file"},
      {"NumberSnippets.X.Hint = \"h\";", true, "NumberSnippets.X.Hint", "", "h"},
      // Only the first "=" splits; inner quotes need no escape.
      {"K = \"a = \"b\"\";", true, "K", "", "a = \"b\""},
      {"  K  =   \"\";  ", true, "K", "", ""},
      {".Hint = \"x\";", true, ".Hint", "", "x"},
      {"K = \";", false, "", "", ""},
      {"K = \"x\"; // trailing comment", false, "", "", ""},
      {"K = \"x\"", false, "", "", ""},
      {"K = x\";", false, "", "", ""},
      {"= \"x\";", false, "", "", ""},
      {"no assignment", false, "", "", ""},
  };
  for (const Case& c : cases) {
    // Names the line in a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.line);
    const TSplit s = ParseLine(c.line);
    EXPECT_EQ(s.Valid, c.valid);
    EXPECT_EQ(s.Name, c.name);
    EXPECT_EQ(s.PropName, c.prop);
    EXPECT_EQ(s.Text, c.text);
  }
}

TEST(LanguageFile, ValuesAreUnescapedAndEscapedByTheLineRules) {
  // The escape for a line break gives CR LF, not a lone LF.
  EXPECT_EQ(UnescapeValue("a\\nb"), "a\r\nb");
  EXPECT_EQ(UnescapeValue("a\\tb\tc"), "a\tbc");  // a raw tab is dropped
  // The input holds an escaped backslash, an escaped quote, an unknown escape and a backslash at
  // the very end. The last two give nothing, so what remains is the backslash, the quote and the
  // blanks between them.
  EXPECT_EQ(UnescapeValue("\\\\ \\\" \\x \\"), "\\ \"  ");
  EXPECT_EQ(UnescapeValue("\\\x01n"), "\r\n");  // a control after "\" keeps the escape open
  // An unknown escape drops the whole character, not one byte of it.
  EXPECT_EQ(UnescapeValue("\\\xC3\xA4x\\\xF0\x9F\x98\x80y"), "xy");

  // Quotes and the backslash gain a backslash, while the control character 7 is left out.
  EXPECT_EQ(EscapeLine("say \"hi\" \\ \x07"), "say \\\"hi\\\" \\\\ ");
  // CR LF, a lone LF and a lone CR each become one \n escape, and the break at the end of the text
  // is dropped. A text ending in a line break therefore does not survive a round trip.
  EXPECT_EQ(EscapeText("one\r\ntwo\nthree\rfour\r\n"), "one\\ntwo\\nthree\\nfour");
  EXPECT_EQ(EscapeText(""), "");
  EXPECT_EQ(UnescapeValue(EscapeText("a\r\nq\"uo\\te")), "a\r\nq\"uo\\te");
  EXPECT_EQ(UnescapeValue(EscapeText("tab\there")), "tabhere");  // raw controls are not written

  // A blank or "=" in a key would disturb the line form, so both turn into dots. Entries saved
  // under "Open file" must be looked up as "Open.file".
  EXPECT_EQ(SanitizeKey("Snippets.Open file=now"), "Snippets.Open.file.now");
  EXPECT_EQ(FormatEntryLine("Snippets.A b", "x\r\n\"y\""), "Snippets.A.b = \"x\\n\\\"y\\\"\";");
  EXPECT_EQ(Bracketed("t"), "[t]");

  // Blanks and tabs before the comment mark are allowed. A single slash and an empty line do not
  // count as comments.
  for (const char* line : {";x", "  # x", "\t/* x", "//", " ; K = \"v\";"}) EXPECT_TRUE(IsCommentLine(line)) << line;
  for (const char* line : {"K = \"v\";", "/ x", ""}) EXPECT_FALSE(IsCommentLine(line)) << line;
}

TEST(LanguageFile, LoadFromFileBuildsEntriesInFileOrder) {
  TTempDir dir;
  // The text mixes the cases a hand-edited file may bring: a byte order mark, all three kinds of
  // line end, repeated keys, list items out of order, comments and a malformed last line. The
  // later _meta.locale replaces the earlier one, so "xx" gives way to "de".
  const std::string name = dir.Write("lang.de",
                                     "\xEF\xBB\xBF"
                                     "_meta.locale = \"xx\";\r\n"
                                     "_meta.language = \"Deutsch\";\n"
                                     "_meta.pluralforms = \"form3a\";\r"
                                     "_meta.locale = \"de\";\n"
                                     "_meta.other = \"ignored\";\n"
                                     "/* not a block comment\n"
                                     "Forms.Main.cb.Items[1] = \"eins\";\n"
                                     "Forms.Main.cb.Items[0] = \"null\";\n"
                                     "Forms.Main.cb.Hint = \"alt\";\n"
                                     "Forms.Main.cb.Hint = \"neu\";\n"
                                     "Forms.Main.cb.TextPrompt = \"W\xC3\xA4hlen\";\n"
                                     "Forms.Main.lv.Columns[0] = \"Spalte\";\n"
                                     "Globals.btnOK = \"OK\\n!\";\n"
                                     "Only.Created.Text = \"x\";\n"
                                     "# Globals.btnCancel = \"Abbrechen\";\n"
                                     "NumberSnippets.Files.Forms[0] = \"Datei\";\n"
                                     "NumberSnippets.Files.Forms[1] = \"Dateien\";\n"
                                     "Bad = \"x\"; ;\n");
  TTranslation t;
  t.LoadFromFile(name);
  EXPECT_EQ(t.Lang(), "de");
  EXPECT_EQ(t.Description(), "Deutsch (de)");
  EXPECT_EQ(t.PluralForms(), TPluralForms::Form3a);
  // The five are the cb, the lv, btnOK, Only.Created and Files. Lines for properties of one
  // element share an entry, and neither the commented nor the malformed line adds one.
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t.Items(0).Element(), "Forms.Main.cb");
  EXPECT_EQ(t.Items(4).Element(), "NumberSnippets.Files");

  const TDetailedTranslationItem* cb = t.FindTranslation("Forms.Main.cb");
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->AvailableProperties(),
            (TItemPropertyTypes{TItemPropertyType::Items, TItemPropertyType::Hint, TItemPropertyType::TextPrompt}));
  // The number in Items[n] does not place the item: "eins" has index 1 but stands first in the
  // file, so it comes first here.
  EXPECT_EQ(cb->Items().Strings(), (std::vector<std::string>{"eins", "null"}));
  // A repeated property overwrites the value read before it.
  EXPECT_EQ(cb->Hint(), "neu");
  EXPECT_EQ(cb->TextPrompt(), "W\xC3\xA4hlen");
  EXPECT_EQ(t.FindTranslation("Forms.Main.lv")->Columns().Strings(), std::vector<std::string>{"Spalte"});
  EXPECT_EQ(t.FindTranslation("Globals.btnOK")->Text(), "OK\r\n!");
  const TDetailedTranslationItem* created = t.FindTranslation("Only.Created");
  ASSERT_NE(created, nullptr);
  // A ".Text" line creates the element but sets no property. A plain text has to be written under
  // the bare key.
  EXPECT_TRUE(created->AvailableProperties().Empty());
  EXPECT_EQ(t.FindTranslation("Globals.btnCancel"), nullptr);
  EXPECT_EQ(t.FindTranslation("forms.main.cb"), nullptr);  // keys compare exactly
  // The Forms[n] lines of a number snippet are stored as the items of its entry.
  EXPECT_EQ(t.FindTranslation("NumberSnippets.Files")->Items().Count(), 2);

  // The base key first, then the global one.
  EXPECT_EQ(t.FindTranslation("Forms.OptionsForm", "btnOK"), t.FindTranslation("Globals.btnOK"));
  // With an empty base there is just the global entry to find.
  EXPECT_EQ(t.FindTranslation("", "btnOK"), t.FindTranslation("Globals.btnOK"));
  EXPECT_EQ(t.FindTranslation("Forms.Main", "cb"), cb);
  EXPECT_EQ(t.FindTranslation("Forms.Main", "nothing"), nullptr);
  // Under form3a a count of 21 takes the first form, as 1 does.
  EXPECT_EQ(t.GetPluralFormIndex(21), 0);
}

TEST(LanguageFile, UnreadableFilesRaise) {
  TTempDir dir;
  TTranslation t;
  EXPECT_ANY_THROW(t.LoadFromFile(dir / "lang.missing"));
  // The byte C3 opens a two-byte UTF-8 sequence and 28 cannot continue it, so the file is not
  // valid UTF-8 and loading must fail.
  EXPECT_ANY_THROW(t.LoadFromFile(dir.Write("lang.bad", "K = \"\xC3\x28\";")));
}

TEST(LanguageFile, AssignWithBracketsCopiesEveryPropertyBracketed) {
  TDetailedTranslationItem src("Forms.X.cb");
  src.AddText("T");
  src.AddHint("H");
  src.AddItem("a");
  src.AddItem("b");
  src.AddColumn("c");
  // The target starts with a text and a prompt of its own, to show that assigning replaces the old
  // contents instead of adding to them.
  TDetailedTranslationItem stealth("Stealth", "[====]");
  stealth.AddTextPrompt("old");
  stealth.AssignWithBrackets(src);
  // The element name belongs to the target and is not taken from the source.
  EXPECT_EQ(stealth.Element(), "Stealth");
  EXPECT_EQ(stealth.AvailableProperties(), src.AvailableProperties());
  EXPECT_EQ(stealth.Text(), "[T]");
  EXPECT_EQ(stealth.Hint(), "[H]");
  // The source has no prompt, so the old one is cleared and not left behind.
  EXPECT_EQ(stealth.TextPrompt(), "");
  EXPECT_EQ(stealth.Items().Strings(), (std::vector<std::string>{"[a]", "[b]"}));
  EXPECT_EQ(stealth.Columns().Strings(), std::vector<std::string>{"[c]"});
  // Assigning an item to itself must read the texts before clearing them. The text "[T]" then
  // gains a second pair of brackets.
  stealth.AssignWithBrackets(stealth);
  EXPECT_EQ(stealth.Text(), "[[T]]");
  stealth.Clear();
  EXPECT_TRUE(stealth.AvailableProperties().Empty());
  EXPECT_EQ(stealth.Items().Count(), 0);
}

TEST(LanguageFile, WrittenFilesHaveTheExactLineFormAndReadBackEqual) {
  TTempDir dir;
  TLanguageFileHeader header;
  header.Application = "Quillane";
  header.Author = "Orvanta";
  header.Description = "Deutsch";
  header.Locale = "de";
  header.PluralForms = TPluralForms::Form3a;
  // The entries are given out of order on purpose, as the writer sorts them.
  std::vector<TLanguageFileEntry> entries = {
      {"Snippets.Open file", "\xC3\x96" "ffnen \"x\"\r\nzwei"},
      {"Forms.Main.cb.Items[10]", "ten"},
      {"Forms.Main.cb.Items[2]", "two"},
      {"Globals.btnOK", "OK"},
      {"Forms.Main.cb.Hint", "hint"},
      {"Forms.Main.cb", "caption"},
  };
  const std::string name = dir / "lang.de";
  SaveLanguageFile(name, header, entries);
  const std::string bytes = ReadWholeFile(name);
  // Globals come before Forms and Forms before Snippets. Within an element the caption precedes
  // its properties. Indexes sort as text, which puts Items[10] ahead of Items[2]. Lines end in CR
  // LF, a blank line closes the header, and no line end follows the last entry.
  const std::string expected = std::string("_meta.for = \"Quillane\";\r\n") +
                               "_meta.author = \"Orvanta\";\r\n"
                               "_meta.contribute = \"" + EscapeText(kContributeSentence) + "\";\r\n"
                               "_meta.language = \"Deutsch\";\r\n"
                               "_meta.locale = \"de\";\r\n"
                               "_meta.pluralforms = \"form3a\";\r\n"
                               "\r\n"
                               "Globals.btnOK = \"OK\";\r\n"
                               "Forms.Main.cb = \"caption\";\r\n"
                               "Forms.Main.cb.Hint = \"hint\";\r\n"
                               "Forms.Main.cb.Items[10] = \"ten\";\r\n"
                               "Forms.Main.cb.Items[2] = \"two\";\r\n"
                               "Snippets.Open.file = \"\xC3\x96" "ffnen \\\"x\\\"\\nzwei\";";
  EXPECT_EQ(bytes, expected);

  TTranslation t;
  t.LoadFromFile(name);
  EXPECT_EQ(t.Lang(), "de");
  EXPECT_EQ(t.Description(), "Deutsch (de)");
  EXPECT_EQ(t.PluralForms(), TPluralForms::Form3a);
  EXPECT_EQ(t.FindTranslation("Snippets.Open.file")->Text(), "\xC3\x96" "ffnen \"x\"\r\nzwei");
  // List indexes are not read back: [10] came first in the file.
  EXPECT_EQ(t.FindTranslation("Forms.Main.cb")->Items().Strings(), (std::vector<std::string>{"ten", "two"}));

  // Contributors appear when given; the default rule is not written.
  header.Contributors = "A, B";
  header.PluralForms = TPluralForms::Form2a;
  // Without entries the lines are the header alone. The contributors line is added and the plural
  // rule is left out, which makes six _meta lines and the blank one.
  const TStringList lines = LanguageFileLines(header, {});
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines[2], "_meta.contributors = \"A, B\";");
  EXPECT_EQ(lines[5], "_meta.locale = \"de\";");
  EXPECT_EQ(lines[6], "");
}

TEST(LanguageFile, RewritingAReadFileGivesTheSameBytes) {
  TTempDir dir;
  TLanguageFileHeader header;
  header.Application = "Quillane";
  header.Author = "Orvanta";
  header.Description = "Polski";
  header.Locale = "pl";
  header.PluralForms = TPluralForms::Form3e;
  std::vector<TLanguageFileEntry> entries = {
      {"Globals.btnCancel", "Anuluj"},
      {"Forms.Opt.cb", "Lista"},
      {"Forms.Opt.cb.TextPrompt", "Wybierz"},
      {"Forms.Opt.cb.Hint", "Podpowied\xC5\xBA"},
      {"Forms.Opt.lv.Columns[0]", "Nazwa"},
      {"Forms.Opt.lv.Columns[1]", "Rozmiar"},
      {"NumberSnippets.Files.Forms[0]", "plik"},
      {"NumberSnippets.Files.Forms[1]", "pliki"},
      {"NumberSnippets.Files.Forms[2]", "plik\xC3\xB3w"},
      {"Snippets.Multi", "a\r\nb\t\\c"},
  };
  // Ten items keep the indexes to one digit, where text order and number order agree. With an
  // Items[10] the sorted file would put it after Items[1], reading would make it the third item,
  // and the rewritten file would differ.
  for (int i = 0; i < 10; ++i) entries.push_back({"Forms.Opt.big.Items[" + std::to_string(i) + "]", std::to_string(i)});
  const std::string first = dir / "lang.pl";
  SaveLanguageFile(first, header, entries);

  TTranslation t;
  t.LoadFromFile(first);
  const std::string second = dir / "lang.pl2";
  SaveLanguageFile(second, header, TranslationEntries(t));
  // Files are compared instead of entries because writing already changes some values: the tab in
  // Snippets.Multi is missing from the first file, so the second can match it.
  EXPECT_EQ(ReadWholeFile(second), ReadWholeFile(first));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

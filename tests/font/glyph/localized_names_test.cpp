/*
 * Tests the name lists of a font: texts per language, texts per language and name ID, and general
 * font information. TSingleNameList keeps duplicates in the order they were added, and its lookups
 * take the first match, while TNameInfoList holds one text per key. The tests fill a list, change
 * it and compare all its entries, so a wrong order shows up as well as a wrong text. Both name
 * lists are also written to a memory stream and loaded into another list.
 */
#include "font/glyph/localized_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using Entries = std::vector<std::pair<int32_t, std::string>>;

// Flattens a list into pairs so that one comparison covers languages, texts, order and count.
Entries EntriesOf(const TSingleNameList& aList) {
  Entries entries;
  for (int32_t i = 0; i < aList.Count(); ++i) entries.emplace_back(aList.Get(i).Language, aList.Get(i).Value);
  return entries;
}

// AddName does not look for an existing entry, so repeated languages in the input become repeated
// entries.
void Fill(TSingleNameList& aList, const Entries& aEntries) {
  for (const auto& [language, value] : aEntries) aList.AddName(language, value);
}

TEST(SingleNameList, LookupsAndForceNameTakeTheFirstEntryOfALanguage) {
  TSingleNameList names;
  Fill(names, {{1031, "erste"}, {1031, "zweite"}});
  EXPECT_EQ(names.NameByLanguage(1031), "erste");
  // Overwrites the first 1031 entry and leaves the second, which matches what NameByLanguage would
  // find.
  names.ForceName(1031, "neu");
  EXPECT_EQ(EntriesOf(names), (Entries{{1031, "neu"}, {1031, "zweite"}}));

  EXPECT_EQ(names.DefaultName(), "");
  EXPECT_FALSE(names.ContainsDefault());
  // 1033, US English, is the default language. It has no entry yet, so one is appended at index 2.
  names.SetDefaultName("Regular");
  EXPECT_EQ(EntriesOf(names).back(), (std::pair<int32_t, std::string>{1033, "Regular"}));
  EXPECT_TRUE(names.Get(2).IsDefault());
  // Counts entries and not languages: both 1031 entries count.
  EXPECT_EQ(names.NonDefaultCount(), 2);
  // For a missing language FindName returns null, while NameByLanguage returns an empty string.
  EXPECT_EQ(names.FindName(1036), nullptr);
  EXPECT_EQ(names.NameByLanguage(1036), "");

  // Unlike ForceName, DeleteName acts on all entries of the language, so both 1031 texts go and
  // index 1 is out of range afterwards.
  names.DeleteName(1031);
  EXPECT_EQ(EntriesOf(names), (Entries{{1033, "Regular"}}));
  EXPECT_THROW(names.Get(1), EArgumentOutOfRangeException);
}

TEST(SingleNameList, ClearingAndCollecting) {
  TSingleNameList names;
  Fill(names, {{1031, "a"}, {1033, "b"}, {1036, ""}, {1031, "c"}});
  TIntegerList languages;
  languages.Add(1036);
  // Adds to the caller's list without clearing it and skips languages already there: 1036 stays
  // first, and 1031 is appended once although it occurs twice.
  names.CollectLanguages(languages);
  EXPECT_EQ(languages.Items(), (std::vector<int32_t>{1036, 1031, 1033}));

  names.ClearEmpty();
  EXPECT_EQ(EntriesOf(names), (Entries{{1031, "a"}, {1033, "b"}, {1031, "c"}}));
  names.ClearNonDefault();
  EXPECT_EQ(EntriesOf(names), (Entries{{1033, "b"}}));
}

TEST(SingleNameList, SameSortsBothListsByLanguage) {
  TSingleNameList a, b;
  Fill(a, {{1036, "Gras"}, {1033, "Bold"}, {1031, "Fett"}});
  Fill(b, {{1031, "Fett"}, {1036, "Gras"}, {1033, "Bold"}});
  // Same has a side effect: it sorts both lists by language, so positions taken before the call
  // are no longer valid.
  EXPECT_TRUE(a.Same(b));
  EXPECT_EQ(EntriesOf(a), (Entries{{1031, "Fett"}, {1033, "Bold"}, {1036, "Gras"}}));
  EXPECT_EQ(EntriesOf(b), EntriesOf(a));

  // An entry with an empty text still counts as a difference until ClearEmpty removes it. The
  // comparison of texts is case-sensitive, as "gras" shows below.
  b.AddName(1040, "");
  EXPECT_FALSE(a.Same(b));
  b.ClearEmpty();
  EXPECT_TRUE(a.Same(b));
  b.ForceName(1036, "gras");
  EXPECT_FALSE(a.Same(b));

  TSingleNameList copy;
  copy.AddName(1, "x");
  copy.Assign(a);
  EXPECT_EQ(EntriesOf(copy), EntriesOf(a));
}

TEST(SingleNameList, StorageFormsCurrentAndOld) {
  TSingleNameList names;
  Fill(names, {{1033, "Bold"}, {1041, "\xE5\xA4\xAA"}});
  TMemoryStream stream;
  names.SaveToStream(stream);
  const std::vector<uint8_t> expected = {2, 0, 0, 0, 0x09, 0x04, 0, 0, 4, 0,   0,   0,   'B', 0, 'o',
                                         0, 'l', 0, 'd', 0, 0x11, 0x04, 0, 0, 1, 0, 0, 0, 0x2A, 0x59};
  // Comparing raw bytes fixes the stored layout. A round trip alone would still pass if saving and
  // loading changed together, and existing data would become unreadable.
  EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size()), expected);

  TSingleNameList loaded;
  // Loading replaces the contents, so this entry must be gone afterwards.
  loaded.AddName(7, "gone");
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(EntriesOf(loaded), EntriesOf(names));

  TMemoryStream old;
  WriteInt32(old, 1);
  WriteInt32(old, 1031);
  // The old form has an extra integer between language and text. Passing true to LoadFromStream
  // makes it read past that value; otherwise it would be taken for part of the text.
  WriteInt32(old, 12345);  // skipped
  WriteUnicodeString(old, "Fett");
  old.SetPosition(0);
  loaded.LoadFromStream(old, true);
  EXPECT_EQ(EntriesOf(loaded), (Entries{{1031, "Fett"}}));

  TMemoryStream damaged;
  // The count promises a million entries and nothing follows. The load throws and the list keeps
  // what it had.
  WriteInt32(damaged, 1000000);
  damaged.SetPosition(0);
  EXPECT_THROW(loaded.LoadFromStream(damaged), EReadError);
  EXPECT_EQ(EntriesOf(loaded), (Entries{{1031, "Fett"}}));
}

TEST(NameInfoList, EntriesAreKeyedByLanguageAndNameId) {
  TNameInfoList infos;
  infos.AddName(1033, 256, "Swash");
  infos.AddName(1031, 256, "Schwung");
  // The pair 1033 and 256 exists already, so its text is replaced and the count stays 2.
  infos.AddName(1033, 256, "Swashes");
  EXPECT_EQ(infos.Count(), 2);
  EXPECT_EQ(infos.DefaultName(256), "Swashes");
  EXPECT_EQ(infos.DefaultName(257), "");
  EXPECT_TRUE(infos.Exists(1031, 256));
  EXPECT_FALSE(infos.Exists(1031, 257));

  infos.SetDefaultName(257, "Alternates");
  TSingleNameList names;
  Fill(names, {{1033, "ignored"}, {1036, "Variantes"}, {1031, "Varianten"}});
  // Copies the 1036 and 1031 texts under ID 257 and leaves out 1033. With the default set just
  // above, that makes 2 + 1 + 2 = 5 entries, and "Alternates" is not overwritten.
  infos.AddNonDefault(names, 257);
  EXPECT_EQ(infos.Count(), 5);
  EXPECT_EQ(infos.FindByLangName(1036, 257)->NameString, "Variantes");
  EXPECT_EQ(infos.DefaultName(257), "Alternates");

  // Orders by name ID first and by language within one ID.
  infos.SortByNameId();
  std::vector<std::pair<int32_t, int32_t>> keys;
  for (int32_t i = 0; i < infos.Count(); ++i) keys.emplace_back(infos.Get(i).NameID, infos.Get(i).LanguageID);
  EXPECT_EQ(keys, (std::vector<std::pair<int32_t, int32_t>>{{256, 1031}, {256, 1033}, {257, 1031}, {257, 1033},
                                                             {257, 1036}}));

  infos.DeleteByLanguageName(1033, 257);
  EXPECT_FALSE(infos.Exists(1033, 257));

  TMemoryStream stream;
  infos.SaveToStream(stream);
  TNameInfoList loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.Count(), 4);
  EXPECT_EQ(loaded.FindByLangName(1036, 257)->NameString, "Variantes");

  TNameInfoList copy;
  copy.Assign(loaded);
  EXPECT_EQ(copy.Count(), 4);
}

// The plain tag has to be renamed before the "Not Localized" one. In the reverse order "<Font
// Family Not Localized>" would become "<Font Family>" and then be renamed a second time. Tags
// match in any case, each occurrence is replaced, and the new tag has a fixed spelling.
TEST(NameInfoList, UpdateTagsToV5RenamesInOrderIgnoringCase) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"<font subfamily> <FONT FAMILY NOT LOCALIZED>", "<Localized> <Font Family>"},
      {"<Font Family>", "<Font Family Localized>"},
      {"<Font Subfamily Not Localized>!", "<Font Subfamily>!"},
      {"x<Font Family><font family>", "x<Font Family Localized><Font Family Localized>"},
  };
  for (const auto& c : cases) {
    TNameInfoList infos;
    infos.AddName(1033, 256, c.before);
    infos.UpdateTagsToV5();
    EXPECT_EQ(infos.DefaultName(256), c.after) << c.before;
  }
}

TEST(GeneralFontInfo, SomeTextsAreTrimmedOthersKept) {
  TGeneralFontInfoItem item;
  EXPECT_FALSE(item.Selected);
  EXPECT_FALSE(item.IsRegular);
  EXPECT_FALSE(item.IsSymbol);
  item.SetFontStyle("  Bold\t ");
  item.SetFontFamilyName("  Bold\t ");
  item.SetFullFontName("\x01 Name \n");
  item.SetCopyright(" (c) ");
  EXPECT_EQ(item.FontStyle(), "Bold");
  EXPECT_EQ(item.FontFamilyName(), "  Bold\t ");
  EXPECT_EQ(item.FullFontName(), "Name");
  EXPECT_EQ(item.Copyright(), " (c) ");
}

TEST(GeneralFontInfo, RemoveFNTDuplicatesKeepsTheFirstOfAGroup) {
  TGeneralFontInfoList list;
  const struct {
    const char* family;
    uint16_t weight;
    // Family, weight and italic together form the key. The third item repeats the first and is
    // removed, which moves the italic one to index 2 and B to index 3.
    uint8_t italic;
  } items[] = {{"A", 400, 0}, {"A", 700, 0}, {"A", 400, 0}, {"A", 400, 1}, {"B", 400, 0}};
  for (const auto& i : items) {
    TGeneralFontInfoItem& item = list.Add();
    item.SetFontFamilyName(i.family);
    item.Weight = i.weight;
    item.Italic = i.italic;
  }
  list.RemoveFNTDuplicates();
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetGeneralFontInfo(2).Italic, 1);
  EXPECT_EQ(list.GetGeneralFontInfo(3).FontFamilyName(), "B");
  EXPECT_THROW(list.GetGeneralFontInfo(4), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

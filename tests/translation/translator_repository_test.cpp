/*
 * Checks the path of translatable texts from components and code snippets into a repository, out
 * to an XML master file and back into another repository. Collecting fills elements, each holding
 * named properties with a text, a state and translations per language. Saving and loading then
 * carry this over to the next run, where the touch counter starts at 0 again. Because of that
 * reset, a loaded element is read afresh at its first collection, while repeated collection within
 * one run leaves its properties alone. Further tests cover collection from several threads, the
 * time format and the merging of odd files.
 */
#include "translation/translator_repository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/temp_dir.h"
#include "translation/fake_component.h"
#include "translation/xml_document.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::ReadWholeFile;
using testing::TFakeButtonHandler;
using testing::TFakeComboHandler;
using testing::TFakeComponent;
using testing::TTempDir;

// GoogleTest builds a new fixture for each TEST_F, so each test gets its own fDir. SetUp also
// repeats both handler registrations before each test in the same process, so the expectations
// have to hold after repeated registration.
class TranslatorRepository : public ::testing::Test {
 protected:
  void SetUp() override {
    TLocalizationHandlers::AddHandler<TFakeButtonHandler>(500);
    TLocalizationHandlers::AddHandler<TFakeComboHandler>(500);
  }
  TTempDir fDir;
};

// Flattens the properties into name and state pairs in index order, so that one vector comparison
// checks names, states, order and count together.
std::vector<std::pair<std::string, TItemState>> PropertyStates(const TTranslationElement& aElement) {
  std::vector<std::pair<std::string, TItemState>> result;
  for (int32_t i = 0; i < aElement.Properties().Count(); ++i)
    result.emplace_back(aElement.Properties().Items(i).Name(), aElement.Properties().Items(i).ItemState());
  return result;
}

TEST_F(TranslatorRepository, CollectRecordsAComponentOnlyAtItsFirstCollectionInARun) {
  TTranslationRepository repo;
  TFakeComponent button("btnOK", {"TFakeButton"});
  button.Caption = "OK";
  button.HintText = "Accept";
  button.Width = 80;
  button.Height = 24;
  repo.Collect("Forms.Main.btnOK", button);
  ASSERT_EQ(repo.Count(), 1);
  // The reference is kept across the later Collect calls. The final lookup compares its address
  // with &e, so adding or renaming must not replace the element object.
  TTranslationElement& e = repo.Items(0);
  EXPECT_EQ(e.Touched(), 1);
  EXPECT_EQ(e.Width(), 80);
  EXPECT_EQ(e.Height(), 24);
  EXPECT_EQ(PropertyStates(e), (std::vector<std::pair<std::string, TItemState>>{{"Text", TItemState::Used},
                                                                               {"Hint", TItemState::Used}}));
  EXPECT_EQ(e.Properties().FindByName("Text")->Text(), "OK");

  // Created again in the same run (another letter case of the key, too):
  // the same element, renamed, touched again, properties unchanged.
  button.Caption = "Changed";
  // A fresh reading would have to deal with the changed caption and the emptied hint. Text staying
  // "OK" and Hint staying Used show that the properties are not read a second time.
  button.HintText = "";
  repo.Collect("Forms.MAIN.btnOK", button);
  ASSERT_EQ(repo.Count(), 1);
  EXPECT_EQ(e.Name(), "Forms.MAIN.btnOK");
  EXPECT_EQ(e.Touched(), 2);
  EXPECT_EQ(e.Properties().FindByName("Text")->Text(), "OK");
  EXPECT_EQ(e.Properties().FindByName("Hint")->ItemState(), TItemState::Used);

  // Placeholder texts report nothing, so no element; an unknown class neither.
  TFakeComponent dots("btnMore", {"TFakeButton"});
  dots.Caption = "...";
  repo.Collect("Forms.Main.btnMore", dots);
  TFakeComponent other("edt", {"TEdit"});
  repo.Collect("Forms.Main.edt", other);
  // Neither call may leave an empty element behind: the count stays 1 and the lookup for btnMore
  // gives nullptr.
  EXPECT_EQ(repo.Count(), 1);
  EXPECT_EQ(repo.FindElement("forms.main.btnmore"), nullptr);
  EXPECT_EQ(repo.FindElement("FORMS.MAIN.BTNOK"), &e);
}

// Five items are saved in the first run and three are collected in the second. Items[0] to
// Items[2] take the new texts, while Items[3] and Items[4] keep their old ones and turn Unused, so
// translations attached to them are not lost with the shorter list.
TEST_F(TranslatorRepository, ListsThatShrinkBetweenRunsLeaveTheirTailUnused) {
  const std::string master = fDir / "master.xml";
  TFakeComponent combo("cb", {"TFakeCombo"});
  combo.Items = {"a", "b", "c", "d", "e"};
  {
    // The first repository ends with this block, so the master file is the only thing that carries
    // its contents to run2.
    TTranslationRepository run1;
    run1.Collect("Forms.Opt.cb", combo);
    run1.SaveToMasterFile(master);
  }
  TTranslationRepository run2;
  run2.LoadFromMasterFile(master);
  ASSERT_EQ(run2.Count(), 1);
  // The zero matters: it makes the Collect below the first one of this run, which is why the list
  // is read again in spite of the element already existing.
  EXPECT_EQ(run2.Items(0).Touched(), 0);
  combo.Items = {"x", "y", "z"};
  combo.HintText = "pick";
  run2.Collect("Forms.Opt.cb", combo);
  const TTranslationElement& e = run2.Items(0);
  EXPECT_EQ(e.Touched(), 1);
  using S = TItemState;
  // Hint comes last although it is in use, because the loaded properties keep their places and a
  // new one is added behind them.
  EXPECT_EQ(PropertyStates(e), (std::vector<std::pair<std::string, TItemState>>{{"Items[0]", S::Used},
                                                                               {"Items[1]", S::Used},
                                                                               {"Items[2]", S::Used},
                                                                               {"Items[3]", S::Unused},
                                                                               {"Items[4]", S::Unused},
                                                                               {"Hint", S::Used}}));
  EXPECT_EQ(e.Properties().FindByName("Items[2]")->Text(), "z");
  EXPECT_EQ(e.Properties().FindByName("Items[3]")->Text(), "d");
}

TEST_F(TranslatorRepository, SnippetsAndStatesFollowTheirRules) {
  TTranslationRepository repo;
  // The space in the id is matched by a dot in the lookup below. The second call has the same id
  // with another text, and the text of the first call stays.
  repo.CollectSnippet({"File open", "Open"});
  repo.CollectSnippet({"File open", "Changed"});
  const TTranslationElement* s = repo.FindElement("Snippets.File.open");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Properties().FindByName("Text")->Text(), "Open");

  repo.CollectNumberSnippet({"Files", "file", "files"});
  const TTranslationElement* n = repo.FindElement("NumberSnippets.Files");
  ASSERT_NE(n, nullptr);
  // Two texts are given but six form properties result. The singular goes to Forms[0], and the
  // last slot, Forms[5], holds the plural.
  ASSERT_EQ(n->Properties().Count(), 6);
  EXPECT_EQ(n->Properties().Items(0).Name(), "Forms[0]");
  EXPECT_EQ(n->Properties().Items(0).Text(), "file");
  EXPECT_EQ(n->Properties().Items(5).Name(), "Forms[5]");
  EXPECT_EQ(n->Properties().Items(5).Text(), "files");

  // An ignored element stays ignored when met, and ignoring does not count
  // as an access.
  TTranslationElement* ignored = repo.AddIgnoredElement("Forms.X.lbl");
  EXPECT_EQ(ignored->Touched(), 0);
  EXPECT_EQ(repo.ForceElement("Forms.X.lbl"), ignored);
  EXPECT_EQ(ignored->ItemState(), TItemState::Ignored);
  // Only the Ignored state resists ForceElement. Once the same element is set to Unused, the next
  // ForceElement call turns it to Used.
  ignored->SetItemState(TItemState::Unused);
  repo.ForceElement("Forms.X.lbl");
  EXPECT_EQ(ignored->ItemState(), TItemState::Used);

  // The two kinds of record differ on duplicates: two equal number snippets count as one, while
  // two equal plain snippets are both kept.
  repo.RegisterNumberSnippetRec({"Files", "file", "files"});
  repo.RegisterNumberSnippetRec({"Files", "file", "files"});
  repo.RegisterSnippetRec({"A", "a"});
  repo.RegisterSnippetRec({"A", "a"});
  EXPECT_EQ(repo.NumberSnippetRecs().size(), 1u);
  EXPECT_EQ(repo.SnippetRecs().size(), 2u);

  TTranslationProperties props;
  // An empty list has no items to name, so it adds no property at all.
  props.ForceUsed("Columns", TStringList());
  EXPECT_EQ(props.Count(), 0);
  props.ForceUsed("Hint", "h");
  props.MarkUnused("Hint");
  // Marking a name that has no property must pass without raising.
  props.MarkUnused("Absent");
  EXPECT_EQ(props.FindByName("Hint")->ItemState(), TItemState::Unused);

  // Words that are not recognised fall back to a default instead of raising: the capitalised
  // "Unused" reads as Used, and an unknown language set state reads as Included.
  EXPECT_EQ(StrToItemState("Unused"), TItemState::Used);
  EXPECT_EQ(StrToLangSetState("dangling"), TLangSetState::Dangling);
  EXPECT_EQ(StrToLangSetState("whatever"), TLangSetState::Included);
}

TEST_F(TranslatorRepository, WorkersCollectSnippetsWhileTheMainThreadDoes) {
  TTranslationRepository repo;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&repo, w] {
      for (int i = 0; i < 300; ++i) {
        repo.CollectSnippet({"Shared." + std::to_string(i), "x"});
        repo.CollectSnippet({"Own" + std::to_string(w) + "." + std::to_string(i), "y"});
        // The ids repeat every ten rounds, so 4 * 300 registrations must come down to the 10
        // records N0 to N9.
        repo.RegisterNumberSnippetRec({"N" + std::to_string(i % 10), "a", "b"});
      }
    });
  // Joining comes before the checks, so that they read a repository no thread is changing. A
  // std::thread destroyed while still joinable would also end the process.
  for (auto& t : workers) t.join();
  // The 300 Shared names are common to the four workers and count once, and each worker adds 300
  // of its own, giving 1500. Shared.7 is touched once by each worker, hence 4; a lost update would
  // show up in either number.
  EXPECT_EQ(repo.Count(), 300 + 4 * 300);
  EXPECT_EQ(repo.FindElement("Snippets.Shared.7")->Touched(), 4);
  EXPECT_EQ(repo.NumberSnippetRecs().size(), 10u);
}

// The Z is written without any conversion to UTC: 23:05 goes out as 23:05. Reading matches this by
// taking the clock time as it stands.
TEST(MasterFileTime, LocalClockTimeIsWrittenWithAZAndReadBackUnchanged) {
  const TDateTime t = EncodeDateTime(2024, 2, 29, 23, 5, 9, 7);
  EXPECT_EQ(DateTimeToMasterFileText(t), "2024-02-29T23:05:09.007Z");
  TDateTime back = 0;
  ASSERT_TRUE(TryMasterFileTextToDateTime("2024-02-29T23:05:09.007Z", back));
  EXPECT_EQ(DateTimeToMasterFileText(back), "2024-02-29T23:05:09.007Z");
  // The offset +02:00 is accepted but does not shift the time, and the fourth decimal is dropped,
  // so .0071 gives .007.
  ASSERT_TRUE(TryMasterFileTextToDateTime("2024-02-29T23:05:09.0071+02:00", back));
  EXPECT_EQ(DateTimeToMasterFileText(back), "2024-02-29T23:05:09.007Z");
  // A date without a time reads as midnight.
  ASSERT_TRUE(TryMasterFileTextToDateTime("2023-01-02", back));
  EXPECT_EQ(DateTimeToMasterFileText(back), "2023-01-02T00:00:00.000Z");
  // Ranges are checked against the calendar, so 30 February and hour 25 fail, and so does a valid
  // time followed by a stray character.
  for (const char* bad : {"", "2023-02-30T00:00:00Z", "2023-01-02T25:00:00Z", "yesterday", "2023-01-02T10:00:00Zx"})
    EXPECT_FALSE(TryMasterFileTextToDateTime(bad, back)) << bad;
}

// A repository with something of every kind the master file holds.
void Fill(TTranslationRepository& aRepo) {
  aRepo.SetApplication("Quillane");
  aRepo.SetAuthor("Orvanta & friends");
  TLanguages& sets = aRepo.LanguageDefinitions();
  sets.Add(TLanguageInfo("en", "English", TPluralForms::Form2a, "", TLangSetState::Default));
  // The angle brackets and the comma in the contributors test the escaping in an attribute value.
  sets.Add(TLanguageInfo("de", "Deutsch", TPluralForms::Form2a, "A <a@b>, B", TLangSetState::Included));
  sets.Add(TLanguageInfo("pl", "", TPluralForms::Form3e, "", TLangSetState::Excluded));

  TTranslationElement* e = aRepo.ForceElement("Forms.Main.lblInfo");
  e->SetSize(120, 40);
  e->SetWordWrap(true);
  TTranslationProperties& p = e->Properties();
  // The CR LF pairs, the quotes and the markup characters must come back byte for byte. The
  // translations below add leading and trailing spaces, line breaks and UTF-8 sequences of two and
  // four bytes.
  p.ForceUsed("Text", "Line one\r\nline \"two\" & <three>\r\n");
  p.ForceProperty("Text")->Translations().AddSet("de", "Zeile eins\r\n  Zeile zwei  ");
  p.ForceProperty("Text")->Translations().AddSet("pl", "\xC5\xBB\xC3\xB3\xC5\x82w \xF0\x9F\x90\xA2");
  // A text of blanks only survives the round trip only if loading keeps white space.
  p.ForceUsed("Hint", "  ");
  p.MarkUnused("Hint");
  p.ForceUsed("Items[0]", "");

  // btnZ is added before btnA and after lblInfo, so the order of creation differs from the ordinal
  // order expected in the file.
  TTranslationElement* b = aRepo.AddIgnoredElement("Forms.Main.btnZ");
  b->Properties().ForceUsed("Text", "Z");
  aRepo.ForceElement("Forms.Main.btnA")->SetItemState(TItemState::Unused);
}

TEST_F(TranslatorRepository, TheMasterFileIsValidXmlAndReadsBackEqual) {
  TTranslationRepository repo;
  Fill(repo);
  const std::string master = fDir / "master.xml";
  repo.SaveToMasterFile(master);

  const std::string text = ReadWholeFile(master);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n  <meta>\n    <version>1.0</version>", 0), 0u)
      << text;
  EXPECT_NE(text.find("<tool>Orvanta Translation Manager</tool>"), std::string::npos);
  EXPECT_NE(text.find("<toolversion>1.0.26</toolversion>"), std::string::npos);
  // An XML parser turns a literal CR LF into LF. Writing the CR as a character reference is what
  // lets the original line end come back.
  EXPECT_NE(text.find("Line one&#13;\nline"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.find("<langset lang=\"pl\" description=\"\" pluralforms=\"form3e\" state=\"excluded\" />"),
            std::string::npos);
  // The set for de leaves out form2a and included, which are also what loading assumes when the
  // attributes are absent. The > needs no escape in an attribute value, unlike the <.
  EXPECT_NE(text.find("<langset lang=\"de\" description=\"Deutsch\" contributors=\"A &lt;a@b>, B\" />"),
            std::string::npos);
  EXPECT_NE(text.find("<item name=\"Forms.Main.lblInfo\" width=\"120\" height=\"40\" wordwrap=\"true\">"),
            std::string::npos);
  EXPECT_NE(text.find("<item name=\"Forms.Main.btnZ\" state=\"ignored\">"), std::string::npos);
  // Items are written in ordinal order of their names.
  EXPECT_LT(text.find("btnA"), text.find("btnZ"));
  EXPECT_LT(text.find("btnZ"), text.find("lblInfo"));
  // This runs the external xmllint program, which must be on the search path, so that a second
  // parser judges the file.
  EXPECT_EQ(std::system(("xmllint --noout " + master).c_str()), 0);

  TTranslationRepository back;
  back.LoadFromMasterFile(master);
  // The times are compared as text because the file holds milliseconds only, while a TDateTime may
  // be finer.
  EXPECT_EQ(DateTimeToMasterFileText(back.CreationTimestamp()), DateTimeToMasterFileText(repo.CreationTimestamp()));
  EXPECT_EQ(back.Version(), "1.0");
  EXPECT_EQ(back.Application(), "Quillane");
  EXPECT_EQ(back.Author(), "Orvanta & friends");
  ASSERT_EQ(back.LanguageDefinitions().Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const TLanguageInfo& a = repo.LanguageDefinitions().Items(i);
    const TLanguageInfo& b2 = back.LanguageDefinitions().Items(i);
    EXPECT_EQ(b2.Lang(), a.Lang());
    EXPECT_EQ(b2.RawDescription(), a.RawDescription());
    EXPECT_EQ(b2.PluralForms(), a.PluralForms());
    EXPECT_EQ(b2.Contributors(), a.Contributors());
    EXPECT_EQ(b2.State(), a.State());
  }
  // Description falls back to the language code when the stored description is empty, while
  // RawDescription above still gives the empty string.
  EXPECT_EQ(back.LanguageDefinitions().Items(2).Description(), "pl");
  ASSERT_EQ(back.Count(), repo.Count());
  // Comparing index by index works only if repo itself lists its elements in the order of the
  // file, and not in the order in which Fill created them.
  for (int32_t i = 0; i < repo.Count(); ++i) {
    const TTranslationElement& a = repo.Items(i);
    const TTranslationElement& b2 = back.Items(i);
    SCOPED_TRACE(a.Name());
    EXPECT_EQ(b2.Name(), a.Name());
    EXPECT_EQ(b2.Width(), a.Width());
    EXPECT_EQ(b2.Height(), a.Height());
    EXPECT_EQ(b2.WordWrap(), a.WordWrap());
    EXPECT_EQ(b2.ItemState(), a.ItemState());
    EXPECT_EQ(b2.Touched(), 0);
    // The counts are asserted, not just expected, because the loop below indexes both sides with
    // the same k.
    ASSERT_EQ(b2.Properties().Count(), a.Properties().Count());
    for (int32_t k = 0; k < a.Properties().Count(); ++k) {
      const TTranslationProperty& pa = a.Properties().Items(k);
      const TTranslationProperty& pb = b2.Properties().Items(k);
      EXPECT_EQ(pb.Name(), pa.Name());
      EXPECT_EQ(pb.Text(), pa.Text());
      EXPECT_EQ(pb.ItemState(), pa.ItemState());
      ASSERT_EQ(pb.Translations().Count(), pa.Translations().Count());
      for (int32_t t = 0; t < pa.Translations().Count(); ++t) {
        EXPECT_EQ(pb.Translations().Items(t).Lang(), pa.Translations().Items(t).Lang());
        EXPECT_EQ(pb.Translations().Items(t).Text(), pa.Translations().Items(t).Text());
      }
    }
  }
  // Saving what was read gives the same file but for the time of saving.
  const std::string again = fDir / "again.xml";
  back.SaveToMasterFile(again);
  // Cuts from the opening tag up to the closing one. If the tag were absent, erase would raise
  // std::out_of_range.
  auto dropModified = [](std::string s) {
    const size_t a = s.find("<modified>");
    return s.erase(a, s.find("</modified>") - a);
  };
  EXPECT_EQ(dropModified(ReadWholeFile(again)), dropModified(text));
}

TEST_F(TranslatorRepository, LoadingMergesIntoWhatIsThereAndToleratesOddFiles) {
  TTranslationRepository repo;
  // A missing file is no error and leaves the repository empty, unlike the malformed file at the
  // end of this test.
  repo.LoadFromMasterFile(fDir / "absent.xml");
  EXPECT_EQ(repo.Count(), 0);

  repo.CollectSnippet({"Hello", "Hello"});
  const std::string name = fDir.Write("m.xml",
                                      "<?xml version=\"1.0\"?>\n"
                                      "<Data><meta><created>not a time</created></meta><project>"
                                      "<langsets><langset lang=\"de\" state=\"bogus\" pluralforms=\"Form3a\"/>"
                                      "<langset lang=\"de\" description=\"second\"/><langset description=\"no lang\"/>"
                                      "<other/></langsets>"
                                      "<items><item name=\"snippets.hello\" width=\"wide\" height=\"-3\" wordwrap=\"True\">"
                                      "<properties><property><value>Hi</value><translations>"
                                      "<translation lang=\"fr\">Salut</translation>"
                                      "<translation lang=\"fr\">Bonjour</translation>"
                                      "<translation>none</translation></translations></property>"
                                      "<property name=\"Hint\" state=\"ignored\"/></properties></item>"
                                      "<thing name=\"x\"/></items></project></Data>");
  const TDateTime created = repo.CreationTimestamp();
  repo.LoadFromMasterFile(name);
  EXPECT_EQ(repo.CreationTimestamp(), created);
  EXPECT_EQ(repo.Version(), "1.0");
  // Out of three langset entries only the first de remains, since the second repeats its language
  // and the third has none. The other set, fr, comes from the translations.
  ASSERT_EQ(repo.LanguageDefinitions().Count(), 2);
  const TLanguageInfo& de = repo.LanguageDefinitions().Items(0);
  // The unknown state and the capitalised "Form3a" both fall back to their defaults, and the
  // description of the second de entry is not taken over.
  EXPECT_EQ(de.State(), TLangSetState::Included);
  EXPECT_EQ(de.PluralForms(), TPluralForms::Form2a);
  EXPECT_EQ(de.RawDescription(), "");
  const TLanguageInfo& fr = repo.LanguageDefinitions().Items(1);
  EXPECT_EQ(fr.Lang(), "fr");
  EXPECT_EQ(fr.RawDescription(), "unknown");
  // A language met only in a translation gets a set of its own, marked Dangling, so that its texts
  // still belong to a known language.
  EXPECT_EQ(fr.State(), TLangSetState::Dangling);

  ASSERT_EQ(repo.Count(), 1);  // merged into the collected element
  const TTranslationElement& e = repo.Items(0);
  // Names match without regard to case, but loading keeps the collected spelling, whereas Collect
  // takes over the new one.
  EXPECT_EQ(e.Name(), "Snippets.Hello");
  EXPECT_EQ(e.Touched(), 1);
  // A width that is not a number gives 0, a negative height is taken as it is, and "True" with a
  // capital does not count as true.
  EXPECT_EQ(e.Width(), 0);
  EXPECT_EQ(e.Height(), -3);
  EXPECT_FALSE(e.WordWrap());
  // A property without a name attribute is taken as Text. Its value from the file replaces the
  // collected "Hello".
  const TTranslationProperty* text = e.Properties().FindByName("Text");
  EXPECT_EQ(text->Text(), "Hi");
  // The first of two fr translations wins, and the one without a language is dropped.
  ASSERT_EQ(text->Translations().Count(), 1);
  EXPECT_EQ(text->Translations().Items(0).Text(), "Salut");
  EXPECT_EQ(e.Properties().FindByName("Hint")->ItemState(), TItemState::Ignored);

  TTranslationRepository other;
  // A root with another name is passed over, so the version stays 1.0. The root name may be in any
  // letter case, as DATA below shows.
  other.LoadFromMasterFile(fDir.Write("r.xml", "<root><meta><version>2</version></meta></root>"));
  EXPECT_EQ(other.Version(), "1.0");
  other.LoadFromMasterFile(fDir.Write("v.xml", "<DATA><meta><version>2.5</version></meta></DATA>"));
  EXPECT_EQ(other.Version(), "2.5");
  EXPECT_THROW(other.LoadFromMasterFile(fDir.Write("bad.xml", "<data><meta></data>")), EXmlParseError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

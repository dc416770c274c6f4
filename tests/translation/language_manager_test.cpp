/*
 * Checks how the language manager finds language files, selects one and answers lookups for
 * snippets, number snippets, component entries and button captions. A test writes small files into
 * a temporary folder, loads it and chooses a language with TrySetLang; lookups then go to the
 * selected files, to English or to the default text, depending on the kind of lookup. Other tests
 * follow a change to its subscribers, at once or through the main thread's queue, and run lookups
 * on worker threads while the language changes.
 */
#include "translation/language_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/temp_dir.h"
#include "runtime/threads/main_thread_queue.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TTempDir;

// LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed first; otherwise the
// locale of the machine running the tests would win. The environment belongs to the whole process
// and is not restored, so a test that depends on the locale sets it itself.
void SetUserLocale(const char* aLang) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", aLang, 1);
}

// Builds the text of a language file. The locale line is always there, as a file without one is
// not offered; the language line is left out when no name is given.
std::string LangFile(const std::string& aLocale, const std::string& aBody, const std::string& aLanguage = {}) {
  std::string text = "_meta.locale = \"" + aLocale + "\";\n";
  if (!aLanguage.empty()) text += "_meta.language = \"" + aLanguage + "\";\n";
  return text + aBody;
}

// Nine lines but seven entries, because the two Forms lines share one entry and the label shares
// one with its hint. The progress of other files is measured against that seven, so adding an
// element here changes the expected fractions.
const char* kEnglish =
    "Snippets.Greeting = \"Hello\";\n"
    "Snippets.Format = \"%s files\";\n"
    "Snippets.Only.English = \"English only\";\n"
    "Snippets.File.open = \"Open file\";\n"
    "NumberSnippets.Files.Forms[0] = \"file (en)\";\n"
    "NumberSnippets.Files.Forms[1] = \"files (en)\";\n"
    "Globals.btnOK = \"OK\";\n"
    "Forms.Main.lbl = \"Label\";\n"
    "Forms.Main.lbl.Hint = \"Tip\";\n";

// A listener that records what it was told.
struct TListener {
  // Kept in the order of the calls, with repeats, so that tests can count notifications as well as
  // read them.
  std::vector<std::string> told;
  void LanguageChanged(const std::string& aLang) { told.push_back(aLang); }
};

std::vector<std::string> Descriptions(const TLanguageManager& aManager) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < aManager.Translations().Count(); ++i)
    result.push_back(aManager.Translations().Items(i).Description());
  return result;
}

TEST(LanguageManager, AFolderWithoutLanguageFilesOffersTheSystemLanguageAndEnglish) {
  // The character set and the modifier are cut off and the underscore becomes a hyphen.
  SetUserLocale("pt_BR.UTF-8@euro");
  EXPECT_EQ(TLanguageManager::GetUserLocaleCode(), "pt-BR");
  TTempDir dir;
  // Neither file may be picked up: the first lacks the "lang." prefix, the second lies in a
  // subfolder.
  dir.Write("readme.txt", "_meta.locale = \"xx\";");
  dir.Write("sub/lang.de", LangFile("de", ""));
  // A folder without matches, an empty path and a folder that does not exist must all give the
  // same two entries, without an exception.
  for (const std::string& path : {dir.Path(), std::string(), dir / "absent"}) {
    TLanguageManager m;
    EXPECT_EQ(m.Lang(), "en");
    m.Load(path);
    EXPECT_EQ(Descriptions(m), (std::vector<std::string>{"System language (pt-BR)", "English (en)"}));
    EXPECT_EQ(m.Translations().Items(0).Lang(), "auto");
    EXPECT_EQ(m.Translations().Items(1).Progress(), 1.0);
    EXPECT_EQ(m.Translations().Items(0).Progress(), 0.0);
    EXPECT_EQ(m.Lang(), "en");
  }
  // The "C" locale names no language, so the code in the description stays empty.
  SetUserLocale("C");
  TLanguageManager m;
  m.Load("");
  EXPECT_EQ(m.Translations().Items(0).Description(), "System language ()");
}

TEST(LanguageManager, TheLanguageFolderIsLangBesideTheProgram) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "Lang";
  std::error_code ec;
  // The test creates and removes the real folder beside the test program, so it must not run where
  // one already exists.
  if (fs::exists(folder, ec)) GTEST_SKIP() << folder << " exists already";
  EXPECT_EQ(TLanguageManager::LanguageFolder(), "");
  ASSERT_TRUE(fs::create_directory(folder, ec));
  const std::string found = TLanguageManager::LanguageFolder();
  // The folder is removed before the result is checked, so a failed check leaves nothing behind
  // that would make the next run skip.
  fs::remove(folder, ec);
  EXPECT_EQ(fs::path(found), folder);
}

TEST(LanguageManager, LoadKeepsReadableFilesWithDistinctLocalesSortedByDescription) {
  SetUserLocale("en_US.UTF-8");
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish, "English"));
  dir.Write("lang.de", LangFile("de", "Snippets.Greeting = \"Hallo\";\n", "Deutsch"));
  dir.Write("lang.de2", LangFile("de", "Snippets.Greeting = \"Servus\";\n", "Deutsch"));
  dir.Write("lang.ptBR1", LangFile("pt-BR", "", "Portugu\xC3\xAAs"));
  dir.Write("lang.ptBR2", LangFile("pt-BR", "", "Portugu\xC3\xAAs"));
  // This file has no locale and the next one is not valid UTF-8. Both are left out without
  // stopping the load of the others.
  dir.Write("lang.nolocale", "_meta.language = \"None\";\nSnippets.Greeting = \"x\";\n");
  dir.Write("lang.broken", "_meta.locale = \"zz\";\nSnippets.Greeting = \"\xC3\x28\";\n");
  // The prefix matches whatever its case.
  dir.Write("Lang.upper", LangFile("fr", "", "Fran\xC3\xA7" "ais"));
  TLanguageManager m;
  m.Load(dir.Path());
  // The system entry stays on top and the rest are sorted by description. Both "de" files are
  // listed, while the two "pt-BR" files leave a single entry.
  EXPECT_EQ(Descriptions(m),
            (std::vector<std::string>{"System language (en-US)", "Deutsch (de)", "Deutsch (de)", "English (en)",
                                      "Fran\xC3\xA7" "ais (fr)", "Portugu\xC3\xAAs (pt-BR)"}));
  // Progress against the 7 entries of the English file.
  EXPECT_DOUBLE_EQ(m.Translations().Items(1).Progress(), 1.0 / 7.0);
  EXPECT_DOUBLE_EQ(m.Translations().Items(2).Progress(), 1.0 / 7.0);
  EXPECT_DOUBLE_EQ(m.Translations().Items(3).Progress(), 1.0);
  // A file with nothing but header lines has translated nothing.
  EXPECT_EQ(m.Translations().Items(5).Progress(), 0.0);

  const TTranslations& t = m.Translations();
  // A country search matches codes with a country part, so a bare "de" finds nothing here although
  // two such files are loaded.
  EXPECT_EQ(t.FindByCountry("de"), nullptr);
  EXPECT_EQ(t.FindByCountry("pt-BR"), &t.Items(5));
  // The language search uses the part before the hyphen. "pt-BR" asks for a "pt" file, which is
  // absent, while "de-CH" finds the first "de" file. Case matters, so "DE" finds none.
  EXPECT_EQ(t.FindByLanguage("pt-BR"), nullptr);
  EXPECT_EQ(t.FindByLanguage("de-CH"), &t.Items(1));
  EXPECT_EQ(t.FindByLanguage("DE"), nullptr);
}

TEST(LanguageManager, TrySetLangChoosesCountryThenLanguageAndFallsBackToEnglish) {
  SetUserLocale("de_DE.UTF-8");
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish));
  dir.Write("lang.de", LangFile("de",
                                "Snippets.Greeting = \"Hallo\";\n"
                                "Snippets.Only.German = \"Nur deutsch\";\n"
                                "Snippets.File.open = \"Datei \xC3\xB6" "ffnen\";\n"));
  dir.Write("lang.de-AT", LangFile("de-AT", "Snippets.Greeting = \"Servus\";\n"));
  TLanguageManager m;
  m.Load(dir.Path());
  // The default texts differ from those in the files, so a result shows its source: "Hello!" is
  // the default, "Hello" the English file, "Hallo" the German one.
  const TSnippetRec greeting{"Greeting", "Hello!"};
  const TSnippetRec germanOnly{"Only.German", "German only"};
  const TSnippetRec englishOnly{"Only.English", "default"};
  const TSnippetRec missing{"Missing", "Missing text"};

  // Until a language is chosen no file is selected: the default texts.
  EXPECT_EQ(m.Lang(), "en");
  // Lang already says "en", yet the English file's "Hello" is not used until TrySetLang selects
  // it.
  EXPECT_EQ(m.GetSnippet(greeting), "Hello!");

  // "auto" is de-DE: no file of that country, the de file as language.
  EXPECT_TRUE(m.TrySetLang("auto", false));
  // Lang keeps the code that was asked for, not the code of the file that was found.
  EXPECT_EQ(m.Lang(), "auto");
  EXPECT_EQ(m.GetSnippet(greeting), "Hallo");
  EXPECT_EQ(m.GetSnippet(englishOnly), "English only");
  EXPECT_EQ(m.GetSnippet(missing), "Missing text");
  // A blank in the name is looked up as a dot.
  EXPECT_EQ(m.GetSnippet({"File open", "x"}), "Datei \xC3\xB6" "ffnen");
  // The two-part form builds the key from group and text. When nothing is found, the text itself
  // is the answer, as the next line shows.
  EXPECT_EQ(m.GetSnippet("File", "open"), "Datei \xC3\xB6" "ffnen");
  EXPECT_EQ(m.GetSnippet("Other", "Plain text"), "Plain text");

  // de-AT: the country file; a key it lacks comes from English, not from de.
  EXPECT_TRUE(m.TrySetLang("de-AT", false));
  EXPECT_EQ(m.GetSnippet(greeting), "Servus");
  EXPECT_EQ(m.GetSnippet(germanOnly), "German only");
  EXPECT_EQ(m.GetSnippet(englishOnly), "English only");

  // Plain texts never fall back to English; another language can be asked.
  std::string text;
  EXPECT_FALSE(m.TryGetText("Snippets.Only.English", text));
  EXPECT_TRUE(m.TryGetText("Snippets.Greeting", text));
  EXPECT_EQ(text, "Servus");
  // Naming a language reads that file directly and leaves the selected one alone: Lang is still
  // "de-AT" further down.
  EXPECT_TRUE(m.TryGetText("de", "Snippets.Only.German", text));
  EXPECT_EQ(text, "Nur deutsch");
  EXPECT_FALSE(m.TryGetText("fr", "Snippets.Greeting", text));

  // An unknown code: False, Lang unchanged, no translation selected.
  EXPECT_FALSE(m.TrySetLang("fr-FR", false));
  EXPECT_EQ(m.Lang(), "de-AT");
  // The default "Hello!" shows that even the English file is out of use after a failed choice.
  EXPECT_EQ(m.GetSnippet(greeting), "Hello!");
  EXPECT_FALSE(m.TryGetText("Snippets.Greeting", text));

  EXPECT_TRUE(m.TrySetLang("en", false));
  EXPECT_EQ(m.GetSnippet(greeting), "Hello");
}

TEST(LanguageManager, EveryLanguageChangeIsAppliedAndToldToTheSubscribers) {
  TTempDir dir;
  dir.Write("lang.de", LangFile("de", ""));
  TLanguageManager m;
  m.Load(dir.Path());
  int walks = 0;
  // The callback adds one control per walk, so the size of the list later tells whether it was
  // emptied in between.
  m.SetGlobalLocalizationProc([&walks](TLanguageManager& aManager) {
    ++walks;
    aManager.MainControls().push_back(&aManager);
  });
  std::vector<bool> readingOrders;
  m.SetBiDiModeProc([&readingOrders](bool aRightToLeft) { readingOrders.push_back(aRightToLeft); });
  TListener a, b;
  m.Subscribe(LangChangeListener<&TListener::LanguageChanged>(&a));
  m.Subscribe(LangChangeListener<&TListener::LanguageChanged>(&b));
  // Subscribing the same listener twice is allowed and makes it hear each change twice.
  m.Subscribe(LangChangeListener<&TListener::LanguageChanged>(&a));

  EXPECT_TRUE(m.TrySetLang("de", false));
  EXPECT_FALSE(m.TrySetLang("xx", false));
  // Two calls with two subscriptions give four notes. The failed "xx" also notifies, with the
  // language still in force, "de".
  EXPECT_EQ(a.told, (std::vector<std::string>{"de", "de", "de", "de"}));
  EXPECT_EQ(b.told, (std::vector<std::string>{"de", "de"}));
  EXPECT_EQ(walks, 2);
  EXPECT_EQ(m.MainControls().size(), 1u);  // emptied before each walk
  EXPECT_TRUE(readingOrders.empty());       // UpdateBiDi is off

  // Unsubscribing removes one subscription at a time, so a keeps its second one. The surplus call
  // for b has no effect.
  m.Unsubscribe(LangChangeListener<&TListener::LanguageChanged>(&a));
  m.Unsubscribe(LangChangeListener<&TListener::LanguageChanged>(&b));
  m.Unsubscribe(LangChangeListener<&TListener::LanguageChanged>(&b));
  m.SetUpdateBiDi(true);
  m.TrySetLang("ar", false);
  m.TrySetLang("ar-SA", false);
  m.TrySetLang("he", false);
  // The reading order follows the code that was asked for, although there is no file for any of
  // the three. The bare codes "ar" and "he" give true, "ar-SA" gives false.
  EXPECT_EQ(readingOrders, (std::vector<bool>{true, false, true}));
  // Four notes from before plus one for each of the three calls; b stays at its earlier two.
  EXPECT_EQ(a.told.size(), 7u);
  EXPECT_EQ(b.told.size(), 2u);

  m.InitCollect("src", "dst");
  // Starting a collection walks the controls once more: two walks, three from the calls above and
  // this one.
  EXPECT_EQ(walks, 6);
}

TEST(LanguageManager, AnAsynchronousChangeIsAppliedWhenTheMainThreadRunsItsQueue) {
  TTempDir dir;
  dir.Write("lang.de", LangFile("de", ""));
  // Held by pointer so that the test can destroy the manager while a change is still queued.
  auto m = std::make_unique<TLanguageManager>();
  m->Load(dir.Path());
  TListener listener;
  m->Subscribe(LangChangeListener<&TListener::LanguageChanged>(&listener));
  EXPECT_TRUE(m->TrySetLang("de", true));
  // Lang changes at once, but the subscribers wait until the main thread runs its queue.
  EXPECT_EQ(m->Lang(), "de");
  EXPECT_TRUE(listener.told.empty());
  // The number of passes is limited so that a lost notification fails the test instead of hanging
  // it.
  for (int i = 0; i < 500 && listener.told.empty(); ++i) CheckSynchronize(10);
  EXPECT_EQ(listener.told, std::vector<std::string>{"de"});

  // A change still waiting when the manager goes does nothing and does not
  // keep the destruction waiting.
  m->TrySetLang("xx", true);
  m->TrySetLang("de", true);
  m.reset();
  EXPECT_EQ(listener.told.size(), 1u);
  // False means that nothing is left in the queue; the two waiting changes went with the manager.
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST(LanguageManager, NumberSnippetsUseThePluralRuleOfTheFileTheEntryCameFrom) {
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish));
  dir.Write("lang.pl", "_meta.locale = \"pl\";\n_meta.pluralforms = \"form3e\";\n"
                       "NumberSnippets.Files.Forms[0] = \"plik\";\n"
                       "NumberSnippets.Files.Forms[1] = \"pliki\";\n"
                       "NumberSnippets.Files.Forms[2] = \"plik\xC3\xB3w\";\n"
                       "NumberSnippets.Short.Forms[0] = \"jeden\";\n");
  TLanguageManager m;
  m.Load(dir.Path());
  // The second text differs from the English file's "files (en)", so a result shows where it came
  // from.
  const TNumberSnippetRec files{"Files", "file", "files"};
  const TNumberSnippetRec shortOne{"Short", "one", "many"};
  const TNumberSnippetRec english{"Only English", "one", "many"};

  // No language chosen yet: the defaults, Text0 for exactly 1 only.
  const TNumberSnippetRec none{"None", "item", "items"};
  EXPECT_EQ(m.GetNumberSnippet(none, 1), "item");
  // Zero and negative counts take the second text, as every count but 1 does under the default
  // rule.
  EXPECT_EQ(m.GetNumberSnippet(none, 0), "items");
  EXPECT_EQ(m.GetNumberSnippet(none, -1), "items");
  EXPECT_EQ(m.GetNumberSnippet(files, 0), "files");
  ASSERT_TRUE(m.TrySetLang("en", false));
  // Once English is selected its file answers, and 0 takes its second form.
  EXPECT_EQ(m.GetNumberSnippet(files, 0), "files (en)");

  ASSERT_TRUE(m.TrySetLang("pl", false));
  struct Case {
    int32_t count;
    const char* text;
  };
  // The Polish rule looks at the last digits. 22 ends in 2 and takes the same form as 3, but 112
  // ends in 12 and takes the form of 5.
  for (const Case& c : {Case{1, "plik"}, Case{3, "pliki"}, Case{5, "plik\xC3\xB3w"}, Case{22, "pliki"},
                        Case{112, "plik\xC3\xB3w"}, Case{-1, "files"} /* no form, not the empty text */})
    EXPECT_EQ(m.GetNumberSnippet(files, c.count), c.text) << c.count;
  // Too few list texts: the default text, not the English file's.
  EXPECT_EQ(m.GetNumberSnippet(shortOne, 1), "jeden");
  // For 5 the rule asks for the third form, but the entry has one. The default pair then answers
  // by its own rule and gives its second text.
  EXPECT_EQ(m.GetNumberSnippet(shortOne, 5), "many");

  // Found in English: English's rule picks among English's two forms.
  TTempDir dir2;
  // The snippet is named "Only English"; its blank becomes a dot in the key.
  dir2.Write("lang.en", LangFile("en", "NumberSnippets.Only.English.Forms[0] = \"one (en)\";\n"
                                       "NumberSnippets.Only.English.Forms[1] = \"many (en)\";\n"));
  dir2.Write("lang.pl", "_meta.locale = \"pl\";\n_meta.pluralforms = \"form3e\";\n");
  TLanguageManager m2;
  m2.Load(dir2.Path());
  ASSERT_TRUE(m2.TrySetLang("pl", false));
  // By the Polish rule 5 would need a third form, which the English entry lacks. The English rule
  // asks for the second.
  EXPECT_EQ(m2.GetNumberSnippet(english, 5), "many (en)");
  EXPECT_EQ(m2.GetNumberSnippet(english, 1), "one (en)");

  // Number snippets are registered once per name while collecting.
  EXPECT_EQ(m.Collector().NumberSnippetRecs().size(), 3u);
  m.SetCollect(false);
  // With collecting switched off a new name is not added.
  m.GetNumberSnippet({"Later", "a", "b"}, 2);
  EXPECT_EQ(m.Collector().NumberSnippetRecs().size(), 3u);
}

TEST(LanguageManager, CheckModeMarksEnglishAndUntranslatedTexts) {
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish));
  TLanguageManager m;
  m.Load(dir.Path());
  const TSnippetRec greeting{"Greeting", "Hello!"};
  // Without a check-mode file the check mode cannot be selected.
  ASSERT_TRUE(m.TrySetLang("en", false));
  // The failed choice leaves Lang at "en" but drops the selected file, so the next snippet is the
  // default text.
  EXPECT_FALSE(m.TrySetLang("[--]", false));
  EXPECT_EQ(m.Lang(), "en");
  EXPECT_EQ(m.GetSnippet(greeting), "Hello!");

  // Either locale makes the file a check-mode file, and both are chosen with the code "[--]".
  for (const char* locale : {"[--]", "["}) {
    SCOPED_TRACE(locale);
    TTempDir checkDir;
    checkDir.Write("lang.en", LangFile("en", kEnglish));
    checkDir.Write("lang.check", LangFile(locale, "Snippets.Greeting = \"never used\";\n"));
    TLanguageManager c;
    c.Load(checkDir.Path());
    ASSERT_TRUE(c.TrySetLang("[--]", false));
    EXPECT_EQ(c.Lang(), "[--]");
    // Brackets mark a text found in the English file; exclamation marks show a default text that
    // has no entry there. The check file's own greeting must not appear.
    EXPECT_EQ(c.GetSnippet(greeting), "[Hello]");
    EXPECT_EQ(c.GetSnippet({"Missing", "Default"}), "!Default!");
    // A number snippet shows its first default text, whatever the count, even though the English
    // file has forms for it.
    EXPECT_EQ(c.GetNumberSnippet({"Files", "file", "files"}, 5), "!file!");
    EXPECT_EQ(c.GetCustomButtonCaptions({mbOK}), TButtonCaptions{"!OK!"});

    // Component entries: a bracketed copy of the English one, or none.
    const TDetailedTranslationItem* item = c.FindLocalizationItem("Forms.Main", "lbl");
    ASSERT_NE(item, nullptr);
    // The result carries its own element name, which tells it from the English entry it was copied
    // from.
    EXPECT_EQ(item->Element(), "Stealth");
    EXPECT_EQ(item->Text(), "[Label]");
    EXPECT_EQ(item->Hint(), "[Tip]");
    // The global entry is also reached in check mode when the form has none of its own.
    EXPECT_EQ(c.FindLocalizationItem("Forms.Other", "btnOK")->Text(), "[OK]");
    EXPECT_EQ(c.FindLocalizationItem("Forms.Main", "absent"), nullptr);
  }
}

TEST(LanguageManager, ComponentEntriesComeFromCountryLanguageThenEnglish) {
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish));
  dir.Write("lang.de", LangFile("de", "Forms.Main.lbl = \"Beschriftung\";\nGlobals.btnOK = \"Gut\";\n"));
  dir.Write("lang.de-CH", LangFile("de-CH", "Forms.Main.lbl = \"Anschrift\";\n"));
  TLanguageManager m;
  m.Load(dir.Path());
  EXPECT_EQ(m.FindLocalizationItem("Forms.Main", "lbl"), nullptr);  // "en" is never its own fallback
  m.TrySetLang("de-CH", false);
  EXPECT_EQ(m.FindLocalizationItem("Forms.Main", "lbl")->Text(), "Anschrift");
  // The Swiss file has no btnOK, so the global entry of the plain "de" file answers before English
  // is tried.
  EXPECT_EQ(m.FindLocalizationItem("Forms.X", "btnOK")->Text(), "Gut");
  // The fallback works on whole entries. The Swiss entry has no hint, and the English "Tip" is not
  // mixed into it.
  EXPECT_EQ(m.FindLocalizationItem("Forms.Main", "lbl")->Hint(), "");
  m.TrySetLang("fr", false);
  // No file exists for "fr", so the lookup goes straight to the English entry.
  EXPECT_EQ(m.FindLocalizationItem("Forms.Main", "lbl")->Text(), "Label");
}

TEST(LanguageManager, ButtonCaptionsFollowTheButtonKindsOrder) {
  TTempDir dir;
  dir.Write("lang.de", LangFile("de", "Snippets.GlobalMsgDlgOK = \"Gut\";\nSnippets.GlobalMsgDlgClose = \"&Schlie\xC3\x9F" "en\";\n"));
  TLanguageManager m;
  m.Load(dir.Path());
  // The captions come in the fixed order of the button kinds, not in the order the caller lists
  // them.
  EXPECT_EQ(m.GetCustomButtonCaptions({mbCancel, mbOK}), (TButtonCaptions{"OK", "Cancel"}));
  EXPECT_EQ(m.GetCustomButtonCaptions({mbClose, mbHelp, mbYes, mbNoToAll, mbAbort}),
            (TButtonCaptions{"&Yes", "&Abort", "N&o to All", "&Help", "&Close"}));
  EXPECT_EQ(m.GetCustomButtonCaptions({}).size(), 0u);
  m.TrySetLang("de", false);
  // Captions missing from the file keep their default, so translated and English ones can stand
  // side by side.
  EXPECT_EQ(m.GetCustomButtonCaptions({mbClose, mbOK, mbRetry}), (TButtonCaptions{"Gut", "&Retry", "&Schlie\xC3\x9F" "en"}));
  // Every caption asked for was collected under its snippet key.
  EXPECT_NE(m.Collector().FindElement("Snippets.GlobalMsgDlgRetry"), nullptr);
}

TEST(LanguageManager, TheProgramsManagerTranslatesFormatsAndTranslatesDialogButtons) {
  TLanguageManager* m = LanguageManager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(LanguageManager(), m);
  // The twelve button snippets were registered at start-up, in table order.
  const std::vector<TSnippetRec> registered = m->Collector().SnippetRecs();
  ASSERT_GE(registered.size(), 12u);
  EXPECT_EQ(registered[0].Name, "GlobalMsgDlgYes");
  EXPECT_EQ(registered[4].Name, "GlobalMsgDlgHelp");
  EXPECT_EQ(registered[4].Text, "&Help");
  EXPECT_EQ(registered[11].Name, "GlobalMsgDlgClose");
  EXPECT_EQ(GlobalMsgDlgNoToAll.Text, "N&o to All");

  RegisterSnippet({"Module.Text", "text"});
  RegisterNumberSnippet({"Module.Count", "one", "more"});
  EXPECT_EQ(m->Collector().SnippetRecs().back().Name, "Module.Text");
  EXPECT_EQ(m->Collector().NumberSnippetRecs().back().Name, "Module.Count");

  TTempDir dir;
  dir.Write("lang.de", LangFile("de",
                                "Snippets.Files = \"%s Dateien\";\n"
                                "Snippets.BadTranslation = \"%d Dateien\";\n"
                                "Snippets.GlobalMsgDlgYes = \"&Ja\";\n"));
  m->Load(dir.Path());
  ASSERT_TRUE(m->TrySetLang("de", false));
  EXPECT_EQ(TranslateSnippet({"Files", "%s files"}), "%s Dateien");
  // The argument is a string, so it fits "%s" but not "%d". That difference drives the two
  // fallback cases below.
  EXPECT_EQ(FormatSnippet({"Files", "%s files"}, {"3"}), "3 Dateien");
  // A translation that does not fit the arguments falls back to English...
  EXPECT_EQ(FormatSnippet({"BadTranslation", "%s files"}, {"3"}), "3 files");
  // ... and when that does not fit either, to a fixed text.
  EXPECT_EQ(FormatSnippet({"BadTranslation", "%d files"}, {"3"}), "FormatError");
  EXPECT_EQ(FormatSnippet({"Untranslated", "%d of %d"}, {1, 2}), "1 of 2");

  // Message dialogs now take their captions from the manager.
  const TMessageDialogRequest request = BuildMessageDialogRequest("?", mtConfirmation, {mbNo, mbYes}, 0);
  // Yes comes before No although the set lists them the other way round. Its caption is from the
  // file, while No keeps the default.
  EXPECT_EQ(request.Captions, (TButtonCaptions{"&Ja", "&No"}));
}

TEST(LanguageManager, WorkerThreadsLookUpSnippetsWhileTheLanguageChanges) {
  TTempDir dir;
  dir.Write("lang.en", LangFile("en", kEnglish));
  dir.Write("lang.de", LangFile("de", "Snippets.Greeting = \"Hallo\";\nNumberSnippets.Files.Forms[0] = \"Datei\";\n"
                                      "NumberSnippets.Files.Forms[1] = \"Dateien\";\n"));
  TLanguageManager m;
  m.Load(dir.Path());
  ASSERT_TRUE(m.TrySetLang("en", false));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&, w] {
      // A worker makes at least 200 passes even if the main thread finishes first, so all fifty of
      // its snippet names are asked for.
      for (int i = 0; !stop.load() || i < 200; ++i) {
        const std::string s = m.GetSnippet({"Greeting", "x"});
        // Either language's text is right at any moment. The default "x" would mean that a lookup
        // saw the manager between two selections.
        if (s != "Hello" && s != "Hallo") ++wrong;
        const std::string n = m.GetNumberSnippet({"Files", "f", "fs"}, i % 3);
        if (n.empty()) ++wrong;
        m.GetSnippet({"Worker" + std::to_string(w) + "." + std::to_string(i % 50), "x"});
      }
    });
  for (int i = 0; i < 200; ++i) m.TrySetLang(i % 2 ? "de" : "en", false);
  // The workers loop until this flag is set, so it has to come before the joins.
  stop = true;
  for (auto& t : workers) t.join();
  // The workers only count errors, and the count is checked here after they have all ended.
  EXPECT_EQ(wrong.load(), 0);
  // Names first asked for on a worker thread must reach the collector too, not just those from the
  // main thread.
  EXPECT_NE(m.Collector().FindElement("Snippets.Worker2.49"), nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

/*
 * Checks the files a translation repository exchanges with translators and with the running
 * program: deployed language files, to-do and done files, exclusions and the list of texts that
 * overflow their controls. The fixture builds one small project in memory; a test adds
 * translations or item states, runs an export or import on a temporary directory, and compares the
 * files or the repository. Most expectations are whole files, so key order, escaping and CRLF
 * breaks are part of what is checked.
 */
#include "translation/translator_exports.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/temp_dir.h"
#include "translation/text_files.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::ReadWholeFile;
using testing::TTempDir;

// A project: English, German (two plural forms), Arabic (six), Italian left
// out; a button, a number snippet and a snippet.
class TranslatorExports : public ::testing::Test {
 protected:
  // The sets cover each case the exports distinguish: the default, two included ones with
  // different plural rules, and an excluded one. Only the button has a size, and the snippet has
  // just two source forms, fewer than Arabic needs.
  void SetUp() override {
    fRepo.SetApplication("Quillane");
    fRepo.SetAuthor("Orvanta");
    TLanguages& sets = fRepo.LanguageDefinitions();
    sets.Add({"en", "English", TPluralForms::Form2a, "", TLangSetState::Default});
    sets.Add({"de", "Deutsch", TPluralForms::Form2a, "Anna", TLangSetState::Included});
    sets.Add({"ar", "Arabic", TPluralForms::Form6, "", TLangSetState::Included});
    sets.Add({"it", "Italiano", TPluralForms::Form2a, "", TLangSetState::Excluded});
    TTranslationElement* button = fRepo.ForceElement("Forms.Main.btnOK");
    button->SetSize(80, 24);
    button->Properties().ForceUsed("Text", "OK");
    button->Properties().ForceUsed("Hint", "Accept");
    TTranslationElement* files = fRepo.ForceElement("NumberSnippets.Files");
    files->Properties().ForceUsed("Forms", "%d file", "%d files");
    fRepo.ForceElement("Globals.btnCancel")->Properties().ForceUsed("Text", "Cancel");
  }
  void Translate(const std::string& aElement, const std::string& aProperty, const std::string& aLang,
                 const std::string& aText) {
    // The element must already have been forced into the repository, since the result of
    // FindElement is used unchecked.
    fRepo.FindElement(aElement)->Properties().ForceProperty(aProperty)->Translations().ForceSet(aLang, aText);
  }
  bool Exists(const std::string& aName) const { return std::filesystem::exists(fDir / aName); }

  TTranslationRepository fRepo;
  TTempDir fDir;
};

TEST_F(TranslatorExports, DeployWritesOneLanguageFilePerDefaultOrIncludedSetWithItsPluralForms) {
  for (int k = 0; k < 6; ++k) Translate("NumberSnippets.Files", "Forms[" + std::to_string(k) + "]", "ar", "ar" + std::to_string(k));
  Translate("NumberSnippets.Files", "Forms[0]", "de", "%d Datei");
  Translate("NumberSnippets.Files", "Forms[1]", "de", "%d Dateien");
  // German has two plural forms, so a third one is stored but must not reach the file.
  Translate("NumberSnippets.Files", "Forms[2]", "de", "never");
  Translate("Forms.Main.btnOK", "Text", "de", "Gut \"so\"");
  Translate("Forms.Main.btnOK", "Text", "it", "Bene");
  fRepo.Deploy(fDir.Path());

  EXPECT_FALSE(Exists("lang.it"));
  // Only translated texts are written: Hint and btnCancel have no German and are absent. The Text
  // property goes under the bare element key, quotes are escaped, and the last line has no break.
  EXPECT_EQ(ReadWholeFile(fDir / "lang.de"),
            "_meta.for = \"Quillane\";\r\n"
            "_meta.author = \"Orvanta\";\r\n"
            "_meta.contributors = \"Anna\";\r\n"
            "_meta.contribute = \"" + std::string(kContributeSentence) + "\";\r\n"
            "_meta.language = \"Deutsch\";\r\n"
            "_meta.locale = \"de\";\r\n"
            "\r\n"
            "Forms.Main.btnOK = \"Gut \\\"so\\\"\";\r\n"
            "NumberSnippets.Files.Forms[0] = \"%d Datei\";\r\n"
            "NumberSnippets.Files.Forms[1] = \"%d Dateien\";");
  // The source set holds English, Globals first; the file reads back.
  TTranslation english;
  english.LoadFromFile(fDir / "lang.en");
  // Without further translations the source set is complete, as its texts are the source texts.
  // The two texts given to Forms come out as Forms[0] and Forms[1].
  const std::vector<TLanguageFileEntry> expected{{"Globals.btnCancel", "Cancel"},
                                                 {"Forms.Main.btnOK", "OK"},
                                                 {"Forms.Main.btnOK.Hint", "Accept"},
                                                 {"NumberSnippets.Files.Forms[0]", "%d file"},
                                                 {"NumberSnippets.Files.Forms[1]", "%d files"}};
  EXPECT_EQ(TranslationEntries(english), expected);
  TTranslation arabic;
  arabic.LoadFromFile(fDir / "lang.ar");
  EXPECT_EQ(arabic.PluralForms(), TPluralForms::Form6);
  EXPECT_EQ(arabic.FindTranslation("NumberSnippets.Files")->Items().Count(), 6);

  // Nothing for a set leaves its old file alone.
  fDir.Write("lang.de", "old");
  // These two elements hold all the German translations, so taking them out leaves that set with
  // nothing to write.
  fRepo.FindElement("NumberSnippets.Files")->SetItemState(TItemState::Ignored);
  fRepo.FindElement("Forms.Main.btnOK")->SetItemState(TItemState::Unused);
  fRepo.Deploy(fDir.Path());
  EXPECT_EQ(ReadWholeFile(fDir / "lang.de"), "old");
}

TEST_F(TranslatorExports, TheToDoFileListsWhatIsLeftWithTheInstructionsOfItsLanguage) {
  // Translated, so Hint is missing from the German list below while the untranslated Text of the
  // same button stays on it.
  Translate("Forms.Main.btnOK", "Hint", "de", "Annehmen");
  fRepo.ExportPendingTranslations(fDir.Path());
  const std::string instruction =
      "Can you please translate the text enclosed within all double quotes to Deutsch, while keeping the same "
      "plain text format?  Please be mindful that an '&' symbol may be used for access key functionality, so it "
      "should be preserved appropriately in the translation.";
  EXPECT_EQ(ReadWholeFile(fDir / "todo.de"),
            "_meta.for = \"Quillane\";\r\n_meta.language = \"Deutsch\";\r\n_meta.locale = \"de\";\r\n\r\n" +
                instruction +
                "\r\n\r\n"
                "Forms.Main.btnOK = \"OK\";\r\n"
                "Globals.btnCancel = \"Cancel\";\r\n"
                "NumberSnippets.Files.Forms[0] = \"%d file\";\r\n"
                "NumberSnippets.Files.Forms[1] = \"%d files\";");
  EXPECT_EQ(ReadWholeFile(fDir / "done.de"), "");
  // Neither an excluded set nor the default one, whose texts are the source, gets a to-do file.
  EXPECT_FALSE(Exists("todo.it"));
  EXPECT_FALSE(Exists("todo.en"));
  const std::string arabic = ReadWholeFile(fDir / "todo.ar");
  // German above has no such paragraph; it comes with the six forms. By the rule, 103 takes form 3
  // (103 % 100 is 3), 111 takes form 4 and 100, with remainder 0, falls through to form 5.
  EXPECT_NE(arabic.find("\r\n\r\nAdditionally, please be aware that ar uses NumberSnippets with six plural forms, "
                        "which should be handled similarly to how it's done with GNU gettext:\r\n\r\n"
                        "Plural-Forms: nplurals=6;\r\n"
                        "plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;"
                        "\r\n\r\nWhen translating NumberSnippets, ensure that the correct plural forms are applied "
                        "according to this rule.\r\n\r\nForms.Main.btnOK = \"OK\";"),
            std::string::npos);
  // The source has only two forms; the sixth is offered with the plural text.
  EXPECT_NE(arabic.find("NumberSnippets.Files.Forms[5] = \"%d files\";"), std::string::npos);

  // A done file already there stays; nothing left deletes the to-do file and
  // creates no done file.
  fDir.Write("done.de", "kept");
  fRepo.ExportPendingTranslations(fDir.Path());
  EXPECT_EQ(ReadWholeFile(fDir / "done.de"), "kept");
  // With all three elements ignored, no set has anything pending.
  for (const char* key : {"Forms.Main.btnOK", "Globals.btnCancel", "NumberSnippets.Files"})
    fRepo.FindElement(key)->SetItemState(TItemState::Ignored);
  // Removed first, so that the check below shows whether the export creates it again.
  std::filesystem::remove(fDir / "done.ar");
  fRepo.ExportPendingTranslations(fDir.Path());
  EXPECT_FALSE(Exists("todo.de"));
  EXPECT_FALSE(Exists("todo.ar"));
  EXPECT_FALSE(Exists("done.ar"));
}

TEST_F(TranslatorExports, CompletedTranslationsAreReadForEverySetAndExclusionsIgnoreTheirKeys) {
  // The set comes from the file name: the entries land in "it" although the locale line says "xx",
  // and although Italian is excluded from deployment. Keys match regardless of case, a commented
  // line does not count, and an unknown key creates no element.
  fDir.Write("done.it",
             "_meta.locale = \"xx\";\n"
             "// Forms.Main.btnOK = \"comment\";\n"
             "forms.main.BTNOK = \"Bene\";\n"
             "Forms.Main.btnOK.Hint = \"Accetta\";\n"
             "Forms.Absent.btn = \"nothing\";\n");
  fRepo.LoadCompletedTranslations(fDir.Path());
  const TTranslationElement* button = fRepo.FindElement("Forms.Main.btnOK");
  EXPECT_EQ(button->Properties().FindByName("Text")->Translations().FindByLang("it")->Text(), "Bene");
  EXPECT_EQ(button->Properties().FindByName("Hint")->Translations().FindByLang("it")->Text(), "Accetta");
  EXPECT_EQ(fRepo.FindElement("Forms.Absent.btn"), nullptr);
  EXPECT_EQ(fRepo.FindElement("_meta.locale"), nullptr);

  // The key is what stands before "=", or the whole line without one, with leading spaces dropped.
  // Lines starting with "#", "_meta" entries and empty lines give no element.
  fDir.Write("excludes.txt", "_meta.for = \"x\";\n  Forms.X.btn = any\n# Forms.X.comment\nForms.X.btn2\n\n");
  fRepo.LoadExcludesFromFile(fDir / "excludes.txt");
  // A missing exclusion file is accepted without an exception.
  fRepo.LoadExcludesFromFile(fDir / "absent.txt");
  // Nothing had defined this element before: loading an exclusion creates it, already ignored.
  EXPECT_EQ(fRepo.FindElement("Forms.X.btn")->ItemState(), TItemState::Ignored);
  EXPECT_EQ(fRepo.FindElement("Forms.X.btn2")->ItemState(), TItemState::Ignored);
  EXPECT_EQ(fRepo.FindElement("Forms.X.comment"), nullptr);
  EXPECT_EQ(fRepo.FindElement("_meta.for"), nullptr);
}

// 10 pixels per character ("&" takes none), 20 per line; word wrapping breaks
// only at line breaks.
bool FakeTextFits(int32_t& w, int32_t& h, const std::string& aText, bool) {
  // Follows the same contract as the real measurer: the box comes in through w and h and the
  // needed size goes out. "Zwei", a line break and "Zeilen" in quotes have 4 and 8 characters, so
  // they need 80 x 40.
  int32_t width = 0, lines = 1, line = 0;
  for (char c : aText) {
    if (c == '\n') {
      ++lines;
      line = 0;
    } else if (c != '&' && c != '\r') {
      width = std::max(width, line += 10);
    }
  }
  // Compared before w and h are overwritten with the needed size.
  const bool fits = w >= width && h >= lines * 20;
  w = width;
  h = lines * 20;
  return fits;
}

TEST_F(TranslatorExports, TheNoFitListNamesEachTranslationThatNeedsMoreRoomThanItsControl) {
  // A fixed measurer makes the sizes in the expected file independent of installed fonts.
  SetTextFits(&FakeTextFits);
  TTranslationElement* label = fRepo.ForceElement("Forms.Main.lbl");
  label->SetSize(40, 20);
  label->Properties().ForceUsed("Text", "Tip \"x\"");
  Translate("Forms.Main.lbl", "Text", "de", "Zwei\r\n\"Zeilen\"");
  Translate("Forms.Main.lbl", "Text", "ar", "&Fits");  // 40 x 20: exact
  Translate("Forms.Main.btnOK", "Text", "de", "Einverstanden");
  // Far wider than the button, but a hint is not drawn on the control, so it must not be listed.
  Translate("Forms.Main.btnOK", "Hint", "de", "A hint that is far too long for the button");
  // An element without a size has nothing to be compared with and is passed over.
  Translate("Globals.btnCancel", "Text", "de", "A snippet-sized element without a size");
  fRepo.ExportOverflowedTranslations(fDir.Path());
  // The "en" line gives the control's size, the other lines the size the translation needs:
  // "Einverstanden" has 13 characters, so 130 x 20 against 80 x 24. A line break inside a text is
  // written as \n to keep each entry on one line.
  EXPECT_EQ(ReadWholeFile(fDir / "lang.nofit"),
            "Forms.Main.btnOK = \"OK\";\r\n"
            "// en 80 24 -> OK\r\n"
            "// de 130 20 -> Einverstanden\r\n"
            "\r\n"
            "Forms.Main.lbl = \"Tip \\\"x\\\"\";\r\n"
            "// en 40 20 -> Tip \\\"x\\\"\r\n"
            "// de 80 40 -> Zwei\\n\"Zeilen\"\r\n");

  // Everything fits: the old list goes.
  Translate("Forms.Main.lbl", "Text", "de", "Zwei");
  Translate("Forms.Main.btnOK", "Text", "de", "Gut");
  // The English label text needs 70 pixels and has 40, yet the list still goes: only translations
  // count as overflowing.
  fRepo.ExportOverflowedTranslations(fDir.Path());
  EXPECT_FALSE(Exists("lang.nofit"));
  // With no measurer set, the export throws instead of reporting that everything fits.
  SetTextFits({});
  EXPECT_THROW(fRepo.ExportOverflowedTranslations(fDir.Path()), Exception);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

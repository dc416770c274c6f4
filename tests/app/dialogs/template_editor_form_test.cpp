// The template editor off-screen on the built-in templates and a user's
// own: the list and its operations, the enabled states, the two character
// views, the signature rules, OK's refusals, import, export and Font Based.
#include "app/dialogs/template_editor_form.h"

#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/dialogs/guideline_ratio_form.h"
#include "app/dialogs/template_characters.h"
#include "app/support/font_step_support.h"
#include "app/support/heap_bytes.h"
#include "platform/temp_dir.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "translation/message_dialog.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TRecordingPresenter;

// The path is where Debian-style systems install the font. The one test that uses it skips itself
// when the file is absent.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test gets its own form over the built-in templates, while message boxes and file dialogs
// are replaced by a recording presenter and a hook. The presenter, the hook and the last used
// folder are process-wide, so TearDown has to reset them or they would leak into later tests.
// SetUp does not call Initialize: a test does that itself, directly or through AddNew, after
// setting ActiveIndex if it wants another template shown first.
class TemplateEditorForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    // Import and export overwrite this setting, so its value is kept here and put back in
    // TearDown.
    fSavedFolder = AppSettings().LastKnownFolderTemplateEditor;
    fPresenter = std::make_shared<TRecordingPresenter>(mrYes);
    // The presenter is shared with the fixture, so a test can change Answer or read and clear
    // Messages while the form is using it.
    SetMessageDialogPresenter(fPresenter);
    fForm.reset(CreateForm<TTemplateEditorForm>(nullptr));
    // This fills indexes 0 to 2, which is why the first template a test adds, clones or imports is
    // found at index 3.
    fForm->TheFontTemplates->AddBuiltInTemplates();
  }
  void TearDown() override {
    // The form is destroyed first, while the presenter and the hook it may use are still
    // installed.
    fForm.reset();
    SetFileDialogHook({});
    SetMessageDialogPresenter(nullptr);
    AppSettings().LastKnownFolderTemplateEditor = fSavedFolder;
  }
  // Answers every file dialog with aFile.
  static void ChooseFile(const std::string& aFile) {
    // The path is captured by value because the hook outlives this call. It stays installed,
    // answering with the same file, until the next ChooseFile or TearDown.
    SetFileDialogHook([aFile](TFileDialog& aDialog) {
      aDialog.FileName = aFile;
      aDialog.Files = {aFile};
      return true;
    });
  }
  // QStringList::value gives an empty string for an index out of range, so a missing entry fails
  // the comparison instead of crashing the test.
  std::string Entry(int aIndex) const { return fForm->Entries().value(aIndex).toStdString(); }
  // Each message ends in a line break, so comparing the whole text also checks how many messages
  // there were: an extra one makes the strings differ.
  std::string Messages() const {
    std::string all;
    for (const std::string& m : fPresenter->Messages) all += m + "\n";
    return all;
  }
  // A new template added and shown.
  void AddNew() {
    // A test may call AddNew repeatedly on one form, as the refusal cases do. Templates from
    // earlier calls stay in the list, so the new one is the last entry, not necessarily index 3.
    fForm->Initialize();
    fForm->btnAdd->click();
  }

  std::string fSavedFolder;
  std::shared_ptr<TRecordingPresenter> fPresenter;
  std::unique_ptr<TTemplateEditorForm> fForm;
  testing::TTempDir fFolder;
};

TEST_F(TemplateEditorForm, BuiltInTemplatesAreListedReadOnlyAndCannotBeEdited) {
  fForm->Initialize();
  EXPECT_EQ(Entry(0), "Basic Character Set (10x11) 1 page [read only]");
  EXPECT_EQ(fForm->SelectedIndex(), 0);
  // The addresses are compared, so the form has to hand out the list's own item and not an equal
  // copy.
  EXPECT_EQ(fForm->ActiveFontTemplate(), &fForm->TheFontTemplates->GetItem(0));
  // The element type is spelled out because the controls are of different widget classes, from
  // which a braced list could not deduce one common type.
  for (QWidget* control : std::initializer_list<QWidget*>{
           fForm->edTemplateTitle, fForm->edTemplateColumns, fForm->edTemplateRows, fForm->rbCharacterSetUnicode,
           fForm->rbCharacterSetSymbol, fForm->cbIncludeSignature, fForm->mmCodepoints, fForm->mmCharacters,
           fForm->btnDelete, fForm->edSigCodepoint, fForm->edSigColumns, fForm->cbFirstPage,
           fForm->btnValidateCodepoints, fForm->btnValidateCharacters})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  for (QWidget* control : std::initializer_list<QWidget*>{fForm->btnAdd, fForm->btnClone, fForm->btnImport,
                                                          fForm->btnExport, fForm->btnFontBased, fForm->btnAdvanced})
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  // A read-only template survives Finalize and Delete untouched.
  const std::string before = fForm->TheFontTemplates->GetItem(0).Characters().ToStringEx(false);
  // setText works on a disabled field too, so this plants a change that Finalize would store if it
  // ignored the read-only state.
  fForm->edTemplateTitle->setText("Changed");
  fForm->Finalize();
  // The handler is called directly because click() does nothing on a disabled button. The
  // presenter would answer yes, so only the handler's own check can keep the template.
  fForm->btnDeleteClick();
  EXPECT_EQ(fForm->TheFontTemplates->GetItem(0).Name(), "Basic Character Set");
  EXPECT_EQ(fForm->TheFontTemplates->GetItem(0).Characters().ToStringEx(false), before);
  EXPECT_EQ(fForm->TheFontTemplates->Count(), 3);
}

TEST_F(TemplateEditorForm, CloneNamesTheCopyWithinThirtyTwoCharacters) {
  // ActiveIndex is set before Initialize, which then shows that template.
  fForm->ActiveIndex = 1;
  fForm->Initialize();
  fForm->btnClone->click();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), 4);
  const TFontTemplate& copy = fForm->TheFontTemplates->GetItem(3);
  // The name has 29 characters and " - copy" adds 7, making 36. Cut to 32 it would end in a blank,
  // which is dropped too, leaving 31. The shorter name below comes to 26 and keeps its whole
  // suffix.
  EXPECT_EQ(copy.Name(), "Basic and Extended Characters -");
  EXPECT_FALSE(copy.ReadOnly);
  EXPECT_EQ(fForm->ActiveFontTemplate(), &copy);
  EXPECT_EQ(fForm->SelectedIndex(), 3);
  EXPECT_TRUE(fForm->edTemplateTitle->isEnabled());
  // Comparing the item vectors checks the order of the characters as well as which ones there are.
  EXPECT_EQ(copy.Characters().Items(), fForm->TheFontTemplates->GetItem(1).Characters().Items());

  fForm->ActiveIndex = 0;
  fForm->Initialize();
  fForm->btnClone->click();
  EXPECT_EQ(fForm->TheFontTemplates->GetItem(4).Name(), "Basic Character Set - copy");
  EXPECT_EQ(Entry(4), fForm->TheFontTemplates->GetItem(4).Title());
}

TEST_F(TemplateEditorForm, CloneCopiesTheSourceAsLastStored) {
  AddNew();
  // The pointer is used again after the clone is added, so this relies on items keeping their
  // address when the list grows.
  TFontTemplate* source = fForm->ActiveFontTemplate();
  fForm->edTemplateTitle->setText("Edited");
  fForm->btnClone->click();
  // The edit went into the source when the selection moved, not into the clone.
  EXPECT_EQ(source->Name(), "Edited");
  // The clone is made from the stored name before the selection moves. Storing the fields first
  // would have named it "Edited - copy".
  EXPECT_EQ(fForm->ActiveFontTemplate()->Name(), "New template - copy");
}

TEST_F(TemplateEditorForm, AddShowsNewUntilStored) {
  AddNew();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), 4);
  // The entry is a placeholder until StoreTemplate runs. Only then does it show the name, grid and
  // page count.
  EXPECT_EQ(Entry(3), "New");
  EXPECT_EQ(fForm->SelectedIndex(), 3);
  EXPECT_EQ(fForm->edSigCodepoint->text().toStdString(), "$5E");
  EXPECT_TRUE(fForm->cbIncludeSignature->isChecked());
  fForm->StoreTemplate();
  EXPECT_EQ(Entry(3), "New template (10x11) 1 page");
  const TFontTemplate& added = *fForm->ActiveFontTemplate();
  // The 106 characters and the 4 columns of the signature fill the 10 by 11 grid exactly: 106 + 4
  // = 110 cells, one page.
  EXPECT_EQ(added.Characters().Count(), 106);
  EXPECT_EQ(added.SignatureCodepoint, 94);
  EXPECT_TRUE(added.Signature());
}

TEST_F(TemplateEditorForm, DeleteAsksAndSelectsTheEntryBeforeTheLast) {
  AddNew();
  // With the answer no, the template must stay. The same button is then pressed again with yes, so
  // only the answer differs between the two outcomes.
  fPresenter->Answer = mrNo;
  fForm->btnDelete->click();
  EXPECT_EQ(fForm->TheFontTemplates->Count(), 4);
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0], "Are you sure you want to delete this template?");
  fPresenter->Answer = mrYes;
  fForm->btnDelete->click();
  EXPECT_EQ(fForm->TheFontTemplates->Count(), 3);
  EXPECT_EQ(fForm->Entries().size(), 3);
  // The deleted template was the last, at index 3, so that index no longer exists and the
  // selection falls back to 2.
  EXPECT_EQ(fForm->SelectedIndex(), 2);
  EXPECT_EQ(fForm->ActiveFontTemplate(), &fForm->TheFontTemplates->GetItem(2));
}

TEST_F(TemplateEditorForm, OkRefusesABadSignatureAndBadCodePoints) {
  struct TCase {
    const char* Signature;
    const char* Codepoints;
    std::string Message;
  };
  // The first signature is well formed but lies within $41-$43, the second cannot be parsed, and
  // the third is fine but comes with a malformed list, having a blank before the comma.
  const TCase cases[] = {
      {"$41", "$41-$43", "Signature code point [$41] is also assigned to the character set."},
      {"abc", "$41-$43", "Signature code point [abc] is not valid."},
      {"$5E", "65 ,66", kCharacterDataNotValid},
  };
  for (const TCase& c : cases) {
    AddNew();
    TFontTemplate* added = fForm->ActiveFontTemplate();
    // A store reads the view on the active tab. With the Characters tab in front, the text put
    // into the code points memo below would not be read.
    fForm->tcCharacters->setCurrentIndex(1);
    fForm->edSigCodepoint->setText(c.Signature);
    fForm->mmCodepoints->setPlainText(c.Codepoints);
    // The presenter keeps messages across the loop, so they are cleared for the comparison below
    // to see this case alone.
    fPresenter->Messages.clear();
    fForm->btnOk->click();
    EXPECT_EQ(fForm->result(), 0) << c.Signature;
    EXPECT_EQ(Messages(), c.Message + "\n");
    // Nothing of the refused edit reached the template.
    EXPECT_EQ(added->Characters().Count(), 106) << c.Codepoints;
    EXPECT_EQ(fForm->tcCharacters->currentIndex(), 1);
  }
  // A refused check on a selection change keeps the selection.
  fForm->edSigCodepoint->setText("abc");
  fForm->SelectTemplate(0);
  EXPECT_EQ(fForm->SelectedIndex(), fForm->Entries().size() - 1);
}

TEST_F(TemplateEditorForm, TheTwoViewsOfTheCharacterSet) {
  AddNew();
  // Tab 0 is Characters and tab 1 is Code Points. Switching tabs is what converts the text, so
  // each memo is filled before the switch and the other one read after it.
  fForm->tcCharacters->setCurrentIndex(1);
  // $1F600 lies beyond the 16-bit range and takes two QChars in a QString, so the conversion has
  // to work on whole code points.
  fForm->mmCodepoints->setPlainText("$41-$43, $1F600");
  fForm->tcCharacters->setCurrentIndex(0);
  EXPECT_EQ(fForm->mmCharacters->toPlainText().toStdString(), "A B C \xF0\x9F\x98\x80");
  fForm->mmCharacters->setPlainText("C A B");
  fForm->tcCharacters->setCurrentIndex(1);
  // The typed order is kept and only neighbours that ascend are joined: C stands alone, then A and
  // B form a run. Sorting would have given $41-$43.
  EXPECT_EQ(fForm->mmCodepoints->toPlainText().toStdString(), "$43, $41-$42");

  // Typed on the Characters tab, stored without opening Code Points.
  fForm->tcCharacters->setCurrentIndex(0);
  fForm->mmCharacters->setPlainText("Z Y");
  fForm->StoreTemplate();
  EXPECT_EQ(fForm->ActiveFontTemplate()->Characters().Items(), (std::vector<int32_t>{'Z', 'Y'}));
  // Characters Qt's plain text turns into blanks or line breaks survive.
  fForm->mmCharacters->setPlainText(QString::fromUtf8("Z \u00A0 \u2028 Y"));
  fForm->StoreTemplate();
  EXPECT_EQ(fForm->ActiveFontTemplate()->Characters().Items(), (std::vector<int32_t>{'Z', 0xA0, 0x2028, 'Y'}));

  // A symbol template cannot be edited as characters.
  fForm->rbCharacterSetSymbol->click();
  EXPECT_FALSE(fForm->mmCharacters->isEnabled());
  EXPECT_FALSE(fForm->btnValidateCharacters->isEnabled());
  EXPECT_EQ(fForm->mmCharacters->toPlainText().toStdString(), kSymbolCharactersNotAvailable);
  // The Characters tab is still in front, but its memo is disabled for a symbol template, so the
  // store takes the code points instead. The repeated $F041 is kept once.
  fForm->mmCodepoints->setPlainText("$F041, $F041, $F042");
  fForm->StoreTemplate();
  EXPECT_TRUE(fForm->ActiveFontTemplate()->IsSymbol);
  EXPECT_EQ(fForm->ActiveFontTemplate()->Characters().Items(), (std::vector<int32_t>{0xF041, 0xF042}));
}

TEST_F(TemplateEditorForm, ValidateReportsDuplicatesAndEmptyCells) {
  AddNew();
  fForm->mmCharacters->setPlainText("A A B");
  fForm->btnValidateCharacters->click();
  // Of the three characters typed one is a duplicate, leaving 2. With the 4 signature columns that
  // fills 6 of 110 cells, so 104 stay empty.
  EXPECT_EQ(Messages(),
            "Removed 1 duplicates. There are 104 empty cells left on the last page of this template. Number of "
            "characters: 2\n");
  EXPECT_EQ(fForm->mmCharacters->toPlainText().toStdString(), "A B");
  fPresenter->Messages.clear();
  fForm->mmCodepoints->setPlainText("$41-$44, $42");
  // The signature is on in a new template, so this click turns it off and frees its 4 cells. The
  // list below names five characters, $42 twice, which leaves 4 and 110 - 4 = 106 empty cells.
  fForm->cbIncludeSignature->click();
  fForm->btnValidateCodepoints->click();
  EXPECT_EQ(Messages(),
            "Removed 1 duplicates. There are 106 empty cells left on the last page of this template. Number of "
            "characters: 4\n");
  EXPECT_EQ(fForm->mmCodepoints->toPlainText().toStdString(), "$41-$44");
  // A syntax error raises the parser's message and changes nothing.
  fForm->mmCodepoints->setPlainText("65 ,66");
  // The handler is called directly because Qt does not support exceptions passing through its
  // signal delivery, which click() would use.
  EXPECT_THROW(fForm->btnValidateCodepointsClick(), ECharacterSelectionException);
  EXPECT_EQ(fForm->mmCodepoints->toPlainText().toStdString(), "65 ,66");
}

TEST_F(TemplateEditorForm, ASignatureFromAFileIsShownAndStoredUnchanged) {
  TFontTemplate source;
  source.SetName("Smile");
  source.Characters().AssignCharactersEx("$41-$5A");
  // The signature and its span of 3 differ from the 94 and 4 of a new template, so a value lost on
  // the way would show up as the default.
  source.SignatureCodepoint = 0x1F600;
  source.SignatureOnFirstPage = false;
  source.SetSignatureColSpan(3);
  const std::string file = fFolder / "smile.xml";
  source.SaveToFile(file);
  fForm->Initialize();
  ChooseFile(file);
  fForm->btnImport->click();
  EXPECT_EQ(AppSettings().LastKnownFolderTemplateEditor, fFolder.Path());
  EXPECT_EQ(Entry(3), "Smile (10x11) 1 page");
  EXPECT_EQ(fForm->edSigCodepoint->text().toStdString(), "$1F600");
  EXPECT_FALSE(fForm->cbFirstPage->isChecked());
  EXPECT_EQ(fForm->edSigColumns->value(), 3);
  // Storing reads the values back from the controls, so the checks below cover the whole way from
  // file to fields to template.
  fForm->StoreTemplate();
  const TFontTemplate& imported = *fForm->ActiveFontTemplate();
  EXPECT_EQ(imported.SignatureCodepoint, 0x1F600);
  EXPECT_EQ(imported.SignatureColSpan(), 3);
  EXPECT_FALSE(imported.SignatureOnFirstPage);

  // Export writes the stored template where the user chose.
  const std::string exported = fFolder / "out/smile2.xml";
  std::filesystem::create_directories(fFolder / "out");
  ChooseFile(exported);
  // The new title is only typed into the field. Finding it in the exported file shows that export
  // stores the fields before it writes.
  fForm->edTemplateTitle->setText("Smile again");
  fForm->btnExport->click();
  EXPECT_EQ(AppSettings().LastKnownFolderTemplateEditor, fFolder / "out");
  TFontTemplate back;
  back.LoadFromFile(exported);
  EXPECT_EQ(back.Name(), "Smile again");
  EXPECT_EQ(back.SignatureCodepoint, 0x1F600);
  EXPECT_EQ(back.Characters().Count(), 26);
}

// Templates read from a file of every character are shown from their runs
// and, passed through unchanged, stored as they were: the editor holds one
// template's characters at most, however many it shows. A list the person
// changed is the template's own, and stays so when an operation ends.
TEST_F(TemplateEditorForm, TemplatesPassedThroughKeepTheirRunsAndAChangedListStays) {
  // These are all the Unicode code points without the 2,048 surrogates: 1,114,112 - 2,048 =
  // 1,112,064.
  constexpr int64_t kEveryCharacter = 0x110000 - 0x800;
  // At 4 bytes each, one expanded list takes 4,448,256 bytes. The heap may grow by less than that,
  // however many of these templates are loaded.
  constexpr int64_t kOneTemplate = kEveryCharacter * static_cast<int64_t>(sizeof(int32_t));
  TFontTemplate source;
  source.SetName("Every");
  // The range includes the surrogates, but they do not become characters, which is why the editor
  // shows two runs with a gap from $D800 to $DFFF.
  source.NameCharactersEx("$0-$10FFFF");
  // Symbol characters have no view as text: a million characters in that
  // view would take the editor minutes to lay out.
  source.IsSymbol = true;
  const std::string file = fFolder / "every.xml";
  source.SaveToFile(file);
  fForm->Initialize();
  ChooseFile(file);
  // The measurement starts once the source template and the form exist, so only what the imports
  // and selections add is counted.
  const int64_t before = testing::HeapBytesNow();
  for (int i = 0; i < 2; ++i) fForm->btnImport->click();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), 5);
  EXPECT_LT(testing::HeapBytesNow() - before, kOneTemplate);
  // Selecting 3 and then 4 passes each template through the editor. An expanded list left behind
  // by either would break the limit.
  for (const int32_t index : {3, 4}) {
    fForm->SelectTemplate(index);
    ASSERT_EQ(fForm->SelectedIndex(), index);
    EXPECT_EQ(fForm->mmCodepoints->toPlainText().toStdString(), "$00-$D7FF, $E000-$10FFFF");
    EXPECT_LT(testing::HeapBytesNow() - before, kOneTemplate) << index;
  }

  // Template 4 is the one shown after the loop. Selecting 3 stores this text into it: 26 letters
  // and $263A make 27 characters.
  fForm->mmCodepoints->setPlainText("$41-$5A, $263A");
  fForm->SelectTemplate(3);
  TFontTemplate& changed = fForm->TheFontTemplates->GetItem(4);
  EXPECT_EQ(changed.CharacterCount(), 27);
  // Giving back characters may drop only a list that can be rebuilt from its runs. The edited one
  // must survive, with $263A still last at index 26.
  changed.GiveBackCharacters();
  EXPECT_EQ(changed.CharacterCount(), 27);
  EXPECT_EQ(changed.CharacterAt(26), 0x263A);
  EXPECT_EQ(fForm->TheFontTemplates->GetItem(3).CharacterCount(), kEveryCharacter);
}

// A document refused part-way (a field it does not know after its name and
// characters) or as a whole (a grid the editor cannot make, a file that is
// not there) adds no entry and leaves the shown template selected.
TEST_F(TemplateEditorForm, AnImportThatIsRefusedLeavesTheListAsItWas) {
  TFontTemplate source;
  source.SetName("Half");
  source.Characters().AssignCharactersEx("$41-$5A");
  const std::string good = fFolder / "half.xml";
  source.SaveToFile(good);
  std::ifstream in(good, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last closing tag is searched for so that the unknown element lands inside the document,
  // after the fields already written.
  const size_t end = text.rfind("</Template>");
  ASSERT_NE(end, std::string::npos);
  const std::string unknown = fFolder / "unknown.xml";
  std::ofstream(unknown, std::ios::binary) << text.substr(0, end) + "<Bogus>1</Bogus>" + text.substr(end);
  // The column count is changed only after the other two documents are written, so it is the sole
  // fault of grid.xml.
  source.TableColumns = 10000;
  const std::string grid = fFolder / "grid.xml";
  source.SaveToFile(grid);

  AddNew();
  // Storing first gives the new entry its final title. Otherwise a store during an import could
  // change it and the entry lists would differ for that reason.
  fForm->StoreTemplate();
  const TFontTemplate* shown = fForm->ActiveFontTemplate();
  const QStringList entries = fForm->Entries();
  for (const std::string& file : {unknown, grid, std::string(fFolder / "missing.xml")}) {
    SCOPED_TRACE(file);
    ChooseFile(file);
    EXPECT_ANY_THROW(fForm->btnImportClick());
    EXPECT_EQ(fForm->Entries(), entries);
    EXPECT_EQ(fForm->TheFontTemplates->Count(), entries.size());
    // The same template object must still be active, not just one at the same index.
    EXPECT_EQ(fForm->ActiveFontTemplate(), shown);
    EXPECT_EQ(fForm->SelectedIndex(), entries.size() - 1);
  }
  // A valid file is imported on the same form, which shows that the three refusals did not leave
  // it unusable.
  ChooseFile(good);
  fForm->btnImport->click();
  EXPECT_EQ(fForm->Entries().size(), entries.size() + 1);
  EXPECT_EQ(Entry(static_cast<int>(entries.size())), fForm->ActiveFontTemplate()->Title());
  EXPECT_EQ(fForm->ActiveFontTemplate()->Name(), "Half");
}

TEST_F(TemplateEditorForm, FontBasedTakesTheFontsCharactersAboveSpace) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
  // The font's Unicode code points, ascending, from FreeType.
  std::vector<int32_t> expected;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, kDejaVuSans, 0, &face), 0);
  // With the Unicode map selected, FreeType lists the font's characters as Unicode code points in
  // ascending order, the order compared below.
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  FT_UInt glyph = 0;
  // FreeType signals the end of the list through a glyph index of 0, so the loop tests the glyph
  // and not the code.
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph))
    if (code > 0x20) expected.push_back(static_cast<int32_t>(code));
  // The face belongs to the library, so it is released first.
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  fForm->Initialize();
  ChooseFile(kDejaVuSans);
  fForm->btnFontBased->click();
  ASSERT_EQ(fForm->TheFontTemplates->Count(), 4);
  // Before the first store the entry shows the plain name, without the grid and page count.
  EXPECT_EQ(Entry(3), "Template from DejaVu Sans");
  fForm->StoreTemplate();
  const TFontTemplate& made = *fForm->ActiveFontTemplate();
  EXPECT_EQ(made.Name(), "Template from DejaVu Sans");
  // Each missing character is reported in hex before the count is asserted, because that assertion
  // ends the test and would hide which ones were absent.
  for (int32_t v : expected) if (!made.Characters().Contains(v)) ADD_FAILURE() << "missing " << std::hex << v;
  ASSERT_EQ(made.Characters().Count(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(made.Characters()[int32_t(i)], expected[i]) << i;

  // A web font is not read: nothing is added.
  const std::string woff2 = fFolder / "font.woff2";
  // The file is the 4-byte WOFF2 signature and 60 zero bytes, 64 in all. The zeros are built by
  // count because a string literal would end at the first one.
  std::ofstream(woff2, std::ios::binary) << std::string("wOF2") + std::string(60, '\0');
  ChooseFile(woff2);
  EXPECT_ANY_THROW(fForm->btnFontBasedClick());
  EXPECT_EQ(fForm->TheFontTemplates->Count(), 4);
}

TEST_F(TemplateEditorForm, AdvancedWritesTheRatiosIntoTheActiveTemplateOnOk) {
  AddNew();
  // The timer has to be set before the click: the click runs the modal dialog's own event loop and
  // returns only when it closes, so the timer fires while the dialog is open.
  QTimer::singleShot(0, [] {
    // The cast gives null if no window or a different one is modal, and then nothing is touched.
    auto* ratios = dynamic_cast<TGuidelineRatioForm*>(QApplication::activeModalWidget());
    if (ratios == nullptr) return;
    ratios->cbCaptionPosition->setCurrentIndex(kCaptionLeft);
    ratios->edRatioCaption->setValue(12.6);
    ratios->btnOk->click();
  });
  fForm->btnAdvanced->click();
  EXPECT_EQ(fForm->ActiveFontTemplate()->CellCaptionPosition, kCaptionLeft);
  EXPECT_DOUBLE_EQ(fForm->ActiveFontTemplate()->CellRatioCaption, 12.6);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

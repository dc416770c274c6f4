// The completed-template step: pages from files (queued, one per idle
// turn), from multi-page TIFFs and from the clipboard; the replace and size
// questions; the page list.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QImageReader>
#include <QPainter>
#include <filesystem>
#include <functional>

#include "app/controls/scan_dialog.h"
#include "app/support/recording_paint_device.h"
#include "platform/image_test_support.h"
#include "runtime/threads/thread_ex.h"

#include <dlfcn.h>

// SANE's test backend keeps its read buffer when a scan ends early; it
// stays loaded (so that the leak check can name it) and is left out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test\n"; }
#include "support/file_drop.h"
#include "support/font_step_support.h"
#include "support/main_form_fixture.h"
#include "support/settled_sane.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::HandledExceptions;

// Answers the message boxes in turn and notes, for each, the width of the
// page on show when it was asked.
class TScriptedPresenter : public IMessageDialogPresenter {
 public:
  TScriptedPresenter(const TMainFormQuillane& aForm, std::vector<TModalResult> aAnswers)
      : fForm(aForm), fAnswers(std::move(aAnswers)) {}
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    Messages.push_back(aRequest.Msg);
    Buttons.push_back(aRequest.Buttons);
    WidthOnShow.push_back(fForm.FTemplateImage.Width());
    return Messages.size() <= fAnswers.size() ? fAnswers[Messages.size() - 1] : mrCancel;
  }
  std::vector<std::string> Messages;
  std::vector<TMsgDlgButtons> Buttons;
  std::vector<int32_t> WidthOnShow;

 private:
  const TMainFormQuillane& fForm;
  std::vector<TModalResult> fAnswers;
};

using TOpenTogether = std::function<void(const std::vector<std::string>&)>;

class CompletedTemplate : public testing::TMainFormFixture {
 protected:
  // Brings aFiles in together with aOpen and runs the queue, answering the
  // message boxes with aAnswers (then Cancel); the first box must be
  // aMessage, with OK and Cancel.
  std::shared_ptr<TScriptedPresenter> OpenTogether(const TOpenTogether& aOpen, const std::vector<std::string>& aFiles,
                                                   std::vector<TModalResult> aAnswers, const std::string& aMessage) {
    auto presenter = std::make_shared<TScriptedPresenter>(*fForm, std::move(aAnswers));
    SetMessageDialogPresenter(presenter);
    aOpen(aFiles);
    OpenQueued();
    EXPECT_FALSE(presenter->Messages.empty());
    if (!presenter->Messages.empty()) {
      EXPECT_EQ(presenter->Messages[0], aMessage);
      EXPECT_EQ(presenter->Buttons[0], (TMsgDlgButtons{mbOK, mbCancel}));
    }
    return presenter;
  }
};

// The colour of a stored page's temporary PNG.
TColor32 StoredColor(const TMPPage& aPage) {
  TBitmap32 stored;
  LoadImageFile(aPage.TmpFilename(), stored);
  return stored.Pixel(stored.Width() / 2, stored.Height() / 2) | 0xFF000000u;
}

constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kGreen = 0xFF00FF00u;
constexpr TColor32 kBlue = 0xFF0000FFu;

// Brings aFiles in together as a person would: chosen at once in the Load
// dialog of aLoad, or dropped on the window.
void LoadTogether(QPushButton* aLoad, const std::vector<std::string>& aFiles) {
  SetFileDialogHook([aFiles](TFileDialog& aDialog) {
    aDialog.FileName = aFiles.front();
    aDialog.Files = aFiles;
    return true;
  });
  aLoad->click();
  SetFileDialogHook({});
}
void DropTogether(QWidget* aWindow, const std::vector<std::string>& aFiles) {
  QList<QUrl> urls;
  for (const std::string& file : aFiles) urls << QUrl::fromLocalFile(QString::fromStdString(file));
  ASSERT_TRUE(testing::DropUrls(aWindow, urls));
}

TEST_F(CompletedTemplate, DroppedFilesFillThePagesInOrderWithoutAQuestion) {
  ChooseTemplate(3);
  GiveFont();
  AnswerWarnings(true);
  const std::vector<std::string> files = {PageFile("a.png", 1500, 2500, kRed), PageFile("b.png", 1501, 2500, kGreen),
                                          PageFile("c.png", 1502, 2500, kBlue)};
  for (const std::string& file : files) fForm->FilesToBeOpened->Add(file);
  OpenQueued();
  EXPECT_TRUE(Warnings.empty());
  EXPECT_TRUE(HandledExceptions().empty());
  const TColor32 colors[] = {kRed, kGreen, kBlue};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Line(i), "Page " + std::to_string(i + 1) + " - " + std::to_string(1500 + i) + " x 2500");
    ASSERT_TRUE(Page(i).Valid());
    EXPECT_FALSE(Page(i).Changed());
    EXPECT_EQ(Page(i).OrgFilename(), files[static_cast<size_t>(i)]);
    EXPECT_EQ(StoredColor(Page(i)), colors[i]) << i;
  }
  EXPECT_EQ(fForm->FMPPages->ItemIndex, 2);
  EXPECT_EQ(fForm->lbCompletedTemplate->currentIndex().row(), 2);
  EXPECT_EQ(Caption(), " Preview - c.png ");
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsCompletedTemplateMP);
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  EXPECT_TRUE(fForm->btnFontGenerate->isEnabled());
}

// Several page files opened together with the one-page template: the
// person is told which one is read and which are not before any page is
// replaced; Cancel leaves everything as it was, OK reads the first only.
class OnePageTemplate : public CompletedTemplate {
 protected:
  void SetUp() override {
    CompletedTemplate::SetUp();
    fForm->cbTemplateEmpty->setCurrentIndex(0);
    ASSERT_EQ(fForm->ActiveFontTemplate->Name(), "Basic Character Set");
    ASSERT_EQ(fForm->LogicalTotalPages, 1);
  }
  void TearDown() override {
    SetMessageDialogPresenter(nullptr);
    SetFileDialogHook({});
    CompletedTemplate::TearDown();
  }
  // aOpen brings page1.png and page2.png in together.
  void OnlyTheFirstIsReadAfterTheMessage(const TOpenTogether& aOpen) {
    const std::vector<std::string> files = {PageFile("page1.png", 50, 70, kGreen),
                                            PageFile("page2.png", 60, 80, kBlue)};
    const std::string message =
        "The selected template 'Basic Character Set' has one page, but 2 page images were opened together. Only "
        "'page1.png' will be read; 'page2.png' will not be read.\r\n\r\nIf the pages were printed from a "
        "template with more pages, choose Cancel, select that template and open the pages again.";
    fForm->FilesToBeOpened->Add(PageFile("old.png", 40, 60, kRed));
    OpenQueued();
    GiveFont();
    fForm->TheFullFontName2 = "My Hand";
    fForm->FIsNewGeneratedFont = true;
    TFontContainer* font = fForm->fFontContainer.get();

    auto presenter = OpenTogether(aOpen, files, {mrCancel}, message);
    ASSERT_EQ(presenter->Messages.size(), 1u);
    EXPECT_EQ(presenter->WidthOnShow[0], 40);
    // Cancel: the old page, its caption and the font stay; nothing waits.
    EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
    EXPECT_EQ(Caption(), " Preview - old.png ");
    EXPECT_EQ(fForm->fFontContainer.get(), font);
    EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);

    // OK: then the font's question, then the first file only.
    presenter = OpenTogether(aOpen, files, {mrOk, mrNo}, message);
    ASSERT_EQ(presenter->Messages.size(), 2u);
    EXPECT_EQ(presenter->Messages[1],
              "Do you want to save the font 'My Hand' before the new template page discards it?");
    EXPECT_EQ(presenter->WidthOnShow, (std::vector<int32_t>{40, 40}));
    EXPECT_EQ(fForm->FTemplateImage.Width(), 50);
    EXPECT_EQ(fForm->FTemplateImage.Pixel(5, 5) | 0xFF000000u, kGreen);
    EXPECT_EQ(Caption(), " Preview - page1.png ");
    EXPECT_EQ(fForm->fFontContainer, nullptr);
    EXPECT_TRUE(HandledExceptions().empty());
  }
};

TEST_F(OnePageTemplate, TwoFilesLoadedTogetherSayWhichOneIsRead) {
  OnlyTheFirstIsReadAfterTheMessage(
      [this](const std::vector<std::string>& aFiles) { LoadTogether(fForm->btnCompletedTemplateLoadSP, aFiles); });
}

TEST_F(OnePageTemplate, TwoFilesDroppedTogetherSayWhichOneIsRead) {
  OnlyTheFirstIsReadAfterTheMessage(
      [this](const std::vector<std::string>& aFiles) { DropTogether(fForm.get(), aFiles); });
}

// A file manager names a file by its bytes, percent-encoded in the URL it
// drops: a name that is not valid UTF-8 (Latin-1 "\xE9", a stray "\xFF")
// is the file's own name still, and its page loads, as one in UTF-8 does.
TEST_F(CompletedTemplate, ADroppedPageLoadsWhateverTheBytesOfItsName) {
  ChooseTemplate(2);
  std::vector<std::string> files;
  for (const std::string name : {"page \xE9t\xE9 \xFF.png", "page \xC3\xA9t\xC3\xA9.png"}) {
    const std::string file = fFolder / name;
    std::filesystem::rename(PageFile("p.png", 40 + static_cast<int32_t>(files.size()), 60, kRed), file);
    files.push_back(file);
  }
  QList<QUrl> urls;
  for (const std::string& file : files)
    urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(file).toPercentEncoding("/"));
  ASSERT_TRUE(testing::DropUrls(fForm.get(), urls));
  EXPECT_EQ(fForm->FilesToBeOpened->Strings(), files);
  OpenQueued();
  EXPECT_TRUE(HandledExceptions().empty());
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(Page(i).Valid()) << i;
    EXPECT_EQ(Page(i).OrgFilename(), files[static_cast<size_t>(i)]);
    EXPECT_EQ(Line(i), "Page " + std::to_string(i + 1) + " - " + std::to_string(40 + i) + " x 60");
  }
}

TEST_F(CompletedTemplate, TheMessageNamesFiveUnreadFilesAndCountsTheRest) {
  struct TCase {
    int32_t Files;
    const char* Unread;
  };
  ChooseTemplate(1);
  for (const TCase& c : {TCase{3, "'2.png' and '3.png'"},
                         {6, "'2.png', '3.png', '4.png', '5.png' and '6.png'"},
                         {8, "'2.png', '3.png', '4.png', '5.png', '6.png' and 2 more"}}) {
    for (int32_t i = 1; i <= c.Files; ++i) fForm->FilesToBeOpened->Add(fFolder / (std::to_string(i) + ".png"));
    auto presenter = std::make_shared<TScriptedPresenter>(*fForm, std::vector<TModalResult>{mrCancel});
    SetMessageDialogPresenter(presenter);
    OpenQueued();
    SetMessageDialogPresenter(nullptr);
    ASSERT_EQ(presenter->Messages.size(), 1u) << c.Files;
    EXPECT_EQ(presenter->Messages[0],
              "The selected template 'Test 1' has one page, but " + std::to_string(c.Files) +
                  " page images were opened together. Only '1.png' will be read; " + c.Unread +
                  " will not be read.\r\n\r\nIf the pages were printed from a template with more pages, choose "
                  "Cancel, select that template and open the pages again.");
  }
  EXPECT_TRUE(HandledExceptions().empty());
}

TEST_F(CompletedTemplate, TiffFramesFillTheFollowingPages) {
  struct TCase {
    const char* Name;
    int32_t Start;
    int32_t Filled;  // pages filled from Start
  };
  for (const TCase& c : {TCase{"scan.tif", 1, 3}, {"SCAN.TIF", 1, 3}, {"scan.tiff", 2, 2}}) {
    NewForm();
    ChooseTemplate(4);
    std::vector<test_support::TTiffPage> frames(3);
    const TColor32 colors[] = {kRed, kGreen, kBlue};
    for (size_t i = 0; i < 3; ++i) frames[i].Bitmap = test_support::SolidBitmap(40, 60, colors[i], colors[i]);
    const std::string file = fFolder / c.Name;
    test_support::WriteTiff(file, frames);
    fForm->FMPPages->ItemIndex = c.Start;
    fForm->FilesToBeOpened->Add(file);
    OpenQueued();
    ASSERT_TRUE(HandledExceptions().empty()) << HandledExceptions().front();
    for (int32_t page = 0; page < 4; ++page) {
      const bool filled = page >= c.Start && page < c.Start + c.Filled;
      EXPECT_EQ(Page(page).Valid(), filled) << c.Name << page;
      if (filled) {
        EXPECT_EQ(StoredColor(Page(page)), colors[page - c.Start]) << c.Name << page;
        EXPECT_EQ(Line(page), "Page " + std::to_string(page + 1) + " - 40 x 60");
      }
    }
    // The last filled page stays selected, and it is the one on show.
    EXPECT_EQ(fForm->FMPPages->ItemIndex, c.Start + c.Filled - 1) << c.Name;
    EXPECT_EQ(fForm->lbCompletedTemplate->currentIndex().row(), c.Start + c.Filled - 1);
    EXPECT_EQ(fForm->FTemplateImage.Pixel(5, 5) | 0xFF000000u, colors[c.Filled - 1]);
  }
}

TEST_F(CompletedTemplate, ASingleFrameKeepsItsPageSelectedSoRotatingStoresTheRightPage) {
  ChooseTemplate(3);
  fForm->FilesToBeOpened->Add(PageFile("one.jpg", 40, 60, kRed));
  OpenQueued();
  EXPECT_EQ(fForm->FMPPages->ItemIndex, 0);
  fForm->FPreviewFrame->btnCompletedTemplateRotate180Click();
  EXPECT_TRUE(Page(0).Valid());
  EXPECT_FALSE(Page(1).Valid());
  EXPECT_EQ(Line(1), "Page 2 - <empty>");
}

// One file onto a filled page: the question names the page, and the file
// goes to the selected page (No keeps it) whatever page is filled first.
TEST_F(CompletedTemplate, OneFileOntoAFilledPageAsksAndNoKeepsThePage) {
  for (const bool yes : {false, true}) {
    NewForm();
    ChooseTemplate(3);
    fForm->FMPPages->ItemIndex = 1;
    fForm->FilesToBeOpened->Add(PageFile("first.png", 40, 60, kRed));
    OpenQueued();
    ASSERT_EQ(StoredColor(Page(1)), kRed);
    Warnings.clear();
    AnswerWarnings(yes);
    fForm->FilesToBeOpened->Add(PageFile("second.png", 40, 60, kGreen));
    OpenQueued();
    ASSERT_EQ(Warnings.size(), 1u) << yes;
    EXPECT_EQ(Warnings[0].Caption, "Confirm replace template");
    EXPECT_EQ(Warnings[0].Message,
              "You are about to replace page 2 of the completed template. Do you want to continue?");
    EXPECT_TRUE(Warnings[0].YesNo);
    EXPECT_EQ(StoredColor(Page(1)), yes ? kGreen : kRed) << yes;
    EXPECT_FALSE(Page(0).Valid());
    EXPECT_FALSE(Page(2).Valid());
    EXPECT_EQ(fForm->FMPPages->ItemIndex, 1);
  }
}

// Three files opened or dropped together onto the two-page template with
// both pages filled and page 2 selected: one message says where each goes
// and which is not read, before anything changes, also when the replace
// question was switched off. Cancel keeps everything; OK fills pages 1 and
// 2 with the first two files.
class PageSet : public CompletedTemplate {
 protected:
  void TearDown() override {
    SetMessageDialogPresenter(nullptr);
    SetFileDialogHook({});
    CompletedTemplate::TearDown();
  }
  void ReadFromPageOne(const TOpenTogether& aOpen) {
    ChooseTemplate(2);
    fForm->FilesToBeOpened->Add(PageFile("old1.png", 40, 60, kRed));
    fForm->FilesToBeOpened->Add(PageFile("old2.png", 41, 60, kRed));
    OpenQueued();
    ASSERT_TRUE(Page(0).Valid() && Page(1).Valid());
    SelectPage(1);
    GiveFont();
    const std::vector<std::string> files = {PageFile("a.png", 50, 70, kGreen), PageFile("b.png", 51, 70, kBlue),
                                            PageFile("c.png", 52, 70, kRed)};
    const std::string message =
        "The selected template 'Test 2' has 2 pages, and 3 page images were opened together. They are read in "
        "order from page 1: 'a.png' into page 1 and 'b.png' into page 2. The images now on pages 1 and 2 are "
        "replaced. 'c.png' will not be read.\r\n\r\nChoose Cancel to keep the pages as they are.";
    const std::string stored[] = {Page(0).TmpFilename(), Page(1).TmpFilename()};
    TFontContainer* font = fForm->fFontContainer.get();

    auto presenter = OpenTogether(aOpen, files, {mrCancel}, message);
    ASSERT_EQ(presenter->Messages.size(), 1u);
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(Page(i).TmpFilename(), stored[i]) << i;
    EXPECT_EQ(fForm->FTemplateImage.Width(), 41);
    EXPECT_EQ(Caption(), " Preview - old2.png ");
    EXPECT_EQ(fForm->FMPPages->ItemIndex, 1);
    EXPECT_EQ(fForm->fFontContainer.get(), font);
    EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);

    presenter = OpenTogether(aOpen, files, {mrOk}, message);
    EXPECT_EQ(presenter->Messages.size(), 1u);
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(Line(0), "Page 1 - 50 x 70");
    EXPECT_EQ(Line(1), "Page 2 - 51 x 70");
    EXPECT_EQ(Page(0).OrgFilename(), files[0]);
    EXPECT_EQ(Page(1).OrgFilename(), files[1]);
    EXPECT_EQ(StoredColor(Page(0)), kGreen);
    EXPECT_EQ(StoredColor(Page(1)), kBlue);
    EXPECT_EQ(fForm->FMPPages->ItemIndex, 1);
    EXPECT_EQ(fForm->lbCompletedTemplate->currentIndex().row(), 1);
    EXPECT_EQ(Caption(), " Preview - b.png ");
    EXPECT_EQ(fForm->fFontContainer, nullptr);
    EXPECT_TRUE(HandledExceptions().empty());
  }
  void SelectPage(int32_t aLine) {
    fForm->lbCompletedTemplate->setCurrentIndex(fForm->lbCompletedTemplateLines->index(aLine));
    ASSERT_EQ(fForm->FMPPages->ItemIndex, aLine);
  }
};

TEST_F(PageSet, FilesOpenedTogetherFillThePagesFromPageOneAfterOneMessage) {
  AppSettings().WarnBeforeReplacePage = true;
  AnswerWarnings(false);
  ReadFromPageOne(
      [this](const std::vector<std::string>& aFiles) { LoadTogether(fForm->btnCompletedTemplateLoadMP, aFiles); });
}

TEST_F(PageSet, FilesDroppedTogetherFillThePagesFromPageOneAfterOneMessage) {
  // Switching the replace question off does not silence the message.
  AppSettings().WarnBeforeReplacePage = false;
  ReadFromPageOne([this](const std::vector<std::string>& aFiles) { DropTogether(fForm.get(), aFiles); });
}

// Two files dropped onto filled pages over an unsaved font: Yes to saving
// it, then Cancel in the save dialog, reads nothing, and the list stays on
// the page the preview shows.
TEST_F(PageSet, ACancelledSaveKeepsTheListOnThePageShown) {
  ChooseTemplate(2);
  fForm->FilesToBeOpened->Add(PageFile("old1.png", 40, 60, kRed));
  fForm->FilesToBeOpened->Add(PageFile("old2.png", 41, 60, kRed));
  OpenQueued();
  SelectPage(1);
  GiveFont();
  fForm->TheFullFontName2 = "My Hand";
  fForm->FIsNewGeneratedFont = true;
  SetFileDialogHook([](TFileDialog&) { return false; });
  auto presenter = std::make_shared<TScriptedPresenter>(*fForm, std::vector<TModalResult>{mrOk, mrYes});
  SetMessageDialogPresenter(presenter);
  DropTogether(fForm.get(), {PageFile("a.png", 50, 70, kGreen), PageFile("b.png", 51, 70, kBlue)});
  OpenQueued();
  ASSERT_EQ(presenter->Messages.size(), 2u);
  EXPECT_EQ(presenter->Messages[1], "Do you want to save the font 'My Hand' before the new template page discards it?");
  EXPECT_NE(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 41);
  EXPECT_EQ(Caption(), " Preview - old2.png ");
  EXPECT_EQ(fForm->FMPPages->ItemIndex, 1);
  EXPECT_EQ(fForm->lbCompletedTemplate->currentIndex().row(), 1);
  EXPECT_EQ(Line(0), "Page 1 - 40 x 60");
}

// What the message says of sets that replace nothing, leave frames of a
// multi-frame file out or replace only some pages; a set that fits empty
// pages asks nothing.
TEST_F(PageSet, TheMessageSaysWhatIsReplacedAndWhatIsNotRead) {
  struct TCase {
    const char* Name;
    int32_t Pages;
    std::vector<int32_t> Filled;     // pages holding an image first (from 0)
    std::vector<std::string> Files;  // "scan.tif" has three frames
    std::string Said;                // after "They are read in order from page 1: "; empty: no message
    std::vector<int32_t> Colors;     // of each page afterwards, indexes of colors (-1: as before)
  };
  const std::vector<TCase> cases = {
      {"fits empty pages", 3, {}, {"a.png", "b.png"}, "", {0, 3, -1}},
      {"unread only", 2, {}, {"a.png", "b.png", "c.png", "d.png"},
       "'a.png' into page 1 and 'b.png' into page 2. 'c.png' and 'd.png' will not be read.", {0, 3}},
      {"one page replaced", 3, {1}, {"a.png", "b.png"},
       "'a.png' into page 1 and 'b.png' into page 2. The images now on page 2 are replaced.", {0, 3, -1}},
      {"frames", 4, {3}, {"a.png", "scan.tif", "b.png"},
       "'a.png' into page 1 and 'scan.tif' into pages 2 to 4. The images now on page 4 are replaced. 'b.png' will "
       "not be read.",
       {0, 1, 2, 3}},
      {"frames left out", 2, {}, {"scan.tif", "b.png"},
       "'scan.tif' into pages 1 and 2 (2 of its 3 frames). 'b.png' will not be read.", {1, 2}},
  };
  const TColor32 colors[] = {kRed, kGreen, kBlue, 0xFFFFFF00u};
  std::vector<test_support::TTiffPage> frames(3);
  for (size_t i = 0; i < 3; ++i) frames[i].Bitmap = test_support::SolidBitmap(40, 60, colors[i + 1], colors[i + 1]);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewForm();
    ChooseTemplate(c.Pages);
    for (const int32_t page : c.Filled) {
      fForm->FMPPages->ItemIndex = page;
      fForm->FilesToBeOpened->Add(PageFile("old.png", 30, 60, 0xFF000000u));
      OpenQueued();
    }
    std::vector<std::string> before;
    for (int32_t page = 0; page < c.Pages; ++page) before.push_back(Page(page).TmpFilename());
    for (const std::string& name : c.Files) {
      if (name == "scan.tif") {
        test_support::WriteTiff(fFolder / name, frames);
        fForm->FilesToBeOpened->Add(fFolder / name);
      } else {
        fForm->FilesToBeOpened->Add(PageFile(name, 40, 60, name == "a.png" ? colors[0] : colors[3]));
      }
    }
    auto presenter = std::make_shared<TScriptedPresenter>(*fForm, std::vector<TModalResult>{mrOk});
    SetMessageDialogPresenter(presenter);
    OpenQueued();
    SetMessageDialogPresenter(nullptr);
    ASSERT_TRUE(HandledExceptions().empty()) << HandledExceptions().front();
    if (c.Said.empty()) {
      EXPECT_TRUE(presenter->Messages.empty());
    } else {
      ASSERT_EQ(presenter->Messages.size(), 1u);
      EXPECT_EQ(presenter->Messages[0],
                "The selected template 'Test " + std::to_string(c.Pages) + "' has " + std::to_string(c.Pages) +
                    " pages, and " + std::to_string(c.Files.size()) +
                    " page images were opened together. They are read in order from page 1: " + c.Said +
                    "\r\n\r\nChoose Cancel to keep the pages as they are.");
    }
    for (size_t page = 0; page < c.Colors.size(); ++page) {
      if (c.Colors[page] < 0)
        EXPECT_EQ(Page(static_cast<int32_t>(page)).TmpFilename(), before[page]) << page;
      else
        EXPECT_EQ(StoredColor(Page(static_cast<int32_t>(page))), colors[c.Colors[page]]) << page;
    }
  }
}

// The queue goes on by itself: events processed without waiting for input
// open every dropped file, one per turn.
TEST_F(PageSet, DroppedFilesOpenWithoutWaitingForInput) {
  ChooseTemplate(3);
  DropTogether(fForm.get(), {PageFile("a.png", 40, 60, kGreen), PageFile("b.png", 40, 60, kGreen),
                             PageFile("c.png", 40, 60, kGreen)});
  EXPECT_FALSE(Page(0).Valid());  // nothing is opened during the drop
  for (int i = 0; i < 20 && fForm->FilesToBeOpened->Count() > 0; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);
  for (int32_t page = 0; page < 3; ++page) EXPECT_TRUE(Page(page).Valid()) << page;
  EXPECT_TRUE(HandledExceptions().empty());
}

// A large page decodes while the window's event loop goes on under the busy
// cursor: a timer on the window's thread fires during the load (the old
// page still on show), and the cursor is back once the page is there.
TEST_F(CompletedTemplate, APageDecodesWhileTheWindowPaintsUnderABusyCursor) {
  ChooseTemplate(1);
  const std::string page = PageFile("letter.png", 2550, 3300, kGreen);
  int ticks = 0;
  int busyTicks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (fForm->FTemplateImage.Width() == 2550) return;
    ++ticks;
    const QCursor* cursor = QApplication::overrideCursor();
    busyTicks += cursor != nullptr && cursor->shape() == Qt::WaitCursor;
  });
  timer.start(0);
  fForm->FilesToBeOpened->Add(page);
  OpenQueued();
  timer.stop();
  EXPECT_EQ(fForm->FTemplateImage.Width(), 2550);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(busyTicks, ticks);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A file that cannot be read still raises, and the cursor comes back.
  fForm->FilesToBeOpened->Add(fFolder / "missing.png");
  EXPECT_ANY_THROW(OpenQueued());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 2550);
}

// Another worker of the program: its body runs aCall on the window's thread
// through the main-thread queue, as a generation's end does.
class TQueuingWorker final : public TThreadEx {
  QUILLANE_CLASS(TQueuingWorker, TThreadExClass)

 public:
  explicit TQueuingWorker(std::function<void()> aCall)
      : TThreadEx("TQueuingWorker", false, false), fCall(std::move(aCall)) {}

 protected:
  void Execute() override { Synchronize(fCall, "QueuedCall"); }

 private:
  const std::function<void()> fCall;
};

// The page's workers run aHook before each piece of work while it lives.
struct TPageWorkSeam {
  explicit TPageWorkSeam(std::function<void()> aHook) { SetPageWorkHook(std::move(aHook)); }
  ~TPageWorkSeam() { SetPageWorkHook({}); }
  TPageWorkSeam(const TPageWorkSeam&) = delete;
  TPageWorkSeam& operator=(const TPageWorkSeam&) = delete;
};

// Runs the window's events until aDone, at most a bounded number of turns,
// letting the loop wait between them as the program's does (an idle turn
// is queued just before the loop waits); a ticking timer ends each wait.
void RunEventsUntil(const std::function<bool()>& aDone) {
  QTimer ticks;
  ticks.start(5);
  for (int i = 0; i < 400 && !aDone(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// While a page is decoded, stored and scaled, the window's thread serves
// other workers' calls. One that replaces the page on show, each time a
// piece of the work begins, changes nothing the workers read: the stored
// page, its line, the preview and the page the form shows afterwards are
// all the loaded one.
TEST_F(CompletedTemplate, CallsFromOtherWorkersDuringTheWorkLeaveThePageItReadsAlone) {
  ChooseTemplate(2);
  const std::string file = PageFile("green.png", 300, 400, kGreen);
  int served = 0;
  const TPageWorkSeam seam([&] {
    TThreadExPtr<TQueuingWorker> other = CreateThreadEx<TQueuingWorker>([&] {
      TBitmap32 replacement(50, 50);
      replacement.Clear(kBlue);
      fForm->FTemplateImage = std::move(replacement);
      ++served;
    });
    other->WaitFor(INFINITE);
    other->Terminate();
  });
  fForm->FilesToBeOpened->Add(file);
  OpenQueued();
  EXPECT_EQ(served, 3);  // decoding, storing, scaling for the preview
  ASSERT_TRUE(Page(0).Valid());
  EXPECT_EQ(StoredColor(Page(0)), kGreen);
  EXPECT_EQ(Line(0), "Page 1 - 300 x 400");
  const QImage shown = fForm->FPreviewFrame->ppTemplateCompleted->ShownPage().toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) | 0xFF000000u, kGreen);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 300);
  EXPECT_EQ(fForm->FTemplateImage.Pixel(5, 5) | 0xFF000000u, kGreen);
  EXPECT_TRUE(HandledExceptions().empty());
}

// A close of the window while a page's worker runs waits for it: the
// window stays open, the page comes in whole, then the window closes at
// the next idle turn and opens none of the files still queued.
TEST_F(CompletedTemplate, ACloseDuringALoadWaitsForTheWorkerThenClosesTheWindow) {
  ChooseTemplate(2);
  fForm->show();
  const std::vector<std::string> files = {PageFile("a.png", 300, 400, kGreen), PageFile("b.png", 300, 400, kBlue)};
  std::vector<bool> openAfterClose;
  const TPageWorkSeam seam([&] {
    if (!openAfterClose.empty()) return;
    Synchronize([&] {
      fForm->close();
      openAfterClose.push_back(fForm->isVisible());
    });
  });
  DropTogether(fForm.get(), files);
  RunEventsUntil([&] { return !fForm->isVisible(); });
  EXPECT_EQ(openAfterClose, std::vector<bool>{true});
  EXPECT_FALSE(fForm->isVisible());
  EXPECT_FALSE(fForm->PageWorkUnderway());
  ASSERT_TRUE(Page(0).Valid());
  EXPECT_EQ(StoredColor(Page(0)), kGreen);
  EXPECT_EQ(Line(0), "Page 1 - 300 x 400");
  EXPECT_FALSE(Page(1).Valid());
  EXPECT_TRUE(HandledExceptions().empty());
}

// Files queued while a dialog is modal (the font's generation reads the
// pages from one) wait until it has closed.
TEST_F(CompletedTemplate, QueuedFilesWaitWhileADialogIsModal) {
  ChooseTemplate(2);
  const std::string file = PageFile("a.png", 40, 60, kGreen);
  QDialog dialog(fForm.get());
  int turns = 0;
  bool openedInside = false;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (turns++ == 0) DropTogether(fForm.get(), {file});
    openedInside = openedInside || Page(0).Valid();
    if (turns == 10) dialog.reject();
  });
  ticks.start(10);
  dialog.exec();
  ticks.stop();
  EXPECT_EQ(turns, 10);
  EXPECT_FALSE(openedInside);
  RunEventsUntil([&] { return Page(0).Valid(); });
  EXPECT_TRUE(Page(0).Valid());
  EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);
}

// Letter pages as scanners give them: the preview draws every one of them,
// at fit and at 100 %. At 600 dpi the page holds more 32-bit pixels than
// the toolkit decodes at once (128 MB); with that limit lowered to 16 MB, a
// 300 dpi page passes it too, so the preview must draw a scaled copy rather
// than count on a higher limit. The page is white with a black square in
// its middle: the preview's middle is black, its corners white.
TEST_F(CompletedTemplate, LargePagesShowInThePreviewAtFitAndAtFullSize) {
  ChooseTemplate(1);
  TPagePreview& preview = *fForm->FPreviewFrame->ppTemplateCompleted;
  preview.resize(300, 400);
  const int savedLimit = QImageReader::allocationLimit();
  struct TCase {
    int32_t Dpi;
    int AllocationLimit;
  };
  for (const TCase& c : {TCase{600, savedLimit}, TCase{300, 16}}) {
    SCOPED_TRACE(c.Dpi);
    QImageReader::setAllocationLimit(c.AllocationLimit);
    const int32_t width = 17 * c.Dpi / 2;
    const int32_t height = 11 * c.Dpi;
    fForm->FTemplateImage.SetSize(width, height);
    fForm->FTemplateImage.Clear(0xFFFFFFFFu);
    fForm->FTemplateImage.FillRectS(width * 2 / 5, height * 2 / 5, width * 3 / 5, height * 3 / 5, 0xFF000000u);
    fForm->UpdateCompletedTemplate();
    for (const bool fit : {true, false}) {
      if (fit)
        preview.SetZoomState(zsZoomToFit);
      else
        preview.SetZoom(100);
      const QImage shown = preview.ShownPage().toImage();
      ASSERT_FALSE(shown.isNull());
      EXPECT_EQ(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 0) << fit;
      EXPECT_EQ(qGray(shown.pixel(shown.width() / 10, shown.height() / 2)), 255) << fit;
      EXPECT_EQ(qGray(shown.pixel(shown.width() / 2, shown.height() / 10)), 255) << fit;
    }
  }
  QImageReader::setAllocationLimit(savedLimit);
  fForm->FTemplateImage.SetSize(0, 0);
}

// A page with more pixels than the preview shows reaches it as a reduced
// copy made on the worker: the recorded page draws an image just large
// enough for the largest zoom of the list, never the page itself.
TEST_F(CompletedTemplate, ThePreviewReceivesAReducedCopyOfALargePageDrawnByTheWorker) {
  ChooseTemplate(1);
  TPagePreview& preview = *fForm->FPreviewFrame->ppTemplateCompleted;
  // Tall and narrow: as many pixels as a 1,200 dpi page has across its
  // height, few enough to stay cheap.
  fForm->FTemplateImage.SetSize(400, 13200);
  fForm->FTemplateImage.Clear(0xFFFFFFFFu);
  const int64_t played = preview.PagesPlayedToShow();
  fForm->UpdateCompletedTemplate();
  ASSERT_EQ(preview.PageCount(), 1);
  // Shown as the worker drew it: the window's thread never plays the page.
  EXPECT_EQ(preview.PagesPlayedToShow(), played);
  EXPECT_FALSE(preview.ShownPage().isNull());
  testing::TRecordingPaintDevice device;
  QPainter painter(&device);
  preview.PlayPage(0, painter, QRectF(0, 0, device.width(), device.height()));
  painter.end();
  const std::vector<testing::TRecordedItem> pictures = device.OfKind(testing::TRecordedKind::Picture);
  ASSERT_EQ(pictures.size(), 1u);
  const QSize copy = pictures[0].PictureSize;
  // The page fills the paper's height (1123 screen pixels) at 400 %.
  const int mostHeight = 1123 * 4;
  EXPECT_EQ(copy.height(), mostHeight);
  EXPECT_NEAR(copy.width(), 400.0 * mostHeight / 13200, 1.0);
  fForm->FTemplateImage.SetSize(0, 0);
}

TEST_F(CompletedTemplate, SmallPagesWarnOnce) {
  ChooseTemplate(1);
  AppSettings().WarnBeforeTemplatePageTooSmall = true;
  AnswerWarnings(true);
  struct TCase {
    int32_t Width;
    int32_t Height;
    bool Warns;
  };
  for (const TCase& c : {TCase{1500, 2500, false}, {1499, 2500, true}, {1500, 2499, true}}) {
    Warnings.clear();
    fForm->FilesToBeOpened->Add(PageFile("page.bmp", c.Width, c.Height, kRed));
    OpenQueued();
    ASSERT_EQ(Warnings.size(), c.Warns ? 1u : 0u) << c.Width << "x" << c.Height;
    if (c.Warns) {
      EXPECT_EQ(Warnings[0].Caption, "Template page dimensions");
      EXPECT_FALSE(Warnings[0].YesNo);
      EXPECT_EQ(Warnings[0].Message,
                "The dimensions of the image of the template page (" + std::to_string(c.Width) + " x " +
                    std::to_string(c.Height) +
                    ") do not meet the recommended minimum of a 300 dpi scan resolution (around 2500 x 3500 "
                    "pixels), and as a result your generated font will lack the finer details.");
    }
  }
  EXPECT_EQ(fForm->pcMain->currentWidget(), fForm->tsCompletedTemplateSP);
}

TEST_F(CompletedTemplate, PasteReplacesTheShownPageWithoutAQuestion) {
  ChooseTemplate(2);
  fForm->FilesToBeOpened->Add(PageFile("first.png", 40, 60, kRed));
  OpenQueued();
  const std::string before = Page(0).TmpFilename();
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  QGuiApplication::clipboard()->setImage(picture);
  GiveFont();
  AnswerWarnings(false);
  fForm->actPasteFromClipBoard->trigger();
  EXPECT_TRUE(Warnings.empty());
  EXPECT_EQ(Caption(), " Preview - Clipboard ");
  EXPECT_EQ(Line(0), "Page 1 - 30 x 20");
  EXPECT_NE(Page(0).TmpFilename(), before);
  EXPECT_FALSE(std::filesystem::exists(before));
  EXPECT_EQ(StoredColor(Page(0)), kBlue);
  EXPECT_EQ(fForm->fFontContainer, nullptr);
}

// A new page drops the generated font: an unsaved one asks first, on every
// road to a new page, in words that say what discards it.
TEST_F(CompletedTemplate, ANewPageOverAnUnsavedFontAsksToSaveItFirst) {
  ChooseTemplate(1);
  const int32_t chosen = fForm->cbTemplateEmpty->currentIndex();
  ASSERT_GT(chosen, 0);
  AppSettings().WarnBeforeEmptyTemplateChange = false;
  AppSettings().WarnInformLoad = false;
  fForm->FilesToBeOpened->Add(PageFile("old.png", 40, 60, kRed));
  OpenQueued();
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 255));
  QGuiApplication::clipboard()->setImage(picture);
  const std::string newPage = PageFile("new.png", 50, 70, kGreen);
  const std::string onNewPage = "Do you want to save the font 'My Hand' before the new template page discards it?";
  struct TRoad {
    const char* Name;
    std::function<void()> Go;
    std::string Question;
  };
  const std::vector<TRoad> roads = {
      {"load",
       [&] {
         fForm->FilesToBeOpened->Add(newPage);
         OpenQueued();
       },
       onNewPage},
      {"paste", [&] { fForm->actPasteFromClipBoard->trigger(); }, onNewPage},
      // Cancel ends the command before the scanner is reached.
      {"scan", [&] { fForm->btnCompletedTemplateScanClick(); }, onNewPage},
      {"rotate", [&] { fForm->FPreviewFrame->btnCompletedTemplateRotate180Click(); },
       "Do you want to save the font 'My Hand' before turning the template page discards it?"},
      {"template", [&] { fForm->cbTemplateEmpty->setCurrentIndex(0); },
       "Do you want to save the font 'My Hand' before selecting the template 'Basic Character Set' discards it?"},
  };
  auto unsavedFont = [this] {
    GiveFont();
    fForm->TheFullFontName2 = "My Hand";
    fForm->FIsNewGeneratedFont = true;
  };
  // Cancel keeps the page and the font.
  for (const TRoad& road : roads) {
    auto presenter = std::make_shared<testing::TRecordingPresenter>(mrCancel);
    SetMessageDialogPresenter(presenter);
    unsavedFont();
    TFontContainer* font = fForm->fFontContainer.get();
    road.Go();
    EXPECT_EQ(presenter->Messages, std::vector<std::string>{road.Question}) << road.Name;
    EXPECT_EQ(fForm->fFontContainer.get(), font) << road.Name;
    EXPECT_EQ(fForm->FTemplateImage.Width(), 40) << road.Name;
    EXPECT_EQ(fForm->cbTemplateEmpty->currentIndex(), chosen) << road.Name;
    EXPECT_EQ(fForm->LogicalTotalPages, 1) << road.Name;
  }
  const std::vector<std::string> question = {onNewPage};
  // Save whose dialog is cancelled saved nothing: the same.
  SetFileDialogHook([](TFileDialog&) { return false; });
  auto presenter = std::make_shared<testing::TRecordingPresenter>(mrYes);
  SetMessageDialogPresenter(presenter);
  roads[0].Go();
  SetFileDialogHook({});
  EXPECT_EQ(presenter->Messages, question);
  EXPECT_NE(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
  EXPECT_TRUE(fForm->FilesToBeOpened->Count() == 0);
  // Don't Save: the page comes, the font goes.
  presenter = std::make_shared<testing::TRecordingPresenter>(mrNo);
  SetMessageDialogPresenter(presenter);
  roads[0].Go();
  EXPECT_EQ(presenter->Messages, question);
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 50);
  // A saved, unchanged font goes without a question.
  GiveFont();
  fForm->FIsNewGeneratedFont = false;
  roads[1].Go();
  EXPECT_EQ(presenter->Messages.size(), 1u);
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  EXPECT_EQ(fForm->FTemplateImage.Width(), 30);
  SetMessageDialogPresenter(nullptr);
}

TEST_F(CompletedTemplate, ThePageList) {
  ChooseTemplate(3);
  const std::string file = PageFile("first.png", 40, 60, kRed);
  fForm->FilesToBeOpened->Add(file);
  OpenQueued();
  GiveFont();
  auto click = [this](int32_t aLine) {
    fForm->lbCompletedTemplate->setCurrentIndex(fForm->lbCompletedTemplateLines->index(aLine));
  };
  click(0);  // the selected line
  EXPECT_EQ(Caption(), " Preview - first.png ");
  click(2);
  EXPECT_EQ(Caption(), " Preview - Empty ");
  EXPECT_EQ(fForm->FTemplateImage.Width(), 0);
  EXPECT_EQ(fForm->FMPPages->ItemIndex, 2);
  const std::string stored = Page(0).TmpFilename();
  click(0);
  EXPECT_EQ(Caption(), " Preview - first.png ");
  EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
  // Showing a page again neither stores it anew nor drops the font.
  EXPECT_EQ(Page(0).TmpFilename(), stored);
  EXPECT_NE(fForm->fFontContainer, nullptr);
}

TEST_F(CompletedTemplate, APageThatCannotBeStoredIsReportedAndStaysChanged) {
  ChooseTemplate(2);
  const std::string file = PageFile("first.png", 40, 60, kRed);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", (fFolder / "missing").c_str(), 1);
  fForm->FilesToBeOpened->Add(file);
  OpenQueued();
  if (saved != nullptr)
    ::setenv("TMPDIR", savedValue.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_EQ(HandledExceptions().size(), 1u);
  EXPECT_NE(HandledExceptions()[0].find("temporary"), std::string::npos) << HandledExceptions()[0];
  EXPECT_FALSE(Page(0).Valid());
  EXPECT_TRUE(Page(0).Changed());
  EXPECT_EQ(Line(0), "Page 1 - 40 x 60");
  // The next turn stores it.
  fForm->UpdateCompletedTemplate();
  EXPECT_TRUE(Page(0).Valid());
}

TEST_F(CompletedTemplate, LoadQueuesTheChosenFilesAndSaveAsWritesThePage) {
  ChooseTemplate(2);
  SetFileDialogHook([this](TFileDialog& aDialog) {
    if (aDialog.Kind() == TFileDialogKind::Open) {
      EXPECT_EQ(aDialog.FilterIndex, 2);
      EXPECT_EQ(aDialog.Filter.find("emf"), std::string::npos);
      aDialog.FileName = fFolder / "x.png";
      aDialog.Files = {fFolder / "x.png", fFolder / "y.png"};
    } else {
      EXPECT_EQ(aDialog.FileName, "QuillaneTemplate1.jpg");
      aDialog.FileName = fFolder / "saved.jpg";
      aDialog.FilterIndex = 3;
    }
    return true;
  });
  fForm->btnCompletedTemplateLoadMP->click();
  EXPECT_EQ(fForm->FilesToBeOpened->Strings(), (std::vector<std::string>{fFolder / "x.png", fFolder / "y.png"}));
  EXPECT_EQ(AppSettings().LastKnownFolderSaveTemplateCompleted, fFolder.Path());
  fForm->FilesToBeOpened->Clear();
  fForm->FilesToBeOpened->Add(PageFile("first.png", 40, 60, kRed));
  OpenQueued();
  fForm->btnCompletedTemplateSaveAsMP->click();
  SetFileDialogHook({});
  TImageResolution resolution;
  TBitmap32 saved;
  LoadImageFile(fFolder / "saved.jpg", saved, &resolution);
  EXPECT_EQ(saved.Width(), 40);
  EXPECT_EQ(resolution.DpiX, 300);
  // A typed .png with the JPEG type chosen: a PNG under that name.
  SetFileDialogHook([this](TFileDialog& aDialog) {
    aDialog.FileName = fFolder / "saved.png";
    aDialog.FilterIndex = 3;
    return true;
  });
  fForm->btnCompletedTemplateSaveAsMP->click();
  SetFileDialogHook({});
  const std::vector<uint8_t> png = ReadFileBytes(fFolder / "saved.png");
  EXPECT_EQ(DetectImageFormat(png.data(), png.size()), TImageFormat::ifPng);
}

// SANE's test backend behind the scan dialog, which the test drives.
class ScanTemplate : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1")) GTEST_SKIP() << "no backend";
    ::dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    // SANE reads its configuration folder once per process.
    static testing::TTempDir config;
    config.Write("dll.conf", "test\n");
    ::setenv("SANE_CONFIG_DIR", config.Path().c_str(), 1);
    SetScanDialogSaneApi([] { return std::make_shared<testing::TSettledSane>(); });
    testing::TMainFormFixture::SetUp();
    ChooseTemplate(1);
  }
  void TearDown() override {
    SetScanDialogSaneApi({});
    if (fForm) testing::TMainFormFixture::TearDown();
  }
  // Scans from "test:0" with the read status given ("" for none).
  void Scan(const std::string& aReadStatus) {
    auto* timer = new QTimer(fForm.get());
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, aReadStatus] {
      TScanDialog* dialog = nullptr;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* scan = qobject_cast<TScanDialog*>(window); scan != nullptr && scan->isVisible()) dialog = scan;
      if (dialog == nullptr) return;
      timer->stop();
      timer->deleteLater();
      DeviceFound = dialog->cbDevice->findData("test:0") >= 0;
      dialog->cbDevice->setCurrentIndex(dialog->cbDevice->findData("test:0"));
      Resolution = dialog->seResolution->value();
      if (!aReadStatus.empty()) dialog->ExtraOptions["read-return-value"] = aReadStatus;
      dialog->btnScan->click();
    });
    timer->start(5);
    fForm->btnCompletedTemplateScanSP->click();
  }
  bool DeviceFound = false;
  int Resolution = 0;
};

TEST_F(ScanTemplate, AScanFillsThePage) {
  AppSettings().WarnInformLoad = true;
  AppSettings().WarnBeforeTemplatePageTooSmall = true;
  AnswerWarnings(true);
  GiveFont();
  Scan("");
  EXPECT_TRUE(DeviceFound);
  EXPECT_EQ(Resolution, 300);
  ASSERT_TRUE(HandledExceptions().empty()) << HandledExceptions().front();
  EXPECT_EQ(fForm->FTemplateImage.Width(), 944);
  EXPECT_EQ(fForm->FTemplateImage.Height(), 1181);
  EXPECT_EQ(Caption(), " Preview - Scanner ");
  EXPECT_EQ(fForm->fFontContainer, nullptr);
  ASSERT_EQ(Warnings.size(), 2u);
  EXPECT_EQ(Warnings[0].Caption, "Inform scan template");
  EXPECT_EQ(Warnings[0].Message.rfind("You are about to scan a template page.", 0), 0u);
  EXPECT_EQ(Warnings[1].Caption, "Template page dimensions");
  EXPECT_NE(Warnings[1].Message.find("(944 x 1181)"), std::string::npos);
}

TEST_F(ScanTemplate, ACancelledOrFailedScanKeepsThePage) {
  AppSettings().WarnInformLoad = false;
  fForm->FilesToBeOpened->Add(PageFile("page.png", 40, 60, kRed));
  OpenQueued();
  Scan("SANE_STATUS_CANCELLED");
  EXPECT_TRUE(HandledExceptions().empty());
  EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
  Scan("SANE_STATUS_IO_ERROR");
  ASSERT_EQ(HandledExceptions().size(), 1u);
  EXPECT_EQ(HandledExceptions()[0], "Error during device I/O");
  EXPECT_EQ(fForm->FTemplateImage.Width(), 40);
  EXPECT_EQ(Caption(), " Preview - page.png ");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

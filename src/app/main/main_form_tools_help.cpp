// The Tools and Help menus of the main window and its first-idle work.
#include <QSignalBlocker>

#include "app/dialogs/about_dialog.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/template_editor_form.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/main/application.h"
#include "app/main/help.h"
#include "app/main/main_form.h"
#include "app/update/update_form.h"
#include "rtl/format.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_templates.h"
#include "translation/message_dialog.h"

namespace quillane {

// The update form is created with true here and with false from the menu command. The welcome
// window depends on its setting.
void TMainFormQuillane::FirstIdleWork() {
  TUpdateForm::CreateFormEx<TUpdateFormQV>(this, true);
  if (AppSettings().OptionsOnStartupShowWelcome) ShowWelcome();
}

void TMainFormQuillane::ShowWelcome() {
  // Owned by this window and freed when it closes.
  TWelcomeForm* welcome = CreateForm<TWelcomeForm>(nullptr, this);
  // show() returns at once, so the window outlives this method; a local owner would destroy it
  // right away.
  welcome->show();
}

// The editor works on its own copy of the templates, so leaving it with anything but OK keeps the
// window's collection as it was. The form stays alive to the end because ApplyEditedTemplates
// reads its templates and its selection.
void TMainFormQuillane::miToolsTemplateEditorClick() {
  std::unique_ptr<TTemplateEditorForm> editor(CreateForm<TTemplateEditorForm>(nullptr, this));
  editor->TheFontTemplates->Assign(*TheFontTemplates);
  editor->ActiveIndex = cbTemplateEmpty->currentIndex();
  editor->Initialize();
  if (editor->ShowModal() != mrOk) return;
  editor->Finalize();
  ApplyEditedTemplates(*editor);
  ShowEmptyTemplateStep();
}

// Swaps in the edited collection, saves it, refills the combo box and then selects a template. The
// order matters: the combo box is filled from the new collection, and the selection needs both.
void TMainFormQuillane::ApplyEditedTemplates(TTemplateEditorForm& aEditor) {
  try {
    // The copy is completed before anything is replaced. If Assign throws, the old collection and
    // the active template pointer into it are still intact.
    auto edited = std::make_unique<TFontTemplates>();
    edited->Assign(*aEditor.TheFontTemplates);
    // The old templates go with the old collection.
    ActiveFontTemplate = nullptr;
    TheFontTemplates = std::move(edited);
    // The inner try confines a failed save. Without it the outer catch would skip the refill, and
    // the combo box would go on listing the old titles over the new collection.
    try {
      TheFontTemplates->SaveToFile();
    } catch (const std::exception& e) {
      // Unsaved, the user's templates would be gone at the next start:
      // say so, and keep them for this session.
      TranslatedMessageDlg(Format(kTemplatesNotSaved, {TFontTemplates::TemplatesFileName(), std::string(e.what())}),
                           mtError, {mbOK}, 0);
    }
    {
      // Clearing, adding the first item and setting the index each change the current index and
      // would signal it while the list is half built. The block ends with this scope, before the
      // selection is made by hand.
      const QSignalBlocker block(cbTemplateEmpty);
      cbTemplateEmpty->clear();
      // Items go in by collection order, so a combo box row equals a template index: row 2 is
      // GetItem(2). The editor's SelectedIndex relies on that.
      for (int32_t i = 0; i < TheFontTemplates->Count(); ++i)
        cbTemplateEmpty->addItem(QString::fromStdString(TheFontTemplates->GetItem(i).Title()));
      // No change warning: the previous template is gone.
      ActiveFontTemplate = nullptr;
      cbTemplateEmpty->setCurrentIndex(aEditor.SelectedIndex());
    }
    // Called directly, since the index change above was made with signals blocked.
    SelectEmptyTemplate();
    SetCurrentPage(1);
  } catch (const std::exception&) {
    // The window keeps what it had taken over so far.
  }
}

// The dialog edits a copy of the samples, which is copied back on OK alone. The logo and the
// template preview are refreshed on both paths.
void TMainFormQuillane::miToolsOptionsClick() {
  std::unique_ptr<TOptionsForm> options(CreateForm<TOptionsForm>(nullptr, this));
  options->fSamples.Assign(*fSamples);
  options->DefaultLogo = Image1;
  options->Initialize();
  if (options->ShowModal() == mrOk) {
    // Finalize runs first, so the refreshes after it see what the dialog has taken over.
    options->Finalize();
    ApplyCaptionFormat();
    // The samples must be copied back before FillSampleCombo rebuilds the list.
    fSamples->Assign(options->fSamples);
    LoadCustomLogo();
    FillSampleCombo();
    RefreshEmptyTemplatePreview();
  } else {
    // Load and Reset changed the logo file at once, also when cancelled.
    LoadCustomLogo();
    RefreshEmptyTemplatePreview();
  }
}

void TMainFormQuillane::miHelpContentsClick() { ShowHelpContext(0); }

void TMainFormQuillane::miHelpUserManualClick() { ShowUserManual(); }

void TMainFormQuillane::miCheckUpdateClick() { TUpdateForm::CreateFormEx<TUpdateFormQV>(this, false); }

void TMainFormQuillane::miOrvantaWebSiteClick() { OpenWebLink(0, true); }

void TMainFormQuillane::miOnlineSupportClick() { OpenWebLink(1, true); }

// Adjacent literals join into one string; the line breaks inside them separate the entries, and
// the last entry has none.
std::string TMainFormQuillane::AboutCredits() {
  return "Qt 6 - https://www.qt.io/\n"
         "cairo - https://www.cairographics.org/\n"
         "librsvg - https://wiki.gnome.org/Projects/LibRsvg\n"
         "FreeType and fontconfig - https://freetype.org/, https://www.freedesktop.org/wiki/Software/fontconfig/\n"
         "zlib, brotli, libpng, libjpeg-turbo, libtiff, giflib\n"
         "pugixml - https://pugixml.org/, nlohmann/json - https://github.com/nlohmann/json\n"
         "libcurl - https://curl.se/, OpenSSL - https://www.openssl.org/, SANE - http://www.sane-project.org/";
}

void TMainFormQuillane::miHelpAboutClick() { TAboutDialog::ShowModalEx(AboutCredits()); }

void TMainFormQuillane::ConnectToolsHelpHandlers() {
  // Takes a pointer to a member, so a handler connected here must be a TMainFormQuillane method
  // without parameters that returns void.
  auto guarded = [this](void (TMainFormQuillane::*aHandler)()) {
    return GuardedSlot([this, aHandler] { (this->*aHandler)(); });
  };
  connect(miToolsTemplateEditor, &QAction::triggered, this, guarded(&TMainFormQuillane::miToolsTemplateEditorClick));
  connect(miToolsOptions, &QAction::triggered, this, guarded(&TMainFormQuillane::miToolsOptionsClick));
  connect(miHelpContents, &QAction::triggered, this, guarded(&TMainFormQuillane::miHelpContentsClick));
  connect(miHelpUserManual, &QAction::triggered, this, guarded(&TMainFormQuillane::miHelpUserManualClick));
  connect(miCheckUpdate, &QAction::triggered, this, guarded(&TMainFormQuillane::miCheckUpdateClick));
  connect(miOrvantaWebSite, &QAction::triggered, this, guarded(&TMainFormQuillane::miOrvantaWebSiteClick));
  connect(miOnlineSupport, &QAction::triggered, this, guarded(&TMainFormQuillane::miOnlineSupportClick));
  connect(miHelpAbout, &QAction::triggered, this, guarded(&TMainFormQuillane::miHelpAboutClick));
}

}  // namespace quillane

// The welcome window: a short rich-text page on help, the manual, frequent
// questions, the forum and e-mail support, with a box that keeps it from
// appearing at the next start.
#pragma once

#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <string>

#include "app/controls/rich_view_dialog.h"
#include "translation/language_file.h"

namespace quillane {

// The page's text, translatable as the snippet "WelcomeText".
const TSnippetRec& WelcomeTextSnippet();
// Registers the window's snippets; the start-up runs it once.
void RegisterWelcomeSnippets();

class TAbstractWelcomeDialog : public TRichViewDialog {
  Q_OBJECT

 public:
  explicit TAbstractWelcomeDialog(QWidget* aOwner = nullptr);

  // Esc closes the window as the close button does.
  void reject() override { close(); }

  QCheckBox* cbShowStartup = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void DoCreate() override;
  void closeEvent(QCloseEvent* aEvent) override;

 private:
  // The box's state into the settings.
  void StoreShowStartup();
};

class TWelcomeForm : public TAbstractWelcomeDialog {
  Q_OBJECT

 public:
  using TAbstractWelcomeDialog::TAbstractWelcomeDialog;

 protected:
  void DoCreate() override;
  void GetContentText(std::string& aText) override;
  // "pdf": the user manual; "help": the help's contents.
  void RunAction(const std::string& aAction) override;
};

}  // namespace quillane

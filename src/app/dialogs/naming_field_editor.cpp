/*
 * Edits one naming text in a memo and passes it between the caller, text files and the screen. The
 * caller sets the text, shows the form and, after OK, reads the text back; nothing is stored
 * anywhere else. Until the user types, the given string itself is the truth, because the memo
 * turns every line break into LF; the first edit makes the memo the source. Loading and the line
 * break button go through the same setter, which makes their result the new unedited text.
 */
#include "app/dialogs/naming_field_editor.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "app/controls/file_dialogs.h"
#include "app/controls/form_helpers.h"
#include "app/main/help.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/text_encoding.h"
#include "rtl/utf.h"
#include "runtime/settings/application_settings.h"
#include "translation/message_dialog.h"

namespace quillane {

// Works in one pass and gives the same result when run on its own output, which is what lets
// UpdateFixLineBreaks compare before and after. "a\rb\n" becomes "a\r\nb\r\n", four bytes to six.
std::string NormalizeLineBreaks(const std::string& aText) {
  std::string result;
  // An eighth more than the input covers ordinary texts; a text with many short lines just makes
  // the string grow again.
  result.reserve(aText.size() + aText.size() / 8);
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (c == '\r') {
      // The LF of a pair is skipped here, or it would come round again and give a second break.
      if (i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
      result += "\r\n";
    } else if (c == '\n') {
      result += "\r\n";
    } else {
      result += c;
    }
  }
  return result;
}

namespace {

// The lines of a text: CR LF, a lone CR and a lone LF each end one; a
// trailing break adds no empty line.
std::vector<std::string> SplitLines(const std::string& aText) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      // The moved-from string has no defined content, so it is emptied before the next line is
      // collected.
      line.clear();
    } else {
      line += c;
    }
  }
  // A last line without a break still counts: "a\n\nb" gives "a", "" and "b", while "a\n" gives
  // just "a".
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

TAdvancedEditForm::TAdvancedEditForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("AdvancedEditForm");
  setWindowTitle("Edit Naming Field");
  resize(520, 340);
  Memo1 = Named(new QPlainTextEdit(this), "Memo1", this);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  btnLoad = Named(new QPushButton("&Load...", this), "btnLoad", this);
  btnSave = Named(new QPushButton("&Save...", this), "btnSave", this);
  btnFixLineBreaks = Named(new QPushButton("Fix Line Breaks", this), "btnFixLineBreaks", this);
  btnOK = Named(new QPushButton("OK", this), "btnOK", this);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnHelp = Named(new QPushButton("&Help", this), "btnHelp", this);
  btnOK->setDefault(true);

  auto* tools = new QHBoxLayout;
  tools->addWidget(btnLoad);
  tools->addWidget(btnSave);
  tools->addWidget(btnFixLineBreaks);
  tools->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addLayout(tools);
  layout->addLayout(buttons);

  // SetText blocks this signal, so fEdited is set by changes in the memo itself and not by a text
  // put in from code.
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    fEdited = true;
    UpdateFixLineBreaks();
  });
  connect(btnLoad, &QPushButton::clicked, this, [this] { LoadClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
  // The result goes through SetText and not straight into the memo, which would show it with LF
  // breaks and lose the CR LF just made.
  connect(btnFixLineBreaks, &QPushButton::clicked, this, [this] { SetText(NormalizeLineBreaks(Text())); });
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
  UpdateFixLineBreaks();
}

void TAdvancedEditForm::DoCreate() { ApplyMessageFont(this, 0); }

std::string TAdvancedEditForm::Text() const {
  // toPlainText gives LF for every break, so reading the memo before an edit would change a text
  // nobody touched.
  return fEdited ? Memo1->toPlainText().toStdString() : fText;
}

void TAdvancedEditForm::SetText(const std::string& aText) {
  {
    // Without the blocker the handler would mark the new text as edited and compare the memo's
    // text before fText is replaced.
    const QSignalBlocker blocker(Memo1);
    Memo1->setPlainText(QString::fromStdString(aText));
  }
  fText = aText;
  fEdited = false;
  UpdateFixLineBreaks();
}

void TAdvancedEditForm::UpdateFixLineBreaks() {
  // Once a text of several lines is edited, the memo's LF breaks make the two differ, so the
  // button becomes available.
  btnFixLineBreaks->setEnabled(NormalizeLineBreaks(Text()) != Text());
}

void TAdvancedEditForm::LoadFile(const std::string& aFileName) {
  // The raw bytes serve only to choose the encoding; the list then reads the file itself. An
  // exception from either read leaves the editor's text as it was, since SetText comes last.
  const std::string bytes = LoadFileBytes(aFileName);
  TStringList lines;
  if (EncodingFromPreamble(bytes))
    lines.LoadFromFile(aFileName);
  else
    lines.LoadFromFile(aFileName, IsValidUtf8(bytes) ? TTextEncoding::Utf8 : TTextEncoding::Ansi);
  std::string text;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  SetText(text);
}

void TAdvancedEditForm::SaveFile(const std::string& aFileName) const {
  TStringList lines;
  for (std::string& line : SplitLines(Text())) lines.Add(std::move(line));
  lines.SaveToFile(aFileName, TTextEncoding::Utf8);
}

void TAdvancedEditForm::LoadClick() {
  TFileDialog dialog(TFileDialogKind::Open, this);
  dialog.DefaultExt = "txt";
  dialog.Filter = kFilter;
  dialog.InitialDir = AppSettings().OpenDialogInitialDirNamingField;
  if (!dialog.Execute()) return;
  // Remembered before the file is read, so the folder is kept even when loading fails.
  AppSettings().OpenDialogInitialDirNamingField = std::filesystem::path(dialog.FileName).parent_path().string();
  try {
    LoadFile(dialog.FileName);
  } catch (const std::exception& e) {
    TranslatedMessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK}, 0);
  }
}

void TAdvancedEditForm::SaveClick() {
  TFileDialog dialog(TFileDialogKind::Save, this);
  dialog.DefaultExt = "txt";
  dialog.Filter = kFilter;
  dialog.Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing};
  if (!dialog.Execute()) return;
  try {
    SaveFile(dialog.FileName);
  } catch (const std::exception& e) {
    TranslatedMessageDlg(e.what(), mtError, TMsgDlgButtons{mbOK}, 0);
  }
}

}  // namespace quillane

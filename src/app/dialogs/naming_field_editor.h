// The editor of one multi-line naming text of the font (copyright notice,
// trademark, designer, licence agreement): the text can be loaded from and
// saved to a text file, and line breaks of other systems turned into CR LF.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "translation/qt/base_forms.h"

namespace quillane {

class TAdvancedEditForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int32_t kHelpContext = 287;
  static constexpr const char* kFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

  explicit TAdvancedEditForm(QWidget* aOwner = nullptr);

  // The text as given or loaded, exactly, until the user edits it; then the
  // memo's text (line breaks LF).
  std::string Text() const;
  void SetText(const std::string& aText);

  // The file's lines joined by CR LF; the encoding by byte-order mark, else
  // UTF-8 when the bytes are valid UTF-8, else code page 1252.
  void LoadFile(const std::string& aFileName);
  // The text's lines as UTF-8 with a byte-order mark, each ended by CR LF.
  void SaveFile(const std::string& aFileName) const;

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnLoad = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnFixLineBreaks = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  void DoCreate() override;

 private:
  void LoadClick();
  void SaveClick();
  void UpdateFixLineBreaks();

  std::string fText;
  bool fEdited = false;
};

// Every lone CR, lone LF and CR LF made CR LF.
std::string NormalizeLineBreaks(const std::string& aText);

}  // namespace quillane

// Open and save dialogs with the fields their callers set and read: a
// filter "description|pattern|description|pattern", the selected filter
// from 1, the default extension, the initial folder, the file name, the
// chosen files, options and a type-change event. Execute shows a
// non-native QFileDialog; a process-wide hook can answer it instead.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/enum_set.h"


class QWidget;

namespace quillane {

enum TOpenOption : uint8_t {
  ofOverwritePrompt,
  ofHideReadOnly,
  ofPathMustExist,
  ofFileMustExist,
  ofAllowMultiSelect,
  ofEnableSizing
};
using TOpenOptions = TEnumSet<TOpenOption>;

enum class TFileDialogKind : uint8_t { Open, Save };

class TFileDialog : public QObject {
  Q_OBJECT

 public:
  TFileDialog(TFileDialogKind aKind, QWidget* aOwner);
  ~TFileDialog() override;

  TFileDialogKind Kind() const { return fKind; }
  std::string Title;
  std::string Filter;
  int32_t FilterIndex = 1;
  std::string DefaultExt;
  std::string InitialDir;
  std::string FileName;
  std::vector<std::string> Files;
  TOpenOptions Options;
  std::function<void(TFileDialog&)> OnTypeChange;

  // True when the user confirmed; FileName, Files and FilterIndex then hold
  // the choice.
  bool Execute();
  // The dialog window while it is shown; nullptr otherwise.
  QFileDialog* Window() const { return fWindow; }
  // Writes the text into the dialog's file-name box (when it is shown).
  void SetFileNameText(const std::string& aText);
  // What the dialog's file-name box holds while it is shown (the name the
  // user typed); FileName otherwise.
  std::string FileNameText() const;
  // The Qt name filters of Filter ("desc (*.a *.b)").
  QStringList NameFilters() const;
  // The extension of the selected filter's first pattern (".jpg" of
  // "*.jpg;*.jpeg"); "" when FilterIndex selects none.
  std::string SelectedExtension() const;

 private:
  TFileDialogKind fKind;
  QWidget* fOwner;
  QPointer<QFileDialog> fWindow;
};

// Answers every Execute instead of a window (tests); an empty hook restores
// the windows.
using TFileDialogHook = std::function<bool(TFileDialog&)>;
void SetFileDialogHook(TFileDialogHook aHook);

}  // namespace quillane

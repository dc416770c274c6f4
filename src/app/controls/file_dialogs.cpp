/*
 * Turns the "|" separated Filter into Qt name filters, runs a modal QFileDialog from the object's
 * public fields and writes the choice back into them. Execute drives it all: the fields are set
 * before the call, and fWindow points at the dialog only while exec runs, which is when the
 * file-name box can be read or written. A hook, once set, answers Execute before any dialog is
 * built.
 */
#include "app/controls/file_dialogs.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWidget>

#include "translation/qt/window_frames.h"

namespace quillane {

namespace {

TFileDialogHook& Hook() {
  static TFileDialogHook hook;
  return hook;
}

}  // namespace

void SetFileDialogHook(TFileDialogHook aHook) { Hook() = std::move(aHook); }

TFileDialog::TFileDialog(TFileDialogKind aKind, QWidget* aOwner) : QObject(aOwner), fKind(aKind), fOwner(aOwner) {}

TFileDialog::~TFileDialog() = default;

QStringList TFileDialog::NameFilters() const {
  const QStringList parts = QString::fromStdString(Filter).split('|');
  QStringList filters;
  // A label often ends in its patterns already ("Font (*.ttf)"); Qt reads
  // the patterns from the last parenthesised group, so that group is
  // replaced by the real patterns rather than repeated after them.
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)\\s*$"));
  // Parts pair up as label and patterns, so "Font (*.ttf)|*.ttf;*.otf" gives "Font (*.ttf *.otf)".
  // A last label without patterns is dropped, and an empty Filter gives no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString label = parts[i];
    label.remove(trailingPatterns);
    filters << label + " (" + patterns + ")";
  }
  return filters;
}

std::string TFileDialog::SelectedExtension() const {
  const QStringList parts = QString::fromStdString(Filter).split('|');
  // FilterIndex counts from 1 and the patterns sit at odd places: index 2 reads parts[3]. An index
  // of 0 falls to -1 and answers "".
  const qsizetype index = 2 * qsizetype{FilterIndex} - 1;
  if (index < 0 || index >= parts.size()) return {};
  QString pattern = parts[index].section(';', 0, 0);
  pattern.remove('*');
  return pattern.toStdString();
}

namespace {

// The suffix a save dialog adds to a name typed without one: the chosen
// type's, so that the name and the type agree; DefaultExt for a type of
// any extension.
QString DefaultSuffixOf(const TFileDialog& aDialog) {
  // ".jpg" gives "jpg"; "*.*" comes back as "." alone, too short to be a suffix, so DefaultExt is
  // used.
  const std::string ext = aDialog.SelectedExtension();
  if (ext.size() > 1 && ext[0] == '.' && ext.find_first_of("*?", 1) == std::string::npos)
    return QString::fromStdString(ext.substr(1));
  return QString::fromStdString(aDialog.DefaultExt);
}

}  // namespace

bool TFileDialog::Execute() {
  if (Hook()) return Hook()(*this);
  QFileDialog dialog(fOwner, QString::fromStdString(Title), QString::fromStdString(InitialDir));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(fKind == TFileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (fKind == TFileDialogKind::Open)
    dialog.setFileMode(Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  else
    dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's option is the negative one, hence the inversion.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !Options.Contains(ofOverwritePrompt));
  dialog.setOption(QFileDialog::ReadOnly, false);
  const bool save = fKind == TFileDialogKind::Save;
  dialog.setDefaultSuffix(save ? DefaultSuffixOf(*this) : QString::fromStdString(DefaultExt));
  const QStringList filters = NameFilters();
  dialog.setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
  // The captured reference to the local dialog holds because the connection ends with the dialog.
  // FilterIndex is updated first, since the suffix and OnTypeChange both depend on it.
  connect(&dialog, &QFileDialog::filterSelected, this, [this, save, filters, &dialog](const QString& aFilter) {
    FilterIndex = static_cast<int32_t>(filters.indexOf(aFilter)) + 1;
    if (save) dialog.setDefaultSuffix(DefaultSuffixOf(*this));
    if (OnTypeChange) OnTypeChange(*this);
  });
  fWindow = &dialog;
  KeepFrameInScreen(&dialog);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  fWindow = nullptr;
  // Cancelling leaves Execute's results unwritten, though FilterIndex may already have followed a
  // type change.
  if (!accepted) return false;
  Files.clear();
  for (const QString& file : dialog.selectedFiles()) Files.push_back(file.toStdString());
  FileName = Files.empty() ? std::string() : Files.front();
  FilterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

void TFileDialog::SetFileNameText(const std::string& aText) {
  if (fWindow != nullptr) fWindow->selectFile(QString::fromStdString(aText));
}

std::string TFileDialog::FileNameText() const {
  // "fileNameEdit" is the object name inside Qt's own dialog, so this lookup relies on
  // DontUseNativeDialog in Execute.
  if (fWindow != nullptr)
    if (const auto* edit = fWindow->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit != nullptr && !edit->text().isEmpty())
      return edit->text().toStdString();
  return FileName;
}

}  // namespace quillane

// The template editor: the user's templates listed with the built-in ones,
// added, cloned, deleted, imported and exported as XML, derived from the
// characters of a font file, and edited: name, grid, character set,
// signature cell, characters and guide-line positions. It works on its own
// collection; the caller takes it over only after OK.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTabWidget>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/file_dialogs.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TFontTemplate;
class TFontTemplates;
struct TCharacterSource;

class TTemplateEditorForm : public TOVBaseForm {
  Q_OBJECT

 public:
  static constexpr int32_t kHelpContext = 1181;
  static constexpr const char* kReadOnlySuffix = " [read only]";
  static constexpr const char* kNewEntry = "New";
  static constexpr const char* kNewName = "New template";
  static constexpr const char* kNewCharacters =
      "$41-$5A, $3F, $21, $25-$26, $61-$7A, $3A-$3B, $2E, $2C, $30-$39, $2B, $2D, $7E, $3D, $B1, $23-$24, $20AC, "
      "$A3, $A2, $5B, $5D, $28-$29, $7B, $7D, $3C, $3E, $5C, $2F, $27, $22, $2A, $2122, $40, $A9, $AE, $5F, $7C, "
      "$2022, $A4, $A7, $B0, $B6, $2020-$2021";
  static constexpr int64_t kNewSignature = 94;
  static constexpr const char* kDeleteQuestion = "Are you sure you want to delete this template?";
  static constexpr const char* kFontBasedPrefix = "Template from ";

  explicit TTemplateEditorForm(QWidget* aOwner = nullptr);
  ~TTemplateEditorForm() override;

  // Fills the list and shows ActiveIndex (or the first template).
  void Initialize();
  // The controls into the active template; the caller calls it after OK.
  void Finalize();

  // The controls into the active template (none, or a read-only one: no
  // change). A character text that does not parse raises and leaves the
  // template as it was.
  void StoreTemplate();
  // The signature check, then the store; false (with a box) when either
  // refuses.
  bool ValidateAndStore();
  // False (with a box) when the signature code point is no number or is
  // one of the characters.
  bool CheckSignature();
  // A click on list entry aIndex (-1: none).
  void SelectTemplate(int32_t aIndex);
  void ShowTemplate();
  void UpdateEnabledStates();
  void ShowCharacters();

  void btnAddClick();
  void btnCloneClick();
  void btnDeleteClick();
  void btnImportClick();
  void btnExportClick();
  void btnFontBasedClick();
  void btnAdvancedClick();
  void btnOkClick();
  void btnValidateCodepointsClick();
  void btnValidateCharactersClick();
  void tcCharactersChange(int aIndex);

  TFontTemplate* ActiveFontTemplate() const { return FActiveFontTemplate; }
  // The list's entries and the selected position.
  QStringList Entries() const { return fLines->stringList(); }
  int32_t SelectedIndex() const;

  // The working collection, owned; the caller fills it.
  std::unique_ptr<TFontTemplates> TheFontTemplates;
  int32_t ActiveIndex = -1;

  QListView* lbTemplates = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnClone = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnImport = nullptr;
  QPushButton* btnExport = nullptr;
  QPushButton* btnFontBased = nullptr;
  QLineEdit* edTemplateTitle = nullptr;
  QSpinBox* edTemplateColumns = nullptr;
  QSpinBox* edTemplateRows = nullptr;
  QRadioButton* rbCharacterSetUnicode = nullptr;
  QRadioButton* rbCharacterSetSymbol = nullptr;
  QCheckBox* cbIncludeSignature = nullptr;
  QLineEdit* edSigCodepoint = nullptr;
  QSpinBox* edSigColumns = nullptr;
  QCheckBox* cbFirstPage = nullptr;
  QTabWidget* tcCharacters = nullptr;
  QPlainTextEdit* mmCharacters = nullptr;
  QPlainTextEdit* mmCodepoints = nullptr;
  QToolButton* btnValidateCharacters = nullptr;
  QToolButton* btnValidateCodepoints = nullptr;
  QPushButton* btnAdvanced = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
  TFileDialog* odTemplate = nullptr;
  TFileDialog* sdTemplate = nullptr;
  TFileDialog* odFont = nullptr;

 private:
  TCharacterSource CharacterSource() const;
  void ShowSignature();
  // Appends a template to the collection and its entry to the list.
  TFontTemplate* AppendTemplate(std::unique_ptr<TFontTemplate> aTemplate, const std::string& aEntry);
  void SetListIndex(int32_t aIndex);
  int32_t IndexOfTemplate(const TFontTemplate* aTemplate) const;
  void RefreshEntry(const TFontTemplate* aTemplate);
  // Makes aTemplate active and shows it, with the list on its entry.
  void Activate(TFontTemplate* aTemplate);
  // The report of a Validate for aCount characters left.
  void ReportValidation(int32_t aRemoved, int32_t aCount);
  void RememberFolder(const std::string& aFileName);

  QStringListModel* fLines = nullptr;
  std::vector<TFontTemplate*> fEntries;
  TFontTemplate* FActiveFontTemplate = nullptr;
  bool fSettingSelection = false;
  bool fShowing = false;
  bool fSettingCharacters = false;
  // The Characters memo holds what the user typed, not only a view of the
  // Code Points text.
  bool fCharactersTyped = false;
};

}  // namespace quillane

/*
 * Runs the template editor: a list of templates on the left, the controls for the active one on
 * the right. Edits live in the controls until StoreTemplate writes them into FActiveFontTemplate,
 * so code that moves to another template has to store before it changes that pointer.
 * SelectTemplate checks, stores and then loads, while Activate only loads. TheFontTemplates owns
 * the templates; fEntries and the rows of fLines follow it in the same order and must change
 * together. The two character memos show one set, and fCharactersTyped decides which of them is
 * read. Initialize has to run after TheFontTemplates is filled, since it builds the list from it.
 */
#include "app/dialogs/template_editor_form.h"

#include "app/controls/flow_layout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTextDocument>
#include <QVBoxLayout>
#include <filesystem>

#include "app/controls/form_helpers.h"
#include "app/dialogs/guideline_ratio_form.h"
#include "app/dialogs/template_characters.h"
#include "app/main/application.h"
#include "app/main/help.h"
#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/files/import/open_type_importer.h"
#include "font/variation/var_instances.h"
#include "rtl/format.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "translation/message_dialog.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// The template titles; a title the list is too narrow for is read in full
// from its tooltip.
class TTemplateTitlesModel : public QStringListModel {
 public:
  using QStringListModel::QStringListModel;
  // The tooltip is answered from the display text, so a renamed entry needs no second value.
  QVariant data(const QModelIndex& aIndex, int aRole) const override {
    return QStringListModel::data(aIndex, aRole == Qt::ToolTipRole ? static_cast<int>(Qt::DisplayRole) : aRole);
  }
};

// A memo's text with the characters Qt's plain text would turn into blanks
// or line breaks (U+00A0, U+2028) kept; a paragraph break is a line break.
std::string MemoText(const QPlainTextEdit* aMemo) {
  QString text = aMemo->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QChar('\n'));
  return text.toStdString();
}

// The suffix is put on when Initialize builds the rows. RefreshEntry compares with the bare title,
// which works because StoreTemplate returns before it for a read-only template.
std::string EntryText(const TFontTemplate& aTemplate) {
  return aTemplate.Title() + (aTemplate.ReadOnly ? TTemplateEditorForm::kReadOnlySuffix : "");
}

}  // namespace

// Builds the controls first and connects the signals last, so the initial values and the adding of
// tabs run none of the handlers. The list stays empty until Initialize.
TTemplateEditorForm::TTemplateEditorForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("TemplateEditorForm");
  setWindowTitle("Template Editor");
  TheFontTemplates = std::make_unique<TFontTemplates>();
  auto* main = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout();
  main->addLayout(columns);

  // The list and its operations.
  auto* left = new QVBoxLayout();
  auto* listLabel = new QLabel("&Templates:", this);
  lbTemplates = Named(new QListView(this), "lbTemplates", this);
  fLines = new TTemplateTitlesModel(this);
  lbTemplates->setModel(fLines);
  lbTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
  listLabel->setBuddy(lbTemplates);
  left->addWidget(listLabel);
  left->addWidget(lbTemplates, 1);
  auto* listButtons = new QGridLayout();
  btnAdd = Named(new QPushButton("&Add", this), "btnAdd", this);
  btnClone = Named(new QPushButton("C&lone", this), "btnClone", this);
  btnDelete = Named(new QPushButton("&Delete", this), "btnDelete", this);
  btnImport = Named(new QPushButton("&Import...", this), "btnImport", this);
  btnExport = Named(new QPushButton("&Export...", this), "btnExport", this);
  btnFontBased = Named(new QPushButton("&Font Based...", this), "btnFontBased", this);
  listButtons->addWidget(btnAdd, 0, 0);
  listButtons->addWidget(btnClone, 0, 1);
  listButtons->addWidget(btnDelete, 0, 2);
  listButtons->addWidget(btnImport, 1, 0);
  listButtons->addWidget(btnExport, 1, 1);
  listButtons->addWidget(btnFontBased, 1, 2);
  left->addLayout(listButtons);
  columns->addLayout(left);

  // The editing controls.
  auto* right = new QVBoxLayout();
  auto* nameBox = Named(new QGroupBox(" &Name ", this), "gbName", this);
  auto* nameLayout = new QHBoxLayout(nameBox);
  edTemplateTitle = Named(new QLineEdit(nameBox), "edTemplateTitle", this);
  edTemplateTitle->setMaxLength(32);
  nameLayout->addWidget(edTemplateTitle);
  right->addWidget(nameBox);

  auto* line = new QHBoxLayout();
  auto* gridBox = Named(new QGroupBox(" Grid ", this), "gbGrid", this);
  auto* gridLayout = new QGridLayout(gridBox);
  edTemplateColumns = Named(new QSpinBox(gridBox), "edTemplateColumns", this);
  edTemplateRows = Named(new QSpinBox(gridBox), "edTemplateRows", this);
  // Values set by code are held to this range too, so EmptyCells gets a grid of at least 2 x 2 and
  // at most 25 x 25 cells.
  for (QSpinBox* edit : {edTemplateColumns, edTemplateRows}) edit->setRange(2, 25);
  auto* columnsLabel = new QLabel("Colu&mns:", gridBox);
  auto* rowsLabel = new QLabel("&Rows:", gridBox);
  columnsLabel->setBuddy(edTemplateColumns);
  rowsLabel->setBuddy(edTemplateRows);
  gridLayout->addWidget(columnsLabel, 0, 0);
  gridLayout->addWidget(edTemplateColumns, 0, 1);
  gridLayout->addWidget(rowsLabel, 1, 0);
  gridLayout->addWidget(edTemplateRows, 1, 1);
  line->addWidget(gridBox);
  auto* setBox = Named(new QGroupBox(" Character set ", this), "gbCharacterSet", this);
  auto* setLayout = new QVBoxLayout(setBox);
  rbCharacterSetUnicode = Named(new QRadioButton("&Unicode (characters)", setBox), "rbCharacterSetUnicode", this);
  rbCharacterSetSymbol =
      Named(new QRadioButton("Sym&bol (signs, logos, dingbats)", setBox), "rbCharacterSetSymbol", this);
  // Radio buttons with the same parent exclude each other, so one is checked from here on, and
  // ShowTemplate only has to check the one it wants.
  rbCharacterSetUnicode->setChecked(true);
  setLayout->addWidget(rbCharacterSetUnicode);
  setLayout->addWidget(rbCharacterSetSymbol);
  line->addWidget(setBox);
  right->addLayout(line);

  auto* sigBox = Named(new QGroupBox(this), "gbSignature", this);
  auto* sigLayout = new QGridLayout(sigBox);
  cbIncludeSignature = Named(new QCheckBox("Include &signature ", sigBox), "cbIncludeSignature", this);
  edSigCodepoint = Named(new QLineEdit(sigBox), "edSigCodepoint", this);
  // Typing is limited to five characters; code may set a longer text
  // ("$1F600").
  edSigCodepoint->setValidator(new QRegularExpressionValidator(QRegularExpression(".{0,5}"), edSigCodepoint));
  edSigColumns = Named(new QSpinBox(sigBox), "edSigColumns", this);
  edSigColumns->setRange(1, 25);
  cbFirstPage = Named(new QCheckBox("On &first page", sigBox), "cbFirstPage", this);
  auto* codeLabel = new QLabel("&Code point:", sigBox);
  auto* sigColumnsLabel = new QLabel("Colum&ns:", sigBox);
  codeLabel->setBuddy(edSigCodepoint);
  sigColumnsLabel->setBuddy(edSigColumns);
  sigLayout->addWidget(cbIncludeSignature, 0, 0, 1, 4);
  sigLayout->addWidget(codeLabel, 1, 0);
  sigLayout->addWidget(edSigCodepoint, 1, 1);
  sigLayout->addWidget(sigColumnsLabel, 1, 2);
  sigLayout->addWidget(edSigColumns, 1, 3);
  sigLayout->addWidget(cbFirstPage, 2, 0, 1, 4);
  right->addWidget(sigBox);

  tcCharacters = Named(new QTabWidget(this), "tcCharacters", this);
  // The memo and button pointers come in by reference, so each call fills the form's own members
  // while it builds a page.
  auto tab = [this](const char* aCaption, QPlainTextEdit*& aMemo, const char* aMemoName, QToolButton*& aButton,
                    const char* aButtonName) {
    auto* page = new QWidget(tcCharacters);
    auto* layout = new QHBoxLayout(page);
    aMemo = Named(new QPlainTextEdit(page), aMemoName, this);
    aButton = Named(new QToolButton(page), aButtonName, this);
    aButton->setText("Validate");
    aButton->setToolTip("Validate");
    layout->addWidget(aMemo, 1);
    layout->addWidget(aButton, 0, Qt::AlignTop);
    tcCharacters->addTab(page, aCaption);
  };
  // The order of these two calls fixes the tab indexes: 0 is Characters and 1 is Code Points.
  // CharacterSource, ValidateAndStore and tcCharactersChange rely on those numbers.
  tab("Cha&racters", mmCharacters, "mmCharacters", btnValidateCharacters, "btnValidateCharacters");
  tab("C&ode Points", mmCodepoints, "mmCodepoints", btnValidateCodepoints, "btnValidateCodepoints");
  QFont memoFont = mmCharacters->font();
  memoFont.setPointSizeF(memoFont.pointSizeF() + 2);
  mmCharacters->setFont(memoFont);
  right->addWidget(tcCharacters, 1);

  auto* positioning = Named(new QGroupBox(" Positioning ", this), "gbPositioning", this);
  auto* positioningLayout = new QHBoxLayout(positioning);
  btnAdvanced = Named(new QPushButton("Ad&vanced Settings...", positioning), "btnAdvanced", this);
  auto* note = new QLabel("Change page and cell header size and guide line positions", positioning);
  note->setWordWrap(true);
  positioningLayout->addWidget(btnAdvanced);
  positioningLayout->addWidget(note, 1);
  right->addWidget(positioning);
  // The editing controls scroll on a screen lower than they are; the list
  // and the buttons stay.
  auto* rightPanel = new QWidget;
  // As the top layout of a panel this one would get the style's margins, which a nested layout
  // does not have; zero keeps it level with the list column.
  right->setContentsMargins(0, 0, 0, 0);
  rightPanel->setLayout(right);
  columns->addWidget(new TPanelScrollArea(rightPanel, this), 1);

  auto* buttons = new QHBoxLayout();
  btnHelp = Named(new QPushButton("&Help", this), "btnHelp", this);
  btnOk = Named(new QPushButton("OK", this), "btnOk", this);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnOk->setDefault(true);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);
  resize(760, 560);

  odTemplate = new TFileDialog(TFileDialogKind::Open, this);
  odTemplate->Filter = "Template Files (*.xml)|*.xml";
  sdTemplate = new TFileDialog(TFileDialogKind::Save, this);
  sdTemplate->Filter = "Template Files (*.xml)|*.xml";
  sdTemplate->DefaultExt = "xml";
  sdTemplate->Options = {ofOverwritePrompt, ofPathMustExist};
  odFont = new TFileDialog(TFileDialogKind::Open, this);
  odFont->Filter =
      "All Font Files (*.ttf;*.otf;*.woff;*.woff2)|*.otf;*.ttf;*.woff;*.woff2|OpenType Fonts (*.otf)|*.otf|"
      "TrueType/OpenType Fonts (*.ttf)|*.ttf|Web Open Font Format 1 (*.woff)|*.woff|Web Open Font Format 2 "
      "(*.woff)|*.woff2";
  odFont->DefaultExt = ".ttf";

  // The handlers let exceptions out, for instance a syntax error raised by StoreTemplate, so they
  // are run through GuardedSlot and not connected bare.
  auto guarded = [this](void (TTemplateEditorForm::*aHandler)()) {
    return GuardedSlot([this, aHandler] { (this->*aHandler)(); });
  };
  connect(btnAdd, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnAddClick));
  connect(btnClone, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnCloneClick));
  connect(btnDelete, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnDeleteClick));
  connect(btnImport, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnImportClick));
  connect(btnExport, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnExportClick));
  connect(btnFontBased, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnFontBasedClick));
  connect(btnAdvanced, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnAdvancedClick));
  connect(btnOk, &QPushButton::clicked, this, guarded(&TTemplateEditorForm::btnOkClick));
  // Cancel makes no last store, but edits already stored by moving between rows stay in
  // TheFontTemplates.
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
  connect(btnValidateCodepoints, &QToolButton::clicked, this,
          guarded(&TTemplateEditorForm::btnValidateCodepointsClick));
  connect(btnValidateCharacters, &QToolButton::clicked, this,
          guarded(&TTemplateEditorForm::btnValidateCharactersClick));
  // Connected to clicked and not toggled, so the setChecked in ShowTemplate does not run this.
  // UpdateEnabledStates leaves the Characters memo alone; ShowCharacters then settles its text and
  // state for the new kind of set.
  for (QRadioButton* button : {rbCharacterSetUnicode, rbCharacterSetSymbol})
    connect(button, &QRadioButton::clicked, this, [this] {
      UpdateEnabledStates();
      ShowCharacters();
    });
  // textChanged also fires for text set by code. fSettingCharacters masks the fill in
  // ShowCharacters, so that only other changes mark the memo as typed.
  connect(mmCharacters, &QPlainTextEdit::textChanged, this, [this] {
    if (!fSettingCharacters) fCharactersTyped = true;
  });
  connect(cbIncludeSignature, &QCheckBox::clicked, this, [this] { UpdateEnabledStates(); });
  connect(tcCharacters, &QTabWidget::currentChanged, this,
          [this](int aIndex) { GuardedSlot([this, aIndex] { tcCharactersChange(aIndex); })(); });
  // setModel gives the view a new selection model, so this connection has to come after it. Row
  // changes made by the form itself are masked by fSettingSelection; without that, putting the old
  // row back after a refusal would start another SelectTemplate.
  connect(lbTemplates->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& aCurrent) {
            if (fSettingSelection) return;
            GuardedSlot([this, aCurrent] { SelectTemplate(aCurrent.isValid() ? aCurrent.row() : -1); })();
          });
}

// Defined here, where TFontTemplates is a complete type, which the unique_ptr needs to delete it.
TTemplateEditorForm::~TTemplateEditorForm() = default;

int32_t TTemplateEditorForm::SelectedIndex() const {
  const QModelIndex current = lbTemplates->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Moves the current row without running SelectTemplate; an index outside the list, such as -1,
// leaves no current row. The flag ends as false and is not restored to its former value, so a call
// within another masked stretch would end that one early.
void TTemplateEditorForm::SetListIndex(int32_t aIndex) {
  fSettingSelection = true;
  if (aIndex < 0 || aIndex >= fLines->rowCount())
    lbTemplates->selectionModel()->clearCurrentIndex();
  else
    lbTemplates->setCurrentIndex(fLines->index(aIndex));
  fSettingSelection = false;
}

// Compares addresses, not names, so templates with equal names stay apart. Null gives -1, because
// fEntries holds no null, and SetListIndex takes that as no row.
int32_t TTemplateEditorForm::IndexOfTemplate(const TFontTemplate* aTemplate) const {
  for (size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i] == aTemplate) return static_cast<int32_t>(i);
  return -1;
}

// A template added under kNewEntry keeps that text until its first store, when its title takes the
// place if the two differ.
void TTemplateEditorForm::RefreshEntry(const TFontTemplate* aTemplate) {
  const int32_t index = IndexOfTemplate(aTemplate);
  if (index < 0) return;
  const QString title = Q(aTemplate->Title());
  if (fLines->index(index).data().toString() != title) fLines->setData(fLines->index(index), title);
}

// Hands the template to TheFontTemplates and returns a plain pointer, taken before the move and
// still good after it because the object itself stays where it is. The active template and the
// current row do not change; the caller does that.
TFontTemplate* TTemplateEditorForm::AppendTemplate(std::unique_ptr<TFontTemplate> aTemplate,
                                                   const std::string& aEntry) {
  TFontTemplate* added = aTemplate.get();
  TheFontTemplates->Add(std::move(aTemplate));
  // The pointer goes in before the row appears, so no row is ever without its entry.
  fEntries.push_back(added);
  const int row = fLines->rowCount();
  fLines->insertRows(row, 1);
  fLines->setData(fLines->index(row), Q(aEntry));
  return added;
}

// Shows a template without storing the one before it. Callers must have stored already, as Add,
// Import and Font Based do, or have dropped the old template, as Delete does; otherwise the edits
// still in the controls are overwritten.
void TTemplateEditorForm::Activate(TFontTemplate* aTemplate) {
  FActiveFontTemplate = aTemplate;
  SetListIndex(IndexOfTemplate(aTemplate));
  ShowTemplate();
}

void TTemplateEditorForm::Initialize() {
  fEntries.clear();
  QStringList lines;
  for (int32_t i = 0; i < TheFontTemplates->Count(); ++i) {
    TFontTemplate& item = TheFontTemplates->GetItem(i);
    fEntries.push_back(&item);
    lines << Q(EntryText(item));
  }
  // Replacing the rows may move the current one, and SelectTemplate must not run for that.
  fSettingSelection = true;
  fLines->setStringList(lines);
  fSettingSelection = false;
  if (!fEntries.empty()) {
    // An ActiveIndex outside the list falls back to the first row: with 3 templates, -1 and 3 both
    // select row 0.
    const int32_t index = ActiveIndex >= 0 && ActiveIndex < static_cast<int32_t>(fEntries.size()) ? ActiveIndex : 0;
    SetListIndex(index);
    // As long as no template is active, the check and the store in SelectTemplate do nothing and
    // it only loads the row.
    SelectTemplate(index);
  }
  tcCharacters->setCurrentIndex(0);
}

// After btnOkClick this stores the same controls a second time. Called without it, a Code Points
// text that does not parse raises out of here.
void TTemplateEditorForm::Finalize() { StoreTemplate(); }

// Picks the memo a store or a signature check reads. CharactersEnabled carries more than the
// control's state: the memo must also have been typed in. With "A B" typed and its tab in front,
// the Characters memo is read; once the Code Points tab is in front, that memo is read, as
// tcCharactersChange has carried the typed text over.
TCharacterSource TTemplateEditorForm::CharacterSource() const {
  // Until the user types, the Characters memo only shows the Code Points
  // text, which holds the same set without the memo's losses.
  return {tcCharacters->currentIndex() == 0, mmCharacters->isEnabled() && fCharactersTyped, MemoText(mmCharacters),
          MemoText(mmCodepoints)};
}

// Writes the controls into the active template; with none active, or a read-only one, it does
// nothing and raises nothing. It does not check the signature, which is left to callers that use
// CheckSignature first.
void TTemplateEditorForm::StoreTemplate() {
  TFontTemplate* t = FActiveFontTemplate;
  if (t == nullptr || t->ReadOnly) return;
  // The characters first: a text that does not parse leaves the template
  // as it was.
  TCharacterSelection characters;
  ReadCharacterSet(CharacterSource(), characters);
  // Duplicates are dropped from the stored set without a message, and the memos keep their text;
  // the Validate buttons are what reports them.
  characters.RemoveDuplicates();
  t->SetName(edTemplateTitle->text().toStdString());
  t->TableColumns = edTemplateColumns->value();
  t->TableRows = edTemplateRows->value();
  t->IsSymbol = rbCharacterSetSymbol->isChecked();
  // An unticked box is stored as code point 0, whatever text the edit still shows.
  t->SignatureCodepoint =
      cbIncludeSignature->isChecked() ? SignatureCodepointOfText(edSigCodepoint->text().toStdString()) : 0;
  t->SignatureOnFirstPage = cbFirstPage->isChecked();
  t->SetSignatureColSpan(edSigColumns->value());
  // Characters the store leaves as they were stay as the template holds
  // them: a template read from a file keeps its runs, and its list is not
  // made for a template the person only passed through.
  if (characters.ToStringEx(false) != t->CharactersText()) t->Characters().Assign(characters);
  // Comes after SetName, so the row is compared with the title of the template as stored.
  RefreshEntry(t);
}

// The store for OK and Export, which must not go on after a failure: it shows a message and
// returns false where StoreTemplate alone would raise. True does not mean something was written,
// since StoreTemplate also returns quietly for a read-only template or none.
bool TTemplateEditorForm::ValidateAndStore() {
  if (!CheckSignature()) return false;
  try {
    StoreTemplate();
  } catch (const std::exception&) {
    // Code points fail to parse only when that memo was the source, which on the Characters tab
    // means nothing usable was typed there. The tab change therefore does not overwrite the text
    // the person has to correct.
    tcCharacters->setCurrentIndex(1);
    TranslatedMessageDlg(kCharacterDataNotValid, mtError, {mbOK}, 0);
    return false;
  }
  return true;
}

// Refuses a signature that is no number or 0, and one that is also in the set: "$41" and "65" both
// give 65 and are refused when the set holds A. On a refusal it shows the message, puts the focus
// in the edit and returns false. With no active template or an unticked box there is nothing to
// check.
bool TTemplateEditorForm::CheckSignature() {
  if (FActiveFontTemplate == nullptr || !cbIncludeSignature->isChecked()) return true;
  const std::string text = edSigCodepoint->text().toStdString();
  const int32_t codepoint = SignatureCodepointOfText(text);
  const char* refusal = nullptr;
  if (codepoint == 0) {
    refusal = kSignatureNotValid;
  } else {
    // A set that does not parse is left to the store, whose box says so.
    TCharacterSelection characters;
    if (TryReadCharacterSet(CharacterSource(), characters) && characters.Contains(codepoint))
      refusal = kSignatureInCharacters;
  }
  if (refusal == nullptr) return true;
  TranslatedMessageDlg(Format(refusal, {text}), mtError, {mbOK}, 0);
  edSigCodepoint->setFocus();
  return false;
}

// When the list calls this, the current row has already moved while the controls still belong to
// the old template. A refused signature or a failed store puts the row back on the active
// template; a successful one loads the new row.
void TTemplateEditorForm::SelectTemplate(int32_t aIndex) {
  if (CheckSignature()) {
    try {
      // Has to run before FActiveFontTemplate changes, or the old template's values would be
      // written into the new one.
      StoreTemplate();
    } catch (...) {
      SetListIndex(IndexOfTemplate(FActiveFontTemplate));
      UpdateEnabledStates();
      // Raised again after the row is back in place, so that the caller still learns of the syntax
      // error.
      throw;
    }
    FActiveFontTemplate = aIndex >= 0 && aIndex < static_cast<int32_t>(fEntries.size()) ? fEntries[aIndex] : nullptr;
    SetListIndex(aIndex);
    ShowTemplate();
  } else {
    SetListIndex(IndexOfTemplate(FActiveFontTemplate));
  }
  // Needed after the branches as well, because ShowTemplate returns at once when the new index
  // leaves no active template.
  UpdateEnabledStates();
}

// Loads the active template into the controls. The order matters: ShowCharacters reads the radio
// buttons and the Code Points memo, not the template, so both have to be set before it is called.
void TTemplateEditorForm::ShowTemplate() {
  TFontTemplate* t = FActiveFontTemplate;
  if (t == nullptr) return;
  fShowing = true;
  edTemplateTitle->setText(Q(t->Name()));
  edTemplateColumns->setValue(t->TableColumns);
  edTemplateRows->setValue(t->TableRows);
  (t->IsSymbol ? rbCharacterSetSymbol : rbCharacterSetUnicode)->setChecked(true);
  ShowSignature();
  mmCodepoints->setPlainText(Q(t->CharactersText()));
  ShowCharacters();
  fShowing = false;
  UpdateEnabledStates();
}

// Needs an active template, which ShowTemplate has checked. Without a signature the edit gets a
// proposal; it is stored only if the person ticks the box, since an unticked box stores 0.
void TTemplateEditorForm::ShowSignature() {
  const TFontTemplate& t = *FActiveFontTemplate;
  const bool signature = t.Signature();
  cbIncludeSignature->setChecked(signature);
  cbFirstPage->setChecked(t.SignatureOnFirstPage);
  edSigColumns->setValue(t.SignatureColSpan());
  edSigCodepoint->setText(
      Q(signature ? SignatureCodepointText(t.SignatureCodepoint) : SignatureProposal(t.IsSymbol)));
}

// Rebuilds the Characters memo from the Code Points memo, so edits not yet stored show as well.
// When the result is a note and not characters, the memo is disabled, and that keeps
// CharacterSource from reading the note as a set.
void TTemplateEditorForm::ShowCharacters() {
  const bool readOnly = FActiveFontTemplate != nullptr && FActiveFontTemplate->ReadOnly;
  const TCharactersView view =
      ShowCharactersView(MemoText(mmCodepoints), rbCharacterSetSymbol->isChecked(), readOnly);
  fSettingCharacters = true;
  mmCharacters->setPlainText(Q(view.Text));
  fSettingCharacters = false;
  // The memo now only mirrors the code points, so these stay the source until something is typed.
  fCharactersTyped = false;
  mmCharacters->setEnabled(view.Enabled);
  btnValidateCharacters->setEnabled(view.Enabled);
}

// Delete is switched with the editing controls, so a read-only template can be neither changed nor
// removed, while Clone and Export are left alone. The signature's fields also need the box ticked.
void TTemplateEditorForm::UpdateEnabledStates() {
  const bool editable = FActiveFontTemplate != nullptr && !FActiveFontTemplate->ReadOnly;
  for (QWidget* control : std::initializer_list<QWidget*>{btnDelete, edTemplateTitle, edTemplateColumns,
                                                          edTemplateRows, rbCharacterSetUnicode, rbCharacterSetSymbol,
                                                          cbIncludeSignature, mmCodepoints})
    control->setEnabled(editable);
  const bool signature = editable && cbIncludeSignature->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{cbFirstPage, edSigColumns, edSigCodepoint})
    control->setEnabled(signature);
  btnValidateCodepoints->setEnabled(mmCodepoints->isEnabled());
  // This method does not decide the Characters memo's state, as ShowCharacters does that; the
  // button only follows it.
  btnValidateCharacters->setEnabled(mmCharacters->isEnabled());
}

// Keeps the two memos in step when the tab changes. Going to Code Points converts the characters
// only if some were typed, so an untouched text keeps its ranges and its notation. Going back
// rebuilds the characters and clears the typed mark.
void TTemplateEditorForm::tcCharactersChange(int aIndex) {
  if (aIndex == 1) {
    if (mmCharacters->isEnabled() && fCharactersTyped)
      mmCodepoints->setPlainText(Q(CodepointsOfCharacters(MemoText(mmCharacters))));
  } else {
    ShowCharacters();
  }
}

// Counts with the grid and signature as they stand in the controls, stored or not. For 30
// characters on 5 x 5 with a signature 2 columns wide, 32 cells are taken and 50 - 32 = 18 are
// reported empty.
void TTemplateEditorForm::ReportValidation(int32_t aRemoved, int32_t aCount) {
  const int32_t empty = EmptyCells(aCount, edTemplateColumns->value(), edTemplateRows->value(),
                                   cbIncludeSignature->isChecked(), edSigColumns->value());
  TranslatedMessageDlg(ValidationMessage(aRemoved, EmptyCellsText(empty), aCount), mtInformation, {mbOK}, 0);
}

// Rewrites the memo without duplicates and leaves the template untouched until the next store. A
// syntax error raises in the parse, before the memo is changed, so the typed text stays.
void TTemplateEditorForm::btnValidateCodepointsClick() {
  TCharacterSelection characters;
  characters.AssignCharactersEx(MemoText(mmCodepoints));
  const int32_t removed = characters.RemoveDuplicates();
  mmCodepoints->setPlainText(Q(characters.ToStringEx(false)));
  ReportValidation(removed, characters.Count());
}

void TTemplateEditorForm::btnValidateCharactersClick() {
  TCharacterSelection characters;
  characters.AssignStringEx(MemoText(mmCharacters));
  const int32_t removed = characters.RemoveDuplicates();
  mmCharacters->setPlainText(Q(JoinCharacters(characters)));
  // The duplicates are gone from this memo but may still be in the Code Points memo, so this one
  // has to count as the source from now on.
  fCharactersTyped = true;
  ReportValidation(removed, characters.Count());
}

void TTemplateEditorForm::btnAddClick() {
  // Activate does not store, so the current edits are saved here. A syntax error raises before
  // anything is added.
  StoreTemplate();
  auto added = std::make_unique<TFontTemplate>();
  added->SetName(kNewName);
  added->Characters().AssignCharactersEx(kNewCharacters);
  added->SignatureCodepoint = kNewSignature;
  Activate(AppendTemplate(std::move(added), kNewEntry));
}

// Uses SelectTemplate where Add uses Activate, because nothing has stored the source's controls
// yet: they are checked and written to the source before the clone is shown. If that is refused,
// the clone stays in the list and the row goes back to the source.
void TTemplateEditorForm::btnCloneClick() {
  TFontTemplate* source = FActiveFontTemplate;
  if (source == nullptr) return;
  auto copy = std::make_unique<TFontTemplate>();
  copy->Assign(*source);
  // "Latin" becomes "Latin - copy"; names are not made unique, so cloning it twice gives two
  // entries with that name.
  copy->SetName(Format("%s - %s", {source->Name(), std::string("copy")}));
  const std::string entry = copy->Title();
  AppendTemplate(std::move(copy), entry);
  SetListIndex(static_cast<int32_t>(fEntries.size()) - 1);
  SelectTemplate(static_cast<int32_t>(fEntries.size()) - 1);
}

void TTemplateEditorForm::btnDeleteClick() {
  TFontTemplate* doomed = FActiveFontTemplate;
  if (doomed == nullptr || doomed->ReadOnly) return;
  if (TranslatedMessageDlg(kDeleteQuestion, mtConfirmation, {mbYes, mbNo}, 0) != mrYes) return;
  const int32_t index = IndexOfTemplate(doomed);
  // Cleared first, so that nothing run from here on can store the controls into the template being
  // removed.
  FActiveFontTemplate = nullptr;
  fSettingSelection = true;
  fLines->removeRows(index, 1);
  fSettingSelection = false;
  fEntries.erase(fEntries.begin() + index);
  // Comes after the row and the entry are gone, so the list no longer refers to the template when
  // its owner lets go of it.
  TheFontTemplates->Remove(doomed);
  // The template after the deleted one moves up into its place; after the last row the one before
  // is taken. Of 3 rows, deleting row 1 or row 2 activates row 1, and deleting the only row gives
  // -1 and activates none.
  const int32_t next = index < static_cast<int32_t>(fEntries.size()) ? index : index - 1;
  if (next >= 0) Activate(fEntries[next]);
  UpdateEnabledStates();
}

// Import and Export share this folder. Both call it before they touch the file, so the folder is
// remembered even if reading or writing then fails.
void TTemplateEditorForm::RememberFolder(const std::string& aFileName) {
  AppSettings().LastKnownFolderTemplateEditor = std::filesystem::path(aFileName).parent_path().string();
}

void TTemplateEditorForm::btnImportClick() {
  // Stored before the dialog opens, so the current edits are saved even if the person cancels the
  // file choice.
  StoreTemplate();
  odTemplate->InitialDir = AppSettings().LastKnownFolderTemplateEditor;
  odTemplate->FileName.clear();
  if (!odTemplate->Execute()) return;
  const std::string file = odTemplate->FileName;
  RememberFolder(file);
  // Read into a template of its own first: a document that is refused
  // leaves the list and the shown template as they were.
  auto fresh = std::make_unique<TFontTemplate>();
  fresh->LoadFromFile(file);
  const std::string entry = fresh->Title();
  Activate(AppendTemplate(std::move(fresh), entry));
  UpdateEnabledStates();
}

void TTemplateEditorForm::btnExportClick() {
  // ValidateAndStore also returns true when no template is active, hence the second test. A
  // read-only template passes and is exported as it is.
  if (!ValidateAndStore() || FActiveFontTemplate == nullptr) return;
  sdTemplate->FileName = FActiveFontTemplate->Name();
  sdTemplate->InitialDir = AppSettings().LastKnownFolderTemplateEditor;
  if (!sdTemplate->Execute()) return;
  RememberFolder(sdTemplate->FileName);
  FActiveFontTemplate->SaveToFile(sdTemplate->FileName);
}

// Makes a template from a font's characters. The font is read before anything is stored or added,
// so a file that cannot be imported leaves the list and the controls as they were.
void TTemplateEditorForm::btnFontBasedClick() {
  if (!odFont->Execute()) return;
  const std::string file = odFont->Files.empty() ? odFont->FileName : odFont->Files.front();
  TFontContainer font;
  font.BeginUpdate();
  try {
    TOpenTypeImporter importer(font);
    importer.ImportFromFile(file);
  } catch (...) {
    // The failure path needs its own EndUpdate to match BeginUpdate before the exception goes on.
    font.EndUpdate(false);
    throw;
  }
  font.EndUpdate(false);
  StoreTemplate();
  auto added = std::make_unique<TFontTemplate>();
  std::string fullName;
  // A font without a default instance leaves the name empty, and the template is then called by
  // the prefix alone.
  if (const TVarInstance* instance = font.GetDefaultVarInstance(); instance != nullptr)
    fullName = instance->fNameFullFontName.DefaultName();
  added->SetName(kFontBasedPrefix + fullName);
  const TCharacterList& characters = font.Characters();
  for (int32_t i = 0; i < characters.Count(); ++i) {
    const int64_t codepoint = characters.GetItem(i).Codepoint();
    // Leaves out the blank and everything below it: $20 is skipped and $21 taken. The upper bound
    // is the last Unicode code point, so the cast to 32 bits loses nothing.
    if (codepoint > 0x20 && codepoint <= 0x10FFFF) added->Characters().Add(static_cast<int32_t>(codepoint));
  }
  const std::string entry = added->Name();
  Activate(AppendTemplate(std::move(added), entry));
}

void TTemplateEditorForm::btnAdvancedClick() {
  if (FActiveFontTemplate == nullptr) return;
  std::unique_ptr<TGuidelineRatioForm> form(CreateForm<TGuidelineRatioForm>(nullptr, this));
  // The form gets the template itself and not a copy; Finalize is called only when it was closed
  // with OK.
  form->TheFontTemplate = FActiveFontTemplate;
  form->Initialize();
  if (form->ShowModal() == mrOk) form->Finalize();
}

void TTemplateEditorForm::btnOkClick() {
  // After a refusal the dialog stays open with the controls as they are, so the person can correct
  // them.
  if (ValidateAndStore()) done(mrOk);
}

}  // namespace quillane

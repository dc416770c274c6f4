/*
 * Edits a list of text samples, with the titles in a tree on the left and the selected sample's
 * title and text on the right. The list is held by reference and edits are written to it at once,
 * with no apply step here. Row i of the tree model stands for sample i, so adding, deleting and
 * resetting change both and then select a row again. ShowSelected refreshes the fields from the
 * list with their signals blocked, so that loading a sample is not taken for an edit.
 */
#include "app/dialogs/sample_text_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/controls/form_helpers.h"
#include "app/dialogs/naming_field_editor.h"

namespace quillane {

namespace {

constexpr const char16_t* kNewSampleText = u"New sample text";

// The size is passed explicitly, so the text need not end in a null and an embedded one does not
// cut it short.
QString ToQString(const std::u16string& aText) {
  return QString::fromUtf16(aText.data(), static_cast<qsizetype>(aText.size()));
}

std::u16string ToU16(const QString& aText) { return aText.toStdU16String(); }

}  // namespace

TSampleTextPage::TSampleTextPage(TSampleList& aSamples, QWidget* aParent, QObject* aOwner)
    : QWidget(aParent), fSamples(aSamples) {
  gbSampleText = Named(new QGroupBox(" Sample Text ", this), "gbSampleText", aOwner);
  vtTextSamples = Named(new QTreeView(gbSampleText), "vtTextSamples", aOwner);
  // The view is the model's parent and deletes it.
  fModel = new QStandardItemModel(0, 1, vtTextSamples);
  fModel->setHorizontalHeaderLabels({"Text Sample"});
  vtTextSamples->setModel(fModel);
  vtTextSamples->setRootIsDecorated(false);
  vtTextSamples->setSelectionBehavior(QAbstractItemView::SelectRows);
  vtTextSamples->setSelectionMode(QAbstractItemView::SingleSelection);
  vtTextSamples->setEditTriggers(QAbstractItemView::NoEditTriggers);
  edTextSampleTitle = Named(new QLineEdit(gbSampleText), "edTextSampleTitle", aOwner);
  edTextSampleTitle->setMaxLength(kMaxTitleLength);
  mmTextSample = Named(new QPlainTextEdit(gbSampleText), "mmTextSample", aOwner);
  btnSamplesAdd = Named(new QPushButton("&Add", gbSampleText), "btnSamplesAdd", aOwner);
  btnSamplesDelete = Named(new QPushButton("&Delete", gbSampleText), "btnSamplesDelete", aOwner);
  btnSamplesReset = Named(new QPushButton("&Reset", gbSampleText), "btnSamplesReset", aOwner);

  auto* lblSamples = Named(new QLabel("Sa&mples:", gbSampleText), "lblTextSamples", aOwner);
  lblSamples->setBuddy(vtTextSamples);
  auto* lblTitle = Named(new QLabel("&Title:", gbSampleText), "lblTextSampleTitle", aOwner);
  lblTitle->setBuddy(edTextSampleTitle);
  auto* lblText = Named(new QLabel("Sampl&e text:", gbSampleText), "lblTextSample", aOwner);
  lblText->setBuddy(mmTextSample);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSamplesAdd);
  buttons->addWidget(btnSamplesDelete);
  buttons->addWidget(btnSamplesReset);
  buttons->addStretch();
  auto* grid = new QGridLayout(gbSampleText);
  grid->addWidget(lblSamples, 0, 0);
  // The tree spans rows 1 to 4 beside the title and text fields; the buttons take row 5 across
  // both columns.
  grid->addWidget(vtTextSamples, 1, 0, 4, 1);
  grid->addWidget(lblTitle, 0, 1);
  grid->addWidget(edTextSampleTitle, 1, 1);
  grid->addWidget(lblText, 2, 1);
  grid->addWidget(mmTextSample, 3, 1, 2, 1);
  grid->addLayout(buttons, 5, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbSampleText);

  // Connected after setModel, which gives the view a new selection model. FillRows keeps this
  // connection alive by emptying the model instead of replacing it.
  connect(vtTextSamples->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ShowSelected(); });
  // textEdited fires for typing only, not for setText. The new title goes to the sample and to its
  // row in the tree.
  connect(edTextSampleTitle, &QLineEdit::textEdited, this, [this](const QString& aText) {
    const int row = SelectedRow();
    if (row < 0) return;
    fSamples.TextSample(row).SetTitle(ToU16(aText));
    fModel->item(row)->setText(aText);
  });
  // textChanged also fires when the program sets the text, so ShowSelected has to block it;
  // otherwise showing a sample would write it back.
  connect(mmTextSample, &QPlainTextEdit::textChanged, this, [this] {
    const int row = SelectedRow();
    if (row < 0) return;
    // The memo gives LF; samples keep CR LF, the form of the built-in ones.
    const std::u16string text =
        ToU16(QString::fromStdString(NormalizeLineBreaks(mmTextSample->toPlainText().toStdString())));
    fSamples.TextSample(row).SetText(text);
    // When the edited sample is also the current one, the current text is kept equal to it.
    if (fSamples.ItemIndex() == row) fSamples.SetCurrentText(fSamples.TextSample(row).Text());
  });
  connect(btnSamplesAdd, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(btnSamplesDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(btnSamplesReset, &QPushButton::clicked, this, [this] { ResetClick(); });
}

// Rebuilds the rows in list order. Selection signals are blocked because the fields would
// otherwise be refreshed while rows and samples do not match; the caller must select a row or call
// ShowSelected afterwards.
void TSampleTextPage::FillRows() {
  const QSignalBlocker blocker(vtTextSamples->selectionModel());
  fModel->removeRows(0, fModel->rowCount());
  for (int32_t i = 0; i < fSamples.Count(); ++i) {
    auto* item = new QStandardItem(ToQString(fSamples.TextSample(i).Title()));
    item->setEditable(false);
    fModel->appendRow(item);
  }
}

// An empty list has no row to select, so ShowSelected is called directly to clear the fields.
void TSampleTextPage::ShowSamples() {
  FillRows();
  if (fSamples.Count() > 0)
    SelectRow(0);
  else
    ShowSelected();
}

// Gives -1 when nothing is selected or when the row has no sample behind it, so a result of 0 or
// more is a valid index into the list.
int TSampleTextPage::SelectedRow() const {
  const QModelIndexList rows = vtTextSamples->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int row = rows.first().row();
  return row < fSamples.Count() ? row : -1;
}

void TSampleTextPage::SelectRow(int aRow) {
  const QModelIndex index = fModel->index(aRow, 0);
  vtTextSamples->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Called explicitly because no selectionChanged comes when the row was already selected, though
  // its sample may be a different one by now.
  ShowSelected();
}

void TSampleTextPage::ShowSelected() {
  const int row = SelectedRow();
  // Both blockers last until the method returns and so cover the clearing as well. Unblocked,
  // clearing or loading the memo would run its edit handler.
  const QSignalBlocker titleBlocker(edTextSampleTitle);
  const QSignalBlocker textBlocker(mmTextSample);
  if (row < 0) {
    edTextSampleTitle->clear();
    mmTextSample->clear();
    return;
  }
  const TTextSample& sample = fSamples.TextSample(row);
  edTextSampleTitle->setText(ToQString(sample.Title()));
  mmTextSample->setPlainText(ToQString(sample.Text()));
}

// Keeps the user from deleting the last sample. ShowSamples does not call this, so code that
// changes the count calls it too.
void TSampleTextPage::UpdateDeleteButton() { btnSamplesDelete->setEnabled(fSamples.Count() > 1); }

void TSampleTextPage::AddClick() {
  // An index of -1 means that the current text belongs to no sample. The new sample then takes
  // over that text; otherwise it starts with the placeholder, which is its title in both cases.
  const bool custom = fSamples.ItemIndex() == -1;
  TTextSample& sample = fSamples.Add();
  sample.SetTitle(kNewSampleText);
  sample.SetText(custom ? fSamples.CurrentText() : std::u16string(kNewSampleText));
  auto* item = new QStandardItem(ToQString(sample.Title()));
  item->setEditable(false);
  {
    // The row is added without signals, and SelectRow then shows it once the list and the model
    // have the same length again.
    const QSignalBlocker blocker(vtTextSamples->selectionModel());
    fModel->appendRow(item);
  }
  SelectRow(fSamples.Count() - 1);
  UpdateDeleteButton();
}

void TSampleTextPage::DeleteClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  // Three cases: deleting the current sample leaves none current, deleting one above it lowers the
  // index by one (current 3, row 1 gives 2), and deleting one below it changes nothing.
  const int current = fSamples.ItemIndex();
  if (current == row) {
    fSamples.SetItemIndex(-1);
  } else if (current > row) {
    // The current sample moves up one place: the index follows it, and the
    // text and title on show stay as they are.
    const std::u16string text = fSamples.CurrentText();
    const std::u16string title = fSamples.CurrentTitle();
    // The sample is still in the list here, so current - 1 names its neighbour until Delete runs.
    // The saved text and title are therefore put back afterwards.
    fSamples.SetItemIndex(current - 1);
    fSamples.SetCurrentText(text);
    fSamples.SetCurrentTitle(title);
  }
  {
    // Blocked because the view may move its selection when the row goes, while the list still
    // holds the deleted sample.
    const QSignalBlocker blocker(vtTextSamples->selectionModel());
    fModel->removeRow(row);
  }
  fSamples.Delete(row);
  // Selects the sample that moved into the gap, or the one before it at the end. With three
  // samples, deleting row 0 selects 0 and deleting row 2 selects 1; deleting the only one gives
  // -1, which clears the fields.
  const int next = row < fSamples.Count() ? row : row - 1;
  if (next >= 0)
    SelectRow(next);
  else
    ShowSelected();
  UpdateDeleteButton();
}

void TSampleTextPage::ResetClick() {
  // The list changes at once, so the rows are rebuilt and the button state is worked out again
  // from the new count.
  fSamples.RestoreDefaults();
  ShowSamples();
  UpdateDeleteButton();
}

}  // namespace quillane

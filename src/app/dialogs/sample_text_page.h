// The page of the options dialog that edits the preview text samples: a list
// of their titles, the selected sample's title and text, and Add, Delete and
// Reset. It edits the list it is given (the dialog's own copy).
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

#include "app/controls/text_samples.h"

namespace quillane {

class TSampleTextPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxTitleLength = 100;
  TSampleTextPage(TSampleList& aSamples, QWidget* aParent, QObject* aOwner);

  // One row per sample; the first selected when there is one.
  void ShowSamples();
  // The selected row, -1 when none.
  int SelectedRow() const;
  void SelectRow(int aRow);

  void AddClick();
  void DeleteClick();
  void ResetClick();

  QGroupBox* gbSampleText = nullptr;
  QTreeView* vtTextSamples = nullptr;
  QStandardItemModel* fModel = nullptr;
  QLineEdit* edTextSampleTitle = nullptr;
  QPlainTextEdit* mmTextSample = nullptr;
  QPushButton* btnSamplesAdd = nullptr;
  QPushButton* btnSamplesDelete = nullptr;
  QPushButton* btnSamplesReset = nullptr;

 private:
  void FillRows();
  void ShowSelected();
  void UpdateDeleteButton();

  TSampleList& fSamples;
};

}  // namespace quillane

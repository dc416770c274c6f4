/*
 * Carries the public fields into the printer, lets the user change them in Qt's print dialog and
 * reads them back once confirmed. An installed hook takes over the whole call before any of this
 * happens.
 */
#include "app/controls/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

#include "translation/qt/window_frames.h"

namespace quillane {

namespace {

// Created on first use, so it exists however early a hook is set.
TPrintDialogHook& PrintHook() {
  static TPrintDialogHook hook;
  return hook;
}

}  // namespace

void SetPrintDialogHook(TPrintDialogHook aHook) { PrintHook() = std::move(aHook); }

TPrintDialog::TPrintDialog(QWidget* aOwner) : QObject(aOwner), fOwner(aOwner) {}

bool TPrintDialog::Execute(QPrinter& aPrinter) {
  if (PrintHook()) return PrintHook()(*this, aPrinter);
  QPrintDialog dialog(&aPrinter, fOwner);
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintShowPageSize |
                                                     QAbstractPrintDialog::PrintToFile |
                                                     QAbstractPrintDialog::PrintCollateCopies;
  if (AllowPageNumbers) options |= QAbstractPrintDialog::PrintPageRange;
  dialog.setOptions(options);
  // Keeps the limits at 1 or more and in order: 0 and 0 become 1 to 1, and a minimum of 3 with a
  // maximum of 2 becomes 3 to 3.
  dialog.setMinMax(std::max(1, MinPage), std::max(std::max(1, MinPage), MaxPage));
  aPrinter.setFromTo(FromPage, ToPage);
  aPrinter.setPrintRange(PrintRange == TPrintRange::prPageNums ? QPrinter::PageRange : QPrinter::AllPages);
  aPrinter.setCopyCount(Copies);
  aPrinter.setCollateCopies(Collate);
  KeepFrameInScreen(&dialog);
  // On cancel the fields keep their values, though aPrinter has already received those written
  // above.
  if (dialog.exec() != QDialog::Accepted) return false;
  PrintRange = aPrinter.printRange() == QPrinter::PageRange ? TPrintRange::prPageNums : TPrintRange::prAllPages;
  FromPage = aPrinter.fromPage();
  ToPage = aPrinter.toPage();
  Collate = aPrinter.collateCopies();
  // The copies the printer makes itself stay with the printer; the others
  // are ours to print.
  Copies = aPrinter.copyCount();
  if (!aPrinter.supportsMultipleCopies()) Copies = std::max(1, Copies);
  return true;
}

}  // namespace quillane

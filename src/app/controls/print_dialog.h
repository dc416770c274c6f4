// The print dialog with the fields its callers set and read: the page range
// (from, to, minimum, maximum), whether page numbers may be chosen, all or
// some pages, copies and collation. Execute shows QPrintDialog on the
// printer given; a process-wide hook can answer it instead.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QPrinter;
class QWidget;

namespace quillane {

enum class TPrintRange : uint8_t { prAllPages, prPageNums };

class TPrintDialog : public QObject {
  Q_OBJECT

 public:
  explicit TPrintDialog(QWidget* aOwner);

  int32_t FromPage = 0;
  int32_t ToPage = 0;
  int32_t MinPage = 0;
  int32_t MaxPage = 0;
  // The page-numbers option: a range may be typed.
  bool AllowPageNumbers = false;
  TPrintRange PrintRange = TPrintRange::prAllPages;
  int32_t Copies = 1;
  bool Collate = false;

  // True when confirmed; the fields then hold the choice and aPrinter the
  // chosen printer's settings.
  bool Execute(QPrinter& aPrinter);

 private:
  QWidget* fOwner;
};

// Answers every Execute instead of a window (tests); an empty hook restores
// the window.
using TPrintDialogHook = std::function<bool(TPrintDialog&, QPrinter&)>;
void SetPrintDialogHook(TPrintDialogHook aHook);

}  // namespace quillane

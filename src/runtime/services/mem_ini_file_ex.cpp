/*
 * Counts open update brackets and lets a written value reach the change handler only while that
 * count is 0.
 */
#include "runtime/services/mem_ini_file_ex.h"

namespace quillane {

void TMemIniFileEx::Changed() {
  if (fOnChange) fOnChange(this);
}

void TMemIniFileEx::BeginUpdate() { ++fUpdateCount; }

void TMemIniFileEx::EndUpdate() {
  // The count drops first: closing from 2 to 1 stays silent, from 1 to 0 notifies, even when
  // nothing was written.
  EndUpdateNoNotify();
  NotifyChange();
}

void TMemIniFileEx::EndUpdateNoNotify() {
  if (fUpdateCount > 0) --fUpdateCount;
}

void TMemIniFileEx::WriteString(std::string_view aSection, std::string_view aIdent, std::string_view aValue) {
  TMemIniFile::WriteString(aSection, aIdent, aValue);
  // Scratch values of the section "temp" (exact case) are nobody's change.
  if (aSection != "temp") NotifyChange();
}

void TMemIniFileEx::NotifyChange() {
  if (fUpdateCount == 0) Changed();
}

}  // namespace quillane

// TMemIniFileEx: an in-memory INI file that announces its changes. Every
// written value raises OnChange, except values written into the section
// "temp" and values written inside update brackets; closing the outermost
// bracket with EndUpdate raises one event, EndUpdateNoNotify none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rtl/ini_file.h"

namespace quillane {

class TMemIniFileEx;
using TOnMemIniFileChanged = std::function<void(TMemIniFileEx* aSender)>;

class TMemIniFileEx : public TMemIniFile {
 public:
  using TMemIniFile::TMemIniFile;

  const TOnMemIniFileChanged& OnChange() const { return fOnChange; }
  void SetOnChange(TOnMemIniFileChanged aValue) { fOnChange = std::move(aValue); }
  int32_t UpdateCount() const { return fUpdateCount; }

  virtual void Changed();
  virtual void BeginUpdate();
  // A bracket closed without a matching BeginUpdate leaves the count at 0,
  // so that later changes are still announced.
  virtual void EndUpdate();
  virtual void EndUpdateNoNotify();
  void WriteString(std::string_view aSection, std::string_view aIdent, std::string_view aValue) override;

 private:
  void NotifyChange();

  int32_t fUpdateCount = 0;
  TOnMemIniFileChanged fOnChange;
};

}  // namespace quillane

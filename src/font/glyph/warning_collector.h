// The warning collector: readers of font data report the damaged or unusual
// records they meet and go on reading. The collector keeps nothing, so its
// list stays empty; a test can watch the calls through its hook.
#pragma once

#include <functional>
#include <string>

#include "rtl/string_list.h"
#include "rtl/var_rec.h"

namespace quillane {

class TWarningCollector {
 public:
  using TTestHook = std::function<void(const std::string& aMessage)>;

  TWarningCollector() = delete;

  // Drops the warning (after passing it to the test hook, when one is set).
  static void Add(const std::string& aMsg);
  // Formats the warning (EConvertError when the arguments do not fit the
  // format) and passes it to Add.
  static void AddFmt(const std::string& aMsg, const TConstArray& aArgs);
  static void Clear();
  // The collected texts: always empty.
  static TStringList& Warnings();

  // Receives every text that reaches Add; an empty hook removes it.
  static void SetTestHook(TTestHook aHook);
};

}  // namespace quillane

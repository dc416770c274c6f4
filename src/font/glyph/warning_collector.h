// The warning collector: readers of font data report the damaged or unusual
// records they meet and go on reading. The collector keeps nothing, so its
// list stays empty; a test can watch the calls through its hook.
//
// A warning that repeats the one just before it (on the same thread) is
// counted rather than passed on again, so a damaged table that repeats one
// fault a million times gives one text and a count.
// The count is passed on as a warning of its own when a different warning
// arrives or when the reader calls Flush.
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
  // format) and passes it to Add; without a test hook the warning would be
  // dropped anyway, so it is not formatted at all.
  static void AddFmt(const std::string& aMsg, const TConstArray& aArgs);
  // Whether a warning given now reaches anyone (a test hook is set): a reader
  // that may warn for each of millions of items skips making the arguments.
  static bool Received();
  // Passes on the count of the repeats of the last warning, if any.
  static void Flush();
  // Also forgets the repeats not yet passed on.
  static void Clear();
  // The collected texts: always empty.
  static TStringList& Warnings();

  // Receives every text that reaches Add; an empty hook removes it.
  static void SetTestHook(TTestHook aHook);
};

}  // namespace quillane

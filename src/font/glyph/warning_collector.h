// The warning collector: readers of font data, the writers and the template
// steps report the damaged or unusual records they meet and go on. An
// operation the person started (generating, saving, installing, loading the
// templates) gathers the warnings its thread gives in a TWarningList bound by
// a TWarningScope, and the application shows that list once the operation is
// over. A warning given outside every scope reaches no list; a test can also
// watch every warning through the hook.
//
// For the hook, a warning that repeats the one just before it (on the same
// thread) is counted rather than passed on again, so a damaged table that
// repeats one fault a million times gives one text and a count.
// The count is passed on as a warning of its own when a different warning
// arrives or when the reader calls Flush.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/string_list.h"
#include "rtl/var_rec.h"

namespace quillane {

struct TSnippetRec;

// A kind of warning given once for each of many like items (the cells of a
// template): the warnings of one kind that an operation gathers make a
// single line naming the items. One takes the item ("%s"); Many takes the
// count and the items ("%d", "%s"). Both live as long as the program.
struct TWarningKind {
  const TSnippetRec* One;
  const TSnippetRec* Many;
};

// The warnings of one operation as the person is shown them: one line for
// each kind of warning, in the order the kinds first came. A kind is known
// by its format text (the untranslated text with its placeholders; a fixed
// text is its own format), so that the warnings a loop gives of one kind
// make a single line: a kind with items names them, a kind without shows
// its first text and counts the other texts; a text given again is shown or
// counted once. It keeps at most kMaxLines lines and counts the
// warnings that found no line. Filled on one thread at a time.
class TWarningList {
 public:
  static constexpr size_t kMaxLines = 20;
  // The items a kind's line names; the rest are counted.
  static constexpr size_t kMaxItems = 20;

  // A fixed text.
  void Add(const std::string& aText) { Add(aText, aText); }
  // aText made from aFormat.
  void Add(const std::string& aFormat, const std::string& aText);
  void AddItem(const TWarningKind& aKind, const std::string& aItem);
  bool Empty() const { return fLines.empty() && fLeftOut == 0; }
  void Clear();
  // The lines to show: at most kMaxLines, then one that counts the rest.
  std::vector<std::string> Lines() const;

 private:
  struct TLine {
    // The kind's forms when its warnings name items; null otherwise.
    const TWarningKind* Kind = nullptr;
    std::string Format;
    // Without items: the first text given.
    std::string Text;
    // The items named; without items: the other texts given, to count each once.
    std::vector<std::string> Items;
    int64_t Count = 0;
    // Without items: the texts given other than the first.
    int64_t Others = 0;
  };
  std::vector<TLine> fLines;
  int64_t fLeftOut = 0;
};

// Binds a list to the calling thread for its lifetime: the warnings the
// thread gives meanwhile go to that list (and to the hook). A scope inside
// another takes the warnings for itself; the outer list gets them back only
// when the inner scope's owner passes them on.
class TWarningScope {
 public:
  explicit TWarningScope(TWarningList& aList);
  ~TWarningScope();
  TWarningScope(const TWarningScope&) = delete;
  TWarningScope& operator=(const TWarningScope&) = delete;

 private:
  TWarningList* fOuter;
};

class TWarningCollector {
 public:
  using TTestHook = std::function<void(const std::string& aMessage)>;

  TWarningCollector() = delete;

  // Gives the warning to the calling thread's list and to the test hook.
  static void Add(const std::string& aMsg);
  // Formats the warning and passes it to Add. Arguments that do not fit the
  // format never raise: the format's own text is the warning then.
  static void AddFmt(const std::string& aMsg, const TConstArray& aArgs);
  // A warning of a kind about aItem: the thread's list merges it into the
  // kind's line, the test hook receives aText.
  static void AddItem(const TWarningKind& aKind, const std::string& aItem, const std::string& aText);
  // Whether a warning given now reaches anyone (a list is bound to this
  // thread, or a test hook is set): a reader that may warn for each of
  // millions of items skips making the arguments otherwise.
  static bool Received();
  // Passes on the count of the repeats of the last warning, if any.
  static void Flush();
  // Also forgets the repeats not yet passed on.
  static void Clear();
  // The collector's own list: always empty (the operations keep theirs).
  static TStringList& Warnings();

  // Receives every text that reaches Add; an empty hook removes it.
  static void SetTestHook(TTestHook aHook);
};

}  // namespace quillane

/*
 * Turns lines of code point ranges with script names into a sorted table and finds the range that
 * holds a code point. Both loaders collect lines into a string list and hand it to ParseLines,
 * which drops the old ranges, keeps the readable lines and sorts them by start. Lookups bisect
 * fItems, so they depend on that sort.
 */
#include "font/layout/shaping/unicode_scripts.h"

#include <algorithm>

#include "font/container/unicode/unicode_data_text.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

std::unique_ptr<TUnicodeScripts> UnicodeScripts;

namespace {

// The name shown for the file's name: blanks for underscores, with the one
// name that keeps a hyphen.
std::string DisplayName(const std::string& aName) {
  if (aName == "Phags_Pa") return "Phags-Pa";
  std::string result = aName;
  std::replace(result.begin(), result.end(), '_', ' ');
  return result;
}

}  // namespace

void TUnicodeScripts::LoadFromFile(const std::string& aFileName) {
  TStringList lines;
  ReadDataLinesIfFileExists(aFileName, lines);
  ParseLines(lines);
}

void TUnicodeScripts::LoadFromStream(TStream& aData) {
  TStringList lines;
  ReadDataLines(aData, lines);
  ParseLines(lines);
}

void TUnicodeScripts::ParseLines(const TStringList& aLines) {
  fItems.clear();
  for (const std::string& line : aLines) {
    try {
      std::string_view rest = line;
      const std::string_view range = NextField(rest, ';');
      if (range.empty() || range.front() == '#') continue;
      // With "0041..005A ; Latin # L&" the field splits into "0041" and "005A". Without dots
      // substr takes the whole field as the start, and the empty end text makes a range of one
      // code point.
      const size_t dots = range.find("..");
      const std::string startText = Trim(range.substr(0, dots));
      const std::string endText = dots == std::string_view::npos ? std::string() : Trim(range.substr(dots + 2));
      const int32_t start = HexFieldToInt(startText);
      const int32_t end = endText.empty() ? start : HexFieldToInt(endText);
      const std::string name = Trim(NextField(rest, '#'));
      if (start < 0 || end < start) continue;
      TUnicodeScript script;
      script.StartCode = start;
      script.EndCode = end;
      script.Name = DisplayName(name);
      // The tag is looked up by the name as the file spells it, underscores included, not by the
      // display name.
      script.Script = UnicodeScriptNameToTag(name);
      fItems.push_back(std::move(script));
      AddScriptItem(fItems.back().Script);
    } catch (const Exception&) {
      // A line that cannot be read is dropped.
    }
  }
  SortByUnicodeCodePoint();
}

void TUnicodeScripts::AddScriptItem(uint32_t aScript) {
  const bool known = std::any_of(fScripts.begin(), fScripts.end(),
                                 [&](const TUnicodeScriptItem& aItem) { return aItem.Script == aScript; });
  if (!known) fScripts.push_back({aScript});
}

void TUnicodeScripts::SortByUnicodeCodePoint() {
  std::stable_sort(fItems.begin(), fItems.end(),
                   [](const TUnicodeScript& a, const TUnicodeScript& b) { return a.StartCode < b.StartCode; });
}

// With ranges 0..10, 20..30 and 40..50, code 25 hits the middle one at once; 35 moves lo to 2,
// then hi to 1, and ends with nullptr. An empty table starts with hi at -1 and skips the loop. The
// pointer leads into fItems, so the next ParseLines invalidates it.
const TUnicodeScript* TUnicodeScripts::GetScriptBlock(int64_t aCharMapping) const {
  int64_t lo = 0;
  int64_t hi = Count() - 1;
  while (hi >= lo) {
    const int64_t mid = (lo + hi) / 2;
    const TUnicodeScript& range = fItems[static_cast<size_t>(mid)];
    if (aCharMapping < range.StartCode) {
      hi = mid - 1;
    } else if (aCharMapping > range.EndCode) {
      lo = mid + 1;
    } else {
      return &range;
    }
  }
  return nullptr;
}

uint32_t TUnicodeScripts::GetScript(int64_t aCharMapping) const {
  const TUnicodeScript* range = GetScriptBlock(aCharMapping);
  return range != nullptr ? range->Script : 0;
}

}  // namespace quillane

// The script of every code point, as an OpenType script tag: the ranges of
// a file in the Scripts.txt format of the Unicode character database. The
// glyph run splits text into script segments with it; glyph naming, glyph
// queries and the optical metrics ask it too.
//
// Tags keep their first character in the lowest byte ("latn" is
// 0x6E74616C); 0, 1 and 2 stand for an unknown script name, Common and
// Inherited. One process-wide instance, UnicodeScripts, is created and filled
// at start-up on the main thread and only read afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

// One range of code points of one script.
class TUnicodeScript {
 public:
  int32_t StartCode = 0;
  int32_t EndCode = 0;  // inclusive
  // The script's name with blanks for the file's underscores ("Old Italic";
  // "Phags-Pa").
  std::string Name;
  uint32_t Script = 0;
};

struct TUnicodeScriptItem {
  uint32_t Script = 0;
};

using TScriptList = std::vector<TUnicodeScriptItem>;

class TUnicodeScripts {
 public:
  TUnicodeScripts() = default;
  TUnicodeScripts(const TUnicodeScripts&) = delete;
  TUnicodeScripts& operator=(const TUnicodeScripts&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TUnicodeScript& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
  // The distinct tags met while loading, in order of first appearance; a
  // new load adds to them.
  const TScriptList& Scripts() const { return fScripts; }

  // Parses the file's lines; a missing file gives no lines, so the ranges
  // are cleared.
  void LoadFromFile(const std::string& aFileName);
  // Parses the lines of the stream, from its position to its end.
  void LoadFromStream(TStream& aData);
  // Replaces the ranges by those of the lines ("start..end ; Name # ..." or
  // "code ; Name # ..."), sorted by start. Malformed lines, bad numbers and
  // reversed ranges are dropped.
  void ParseLines(const TStringList& aLines);

  // The range holding the code point (binary search; the ranges do not
  // overlap), nullptr when none.
  const TUnicodeScript* GetScriptBlock(int64_t aCharMapping) const;
  // The range's script tag; 0 when no range holds the code point.
  uint32_t GetScript(int64_t aCharMapping) const;

 private:
  void AddScriptItem(uint32_t aScript);
  void SortByUnicodeCodePoint();

  std::vector<TUnicodeScript> fItems;
  TScriptList fScripts;
};

// The process-wide table, null while absent.
extern std::unique_ptr<TUnicodeScripts> UnicodeScripts;

}  // namespace quillane

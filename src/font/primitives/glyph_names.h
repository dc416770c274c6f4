// Glyph-name lists: TGlyphNames pairs code points with glyph names and looks
// them up both ways; TLegacyGlyphNameList maps legacy glyph names to the
// names that replace them.
//
// Three process-wide lists serve the name rules (glyph_name_rules.h): the
// Adobe glyph list for new fonts (GlyphList), the legacy names
// (GlyphNamesLegacy) and the production names (GlyphNamesNew). A list that
// was never created is absent, which the rules treat differently from an
// empty one.
//
// File form of a name list: one "code;name" per line, the code in
// hexadecimal without prefix; further ";" fields are ignored; empty lines,
// lines whose first field starts with "#" and lines whose code is no
// hexadecimal number are skipped; a line without ";" gives an empty name.
// The legacy list holds "newname;oldname" lines; an empty old name skips
// the line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/streams.h"

namespace quillane {

// The position of the first entry of each name in a list, made when first
// asked for and dropped by every change of the list, so that looking a
// name up is not a scan of the whole list. The lists are read from several
// threads once set up: making the index is guarded. A copy starts empty.
class TNameListIndex {
 public:
  using TMap = std::unordered_map<std::string, int32_t>;
  TNameListIndex() = default;
  TNameListIndex(const TNameListIndex& /*aOther*/) {}
  TNameListIndex& operator=(const TNameListIndex& /*aOther*/) {
    Reset();
    return *this;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(fLock);
    fMap.reset();
  }
  // The position of aName's first entry; -1 when none. aNameAt(i) gives
  // the name of entry i of aCount.
  template <class NameAt>
  int32_t Find(std::string_view aName, int32_t aCount, NameAt aNameAt) const {
    std::shared_ptr<const TMap> map;
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (!fMap) {
        auto made = std::make_shared<TMap>();
        made->reserve(static_cast<size_t>(aCount));
        for (int32_t i = 0; i < aCount; ++i) made->emplace(aNameAt(i), i);
        fMap = std::move(made);
      }
      map = fMap;
    }
    const auto found = map->find(std::string(aName));
    return found != map->end() ? found->second : -1;
  }

 private:
  mutable std::mutex fLock;
  mutable std::shared_ptr<const TMap> fMap;
};

struct TGlyphName {
  int32_t Codepoint = 0;
  std::string GlyphName;
};

class TGlyphNames {
 public:
  // Removes every entry; whether the list counts as sorted does not change.
  void Clear() {
    fGlyphNames.clear();
    fNameIndex.Reset();
  }
  int32_t Count() const { return static_cast<int32_t>(fGlyphNames.size()); }
  // Raises EArgumentOutOfRangeException outside the list.
  const TGlyphName& GetItem(int32_t aIndex) const;
  bool SortedByCodepoint() const { return fSortedByCodepoint; }

  // With aOverride the entry of the code point, when there is one, takes the
  // name; otherwise a new entry is appended. An appended entry ends the
  // sorted state, so lookups stay right until the list is sorted again.
  void AddName(int32_t aCodepoint, const std::string& aName, bool aOverride);
  // The first entry with the code point, nullptr when none. The pointer is
  // valid until the list next changes.
  const TGlyphName* GetItemByCodepoint(int32_t aCodepoint) const;
  // The entry's name; empty when none.
  std::string GetGlyphName(int32_t aCodepoint) const;
  // GetGlyphName; when that is empty and the code point is a valid scalar
  // value, "u" and at least four lower-case hexadecimal digits.
  std::string GetGlyphNameEx(int32_t aCodepoint) const;
  // The code point of the first entry with exactly this name, -1 when none.
  int32_t GetUnicodeValueBasic(std::string_view aGlyphName) const;
  // GetUnicodeValueBasic, else the code point written in the name
  // (ParseCodepointText: "uni00E9", "u1F600", "$E9", ...).
  int32_t GetUnicodeValue(std::string_view aGlyphName) const;

  // Clear, then the rows of the file (the ANSI code page unless a byte-order
  // mark says otherwise). A missing or unreadable file leaves the list
  // empty without an error.
  void LoadFromFile(const std::string& aFileName);
  // Clear, then the rows of the UTF-8 text from the stream's position on.
  void LoadFromStream(TStream& aStream);
  // The rows of a UTF-8 file override the names of code points present and
  // add the others; the list is not cleared. Nothing happens for a missing
  // file.
  void OverrideFromFile(const std::string& aFileName);

  // Sorts by code point unless sorted already; the order of entries with
  // equal code points is not defined.
  void SortByCodepoint();
  // Ordinal, case-sensitive order of the names; the list is no longer
  // sorted by code point.
  void SortByGlyphName();

  // Three comment lines, then "%.4x;%s" (lower-case hexadecimal) per entry
  // in code-point order, in the ANSI code page. Write errors are ignored.
  void SaveToFile(const std::string& aFileName);
  // For every pair of neighbours with equal names in name order, both lines
  // in the form of SaveToFile ("No dupes!" when there is none). Write
  // errors propagate.
  void SaveDupesToFile(const std::string& aFileName);

  // The code point of the first entry, in list order (from the end when
  // searching backward), whose name contains aSearchText (equals it with
  // aFindWholeWordsOnly) and whose code point is above aPreviousCodepoint
  // (below it when searching backward); without aMatchCase ASCII letters
  // compare without case. -1 when none qualifies.
  int32_t SearchPartOfName(std::string_view aSearchText, int32_t aPreviousCodepoint, bool aMatchCase,
                           bool aFindWholeWordsOnly, bool aSearchBackward) const;

 private:
  void AddRows(const std::vector<std::string>& aLines, bool aOverride);
  int32_t IndexOfCodepoint(int32_t aCodepoint) const;

  std::vector<TGlyphName> fGlyphNames;
  bool fSortedByCodepoint = false;
  TNameListIndex fNameIndex;
};

struct TLegacyGlyphName {
  std::string GlyphNameNew;
  std::string GlyphNameOld;
};

class TLegacyGlyphNameList {
 public:
  void Clear() {
    fItems.clear();
    fOldNameIndex.Reset();
  }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // Raises EArgumentOutOfRangeException outside the list.
  const TLegacyGlyphName& GetItem(int32_t aIndex) const;

  // Clear, then the rows of the file (ANSI unless a byte-order mark says
  // otherwise); a missing or unreadable file leaves the list empty.
  void LoadFromFile(const std::string& aFileName);
  // Clear, then the rows of the UTF-8 text from the stream's position on.
  void LoadFromStream(TStream& aStream);
  // The new name of the first entry whose old name is exactly aOldName;
  // empty when none.
  std::string GetNewGlyphName(std::string_view aOldName) const;

 private:
  void AddRows(const std::vector<std::string>& aLines);

  std::vector<TLegacyGlyphName> fItems;
  TNameListIndex fOldNameIndex;
};

// The process-wide lists, null while absent. The global font-data module
// creates them at start-up; they are only read afterwards.
extern std::unique_ptr<TGlyphNames> GlyphList;
extern std::unique_ptr<TLegacyGlyphNameList> GlyphNamesLegacy;
extern std::unique_ptr<TGlyphNames> GlyphNamesNew;

}  // namespace quillane

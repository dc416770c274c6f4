// The code points of a template in cell order, with the parser of the
// character-selection text that the built-in templates are written in
// (decimal, "$" or "0x" hexadecimal numbers and "a-b" ranges, separated by
// commas or blanks).
//
// A small stand-in kept apart from the template so that the font engine's
// character selection can take its place when that exists.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

class TTemplateCharacterList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // Raises EListError for an index out of range.
  int32_t Items(int32_t aIndex) const;
  int32_t operator[](int32_t aIndex) const { return Items(aIndex); }
  // Position of the first occurrence, -1 when absent.
  int32_t IndexOf(int32_t aCodepoint) const;
  void Add(int32_t aCodepoint) { fItems.push_back(aCodepoint); }
  void Clear() { fItems.clear(); }
  const std::vector<int32_t>& Values() const { return fItems; }

  // Empties the list and parses aText into it, in text order; a syntax error
  // raises EConvertError and leaves the list empty.
  void AssignCharacters(std::string_view aText);

 private:
  std::vector<int32_t> fItems;
};

}  // namespace quillane

/*
 * Turns selection text into a flat list of integers in text order: "65-67,$41" gives 65, 66, 67,
 * 65, so repeats stay. AssignCharacters drives the parse with one cursor that ParseNumber moves
 * past each number, and malformed text leaves through SyntaxError. The lookups read the resulting
 * vector, IndexOf by a linear scan.
 */
#include "templates/template_character_list.h"

#include <string>

namespace quillane {

namespace {

constexpr int64_t kMaxCodepoint = 0x10FFFF;

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
// blanks.
bool IsSeparator(char c) { return c == ',' || static_cast<unsigned char>(c) <= 0x20; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void SyntaxError(std::string_view aText, size_t aPos) {
  throw EConvertError("Invalid character selection \"" + std::string(aText) + "\" at position " +
                      std::to_string(aPos + 1) + ".");
}

// One number at aPos, advanced past it.
int32_t ParseNumber(std::string_view aText, size_t& aPos) {
  const size_t start = aPos;
  int base = 10;
  if (aPos < aText.size() && aText[aPos] == '$') {
    base = 16;
    ++aPos;
  } else if (aPos + 1 < aText.size() && aText[aPos] == '0' && (aText[aPos + 1] == 'x' || aText[aPos + 1] == 'X')) {
    base = 16;
    aPos += 2;
  }
  int64_t value = 0;
  size_t digits = 0;
  while (aPos < aText.size()) {
    const int d = base == 16 ? HexDigit(aText[aPos]) : (aText[aPos] >= '0' && aText[aPos] <= '9' ? aText[aPos] - '0' : -1);
    if (d < 0) break;
    value = value * base + d;
    // Tested after each digit, so value stays far below the 64-bit limit however long the number
    // is.
    if (value > kMaxCodepoint) SyntaxError(aText, start);
    ++digits;
    ++aPos;
  }
  if (digits == 0) SyntaxError(aText, start);
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t TTemplateCharacterList::Items(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
  return fItems[static_cast<size_t>(aIndex)];
}

int32_t TTemplateCharacterList::IndexOf(int32_t aCodepoint) const {
  for (size_t i = 0; i < fItems.size(); ++i) {
    if (fItems[i] == aCodepoint) return static_cast<int32_t>(i);
  }
  return -1;
}

void TTemplateCharacterList::AssignCharacters(std::string_view aText) {
  fItems.clear();
  std::vector<int32_t> items;
  size_t pos = 0;
  for (;;) {
    while (pos < aText.size() && IsSeparator(aText[pos])) ++pos;
    if (pos >= aText.size()) break;
    const int32_t first = ParseNumber(aText, pos);
    int32_t last = first;
    if (pos < aText.size() && aText[pos] == '-') {
      // The dash's index is kept because the cursor moves on: for "10-5" the error names position
      // 3, counted from 1.
      const size_t dash = pos++;
      last = ParseNumber(aText, pos);
      if (last < first) SyntaxError(aText, dash);
    }
    // Refuses "65x" and a second dash, as in "65-70-75".
    if (pos < aText.size() && !IsSeparator(aText[pos])) SyntaxError(aText, pos);
    for (int32_t cp = first; cp <= last; ++cp) items.push_back(cp);
  }
  fItems = std::move(items);
}

}  // namespace quillane

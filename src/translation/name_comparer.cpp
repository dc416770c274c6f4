/*
 * Compares names byte for byte and hashes them by their UTF-16 units. Both Hash overloads start
 * from the same basis and feed AddUnit, so a text gets the same hash from its UTF-8 and its UTF-16
 * form.
 */
#include "translation/name_comparer.h"

#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr uint32_t kOffsetBasis = 2166136261u;
constexpr uint32_t kPrime = 16777619u;

// The low byte goes in first; the high byte is mixed even when zero, so "A" contributes 0x41, then
// 0x00. The unsigned products wrap modulo 2^32, as the hash requires.
inline uint32_t AddUnit(uint32_t h, char16_t u) {
  h = (h ^ (u & 0xFFu)) * kPrime;
  return (h ^ (static_cast<uint32_t>(u) >> 8)) * kPrime;
}

}  // namespace

bool TNameEqComp::Equals(const std::string& aLeft, const std::string& aRight) const { return aLeft == aRight; }

int32_t TNameEqComp::GetHashCode(const std::string& aValue) const { return static_cast<int32_t>(Hash(aValue)); }

uint32_t TNameEqComp::Hash(std::u16string_view aValue) {
  uint32_t h = kOffsetBasis;
  for (char16_t u : aValue) h = AddUnit(h, u);
  return h;
}

uint32_t TNameEqComp::Hash(std::string_view s) {
  // The UTF-16 units of the text as Utf8ToUtf16 makes them, without
  // building the converted string.
  uint32_t h = kOffsetBasis;
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      h = AddUnit(h, b0);
      ++i;
      continue;
    }
    // A surrogate encoded by itself in three bytes is kept as that unit: ED A0 BD gives 0xD83D.
    if (b0 == 0xED && i + 2 < s.size()) {
      const auto b1 = static_cast<unsigned char>(s[i + 1]);
      const auto b2 = static_cast<unsigned char>(s[i + 2]);
      if ((b1 & 0xE0) == 0xA0 && (b2 & 0xC0) == 0x80) {
        h = AddUnit(h, static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
        i += 3;
        continue;
      }
    }
    // NextCodePoint also moves i forward, which the loop relies on to end.
    const uint32_t cp = NextCodePoint(s, i);
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      h = AddUnit(h, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      h = AddUnit(h, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      h = AddUnit(h, static_cast<char16_t>(cp));
    }
  }
  return h;
}

}  // namespace quillane

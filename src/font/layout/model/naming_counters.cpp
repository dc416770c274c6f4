/*
 * Counts how often each feature tag or lookup kind has been numbered, and compares names so that
 * embedded numbers sort by value. The counters search a short list of entries and add one at the
 * first increment. The comparison first runs a tolerant logical pass, then breaks ties by exact
 * code units.
 */
#include "font/layout/model/naming_counters.h"

#include <string>

#include "font/layout/model/lookup.h"
#include "rtl/utf.h"

namespace quillane {

int32_t TFeatureNamingCounter::GetCount(uint32_t aTag) const {
  for (const TEntry& entry : fEntries)
    if (entry.Feature == aTag) return entry.Count;
  return 0;
}

// The first call for a tag gives 1 and the next gives 2. GetCount, by contrast, never adds an
// entry.
int32_t TFeatureNamingCounter::IncGetCount(uint32_t aTag) {
  for (TEntry& entry : fEntries)
    if (entry.Feature == aTag) return ++entry.Count;
  fEntries.push_back({aTag, 1});
  return 1;
}

int32_t TLookupNamingCounter::IncGetCount(int32_t aLookupType) {
  for (TEntry& entry : fEntries)
    if (entry.LookupType == aLookupType) return ++entry.Count;
  fEntries.push_back({aLookupType, 1});
  return 1;
}

// Shares its counts with the overload above, so both forms continue one numbering per kind.
int32_t TLookupNamingCounter::IncGetCount(const TAbstractFeatureSetLookup& aLookup) {
  return IncGetCount(aLookup.LookupKind());
}

namespace {

bool IsCounterDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

int CompareSign(int64_t aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); }

// Digit runs by value (leading zeros ignored), everything else folded.
int LogicalCompare(const std::u16string& a, const std::u16string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // A digit against a non-digit falls through to the plain character comparison below.
    if (IsCounterDigit(a[i]) && IsCounterDigit(b[j])) {
      size_t iEnd = i;
      size_t jEnd = j;
      while (iEnd < a.size() && IsCounterDigit(a[iEnd])) ++iEnd;
      while (jEnd < b.size() && IsCounterDigit(b[jEnd])) ++jEnd;
      size_t iStart = i;
      size_t jStart = j;
      while (iStart + 1 < iEnd && a[iStart] == u'0') ++iStart;
      while (jStart + 1 < jEnd && b[jStart] == u'0') ++jStart;
      // Without leading zeros the longer run is the larger number: "007" against "12" compares
      // lengths 1 and 2. Nothing is converted to an integer, so long runs cannot overflow.
      const size_t iLen = iEnd - iStart;
      const size_t jLen = jEnd - jStart;
      if (iLen != jLen) return iLen < jLen ? -1 : 1;
      const int digits = a.compare(iStart, iLen, b, jStart, jLen);
      if (digits != 0) return CompareSign(digits);
      i = iEnd;
      j = jEnd;
      continue;
    }
    const char16_t ca = FoldAscii(a[i]);
    const char16_t cb = FoldAscii(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // One text is a prefix of the other in the logical sense, and the shorter sorts first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

int NaturalCompare(std::string_view aLeft, std::string_view aRight) {
  const std::u16string left = Utf8ToUtf16(aLeft);
  const std::u16string right = Utf8ToUtf16(aRight);
  const int logical = LogicalCompare(left, right);
  // "ss01" and "ss1" tie logically, so the code units decide and "ss01" comes first.
  if (logical != 0) return logical;
  return CompareSign(left.compare(right));
}

}  // namespace quillane

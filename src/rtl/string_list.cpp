/*
 * Keeps a list of strings that can be edited by index, held in order, searched, read as name and
 * value pairs, and turned to and from text, delimited lines and encoded bytes. In a sorted list
 * Find gives the place for both lookup and insertion, so the order must agree with CompareStrings.
 * Loading decodes bytes and passes the text to SetText, which hands each line to Add, so the
 * sorting and duplicate rules apply to loaded lines too. Saving goes the other way through Text
 * and EncodeText, with the encoding remembered from loading unless one is given.
 */
#include "rtl/string_list.h"

#include <algorithm>

#include "rtl/format.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

// The line break the system's text files use, whatever the platform.
constexpr std::string_view kDefaultLineBreak = "\r\n";

// Without the cast, bytes from 0x80 up would be negative where char is signed, and parts of
// multi-byte characters would count as blank. Control characters, NUL among them, do count.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

[[noreturn]] void SortedListError() { throw EListError("Operation not allowed on sorted list"); }

}  // namespace

void TStringList::CheckIndex(int32_t aIndex, int32_t aLimit) const {
  // aLimit is exclusive: callers pass Count() for an existing entry, and Insert passes one more to
  // allow the place after the last.
  if (aIndex < 0 || aIndex >= aLimit) throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

const std::string& TStringList::Get(int32_t aIndex) const {
  CheckIndex(aIndex, Count());
  return fList[static_cast<size_t>(aIndex)];
}

void TStringList::Put(int32_t aIndex, std::string aValue) {
  // Writing at a chosen index could break the order Find relies on, so this is refused before the
  // index is even looked at.
  if (fSorted) SortedListError();
  CheckIndex(aIndex, Count());
  fList[static_cast<size_t>(aIndex)] = std::move(aValue);
}

int32_t TStringList::Add(std::string aValue) {
  int32_t index = Count();
  // An unsorted list keeps index at Count() and appends, without looking for duplicates. In a
  // sorted one Find overwrites index with the insertion place, also when it returns false.
  if (fSorted && Find(aValue, index)) {
    // The index returned is that of the entry already there. With dupAccept neither test applies,
    // and the new string goes in before its equals.
    if (fDuplicates == dupIgnore) return index;
    if (fDuplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  fList.insert(fList.begin() + index, std::move(aValue));
  return index;
}

void TStringList::AddStrings(const TStringList& aStrings) {
  // Going through Add keeps a sorted list in order; if a duplicate raises, the strings added
  // before it stay.
  for (const std::string& s : aStrings.fList) Add(s);
}

void TStringList::Insert(int32_t aIndex, std::string aValue) {
  if (fSorted) SortedListError();
  CheckIndex(aIndex, Count() + 1);
  fList.insert(fList.begin() + aIndex, std::move(aValue));
}

void TStringList::Delete(int32_t aIndex) {
  CheckIndex(aIndex, Count());
  fList.erase(fList.begin() + aIndex);
}

void TStringList::Exchange(int32_t aIndex1, int32_t aIndex2) {
  // Both indexes are checked before the swap, so a bad one changes nothing.
  CheckIndex(aIndex1, Count());
  CheckIndex(aIndex2, Count());
  std::swap(fList[static_cast<size_t>(aIndex1)], fList[static_cast<size_t>(aIndex2)]);
}

void TStringList::Assign(const TStringList& aSource) {
  // Clearing the list would also empty the source if they were the same object. Only the strings
  // are taken over; the settings stay.
  if (this == &aSource) return;
  fList.clear();
  AddStrings(aSource);
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  // Sorting, Find and the name lookup all compare through here, so a change in what this depends
  // on calls for sorting a sorted list again.
  if (fCaseSensitive) return UseLocale() ? AnsiCompareStr(a, b) : CompareStr(a, b);
  return UseLocale() ? AnsiCompareText(a, b) : CompareText(a, b);
}

bool TStringList::Find(std::string_view aValue, int32_t& aIndex) const {
  bool found = false;
  int32_t lo = 0, hi = Count() - 1;
  // Entries before lo are less than the value and those after hi are not less, which holds only
  // while the list is in CompareStrings order.
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(fList[static_cast<size_t>(mid)], aValue);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Ends the search at the first hit, as hi is now below lo. With dupAccept it goes on to
        // the first of the equals: for b in b, b, b the result is 0, otherwise 1.
        if (fDuplicates != dupAccept) lo = mid;
      }
    }
  }
  // When nothing was found, this is where the value belongs: c in a, b, d, e gives 2.
  aIndex = lo;
  return found;
}

int32_t TStringList::IndexOf(std::string_view aValue) const {
  if (fSorted) {
    int32_t index = -1;
    return Find(aValue, index) ? index : -1;
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareStrings(fList[static_cast<size_t>(i)], aValue) == 0) return i;
  return -1;
}

int32_t TStringList::IndexOfName(std::string_view aName) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& s = fList[static_cast<size_t>(i)];
    const size_t p = s.find(fNameValueSeparator);
    // Lines without a separator have no name and are passed over. The scan is linear in a sorted
    // list too, and the first match wins.
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), aName) == 0) return i;
  }
  return -1;
}

void TStringList::Sort() {
  // A stable sort with a pure comparison: equal strings keep their order.
  std::stable_sort(fList.begin(), fList.end(),
                   [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
}

void TStringList::SetSorted(bool aValue) {
  if (aValue == fSorted) return;
  // Sorting comes before the flag, since Find trusts the order once the flag is set. Duplicates
  // already in the list are not removed.
  if (aValue) Sort();
  fSorted = aValue;
}

void TStringList::SetCaseSensitive(bool aValue) {
  if (aValue == fCaseSensitive) return;
  // Set before sorting, because CompareStrings reads it.
  fCaseSensitive = aValue;
  if (fSorted) Sort();
}

std::string TStringList::Names(int32_t aIndex) const {
  const std::string& s = Get(aIndex);
  // The first separator divides the line: with '=' as separator, a=b=c has the name a and the
  // value b=c.
  const size_t p = s.find(fNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::Values(std::string_view aName) const {
  const int32_t i = IndexOfName(aName);
  // A missing name and a name with an empty value give the same result.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view aName, std::string_view aValue) {
  int32_t i = IndexOfName(aName);
  // Setting an empty value removes the line instead of keeping a name with nothing after it.
  if (aValue.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // Built as a string of its own before the list changes, since the views passed in may point into
  // an entry about to be deleted or replaced.
  std::string line = std::string(aName) + fNameValueSeparator + std::string(aValue);
  if (fSorted) {
    // Put refuses a sorted list, and the new line may belong elsewhere, so the old one is removed
    // and Add finds the place.
    if (i >= 0) Delete(i);
    Add(std::move(line));
    return;
  }
  if (i < 0) i = Add(std::string());
  Put(i, std::move(line));
}

std::string TStringList::ValueFromIndex(int32_t aIndex) const {
  if (aIndex < 0) return {};
  const std::string& s = Get(aIndex);
  const size_t p = s.find(fNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStringList::SetValueFromIndex(int32_t aIndex, std::string_view aValue) {
  if (aValue.empty()) {
    // With a negative index there is no line to remove, so an empty value does nothing.
    if (aIndex >= 0) Delete(aIndex);
    return;
  }
  if (aIndex < 0) {
    SetValue("", aValue);
    return;
  }
  // A copy, taken before Delete removes the line it comes from.
  const std::string name = Names(aIndex);
  if (fSorted) {
    // The line may move to another place here, so aIndex need not refer to it afterwards.
    Delete(aIndex);
    Add(name + fNameValueSeparator + std::string(aValue));
  } else {
    Put(aIndex, name + fNameValueSeparator + std::string(aValue));
  }
}

std::string TStringList::Text() const {
  std::string out;
  for (const std::string& s : fList) {
    out += s;
    out += fLineBreak;
  }
  // Takes off the break after the last entry; an empty list has none to take off.
  if (!TrailingLineBreak() && !fList.empty()) out.resize(out.size() - fLineBreak.size());
  return out;
}

void TStringList::SetText(std::string_view aText) {
  fList.clear();
  const size_t n = aText.size();
  size_t i = 0;
  // With the default break, CR, LF and the pair all end a line. An empty break is handled here
  // too, because the search below would find it at once and not advance.
  if (fLineBreak == kDefaultLineBreak || fLineBreak.empty()) {
    while (i < n) {
      const size_t start = i;
      while (i < n && aText[i] != '\r' && aText[i] != '\n') ++i;
      Add(std::string(aText.substr(start, i - start)));
      // CR followed by LF is one break, while two LFs enclose an empty line. A break at the very
      // end adds no further line.
      if (i < n && aText[i] == '\r') ++i;
      if (i < n && aText[i] == '\n') ++i;
    }
    return;
  }
  while (i < n) {
    // Only the exact sequence divides here; CR and LF that are not part of it stay in the lines.
    const size_t p = aText.find(fLineBreak, i);
    if (p == std::string_view::npos) {
      Add(std::string(aText.substr(i)));
      break;
    }
    Add(std::string(aText.substr(i, p - i)));
    i = p + fLineBreak.size();
  }
}

std::string TStringList::DelimitedText() const {
  // A pair of quotes tells one empty string from an empty list, which gives empty text.
  if (fList.size() == 1 && fList[0].empty()) return std::string(2, fQuoteChar);
  const bool strict = StrictDelimiter();
  std::string out;
  for (size_t k = 0; k < fList.size(); ++k) {
    const std::string& s = fList[k];
    // Blanks need quoting only when not strict, as only then does reading split at them.
    const bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      return c == fQuoteChar || c == fDelimiter || c == '\0' || (!strict && IsBlank(c));
    });
    if (k > 0) out += fDelimiter;
    if (!quote) {
      out += s;
      continue;
    }
    out += fQuoteChar;
    for (char c : s) {
      // Quotes inside are doubled: with '"' as quote, a"b is written "a""b".
      if (c == fQuoteChar) out += fQuoteChar;
      out += c;
    }
    out += fQuoteChar;
  }
  return out;
}

void TStringList::SetDelimitedText(std::string_view t) {
  fList.clear();
  const bool strict = StrictDelimiter();
  const size_t n = t.size();
  size_t i = 0;
  auto skipBlanks = [&] {
    if (!strict)
      while (i < n && IsBlank(t[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (t[i] == fQuoteChar) {
      ++i;
      while (i < n) {
        if (t[i] == fQuoteChar) {
          // A doubled quote stands for one quote character; a single one closes the item. An
          // unclosed item runs to the end of the text.
          if (i + 1 < n && t[i + 1] == fQuoteChar) {
            item += fQuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += t[i++];
      }
    } else {
      // When not strict, a blank ends an item just as a delimiter does, so with a comma as
      // delimiter "a b,c" gives a, b and c.
      const size_t start = i;
      while (i < n && t[i] != fDelimiter && (strict || !IsBlank(t[i]))) ++i;
      item.assign(t.substr(start, i - start));
    }
    Add(std::move(item));
    skipBlanks();
    if (i < n && t[i] == fDelimiter) {
      // A delimiter as the last character has an empty item after it, which the loop would not
      // reach: "a," gives a and an empty string.
      if (i + 1 == n) Add(std::string());
      ++i;
      skipBlanks();
    }
  }
}

std::string TStringList::CommaText() const {
  // A fresh list does the writing, so this list's delimiter, quote and strictness play no part.
  TStringList copy;
  copy.fList = fList;
  return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view aText) {
  const char delimiter = fDelimiter, quote = fQuoteChar;
  const bool strict = StrictDelimiter();
  fDelimiter = ',';
  fQuoteChar = '"';
  SetStrictDelimiter(false);
  // Add can raise on a duplicate, so the settings are put back on both ways out. The former lines
  // are gone by then.
  try {
    SetDelimitedText(aText);
  } catch (...) {
    fDelimiter = delimiter;
    fQuoteChar = quote;
    SetStrictDelimiter(strict);
    throw;
  }
  fDelimiter = delimiter;
  fQuoteChar = quote;
  SetStrictDelimiter(strict);
}

void TStringList::LoadFromBytes(std::string_view aBytes, std::optional<TTextEncoding> aEncoding) {
  TTextEncoding encoding = fDefaultEncoding;
  size_t skip = 0;
  if (aEncoding) {
    encoding = *aEncoding;
    // A given encoding overrides detection, and only its own preamble is skipped.
    if (aBytes.starts_with(Preamble(encoding))) skip = Preamble(encoding).size();
  } else if (const auto detected = EncodingFromPreamble(aBytes)) {
    encoding = *detected;
    skip = Preamble(encoding).size();
  }
  // Decode first: a malformed file leaves the list as it was.
  const std::string text = DecodeText(aBytes.substr(skip), encoding);
  // Set only once decoding has succeeded; SaveToBytes later falls back on it.
  fEncoding = encoding;
  SetText(text);
}

void TStringList::LoadFromStream(TStream& aStream) {
  // Loads from the stream's current position on, not from its start. A position past the end makes
  // this negative, which is then taken as nothing to read.
  const int64_t size = aStream.Size() - aStream.Position();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  const int64_t n = bytes.empty() ? 0 : aStream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  LoadFromBytes(bytes, std::nullopt);
}

void TStringList::LoadFromStream(TStream& aStream, TTextEncoding aEncoding) {
  const int64_t size = aStream.Size() - aStream.Position();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  const int64_t n = bytes.empty() ? 0 : aStream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  LoadFromBytes(bytes, aEncoding);
}

void TStringList::LoadFromFile(const std::string& aFileName) { LoadFromBytes(LoadFileBytes(aFileName), std::nullopt); }

void TStringList::LoadFromFile(const std::string& aFileName, TTextEncoding aEncoding) {
  LoadFromBytes(LoadFileBytes(aFileName), aEncoding);
}

std::string TStringList::SaveToBytes(std::optional<TTextEncoding> aEncoding) const {
  // The order of choice is the encoding given, the one remembered, then the default.
  const TTextEncoding encoding = aEncoding ? *aEncoding : fEncoding.value_or(fDefaultEncoding);
  std::string bytes;
  if (WriteBOM()) bytes = Preamble(encoding);
  bytes += EncodeText(Text(), encoding);
  return bytes;
}

void TStringList::SaveToStream(TStream& aStream) const { aStream.WriteBuffer(SaveToBytes(std::nullopt)); }

void TStringList::SaveToStream(TStream& aStream, TTextEncoding aEncoding) const {
  aStream.WriteBuffer(SaveToBytes(aEncoding));
}

void TStringList::SaveToFile(const std::string& aFileName) const {
  // Encoding is finished before the file is touched, so a failure there leaves the file as it was.
  const std::string bytes = SaveToBytes(std::nullopt);
  SaveToFileAtomically(aFileName, bytes.data(), bytes.size());
}

void TStringList::SaveToFile(const std::string& aFileName, TTextEncoding aEncoding) const {
  const std::string bytes = SaveToBytes(aEncoding);
  SaveToFileAtomically(aFileName, bytes.data(), bytes.size());
}

}  // namespace quillane

/*
 * Works out the code page bits a font can claim by counting how many characters of each code page
 * list it has glyphs for. A list is read from a resource as text, parsed into code points and
 * compared with a coverage threshold. Symbol fonts bypass the lists. For some bits of the first
 * range the font's present value also counts, so it is passed in along with the font.
 */
#include "font/container/unicode/code_pages.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "font/container/font_container.h"
#include "font/container/unicode/global_font_data.h"
#include "font/variation/object_lists.h"
#include "rtl/code_page_1252.h"
#include "rtl/sysutils.h"

namespace quillane {

const TCodePages CodePages;

namespace {

// Leaves out controls and the block from 0xD800 to 0xF8FF, surrogates and private use. It also
// rejects the 0 that HexFieldValue returns for a bad field.
bool IsCoverageCandidate(int32_t aValue) {
  return (aValue >= 0x20 && aValue <= 0x7E) || (aValue >= 0xA0 && aValue <= 0xD7FF) ||
         (aValue >= 0xF900 && aValue <= 0x10FFFF);
}

// The whole field as a hexadecimal number; 0 for anything else.
int32_t HexFieldValue(std::string_view aField) {
  const std::string field = Trim(aField);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // The number must fill the field: "20AC" gives 8364, but "0x41" stops at the x and gives 0, as
  // does a value too large for int32_t.
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return 0;
  return value;
}

// Whatever the stream yields from its start; a read error ends it.
std::string ReadAllText(TStream& aStream) {
  std::string text;
  try {
    // Inside the try, so a stream that fails to seek gives an empty text.
    aStream.SetPosition(0);
    char buffer[4096];
    for (;;) {
      const int64_t count = aStream.Read(buffer, sizeof buffer);
      if (count <= 0) break;
      text.append(buffer, static_cast<size_t>(count));
    }
  } catch (...) {
    // A damaged stream gives what was read before the damage.
  }
  return text;
}

}  // namespace

bool IsWindows1252Char(int32_t aCodepoint) {
  if (aCodepoint < 0) return false;
  if (aCodepoint <= 0x7F || (aCodepoint >= 0xA0 && aCodepoint <= 0xFF)) return true;
  // What is left here is 0x80 to 0x9F, control codes in Unicode. The characters that Windows-1252
  // keeps at those byte values have code points above 0xFF, such as U+20AC, and are found by the
  // lookup below.
  if (aCodepoint <= 0xFF) return false;
  return CodePointToCp1252Byte(static_cast<uint32_t>(aCodepoint)) >= 0;
}

// ---- TCodePageList

int32_t TCodePageList::GetUnicodeValue(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
  return fValues[static_cast<size_t>(aIndex)];
}

bool TCodePageList::HasUnicodeValue(int32_t aUnicodeValue) const {
  return std::find(fValues.begin(), fValues.end(), aUnicodeValue) != fValues.end();
}

void TCodePageList::LoadFromStream(TStream& aStream) {
  Clear();
  ParseCodePageList(ReadAllText(aStream));
}

void TCodePageList::LoadFromFile(const std::string& aFileName) {
  Clear();
  std::error_code error;
  // With the error code argument a failed query returns false instead of throwing, and the list
  // stays empty.
  if (!std::filesystem::is_regular_file(aFileName, error)) return;
  std::string text;
  try {
    text = LoadFileBytes(aFileName);
  } catch (...) {
    // As a missing list file: the list stays empty.
    return;
  }
  ParseCodePageList(text);
}

// Takes the second field of each line: "80;20AC;EURO SIGN" adds 0x20AC. Values are appended and
// duplicates kept, so a repeated one weighs twice in the coverage count.
void TCodePageList::ParseCodePageList(const std::string& aText) {
  size_t start = 0;
  while (start < aText.size()) {
    size_t end = aText.find('\n', start);
    if (end == std::string::npos) end = aText.size();
    std::string_view line(aText.data() + start, end - start);
    // Moved on before the tests, since each continue below relies on it.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t separator = line.find(';');
    const std::string_view code = line.substr(0, separator);
    if (separator == std::string_view::npos || code.empty() || code.front() == '#') continue;
    std::string_view unicode = line.substr(separator + 1);
    // Without a second semicolon the rest of the line is the field.
    unicode = unicode.substr(0, unicode.find(';'));
    const int32_t value = HexFieldValue(unicode);
    if (!IsCoverageCandidate(value)) continue;
    if (fIgnoreLatin1 && IsWindows1252Char(value)) continue;
    fValues.push_back(value);
  }
}

// ---- TCodePages

bool TCodePages::IsCodePageSupported(const std::string& aListName, TFontContainer& aFont) const {
  // Without list resources nothing can be measured, and each code page counts as supported.
  if (CodePageResources == nullptr) return true;
  try {
    TMemoryStream data;
    CodePageResources->SaveResourceToStream(aListName + ".dat", data);
    TCodePageList list;
    list.LoadFromStream(data);
    // Read errors in the stream are swallowed while loading, so unreadable data can end here as an
    // empty list, not in the handler below.
    if (list.Count() == 0) return false;
    int32_t found = 0;
    for (int32_t i = 0; i < list.Count(); ++i)
      if (aFont.GlyphIndexByCodepoint(list.GetUnicodeValue(i)) > 0) ++found;
    const double count = list.Count();
    // Lists below 1000 entries need 82 percent, longer ones 14: 200 entries need 164 glyphs, 7000
    // need 980.
    const double needed = list.Count() < 1000 ? count * 82 / 100 : count * 14 / 100;
    return found > 0 && found >= needed;
  } catch (...) {
    // A list that cannot be read does not take the code page away.
    return true;
  }
}

uint32_t TCodePages::CalculatedCodePageRange1(TFontContainer& aFont, uint32_t aCurrent) const {
  // Bit 31 alone marks a symbol font.
  if (aFont.IsSymbol()) return 0x80000000u;
  const auto supported = [&](const char* aListName) { return IsCodePageSupported(aListName, aFont); };
  const auto current = [aCurrent](int aBit) { return (aCurrent & (1u << aBit)) != 0; };
  // Bit 0 is set for every font that is not a symbol font. Bits 18 to 20 are only confirmed, never
  // added: each needs its present bit and its list. Bit 17 is kept if present, and added by
  // coverage only when none of 18 to 20 is present. Bit 21 is copied; other present bits have no
  // influence.
  uint32_t result = 1;
  const auto set = [&result](int aBit, bool aValue) {
    if (aValue) result |= 1u << aBit;
  };
  set(1, supported("MSWC1250"));
  set(2, supported("MSWC1251"));
  set(3, supported("MSWC1253"));
  set(4, supported("MSWC1254"));
  set(5, aFont.SupportsCharacterRange(0x0590, 0x05FF) || supported("MSWC1255"));
  set(6, aFont.SupportsCharacterRange(0x0600, 0x06FF) || supported("MSWC1256"));
  set(7, supported("MSWC1257"));
  set(8, supported("MSWC1258"));
  set(16, supported("MSWC874"));
  set(17, current(17) || (!current(18) && !current(19) && !current(20) && supported("MSWC932")));
  set(18, current(18) && supported("MSWC936"));
  set(19, current(19) && supported("MSWC949"));
  set(20, current(20) && supported("MSWC950"));
  set(21, current(21));
  set(29, supported("MCROMAN"));
  set(30, supported("OEM"));
  return result;
}

uint32_t TCodePages::CalculatedCodePageRange2(TFontContainer& aFont) const {
  if (aFont.IsSymbol()) return 0;
  // Bit 16 upwards, the reverse of the order the code pages are numbered in.
  static const char* const kLists[16] = {"MSWC869", "MSWC866", "MSWC865", "MSWC864", "MSWC863", "MSWC862",
                                         "MSWC861", "MSWC860", "MSWC857", "MSWC855", "MSWC852", "MSWC775",
                                         "MSWC737", "MSWC708", "MSWC850", "MSWC437"};
  uint32_t result = 0;
  // The index is the bit less 16, so bit 16 tests MSWC869 and bit 31 MSWC437; bits 0 to 15 stay
  // clear.
  for (int bit = 16; bit < 32; ++bit)
    if (IsCodePageSupported(kLists[bit - 16], aFont)) result |= 1u << bit;
  return result;
}

TCodePageRanges TCodePages::CalculatedCodePageRanges(TFontContainer& aFont) const {
  return {CalculatedCodePageRange1(aFont, aFont.GlobalMetrics().CodePageRange1), CalculatedCodePageRange2(aFont)};
}

}  // namespace quillane

// Small readers shared by the parsers of the Unicode data files
// (UnicodeData.txt, Blocks.txt, Scripts.txt, ArabicShaping.txt,
// BidiMirroring.txt).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "rtl/streams.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"

namespace quillane {

// The text read as a hexadecimal number ("$" put before it, so neither a
// blank after the "$" nor a second prefix is accepted); false when it is no
// number.
inline bool TryHexFieldToInt(std::string_view aText, int32_t& aValue) {
  std::string text;
  text.reserve(aText.size() + 1);
  text += '$';
  text += aText;
  return TryStrToInt(text, aValue);
}

// As TryHexFieldToInt; aDefault when the text is no number.
inline int32_t HexFieldToInt(std::string_view aText, int32_t aDefault = -1) {
  int32_t value = 0;
  return TryHexFieldToInt(aText, value) ? value : aDefault;
}

// The text up to the first aDelimiter; aText keeps what follows it. Without
// the delimiter the whole text is the field and aText becomes empty.
inline std::string_view NextField(std::string_view& aText, char aDelimiter) {
  const size_t at = aText.find(aDelimiter);
  const std::string_view field = aText.substr(0, at);
  aText = at == std::string_view::npos ? std::string_view() : aText.substr(at + 1);
  return field;
}

// Every text line of the stream from its position to its end. A byte-order
// mark decides the encoding; without one the bytes are read in the ANSI code
// page, which accepts any byte: the fields the parsers read are ASCII, and
// non-ASCII text (UTF-8 comment headers) only has to pass without an error.
inline void ReadDataLines(TStream& aData, TStringList& aLines) { aLines.LoadFromStream(aData); }

// As ReadDataLines for a file; false, with the lines untouched, when there is
// no such file.
inline bool ReadDataLinesIfFileExists(const std::string& aFileName, TStringList& aLines) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(aFileName, error)) return false;
  aLines.LoadFromFile(aFileName);
  return true;
}

}  // namespace quillane

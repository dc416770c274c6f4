/*
 * Parses INI text into an ordered list of sections, each holding its "key=value" lines, and
 * answers lookups and edits from that list. Loading runs from file to stream to lines, and
 * SetStrings alone builds the sections. Typed reads go through ReadString and typed writes through
 * WriteString, so values are held as text. Edits change memory only; a caller that wants them kept
 * takes the text from GetStrings.
 */
#include "rtl/ini_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "rtl/sysutils.h"
#include "rtl/text_encoding.h"

namespace quillane {

TMemIniFile::TMemIniFile(const std::string& aFileName) : fFileName(aFileName) {
  std::error_code error;
  // The error_code overload reports a failed check as false instead of throwing, so an unreachable
  // path also leaves the content empty.
  if (std::filesystem::exists(aFileName, error)) LoadFromFile(aFileName);
}

void TMemIniFile::LoadFromFile(const std::string& aFileName) {
  TMemoryStream stream;
  stream.LoadFromFile(aFileName);
  LoadFromStream(stream);
  // Set last, so a load that throws keeps the previous name; the old sections survive too, as they
  // are cleared only once the text has been decoded.
  fFileName = aFileName;
}

// A byte-order mark decides the encoding; without one, text that is valid
// UTF-8 is read as UTF-8 (what Linux editors write), anything else in the
// ANSI code page.
void TMemIniFile::LoadFromStream(TStream& aStream) {
  // Reads from the stream's current position, not its start; a position past the end counts as no
  // bytes.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(aStream.Size() - aStream.Position(), 0)), '\0');
  if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::optional<TTextEncoding> encoding = EncodingFromPreamble(bytes);
  if (!encoding) {
    try {
      // The decoded text is discarded: only whether this throws matters.
      DecodeText(bytes, TTextEncoding::Utf8);
      encoding = TTextEncoding::Utf8;
    } catch (const EEncodingError&) {
      encoding = TTextEncoding::Ansi;
    }
  }
  TBytesStream text(TBytes(bytes.begin(), bytes.end()));
  TStringList lines;
  lines.LoadFromStream(text, *encoding);
  SetStrings(lines);
}

void TMemIniFile::SetStrings(const TStringList& aLines) {
  fSections.clear();
  TSection* current = nullptr;
  for (const std::string& line : aLines) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
      // A repeated header gets a section of its own, which lookups never reach but GetStrings
      // still puts out.
      fSections.push_back(std::make_unique<TSection>());
      current = fSections.back().get();
      current->Name = Trim(std::string_view(text).substr(1, text.size() - 2));
      continue;
    }
    // Lines before the first section belong to none and are dropped.
    if (!current) continue;
    // Only the first "=" separates: "a = b=c" is stored as "a=b=c", key "a" with value "b=c".
    const size_t separator = text.find('=');
    if (separator == std::string::npos)
      current->Lines.Add(text);
    else
      current->Lines.Add(Trim(std::string_view(text).substr(0, separator)) + "=" +
                         Trim(std::string_view(text).substr(separator + 1)));
  }
}

// Comments and blank lines were dropped on reading, so they do not come back; one blank line is
// put between sections, none after the last.
TStringList TMemIniFile::GetStrings() const {
  TStringList result;
  for (size_t i = 0; i < fSections.size(); ++i) {
    result.Add("[" + fSections[i]->Name + "]");
    result.AddStrings(fSections[i]->Lines);
    if (i + 1 < fSections.size()) result.Add("");
  }
  return result;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view aSection) const {
  for (const auto& section : fSections)
    if (SameText(section->Name, aSection)) return section.get();
  return nullptr;
}

bool TMemIniFile::SectionExists(std::string_view aSection) const { return FindSection(aSection) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view aSection, std::string_view aIdent) const {
  const TSection* section = FindSection(aSection);
  return section && section->Lines.IndexOfName(aIdent) >= 0;
}

std::string TMemIniFile::ReadString(std::string_view aSection, std::string_view aIdent,
                                    std::string_view aDefault) const {
  const TSection* section = FindSection(aSection);
  if (!section) return std::string(aDefault);
  const int32_t index = section->Lines.IndexOfName(aIdent);
  if (index < 0) return std::string(aDefault);
  return section->Lines.ValueFromIndex(index);
}

int32_t TMemIniFile::ReadInteger(std::string_view aSection, std::string_view aIdent, int32_t aDefault) const {
  std::string text = ReadString(aSection, aIdent, "");
  // Turns "0x1F" into "$1F" for StrToIntDef. The prefix must come first, so "-0x1F" is passed on
  // unchanged.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
  return StrToIntDef(text, aDefault);
}

bool TMemIniFile::ReadBool(std::string_view aSection, std::string_view aIdent, bool aDefault) const {
  return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view aSection, std::string_view aIdent, std::string_view aValue) {
  TSection* section = FindSection(aSection);
  if (!section) {
    fSections.push_back(std::make_unique<TSection>());
    section = fSections.back().get();
    section->Name = std::string(aSection);
  }
  // Stored untrimmed, unlike lines that are read: spaces around the value last until the text is
  // parsed again.
  const std::string line = std::string(aIdent) + "=" + std::string(aValue);
  const int32_t index = section->Lines.IndexOfName(aIdent);
  // Replacing in place keeps the key's position, but its spelling becomes that of aIdent.
  if (index >= 0)
    section->Lines.Put(index, line);
  else
    section->Lines.Add(line);
}

void TMemIniFile::WriteInteger(std::string_view aSection, std::string_view aIdent, int32_t aValue) {
  WriteString(aSection, aIdent, std::to_string(aValue));
}

void TMemIniFile::WriteInt64(std::string_view aSection, std::string_view aIdent, int64_t aValue) {
  WriteString(aSection, aIdent, std::to_string(aValue));
}

void TMemIniFile::WriteBool(std::string_view aSection, std::string_view aIdent, bool aValue) {
  // Written as digits because ReadBool parses an integer; a word such as "true" would give its
  // default.
  WriteString(aSection, aIdent, aValue ? "1" : "0");
}

}  // namespace quillane

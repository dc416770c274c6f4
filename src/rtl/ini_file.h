// TMemIniFile: an INI file held in memory. Sections and keys are found
// without regard to ASCII case; lines starting with ";" are comments; keys
// and values are trimmed when the text is read. Integers accept "0x" as
// well as "$" for hexadecimal; a value that is no integer gives the
// default. A section or key that appears twice answers with its first
// occurrence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

class TMemIniFile {
 public:
  TMemIniFile() = default;
  // Reads the file when it exists; a missing file gives an empty INI file.
  explicit TMemIniFile(const std::string& aFileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& FileName() const { return fFileName; }

  // Replace the whole content. The text takes its encoding from a
  // byte-order mark; without one it is UTF-8 when it is valid UTF-8, else
  // the ANSI code page.
  void LoadFromFile(const std::string& aFileName);
  void LoadFromStream(TStream& aStream);
  void SetStrings(const TStringList& aLines);
  // The content as lines: "[section]" followed by its "key=value" lines.
  TStringList GetStrings() const;

  bool SectionExists(std::string_view aSection) const;
  bool ValueExists(std::string_view aSection, std::string_view aIdent) const;

  // The value of the key, also when it is empty; aDefault when the section
  // or the key is missing.
  std::string ReadString(std::string_view aSection, std::string_view aIdent, std::string_view aDefault) const;
  int32_t ReadInteger(std::string_view aSection, std::string_view aIdent, int32_t aDefault) const;
  // ReadInteger with 0 or 1 as default, not 0 is true.
  bool ReadBool(std::string_view aSection, std::string_view aIdent, bool aDefault) const;

  // Replaces the key's value, adding the section and the key when missing.
  virtual void WriteString(std::string_view aSection, std::string_view aIdent, std::string_view aValue);
  void WriteInteger(std::string_view aSection, std::string_view aIdent, int32_t aValue);
  // Decimal text through WriteString.
  void WriteInt64(std::string_view aSection, std::string_view aIdent, int64_t aValue);
  void WriteBool(std::string_view aSection, std::string_view aIdent, bool aValue);

 private:
  struct TSection {
    std::string Name;
    // "key=value" lines (and lines without "=", kept as they were).
    TStringList Lines;
  };
  const TSection* FindSection(std::string_view aSection) const;
  TSection* FindSection(std::string_view aSection) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(aSection));
  }

  std::string fFileName;
  std::vector<std::unique_ptr<TSection>> fSections;
};

}  // namespace quillane

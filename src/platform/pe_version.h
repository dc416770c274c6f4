// Reads the version resource (VS_VERSIONINFO) of a Windows executable file
// (PE/COFF, 32 or 64 bit) as a file format: the fixed file-version block and
// the texts of its string tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillane {

struct TPeFixedFileInfo {
  uint32_t FileVersionMS = 0;  // major << 16 | minor
  uint32_t FileVersionLS = 0;  // release << 16 | build
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
  uint32_t FileFlagsMask = 0;
  uint32_t FileFlags = 0;
  uint32_t FileOS = 0;
  uint32_t FileType = 0;
  uint32_t FileSubType = 0;
};

class TPeVersionResource {
 public:
  // False when the file cannot be read, is not a PE file, or has no readable
  // version resource. Every offset and length is checked against the data.
  bool LoadFromFile(const std::string& aFileName);
  bool LoadFromBytes(const std::vector<uint8_t>& aData);

  bool HasFixedInfo() const { return fHasFixedInfo; }
  const TPeFixedFileInfo& FixedInfo() const { return fFixed; }
  // The length the fixed block declares (52 for a well-formed one).
  uint32_t FixedInfoLength() const { return fFixedLength; }

  // "\VarFileInfo\Translation": whether it is there with at least one
  // entry, and its entries (language in the low word, code page in the high).
  bool HasTranslations() const { return fHasTranslations; }
  const std::vector<uint32_t>& Translations() const { return fTranslations; }

  // The text aName of the string table aTable ("040904E4": language and code
  // page in hexadecimal, compared without regard to case), as UTF-8.
  bool QueryString(const std::string& aTable, const std::string& aName, std::string& aValue) const;

 private:
  bool ParseVersionInfo(const uint8_t* aData, size_t aSize);

  bool fHasFixedInfo = false;
  TPeFixedFileInfo fFixed;
  uint32_t fFixedLength = 0;
  bool fHasTranslations = false;
  std::vector<uint32_t> fTranslations;
  std::map<std::string, std::map<std::string, std::string>> fTables;  // upper-case table -> name -> text
};

}  // namespace quillane

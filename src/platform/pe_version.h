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
};

class TPeVersionResource {
 public:
  // False when the file cannot be read, is not a PE file, or has no readable
  // version resource. Every offset and length is checked against the data.
  bool LoadFromFile(const std::string& aFileName);
  bool LoadFromBytes(const std::vector<uint8_t>& aData);

  bool HasFixedInfo() const { return fHasFixedInfo; }
  const TPeFixedFileInfo& FixedInfo() const { return fFixed; }

  // The text aName of the string table aTable ("040904E4": language and code
  // page in hexadecimal, compared without regard to case), as UTF-8.
  bool QueryString(const std::string& aTable, const std::string& aName, std::string& aValue) const;

 private:
  bool ParseVersionInfo(const uint8_t* aData, size_t aSize);

  bool fHasFixedInfo = false;
  TPeFixedFileInfo fFixed;
  std::map<std::string, std::map<std::string, std::string>> fTables;  // upper-case table -> name -> text
};

}  // namespace quillane

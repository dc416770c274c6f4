// The version resource of any program file: the fixed version numbers, the
// file flags and kinds, and the twelve standard strings.
#pragma once

#include <cstdint>
#include <string>

namespace quillane {

struct TVersionRec {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;

  // The four parts as one number, Major in the high word.
  uint64_t Version() const {
    return static_cast<uint64_t>(Major) << 48 | static_cast<uint64_t>(Minor) << 32 |
           static_cast<uint64_t>(Release) << 16 | Build;
  }
  // "Major.Minor.Release.Build".
  std::string ToString() const;
};

struct TVersionInfo {
  uint32_t FileType = 0;
  uint32_t FileSubType = 0;
  uint32_t FileFlagsMask = 0;
  uint32_t FileFlags = 0;
  uint32_t FileOS = 0;
  std::string Comments;
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademakrs;
  std::string OriginalFilename;
  std::string PrivateBuild;
  std::string ProductName;
  std::string ProductVersion;
  std::string SpecialBuild;
  // Debug, patched, pre-release, private build, special build: set when the
  // bit is in both the mask and the flags.
  bool FileFlagsEx[5] = {};
  TVersionRec FileVersionEx;
  TVersionRec ProductVersionEx;
};

// True when the fixed information (52 bytes) and the translation list were
// read; the strings come from US English with code page 1252 when the file
// has that translation, else from its first. Fields not found keep what the
// record held; nothing changes when the file has no version resource.
bool GetVersionInfo(const std::string& aFileName, TVersionInfo& aInfo);

}  // namespace quillane

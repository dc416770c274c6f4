/*
 * Fills a version record from the version resource of a program file. GetVersionInfo checks that
 * the resource can be used, splits the packed numbers with VersionOf and then looks up the named
 * strings in the table of one translation. All of it goes into a local copy, which replaces the
 * caller's record in one step at the end, so a failed call leaves that record as it was.
 */
#include "app/update/version_info.h"

#include "platform/pe_version.h"
#include "rtl/format.h"

namespace quillane {

namespace {

constexpr uint32_t kUsEnglish1252 = 0x04E40409;  // language 0409, code page 04E4

TVersionRec VersionOf(uint32_t aMostSignificant, uint32_t aLeastSignificant) {
  TVersionRec version;
  // Each 32-bit half packs two parts, high word first: 0x000A0003 gives Major 10 and Minor 3.
  version.Major = static_cast<uint16_t>(aMostSignificant >> 16);
  version.Minor = static_cast<uint16_t>(aMostSignificant & 0xFFFF);
  version.Release = static_cast<uint16_t>(aLeastSignificant >> 16);
  version.Build = static_cast<uint16_t>(aLeastSignificant & 0xFFFF);
  return version;
}

}  // namespace

std::string TVersionRec::ToString() const {
  return Format("%u.%u.%u.%u", {uint32_t{Major}, uint32_t{Minor}, uint32_t{Release}, uint32_t{Build}});
}

bool GetVersionInfo(const std::string& aFileName, TVersionInfo& aInfo) {
  TPeVersionResource resource;
  if (!resource.LoadFromFile(aFileName) || !resource.HasFixedInfo() || resource.FixedInfoLength() != 52)
    return false;
  if (!resource.HasTranslations()) return false;
  const TPeFixedFileInfo& fixed = resource.FixedInfo();
  // Starting from the caller's values is what lets strings missing from the file keep their old
  // text.
  TVersionInfo info = aInfo;
  info.FileVersionEx = VersionOf(fixed.FileVersionMS, fixed.FileVersionLS);
  info.FileVersion = info.FileVersionEx.ToString();
  info.ProductVersionEx = VersionOf(fixed.ProductVersionMS, fixed.ProductVersionLS);
  info.ProductVersion = info.ProductVersionEx.ToString();
  info.FileFlags = fixed.FileFlags;
  info.FileFlagsMask = fixed.FileFlagsMask;
  const uint32_t flags = fixed.FileFlags & fixed.FileFlagsMask;
  // The masks follow the order of FileFlagsEx, not numeric order: 0x04 (patched) comes before 0x02
  // (pre-release).
  const uint32_t bits[5] = {0x01, 0x04, 0x02, 0x08, 0x20};
  for (int i = 0; i < 5; ++i) info.FileFlagsEx[i] = (flags & bits[i]) != 0;
  info.FileOS = fixed.FileOS;
  info.FileType = fixed.FileType;
  info.FileSubType = fixed.FileSubType;

  uint32_t entry = resource.Translations().front();
  for (uint32_t candidate : resource.Translations())
    if (candidate == kUsEnglish1252) entry = candidate;
  // String tables are named language first, while an entry holds the language in its low word:
  // 0x04E40409 becomes "040904e4".
  const std::string table = Format("%.4x%.4x", {entry & 0xFFFF, entry >> 16});
  const struct {
    const char* Name;
    std::string TVersionInfo::*Field;
  } strings[] = {{"Comments", &TVersionInfo::Comments},
                 {"CompanyName", &TVersionInfo::CompanyName},
                 {"FileDescription", &TVersionInfo::FileDescription},
                 {"FileVersion", &TVersionInfo::FileVersion},
                 {"InternalName", &TVersionInfo::InternalName},
                 {"LegalCopyright", &TVersionInfo::LegalCopyright},
                 {"LegalTrademarks", &TVersionInfo::LegalTrademakrs},
                 {"OriginalFilename", &TVersionInfo::OriginalFilename},
                 {"PrivateBuild", &TVersionInfo::PrivateBuild},
                 {"ProductName", &TVersionInfo::ProductName},
                 {"ProductVersion", &TVersionInfo::ProductVersion},
                 {"SpecialBuild", &TVersionInfo::SpecialBuild}};
  for (const auto& item : strings) {
    std::string value;
    // An empty string counts as missing, so FileVersion and ProductVersion then keep the dotted
    // numbers set above.
    if (resource.QueryString(table, item.Name, value) && !value.empty()) info.*item.Field = value;
  }
  aInfo = info;
  return true;
}

}  // namespace quillane

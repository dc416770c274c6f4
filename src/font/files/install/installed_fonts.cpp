#include "font/files/install/installed_fonts.h"

#include <filesystem>

#include "platform/fontconfig_fonts.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

std::string CanonicalPath(const std::string& aFileName) {
  std::error_code ignored;
  const std::filesystem::path path = std::filesystem::weakly_canonical(aFileName, ignored);
  return path.empty() ? aFileName : path.string();
}

}  // namespace

bool TInstalledFonts::InFontsRegistry(const std::string& aFileName) {
  if (aFileName.empty()) return false;
  const std::string wanted = CanonicalPath(aFileName);
  for (const std::string& file : FontconfigFontFiles())
    if (CanonicalPath(file) == wanted) return true;
  return false;
}

bool GetInstalledFontFileName(const std::string& aFullFontName, std::string& aFileName) {
  aFileName.clear();
  std::vector<TFontconfigFace> faces;
  if (!FontconfigFaces(faces)) throw Exception(kInstalledFontsPrivilegeMessage);
  for (const TFontconfigFace& face : faces) {
    if (face.Format != "TrueType" && face.Format != "CFF") continue;
    for (const std::string& name : face.FullNames) {
      if (SameText(name, aFullFontName)) {
        aFileName = face.File;
        return true;
      }
    }
  }
  return false;
}

}  // namespace quillane

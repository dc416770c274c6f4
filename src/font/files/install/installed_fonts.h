// TInstalledFonts: which font files the system has installed.
#pragma once

#include <string>

namespace quillane {

class TInstalledFonts {
 public:
  // Whether fontconfig lists aFileName as an installed font file (the user's
  // folders included), asked afresh on every call. Paths are compared after
  // resolving links and "..", with case counted. False when fontconfig cannot
  // be asked.
  static bool InFontsRegistry(const std::string& aFileName);
};

// The privilege message raised when the installed fonts cannot be read.
constexpr const char* kInstalledFontsPrivilegeMessage =
    "You have not enough privileges to read font related data from the registry. Contact your system "
    "administrator.";

// Whether a TrueType or CFF face whose full name is aFullFontName (compared
// without regard to ASCII case) is installed, the user's fonts included;
// aFileName is then its file, as fontconfig gives it, else empty. Asked
// afresh on every call. Raises the privilege message when fontconfig cannot
// be started.
bool GetInstalledFontFileName(const std::string& aFullFontName, std::string& aFileName);

}  // namespace quillane

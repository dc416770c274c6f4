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

}  // namespace quillane

// Installing a font for the user: the file is copied into the user's fonts
// folder and fontconfig's cache of that folder is brought up to date.
#pragma once

#include <string>

namespace quillane {

// Whether the process runs with the rights of the system's administrator
// (the effective user is root).
bool IsProcessElevated();

// Copies aFontFile into the user's fonts folder (made when missing) as the
// cleaned aFullFontName with ".ttf" (".otf" for CFF outlines), under a free
// name, and runs fc-cache on that folder. False with the reason in aErrorText
// when the copy fails. A failing fc-cache is noted among the diagnostic items
// only: fontconfig's next rescan finds the file. The same per-user install
// whether or not the process is elevated. aSecondText and aFlag are kept for
// callers and have no effect.
bool InstallFontFile(const std::string& aFontFile, const std::string& aSecondText, const std::string& aFullFontName,
                     bool aFlag, std::string& aErrorText);

}  // namespace quillane

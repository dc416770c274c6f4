// The font files fontconfig knows: the system's folders and the user's.
#pragma once

#include <string>
#include <vector>

namespace quillane {

// The file of every font fontconfig lists, read from a configuration loaded
// for this call (a font installed a moment ago is included). Empty when
// fontconfig cannot be loaded.
std::vector<std::string> FontconfigFontFiles();

// One face fontconfig lists: its file, its full names (one per language) and
// its format ("TrueType", "CFF", "Type 1", ...).
struct TFontconfigFace {
  std::string File;
  std::vector<std::string> FullNames;
  std::string Format;
};

// Every face fontconfig lists, from a configuration loaded for this call;
// false when fontconfig cannot be loaded.
bool FontconfigFaces(std::vector<TFontconfigFace>& aFaces);

}  // namespace quillane

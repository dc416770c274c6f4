// The font files fontconfig knows: the system's folders and the user's.
#pragma once

#include <string>
#include <vector>

namespace quillane {

// The file of every font fontconfig lists, read from a configuration loaded
// for this call (a font installed a moment ago is included). Empty when
// fontconfig cannot be loaded.
std::vector<std::string> FontconfigFontFiles();

}  // namespace quillane

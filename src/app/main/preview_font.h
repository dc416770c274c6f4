// Private fonts of the process: font bytes registered with Qt's application
// font database, seen by this process only and never installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

// The id of the registered font, -1 when Qt refused the bytes.
int32_t AddPrivateFont(const uint8_t* aData, size_t aSize);
// False when the id was not registered.
bool RemovePrivateFont(int32_t aId);
// The first family Qt registered the font under, "" for none.
std::string PrivateFontFamily(int32_t aId);

// The font families a user picks from: the installed families, without the
// process's private fonts (the preview face is the program's own).
std::vector<std::string> UserFontFamilies();

}  // namespace quillane

// Private fonts of the process: font bytes registered with Qt's application
// font database, seen by this process only and never installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

// The id of the registered font, -1 when Qt refused the bytes or no file
// could be written. Each font is registered from a temporary file of its
// own, so that no two fonts of a run share a face: registered from memory,
// a font takes the slot (and the face) the font removed before it left, and
// text still laid out in the old face would keep showing its glyphs.
int32_t AddPrivateFont(const uint8_t* aData, size_t aSize);
// False when the id was not registered. Removes the font's file too; the
// files of fonts still registered go when the process exits.
bool RemovePrivateFont(int32_t aId);
// The first family Qt registered the font under, "" for none.
std::string PrivateFontFamily(int32_t aId);
// The file a registered font was read from, "" for none.
std::string PrivateFontFile(int32_t aId);

// The font families a user picks from: the installed families, without the
// process's private fonts (the preview face is the program's own).
std::vector<std::string> UserFontFamilies();

}  // namespace quillane

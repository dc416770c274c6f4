// Private fonts of the process: font bytes registered with Qt's application
// font database, seen by this process only and never installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

// The id of the registered font, -1 when Qt refused the bytes or they could
// not be kept; aReason, when given, then says why in a few plain words ("" on
// success). Each font is read from a memory file of its own (memfd_create,
// registered by its /proc/self/fd path): the person's font never reaches the
// disk and needs no folder. The path names the font's face in Qt's cache; a
// font given the path of the one removed before it (as fonts added from data
// are, by their slot) would show that font's glyphs in text still laid out in
// it, so the descriptor numbers run through a cycle of their own.
int32_t AddPrivateFont(const uint8_t* aData, size_t aSize, std::string* aReason = nullptr);
// False when the id was not registered. Frees the font's memory file too;
// those of fonts still registered go with the process.
bool RemovePrivateFont(int32_t aId);
// The first family Qt registered the font under, "" for none.
std::string PrivateFontFamily(int32_t aId);
// The path a registered font is read from (/proc/self/fd/<n>), "" for none.
std::string PrivateFontFile(int32_t aId);

// The font families a user picks from: the installed families, without the
// process's private fonts (the preview face is the program's own).
std::vector<std::string> UserFontFamilies();

}  // namespace quillane

// UTF-8 text files of the translation system: language files, exports and
// lists are read and written through these two.
#pragma once

#include <string>

#include "rtl/string_list.h"

namespace quillane {

// Loads the file as UTF-8 unless a byte-order mark names another encoding
// (UTF-16 included). Malformed UTF-8 raises EEncodingError and leaves the
// list unchanged.
void LoadUTF8(TStringList& aList, const std::string& aFileName);

// Clears the list's options (no byte-order mark, no line break after the
// last line) and saves it in UTF-8, the lines separated by the list's line
// break (CR LF unless changed), through a temporary file beside the target.
void SaveUTF8(TStringList& aList, const std::string& aFileName);

}  // namespace quillane

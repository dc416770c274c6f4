// The start-up fill of the font engine's process-wide reference data, run
// once on the main thread by the program and by the tests after the global
// font-data module (global_font_data.h) has created the lists and before
// anything reads them.
//
// From the Unicode data files built into the program it fills the database
// and the script ranges when they are empty, and the blocks (with their
// sizes counted from the database) and the planes when the blocks are
// empty, and the mirroring pairs and the Arabic joining types when they
// are empty. The vendor list and the glyph-name lists stay empty.
#pragma once

#include <string>

#include "rtl/streams.h"

namespace quillane {

// Fills what is empty; a second call changes nothing. Raises Exception
// when the lists do not exist (no global font-data module).
void LoadBuiltInUnicodeData();

// Copies the built-in Unicode data file of that name ("UnicodeData.txt",
// "Blocks.txt", "Scripts.txt", "ArabicShaping.txt", "BidiMirroring.txt")
// into aTarget and rewinds it. Raises Exception "Resource <name> not
// found." for any other name.
void LoadEmbeddedUnicodeFile(const std::string& aFileName, TStream& aTarget);

}  // namespace quillane

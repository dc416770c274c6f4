// The start-up of the font engine's process-wide reference data, called once
// on the main thread by the program and by the tests before anything reads
// the data.
//
// It creates the process-wide instances empty (the Unicode database, the
// script ranges, the blocks and planes, the mirroring pairs, the Arabic
// joining types and the three glyph-name lists): an absent list and an empty
// one answer differently. It then fills, from the Unicode data files built
// into the program, the database and the script ranges when they are empty,
// and the blocks (with their sizes counted from the database) and the planes
// when the blocks are empty. The mirroring pairs, the joining types and the
// glyph-name lists stay empty.
#pragma once

#include <string>

#include "rtl/streams.h"

namespace quillane {

// Creates what is absent and fills what is empty; a second call changes
// nothing.
void InitFontEngineData();

// Copies the built-in Unicode data file of that name ("UnicodeData.txt",
// "Blocks.txt", "Scripts.txt", "ArabicShaping.txt", "BidiMirroring.txt")
// into aTarget and rewinds it. Raises Exception "Resource <name> not
// found." for any other name.
void LoadEmbeddedUnicodeFile(const std::string& aFileName, TStream& aTarget);

}  // namespace quillane

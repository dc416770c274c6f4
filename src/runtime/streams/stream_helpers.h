// Small stream and text-file helpers: writing at a given place without losing
// the current position, and saving and loading a string list as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

// Writes aCount bytes at aOffset (from the beginning) and puts the stream
// back at the position it had. How many bytes were written is not checked;
// an offset behind the end of a memory stream extends it.
void WriteStreamAt(TStream& aStream, const void* aBuffer, uint32_t aCount, int64_t aOffset);

// Clears every option of the list (no byte-order mark, no line break after the
// last line; they stay cleared) and saves it to the file as UTF-8.
void SaveStringListUTF8(TStringList& aList, const std::string& aFileName);

// Makes UTF-8 the list's default encoding and loads the file; a byte-order
// mark in the file decides the encoding when there is one.
void LoadStringListUTF8(TStringList& aList, const std::string& aFileName);

}  // namespace quillane

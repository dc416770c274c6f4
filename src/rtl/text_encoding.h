// The text encodings of files: the ANSI code page (Windows-1252), UTF-8 and
// UTF-16 in both byte orders, with their byte-order marks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillane {

enum class TTextEncoding : uint8_t { Ansi, Utf8, Utf16LE, Utf16BE };

// The byte-order mark of the encoding (empty for the ANSI code page).
std::string_view Preamble(TTextEncoding aEncoding);
// The encoding whose byte-order mark starts the bytes, if any (UTF-8, then
// UTF-16LE, then UTF-16BE are tried).
std::optional<TTextEncoding> EncodingFromPreamble(std::string_view aBytes);

// UTF-8 text to the bytes of the encoding, without a byte-order mark.
std::string EncodeText(std::string_view aText, TTextEncoding aEncoding);
// Bytes of the encoding (without byte-order mark) to UTF-8 text. Malformed
// UTF-8 raises EEncodingError "No mapping for the Unicode character exists in
// the target multi-byte code page."; UTF-16 drops an odd last byte and keeps
// unpaired surrogates.
std::string DecodeText(std::string_view aBytes, TTextEncoding aEncoding);

}  // namespace quillane

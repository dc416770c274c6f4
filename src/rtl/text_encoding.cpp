/*
 * Converts between the program's UTF-8 text and the bytes of a file encoding, and recognises an
 * encoding by its byte-order mark. Encoding and decoding neither add nor remove the mark, so a
 * caller handles it separately with Preamble. Both UTF-16 forms pass through a sequence of 16-bit
 * units and differ only in byte order.
 */
#include "rtl/text_encoding.h"

#include "rtl/code_page_1252.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

std::string_view Preamble(TTextEncoding aEncoding) {
  switch (aEncoding) {
    case TTextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TTextEncoding::Utf16LE: return "\xFF\xFE";
    case TTextEncoding::Utf16BE: return "\xFE\xFF";
    case TTextEncoding::Ansi: break;
  }
  return {};
}

std::optional<TTextEncoding> EncodingFromPreamble(std::string_view aBytes) {
  // Ansi is left out on purpose: its mark is empty, and since any text starts with an empty one,
  // it would match everything.
  for (TTextEncoding e : {TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE})
    if (aBytes.starts_with(Preamble(e))) return e;
  return std::nullopt;
}

std::string EncodeText(std::string_view aText, TTextEncoding aEncoding) {
  switch (aEncoding) {
    case TTextEncoding::Ansi: return Utf8ToCp1252(aText);
    case TTextEncoding::Utf8: return std::string(aText);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
      const std::u16string units = Utf8ToUtf16(aText);
      const bool le = aEncoding == TTextEncoding::Utf16LE;
      std::string out;
      out.reserve(units.size() * 2);
      for (char16_t u : units) {
        // U+20AC is written as AC 20 in little-endian order and as 20 AC in big-endian order.
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += le ? lo : hi;
        out += le ? hi : lo;
      }
      return out;
    }
  }
  return {};
}

std::string DecodeText(std::string_view aBytes, TTextEncoding aEncoding) {
  switch (aEncoding) {
    case TTextEncoding::Ansi: return Cp1252ToUtf8(aBytes);
    case TTextEncoding::Utf8:
      if (!IsValidUtf8(aBytes))
        throw EEncodingError("No mapping for the Unicode character exists in the target multi-byte code page.");
      return std::string(aBytes);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
      const bool le = aEncoding == TTextEncoding::Utf16LE;
      std::u16string units;
      units.reserve(aBytes.size() / 2);
      // Testing i + 1 keeps the second read in bounds; five bytes give two units.
      for (size_t i = 0; i + 1 < aBytes.size(); i += 2) {
        // Without the unsigned casts a byte such as 0xAC could be sign-extended and overwrite the
        // other half of the unit with ones.
        const auto b0 = static_cast<uint8_t>(aBytes[i]), b1 = static_cast<uint8_t>(aBytes[i + 1]);
        units += static_cast<char16_t>(le ? (b0 | (b1 << 8)) : ((b0 << 8) | b1));
      }
      return Utf16ToUtf8(units);
    }
  }
  return {};
}

}  // namespace quillane

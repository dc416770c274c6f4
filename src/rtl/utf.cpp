/*
 * Decodes and encodes UTF-8 by hand and builds on that the conversions, counts, cuts and
 * comparisons measured in UTF-16 units. NextCodePoint is the decoder under the conversion to
 * UTF-16, the cutting and the validity check, while AppendUtf8 is the matching encoder. Malformed
 * input is never an error here: it turns into U+FFFD and the scan goes on. No state is kept
 * between calls, so the position passed by reference is the only progress a caller carries.
 */
#include "rtl/utf.h"

namespace quillane {

// The caller must ensure i < s.size(), since the lead byte is read unchecked. Each path advances i
// by at least one, which is what ends the callers' loops. Encoded surrogates are returned as they
// are, not as U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  uint32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A bad sequence gives up only its lead byte, so a valid character right after it is still
  // decoded.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point each length may encode, indexed by length: C0 80 decodes to 0, below 0x80,
  // and is refused as overlong.
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    AppendUtf8(out, 0xFFFD);
  }
}

std::string CodePointToUtf8(uint32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Lone surrogates encoded as three bytes come back as themselves.
    if (b0 == 0xED && i + 2 < s.size()) {
      const auto b1 = static_cast<unsigned char>(s[i + 1]);
      const auto b2 = static_cast<unsigned char>(s[i + 2]);
      if ((b1 & 0xE0) == 0xA0 && (b2 & 0xC0) == 0x80) {
        // ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800.
        out += static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        i += 3;
        continue;
      }
    }
    const uint32_t cp = NextCodePoint(s, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      AppendUtf8(out, u);
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// Counts lead bytes without decoding, so it matches the size of Utf8ToUtf16's result for
// well-formed text.
size_t Utf16Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) n += (b >= 0xF0) ? 2 : 1;
  }
  return n;
}

std::string Utf16Left(std::string_view s, size_t units) {
  size_t i = 0, n = 0;
  while (i < s.size()) {
    // Decoding moves a copy, so i still ends before a character that does not fit.
    size_t j = i;
    const uint32_t cp = NextCodePoint(s, j);
    const size_t w = cp >= 0x10000 ? 2 : 1;
    if (n + w > units) break;
    n += w;
    i = j;
  }
  return std::string(s.substr(0, i));
}

int CompareOrdinalUtf16(std::string_view a, std::string_view b) {
  const std::u16string ua = Utf8ToUtf16(a), ub = Utf8ToUtf16(b);
  return ua.compare(ub) < 0 ? -1 : (ua == ub ? 0 : 1);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    size_t j = i;
    const uint32_t cp = NextCodePoint(s, j);
    // NextCodePoint reports bad bytes as U+FFFD and steps one byte; a real
    // U+FFFD takes three bytes.
    if (cp == 0xFFFD && j - i != 3) return false;
    // NextCodePoint lets these through, so they are refused here.
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i = j;
  }
  return true;
}

std::string Utf8Repaired(std::string_view aBytes) { return Utf16ToUtf8(Utf8ToUtf16(aBytes)); }

}  // namespace quillane

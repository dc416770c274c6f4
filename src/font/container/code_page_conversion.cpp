#include "font/container/code_page_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillane {

namespace {

constexpr uint8_t kDefaultChar = '?';

// glibc knows the Windows code pages as "CP" and the number (CP936, CP949,
// CP950, CP932, CP1250 ...).
std::string IconvName(int32_t aCodePage) { return "CP" + std::to_string(aCodePage); }

// An iconv descriptor closed on every path.
class TConverter {
 public:
  TConverter(const std::string& aTo, const std::string& aFrom) : fHandle(iconv_open(aTo.c_str(), aFrom.c_str())) {}
  ~TConverter() {
    if (Valid()) iconv_close(fHandle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool Valid() const { return fHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return fHandle; }

 private:
  iconv_t fHandle;
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Converts the code units [aBegin, aEnd) (one code point) and appends the
// bytes; false when the code page has no such character.
bool AppendCodePoint(iconv_t aHandle, const char16_t* aBegin, const char16_t* aEnd, std::vector<uint8_t>& aBytes) {
  char in[4] = {};
  size_t inLeft = 0;
  for (const char16_t* p = aBegin; p != aEnd; ++p) {
    in[inLeft++] = static_cast<char>(*p & 0xFF);
    in[inLeft++] = static_cast<char>(*p >> 8);
  }
  char out[16] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t outLeft = sizeof(out);
  iconv(aHandle, nullptr, nullptr, nullptr, nullptr);
  const bool ok = iconv(aHandle, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                  iconv(aHandle, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  if (!ok || inLeft != 0) return false;
  aBytes.insert(aBytes.end(), reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(outPtr));
  return true;
}

// Converts the code-page bytes; false when they are no valid sequence of the
// code page or the code page is unknown. The conversion is flushed, so a
// character the converter holds back for a possible following mark (as in
// code pages 1255 and 1258) comes out too.
bool DecodeBytes(std::string& aBytes, int32_t aCodePage, std::u16string& aText) {
  aText.clear();
  if (aBytes.empty()) return false;
  TConverter converter("UTF-16LE", IconvName(aCodePage));
  if (!converter.Valid()) return false;
  std::vector<char> out(aBytes.size() * 4 + 16);
  char* inPtr = aBytes.data();
  size_t inLeft = aBytes.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(converter.Handle(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
      iconv(converter.Handle(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    return false;
  }
  const size_t produced = static_cast<size_t>(outPtr - out.data());
  aText.reserve(produced / 2);
  for (size_t i = 0; i + 1 < produced; i += 2) {
    aText.push_back(static_cast<char16_t>(static_cast<uint8_t>(out[i]) | static_cast<uint8_t>(out[i + 1]) << 8));
  }
  return true;
}

}  // namespace

std::u16string UnicodeToCodePageString(std::u16string_view aText, int32_t aCodePage) {
  if (aText.empty()) return {};
  TConverter converter(IconvName(aCodePage), "UTF-16LE");
  if (!converter.Valid()) return {};
  std::vector<uint8_t> bytes;
  const char16_t* p = aText.data();
  const char16_t* const end = p + aText.size();
  while (p != end) {
    const char16_t* next = p + 1;
    if (IsHighSurrogate(*p) && next != end && IsLowSurrogate(*next)) ++next;
    // Characters are converted one at a time so that one the code page lacks
    // costs only itself.
    if (!AppendCodePoint(converter.Handle(), p, next, bytes)) bytes.push_back(kDefaultChar);
    p = next;
  }
  return std::u16string(bytes.begin(), bytes.end());
}

std::u16string CodePageToUnicodeString(std::u16string_view aText, int32_t aCodePage) {
  std::string bytes;
  bytes.reserve(aText.size() * 2);
  for (const char16_t c : aText) {
    if (c >= 0x100) bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  std::u16string result;
  if (!DecodeBytes(bytes, aCodePage, result)) return {};
  return result;
}

int32_t CodePageCharToUnicode(int32_t aCode, int32_t aCodePage) { return TCodePageCodes(aCodePage).ToUnicode(aCode); }

int32_t UnicodeToCodePageChar(int32_t aCodePoint, int32_t aCodePage) {
  return TCodePageCodes(aCodePage).FromUnicode(aCodePoint);
}

namespace {
// The descriptor in aSlot, opened from aFrom to aTo at the first call; -1
// when iconv does not know the code page (kept, so that it is asked once).
iconv_t OpenedOnce(void*& aSlot, int32_t aCodePage, bool aToUnicode) {
  if (aSlot == nullptr) {
    const std::string codePage = IconvName(aCodePage);
    aSlot = aToUnicode ? iconv_open("UTF-16LE", codePage.c_str()) : iconv_open(codePage.c_str(), "UTF-16LE");
  }
  return static_cast<iconv_t>(aSlot);
}
bool Opened(iconv_t aHandle) { return aHandle != reinterpret_cast<iconv_t>(-1); }
}  // namespace

TCodePageCodes::~TCodePageCodes() {
  for (void* handle : {fToUnicode, fFromUnicode})
    if (handle != nullptr && Opened(static_cast<iconv_t>(handle))) iconv_close(static_cast<iconv_t>(handle));
}

int32_t TCodePageCodes::ToUnicode(int32_t aCode) {
  if (aCode < 0 || aCode > 0xFFFF) return -1;
  const iconv_t handle = OpenedOnce(fToUnicode, fCodePage, true);
  if (!Opened(handle)) return -1;
  char in[2];
  size_t inLeft = 0;
  if (aCode >= 0x100) in[inLeft++] = static_cast<char>(aCode >> 8);
  in[inLeft++] = static_cast<char>(aCode & 0xFF);
  // The room a text of those bytes is given (DecodeBytes).
  char out[2 * 4 + 16];
  char* inPtr = in;
  char* outPtr = out;
  size_t outLeft = inLeft * 4 + 16;
  // Each code from the initial state, as a converter of its own would.
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
      iconv(handle, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
    return -1;
  // One UTF-16 unit, whatever odd byte follows.
  if ((outPtr - out) / 2 != 1) return -1;
  return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8;
}

int32_t TCodePageCodes::FromUnicode(int32_t aCodePoint) {
  if (aCodePoint < 0 || aCodePoint > 0xFFFF) return -1;
  const iconv_t handle = OpenedOnce(fFromUnicode, fCodePage, false);
  if (!Opened(handle)) return -1;
  const char16_t unit = static_cast<char16_t>(aCodePoint);
  std::vector<uint8_t> bytes;
  if (!AppendCodePoint(handle, &unit, &unit + 1, bytes)) return -1;
  if (bytes.size() == 1) return bytes[0];
  if (bytes.size() == 2) return bytes[0] << 8 | bytes[1];
  return -1;
}

}  // namespace quillane

/*
 * Converts bytes, colours, byte counts and times without keeping state, and holds one record about
 * the running program that is built once and then only read. Several colour routines rest on three
 * byte extractors, so what a byte means depends on which of the two colour layouts the caller
 * passes in. Version data goes from a file's resource through ReadFileVersionInfo to
 * SplitFileVersion; the program's own record takes the same path and falls back to the build's
 * version. That record is filled during static initialisation. Page indexes become addresses that
 * OpenWebLink hands to the system.
 */
#include "runtime/services/utilities.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/pe_version.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

// --- Byte order ---

void CheckSwapCount(uint32_t aCount, uint32_t aGroup) {
  // A count of 0 passes, and the swap loops then do nothing.
  if (aCount % aGroup != 0) throw Exception("Invalid swap count");
}

// --- Byte counts ---

struct TPrefix {
  const char* Name;
  uint64_t Factor;
};
// The row is the aSystem argument of FormatBytes; factors must rise along a row, as the unit
// search stops at the first one that is too large. The sixth entry serves as the upper limit and
// is not chosen as a unit.
constexpr TPrefix kPrefixes[3][6] = {
    {{"k", 1000ull},
     {"M", 1000000ull},
     {"G", 1000000000ull},
     {"T", 1000000000000ull},
     {"P", 1000000000000000ull},
     {"E", 1000000000000000000ull}},
    {{"Ki", 1ull << 10}, {"Mi", 1ull << 20}, {"Gi", 1ull << 30}, {"Ti", 1ull << 40}, {"Pi", 1ull << 50}, {"Ei", 1ull << 60}},
    {{"K", 1ull << 10}, {"M", 1ull << 20}, {"G", 1ull << 30}, {"T", 1ull << 40}, {"P", 1ull << 50}, {"E", 1ull << 60}},
};

// --- Version texts ---

std::vector<std::string> SplitDots(const std::string& aText) {
  // Empty pieces are kept, so "9..1" gives "9", "" and "1", and a piece's index stays its position
  // in the version. Only an empty text gives no parts at all.
  std::vector<std::string> parts;
  if (aText.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = aText.find('.', start);
    parts.push_back(aText.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Runs while static objects are being built, where an escaping exception would end the program.
// Whatever fails, the caller gets the record as far as it was filled.
TFileVersionInfo MakeProgramFileVersionInfo() {
  TFileVersionInfo info;
  try {
    info = ReadFileVersionInfo(TSystemUtils::AppFileName());
    if (info.FileVersion.empty()) {
      // The program file carries no version resource: the build's version stands in.
      info.CompanyName = "Orvanta";
      info.ProductName = TSystemUtils::AppName();
      info.FileVersion = TSystemUtils::AppVersion();
      info.ProductVersion = info.FileVersion;
      info.Caption = info.ProductName + " " + info.ProductVersion;
      info.LegalCopyright = "Copyright \u00A9 " + std::to_string(DecodeDateTime(TSystemUtils::LinkerTimestamp()).Year) +
                            " Orvanta";
      SplitFileVersion(info.FileVersion, info.ShortVersion, info.Build);
    }
  } catch (...) {
  }
  return info;
}

struct TUtilitiesModuleStart {
  TUtilitiesModuleStart() { ProgramFileVersionInfo(); }
};
// Its constructor forces the record to be built at program start instead of at the first request.
TUtilitiesModuleStart gUtilitiesModuleStart;

constexpr const char* kWebSite = "https://www.orvanta.com";
// The site's address is its host behind the scheme.
static_assert(std::string_view(kWebSite).substr(8) == std::string_view(kWebSiteHost));
constexpr const char* kForumSite = "https://forum.orvanta.com";
constexpr const char* kSupportMail = "mailto:support@orvanta.com";

}  // namespace

uint16_t SwapWordValue(uint16_t aValue) { return static_cast<uint16_t>((aValue >> 8) | (aValue << 8)); }

// Each term moves one byte to its mirrored place: 0x11223344 gives 0x11, 0x2200, 0x330000 and
// 0x44000000, together 0x44332211.
uint32_t SwapLongValue(uint32_t aValue) {
  return (aValue >> 24) | ((aValue >> 8) & 0x0000FF00u) | ((aValue << 8) & 0x00FF0000u) | (aValue << 24);
}

// Works byte by byte, so the address needs no alignment.
void SwapWord(void* aAddress) {
  auto* b = static_cast<uint8_t*>(aAddress);
  std::swap(b[0], b[1]);
}

void SwapLong(void* aAddress) {
  auto* b = static_cast<uint8_t*>(aAddress);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

// The count is in bytes, not in words, and is checked before the first swap so that a refused call
// leaves the buffer as it was.
void SwapWords(void* aAddress, uint32_t aCount) {
  CheckSwapCount(aCount, 2);
  auto* b = static_cast<uint8_t*>(aAddress);
  for (uint32_t i = 0; i < aCount; i += 2) SwapWord(b + i);
}

void SwapLongs(void* aAddress, uint32_t aCount) {
  CheckSwapCount(aCount, 4);
  auto* b = static_cast<uint8_t*>(aAddress);
  for (uint32_t i = 0; i < aCount; i += 4) SwapLong(b + i);
}

uint8_t ColorByte0(uint32_t aColor) { return static_cast<uint8_t>(aColor); }
uint8_t ColorByte1(uint32_t aColor) { return static_cast<uint8_t>(aColor >> 8); }
uint8_t ColorByte2(uint32_t aColor) { return static_cast<uint8_t>(aColor >> 16); }

// The top byte is dropped, not carried over: 0xFF112233 becomes 0x00332211.
uint32_t SwapRedBlue(uint32_t aColor) {
  return static_cast<uint32_t>(ColorByte2(aColor)) | (aColor & 0x0000FF00u) |
         static_cast<uint32_t>(ColorByte0(aColor)) << 16;
}

// Takes red from byte 2, which fits the alpha colour layout; a TColor has red in byte 0 and would
// come out with red and blue exchanged.
void SplitRGB(uint32_t aColor, uint8_t& aR, uint8_t& aG, uint8_t& aB) {
  aR = ColorByte2(aColor);
  aG = ColorByte1(aColor);
  aB = ColorByte0(aColor);
}

void SplitARGB(uint32_t aColor, uint8_t& aR, uint8_t& aG, uint8_t& aB, uint8_t& aA) {
  SplitRGB(aColor, aR, aG, aB);
  aA = static_cast<uint8_t>(aColor >> 24);
}

uint8_t AlphaColorToGray(TAlphaColor aColor) {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  SplitARGB(aColor, r, g, b, a);
  // The weights add up to 256, so the shift by 8 brings white back to exactly 255.
  const uint32_t l = (r * 61u + g * 174u + b * 21u) >> 8;
  // Alpha scales the distance from white: alpha 0 gives 255 whatever the colour. The shift divides
  // by 256 rather than 255, so opaque black gives 255 - 254 = 1.
  return static_cast<uint8_t>(255u - ((a * (255u - l)) >> 8));
}

// Adds aDelta to the three low bytes separately and clamps each to 0..255, so no channel spills
// into its neighbour; the top byte is kept. 0x80F01005 with 32 gives 0x80FF3025. The 64-bit sum
// cannot overflow for any aDelta.
uint32_t AdjustBrightness(uint32_t aColor, int32_t aDelta) {
  uint32_t result = aColor & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    int64_t v = static_cast<int64_t>((aColor >> shift) & 0xFF) + aDelta;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    result |= static_cast<uint32_t>(v) << shift;
  }
  return result;
}

TColor ColorToRGBValue(TColor aColor) { return ColorToRGB(aColor); }

// System colours are resolved first, as their negative values hold no channels. Red then moves
// from byte 0 to byte 2: TColor 0x000000FF with alpha 0x80 gives 0x80FF0000.
TAlphaColor ColorToAlphaColor(TColor aColor, uint8_t aAlpha) {
  const uint32_t rgb = static_cast<uint32_t>(ColorToRGBValue(aColor));
  return static_cast<uint32_t>(aAlpha) << 24 | static_cast<uint32_t>(ColorByte0(rgb)) << 16 |
         static_cast<uint32_t>(ColorByte1(rgb)) << 8 | ColorByte2(rgb);
}

TAlphaColor ColorToARGB(TColor aColor) { return ColorToAlphaColor(aColor, 255); }

// Straight-line distance over the three low bytes, from 0 to about 441.7 (black to white). The top
// byte is ignored, and both colours must use the same layout.
double ColorDistance(uint32_t aColor1, uint32_t aColor2) {
  const double d0 = static_cast<double>(ColorByte0(aColor1)) - ColorByte0(aColor2);
  const double d1 = static_cast<double>(ColorByte1(aColor1)) - ColorByte1(aColor2);
  const double d2 = static_cast<double>(ColorByte2(aColor1)) - ColorByte2(aColor2);
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

std::string FormatByteSize(int64_t aValue) {
  const uint64_t value = static_cast<uint64_t>(aValue);
  if (value == 1) return "1 byte";
  if (value < 1024) return Format("%d bytes", {value});
  if (value >= (1ull << 30)) return Format("%.*f GB", {0, static_cast<double>(value) / (1ull << 30)});
  if (value >= (1ull << 20)) return Format("%.*f MB", {0, static_cast<double>(value) / (1ull << 20)});
  return Format("%.*f KB", {0, static_cast<double>(value) / 1024.0});
}

// Below the first factor the number is followed by a blank and no prefix, ready for the caller's
// unit letter. At or above the sixth factor the result is an empty string. With system 0, 1500000
// passes the "M" factor but not "G", so it is shown as 1.5 with "M".
std::string FormatBytes(uint64_t aValue, int32_t aSystem, int32_t aDigits) {
  if (aSystem < 0 || aSystem > 2) throw Exception(SafeFormat("Invalid byte prefix system %d", {aSystem}));
  const TPrefix* prefixes = kPrefixes[aSystem];
  if (aValue < prefixes[0].Factor) return Format("%u ", {aValue});
  if (aValue >= prefixes[5].Factor) return std::string();
  int unit = 0;
  while (unit + 1 < 5 && prefixes[unit + 1].Factor <= aValue) ++unit;
  const int32_t digits = aDigits < 0 ? 0 : (aDigits > 18 ? 18 : aDigits);
  return Format("%.*f %s",
                {digits, static_cast<double>(aValue) / static_cast<double>(prefixes[unit].Factor),
                 std::string(prefixes[unit].Name)});
}

TDateTime UnixToLocalDateTime(int64_t aSeconds) { return UTCToLocal(UnixToDateTime(aSeconds)); }

// Rounds because a second is an inexact fraction of a day in a double, and cutting off could lose
// one. No time zone is applied, so a local time must be converted to UTC first.
int64_t DateTimeToUnixSeconds(TDateTime aDateTime) {
  return static_cast<int64_t>(std::nearbyint((aDateTime - kUnixDateDelta) * 86400.0));
}

void SplitFileVersion(const std::string& aFileVersion, std::string& aShortVersion, std::string& aBuild) {
  // The parts are copies taken before the outputs are cleared, so an output may be the same string
  // as the input.
  const std::vector<std::string> parts = SplitDots(aFileVersion);
  aShortVersion.clear();
  aBuild.clear();
  if (parts.empty()) return;
  aShortVersion = parts[0];
  if (parts.size() >= 2) aShortVersion += "." + parts[1];
  if (parts.size() >= 3 && parts[2] != "0") aShortVersion += "." + parts[2];
  if (parts.size() >= 4) aBuild = parts[3];
}

TFileVersionInfo ReadFileVersionInfo(const std::string& aFileName) {
  TFileVersionInfo info;
  TPeVersionResource resource;
  if (resource.LoadFromFile(aFileName)) {
    auto get = [&](const char* aName) {
      std::string value;
      resource.QueryString("040904E4", aName, value);
      return value;
    };
    info.CompanyName = get("CompanyName");
    info.ProductName = get("ProductName");
    info.FileVersion = get("FileVersion");
    info.ProductVersion = get("ProductVersion");
    info.LegalCopyright = get("LegalCopyright");
    info.Comments = get("Comments");
  }
  info.Caption = info.ProductName + " " + info.ProductVersion;
  SplitFileVersion(info.FileVersion, info.ShortVersion, info.Build);
  return info;
}

// The local static is built on the first call, so code in another module's static initialiser can
// call this before the start object above has run.
const TFileVersionInfo& ProgramFileVersionInfo() {
  static const TFileVersionInfo kInfo = MakeProgramFileVersionInfo();
  return kInfo;
}

// Indexes without a case of their own, such as 0, 3 or 8, lead to the home page. Page 13 is a mail
// address and gets no query even when one is asked for.
std::string WebLinkAddress(int32_t aPage, bool aWithQuery) {
  std::string address;
  switch (aPage) {
    case 1: address = std::string(kWebSite) + "/support"; break;
    case 2: address = std::string(kWebSite) + "/company/news"; break;
    case 5: address = std::string(kWebSite) + "/download"; break;
    case 6: address = std::string(kWebSite) + "/officialdownload.html"; break;
    case 7: address = std::string(kForumSite) + "/"; break;
    case 9: address = std::string(kWebSite) + "/font-editor/Letterloom"; break;
    case 10: address = std::string(kWebSite) + "/font-editor/Letterloom/faq"; break;
    case 11: address = std::string(kWebSite) + "/Letterloom/manual9/"; break;
    case 12: address = std::string(kWebSite) + "/font-manager/Wardrove"; break;
    case 13: address = kSupportMail; break;
    default: address = std::string(kWebSite) + "/"; break;  // the home page
  }
  if (aWithQuery && aPage != 13) address += "?plt=other&prod=qv&ver=" + TSystemUtils::AppVersion();
  return address;
}

bool OpenWebLink(int32_t aPage, bool aWithQuery) { return TSystemUtils::LaunchFile(WebLinkAddress(aPage, aWithQuery)); }

}  // namespace quillane

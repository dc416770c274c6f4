// Small stateless routines of the runtime layer: byte order, colours, byte
// counts as text, Unix time, the version texts of a file, and the maker's web
// pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bitmap32.h"
#include "rtl/datetime.h"
#include "rtl/types.h"

namespace quillane {

// --- Byte order ---
uint16_t SwapWordValue(uint16_t aValue);
uint32_t SwapLongValue(uint32_t aValue);
void SwapWord(void* aAddress);
void SwapLong(void* aAddress);
// Reverse every 2-byte (4-byte) group of aCount bytes in place; a count that
// is not a multiple of the group raises "Invalid swap count" before anything changes.
void SwapWords(void* aAddress, uint32_t aCount);
void SwapLongs(void* aAddress, uint32_t aCount);

// --- Colours: a TColor is $00BBGGRR (a negative value names a system colour),
//     an alpha colour $AARRGGBB ---
uint8_t ColorByte0(uint32_t aColor);
uint8_t ColorByte1(uint32_t aColor);
uint8_t ColorByte2(uint32_t aColor);
uint32_t SwapRedBlue(uint32_t aColor);
void SplitRGB(uint32_t aColor, uint8_t& aR, uint8_t& aG, uint8_t& aB);
void SplitARGB(uint32_t aColor, uint8_t& aR, uint8_t& aG, uint8_t& aB, uint8_t& aA);
// Grey level of an alpha colour drawn over white.
uint8_t AlphaColorToGray(TAlphaColor aColor);
uint32_t AdjustBrightness(uint32_t aColor, int32_t aDelta);
// A system colour resolved into its red-green-blue value; other colours unchanged.
TColor ColorToRGBValue(TColor aColor);
TAlphaColor ColorToAlphaColor(TColor aColor, uint8_t aAlpha);
TAlphaColor ColorToARGB(TColor aColor);
double ColorDistance(uint32_t aColor1, uint32_t aColor2);

// --- Byte counts as text ---
// "1 byte", "%d bytes" below 1024, else "%.*f KB" / "MB" / "GB" with precision 0.
std::string FormatByteSize(int64_t aValue);
// aSystem: 0 decimal ("k", "M", ...), 1 binary ("Ki", "Mi", ...), 2 binary with
// decimal letters ("K", "M", ...); the caller appends the unit letter.
std::string FormatBytes(uint64_t aValue, int32_t aSystem, int32_t aDigits);

// --- Unix time ---
TDateTime UnixToLocalDateTime(int64_t aSeconds);
int64_t DateTimeToUnixSeconds(TDateTime aDateTime);

// --- File version information ---
struct TFileVersionInfo {
  std::string Caption;
  std::string CompanyName;
  std::string ProductName;
  std::string FileVersion;
  std::string ProductVersion;
  std::string LegalCopyright;
  std::string Comments;
  std::string ShortVersion;
  std::string Build;
};
// The strings of the version resource's table 040904E4; a file without one
// gives empty strings and a Caption of a single blank.
TFileVersionInfo ReadFileVersionInfo(const std::string& aFileName);
// ShortVersion and Build from a file version text ("9.0.0.123" gives "9.0" and "123").
void SplitFileVersion(const std::string& aFileVersion, std::string& aShortVersion, std::string& aBuild);
// The program's own version record, filled when the program starts; a program
// file without a version resource gets the build's version.
const TFileVersionInfo& ProgramFileVersionInfo();

// --- The maker's web pages ---
// The host of the maker's web site, which every page address starts with.
constexpr const char* kWebSiteHost = "www.orvanta.com";
// The address OpenWebLink opens for a page index.
std::string WebLinkAddress(int32_t aPage, bool aWithQuery);
bool OpenWebLink(int32_t aPage, bool aWithQuery);

}  // namespace quillane

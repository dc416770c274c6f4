// Shared by the format modules of the image-codec layer; not for callers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_codecs.h"

namespace quillane::image_detail {

[[noreturn]] void RaiseDamaged(TImageFormat aFormat, const std::string& aName, const std::string& aDetail);
[[noreturn]] void RaiseFrameIndex(const std::string& aName, uint32_t aIndex, uint32_t aCount);
// Raises when a frame of these dimensions is empty or too large to decode.
void CheckDimensions(TImageFormat aFormat, const std::string& aName, uint64_t aWidth, uint64_t aHeight);
// Asks for huge pages over a large block that is about to be written in
// full (fewer page faults) and, with aMapNow, maps its pages at once;
// nothing for a small block or where the system has no such advice. A block
// whose writer may still fail before it writes anything is not mapped now:
// its pages then cost only as they are written.
void AdviseLargeBlock(void* aBlock, size_t aBytes, bool aMapNow = true);

// The PNG reader unfilters four Paeth rows at a time in AVX2 lanes when the
// processor has them (the same pixels as two at a time in SSE2 lanes). The
// switch lets a test compare the two ways; it holds for the whole process.
void AllowPngQuarterLanes(bool aAllowed);
bool PngQuarterLanesInUse();

std::unique_ptr<TImageDecoder> CreateBmpDecoder(std::vector<uint8_t> aData, const std::string& aName);
std::unique_ptr<TImageDecoder> CreateGifDecoder(std::vector<uint8_t> aData, const std::string& aName);
std::unique_ptr<TImageDecoder> CreateJpegDecoder(std::vector<uint8_t> aData, const std::string& aName);
std::unique_ptr<TImageDecoder> CreatePngDecoder(std::vector<uint8_t> aData, const std::string& aName);
std::unique_ptr<TImageDecoder> CreateTiffDecoder(std::vector<uint8_t> aData, const std::string& aName);

// Moves a decoded frame into the caller's bitmap, which keeps its outer colour.
inline void TakePixels(TBitmap32& aTarget, TBitmap32&& aSource) {
  const TColor32 outer = aTarget.OuterColor();
  aTarget = std::move(aSource);
  aTarget.SetOuterColor(outer);
}

// Little-endian readers over a byte vector; the caller checks the bounds.
inline uint16_t GetU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t GetU32BE(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A resolution in dots per inch as the whole dots per metre that BMP and PNG
// record (300 dpi: 11,811), at most the largest 31-bit value.
inline uint32_t DotsPerMetre(int32_t aDpi) {
  return static_cast<uint32_t>(std::min(std::nearbyint(aDpi / 2.54 * 100), 2147483647.0));
}

}  // namespace quillane::image_detail

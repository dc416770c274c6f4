// Reading and writing image files: PNG, JPEG, BMP, GIF and TIFF are read
// (every frame of a multi-page TIFF or an animated GIF) into 32-bit ARGB
// bitmaps; BMP, GIF, JPEG and PNG are written. Damaged, cut-short and foreign
// data raise EInvalidGraphic with a message that says what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap32.h"
#include "rtl/exception.h"

namespace quillane {

QUILLANE_EXCEPTION(EInvalidGraphic, Exception);

enum class TImageFormat { ifUnknown, ifBmp, ifGif, ifJpeg, ifPng, ifTiff };

// The format of image data from its leading bytes; ifUnknown when none matches.
TImageFormat DetectImageFormat(const uint8_t* aData, size_t aSize);
// "BMP", "GIF", "JPEG", "PNG", "TIFF" or "unknown".
const char* ImageFormatName(TImageFormat aFormat);

// The resolution a file records, in dots per inch; 0 when it records none.
struct TImageResolution {
  double DpiX = 0;
  double DpiY = 0;
};

// The largest image, in pixels, that a decoder accepts (1 GiB of ARGB).
inline constexpr uint64_t kMaxImagePixels = uint64_t{1} << 28;

// A decoder over image data in memory. Frames count from 0; a decoded frame
// replaces the bitmap's size and pixels only when decoding succeeds.
class TImageDecoder {
 public:
  // Takes the file's bytes; aName only names the data in messages. Raises
  // EInvalidGraphic when the data is no image of a supported format or its
  // header is damaged.
  static std::unique_ptr<TImageDecoder> Create(std::vector<uint8_t> aData, const std::string& aName);

  virtual ~TImageDecoder() = default;
  virtual TImageFormat Format() const = 0;
  virtual uint32_t FrameCount() const = 0;
  // Raises EInvalidGraphic for a frame index out of range or damaged data.
  virtual void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution = nullptr) = 0;
};

// The whole file; raises EFOpenError when it cannot be opened and EReadError
// when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& aFileName);
// Writes aBytes to a temporary file beside aFileName and renames it into
// place; raises EFCreateError or EWriteError, leaving any earlier file intact.
void WriteFileBytes(const std::string& aFileName, const std::vector<uint8_t>& aBytes);

// The first frame of an image file, alpha as stored.
void LoadImageFile(const std::string& aFileName, TBitmap32& aBitmap, TImageResolution* aResolution = nullptr);
// The first frame of an image file drawn on white (transparency blended away),
// as a page picture is loaded.
void LoadPictureFile(const std::string& aFileName, TBitmap32& aBitmap);
// Blends every pixel over white and makes it opaque.
void BlendOnWhite(TBitmap32& aBitmap);

// Encoders. Alpha is ignored: the images are opaque. A negative dpi records no
// resolution (the encoder's own default stays).
// BMP: 24 bits per pixel (32 with aBitsPerPixel 32, alpha kept), bottom-up,
// resolution as pixels per metre Round(dpi / 2.54 * 100).
std::vector<uint8_t> EncodeBmp(const TBitmap32& aBitmap, int32_t aDpi, int aBitsPerPixel = 24);
// GIF89a with one frame, 8-bit palette (the exact colours when there are at
// most 256, otherwise a median-cut palette and nearest colours), and a comment
// extension before the frame when aComment is not empty. No resolution.
std::vector<uint8_t> EncodeGif(const TBitmap32& aBitmap, const std::string& aComment);
// Baseline JPEG with a JFIF header; with aDpi >= 0 the density is aDpi dots per
// inch (at most 65535).
std::vector<uint8_t> EncodeJpeg(const TBitmap32& aBitmap, int aQuality, int32_t aDpi);
// 8-bit RGB PNG; with aDpi >= 0 a pHYs chunk records aDpi as dots per metre
// (Round(dpi / 2.54 * 100), as BMP), otherwise the file has no resolution.
std::vector<uint8_t> EncodePng(const TBitmap32& aBitmap, int32_t aDpi = -1);

}  // namespace quillane

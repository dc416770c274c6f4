// PNG through libpng's simplified interface, which reports every failure as a
// result instead of jumping out of the caller.
#include <png.h>

#include <cstring>

#include "platform/image_internal.h"

namespace quillane {

using namespace image_detail;

namespace {

// What the chunks before IEND say, read before libpng sees the data.
struct TPngChunks {
  TImageResolution Resolution;  // from a pHYs chunk before the image data
  uint64_t ImageDataBytes = 0;  // all IDAT chunks together
};

// Walks the chunks and refuses one that claims more bytes than remain: libpng
// allocates and clears a text chunk's claimed length before it finds the data
// short. The rest of the checking is libpng's.
TPngChunks ReadPngChunks(const std::vector<uint8_t>& aData, const std::string& aName) {
  TPngChunks result;
  bool pastImageData = false;
  bool sawResolution = false;
  size_t at = 8;
  while (at + 8 <= aData.size()) {
    const uint64_t length = GetU32BE(aData.data() + at);
    const uint8_t* type = aData.data() + at + 4;
    if (length + 12 > aData.size() - at) {
      RaiseDamaged(TImageFormat::ifPng, aName,
                   "a chunk claims " + std::to_string(length) + " bytes, more than the file holds");
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      pastImageData = true;
      result.ImageDataBytes += length;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && !pastImageData && !sawResolution) {
      sawResolution = true;
      const uint8_t* p = aData.data() + at + 8;
      if (p[8] == 1) {  // unit: metre
        result.Resolution.DpiX = GetU32BE(p) * 0.0254;
        result.Resolution.DpiY = GetU32BE(p + 4) * 0.0254;
      }
    }
    at += 12 + static_cast<size_t>(length);
  }
  return result;
}

// Deflate spends at least two bits (a length and a distance code) on at most
// 258 bytes, so n bytes of image data inflate to at most 1032 n bytes; a
// header that claims more pixels than that holds at one bit a pixel is
// refused before the bitmap is made.
bool ImageDataCanHold(uint64_t aDataBytes, uint64_t aPixels) { return aPixels / 8 <= (aDataBytes + 1) * 1032; }

class TPngDecoder final : public TImageDecoder {
 public:
  TPngDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {}
  TImageFormat Format() const override { return TImageFormat::ifPng; }
  uint32_t FrameCount() const override { return 1; }

  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override {
    if (aIndex != 0) RaiseFrameIndex(fName, aIndex, 1);
    const TPngChunks chunks = ReadPngChunks(fData, fName);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, fData.data(), fData.size())) {
      const std::string message = image.message;
      png_image_free(&image);
      RaiseDamaged(TImageFormat::ifPng, fName, message);
    }
    try {
      CheckDimensions(TImageFormat::ifPng, fName, image.width, image.height);
      if (!ImageDataCanHold(chunks.ImageDataBytes, uint64_t{image.width} * image.height)) {
        RaiseDamaged(TImageFormat::ifPng, fName,
                     "the image data is too short for " + std::to_string(image.width) + " x " +
                         std::to_string(image.height) + " pixels");
      }
    } catch (...) {
      png_image_free(&image);
      throw;
    }
    // B, G, R, A bytes are the $AARRGGBB words of the bitmap.
    image.format = PNG_FORMAT_BGRA;
    TBitmap32 result(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    if (!png_image_finish_read(&image, nullptr, result.Bits(), static_cast<png_int_32>(image.width * 4), nullptr)) {
      const std::string message = image.message;
      png_image_free(&image);
      RaiseDamaged(TImageFormat::ifPng, fName, message);
    }
    png_image_free(&image);
    TakePixels(aBitmap, std::move(result));
    if (aResolution) *aResolution = chunks.Resolution;
  }

 private:
  std::vector<uint8_t> fData;
  std::string fName;
};

}  // namespace

std::unique_ptr<TImageDecoder> image_detail::CreatePngDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TPngDecoder>(std::move(aData), aName);
}

std::vector<uint8_t> EncodePng(const TBitmap32& aBitmap) {
  if (aBitmap.Empty()) throw EInvalidGraphic("An empty image cannot be saved as PNG.");
  if (static_cast<uint64_t>(aBitmap.Width()) * 4 > 0x7FFFFFFF) throw EInvalidGraphic("The image is too wide to be saved as PNG.");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(aBitmap.Width());
  image.height = static_cast<png_uint_32>(aBitmap.Height());
  // The file is 8-bit RGB without alpha; libpng takes packed 3-byte pixels.
  image.format = PNG_FORMAT_BGR;
  const size_t width = static_cast<size_t>(aBitmap.Width());
  const size_t height = static_cast<size_t>(aBitmap.Height());
  std::vector<uint8_t> rgb(width * height * 3);
  for (size_t i = 0, n = width * height; i < n; ++i) {
    const TColor32 c = aBitmap.Bits()[i];
    rgb[3 * i] = BlueComponent(c);
    rgb[3 * i + 1] = GreenComponent(c);
    rgb[3 * i + 2] = RedComponent(c);
  }
  png_alloc_size_t size = 0;
  const png_int_32 stride = static_cast<png_int_32>(width * 3);
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("The PNG image could not be written: " + message);
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), stride, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("The PNG image could not be written: " + message);
  }
  out.resize(size);
  return out;
}

}  // namespace quillane

// PNG through libpng's simplified interface, which reports every failure as a
// result instead of jumping out of the caller.
#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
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

#if defined(__SSE2__)
// The Paeth step of a row after its first pixel, a pixel (3 or 4 bytes) at
// a time in 16-bit lanes: of pa = |b - c|, pb = |a - c| and pc = |a + b - 2c|
// the predictor is a when pa is the smallest, else b when pb is, else c,
// as the byte-wise definition chooses. Loads 4 bytes per pixel.
void PaethPixels(uint8_t* aRow, const uint8_t* aUp, size_t aRowBytes, size_t aBpp) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [&](const uint8_t* aBytes) {
    uint32_t word = 0;
    std::memcpy(&word, aBytes, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero);
  };
  auto absolute = [&](__m128i aValue) { return _mm_max_epi16(aValue, _mm_sub_epi16(zero, aValue)); };
  __m128i a = load(aRow);
  __m128i c = load(aUp);
  for (size_t i = aBpp; i < aRowBytes; i += aBpp) {
    const __m128i b = load(aUp + i);
    const __m128i x = load(aRow + i);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(bc);
    const __m128i pb = absolute(ac);
    const __m128i pc = absolute(_mm_add_epi16(bc, ac));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i takeA = _mm_cmpeq_epi16(smallest, pa);
    const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(smallest, pb));
    const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
    const __m128i predictor = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)),
                                           _mm_and_si128(takeC, c));
    // Modulo 256 in each lane; only the low byte is kept.
    const __m128i value = _mm_and_si128(_mm_add_epi16(x, predictor), _mm_set1_epi16(0xFF));
    const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, zero)));
    std::memcpy(aRow + i, &word, aBpp);
    a = value;
    c = b;
  }
}
#endif

// The pixels of a plain 8-bit RGB or RGBA file, non-interlaced, whose
// chunks are IHDR, at most one sRGB and one pHYs before the image data, the
// IDAT run and IEND, every CRC right and the image data one zlib stream that
// holds exactly the rows: what the program's own PNG writer makes. libpng's
// simplified reader gives such a file's bytes unchanged (no gamma to apply,
// alpha not premultiplied), row by row through its transforms; here the rows
// are inflated one at a time and unfiltered and packed into $AARRGGBB words
// in one pass. False, with aBitmap untouched, for any other file, which
// libpng then reads (and judges) as before.
bool DecodePlainPng(const std::vector<uint8_t>& aData, TBitmap32& aBitmap) {
  const uint8_t* data = aData.data();
  const size_t size = aData.size();
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  std::vector<std::pair<size_t, uint32_t>> imageData;  // offset and length of each IDAT chunk
  bool sawSrgb = false;
  bool sawPhys = false;
  bool imageDataDone = false;
  bool ended = false;
  size_t at = 8;
  for (bool first = true; at + 12 <= size && !ended; first = false) {
    const uint32_t length = GetU32BE(data + at);
    if (length > 0x7FFFFFFFu || length > size - at - 12) return false;
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    const uLong crc = crc32(crc32(0, nullptr, 0), type, static_cast<uInt>(length + 4));
    if (crc != GetU32BE(body + length)) return false;
    auto is = [type](const char* aType) { return std::memcmp(type, aType, 4) == 0; };
    if (first != is("IHDR")) return false;
    const bool isImageData = is("IDAT");
    if (!isImageData && !imageData.empty()) imageDataDone = true;
    if (first) {
      if (length != 13) return false;
      width = GetU32BE(body);
      height = GetU32BE(body + 4);
      // Bit depth 8; colour type 2 (RGB) or 6 (RGBA); deflate; adaptive
      // filtering; no interlace. libpng's own limit on a side is 1,000,000.
      if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return false;
      if (width == 0 || height == 0 || width > 1000000 || height > 1000000) return false;
      channels = body[9] == 2 ? 3 : 4;
    } else if (isImageData) {
      if (imageDataDone) return false;
      imageData.emplace_back(at + 8, length);
    } else if (is("IEND")) {
      if (length != 0 || imageData.empty()) return false;
      ended = true;
    } else if (is("sRGB")) {
      if (length != 1 || body[0] > 3 || sawSrgb || !imageData.empty()) return false;
      sawSrgb = true;
    } else if (is("pHYs")) {
      if (length != 9 || body[8] > 1 || sawPhys || !imageData.empty()) return false;
      sawPhys = true;
    } else {
      return false;
    }
    at += 12 + static_cast<size_t>(length);
  }
  if (!ended) return false;
  if (uint64_t{width} * height > kMaxImagePixels) return false;

  const size_t rowBytes = static_cast<size_t>(width) * channels;
  // Each row is followed by spare bytes: the pixel-wise Paeth step loads
  // four bytes of the last three-byte pixel.
  std::vector<uint8_t> rows(2 * (rowBytes + 1) + 4);
  uint8_t* previous = rows.data();
  uint8_t* current = rows.data() + rowBytes + 1;
  std::memset(previous, 0, rowBytes + 1);
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) return false;
  struct TInflateEnd {
    z_stream& Stream;
    ~TInflateEnd() { inflateEnd(&Stream); }
  } end{stream};
  size_t chunk = 0;
  bool streamEnded = false;
  // Fills aOut with exactly aBytes inflated bytes (aBytes 0: runs the
  // stream to its end); false when the stream ends early, fails or runs out
  // of image data first.
  auto inflateInto = [&](uint8_t* aOut, size_t aBytes) {
    uint8_t spare = 0;
    stream.next_out = aBytes > 0 ? aOut : &spare;
    stream.avail_out = aBytes > 0 ? static_cast<uInt>(aBytes) : 1;
    for (;;) {
      if (aBytes > 0 && stream.avail_out == 0) return true;
      if (streamEnded) return false;
      if (stream.avail_in == 0 && chunk < imageData.size()) {
        stream.next_in = const_cast<Bytef*>(data + imageData[chunk].first);
        stream.avail_in = imageData[chunk].second;
        ++chunk;
      }
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        streamEnded = true;
        return aBytes > 0 ? stream.avail_out == 0 : stream.avail_out == 1;
      }
      if (status != Z_OK) return false;
    }
  };

  // Every row below is written in full before the bitmap is handed over,
  // and a file refused part way drops it, so its pixels need no clearing.
  TBitmap32 result;
  result.SetSizeForOverwrite(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const size_t bpp = channels;
  for (uint32_t y = 0; y < height; ++y) {
    if (!inflateInto(current, rowBytes + 1)) return false;
    const uint8_t filter = current[0];
    uint8_t* row = current + 1;
    const uint8_t* up = previous + 1;
    switch (filter) {
      case 0: break;
      case 1:
        for (size_t i = bpp; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        break;
      case 2:
        for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
        break;
      case 3:
        for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + (up[i] >> 1));
        for (size_t i = bpp; i < rowBytes; ++i)
          row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + up[i]) >> 1));
        break;
      case 4:
        for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
#if defined(__SSE2__)
        PaethPixels(row, up, rowBytes, bpp);
        break;
#endif
        for (size_t i = bpp; i < rowBytes; ++i) {
          const int32_t a = row[i - bpp];
          const int32_t b = up[i];
          const int32_t c = up[i - bpp];
          const int32_t pa = std::abs(b - c);
          const int32_t pb = std::abs(a - c);
          const int32_t pc = std::abs(a + b - 2 * c);
          const int32_t predictor = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
          row[i] = static_cast<uint8_t>(row[i] + predictor);
        }
        break;
      default: return false;
    }
    TColor32* out = result.ScanLine(static_cast<int32_t>(y));
    if (channels == 3) {
      // Four bytes loaded per pixel (the row's spare bytes cover the last):
      // R, G, B and the next byte, turned to $RRGGBBnn and shifted down.
      for (uint32_t x = 0; x < width; ++x, row += 3) {
        uint32_t word = 0;
        std::memcpy(&word, row, 4);
        out[x] = (__builtin_bswap32(word) >> 8) | 0xFF000000u;
      }
    } else {
      for (uint32_t x = 0; x < width; ++x, row += 4) out[x] = Color32(row[0], row[1], row[2], row[3]);
    }
    std::swap(previous, current);
  }
  // The stream must end right after the rows, with all of the image data.
  if (!streamEnded && !inflateInto(nullptr, 0)) return false;
  if (stream.avail_in != 0 || chunk != imageData.size()) return false;
  TakePixels(aBitmap, std::move(result));
  return true;
}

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
    bool decoded = false;
    try {
      decoded = DecodePlainPng(fData, aBitmap);
    } catch (...) {
      png_image_free(&image);
      throw;
    }
    if (decoded) {
      png_image_free(&image);
      if (aResolution) *aResolution = chunks.Resolution;
      return;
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

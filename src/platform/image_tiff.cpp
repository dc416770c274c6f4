// TIFF through libtiff: every directory is a frame, decoded with the RGBA
// reader (any bit depth, palette, bilevel, YCbCr, CMYK). The RGBA reader puts
// red in the low byte; the bitmap has blue there, so the channels are swapped.
// Errors are collected per file through the open options, never through the
// process-wide handlers.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/image_internal.h"

namespace quillane {
namespace image_detail {
namespace {

// Whether JPEG data is Huffman-coded, sequential or progressive: the first
// frame header among its leading segments is SOF0, SOF1 or SOF2.
bool IsHuffmanJpeg(const uint8_t* aData, size_t aSize) {
  if (aSize < 4 || aData[0] != 0xFF || aData[1] != 0xD8) return false;
  size_t at = 2;
  while (at + 4 <= aSize && aData[at] == 0xFF) {
    const uint8_t marker = aData[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
    }
    at += 2 + (size_t{aData[at + 2]} << 8 | aData[at + 3]);
  }
  return false;
}

// The fewest bits that the compression can spend on a strip or tile of
// aRows rows, aPixels pixels and aBytes bytes decoded; 0 for a compression
// without such a floor (JBIG's arithmetic coder, a WebP or LERC strip and an
// arithmetic-coded JPEG spend next to nothing on a blank page).
uint64_t LeastCodedBits(uint16_t aCompression, bool aHuffmanJpeg, uint64_t aRows, uint64_t aPixels,
                        uint64_t aBytes) {
  switch (aCompression) {
    case COMPRESSION_NONE: return aBytes * 8;
    // A fax row costs a code at least: in two-dimensional coding a white row
    // under a white one is the single bit "1".
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return aRows;
    // A run repeats a byte at most 128 times for two bytes.
    case COMPRESSION_PACKBITS: return aBytes / 8;
    // A code has 9 bits at least and stands for at most 4096 bytes.
    case COMPRESSION_LZW: return aBytes * 9 / 4096;
    // A match copies at most 258 bytes for 2 bits at least.
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return aBytes / 129;
    // A Zstandard block of 128 KiB in one run takes 4 bytes, a bit for 4,096
    // bytes. An LZMA match of 273 bytes takes 0.3 bits at best (14 coded
    // decisions, each at least 0.022 bits with 11-bit probabilities), a bit
    // for some 900 bytes.
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA: return aBytes / 4096;
    // Every 8 x 8 block of every component costs a bit at least (its DC
    // difference; a progressive JPEG codes every component's DC in its first
    // scans, in a bit a block at least too), and some component is sampled
    // at least a quarter as densely as the image: a bit for every 256 pixels.
    case COMPRESSION_JPEG: return aHuffmanJpeg ? aPixels / 256 : 0;
    default: return 0;
  }
}

// The most the library may allocate at once.
constexpr uint64_t kMaxLibraryAllocation = uint64_t{256} << 20;
// The strip buffer whose clearing costs more than decoding a strip twice
// where a decoder fails late (see CheckFirstStrileDecodes).
constexpr uint64_t kClearedStripWorthATrial = uint64_t{16} << 20;

class TTiffDecoder final : public TImageDecoder {
 public:
  TTiffDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {}
  ~TTiffDecoder() override {
    if (fTiff) TIFFClose(fTiff);
  }

  void Open() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TTiffDecoder::OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TTiffDecoder::OnWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxLibraryAllocation));
    fTiff = TIFFClientOpenExt(fName.c_str(), "r", static_cast<thandle_t>(this), &TTiffDecoder::Read,
                              &TTiffDecoder::Write, &TTiffDecoder::Seek, &TTiffDecoder::CloseProc,
                              &TTiffDecoder::Size, &TTiffDecoder::Map, &TTiffDecoder::Unmap, options);
    TIFFOpenOptionsFree(options);
    if (!fTiff) Damaged();
    fFrameCount = TIFFNumberOfDirectories(fTiff);
    if (fFrameCount == 0) Damaged();
    fErrors.clear();
  }

  TImageFormat Format() const override { return TImageFormat::ifTiff; }
  uint32_t FrameCount() const override { return fFrameCount; }

  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override {
    if (aIndex >= fFrameCount) RaiseFrameIndex(fName, aIndex, fFrameCount);
    fErrors.clear();
    if (!TIFFSetDirectory(fTiff, static_cast<tdir_t>(aIndex))) Damaged();
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(fTiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(fTiff, TIFFTAG_IMAGELENGTH, &height);
    CheckDimensions(TImageFormat::ifTiff, fName, width, height);
    char message[1024] = {};
    if (!TIFFRGBAImageOK(fTiff, message)) {
      throw EInvalidGraphic("The TIFF image \"" + fName + "\" cannot be read: " + message + ".");
    }
    // The reader writes every row of the page or fails, and a failed page is
    // dropped, so the pixels need no clearing first. It writes a strip's rows
    // only once the strip has decoded: where neither a floor nor a trial of
    // the whole page vouches for the data, the page's memory is left to be
    // taken as strips decode, so that data failing at a later strip costs
    // the strips before it, not the page.
    const bool vouched = CheckDataCanHoldThePage(width, height) || FirstStrileDecodesAndIsThePage();
    TBitmap32 result;
    result.SetSizeForOverwrite(static_cast<int32_t>(width), static_cast<int32_t>(height));
    AdviseLargeBlock(result.Bits(), size_t{width} * height * sizeof(TColor32), vouched);
    uint32_t* raster = result.Bits();
    if (!TIFFReadRGBAImageOriented(fTiff, width, height, raster, ORIENTATION_TOPLEFT, 1)) Damaged();
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t p = raster[i];
      raster[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
    TakePixels(aBitmap, std::move(result));
    if (aResolution) *aResolution = Resolution();
  }

 private:
  [[noreturn]] void Damaged() const { RaiseDamaged(TImageFormat::ifTiff, fName, fErrors); }

  // The bytes of strip or tile aIndex that the file holds.
  uint64_t StrileBytesInFile(uint32_t aIndex) const {
    const uint64_t offset = TIFFGetStrileOffset(fTiff, aIndex);
    if (offset >= fData.size()) return 0;
    return std::min<uint64_t>(TIFFGetStrileByteCount(fTiff, aIndex), fData.size() - offset);
  }

  // The fax and JPEG decoders warn when the data runs out and pad the rest
  // of the page (white, grey), the others fail only strip by strip, so a few
  // bytes could declare a page of a gigabyte. The strips or tiles together
  // must hold at least what their compression spends on their rows at best;
  // the bytes a strip claims count only as far as the file reaches. False
  // when the floor vouches for nothing (a compression without one).
  bool CheckDataCanHoldThePage(uint32_t aWidth, uint32_t aHeight) const {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(fTiff, TIFFTAG_COMPRESSION, &compression);
    // The library fails such a page only at its first strip.
    if (!TIFFIsCODECConfigured(compression)) {
      throw EInvalidGraphic("The TIFF image \"" + fName + "\" cannot be read: compression scheme " +
                            std::to_string(compression) + " is not supported.");
    }
    const bool tiled = TIFFIsTiled(fTiff);
    const uint32_t count = tiled ? TIFFNumberOfTiles(fTiff) : TIFFNumberOfStrips(fTiff);
    bool huffmanJpeg = false;
    if (compression == COMPRESSION_JPEG && count > 0) {
      const uint64_t offset = TIFFGetStrileOffset(fTiff, 0);
      huffmanJpeg = IsHuffmanJpeg(fData.data() + std::min<uint64_t>(offset, fData.size()),
                                  static_cast<size_t>(StrileBytesInFile(0)));
    }
    uint32_t rowsPerStrip = aHeight;
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    if (tiled) {
      TIFFGetField(fTiff, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(fTiff, TIFFTAG_TILELENGTH, &tileLength);
    } else {
      TIFFGetFieldDefaulted(fTiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, aHeight);
    }
    const uint32_t stripsPerPlane = (aHeight - 1) / rowsPerStrip + 1;
    uint64_t dataBytes = 0;
    uint64_t leastBits = 0;
    for (uint32_t i = 0; i < count; ++i) {
      dataBytes += StrileBytesInFile(i);
      if (tiled) {
        leastBits += LeastCodedBits(compression, huffmanJpeg, tileLength, uint64_t{tileWidth} * tileLength,
                                    TIFFTileSize64(fTiff));
      } else {
        const uint32_t rows = std::min(rowsPerStrip, aHeight - i % stripsPerPlane * rowsPerStrip);
        leastBits +=
            LeastCodedBits(compression, huffmanJpeg, rows, uint64_t{aWidth} * rows, TIFFVStripSize64(fTiff, rows));
      }
    }
    if (dataBytes * 8 < leastBits) {
      RaiseDamaged(TImageFormat::ifTiff, fName,
                   "the image data (" + std::to_string(dataBytes) + " bytes) is too short for " +
                       std::to_string(aWidth) + " x " + std::to_string(aHeight) + " pixels");
    }
    return leastBits > 0;
  }

  // Where the compression has no floor, a few bytes can declare any page.
  // The bitmap is then not mapped before a strip has decoded, but the
  // library clears a buffer the size of a strip before it decodes the
  // first one, and some decoders (JBIG, WebP, NeXT, ThunderScan, PixarLog,
  // SGI log) fail only then. A first strip or tile of more than 16 MiB in
  // those codings is decoded first into memory that only the decoder's
  // writes take, so that data they cannot read costs what it decoded, not
  // the strip. (The JPEG and LERC decoders read their data before the
  // buffer is cleared, and a JPEG decoder pads a strip rather than fail.)
  // A strip beyond the library's single allocation is left to the page's
  // reading, which refuses it before allocating anything. True when the
  // strip decoded is the whole page.
  bool FirstStrileDecodesAndIsThePage() {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(fTiff, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
      case COMPRESSION_JBIG:
      case COMPRESSION_WEBP:
      case COMPRESSION_NEXT:
      case COMPRESSION_THUNDERSCAN:
      case COMPRESSION_PIXARLOG:
      case COMPRESSION_SGILOG:
      case COMPRESSION_SGILOG24: break;
      default: return false;
    }
    const bool tiled = TIFFIsTiled(fTiff);
    const uint64_t size = tiled ? TIFFTileSize64(fTiff) : TIFFStripSize64(fTiff);
    if (size <= kClearedStripWorthATrial || size > kMaxLibraryAllocation) return false;
    const std::unique_ptr<uint8_t[]> scratch(new uint8_t[size]);
    AdviseLargeBlock(scratch.get(), size, false);
    const tmsize_t read = tiled ? TIFFReadEncodedTile(fTiff, 0, scratch.get(), static_cast<tmsize_t>(size))
                                : TIFFReadEncodedStrip(fTiff, 0, scratch.get(), static_cast<tmsize_t>(size));
    if (read < 0) Damaged();
    return (tiled ? TIFFNumberOfTiles(fTiff) : TIFFNumberOfStrips(fTiff)) == 1;
  }

  TImageResolution Resolution() const {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(fTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(fTiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(fTiff, TIFFTAG_YRESOLUTION, &y)) return {};
    if (unit == RESUNIT_INCH) return {x, y};
    if (unit == RESUNIT_CENTIMETER) return {x * 2.54, y * 2.54};
    return {};
  }

  static int OnError(TIFF*, void* aUser, const char* aModule, const char* aFormat, va_list aArgs) {
    auto* self = static_cast<TTiffDecoder*>(aUser);
    char text[512];
    std::vsnprintf(text, sizeof text, aFormat, aArgs);
    // The first error is the cause; later ones follow from it.
    if (self->fErrors.empty()) self->fErrors = (aModule && *aModule ? std::string(aModule) + ": " : "") + text;
    return 1;
  }
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  static tmsize_t Read(thandle_t aHandle, void* aBuffer, tmsize_t aSize) {
    auto* self = static_cast<TTiffDecoder*>(aHandle);
    if (aSize <= 0 || self->fPosition >= self->fData.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(aSize), self->fData.size() - static_cast<size_t>(self->fPosition));
    std::memcpy(aBuffer, self->fData.data() + self->fPosition, n);
    self->fPosition += n;
    return static_cast<tmsize_t>(n);
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t Seek(thandle_t aHandle, toff_t aOffset, int aWhence) {
    auto* self = static_cast<TTiffDecoder*>(aHandle);
    uint64_t base = 0;
    if (aWhence == SEEK_CUR) base = self->fPosition;
    if (aWhence == SEEK_END) base = self->fData.size();
    const uint64_t target = base + aOffset;
    if (target < base) return static_cast<toff_t>(-1);
    self->fPosition = target;
    return target;
  }
  static int CloseProc(thandle_t) { return 0; }
  static toff_t Size(thandle_t aHandle) { return static_cast<TTiffDecoder*>(aHandle)->fData.size(); }
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}

  std::vector<uint8_t> fData;
  std::string fName;
  uint64_t fPosition = 0;
  TIFF* fTiff = nullptr;
  uint32_t fFrameCount = 0;
  std::string fErrors;
};

}  // namespace

std::unique_ptr<TImageDecoder> CreateTiffDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  auto decoder = std::make_unique<TTiffDecoder>(std::move(aData), aName);
  decoder->Open();
  return decoder;
}

}  // namespace image_detail
}  // namespace quillane

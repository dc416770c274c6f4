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

#include "platform/image_internal.h"

namespace quillane {
namespace image_detail {
namespace {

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
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{256} * 1024 * 1024);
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
    TBitmap32 result(static_cast<int32_t>(width), static_cast<int32_t>(height));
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

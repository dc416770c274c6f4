// JPEG through libjpeg-turbo. The library reports errors by calling back, so
// each session runs in one function that returns through setjmp/longjmp over
// the library's own frames only; no C++ object lives between the two.
#include <cstdio>
// clang-format off
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstdlib>
#include <cstring>

#include "platform/image_internal.h"

namespace quillane {
namespace image_detail {
namespace {

struct TJpegError {
  jpeg_error_mgr Manager;  // first, so that the library's pointer is ours
  jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr aInfo) {
  auto* error = reinterpret_cast<TJpegError*>(aInfo->err);
  (*aInfo->err->format_message)(aInfo, error->Message);
  std::longjmp(error->Jump, 1);
}

// Data that ends early or cannot be decoded is only a warning to the library:
// it pads what is lost with grey and goes on through the whole image. A page
// cut short or damaged must not pass as a page, and a small damaged file must
// not make the library fill a huge one. Stray bytes before a marker and a bad
// colour profile lose no pixels and stay warnings.
bool LosesPixels(int aWarning) {
  switch (aWarning) {
    case JWRN_JPEG_EOF:        // the data ends
    case JWRN_HIT_MARKER:      // a marker where coded data should go on
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:     // a restart marker missing or out of order
      return true;
    default:
      return false;
  }
}

void JpegEmitMessage(j_common_ptr aInfo, int aLevel) {
  if (aLevel < 0) {
    if (LosesPixels(aInfo->err->msg_code)) JpegErrorExit(aInfo);
    aInfo->err->num_warnings++;
  }
}

void InitError(TJpegError& aError) {
  jpeg_std_error(&aError.Manager);
  aError.Manager.error_exit = JpegErrorExit;
  aError.Manager.emit_message = JpegEmitMessage;
  aError.Message[0] = 0;
}

struct TJpegImage {
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Cmyk = false;
  bool AdobeInverted = false;
  TImageResolution Resolution;
  uint8_t* Pixels = nullptr;  // malloc'ed, 4 bytes a pixel
};

// Every block of a Huffman-coded scan that carries the DC coefficients costs
// at least one bit, so data shorter than the first such scan needs cannot hold
// the image its header claims. Arithmetic coding and a first scan of AC
// coefficients alone have no such floor.
bool FirstScanFitsTheData(const jpeg_decompress_struct& aInfo) {
  if (aInfo.arith_code || aInfo.Ss != 0) return true;
  uint64_t blocks = 0;
  for (int i = 0; i < aInfo.comps_in_scan; ++i) {
    blocks += uint64_t{aInfo.cur_comp_info[i]->width_in_blocks} * aInfo.cur_comp_info[i]->height_in_blocks;
  }
  return blocks <= uint64_t{aInfo.src->bytes_in_buffer} * 8;
}

// False with aMessage filled when the data cannot be decoded.
bool DecodeJpegSession(const uint8_t* aData, size_t aSize, TJpegImage& aImage, char* aMessage) {
  jpeg_decompress_struct info;
  TJpegError error;
  InitError(error);
  info.err = &error.Manager;
  if (setjmp(error.Jump)) {
    jpeg_destroy_decompress(&info);
    std::free(aImage.Pixels);
    aImage.Pixels = nullptr;
    std::memcpy(aMessage, error.Message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, aData, static_cast<unsigned long>(aSize));
  jpeg_read_header(&info, TRUE);
  const uint64_t width = info.image_width;
  const uint64_t height = info.image_height;
  if (width == 0 || height == 0 || width * height > kMaxImagePixels) {
    std::snprintf(aMessage, JMSG_LENGTH_MAX, "the image size %llu x %llu cannot be loaded",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Checked before the library allocates for the whole image.
  if (!FirstScanFitsTheData(info)) {
    std::snprintf(aMessage, JMSG_LENGTH_MAX, "the data is too short for %llu x %llu pixels",
                  static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
    jpeg_destroy_decompress(&info);
    return false;
  }
  aImage.Cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  aImage.AdobeInverted = info.saw_Adobe_marker;
  info.out_color_space = aImage.Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0) {
    if (info.density_unit == 1) {
      aImage.Resolution = {static_cast<double>(info.X_density), static_cast<double>(info.Y_density)};
    } else if (info.density_unit == 2) {
      aImage.Resolution = {info.X_density * 2.54, info.Y_density * 2.54};
    }
  }
  jpeg_start_decompress(&info);
  aImage.Width = info.output_width;
  aImage.Height = info.output_height;
  aImage.Pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(aImage.Width) * aImage.Height * 4));
  if (!aImage.Pixels) {
    std::snprintf(aMessage, JMSG_LENGTH_MAX, "not enough memory for the image");
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = aImage.Pixels + static_cast<size_t>(info.output_scanline) * aImage.Width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

class TJpegDecoder final : public TImageDecoder {
 public:
  TJpegDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {}
  TImageFormat Format() const override { return TImageFormat::ifJpeg; }
  uint32_t FrameCount() const override { return 1; }

  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override {
    if (aIndex != 0) RaiseFrameIndex(fName, aIndex, 1);
    TJpegImage image;
    char message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegSession(fData.data(), fData.size(), image, message)) {
      RaiseDamaged(TImageFormat::ifJpeg, fName, message);
    }
    struct TFreer {
      uint8_t* p;
      ~TFreer() { std::free(p); }
    } freer{image.Pixels};
    // Every pixel is written below, so the bitmap needs no clearing first.
    TBitmap32 result;
    result.SetSizeForOverwrite(static_cast<int32_t>(image.Width), static_cast<int32_t>(image.Height));
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    AdviseLargeBlock(result.Bits(), count * sizeof(TColor32));
    if (image.Cmyk) {
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = image.Pixels + 4 * i;
        uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!image.AdobeInverted) {
          c = 255 - c;
          m = 255 - m;
          y = 255 - y;
          k = 255 - k;
        }
        // Inverted CMYK: each byte is the amount of light left.
        result.Bits()[i] = Color32(static_cast<uint8_t>(c * k / 255), static_cast<uint8_t>(m * k / 255),
                                   static_cast<uint8_t>(y * k / 255));
      }
    } else {
      std::memcpy(result.Bits(), image.Pixels, count * 4);
    }
    TakePixels(aBitmap, std::move(result));
    if (aResolution) *aResolution = image.Resolution;
  }

 private:
  std::vector<uint8_t> fData;
  std::string fName;
};

bool EncodeJpegSession(const TBitmap32& aBitmap, int aQuality, int32_t aDpi, unsigned char** aBuffer,
                       unsigned long* aSize, char* aMessage) {
  jpeg_compress_struct info;
  TJpegError error;
  InitError(error);
  info.err = &error.Manager;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::memcpy(aMessage, error.Message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, aBuffer, aSize);
  info.image_width = static_cast<JDIMENSION>(aBitmap.Width());
  info.image_height = static_cast<JDIMENSION>(aBitmap.Height());
  // The bitmap's words are B, G, R, A bytes in memory; alpha is skipped.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, aQuality, TRUE);
  info.write_JFIF_header = TRUE;
  if (aDpi >= 0) {
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(aDpi > 65535 ? 65535 : aDpi);
    info.Y_density = info.X_density;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The library only reads the rows it is given.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(aBitmap.ScanLine(static_cast<int32_t>(info.next_scanline))));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::unique_ptr<TImageDecoder> CreateJpegDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TJpegDecoder>(std::move(aData), aName);
}

}  // namespace image_detail

std::vector<uint8_t> EncodeJpeg(const TBitmap32& aBitmap, int aQuality, int32_t aDpi) {
  using namespace image_detail;  // this file's helpers, here alone
  if (aBitmap.Empty()) throw EInvalidGraphic("An empty image cannot be saved as JPEG.");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = EncodeJpegSession(aBitmap, aQuality, aDpi, &buffer, &size, message);
  struct TFreer {
    unsigned char* p;
    ~TFreer() { std::free(p); }
  } freer{buffer};
  if (!ok) throw EInvalidGraphic(std::string("The JPEG image could not be written: ") + message);
  return std::vector<uint8_t>(buffer, buffer + size);
}

}  // namespace quillane

#include "platform/image_codecs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/image_internal.h"
#include "rtl/streams.h"

namespace quillane {

namespace image_detail {

void RaiseDamaged(TImageFormat aFormat, const std::string& aName, const std::string& aDetail) {
  std::string message = std::string("The ") + ImageFormatName(aFormat) + " image \"" + aName +
                        "\" is damaged or incomplete";
  if (!aDetail.empty()) message += ": " + aDetail;
  if (message.back() != '.') message += '.';
  throw EInvalidGraphic(message);
}

void RaiseFrameIndex(const std::string& aName, uint32_t aIndex, uint32_t aCount) {
  throw EInvalidGraphic("The image \"" + aName + "\" has no frame " + std::to_string(aIndex) + "; it has " +
                        std::to_string(aCount) + ".");
}

void CheckDimensions(TImageFormat aFormat, const std::string& aName, uint64_t aWidth, uint64_t aHeight) {
  if (aWidth == 0 || aHeight == 0) RaiseDamaged(aFormat, aName, "the image has no pixels");
  if (aWidth > 0x7FFFFFFF || aHeight > 0x7FFFFFFF || aWidth * aHeight > kMaxImagePixels) {
    throw EInvalidGraphic(std::string("The ") + ImageFormatName(aFormat) + " image \"" + aName +
                          "\" is too large to load (" + std::to_string(aWidth) + " x " + std::to_string(aHeight) +
                          " pixels).");
  }
}

void AdviseLargeBlock(void* aBlock, size_t aBytes, [[maybe_unused]] bool aMapNow) {
#if defined(MADV_HUGEPAGE)
  // Each first touch of a 4 KiB page costs a fault, which in a virtual
  // machine costs about as much as decoding the pixels on it. With huge
  // pages a 33 MiB page picture takes 16 faults instead of 8,448, and the
  // pages the block is then made of are mapped in one call rather than
  // fault by fault. Only the 2 MiB-aligned inside of the block is advised
  // huge and only its whole pages are mapped: the memory around it may
  // belong to other allocations. The block is written in full, so no more
  // memory becomes resident than without the advice. Both are hints: a
  // system without them just faults as before.
  constexpr size_t kHugePage = size_t{2} << 20;
  constexpr uintptr_t kPage = 4096;
  if (aBytes < 2 * kHugePage) return;
  const auto start = reinterpret_cast<uintptr_t>(aBlock);
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (start + aBytes) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  if (!aMapNow) return;
  const uintptr_t pageFirst = (start + kPage - 1) & ~(kPage - 1);
  const uintptr_t pageLast = (start + aBytes) & ~(kPage - 1);
  if (pageLast > pageFirst) ::madvise(reinterpret_cast<void*>(pageFirst), pageLast - pageFirst, MADV_POPULATE_WRITE);
#endif
#else
  (void)aBlock;
  (void)aBytes;
#endif
}

}  // namespace image_detail

TImageFormat DetectImageFormat(const uint8_t* aData, size_t aSize) {
  auto starts = [&](const char* aSignature, size_t aLength) {
    return aSize >= aLength && std::memcmp(aData, aSignature, aLength) == 0;
  };
  if (starts("\x89PNG\r\n\x1A\n", 8)) return TImageFormat::ifPng;
  if (starts("\xFF\xD8\xFF", 3)) return TImageFormat::ifJpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return TImageFormat::ifGif;
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
    return TImageFormat::ifTiff;
  }
  if (starts("BM", 2)) return TImageFormat::ifBmp;
  return TImageFormat::ifUnknown;
}

const char* ImageFormatName(TImageFormat aFormat) {
  switch (aFormat) {
    case TImageFormat::ifBmp: return "BMP";
    case TImageFormat::ifGif: return "GIF";
    case TImageFormat::ifJpeg: return "JPEG";
    case TImageFormat::ifPng: return "PNG";
    case TImageFormat::ifTiff: return "TIFF";
    case TImageFormat::ifUnknown: break;
  }
  return "unknown";
}

std::unique_ptr<TImageDecoder> TImageDecoder::Create(std::vector<uint8_t> aData, const std::string& aName) {
  switch (DetectImageFormat(aData.data(), aData.size())) {
    case TImageFormat::ifBmp: return image_detail::CreateBmpDecoder(std::move(aData), aName);
    case TImageFormat::ifGif: return image_detail::CreateGifDecoder(std::move(aData), aName);
    case TImageFormat::ifJpeg: return image_detail::CreateJpegDecoder(std::move(aData), aName);
    case TImageFormat::ifPng: return image_detail::CreatePngDecoder(std::move(aData), aName);
    case TImageFormat::ifTiff: return image_detail::CreateTiffDecoder(std::move(aData), aName);
    case TImageFormat::ifUnknown: break;
  }
  throw EInvalidGraphic("\"" + aName + "\" is not an image in a format that can be read (PNG, JPEG, BMP, GIF or TIFF).");
}

std::vector<uint8_t> ReadFileBytes(const std::string& aFileName) {
  const int fd = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + aFileName + "\". " + std::strerror(errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EFOpenError("Cannot open file \"" + aFileName + "\". " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw EFOpenError("Cannot open file \"" + aFileName + "\". " + std::strerror(EISDIR));
  std::vector<uint8_t> bytes;
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Cannot read file \"" + aFileName + "\". " + std::strerror(errno));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

void WriteFileBytes(const std::string& aFileName, const std::vector<uint8_t>& aBytes) {
  SaveToFileAtomically(aFileName, aBytes.data(), aBytes.size());
}

void LoadImageFile(const std::string& aFileName, TBitmap32& aBitmap, TImageResolution* aResolution) {
  auto decoder = TImageDecoder::Create(ReadFileBytes(aFileName), aFileName);
  decoder->DecodeFrame(0, aBitmap, aResolution);
}

void LoadPictureFile(const std::string& aFileName, TBitmap32& aBitmap) {
  TBitmap32 picture;
  LoadImageFile(aFileName, picture);
  BlendOnWhite(picture);
  image_detail::TakePixels(aBitmap, std::move(picture));
}

void BlendOnWhite(TBitmap32& aBitmap) {
  TColor32* bits = aBitmap.Bits();
  const size_t count = static_cast<size_t>(aBitmap.Width()) * static_cast<size_t>(aBitmap.Height());
  auto blendPixel = [](TColor32& aPixel) {
    const TColor32 c = aPixel;
    const uint32_t a = AlphaComponent(c);
    if (a == 0xFF) return;
    auto blend = [a](uint32_t aChannel) {
      return static_cast<uint8_t>((aChannel * a + 255u * (255u - a) + 127u) / 255u);
    };
    aPixel = Color32(blend(RedComponent(c)), blend(GreenComponent(c)), blend(BlueComponent(c)));
  };
  // A scanned page is opaque: sixteen pixels at a time are passed over when
  // all their alpha bytes are $FF.
  constexpr size_t kBlendBlock = 16;
  size_t i = 0;
  for (; i + kBlendBlock <= count; i += kBlendBlock) {
    uint32_t alphas = 0xFF000000u;
    for (size_t k = 0; k < kBlendBlock; ++k) alphas &= bits[i + k];
    if (alphas == 0xFF000000u) continue;
    for (size_t k = 0; k < kBlendBlock; ++k) blendPixel(bits[i + k]);
  }
  for (; i < count; ++i) blendPixel(bits[i]);
}

}  // namespace quillane

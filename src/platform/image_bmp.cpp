// BMP: our own reader (uncompressed 1, 4, 8, 16, 24 and 32 bits, bit fields,
// RLE4 and RLE8; every header from the 12-byte core header to version 5) and
// writer (24 or 32 bits, resolution in the header).
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "platform/image_internal.h"

namespace quillane {
namespace image_detail {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;
// A run-length image of up to 2^24 pixels (64 MiB) is always decoded; a larger
// one needs a byte of data for every 4096 pixels. Encoders write every row of
// a page in runs of at most 255 pixels (under 128 pixels a byte), so only data
// that skips nearly all of a huge image is refused.
constexpr uint64_t kBmpRleFreePixels = uint64_t{1} << 24;
constexpr uint64_t kBmpRlePixelsPerByte = 4096;

// One channel of a bit-field pixel, scaled to 8 bits.
struct TChannelMask {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  explicit TChannelMask(uint32_t aMask = 0) : Mask(aMask) {
    if (aMask == 0) return;
    Shift = std::countr_zero(aMask);
    Bits = std::countr_one(aMask >> Shift);
  }
  uint8_t Extract(uint32_t aPixel) const {
    if (Mask == 0) return 0;
    const uint32_t v = (aPixel & Mask) >> Shift;
    if (Bits >= 8) return static_cast<uint8_t>(v >> (Bits - 8));
    const uint32_t maxValue = (uint32_t{1} << Bits) - 1;
    return static_cast<uint8_t>((v * 255u + maxValue / 2) / maxValue);
  }
};

class TBmpDecoder final : public TImageDecoder {
 public:
  TBmpDecoder(std::vector<uint8_t> aData, std::string aName) : fData(std::move(aData)), fName(std::move(aName)) {
    ParseHeader();
  }
  TImageFormat Format() const override { return TImageFormat::ifBmp; }
  uint32_t FrameCount() const override { return 1; }
  void DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) override;

 private:
  [[noreturn]] void Damaged(const std::string& aDetail) const { RaiseDamaged(TImageFormat::ifBmp, fName, aDetail); }
  void ParseHeader();
  uint64_t Stride() const { return (static_cast<uint64_t>(fWidth) * fBitCount + 31) / 32 * 4; }
  void DecodeUncompressed(TBitmap32& aBitmap) const;
  // Without a bitmap, only checks that the run-length data is whole.
  void DecodeRle(TBitmap32* aBitmap) const;
  TColor32 PaletteColor(uint32_t aIndex) const {
    return aIndex < fPalette.size() ? fPalette[aIndex] : clBlack32;
  }

  std::vector<uint8_t> fData;
  std::string fName;
  int64_t fWidth = 0;
  int64_t fHeight = 0;
  bool fTopDown = false;
  uint32_t fBitCount = 0;
  uint32_t fCompression = 0;
  uint64_t fPixelOffset = 0;
  TChannelMask fRed, fGreen, fBlue, fAlpha;
  std::vector<TColor32> fPalette;
  TImageResolution fResolution;
};

void TBmpDecoder::ParseHeader() {
  const size_t size = fData.size();
  if (size < 18) Damaged("the file header is cut short");
  const uint8_t* d = fData.data();
  fPixelOffset = GetU32LE(d + 10);
  const uint32_t headerSize = GetU32LE(d + 14);
  const bool core = headerSize == 12;
  if (!core && (headerSize < 40 || headerSize > 1024)) Damaged("its information header has an unknown size");
  if (14 + uint64_t{headerSize} > size) Damaged("the information header is cut short");
  const uint8_t* h = d + 14;
  uint32_t clrUsed = 0;
  uint64_t maskBytesAfterHeader = 0;
  if (core) {
    fWidth = GetU16LE(h + 4);
    fHeight = GetU16LE(h + 6);
    fBitCount = GetU16LE(h + 10);
    fCompression = kBiRgb;
  } else {
    fWidth = static_cast<int32_t>(GetU32LE(h + 4));
    const int32_t height = static_cast<int32_t>(GetU32LE(h + 8));
    fTopDown = height < 0;
    fHeight = std::abs(static_cast<int64_t>(height));
    fBitCount = GetU16LE(h + 14);
    fCompression = GetU32LE(h + 16);
    const int32_t xPelsPerMeter = static_cast<int32_t>(GetU32LE(h + 24));
    const int32_t yPelsPerMeter = static_cast<int32_t>(GetU32LE(h + 28));
    if (xPelsPerMeter > 0) fResolution.DpiX = xPelsPerMeter * 0.0254;
    if (yPelsPerMeter > 0) fResolution.DpiY = yPelsPerMeter * 0.0254;
    clrUsed = GetU32LE(h + 32);
  }
  if (fWidth <= 0 || fHeight <= 0) Damaged("its width or height is not positive");
  CheckDimensions(TImageFormat::ifBmp, fName, static_cast<uint64_t>(fWidth), static_cast<uint64_t>(fHeight));

  switch (fCompression) {
    case kBiRgb:
      if (fBitCount != 1 && fBitCount != 4 && fBitCount != 8 && fBitCount != 16 && fBitCount != 24 &&
          fBitCount != 32) {
        Damaged("it has " + std::to_string(fBitCount) + " bits per pixel");
      }
      if (fBitCount == 16) {
        fRed = TChannelMask(0x7C00);
        fGreen = TChannelMask(0x03E0);
        fBlue = TChannelMask(0x001F);
      } else if (fBitCount == 32) {
        fRed = TChannelMask(0x00FF0000);
        fGreen = TChannelMask(0x0000FF00);
        fBlue = TChannelMask(0x000000FF);
      }
      break;
    case kBiRle8:
    case kBiRle4:
      if (fBitCount != (fCompression == kBiRle8 ? 8u : 4u)) Damaged("its run-length coding does not fit its bit depth");
      if (fTopDown) Damaged("a top-down image cannot be run-length coded");
      break;
    case kBiBitFields:
    case kBiAlphaBitFields: {
      if (fBitCount != 16 && fBitCount != 32) Damaged("bit fields need 16 or 32 bits per pixel");
      const uint8_t* masks = h + 40;
      const uint32_t maskCount = fCompression == kBiAlphaBitFields ? 4 : 3;
      if (headerSize < 40 + 4 * maskCount) {
        // The masks follow a 40-byte header.
        maskBytesAfterHeader = 4 * maskCount;
        if (14 + uint64_t{headerSize} + maskBytesAfterHeader > size) Damaged("the colour masks are cut short");
        masks = h + headerSize;
      }
      fRed = TChannelMask(GetU32LE(masks));
      fGreen = TChannelMask(GetU32LE(masks + 4));
      fBlue = TChannelMask(GetU32LE(masks + 8));
      if (maskCount == 4 || headerSize >= 56) fAlpha = TChannelMask(GetU32LE(masks + 12));
      break;
    }
    default:
      throw EInvalidGraphic("The BMP image \"" + fName + "\" uses a compression that cannot be read (" +
                            std::to_string(fCompression) + ").");
  }

  if (fBitCount <= 8) {
    const uint32_t maxColors = uint32_t{1} << fBitCount;
    const uint32_t colors = (clrUsed == 0 || clrUsed > maxColors) ? maxColors : clrUsed;
    const uint64_t entrySize = core ? 3 : 4;
    const uint64_t paletteOffset = 14 + uint64_t{headerSize} + maskBytesAfterHeader;
    for (uint32_t i = 0; i < colors; ++i) {
      const uint64_t at = paletteOffset + i * entrySize;
      if (at + 3 > size) break;  // missing entries read as black
      fPalette.push_back(Color32(d[at + 2], d[at + 1], d[at]));
    }
    if (fPalette.empty()) Damaged("its colour table is missing");
  }
  if (fPixelOffset == 0 || fPixelOffset >= size) Damaged("the pixel data is missing");
}

void TBmpDecoder::DecodeFrame(uint32_t aIndex, TBitmap32& aBitmap, TImageResolution* aResolution) {
  if (aIndex != 0) RaiseFrameIndex(fName, aIndex, 1);
  // The data is checked before the bitmap is made: a small file must not cost
  // a huge bitmap before it is found short.
  const bool rle = fCompression == kBiRle8 || fCompression == kBiRle4;
  if (rle) {
    DecodeRle(nullptr);
    // Rows ended early and moves leave pixels unwritten, so run-length data
    // can claim any size in a few bytes; beyond a generous floor the claimed
    // size must be within what the data could plausibly describe.
    const uint64_t pixels = static_cast<uint64_t>(fWidth) * static_cast<uint64_t>(fHeight);
    const uint64_t dataBytes = fData.size() - fPixelOffset;
    if (pixels > kBmpRleFreePixels && pixels / kBmpRlePixelsPerByte > dataBytes)
      Damaged("its run-length data (" + std::to_string(dataBytes) + " bytes) is too short for " +
              std::to_string(fWidth) + " x " + std::to_string(fHeight) + " pixels");
  } else if (fPixelOffset + Stride() * static_cast<uint64_t>(fHeight) > fData.size()) {
    Damaged("the pixel data is cut short");
  }
  // Both ways write every pixel of the page once (run-length data gives the
  // pixels it skips colour 0 as it passes them), so it needs no clearing.
  TBitmap32 result;
  result.SetSizeForOverwrite(static_cast<int32_t>(fWidth), static_cast<int32_t>(fHeight));
  AdviseLargeBlock(result.Bits(), static_cast<size_t>(fWidth) * static_cast<size_t>(fHeight) * sizeof(TColor32));
  if (rle) {
    DecodeRle(&result);
  } else {
    DecodeUncompressed(result);
  }
  TakePixels(aBitmap, std::move(result));
  if (aResolution) *aResolution = fResolution;
}

void TBmpDecoder::DecodeUncompressed(TBitmap32& aBitmap) const {
  const uint64_t stride = Stride();
  const int32_t width = static_cast<int32_t>(fWidth);
  const int32_t height = static_cast<int32_t>(fHeight);
  bool anyAlpha = false;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* src = fData.data() + fPixelOffset + stride * static_cast<uint64_t>(row);
    TColor32* dst = aBitmap.ScanLine(fTopDown ? row : height - 1 - row);
    for (int32_t x = 0; x < width; ++x) {
      TColor32 c = 0;
      switch (fBitCount) {
        case 1: c = PaletteColor((src[x >> 3] >> (7 - (x & 7))) & 1u); break;
        case 4: c = PaletteColor((x & 1) ? (src[x >> 1] & 0x0Fu) : (src[x >> 1] >> 4)); break;
        case 8: c = PaletteColor(src[x]); break;
        case 24: c = Color32(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        default: {
          const uint32_t px = fBitCount == 16 ? GetU16LE(src + 2 * x) : GetU32LE(src + 4 * static_cast<size_t>(x));
          const uint8_t alpha = fAlpha.Mask ? fAlpha.Extract(px) : 0xFF;
          anyAlpha = anyAlpha || (fAlpha.Mask && alpha != 0);
          c = Color32(fRed.Extract(px), fGreen.Extract(px), fBlue.Extract(px), alpha);
        }
      }
      dst[x] = c;
    }
  }
  // An alpha mask whose every value is 0 was never meant as transparency.
  if (fAlpha.Mask && !anyAlpha) aBitmap.ResetAlpha(0xFF);
}

void TBmpDecoder::DecodeRle(TBitmap32* aBitmap) const {
  const int64_t width = fWidth;
  const int64_t height = fHeight;
  const bool rle4 = fCompression == kBiRle4;
  const uint8_t* p = fData.data() + fPixelOffset;
  const uint8_t* end = fData.data() + fData.size();
  int64_t x = 0;
  int64_t y = 0;  // rows counted from the bottom
  // The data's place only moves on in the order of the data (rows from the
  // bottom, each from the left, columns past the width dropped): a run, an
  // end of line and a move all go forward. So the pixels are written in that
  // order, each once: those the data passes over (a row ended early, a move,
  // the rest after the end) take colour 0 when the next run starts or the
  // data ends. Everything before (doneX, doneRow) is written.
  const TColor32 background = PaletteColor(0);
  int64_t doneRow = 0;
  int64_t doneX = 0;
  auto line = [&](int64_t aRow) { return aBitmap->ScanLine(static_cast<int32_t>(height - 1 - aRow)); };
  auto fillTo = [&](int64_t aRow, int64_t aX) {
    aRow = std::min(aRow, height);
    if (doneRow < aRow && doneX > 0) {  // the rest of a row begun
      TColor32* row = line(doneRow);
      std::fill(row + doneX, row + width, background);
      ++doneRow;
      doneX = 0;
    }
    if (doneRow < aRow) {  // whole rows, one block (the last is lowest in memory)
      TColor32* first = line(aRow - 1);
      std::fill(first, first + (aRow - doneRow) * width, background);
      doneRow = aRow;
    }
    if (doneRow < height && aX > doneX) {
      TColor32* row = line(doneRow);
      std::fill(row + doneX, row + aX, background);
      doneX = aX;
    }
  };
  // Writes the run of aCount pixels at the data's place (aColourAt gives the
  // colour of pixel i of the run) and moves past it.
  auto writeRun = [&](uint32_t aCount, auto aColourAt) {
    if (x < width && y < height) {
      fillTo(y, x);
      const int64_t shown = std::min<int64_t>(aCount, width - x);
      TColor32* at = line(y) + x;
      for (int64_t i = 0; i < shown; ++i) at[i] = aColourAt(static_cast<uint32_t>(i));
      doneX = x + shown;
    }
    x += aCount;
  };
  for (;;) {
    if (end - p < 2) Damaged("the run-length data is cut short");
    const uint8_t count = p[0];
    const uint8_t value = p[1];
    p += 2;
    if (count > 0) {
      if (!aBitmap) continue;
      // A run repeats one colour, or in 4 bits two by turns.
      const TColor32 first = PaletteColor(rle4 ? value >> 4 : value);
      const TColor32 second = rle4 ? PaletteColor(value & 0x0Fu) : first;
      if (first == second) {
        writeRun(count, [first](uint32_t) { return first; });
      } else {
        writeRun(count, [first, second](uint32_t i) { return (i & 1) ? second : first; });
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // move
      if (end - p < 2) Damaged("the run-length data is cut short");
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // a literal run, padded to a 16-bit boundary
      const uint32_t bytes = rle4 ? (value + 1u) / 2u : value;
      const uint32_t padded = (bytes + 1u) & ~1u;
      if (static_cast<uint64_t>(end - p) < padded) Damaged("the run-length data is cut short");
      if (aBitmap) {
        writeRun(value, [&](uint32_t i) {
          return PaletteColor(rle4 ? ((i & 1) ? (p[i / 2] & 0x0Fu) : (p[i / 2] >> 4)) : p[i]);
        });
      }
      p += padded;
    }
    if (y >= height) break;
  }
  if (aBitmap) fillTo(height, 0);
}

}  // namespace

std::unique_ptr<TImageDecoder> CreateBmpDecoder(std::vector<uint8_t> aData, const std::string& aName) {
  return std::make_unique<TBmpDecoder>(std::move(aData), aName);
}

}  // namespace image_detail

std::vector<uint8_t> EncodeBmp(const TBitmap32& aBitmap, int32_t aDpi, int aBitsPerPixel) {
  using namespace image_detail;  // this file's helpers, here alone
  if (aBitmap.Empty()) throw EInvalidGraphic("An empty image cannot be saved as BMP.");
  if (aBitsPerPixel != 24 && aBitsPerPixel != 32) throw EInvalidGraphic("BMP images are written with 24 or 32 bits per pixel.");
  const uint64_t width = static_cast<uint64_t>(aBitmap.Width());
  const uint64_t height = static_cast<uint64_t>(aBitmap.Height());
  const uint64_t stride = (width * static_cast<uint64_t>(aBitsPerPixel) + 31) / 32 * 4;
  const uint64_t imageSize = stride * height;
  const uint64_t fileSize = 54 + imageSize;
  if (fileSize > std::numeric_limits<uint32_t>::max()) throw EInvalidGraphic("The image is too large to be saved as BMP.");
  int32_t pelsPerMeter = 0;
  if (aDpi >= 0) pelsPerMeter = static_cast<int32_t>(image_detail::DotsPerMetre(aDpi));
  std::vector<uint8_t> out(static_cast<size_t>(fileSize), 0);
  auto put16 = [&](size_t aAt, uint32_t aValue) {
    out[aAt] = static_cast<uint8_t>(aValue);
    out[aAt + 1] = static_cast<uint8_t>(aValue >> 8);
  };
  auto put32 = [&](size_t aAt, uint32_t aValue) {
    for (int i = 0; i < 4; ++i) out[aAt + static_cast<size_t>(i)] = static_cast<uint8_t>(aValue >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(fileSize));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, static_cast<uint32_t>(aBitsPerPixel));
  put32(30, kBiRgb);
  put32(34, static_cast<uint32_t>(imageSize));
  put32(38, static_cast<uint32_t>(pelsPerMeter));
  put32(42, static_cast<uint32_t>(pelsPerMeter));
  for (uint64_t row = 0; row < height; ++row) {
    const TColor32* src = aBitmap.ScanLine(static_cast<int32_t>(height - 1 - row));
    uint8_t* dst = out.data() + 54 + row * stride;
    for (uint64_t x = 0; x < width; ++x) {
      const TColor32 c = src[x];
      *dst++ = BlueComponent(c);
      *dst++ = GreenComponent(c);
      *dst++ = RedComponent(c);
      if (aBitsPerPixel == 32) *dst++ = AlphaComponent(c);
    }
  }
  return out;
}

}  // namespace quillane

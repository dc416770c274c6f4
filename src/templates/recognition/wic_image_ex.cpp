/*
 * Keeps the decoder of the last image opened and hands out its frames on request, so LoadFromFile
 * has to succeed before GetFrame can. A decoder's own complaint about bad data is replaced by one
 * fixed message.
 */
#include "templates/recognition/wic_image_ex.h"

#include <algorithm>

namespace quillane {

namespace {

constexpr const char* kInvalidImage = "Invalid image";

}  // namespace

void TWICImageEx::LoadFromFile(const std::string& aFileName) {
  // Both are cleared before the file is read, so a load that fails leaves nothing open and
  // GetFrame raises instead of decoding the previous file.
  fDecoder.reset();
  fFrameCount = 0;
  std::vector<uint8_t> data = ReadFileBytes(aFileName);
  try {
    fDecoder = TImageDecoder::Create(std::move(data), aFileName);
  } catch (const EInvalidGraphic&) {
    throw EInvalidGraphic(kInvalidImage);
  }
  fFrameCount = fDecoder->FrameCount();
}

void TWICImageEx::GetFrame(TBitmap32& aBitmap, uint32_t aIndex) {
  if (!fDecoder || aIndex >= fFrameCount) throw EInvalidGraphic(kInvalidImage);
  try {
    fDecoder->DecodeFrame(aIndex, aBitmap);
  } catch (const EInvalidGraphic&) {
    throw EInvalidGraphic(kInvalidImage);
  }
}

void TWICImageEx::CheckWICResult(int32_t aResult) {
  if (aResult < 0) throw EInvalidGraphic(kInvalidImage);
}

void ColorToRGBComponents(TColor aColor, uint8_t& aRed, uint8_t& aGreen, uint8_t& aBlue) {
  const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(aColor));
  aRed = static_cast<uint8_t>(rgb);
  aGreen = static_cast<uint8_t>(rgb >> 8);
  aBlue = static_cast<uint8_t>(rgb >> 16);
}

TColor AdjustColorChannels(TColor aColor, int32_t aDelta) {
  uint8_t r = 0, g = 0, b = 0;
  ColorToRGBComponents(aColor, r, g, b);
  auto adjust = [aDelta](uint8_t aChannel) {
    // The sum is taken in 64 bits so that no aDelta can overflow before the clamp: 200 + 100 gives
    // 255, 200 - 250 gives 0.
    return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{aChannel} + aDelta, 0, 255));
  };
  return RGBColor(adjust(r), adjust(g), adjust(b));
}

}  // namespace quillane

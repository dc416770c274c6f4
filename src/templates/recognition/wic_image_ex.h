// TWICImageEx: opens an image file once, tells how many frames (pages) it
// holds and decodes any of them into a 32-bit bitmap. Completed templates
// often arrive as one multi-page TIFF from a scanner; every other readable
// format has its frames too (one, or the images of a GIF). The colour helpers
// of the same module serve the main window's drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmap32.h"
#include "platform/image_codecs.h"

namespace quillane {

class TWICImageEx {
 public:
  TWICImageEx() = default;
  TWICImageEx(const TWICImageEx&) = delete;
  TWICImageEx& operator=(const TWICImageEx&) = delete;
  ~TWICImageEx() = default;

  // The decoders are built in, so this is always true.
  bool IsSupported() const { return true; }
  uint32_t FrameCount() const { return fFrameCount; }

  // Opens the file, dropping any earlier one. A file that cannot be opened
  // raises EFOpenError; one that is no readable image raises EInvalidGraphic
  // "Invalid image".
  void LoadFromFile(const std::string& aFileName);
  // Decodes frame aIndex (from 0) into aBitmap, sized to the frame. Without an
  // open file, for an index beyond FrameCount or for damaged data: raises
  // EInvalidGraphic "Invalid image", leaving aBitmap as it was.
  void GetFrame(TBitmap32& aBitmap, uint32_t aIndex);

  // Raises EInvalidGraphic "Invalid image" for a result code with the sign bit set.
  static void CheckWICResult(int32_t aResult);

 private:
  std::unique_ptr<TImageDecoder> fDecoder;
  uint32_t fFrameCount = 0;
};

// The components of a colour ($00BBGGRR; system colours resolved first).
void ColorToRGBComponents(TColor aColor, uint8_t& aRed, uint8_t& aGreen, uint8_t& aBlue);
// The resolved colour with aDelta added to each of red, green and blue, each
// kept within 0..255.
TColor AdjustColorChannels(TColor aColor, int32_t aDelta);

}  // namespace quillane

// Page images of every format through the image loader: the decoder is
// chosen by the leading bytes, then every frame is decoded and blended onto
// white, as a page picture is loaded.
#include "fuzz_support.h"
#include "platform/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    auto decoder = TImageDecoder::Create(std::vector<uint8_t>(aData, aData + aSize), "page");
    const uint32_t frames = decoder->FrameCount();
    for (uint32_t i = 0; i < frames; ++i) {
      TBitmap32 bitmap;
      TImageResolution resolution;
      try {
        decoder->DecodeFrame(i, bitmap, &resolution);
      } catch (const Exception& e) {
        fuzz::Refused(e);
        continue;  // a damaged frame does not stop the others
      }
      BlendOnWhite(bitmap);
    }
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
